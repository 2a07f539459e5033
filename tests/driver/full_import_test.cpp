// A full import of the sample directory's text, with each of its file
// operations failing in turn: every Kaldur file must end wholly old or
// wholly new (each database as a pair), no new file may be left behind
// unless removing it was what failed, and the failure must be reported.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>

#include "driver/tovanik.h"
#include "tests/support/fault_fs.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

const char* const kDatabases[] = {"ALLFILES", "NEWFILES", "FAREAS", "AREAS", "GRPFILE",
                                  "HATCH", "MGICFILE", "REPORTS", "NODEFILE"};

// The sample directory, made by mksample, and the full export of it.
struct Sample {
    TempDir made;
    std::string text;
    Sample() {
        if (RunProgram(MKSAMPLE_BINARY, {SAMPLE_SOURCE_DIR, made.file("kaldur")}, made.path().string()).code != 0)
            return;
        RealFs real(made.file("kaldur"));
        const char* args[] = {"tovanik", "FULL.INI", "EXPORT:-1"};
        std::ostringstream o, e;
        if (TovanikMain(3, args, real, o, e) == 0) text = made.read("kaldur/FULL.INI");
    }
};

// The directory before the import: the sample's directories and file area
// list, an empty main configuration and empty databases.
void MakeOld(const Sample& s, const TempDir& dir) {
    // Entry by entry: a recursive copy into an existing directory fails on Windows.
    const fs::path from = s.made.file("kaldur");
    for (auto& e : fs::recursive_directory_iterator(from)) {
        fs::path to = dir.path() / fs::relative(e.path(), from);
        if (e.is_directory())
            fs::create_directories(to);
        else
            fs::copy_file(e.path(), to, fs::copy_options::overwrite_existing);
    }
    dir.writeSetup(KALDURcfg{});
    for (const char* db : kDatabases) {
        dir.write(std::string(db) + ".FIX", "");
        dir.write(std::string(db) + ".IDX", "");
    }
    dir.write("FULL.INI", s.text);
}

std::map<std::string, std::string> KaldurFiles(const TempDir& dir) {
    std::map<std::string, std::string> m;
    m["SETUP.FIX"] = dir.read("SETUP.FIX");
    for (const char* db : kDatabases)
        m[db] = dir.read(std::string(db) + ".FIX") + "|" + dir.read(std::string(db) + ".IDX");
    return m;
}

TEST(FullImportTest, EveryFailingFileOperationLeavesEachFileWhollyOldOrNew) {
    Sample sample;
    ASSERT_FALSE(sample.text.empty());
    const char* args[] = {"tovanik", "FULL.INI", "IMPORT"};

    TempDir base;
    MakeOld(sample, base);
    auto oldFiles = KaldurFiles(base);
    long total;
    std::map<std::string, std::string> newFiles;
    {
        TempDir dir;
        MakeOld(sample, dir);
        RealFs real(dir.path().string());
        FaultFs counter(real);
        std::ostringstream o, e;
        ASSERT_EQ(TovanikMain(3, args, counter, o, e), 0) << e.str();
        total = counter.count();
        newFiles = KaldurFiles(dir);
    }
    for (auto& [name, bytes] : newFiles) EXPECT_NE(bytes, oldFiles[name]) << name << " is not rewritten";

    for (long n = 1; n <= total; ++n) {
        TempDir dir;
        MakeOld(sample, dir);
        RealFs real(dir.path().string());
        FaultFs fs(real);
        fs.failAt(n);
        std::ostringstream o, e;
        int code = TovanikMain(3, args, fs, o, e);
        const std::string op = fs.failedOp();
        SCOPED_TRACE("operation " + std::to_string(n) + " failing: " + op);
        auto now = KaldurFiles(dir);
        if (code == 0) {
            // A failure that cost nothing (closing a file that was only read).
            EXPECT_EQ(now, newFiles);
            continue;
        }
        EXPECT_FALSE(e.str().empty());
        for (auto& [name, bytes] : now) EXPECT_TRUE(bytes == oldFiles[name] || bytes == newFiles[name]) << name;
        if (op.rfind("remove", 0) != 0) {
            for (auto& entry : fs::directory_iterator(dir.path())) {
                std::string ext = entry.path().extension().string();
                EXPECT_TRUE(ext != ".TMP" && ext != ".TDX") << entry.path().filename();
            }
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
    utf8.write("FULL.INI", text8);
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
