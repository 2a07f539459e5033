// A full import of the sample directory's text, with each of its file
// operations failing in turn, and stopping dead at each in turn as a crash
// would: after the next run every Kaldur file is wholly old or wholly new,
// each group of the commit (a database pair; SETUP.FIX with the databases
// read against it) on one side, no new file is left behind, and every
// backup pair is the one before the import or, where its group is new, the
// files the group replaced. A RESTORE then exchanges them whole.
//
// Every position runs on the in-memory file system; a sample of them also
// runs on the host's, so that its own error paths stay covered.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <sstream>

#include "app/tovanik.h"
#include "tests/support/fault_fs.h"
#include "tests/support/mem_fs.h"
#include "tests/support/sample_dir.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

const char* const kDatabases[] = {"ALLFILES", "NEWFILES", "FAREAS", "AREAS", "GRPFILE",
                                  "HATCH", "MGICFILE", "REPORTS", "NODEFILE"};

using Files = std::map<std::string, std::string>;  // name in the Kaldur directory, bytes

// The directory before the import: the sample's directories and file area
// list, an empty main configuration and empty databases, and as their
// backups the sample's own files (a pair the import did not make).
Files OldFiles(const Sample& s) {
    Files f;
    f["SETUP.FIX"] = std::string(sizeof(KALDURcfg), '\0');
    f["SETUP.BIX"] = s.made.read("kaldur/SETUP.FIX");
    for (const char* db : kDatabases) {
        const std::string b = db;
        f[b + ".FIX"] = f[b + ".IDX"] = "";
        f[b + ".BIX"] = s.made.read("kaldur/" + b + ".FIX");
        f[b + ".BDX"] = s.made.read("kaldur/" + b + ".IDX");
    }
    f["FULL.INI"] = WithoutExportedLines(s.text);
    return f;
}

// One trial's directory, in memory or on the disk, made from the sample.
class Place {
public:
    virtual ~Place() = default;
    virtual FileSystem& fs() = 0;
    // Every file directly in the directory.
    virtual Files files() = 0;
};

class MemPlace : public Place {
public:
    explicit MemPlace(const MemFs& base) : mem_(base) {}
    FileSystem& fs() override { return mem_; }
    Files files() override {
        Files f;
        for (auto& [name, bytes] : mem_.snapshot())
            if (name.find('/') == std::string::npos) f[name] = bytes;
        return f;
    }

private:
    MemFs mem_;
};

class DiskPlace : public Place {
public:
    DiskPlace(const Sample& s, const Files& old) : real_(dir_.path().string()) {
        dir_.copyFrom(s.made.file("kaldur"));
        for (auto& [name, bytes] : old) dir_.write(name, bytes);
    }
    FileSystem& fs() override { return real_; }
    Files files() override {
        Files f;
        for (auto& e : fs::directory_iterator(dir_.path()))
            if (e.is_regular_file()) f[e.path().filename().string()] = dir_.read(e.path().filename().string());
        return f;
    }

private:
    TempDir dir_;
    RealFs real_;
};

// A unit of the Kaldur files: SETUP.FIX, or a database's pair.
struct Unit {
    std::string name;
    std::vector<std::string> live, backups;
};
const std::vector<Unit>& Units() {
    static const std::vector<Unit> units = [] {
        std::vector<Unit> u{{"SETUP.FIX", {"SETUP.FIX"}, {"SETUP.BIX"}}};
        for (const char* db : kDatabases) {
            const std::string b = db;
            u.push_back({b, {b + ".FIX", b + ".IDX"}, {b + ".BIX", b + ".BDX"}});
        }
        return u;
    }();
    return units;
}
std::string Bytes(const Files& f, const std::vector<std::string>& names) {
    std::string s;
    for (const std::string& n : names) s += (f.count(n) ? f.at(n) : "<missing>") + "|";
    return s;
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
        if (!groups.empty() && from.size() > 4 &&
            (from.compare(from.size() - 4, 4, ".TMP") == 0 || from.compare(from.size() - 4, 4, ".TDX") == 0))
            groups.back().insert(base == "SETUP" ? "SETUP.FIX" : base);
    }
    return groups;
}

struct Expected {
    Files oldFiles, newFiles;
    std::vector<std::set<std::string>> groups;
};

