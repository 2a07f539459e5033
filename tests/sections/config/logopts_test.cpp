// "Log options": one bit of LogOptions per key, the bits without a key kept.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/sections/config/program_sets_text.h"

using namespace program_sets;

namespace {

// The brackets are part of it, because SectionLines compares the whole line and the same string
// heads the imported text.
const char kTitle[] = "[Log options]";
// The bits that have a key: 0 to 13 and 31.
constexpr std::uint32_t kKeyed = 0x80003FFFu;

TEST(LogOptsTest, ExportWritesEveryKeyedBitButTheDummy) {
    TempDir dir;
    KALDURcfg cfg{};
    // Bits 0, 2, 10 (never written), 11, 31, and 20 (no key).
    cfg.LogOptions = static_cast<std::int32_t>(0x80100C05u);
    // The lines do not follow the bit numbers: "New file reports" is bit 12 and stands before
    // "External Hatch", bit 11, as the import cases below show. Bits 10 and 20 are set here and
    // leave no line of their own. The closing empty string is the blank line that ends the
    // section.
    EXPECT_EQ(SectionLines(Exported(dir, cfg), kTitle),
              (std::vector<std::string>{kTitle, "Inbound activity=Yes", "Outbound activity=No",
                                        "Maintenance activity=Yes", "Security violations=No", "AreaMgr activity=No",
                                        "Notify activity=No", "Move rcvd files=No", "Move bad TIC files=No",
                                        "FileFind rejected=No", "FileFind created=No", "New file reports=No",
                                        "External Hatch=Yes", "Path statements=No", "Debug=Yes", ""}));
}

TEST(LogOptsTest, ImportSetsAndClearsOnlyTheKeyedBits) {
    struct Case {
        std::string line;
        std::uint32_t before, after;
    };
    const Case cases[] = {
        {"Debug=Yes", 0x7FFFC000u, 0xFFFFC000u},          // bits 14..30 kept
        {"Debug=No", 0xFFFFFFFFu, 0x7FFFFFFFu},
        {"Dummy option=yes", 0, 0x400u},
        {"Path statements=Ja", 0xFFFFFFFFu, 0xFFFFDFFFu},  // anything but Yes (or a word for it) clears
        {"external hatch=YES", 0, 0x800u},
        {"New file reports=Yes", 0, 0x1000u},
        {"FileFind created=", 0x200u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        KALDURcfg cfg{};
        cfg.LogOptions = static_cast<std::int32_t>(c.before);
        RunResult r = Import(dir, cfg, Crlf({kTitle, c.line}));
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(OnlyWarnings(r.err)) << r.err;
        EXPECT_EQ(static_cast<std::uint32_t>(dir.readSetup().LogOptions), c.after);
    }
}

TEST(LogOptsTest, EveryBitRoundTrips) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        TempDir dir;
        KALDURcfg cfg{};
        // Bit 10 is not written, so it cannot come back through the text.
        cfg.LogOptions = static_cast<std::int32_t>(rng() & ~0x400u);
        std::string text = OnlySections(Exported(dir, cfg), {kTitle});
        KALDURcfg other = cfg;
        // Flips 0x80003BFF, the bits that the text carries, so a key the import ignored would
        // leave its bit wrong. Bits 14 to 30 start equal in both records and have to come through
        // unchanged.
        other.LogOptions ^= static_cast<std::int32_t>(kKeyed & ~0x400u);
        RunResult r = Import(dir, other, text);
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "");
        KALDURcfg got = dir.readSetup();
        EXPECT_EQ(std::memcmp(&got, &cfg, sizeof got), 0);
    }
}

}  // namespace
