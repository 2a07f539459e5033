// "External program options": the written lines, the read rules of its
// numbers, options and flag, and a round trip.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/sections/config/program_sets_text.h"

using namespace program_sets;

namespace {

// Serves both ways: it finds the section in exported text and is the first line of the text to
// import.
const char kTitle[] = "[External program options]";

TEST(ExtOptsTest, ExportWritesTheSixKeys) {
    TempDir dir;
    KALDURcfg cfg{};
    cfg.Swap = 2;
    cfg.RedirectOutput = 1;
    cfg.VirusErrorLvl = 0;
    cfg.FilesToScan = 1;
    cfg.MtaVirusLvl = 3;
    // The highest byte value shows that an errorlevel is written unsigned.
    cfg.MtaErrorLvl = 255;
    EXPECT_EQ(SectionLines(Exported(dir, cfg), kTitle),
              (std::vector<std::string>{kTitle, "Swapping method=(2) XMS/EMS", "Redirect output=Yes",
                                        "No virus errorlevel=0", "Files to scan=(1) .*",
                                        "(EAC) virus errorlevel=3", "(EAC) error errorlevel=255", ""}));

    // Values outside their tables: the number as stored; a redirection flag
    // other than 1 is "No".
    cfg.Swap = 9;
    cfg.FilesToScan = 200;
    cfg.RedirectOutput = 2;
    std::vector<std::string> lines = SectionLines(Exported(dir, cfg), kTitle);
    // Stops the test here if the section has another length than title, six keys and empty line,
    // because the checks below index into the vector.
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "Swapping method=(9) Unknown");
    EXPECT_EQ(lines[2], "Redirect output=No");
    EXPECT_EQ(lines[4], "Files to scan=(200) Unknown");
}

TEST(ExtOptsTest, ImportRules) {
    struct Case {
        std::string line;
        // Offset of the one byte that the line sets, so that a single table can cover different
        // fields. A field wider than a byte would not fit this scheme.
        std::uint32_t off;
        unsigned want;
    };
    const std::uint32_t virus = offsetof(KALDURcfg, VirusErrorLvl), swap = offsetof(KALDURcfg, Swap),
                        redirect = offsetof(KALDURcfg, RedirectOutput), scan = offsetof(KALDURcfg, FilesToScan),
                        mtaErr = offsetof(KALDURcfg, MtaErrorLvl);
    // An errorlevel is first cut to 16 bits and read as signed, then limited to 0 to 255: 65791 -
    // 65536 gives 255, while 65535 becomes -1 and so 0. An option takes the number in parentheses
    // modulo 256, so 260 gives 4 and -1 gives 255, and text without parentheses gives 0.
    const Case cases[] = {
        {"No virus errorlevel=300", virus, 255},
        {"No virus errorlevel=-3", virus, 0},
        {"No virus errorlevel=65536", virus, 0},       // low 16 bits: 0
        {"No virus errorlevel=65535", virus, 0},       // low 16 bits: -1
        {"No virus errorlevel=65791", virus, 255},     // low 16 bits: 255
        {"no virus errorlevel=  7 errors", virus, 7},
        {"(EAC) error errorlevel=x", mtaErr, 0},
        {"Swapping method=(260) XMS/EMS", swap, 4},    // low 8 bits, no range check
        {"Swapping method=XMS/EMS", swap, 0},
        {"Files to scan=(-1)", scan, 255},
        {"Redirect output=yes", redirect, 1},
        {"Redirect output=Ja", redirect, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        KALDURcfg cfg{};
        // No case expects 9, so a line that stored nothing would fail, also where the wanted value
        // is 0.
        cfg.VirusErrorLvl = cfg.Swap = cfg.RedirectOutput = cfg.FilesToScan = cfg.MtaErrorLvl = 9;
        RunResult r = Import(dir, cfg, Crlf({kTitle, c.line}));
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(OnlyWarnings(r.err)) << r.err;
        KALDURcfg got = dir.readSetup();
        // From here on cfg is the expected record. It is changed after the import, which had to
        // run over the old value.
        reinterpret_cast<std::uint8_t*>(&cfg)[c.off] = static_cast<std::uint8_t>(c.want);
        EXPECT_EQ(std::memcmp(&got, &cfg, sizeof got), 0)
            << "stored " << unsigned(reinterpret_cast<std::uint8_t*>(&got)[c.off]);
    }

    // A stored redirection flag of 2 comes back as 0.
    TempDir dir;
    KALDURcfg cfg{};
    // The flag is exported as "No", and the import runs over the same setup, so reading 0
    // afterwards shows that the line was stored and not skipped.
    cfg.RedirectOutput = 2;
    std::string text = OnlySections(Exported(dir, cfg), {kTitle});
    ASSERT_EQ(Import(dir, cfg, text).code, 0);
    EXPECT_EQ(dir.readSetup().RedirectOutput, 0);
}

TEST(ExtOptsTest, EveryFieldRoundTrips) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto fill = [&](KALDURcfg& c) {
            c.Swap = static_cast<std::uint8_t>(rng());
            // Just 0 and 1 can survive, since the text has no more than Yes and No. The other five
            // fields may take any byte, because their import rules leave 0 to 255 unchanged.
            c.RedirectOutput = rng() & 1;
            c.VirusErrorLvl = static_cast<std::uint8_t>(rng());
            c.FilesToScan = static_cast<std::uint8_t>(rng());
            c.MtaVirusLvl = static_cast<std::uint8_t>(rng());
            c.MtaErrorLvl = static_cast<std::uint8_t>(rng());
        };
        ExpectSectionsRoundTrip(fill, {kTitle});
    }
}

}  // namespace