int Tovanik(FileSystem& fs, std::initializer_list<const char*> words, std::string* err = nullptr) {
    std::vector<const char*> args{"tovanik"};
    args.insert(args.end(), words);
    std::ostringstream o, e;
    const int code = TovanikMain(static_cast<int>(args.size()), args.data(), fs, o, e);
    if (err) *err = e.str();
    return code;
}

// After a failed or crashed import, the next run (an export, which changes
// no Kaldur file) must find or leave every unit wholly old or wholly new, its
// backups those before the import where it is old and the files it replaced
// where it is new, and no new file or journal; after a crash, each group of
// the commit on one side. (A failed run may have abandoned a database, which
// then stays old beside a new SETUP.FIX.) With `restore`, a RESTORE then
// exchanges every unit with its backups, or refuses and changes nothing.
void ExpectWholeAfterNextRun(Place& place, const Expected& x, bool crashed, bool restore) {
    {
        FaultFs quick(place.fs());  // its syncs cost nothing on the disk
        std::string err;
        EXPECT_EQ(Tovanik(quick, {"AFTER.INI", "EXPORT:0"}, &err), 0) << err;
    }
    const Files now = place.files();
    std::set<std::string> fresh;
    // Which known state the bytes of some files are, for the messages.
    auto state = [&](const std::vector<std::string>& names, const Files& f) {
        const std::string b = Bytes(f, names);
        for (const Unit& u : Units())
            for (auto [files, what] : {std::pair{&x.oldFiles, "the old "}, {&x.newFiles, "the new "}}) {
                if (b == Bytes(*files, u.live)) return what + u.name;
                if (b == Bytes(*files, u.backups)) return what + u.name + " backups";
            }
        return "other bytes (" + std::to_string(b.size()) + ")";
    };
    for (const Unit& u : Units()) {
        const std::string live = Bytes(now, u.live);
        const bool isNew = live == Bytes(x.newFiles, u.live);
        EXPECT_TRUE(isNew || live == Bytes(x.oldFiles, u.live)) << u.name << " is " << state(u.live, now);
        if (isNew) fresh.insert(u.name);
        // Where the unit is new its backups are what it replaced, else those it had.
        EXPECT_EQ(Bytes(now, u.backups), Bytes(x.oldFiles, isNew ? u.live : u.backups))
            << "the backups of the " << (isNew ? "new " : "old ") << u.name << " are " << state(u.backups, now);
    }
    for (const auto& g : x.groups) {
        if (!crashed) break;
        std::size_t n = 0;
        for (const std::string& name : g) n += fresh.count(name);
        EXPECT_TRUE(n == 0 || n == g.size()) << "a group is half new: " << *g.begin();
    }
    for (auto& [name, bytes] : now) {
        const std::string ext = name.substr(name.find('.') + 1);
        EXPECT_TRUE(x.oldFiles.count(name) || name == "AFTER.INI" || (ext != "TMP" && ext != "TDX" &&
                    name.rfind("TOVANIK.", 0) != 0 && name.find(".tovanik-tmp") == std::string::npos))
            << name << " is left";
    }

    if (!restore) return;
    std::string err;
    FaultFs quick(place.fs());
    const int code = Tovanik(quick, {"RESTORE"}, &err);
    const Files after = place.files();
    if (code != 0) {
        EXPECT_NE(err.find("nothing restored"), std::string::npos) << err;
        EXPECT_EQ(after, now) << "a refused restore changed a file";
        return;
    }
    for (const Unit& u : Units()) {
        EXPECT_EQ(Bytes(after, u.live), Bytes(now, u.backups)) << u.name << " is " << state(u.live, after);
        EXPECT_EQ(Bytes(after, u.backups), Bytes(now, u.live))
            << "the backups of " << u.name << " are " << state(u.backups, after);
    }
}

