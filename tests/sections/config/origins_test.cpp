/*
 * Checks that numbered origin lines are exported from the table and stored back at the place their
 * number names, one below the key number. Lines outside 1 to 20 are warned about, and entries
 * without a line stay as they were.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sections/config/identity_io.h"
#include "tests/support/test_env.h"

using identity::Import;

namespace {

TEST(OriginsTest, ExportsTheLinesInUseByNumber) {
    TempDir dir;
    KALDURcfg cfg{};
    SetP(cfg.Origin[0], "Lighthouse Harbour BBS");
    SetP(cfg.Origin[19], "\"quoted\" ");
    dir.writeSetup(cfg);
    EXPECT_EQ(identity::Section(identity::ExportMain(dir), "Origin lines"),
              (std::vector<std::string>{"[Origin lines]", "Origin  1=\"Lighthouse Harbour BBS\"",
                                        "Origin 20=\"\"quoted\" \"", ""}));
}

TEST(OriginsTest, ReaderStoresOneToTwentyAndKeepsTheOthers) {
    TempDir dir;
    KALDURcfg cfg{};
    SetP(cfg.Origin[1], "kept");
    SetP(cfg.Origin[2], "removed");
    dir.writeSetup(cfg);
    RunResult r = Import(dir, Crlf({
                                  "[Origin lines]",
                                  "origin 20=\"last\"",
                                  "Origin 21=\"lost\"",
                                  "Origin=\"lost\"",
                                  "Origin  1=" + std::string(70, 'o'),
                                  "Origin  3=",
                              }));
    ASSERT_EQ(r.code, 0) << r.err;
    KALDURcfg got = dir.readSetup();
    EXPECT_EQ(got.Origin[19].view(), "last");
    // The 70 characters are cut to the 60 that an entry holds, and this costs one of the three
    // warnings counted below.
    EXPECT_EQ(got.Origin[0].view(), std::string(60, 'o'));
    EXPECT_EQ(got.Origin[1].view(), "kept");
    // A line with an empty value clears its entry, while entry 1, with no line, is kept.
    EXPECT_EQ(got.Origin[2].view(), "");
    EXPECT_EQ(identity::CountLines(r.err, "[Origin lines]"), 3) << r.err;  // and the line cut
    EXPECT_NE(r.err.find("KALDUR.INI:3: [Origin lines] warning: Origin 21"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("KALDUR.INI:4: [Origin lines] warning: Origin"), std::string::npos) << r.err;
}

}  // namespace
