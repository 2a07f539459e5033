#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sections/config/identity_io.h"
#include "tests/support/test_env.h"

using identity::Import;

namespace {

TEST(SiteInfoTest, ExportsEveryLineQuotedEvenWhenEmpty) {
    TempDir dir;
    KALDURcfg cfg{};
    // Quotes inside a value are exported as they are, without escaping; only the outer pair
    // delimits it.
    SetP(cfg.BBSname, "Lighthouse \"Harbour\" BBS");
    SetP(cfg.Pline2, "+31-10-4189021");
    SetP(cfg.Sysop, "Maarten de Wilde");
    SetP(cfg.Baud, "33600");
    SetP(cfg.Flags, "CM,XA");
    dir.writeSetup(cfg);
    EXPECT_EQ(identity::Section(identity::ExportMain(dir), "Site information"),
              (std::vector<std::string>{"[Site information]", "BBS name=\"Lighthouse \"Harbour\" BBS\"",
                                        "Phone 1=\"\"", "Phone 2=\"+31-10-4189021\"", "Phone 3=\"\"",
                                        "Location=\"\"", "SysOp=\"Maarten de Wilde\"", "Max baud=\"33600\"",
                                        "Flags=\"CM,XA\"", ""}));
}

TEST(SiteInfoTest, ReaderCutsUpperCasesAndMatchesKeysInAnyCase) {
    TempDir dir;
    KALDURcfg cfg{};
    SetP(cfg.Location, "Rotterdam");
    SetP(cfg.Pline3, "KEPT");
    dir.writeSetup(cfg);
    RunResult r = Import(dir, Crlf({
                                  "[Site information]",
                                  "BBS name=\"" + std::string(40, 'b') + "\"",  // cut to 30
                                  "Phone 2=555-1234 ext",                        // upper-cased
                                  "Phone 4=\"lost\"",                            // no such line
                                  "Phone=\"lost\"",
                                  "Max baud=\"115200\"",                         // cut to 5
                                  "Flags=\"cm,xa,v34\"",
                                  "location=\"Delft\"",                          // any letter case
                                  "SysOp=\"  Jan Smit  \"",                      // blanks inside quotes kept
                              }));
    ASSERT_EQ(r.code, 0) << r.err;
    KALDURcfg got = dir.readSetup();
    EXPECT_EQ(got.BBSname.view(), std::string(30, 'b'));
    EXPECT_EQ(got.Pline2.view(), "555-1234 EXT");
    EXPECT_EQ(got.Pline3.view(), "KEPT");
    EXPECT_EQ(got.Baud.view(), "11520");
    EXPECT_EQ(got.Flags.view(), "CM,XA,V34");
    EXPECT_EQ(got.Sysop.view(), "  Jan Smit  ");
    EXPECT_EQ(got.Location.view(), "Delft");
    EXPECT_EQ(identity::CountLines(r.err, "[Site information]"), 6) << r.err;
    for (const char* line : {"KALDUR.INI:3: [Site information] warning: Phone 2: \"555-1234 ext\" is stored in upper case; "
                             "\"555-1234 EXT\" stored",
                             "KALDUR.INI:4: [Site information] warning: Phone 4", "KALDUR.INI:5: [Site information] warning: Phone:"})
        EXPECT_NE(r.err.find(line), std::string::npos) << line << "\n" << r.err;
}

}  // namespace
