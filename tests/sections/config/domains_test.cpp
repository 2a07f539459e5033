/*
 * Checks how domain names pass between the setup record and the "Domain names" section of the
 * text. Both tests save a record in a temporary directory and run the program there; one then
 * looks at the exported lines, the other at the record read back and at the warnings. The number
 * in the text is the array index plus one, and zone 0 means an empty entry in both directions.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sections/config/identity_io.h"
#include "tests/support/test_env.h"

using identity::Import;

namespace {

TEST(DomainsTest, ExportRightAlignsNumberAndZone) {
    TempDir dir;
    KALDURcfg cfg{};
    cfg.Domains[0] = {2, {}};
    SetP(cfg.Domains[0].Name, "fidonet");
    cfg.Domains[1] = {0, {}};  // empty entry
    // The name is set to show that the zone alone decides whether a line is written; entry 39
    // below is the reverse, a zone with an empty name.
    SetP(cfg.Domains[1].Name, "gone");
    cfg.Domains[39] = {143, {}};
    SetP(cfg.Domains[39].Name, "");
    dir.writeSetup(cfg);
    EXPECT_EQ(identity::Section(identity::ExportMain(dir), "Domain names"),
              (std::vector<std::string>{"[Domain names]", "Domain  1=Zone  2 \"fidonet\"", "Domain 40=Zone 143 \"\"",
                                        ""}));
}

TEST(DomainsTest, ReaderReplacesNumberedEntriesAndWarnsOnTheRest) {
    TempDir dir;
    KALDURcfg cfg{};
    cfg.Domains[4] = {39, {}};
    SetP(cfg.Domains[4].Name, "amiganet");
    cfg.Domains[5] = {21, {}};
    SetP(cfg.Domains[5].Name, "kept");
    dir.writeSetup(cfg);
    RunResult r = Import(dir, Crlf({
                                  "[Domain names]",
                                  "Domain 41=Zone 1 \"lost\"",
                                  "Domain  0=Zone 1 \"lost\"",
                                  "Domain=Zone 1 \"lost\"",
                                  "Domain  3=Net 2 \"lost\"",
                                  "DOMAIN  1=zone  2 \"  fidonet \"",
                                  "Domain  2=Zone 65537 " + std::string(30, 'n'),
                                  "Domain  5=Zone 0 \"\"",
                              }));
    ASSERT_EQ(r.code, 0) << r.err;
    KALDURcfg got = dir.readSetup();
    EXPECT_EQ(+got.Domains[0].Zone, 2);
    EXPECT_EQ(got.Domains[0].Name.view(), "  fidonet ");
    // 65537 is 65536 + 1, so 1 is left.
    EXPECT_EQ(+got.Domains[1].Zone, 1) << "the low 16 bits of the zone";
    // 30 letters are given and 25 are kept.
    EXPECT_EQ(got.Domains[1].Name.view(), std::string(25, 'n'));
    EXPECT_EQ(+got.Domains[2].Zone, 0);
    EXPECT_EQ(+got.Domains[4].Zone, 0) << "zone 0 removes a domain";
    EXPECT_EQ(got.Domains[5].Name.view(), "kept");
    // Four lines are ignored; the fifth and sixth warnings come from "Domain  2", once for its
    // zone and once for its name.
    EXPECT_EQ(identity::CountLines(r.err, "[Domain names]"), 6) << r.err;  // and the zone and name cut
    for (const char* at : {"KALDUR.INI:2: [Domain names] warning: Domain 41", "KALDUR.INI:3: [Domain names] warning: Domain 0",
                           "KALDUR.INI:4: [Domain names] warning: Domain", "KALDUR.INI:5: [Domain names] warning: Domain 3"})
        EXPECT_NE(r.err.find(at), std::string::npos) << at << "\n" << r.err;
}

}  // namespace
