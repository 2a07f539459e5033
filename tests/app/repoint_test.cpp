// An import that reorders the address table: every reference by position
// the text does not give follows its address - in the main configuration
// and in the databases the run does not read - committed with SETUP.FIX;
// a reference whose address is gone rejects SETUP.FIX.
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "app/tovanik.h"
#include "tests/support/fault_fs.h"
#include "tests/support/mem_fs.h"
#include "tests/support/sample_dir.h"
#include "tests/support/test_env.h"

namespace {

const Sample& TheSample() {
    static const Sample sample;
    return sample;
}

// The sample's address table as a text of its own, with `edit` applied to
// its lines.
std::string AddressesText(const std::map<std::string, std::string>& values) {
    std::string text = "[Network addresses]\r\n";
    const std::vector<std::pair<std::string, std::string>> lines = {
        {"Fake", ""},
        {"Main", "2:280/1410"},
        {"Aka  1", "2:280/1410.1"},
        {"Aka  2", "2:2802/100"},
        {"Aka  3", "21:3/141"},
        {"Aka  4", "39:160/201"},
    };
    for (const auto& [key, value] : lines) {
        const auto it = values.find(key);
        text += key + "=" + (it == values.end() ? value : it->second) + "\r\n";
    }
    return text + "\r\n";
}

const std::string kSwapped = AddressesText({{"Aka  2", "21:3/141"}, {"Aka  3", "2:2802/100"}});

// The full export's lines but those of the address table and the
// information block, which an address table's import changes.
std::vector<std::string> ExportedReferences(const TempDir& dir) {
    EXPECT_EQ(RunIn(dir, {"AFTER.INI", "EXPORT:-1"}).code, 0);
    std::vector<std::string> out;
    bool skip = false;
    for (const std::string& l : Lines(dir.read("AFTER.INI"))) {
        if (!l.empty() && l[0] == '[') skip = l == "[Network addresses]" || l == "[KALDUR.INI INFO]";
        if (!skip) out.push_back(l);
    }
    return out;
}

const char* const kFiles[] = {"SETUP.FIX", "NODEFILE.FIX", "NODEFILE.IDX", "REPORTS.FIX", "REPORTS.IDX",
                              "FAREAS.FIX", "AREAS.FIX", "GRPFILE.FIX"};

std::map<std::string, std::string> Files(const TempDir& dir) {
    std::map<std::string, std::string> m;
    for (const char* f : kFiles) m[f] = dir.read(f);
    return m;
}

TEST(RepointTest, SwappedAkasKeepEveryReferenceOnItsAddress) {
    ASSERT_FALSE(TheSample().text.empty());
    TempDir dir;
    dir.copyFrom(TheSample().dir());
    const std::vector<std::string> before = ExportedReferences(dir);
    const auto filesBefore = Files(dir);
    dir.write("A.INI", kSwapped);
    const RunResult r = RunIn(dir, {"A.INI", "IMPORT"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The system of 21:3/141 and the report of 2:2802/100 are rewritten, and said.
    EXPECT_NE(r.err.find("NODEFILE"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("REPORTS"), std::string::npos) << r.err;
    EXPECT_EQ(ExportedReferences(dir), before);
    const auto filesAfter = Files(dir);
    EXPECT_NE(filesAfter.at("SETUP.FIX"), filesBefore.at("SETUP.FIX"));
    EXPECT_NE(filesAfter.at("NODEFILE.FIX"), filesBefore.at("NODEFILE.FIX"));
    EXPECT_NE(filesAfter.at("REPORTS.FIX"), filesBefore.at("REPORTS.FIX"));
    // Records that name no moved address are left byte for byte.
    for (const char* same : {"NODEFILE.IDX", "REPORTS.IDX", "FAREAS.FIX", "AREAS.FIX", "GRPFILE.FIX"})
        EXPECT_EQ(filesAfter.at(same), filesBefore.at(same)) << same;
    // A second import of the same text changes nothing.
    EXPECT_EQ(RunIn(dir, {"A.INI", "IMPORT"}).code, 0);
    EXPECT_EQ(Files(dir), filesAfter);
}

TEST(RepointTest, CheckListsEachRecordThatFollowsAndChangesNothing) {
    TempDir dir;
    dir.copyFrom(TheSample().dir());
    const auto before = Files(dir);
    dir.write("A.INI", kSwapped);
    const RunResult r = RunIn(dir, {"A.INI", "IMPORT", "CHECK"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("NODEFILE System=21:3/150: Use Aka follows 21:3/141 from its place 3 in the address table to 2"),
              std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("AKA matching entry 1 follows 21:3/141 from its place 3 in the address table to 2"),
              std::string::npos)
        << r.err;
    EXPECT_EQ(Files(dir), before);
}

TEST(RepointTest, AReferenceToARemovedAddressRejectsSetup) {
    TempDir dir;
    dir.copyFrom(TheSample().dir());
    const auto before = Files(dir);
    dir.write("A.INI", AddressesText({{"Aka  3", ""}}));
    for (bool strict : {false, true}) {
        SCOPED_TRACE(strict ? "STRICT" : "plain");
        const RunResult r = strict ? RunIn(dir, {"A.INI", "IMPORT", "STRICT"}) : RunIn(dir, {"A.INI", "IMPORT"});
        EXPECT_EQ(r.code, 4) << r.err;
        EXPECT_NE(r.err.find("NODEFILE System=21:3/150: Use Aka names address 3 (21:3/141), which the new address table "
                             "lacks; SETUP.FIX left unchanged"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("AKA matching entry 1 names address 3 (21:3/141)"), std::string::npos) << r.err;
        EXPECT_EQ(Files(dir), before);
    }
}

TEST(RepointTest, AFailedOrCrashedImportLeavesSetupAndTheFollowersOnOneSide) {
    MemFs base;
    base.load(TheSample().dir());
    base.write("A.INI", kSwapped);
    auto files = [](const MemFs& fs) {
        std::map<std::string, std::string> m;
        for (const char* f : kFiles) m[f] = fs.isFile(f) ? std::string(fs.view(f)) : std::string();
        return m;
    };
    auto run = [](FileSystem& fs, std::vector<const char*> args) {
        args.insert(args.begin(), "tovanik");
        std::ostringstream o, e;
        return TovanikMain(static_cast<int>(args.size()), args.data(), fs, o, e);
    };
    const auto oldFiles = files(base);
    long total = 0;
    std::map<std::string, std::string> newFiles;
    {
        MemFs mem = base;
        FaultFs counter(mem);
        ASSERT_EQ(run(counter, {"A.INI", "IMPORT"}), 0);
        total = counter.count();
        newFiles = files(mem);
    }
    ASSERT_NE(newFiles, oldFiles);
    for (bool crash : {false, true}) {
        for (long n = 1; n <= total; ++n) {
            MemFs mem = base;
            {
                FaultFs fs(mem);
                if (crash) fs.crashAt(n);
                else fs.failAt(n);
                run(fs, {"A.INI", "IMPORT"});
            }
            SCOPED_TRACE((crash ? "crash at operation " : "failing operation ") + std::to_string(n));
            // The next run finishes or undoes what the journal holds.
            EXPECT_EQ(run(mem, {"AFTER.INI", "EXPORT:0"}), 0);
            const auto now = files(mem);
            EXPECT_TRUE(now == oldFiles || now == newFiles) << "SETUP.FIX and the records that follow it disagree";
        }
    }
}

}  // namespace
