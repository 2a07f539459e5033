// "Area manager recognition strings".
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "tests/sections/config/main_section_io.h"
#include "tests/sections/config/record_property.h"
#include "tests/support/test_env.h"

namespace {

// Entries 1, 3 and 4 are never set, yet each still gets its numbered line with an empty quoted
// value. Quotes inside a value are not escaped: the outer pair is simply put around the stored
// text.
TEST(AreamstrTest, ExportWritesFiveNumberedStrings) {
    KALDURcfg cfg{};
    SetP(cfg.AreaMgrStr[0], "FILEFIX");
    SetP(cfg.AreaMgrStr[2], " \"Raid\" ");
    EXPECT_EQ(ExportedSection(cfg, "[Area manager recognition strings]"),
              (std::vector<std::string>{"[Area manager recognition strings]", "String 1=\"FILEFIX\"",
                                        "String 2=\"\"", "String 3=\" \"Raid\" \"", "String 4=\"\"",
                                        "String 5=\"\"", ""}));
}

TEST(AreamstrTest, ImportStoresByNumberAndWarnsOutsideOneToFive) {
    KALDURcfg loaded{};
    SetP(loaded.AreaMgrStr[0], "OLD1");
    SetP(loaded.AreaMgrStr[4], "OLD5");
    // Entry 4 starts filled to show that "String5", written without a blank, replaces it. No line
    // names string 1, so "OLD1" must stay.
    const Imported im = ImportOver(loaded, {"[Area manager recognition strings]", "string 2=\"  FileMgr  \"",
                                            "String5=ABCDEFGHIJKLMNOPQRSTUVWXY", "String 6=lost", "String=lost",
                                            "Name 1=lost"});
    EXPECT_EQ(im.run.code, 0);
    EXPECT_EQ(im.cfg.AreaMgrStr[0].view(), "OLD1");
    EXPECT_EQ(im.cfg.AreaMgrStr[1].view(), "  FileMgr  ");
    // 25 letters are given and 20 fit, so the value ends at T.
    EXPECT_EQ(im.cfg.AreaMgrStr[4].view(), "ABCDEFGHIJKLMNOPQRST");
    // A known key is reported with its number, an unknown one without it: "Name 1" is reported as
    // "Name".
    for (const char* w : {"String 6: no such string", "String: no such string", "Name: unknown key"})
        EXPECT_NE(im.run.err.find(w), std::string::npos) << w << "\n" << im.run.err;
}

TEST(AreamstrTest, StringWithNumberOutOfRangeLeavesSetupInPlace) {
    KALDURcfg loaded{};
    SetP(loaded.AreaMgrStr[0], "FILEFIX");
    const Imported im = ImportOver(loaded, {"[Area manager recognition strings]", "String 6=TICFIX"});
    EXPECT_EQ(im.run.code, 0);
    // Comparing all bytes also covers the fields this test never names.
    EXPECT_EQ(std::memcmp(&im.cfg, &loaded, sizeof loaded), 0);
    EXPECT_FALSE(im.rewritten);  // the same record: nothing to replace
}

// The whole-record property: random recognition strings.
void FillAreaManagerStrings(KALDURcfg& cfg, RecordRandom& rnd, const TempDir&) {
    for (auto& s : cfg.AreaMgrStr) rnd.text(s);
}
// Initialising this constant registers the filler, so no test has to call it.
const bool kStringsFiller = AddRecordFiller({"Area manager recognition strings", FillAreaManagerStrings});

}  // namespace
