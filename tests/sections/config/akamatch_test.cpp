#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sections/config/identity_io.h"
#include "tests/support/test_env.h"

using identity::Import;

namespace {

KALDURcfg System() {
    KALDURcfg cfg{};
    cfg.Aka[0] = Addr(2, 280, 1410);
    cfg.Aka[1] = Addr(21, 3, 141);
    cfg.Aka[2] = Addr(39, 160, 201);
    cfg.Aka[5] = Addr(2, 280, 1410, 7);
    return cfg;
}

AkaMatchRec Match(std::uint16_t zone, std::uint16_t net, std::uint8_t aka) { return {{zone, net}, aka}; }

bool Equal(const AkaMatchRec& a, const AkaMatchRec& b) {
    return a.Zn.Zone == b.Zn.Zone && a.Zn.Net == b.Zn.Net && a.Aka == b.Aka;
}

TEST(AkaMatchTest, ExportNumbersEntriesByTheirPlace) {
    TempDir dir;
    KALDURcfg cfg = System();
    cfg.AkaMatch[0] = Match(21, 3, 1);
    cfg.AkaMatch[2] = Match(2, 2802, 5);
    cfg.AkaMatch[11] = Match(39, 160, 3);   // names an empty address
    cfg.AkaMatch[12] = Match(39, 161, 99);  // names no address at all
    dir.writeSetup(cfg);
    EXPECT_EQ(identity::Section(identity::ExportMain(dir), "AKA matching"),
              (std::vector<std::string>{"[AKA matching]", "Aka Match  1=21:3 21:3/141",
                                        "Aka Match  3=2:2802 2:280/1410.7", "Aka Match 12=39:160 ",
                                        "Aka Match 13=39:161 ", ""}));
}

// The section replaces the whole table: a stored table with a gap, exported
// and imported, is compacted rather than doubled, and a deleted line removes
// its entry.
TEST(AkaMatchTest, ReaderReplacesTheTableInLineOrder) {
    TempDir dir;
    KALDURcfg cfg = System();
    cfg.AkaMatch[0] = Match(21, 3, 1);
    cfg.AkaMatch[2] = Match(39, 160, 2);
    cfg.AkaMatch[3] = Match(2, 2802, 5);
    dir.writeSetup(cfg);
    std::string text = identity::Only(identity::ExportMain(dir), {"AKA matching"});
    RunResult r = Import(dir, text);
    ASSERT_EQ(r.code, 0) << r.err;
    KALDURcfg got = dir.readSetup();
    EXPECT_TRUE(Equal(got.AkaMatch[0], Match(21, 3, 1)));
    EXPECT_TRUE(Equal(got.AkaMatch[1], Match(39, 160, 2)));
    EXPECT_TRUE(Equal(got.AkaMatch[2], Match(2, 2802, 5)));
    for (int i = 3; i < 20; ++i) EXPECT_EQ(+got.AkaMatch[i].Zn.Zone, 0) << "entry " << i;

    // Numbers in the keys do not place entries; a line left out is gone.
    r = Import(dir, Crlf({"[AKA matching]", "Aka Match  9=2:2802 2:280/1410.7", "aka match 5=21:3 21:3/141"}));
    ASSERT_EQ(r.code, 0) << r.err;
    got = dir.readSetup();
    EXPECT_TRUE(Equal(got.AkaMatch[0], Match(2, 2802, 5)));
    EXPECT_TRUE(Equal(got.AkaMatch[1], Match(21, 3, 1)));
    EXPECT_EQ(+got.AkaMatch[2].Zn.Zone, 0);

    // A section without lines empties the table.
    r = Import(dir, Crlf({"[AKA matching]"}));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(+dir.readSetup().AkaMatch[0].Zn.Zone, 0);
}

TEST(AkaMatchTest, LinesThatStoreNothingAreWarnings) {
    TempDir dir;
    dir.writeSetup(System());
    std::vector<std::string> lines = {"[AKA matching]", "Aka Match  1=21:3"};  // no address
    for (int i = 0; i < 21; ++i) lines.push_back("Aka Match " + std::to_string(i + 2) + "=21:" + std::to_string(i) + " 21:3/141");
    lines.push_back("Aka Matching=21:3 21:3/141");
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";
    RunResult r = Import(dir, text);
    ASSERT_EQ(r.code, 0) << r.err;
    KALDURcfg got = dir.readSetup();
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(Equal(got.AkaMatch[i], Match(21, static_cast<std::uint16_t>(i), 1))) << i;
    EXPECT_EQ(identity::CountLines(r.err, "[AKA matching]"), 3) << r.err;
    for (const char* at : {"KALDUR.INI:2: [AKA matching] warning: Aka Match 1", "KALDUR.INI:23: [AKA matching] warning: Aka Match 22",
                           "KALDUR.INI:24: [AKA matching] warning: Aka Matching"})
        EXPECT_NE(r.err.find(at), std::string::npos) << at << "\n" << r.err;
}

// An address that is not the system's own rejects the whole main
// configuration of the run, even what other sections changed.
TEST(AkaMatchTest, UnknownAddressLeavesSetupUnchanged) {
    TempDir dir;
    KALDURcfg cfg = System();
    cfg.AkaMatch[0] = Match(21, 3, 1);
    dir.writeSetup(cfg);
    std::string before = dir.read("SETUP.FIX");
    RunResult r = Import(dir, Crlf({"[AKA matching]", "Aka Match  1=2:280 2:280/1410.5", "",
                                    "[Origin lines]", "Origin  1=\"changed\""}));
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("KALDUR.INI:2: [AKA matching] Aka Match 1: 2:280/1410.5"), std::string::npos) << r.err;
    EXPECT_TRUE(dir.read("SETUP.FIX") == before);
}

}  // namespace