// The trial at stop position n: the n-th operation fails, or the run stops
// dead there.
void Trial(Place& place, const Expected& x, long n, bool crash, bool restore) {
    std::string op, err;
    int code;
    {
        FaultFs fs(place.fs());
        if (crash) fs.crashAt(n);
        else fs.failAt(n);
        code = Tovanik(fs, {"FULL.INI", "IMPORT"}, &err);
        op = fs.failedOp();
    }
    SCOPED_TRACE((crash ? "crash at operation " : "operation failing: ") + std::to_string(n) + ": " + op);
    if (!crash) {
        Files now = place.files();
        if (code == 0) {
            for (const Unit& u : Units()) EXPECT_TRUE(Bytes(now, u.live) == Bytes(x.newFiles, u.live)) << u.name;
        } else {
            EXPECT_NE(err, "");
        }
        // What a message says is left unchanged ("...; SETUP.FIX and
        // FAREAS left unchanged") is old.
        for (std::size_t at = err.find(" left unchanged"); at != std::string::npos;
             at = err.find(" left unchanged", at + 1)) {
            const std::size_t from = err.rfind("; ", at);
            std::string names = err.substr(from == std::string::npos ? 0 : from + 2, at - (from + 2)) + " and ";
            for (std::size_t p = 0, q; (q = names.find(" and ", p)) != std::string::npos; p = q + 5)
                for (const Unit& u : Units()) {
                    if (names.compare(p, q - p, u.name) == 0) {
                        EXPECT_TRUE(Bytes(now, u.live) == Bytes(x.oldFiles, u.live))
                            << u.name << " is said to be left unchanged but is new: " << err;
                    }
                }
        }
    }
    ExpectWholeAfterNextRun(place, x, crash, restore);
}

class FullImportCrashTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        sample_ = new Sample;
        setUpErr_ = new std::string("the sample cannot be made");
        if (sample_->text.empty()) return;
        old_ = new Files(OldFiles(*sample_));
        base_ = new MemFs;
        base_->load(sample_->made.file("kaldur"));
        for (auto& [name, bytes] : *old_) base_->write(name, bytes);
        x_ = new Expected{*old_, {}, {}};
        MemPlace place(*base_);
        FaultFs counter(place.fs());
        if (Tovanik(counter, {"FULL.INI", "IMPORT"}, setUpErr_) != 0) return;
        total_ = counter.count();
        x_->newFiles = place.files();
        x_->groups = CommitGroups(counter.ops);
    }
    static void TearDownTestSuite() {
        delete setUpErr_;
        delete x_;
        delete base_;
        delete old_;
        delete sample_;
    }
    void SetUp() override { ASSERT_GT(total_, 0) << "the full import fails: " << *setUpErr_; }

    static Sample* sample_;
    static Files* old_;
    static MemFs* base_;
    static Expected* x_;
    static long total_;
    static std::string* setUpErr_;
};
std::string* FullImportCrashTest::setUpErr_;
Sample* FullImportCrashTest::sample_;
Files* FullImportCrashTest::old_;
MemFs* FullImportCrashTest::base_;
Expected* FullImportCrashTest::x_;
long FullImportCrashTest::total_;

TEST_F(FullImportCrashTest, TheImportRewritesEveryUnitInGroups) {
    for (const Unit& u : Units())
        EXPECT_NE(Bytes(x_->newFiles, u.live), Bytes(x_->oldFiles, u.live)) << u.name << " is not rewritten";
    ASSERT_GE(x_->groups.size(), 2u);
    EXPECT_TRUE(x_->groups[0].count("SETUP.FIX"));
}

TEST_F(FullImportCrashTest, InMemoryEveryFailedOrCrashedOperation) {
    for (bool crash : {false, true})
        for (long n = 1; n <= total_; ++n) {
            MemPlace place(*base_);
            Trial(place, *x_, n, crash, true);
        }
}

// The host's file system at every 64th position (a crash) and at each step
// of the last group's commit (its last 18 operations; failing and crashing
// in turn): what its own renames, links and removals do. (The restore
// after each is tested in memory.)
TEST_F(FullImportCrashTest, OnTheDiskASampleOfThePositions) {
    for (bool crash : {false, true})
        for (long n = 1; n <= total_; ++n) {
            const bool commit = n + 18 > total_;
            if (commit ? (n % 2 == 0) != crash : (n % 64 != 0 || !crash)) continue;
            DiskPlace place(*sample_, *old_);
            Trial(place, *x_, n, crash, false);
        }
}

void MakeOld(const Sample& s, const TempDir& dir) {
    dir.copyFrom(s.made.file("kaldur"));
    for (auto& [name, bytes] : OldFiles(s)) dir.write(name, bytes);
}

std::string KaldurFiles(const TempDir& dir) {
    std::string s;
    for (const Unit& u : Units())
        for (const std::string& n : u.live) s += dir.read(n) + "|";
    return s;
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
