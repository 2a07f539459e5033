/*
 * Checks the directory section of the main configuration: which key belongs to which field, and
 * what the import does with directories that exist, are empty or are missing. The export test
 * walks one table of keys and fields to build both the record and the expected text. The import
 * tests create just the directories they need first, because the import looks for them on disk.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sections/config/identity_io.h"
#include "tests/support/test_env.h"

using identity::Import;

namespace {

// Each pathname key with its field, in the order of the text.
struct PathKey {
    const char* key;
    // A pointer to member, so one loop can reach the field in any record through cfg.*k.field.
    PString<60> KALDURcfg::*field;
};
const PathKey kPathKeys[] = {
    {"WC! BBS Path", &KALDURcfg::WcBBSpath}, {"MSG path", &KALDURcfg::MSGpath},
    {"Net mail", &KALDURcfg::inNETmail},     {"Netmail out", &KALDURcfg::OutNetmail},
    {"Inbound", &KALDURcfg::Inbound},        {"Sec Inbound", &KALDURcfg::SecInbound},
    {"Outbound", &KALDURcfg::OutBound},      {"PKT in", &KALDURcfg::PktPath},
    {"PKT out", &KALDURcfg::PktOut},         {"Tic path", &KALDURcfg::TicPath},
    {"Queue path", &KALDURcfg::Queue},       {"DB queue", &KALDURcfg::DBqueue},
    {"FileBox", &KALDURcfg::FileBox},        {"List path", &KALDURcfg::ListPath},
    {"Rcvd path", &KALDURcfg::RcvdPath},     {"Bad tics", &KALDURcfg::BadPath},
    {"Dupe path", &KALDURcfg::DupePath},     {"Tag path", &KALDURcfg::TagPath},
    {"Tmp path", &KALDURcfg::TmpDir},        {"Template", &KALDURcfg::TemplatePath},
    {"Billing", &KALDURcfg::BillPath},       {"Old bills", &KALDURcfg::OldBillsPath},
};

TEST(PathsTest, ExportsEachDirectoryUnderItsKeyInOrder) {
    TempDir dir;
    KALDURcfg cfg{};
    std::vector<std::string> want = {"[Pathnames]"};
    int i = 0;
    for (const PathKey& k : kPathKeys) {
        std::string value = "D" + std::to_string(i++) + "\\";
        SetP(cfg.*k.field, value);
        want.push_back(std::string(k.key) + "=\"" + value + "\"");
    }
    want.push_back("");
    dir.writeSetup(cfg);
    EXPECT_EQ(identity::Section(identity::ExportMain(dir), "Pathnames"), want);
}

TEST(PathsTest, ReaderTestsEachDirectoryAndKeepsTheValueAsWritten) {
    TempDir dir;
    dir.mkdir("OUTBOUND");
    dir.mkdir("TICS");
    KALDURcfg cfg{};
    SetP(cfg.Inbound, "OLD");
    dir.writeSetup(cfg);
    // OUTBOUND and TICS exist, but NOWHERE does not: the dummy key is accepted without a test or a
    // message. The value "OLD" is replaced by the empty one.
    RunResult r = Import(dir, Crlf({
                                  "[Pathnames]",
                                  "Outbound=\"OUTBOUND\\\"",  // tested without the backslash, stored with it
                                  "Inbound=\"\"",             // empty is allowed
                                  "tic PATH=TICS",            // keys compare ignoring case
                                  "DUMMY OPTION=\"NOWHERE\\\"",
                              }));
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    KALDURcfg got = dir.readSetup();
    EXPECT_EQ(got.OutBound.view(), "OUTBOUND\\");
    EXPECT_EQ(got.Inbound.view(), "");
    EXPECT_EQ(got.TicPath.view(), "TICS");
}

// A missing directory ends its section and rejects the run's main
// configuration; the sections after it are still read.
TEST(PathsTest, MissingDirectoryIsReportedAndLaterSectionsStillRead) {
    TempDir dir;
    dir.mkdir("TICS");
    KALDURcfg cfg{};
    dir.writeSetup(cfg);
    // Kept as raw bytes, to show below that not even the valid "Tic path" read before the error
    // was stored.
    std::string before = dir.read("SETUP.FIX");
    RunResult r = Import(dir, Crlf({
                                  "[Pathnames]",
                                  "Tic path=\"TICS\\\"",
                                  "Tmp path=\"C:\\NO\\SUCH\\\"",
                                  "Not a key=1",  // not reached: the section ended above
                                  "",
                                  "[Filenames]",
                                  "Also not a key=1",
                              }));
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("KALDUR.INI:3: [Pathnames] Tmp path: "), std::string::npos) << r.err;
    // The search respects letter case, so the "Also not a key" warning expected next does not
    // match it.
    EXPECT_EQ(r.err.find("Not a key"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("KALDUR.INI:7: [Filenames] warning: Also not a key"), std::string::npos) << r.err;
    EXPECT_TRUE(dir.read("SETUP.FIX") == before);
}

}  // namespace
