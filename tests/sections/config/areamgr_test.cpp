// "Area manager options".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/sections/config/main_section_io.h"
#include "tests/sections/config/record_property.h"
#include "tests/support/test_env.h"

namespace {

// Groups are stored eight to a byte, lowest bit first: group 9 is bit 1 of byte 1.
bool HasGroup(const GroupSet& g, int n) { return (g.bits[n / 8] >> (n % 8)) & 1; }

// The keys do not follow the bits: %ECHOPASSWORD and %PACK are bits 7 and 8 but come fourth and
// fifth. In the group list 1, 2, 3 becomes a range, while the pair 5, 6 is written singly.
TEST(AreamgrTest, ExportWritesKeysInKaldurOrder) {
    KALDURcfg cfg{};
    cfg.AreaMgrOpts = 0x1181;  // %+ALL, %ECHOPASSWORD, %PACK and bit 12, which has no key
    cfg.KeepRec = 1;
    cfg.KeepMgr = 7;  // any non-zero byte is a yes
    for (int g : {1, 2, 3, 5, 6, 9}) cfg.PublicGroups.bits[g / 8] |= static_cast<std::uint8_t>(1u << (g % 8));
    EXPECT_EQ(ExportedSection(cfg, "[Area manager options]"),
              (std::vector<std::string>{
                  "[Area manager options]", "Allow %+ALL=Yes", "Allow %NOTIFY=No", "Allow %PASSWORD=No",
                  "Allow %ECHOPASSWORD=Yes", "Allow %PACK=Yes", "Allow %MESSAGE=No", "Allow %COMPRESSION=No",
                  "Allow %TICK=No", "Allow %PAUSE=No", "Keep receipts=Yes", "Auto-add nodes=No",
                  "Public groups=1..3,5,6,9", "Keep requests=Yes", ""}));
}

TEST(AreamgrTest, ImportTakesKeysInAnyOrderAndKeepsBitsWithoutKey) {
    KALDURcfg loaded{};
    loaded.AreaMgrOpts = 0xFE20;  // %TICK and the seven bits without a key
    loaded.KeepRec = 1;
    loaded.PublicGroups.bits[0] = 0xFF;
    const Imported im = ImportOver(loaded, {"[Area manager options]", "allow %tick=No", "Keep requests=yes",
                                            "ALLOW %PACK=YES", "Public groups=7,3", "Keep receipts=maybe"});
    ASSERT_EQ(im.run.code, 0) << im.run.err;
    EXPECT_TRUE(OnlyWarnings(im.run.err)) << im.run.err;
    // 0xFE20 loses 0x0020 for %TICK and gains 0x0100 for %PACK; the seven upper bits stay.
    EXPECT_EQ(+im.cfg.AreaMgrOpts, 0xFF00);
    EXPECT_EQ(im.cfg.KeepMgr, 1);
    // "maybe" is neither Yes nor No, so No replaces the loaded yes, with a warning.
    EXPECT_EQ(im.cfg.KeepRec, 0);
    EXPECT_TRUE(HasGroup(im.cfg.PublicGroups, 3) && HasGroup(im.cfg.PublicGroups, 7));
    // The line replaces the set instead of adding to it: groups 0 to 7 were all loaded.
    EXPECT_FALSE(HasGroup(im.cfg.PublicGroups, 0));
    EXPECT_TRUE(im.rewritten);
}

TEST(AreamgrTest, UnknownKeyIsWarnedAndChangesNothing) {
    KALDURcfg loaded{};
    loaded.AreaMgrOpts = 0x0021;
    const Imported im = ImportOver(loaded, {"[Area manager options]", "Allow %RESCAN=Yes"});
    EXPECT_EQ(im.run.code, 0);
    EXPECT_NE(im.run.err.find("Allow %RESCAN: unknown key, ignored"), std::string::npos) << im.run.err;
    EXPECT_EQ(+im.cfg.AreaMgrOpts, 0x0021);
    // A line that stores nothing must not cause the configuration to be written again.
    EXPECT_FALSE(im.rewritten);
}

// The whole-record property: random values for these options.
void FillAreaManager(KALDURcfg& cfg, RecordRandom& rnd, const TempDir&) {
    // The full range also sets bits without a key, which the text cannot carry.
    cfg.AreaMgrOpts = static_cast<std::uint16_t>(rnd.between(0, 0xFFFF));
    cfg.KeepRec = rnd.flag();
    cfg.KeepMgr = rnd.flag();
    cfg.AutoAddNodes = rnd.flag();
    rnd.groups(cfg.PublicGroups);
}
// Bits 9 to 15 of the options have no key.
void KeepAreaManagerBits(KALDURcfg& want, const KALDURcfg& loaded) {
    // For example, a wanted 0x1234 over a loaded 0xFE21 becomes 0xFE34: the low nine bits come
    // from the text, the rest from what was loaded.
    want.AreaMgrOpts = static_cast<std::uint16_t>((want.AreaMgrOpts & 0x01FF) | (loaded.AreaMgrOpts & 0xFE00));
}
// The variable exists for its initializer, which registers the filler during static
// initialization.
const bool kAreaManagerFiller = AddRecordFiller(
    {"Area manager options", FillAreaManager, KeepAreaManagerBits});

}  // namespace
