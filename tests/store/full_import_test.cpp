// A full import of the sample directory's text, with each of its file
// operations failing in turn, and stopping dead at each in turn as a crash
// would: after the next run every Kaldur file is wholly old or wholly new,
// each group of the commit (a database pair; SETUP.FIX with the databases
// read against it) on one side, and no new file is left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "app/tovanik.h"
#include "tests/support/fault_fs.h"
#include "tests/support/sample_dir.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

const char* const kDatabases[] = {"ALLFILES", "NEWFILES", "FAREAS", "AREAS", "GRPFILE",
                                  "HATCH", "MGICFILE", "REPORTS", "NODEFILE"};

// The directory before the import: the sample's directories and file area
// list, an empty main configuration and empty databases.
void MakeOld(const Sample& s, const TempDir& dir) {
    dir.copyFrom(s.made.file("kaldur"));
    dir.writeSetup(KALDURcfg{});
    for (const char* db : kDatabases) {
        dir.write(std::string(db) + ".FIX", "");
        dir.write(std::string(db) + ".IDX", "");
    }
    dir.write("FULL.INI", WithoutExportedLines(s.text));
}

std::map<std::string, std::string> KaldurFiles(const TempDir& dir) {
    std::map<std::string, std::string> m;
    m["SETUP.FIX"] = dir.read("SETUP.FIX");
    for (const char* db : kDatabases)
        m[db] = dir.read(std::string(db) + ".FIX") + "|" + dir.read(std::string(db) + ".IDX");
    return m;
}

// The groups of the commit, from the renames of a whole run: each journal
// put in place starts a group, and every new file renamed after it belongs
// to it ("SETUP.FIX", "FAREAS", ...).
std::vector<std::set<std::string>> CommitGroups(const std::vector<std::string>& ops) {
    std::vector<std::set<std::string>> groups;
    for (const std::string& op : ops) {
        if (op.rfind("rename ", 0) != 0) continue;
        std::string from = op.substr(7);
        if (from == "TOVANIK.TMP") {
            groups.emplace_back();
            continue;
        }
        std::string base = from.substr(0, from.find('.'));
        if (!groups.empty()) groups.back().insert(base == "SETUP" ? "SETUP.FIX" : base);
    }
    return groups;
}

// After a failed or crashed import, the next run (an export, which changes
// no Kaldur file) must find or leave every Kaldur file wholly old or wholly
// new and no new file or journal; after a crash, each group of the commit
// on one side. (A failed run may have abandoned a database, which then
// stays old beside a new SETUP.FIX.)
void ExpectWholeAfterNextRun(const TempDir& dir, const std::map<std::string, std::string>& oldFiles,
                             const std::map<std::string, std::string>& newFiles,
                             const std::vector<std::set<std::string>>& groups, bool crashed) {
    {
        RealFs real(dir.path().string());
        FaultFs quick(real);  // its syncs stay in the page cache
        const char* args[] = {"tovanik", "AFTER.INI", "EXPORT:0"};
        std::ostringstream o, e;
        EXPECT_EQ(TovanikMain(3, args, quick, o, e), 0) << e.str();
    }
    auto now = KaldurFiles(dir);
    for (auto& [name, bytes] : now)
        EXPECT_TRUE(bytes == oldFiles.at(name) || bytes == newFiles.at(name)) << name << " is neither old nor new";
    for (const auto& g : groups) {
        if (!crashed) break;
        std::size_t fresh = 0;
        for (const std::string& name : g) fresh += now[name] == newFiles.at(name) && now[name] != oldFiles.at(name);
        EXPECT_TRUE(fresh == 0 || fresh == g.size()) << "a group is half new: " << *g.begin();
    }
    for (auto& entry : fs::directory_iterator(dir.path())) {
        std::string name = entry.path().filename().string(), ext = entry.path().extension().string();
        EXPECT_TRUE(ext != ".TMP" && ext != ".TDX" && name.rfind("TOVANIK.", 0) != 0 &&
                    name.find(".tovanik-tmp") == std::string::npos)
            << name << " is left";
    }
}

