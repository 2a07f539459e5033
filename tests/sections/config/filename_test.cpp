/*
 * Runs the program's export and import in a scratch directory and checks the [Filenames] section
 * both ways. The first test fills SETUP.FIX, exports it and compares the whole section line by
 * line. The second imports a short section over an empty setup and reads the stored names back.
 * Each test has its own directory, and SETUP.FIX must be written before the program runs.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sections/config/identity_io.h"
#include "tests/support/test_env.h"

using identity::Import;

namespace {

TEST(FilenameTest, ExportsEachFileUnderItsKeyInOrder) {
    TempDir dir;
    KALDURcfg cfg{};
    // The order of this table is the order expected in the text. Key and member names can differ,
    // as with "Wanted" and AddToArchive, so the pairing itself is under test.
    const std::pair<const char*, PString<60> KALDURcfg::*> keys[] = {
        {"Alias", &KALDURcfg::Alias},         {"Log file", &KALDURcfg::LOGfile},
        {"Mgr log", &KALDURcfg::AreaLog},     {"Rp log", &KALDURcfg::RPLog},
        {"Fix log", &KALDURcfg::FixLogFile},  {"Bad log", &KALDURcfg::BadTics},
        {"Dupe log", &KALDURcfg::DupeTics},   {"Echotoss", &KALDURcfg::EchoToss},
        {"Unwanted", &KALDURcfg::Unwanted},   {"Wanted", &KALDURcfg::AddToArchive},
        {"Semaphore-Netmail", &KALDURcfg::Semaphore}, {"Semaphore-Echomail", &KALDURcfg::EchoSemaphore},
    };
    std::vector<std::string> want = {"[Filenames]"};
    int i = 0;
    for (const auto& [key, field] : keys) {
        // Each key gets its own value, F0.LOG up to F11.LOG, so two swapped fields cannot pass.
        std::string value = "F" + std::to_string(i++) + ".LOG";
        SetP(cfg.*field, value);
        want.push_back(std::string(key) + "=\"" + value + "\"");
    }
    // Section returns the empty line that ends the section too.
    want.push_back("");
    dir.writeSetup(cfg);
    EXPECT_EQ(identity::Section(identity::ExportMain(dir), "Filenames"), want);
}

// Only the alias file and the two lists must exist; logs and semaphores
// are created by Kaldur when it needs them.
TEST(FilenameTest, OnlyAliasAndListsAreTested) {
    TempDir dir;
    dir.write("ALIAS.CFG", "");
    dir.writeSetup(KALDURcfg{});
    RunResult r = Import(dir, Crlf({
                                  "[Filenames]",
                                  "Alias=\"ALIAS.CFG\"",
                                  "Log file=\"LOGS\\KALDUR.LOG\"",
                                  "Semaphore-Netmail=\"NOWHERE\\NET.NOW\"",
                                  "unwanted=\"\"",
                              }));
    ASSERT_EQ(r.code, 0) << r.err;
    // The log and semaphore paths do not exist here, yet not even a warning may appear.
    EXPECT_EQ(r.err, "");
    KALDURcfg got = dir.readSetup();
    EXPECT_EQ(got.Alias.view(), "ALIAS.CFG");
    EXPECT_EQ(got.LOGfile.view(), "LOGS\\KALDUR.LOG");
    EXPECT_EQ(got.Semaphore.view(), "NOWHERE\\NET.NOW");
}

}  // namespace