TEST(FullImportTest, AFailedOrCrashedImportLeavesEachGroupWhollyOldOrNew) {
    Sample sample;
    ASSERT_FALSE(sample.text.empty());
    const char* args[] = {"tovanik", "FULL.INI", "IMPORT"};

    TempDir base;
    MakeOld(sample, base);
    auto oldFiles = KaldurFiles(base);
    long total;
    std::map<std::string, std::string> newFiles;
    std::vector<std::set<std::string>> groups;
    {
        TempDir dir;
        MakeOld(sample, dir);
        RealFs real(dir.path().string());
        FaultFs counter(real);
        std::ostringstream o, e;
        ASSERT_EQ(TovanikMain(3, args, counter, o, e), 0) << e.str();
        total = counter.count();
        newFiles = KaldurFiles(dir);
        groups = CommitGroups(counter.ops);
    }
    for (auto& [name, bytes] : newFiles) EXPECT_NE(bytes, oldFiles[name]) << name << " is not rewritten";
    ASSERT_GE(groups.size(), 2u);
    EXPECT_TRUE(groups[0].count("SETUP.FIX"));

    for (bool crash : {false, true}) {
        for (long n = 1; n <= total; ++n) {
            TempDir dir;
            MakeOld(sample, dir);
            std::string op;
            int code;
            std::string err;
            {
                RealFs real(dir.path().string());
                FaultFs fs(real);
                if (crash) fs.crashAt(n);
                else fs.failAt(n);
                std::ostringstream o, e;
                code = TovanikMain(3, args, fs, o, e);
                op = fs.failedOp();
                err = e.str();
            }
            SCOPED_TRACE((crash ? "crash at operation " : "operation failing: ") + std::to_string(n) + ": " + op);
            if (!crash) {
                if (code == 0) EXPECT_EQ(KaldurFiles(dir), newFiles);  // a failure that cost nothing
                else EXPECT_NE(err, "");
            }
            ExpectWholeAfterNextRun(dir, oldFiles, newFiles, groups, crash);
        }
    }
}

TEST(FullImportTest, AUtf8ExportImportedAsUtf8GivesThePlainResult) {
    Sample sample;
    ASSERT_FALSE(sample.text.empty());
    TempDir plain, utf8;
    MakeOld(sample, plain);
    MakeOld(sample, utf8);
    // Every section of the sample, its tree prefixes and bytes above 0x7F included.
    {
        RealFs real(sample.made.file("kaldur"));
        const char* args[] = {"tovanik", "FULL8.INI", "EXPORT:-1", "UTF8"};
        std::ostringstream o, e;
        ASSERT_EQ(TovanikMain(4, args, real, o, e), 0);
    }
    std::string text8 = sample.made.read("kaldur/FULL8.INI");
    EXPECT_NE(text8.find("\xE2\x94\x9C\xE2\x94\x80"), std::string::npos);  // the tree prefix, as UTF-8
    EXPECT_EQ(text8.find("\xC3\xC4S"), std::string::npos);
    utf8.write("FULL.INI", WithoutExportedLines(text8));
    EXPECT_EQ(RunIn(plain, {"FULL.INI", "IMPORT"}).code, 0);
    RunResult r = RunIn(utf8, {"FULL.INI", "IMPORT", "UTF8"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(KaldurFiles(utf8), KaldurFiles(plain));
}

TEST(FullImportTest, ADryRunReportsWhatTheImportThenDoes) {
    Sample sample;
    ASSERT_FALSE(sample.text.empty());
    TempDir dir;
    MakeOld(sample, dir);
    auto before = dir.snapshot();
    RunResult dry = RunIn(dir, {"FULL.INI", "IMPORT", "CHECK"});
    EXPECT_EQ(dir.snapshot(), before);
    RunResult real = RunIn(dir, {"FULL.INI", "IMPORT"});
    EXPECT_EQ(dry.code, real.code);
    EXPECT_EQ(dry.err, real.err);
    for (const char* db : kDatabases) {
        std::string line = std::string(db) + ": would be rewritten; records before: 0, after: ";
        EXPECT_NE(dry.out.find(line), std::string::npos) << db << "\n" << dry.out;
        EXPECT_NE(dir.read(std::string(db) + ".FIX"), "") << db;
    }
    EXPECT_NE(dry.out.find("SETUP.FIX: would be rewritten; sections changed: "), std::string::npos);
    // Now the directory holds what the text says.
    RunResult again = RunIn(dir, {"FULL.INI", "IMPORT", "CHECK"});
    EXPECT_EQ(again.out.find("would be rewritten"), std::string::npos) << again.out;
}

}  // namespace
