// The commit under failure: every file operation of a commit is made to fail
// in turn; each time every Kaldur file must hold its old or its new bytes
// (a database as a pair), no new file may be left behind unless removing it
// was what failed, and the failure must reach the exit code and stderr.
// Then whole runs on odd directories: text names that are Kaldur's, a held
// lock, two imports at once, symbolic links, a directory in a file's place,
// a directory that cannot be written, owners and modes, and exports that
// fail anywhere.
#include "store/commit.h"
#include "app/check.h"
#include "sections/registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>

#if defined(_WIN32)
#include <windows.h>
#undef TextOut  // a drawing call of Windows, and the name of the program's text writer
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "context/run.h"
#include "app/tovanik.h"
#include "tests/support/fault_fs.h"
#include "tests/support/test_env.h"

namespace {

struct Fixture {
    TempDir dir;
    KALDURcfg oldCfg{}, newCfg{};
    std::string oldFix = std::string(40, 'o'), oldIdx = std::string(8, 'i');
    std::string newFix = std::string(80, 'N'), newIdx = std::string(16, 'X');

    Fixture() {
        oldCfg.KALDURbuild = 1;
        newCfg = oldCfg;
        newCfg.KALDURbuild = 2;
        dir.writeSetup(oldCfg);
        dir.write("FAREAS.FIX", oldFix);
        dir.write("FAREAS.IDX", oldIdx);
        dir.write("HATCH.FIX", oldFix);
        dir.write("HATCH.IDX", oldIdx);
        // The new files a run's readers wrote.
        for (const char* db : {"FAREAS", "HATCH"}) {
            dir.write(std::string(db) + ".TMP", newFix);
            dir.write(std::string(db) + ".TDX", newIdx);
        }
    }

    int commit(FileSystem& fs, std::string& err) {
        std::ostringstream o, e;
        ::Run run(fs, o, e);
        run.mode = kModeImport;
        run.FileNameString = "K.INI";
        run.loadedCfg = oldCfg;
        run.stAF_CFG = newCfg;
        run.SetupChanged = true;
        for (const char* db : {"FAREAS", "HATCH"}) {
            PendingDb p;
            p.base = db;
            p.newFix = std::string(db) + ".TMP";
            p.newIdx = std::string(db) + ".TDX";
            run.pending.push_back(p);
        }
        int code = CommitImport(run, DatabaseCommitRules(), ListChanges);
        err = e.str();
        return code;
    }
};

std::string Bytes(const KALDURcfg& c) { return std::string(reinterpret_cast<const char*>(&c), sizeof c); }

TEST(CommitTest, PutsEveryNewFileInPlaceWithBackups) {
    Fixture f;
    RealFs fs(f.dir.path().string());
    std::string err;
    EXPECT_EQ(f.commit(fs, err), 0);
    EXPECT_EQ(err, "");
    EXPECT_EQ(f.dir.read("SETUP.FIX"), Bytes(f.newCfg));
    EXPECT_EQ(f.dir.read("SETUP.BIX"), Bytes(f.oldCfg));
    EXPECT_EQ(f.dir.read("FAREAS.FIX"), f.newFix);
    EXPECT_EQ(f.dir.read("FAREAS.IDX"), f.newIdx);
    EXPECT_EQ(f.dir.read("FAREAS.BIX"), f.oldFix);
    EXPECT_EQ(f.dir.read("FAREAS.BDX"), f.oldIdx);
    EXPECT_FALSE(f.dir.exists("FAREAS.TMP"));
    EXPECT_FALSE(f.dir.exists("SETUP.TMP"));
}

// New database files are flushed only when they are put in place: each
// before anything is renamed, and none of an import that changes nothing.
TEST(CommitTest, FlushesOnlyTheFilesItPutsInPlace) {
    auto syncs = [](Fixture& f) {
        RealFs real(f.dir.path().string());
        FaultFs counter(real);
        std::string err;
        EXPECT_EQ(f.commit(counter, err), 0) << err;
        std::vector<std::string> seen;
        for (auto op = counter.ops.begin(); op != counter.ops.end(); ++op) {
            if (op->rfind("syncFile ", 0) != 0) continue;
            seen.push_back(*op);
            const std::string rename = "rename " + op->substr(9);
            EXPECT_EQ(std::find(counter.ops.begin(), op, rename), op) << *op << " after its rename";
            EXPECT_NE(std::find(op, counter.ops.end(), rename), counter.ops.end()) << *op;
        }
        return seen;
    };
    Fixture changed;
    EXPECT_EQ(syncs(changed), (std::vector<std::string>{"syncFile FAREAS.TMP", "syncFile FAREAS.TDX",
                                                        "syncFile HATCH.TMP", "syncFile HATCH.TDX"}));
    Fixture same;
    same.newCfg = same.oldCfg;
    for (const char* db : {"FAREAS", "HATCH"}) {
        same.dir.write(std::string(db) + ".TMP", same.oldFix);
        same.dir.write(std::string(db) + ".TDX", same.oldIdx);
    }
    EXPECT_EQ(syncs(same), std::vector<std::string>{});
    EXPECT_FALSE(same.dir.exists("FAREAS.TMP"));
}

TEST(CommitTest, EveryFailingOperationLeavesEachFileWhollyOldOrNew) {
    long total;
    {
        Fixture f;
        RealFs real(f.dir.path().string());
        FaultFs counter(real);
        std::string err;
        ASSERT_EQ(f.commit(counter, err), 0);
        total = counter.count();
    }
    ASSERT_GT(total, 10);
    for (long n = 1; n <= total; ++n) {
        Fixture f;
        RealFs real(f.dir.path().string());
        FaultFs fs(real);
        fs.failAt(n);
        std::string err;
        int code = f.commit(fs, err);
        const std::string op = fs.failedOp();
        SCOPED_TRACE("failing: " + op);
        EXPECT_EQ(code, 4);
        EXPECT_FALSE(err.empty());
        std::string setup = f.dir.read("SETUP.FIX");
        EXPECT_TRUE(setup == Bytes(f.oldCfg) || setup == Bytes(f.newCfg));
        for (const char* db : {"FAREAS", "HATCH"}) {
            std::string fix = f.dir.read(std::string(db) + ".FIX"), idx = f.dir.read(std::string(db) + ".IDX");
            bool old = fix == f.oldFix && idx == f.oldIdx, fresh = fix == f.newFix && idx == f.newIdx;
            EXPECT_TRUE(old || fresh) << db;
            bool removeFailed = op.rfind("remove", 0) == 0;
            if (!removeFailed) {
                EXPECT_FALSE(f.dir.exists(std::string(db) + ".TMP")) << db;
                EXPECT_FALSE(f.dir.exists(std::string(db) + ".TDX")) << db;
                EXPECT_FALSE(f.dir.exists("SETUP.TMP"));
            }
        }
        // When SETUP.TMP could not be made, nothing is replaced at all.
        if (op.find("SETUP.TMP") != std::string::npos && op.rfind("rename", 0) != 0 &&
            op.rfind("copyOwnership", 0) != 0) {
            EXPECT_EQ(f.dir.read("FAREAS.FIX"), f.oldFix);
        }
    }
}

TEST(CommitTest, ADatabaseReadAgainstChangedAddressesChangesOnlyWithSetup) {
    auto commit = [](Fixture& f, FileSystem& fs) {
        std::ostringstream o, e;
        ::Run run(fs, o, e);
        run.mode = kModeImport;
        run.loadedCfg = f.oldCfg;
        f.newCfg.Aka[2] = NetAddress{2, 280, 2, 0};
        run.stAF_CFG = f.newCfg;
        run.SetupChanged = true;
        run.pending = {PendingDb{"FAREAS", "FAREAS.TMP", "FAREAS.TDX", true, false}};
        return CommitImport(run, DatabaseCommitRules(), ListChanges);
    };
    long total;
    {
        Fixture f;
        RealFs real(f.dir.path().string());
        FaultFs counter(real);
        ASSERT_EQ(commit(f, counter), 0);
        total = counter.count();
    }
    for (long n = 1; n <= total; ++n) {
        Fixture f;
        RealFs real(f.dir.path().string());
        FaultFs fs(real);
        fs.failAt(n);
        EXPECT_EQ(commit(f, fs), 4);
        SCOPED_TRACE("failing: " + fs.failedOp());
        bool setupNew = f.dir.read("SETUP.FIX") == Bytes(f.newCfg);
        bool echoesNew = f.dir.read("FAREAS.FIX") == f.newFix && f.dir.read("FAREAS.IDX") == f.newIdx;
        EXPECT_EQ(setupNew, echoesNew);
        // Any failure before the last rename leaves both as they were; one
        // after it (flushing the directory, removing the journal) leaves
        // both new, reported.
        const auto& ops = fs.ops;
        const bool afterRenames = fs.failedOp() != "rename FAREAS.TDX" &&
                                  std::find(ops.begin(), ops.end(), "rename FAREAS.TDX") != ops.end();
        EXPECT_EQ(setupNew, afterRenames);
    }
}

TEST(CommitTest, ACrashWhileAFailedCommitIsUndoneIsFinishedByTheNextRun) {
    // FAREAS's second rename fails, and the run then stops dead at each
    // later operation in turn. Until the journal is marked for undoing, the
    // next run finishes the commit; from then on it finishes the undo.
    long total, failing = 0, marked = 0;
    {
        Fixture f;
        RealFs real(f.dir.path().string());
        FaultFs counter(real);
        std::string err;
        ASSERT_EQ(f.commit(counter, err), 0);
        for (std::size_t i = 0; i < counter.ops.size() && !failing; ++i)
            if (counter.ops[i] == "rename FAREAS.TDX") failing = static_cast<long>(i) + 1;
    }
    {
        Fixture f;
        RealFs real(f.dir.path().string());
        FaultFs fs(real);
        fs.failAt(failing);
        std::string err;
        ASSERT_EQ(f.commit(fs, err), 4);
        total = fs.count();
        for (std::size_t i = static_cast<std::size_t>(failing); i < fs.ops.size() && !marked; ++i)
            if (fs.ops[i] == "rename TOVANIK.TMP") marked = static_cast<long>(i) + 1;
    }
    ASSERT_GT(failing, 0);
    ASSERT_GT(marked, failing);
    ASSERT_GT(total, marked + 2);  // crashes in the middle of the undo
    for (long m = failing + 1; m <= total; ++m) {
        Fixture f;
        {
            RealFs real(f.dir.path().string());
            FaultFs fs(real);
            fs.failThenCrash(failing, m);
            std::string err;
            EXPECT_EQ(f.commit(fs, err), 4);
        }
        SCOPED_TRACE("stopped at operation " + std::to_string(m));
        RealFs real(f.dir.path().string());
        std::ostringstream o, e;
        ::Run next(real, o, e);
        EXPECT_TRUE(Recover(next, DatabaseCommitRules())) << e.str();
        const std::string fix = f.dir.read("FAREAS.FIX"), idx = f.dir.read("FAREAS.IDX");
        const bool old = fix == f.oldFix && idx == f.oldIdx;
        if (m > marked) EXPECT_TRUE(old);
        else EXPECT_TRUE(old || (fix == f.newFix && idx == f.newIdx));
        for (const char* left : {"FAREAS.TMP", "FAREAS.TDX", "TOVANIK.JNL", "TOVANIK.TMP"})
            EXPECT_FALSE(f.dir.exists(left)) << left;
    }
}

TEST(CommitTest, BackupNames) {
    EXPECT_EQ(BackupName("SETUP.FIX"), "SETUP.BIX");
    EXPECT_EQ(BackupName("FAREAS.IDX"), "FAREAS.BDX");
    EXPECT_EQ(BackupName("setup.fix"), "setup.bix");
}

TEST(CommitTest, DatabasesReadAgainstAConfigurationThatIsNotWrittenStayOld) {
    Fixture f;
    f.newCfg.Aka[3] = NetAddress{2, 280, 3, 0};
    RealFs fs(f.dir.path().string());
    std::ostringstream o, e;
    ::Run run(fs, o, e);
    run.mode = kModeImport;
    run.loadedCfg = f.oldCfg;
    run.stAF_CFG = f.newCfg;
    run.SetupChanged = true;
    run.BadSetup = true;  // a value failed: SETUP.FIX is not rewritten
    PendingDb p{"FAREAS", "FAREAS.TMP", "FAREAS.TDX", true, false};
    PendingDb h{"HATCH", "HATCH.TMP", "HATCH.TDX", false, false};
    run.pending = {p, h};
    EXPECT_EQ(CommitImport(run, DatabaseCommitRules(), ListChanges), 4);
    EXPECT_EQ(f.dir.read("FAREAS.FIX"), f.oldFix);
    EXPECT_FALSE(f.dir.exists("FAREAS.TMP"));
    EXPECT_EQ(f.dir.read("HATCH.FIX"), f.newFix);  // independent of the addresses
    EXPECT_NE(e.str().find("FAREAS"), std::string::npos);
}

TEST(CommitTest, ChangedNumberOfSystemsNeedsTheFileEchoesRewritten) {
    Fixture f;
    f.newCfg.FEnumSystems = 7;
    RealFs fs(f.dir.path().string());
    std::ostringstream o, e;
    ::Run run(fs, o, e);
    run.mode = kModeImport;
    run.loadedCfg = f.oldCfg;
    run.stAF_CFG = f.newCfg;
    run.SetupChanged = true;
    run.pending = {PendingDb{"HATCH", "HATCH.TMP", "HATCH.TDX", false, false}};
    EXPECT_EQ(CommitImport(run, DatabaseCommitRules(), ListChanges), 4);
    EXPECT_EQ(f.dir.read("SETUP.FIX"), Bytes(f.oldCfg));
    EXPECT_EQ(f.dir.read("HATCH.FIX"), f.newFix);
    EXPECT_NE(e.str().find("Number of systems"), std::string::npos);
}

// --- A whole run on odd directories -----------------------------------------

// A Kaldur directory and a text that rewrites SETUP.FIX and HATCH.
struct Kaldur {
    TempDir dir;
    // One hatch record of 242 bytes and its index entry of 43, naming record 0.
    std::string oldFix = std::string(242, 'o'), oldIdx = std::string(41, 'i') + std::string(2, '\0');
    Kaldur() {
        dir.writeSetup(KALDURcfg{});
        dir.write("HATCH.FIX", oldFix);
        dir.write("HATCH.IDX", oldIdx);
        dir.write("K.INI", Text("NEW"));
    }
    static std::string Text(const std::string& name) {
        return Crlf({"[Site information]", "BBS name=\"" + name + "\"", "[Hatch]", "Name=" + name});
    }
    std::string bbsName() const { return std::string(dir.readSetup().BBSname.view()); }
};

#if !defined(_WIN32)
struct stat StatOf(const std::string& path) {
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st;
}
#endif

TEST(RunGuardTest, ATextNamedLikeAKaldurFileIsRefusedBeforeAnythingIsWritten) {
    for (const char* name : {"SETUP.FIX", "setup.bix", "Setup.Tmp", "FAREAS.TMP", "areas.tdx", "sub/NODEFILE.IDX",
                             "HATCH.BDX", "FILEAREA.DAT", "filearea.fix", "TOVANIK.LCK", "tovanik.jnl"}) {
        for (const char* mode : {"EXPORT:-1", "IMPORT"}) {
            SCOPED_TRACE(std::string(name) + " " + mode);
            Kaldur k;
            auto before = k.dir.snapshot();
            RunResult r = RunIn(k.dir, {name, mode});
            EXPECT_EQ(r.code, 3);
            EXPECT_NE(r.err.find("cannot be named"), std::string::npos) << r.err;
            EXPECT_EQ(k.dir.snapshot(), before);
        }
    }
    Kaldur k;  // a name that only looks like one
    EXPECT_EQ(RunIn(k.dir, {"SETUP.FIX.INI", "EXPORT:1"}).code, 0);
}

TEST(RunGuardTest, ARunWhileAnotherHoldsTheLockIsRefusedAndTouchesNothing) {
    Kaldur k;
    RealFs other(k.dir.path().string());
    {
        LockAttempt held = other.lock("TOVANIK.LCK");
        ASSERT_TRUE(held.lock);
        auto before = k.dir.snapshot();
        for (auto args : {std::vector<std::string>{"K.INI", "IMPORT"}, {"K.INI", "IMPORT", "CHECK"},
                          {"OUT.INI", "EXPORT:-1"}}) {
            RunResult r = RunIn(k.dir, args);
            EXPECT_EQ(r.code, 5);
            EXPECT_NE(r.err.find("another run (process " + std::to_string(CurrentProcessId()) + ")"), std::string::npos)
                << r.err;
            EXPECT_EQ(k.dir.snapshot(), before);
        }
    }
    EXPECT_EQ(RunIn(k.dir, {"K.INI", "IMPORT"}).code, 0);
    EXPECT_EQ(k.bbsName(), "NEW");
    EXPECT_FALSE(k.dir.exists("TOVANIK.LCK"));
}

#if !defined(_WIN32)
// Another program (Kaldur) that holds a lock of either kind on a file the
// import would replace: nothing is replaced, the holder is named where the
// system tells it, exit 5, and CHECK says so too; once it lets go the
// import goes through.
TEST(RunGuardTest, AKaldurFileLockedByAnotherProgramIsNotReplaced) {
    struct Case {
        const char* file;
        bool child;  // a POSIX record lock of a child process, else a flock of another open file here
    } cases[] = {{"HATCH.FIX", false}, {"SETUP.FIX", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Kaldur k;
        const std::string path = k.dir.file(c.file);
        int fd = -1, ready[2] = {-1, -1}, done[2] = {-1, -1};
        pid_t child = -1;
        if (!c.child) {
            fd = ::open(path.c_str(), O_RDONLY);
            ASSERT_EQ(::flock(fd, LOCK_EX), 0);
        } else {
            ASSERT_EQ(::pipe(ready), 0);
            ASSERT_EQ(::pipe(done), 0);
            child = ::fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                // Only calls a forked child may make: lock, say so, wait for the end.
                ::close(done[1]);
                const int f = ::open(path.c_str(), O_RDWR);
                char b = f >= 0 && ::lockf(f, F_LOCK, 0) == 0 ? 'y' : 'n';
                if (::write(ready[1], &b, 1) != 1 || ::read(done[0], &b, 1) < 0) _exit(1);
                _exit(0);
            }
            char b = 0;
            ASSERT_EQ(::read(ready[0], &b, 1), 1);
            ASSERT_EQ(b, 'y');
        }
        const auto before = k.dir.snapshot();
        for (auto args : {std::vector<std::string>{"K.INI", "IMPORT"}, {"K.INI", "IMPORT", "CHECK"}}) {
            RunResult r = RunIn(k.dir, args);
            EXPECT_EQ(r.code, 5) << r.err;
            EXPECT_NE(r.err.find(std::string(c.file) + " is in use: another program"), std::string::npos) << r.err;
            if (c.child) {
                EXPECT_NE(r.err.find("(process " + std::to_string(child) + ")"), std::string::npos) << r.err;
            }
            EXPECT_EQ(k.dir.snapshot(), before);
        }
        if (fd >= 0) ::close(fd);
        if (child > 0) {
            ::close(done[1]);
            int st = 0;
            ::waitpid(child, &st, 0);
            for (int p : {ready[0], ready[1], done[0]}) ::close(p);
        }
        EXPECT_EQ(RunIn(k.dir, {"K.INI", "IMPORT"}).code, 0);
        EXPECT_EQ(k.bbsName(), "NEW");
    }
}
#endif

TEST(RunGuardTest, TwoImportsAtOnceEndAsOneOfThem) {
    for (int round = 0; round < 4; ++round) {
        Kaldur k;
        k.dir.write("B.INI", Kaldur::Text("B"));
        k.dir.write("C.INI", Kaldur::Text("C"));
#if defined(_WIN32)
        // Two processes of the program, started together.
        int codes[2] = {-1, -1};
        std::thread runs[2];
        for (int i = 0; i < 2; ++i)
            runs[i] = std::thread([&, i] { codes[i] = RunBinary(k.dir, {i == 0 ? "B.INI" : "C.INI", "IMPORT"}).code; });
        int done = 0;
        for (int i = 0; i < 2; ++i) {
            runs[i].join();
            EXPECT_TRUE(codes[i] == 0 || codes[i] == 5) << codes[i];
            done += codes[i] == 0;
        }
#else
        int go[2];
        ASSERT_EQ(pipe(go), 0);
        pid_t kids[2];
        for (int i = 0; i < 2; ++i) {
            kids[i] = fork();
            ASSERT_GE(kids[i], 0);
            if (kids[i] == 0) {
                char c;
                ::close(go[1]);
                if (::read(go[0], &c, 1) < 0) _exit(99);  // both start together
                RealFs fs(k.dir.path().string());
                const char* args[] = {"tovanik", i == 0 ? "B.INI" : "C.INI", "IMPORT"};
                std::ostringstream o, e;
                _exit(TovanikMain(3, args, fs, o, e));
            }
        }
        ::close(go[0]);
        ::close(go[1]);  // the children's reads return
        int done = 0;
        for (pid_t kid : kids) {
            int st = 0;
            waitpid(kid, &st, 0);
            ASSERT_TRUE(WIFEXITED(st));
            EXPECT_TRUE(WEXITSTATUS(st) == 0 || WEXITSTATUS(st) == 5) << WEXITSTATUS(st);
            done += WEXITSTATUS(st) == 0;
        }
#endif
        EXPECT_GE(done, 1);
        const std::string name = k.bbsName();
        EXPECT_TRUE(name == "B" || name == "C") << name;
        EXPECT_NE(k.dir.read("HATCH.FIX").find(name), std::string::npos) << "HATCH is not from the run of " << name;
    }
}

TEST(RunGuardTest, SymlinkedKaldurFilesAreReplacedAtTheirTargets) {
    Kaldur k;
    k.dir.mkdir("real");
    for (const char* f : {"SETUP.FIX", "HATCH.FIX", "HATCH.IDX"}) {
        std::filesystem::rename(k.dir.file(f), k.dir.file(std::string("real/") + f));
        std::string why;
        if (!MakeSymlink(std::string("real/") + f, k.dir.file(f), why))
            GTEST_SKIP() << "cannot make a symbolic link here: " << why;
    }
    RunResult r = RunIn(k.dir, {"K.INI", "IMPORT"});
    ASSERT_EQ(r.code, 0) << r.err;
    for (const char* f : {"SETUP.FIX", "HATCH.FIX", "HATCH.IDX"})
        EXPECT_TRUE(std::filesystem::is_symlink(k.dir.file(f))) << f;
    EXPECT_EQ(k.bbsName(), "NEW");
    EXPECT_NE(k.dir.read("HATCH.FIX"), k.oldFix);
    EXPECT_EQ(k.dir.read("real/HATCH.BIX"), k.oldFix);  // the backup beside the file it keeps
    EXPECT_EQ(k.dir.read("real/HATCH.BDX"), k.oldIdx);
    EXPECT_TRUE(k.dir.exists("real/SETUP.BIX"));
}

TEST(RunGuardTest, ADirectoryWhereAKaldurFileShouldBeIsReportedAndKept) {
    Kaldur k;
    std::filesystem::remove(k.dir.file("HATCH.FIX"));
    k.dir.mkdir("HATCH.FIX");
    RunResult r = RunIn(k.dir, {"K.INI", "IMPORT"});
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("HATCH.FIX is a directory, not a file; HATCH left unchanged"), std::string::npos) << r.err;
    EXPECT_TRUE(std::filesystem::is_directory(k.dir.file("HATCH.FIX")));
    EXPECT_EQ(k.dir.read("HATCH.IDX"), k.oldIdx);
    EXPECT_FALSE(k.dir.exists("HATCH.TMP"));
    EXPECT_EQ(k.bbsName(), "NEW");  // SETUP.FIX does not depend on HATCH

    r = RunIn(k.dir, {"OUT.INI", "EXPORT:8"});
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("HATCH.FIX: Is a directory"), std::string::npos) << r.err;
}

#if defined(_WIN32)

// Windows: a directory whose list lets the user read but not write; a
// system that lets every user write anywhere (Wine run by root) cannot show
// the case.
TEST(RunGuardTest, ADryRunInADirectoryItCannotWriteGivesTheRealImportsExitCode) {
    Kaldur k;
    k.dir.write("EMPTY.INI", "; nothing\r\n");
    const std::string own = AccessList(k.dir.path().string());
    const std::string readOnly = "D:P(A;OICI;FRFX;;;" + CurrentUserSid() + ")";
    ASSERT_TRUE(SetAccessList(k.dir.path().string(), readOnly));
    const bool bites = !CreateDirectoryW((k.dir.path() / "PROBE").c_str(), nullptr);
    RemoveDirectoryW((k.dir.path() / "PROBE").c_str());
    if (!bites) {
        SetAccessList(k.dir.path().string(), own);
        GTEST_SKIP() << "this system lets the user write in a directory whose list forbids it";
    }
    auto before = k.dir.snapshot();
    const int dry = RunIn(k.dir, {"K.INI", "IMPORT", "CHECK"}).code;
    const int real = RunIn(k.dir, {"K.INI", "IMPORT"}).code;
    const int emptyDry = RunIn(k.dir, {"EMPTY.INI", "IMPORT", "CHECK"}).code;
    const int empty = RunIn(k.dir, {"EMPTY.INI", "IMPORT"}).code;
    const auto after = k.dir.snapshot();
    ASSERT_TRUE(SetAccessList(k.dir.path().string(), own));
    EXPECT_EQ(real, 4);
    EXPECT_EQ(dry, real);
    EXPECT_EQ(after, before);
    // A text that changes nothing imports in such a directory, dry or not.
    EXPECT_EQ(emptyDry, 0);
    EXPECT_EQ(empty, 0);
}

// Windows: a replaced file's access list and read-only flag pass to the new
// file, the backup keeps them, and a read-only file is replaced again by the
// next import. (Owners pass only with the privilege to restore files.)
TEST(RunGuardTest, ReplacedFilesKeepTheirAccessListAndReadOnlyFlag) {
    Kaldur k;
    k.dir.write("OUT.INI", "old text\r\n");
    const std::string acl = "D:P(A;;FA;;;" + CurrentUserSid() + ")(A;;FR;;;BU)";
    for (const char* f : {"SETUP.FIX", "HATCH.FIX", "HATCH.IDX", "OUT.INI"}) ASSERT_TRUE(SetAccessList(k.dir.file(f), acl)) << f;
    ASSERT_TRUE(SetFileAttributesW(k.dir.path().wstring().append(L"\\HATCH.FIX").c_str(), FILE_ATTRIBUTE_READONLY));
    // Read after the flag is set: Wine shows the flag in the list.
    std::map<std::string, std::string> lists;
    for (const char* f : {"SETUP.FIX", "HATCH.FIX", "HATCH.IDX", "OUT.INI"}) lists[f] = AccessList(k.dir.file(f));
    ASSERT_EQ(RunIn(k.dir, {"K.INI", "IMPORT"}).code, 0);
    ASSERT_EQ(RunIn(k.dir, {"OUT.INI", "EXPORT:1"}).code, 0);
    EXPECT_NE(k.dir.read("OUT.INI"), "old text\r\n");
    lists["HATCH.BIX"] = lists["HATCH.FIX"];
    for (auto& [f, list] : lists) EXPECT_EQ(AccessList(k.dir.file(f)), list) << f;
    auto readOnly = [&](const char* f) {
        DWORD a = GetFileAttributesW(k.dir.path().wstring().append(L"\\").append(std::wstring(f, f + std::strlen(f))).c_str());
        return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_READONLY);
    };
    EXPECT_TRUE(readOnly("HATCH.FIX"));
    EXPECT_TRUE(readOnly("HATCH.BIX"));
    EXPECT_FALSE(readOnly("HATCH.IDX"));
    k.dir.write("K.INI", Kaldur::Text("AGAIN"));
    RunResult r = RunIn(k.dir, {"K.INI", "IMPORT"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(k.dir.read("HATCH.FIX").find("AGAIN"), std::string::npos);
    EXPECT_NE(k.dir.read("HATCH.BIX").find("NEW"), std::string::npos);
    EXPECT_TRUE(readOnly("HATCH.FIX"));
}

#else

// Runs the program as an ordinary user where the test runs as root, so that
// permissions bite: in a child process that gives up root first.
int RunAsUser(const TempDir& dir, std::initializer_list<std::string> args) {
    pid_t kid = fork();
    if (kid == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(98);
        _exit(RunIn(dir, args).code);
    }
    int st = 0;
    waitpid(kid, &st, 0);
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

TEST(RunGuardTest, ADryRunInADirectoryItCannotWriteGivesTheRealImportsExitCode) {
    Kaldur k;
    ::chmod(k.dir.path().c_str(), 0555);
    auto before = k.dir.snapshot();
    const int dry = RunAsUser(k.dir, {"K.INI", "IMPORT", "CHECK"});
    const int real = RunAsUser(k.dir, {"K.INI", "IMPORT"});
    ::chmod(k.dir.path().c_str(), 0755);
    EXPECT_EQ(real, 4);
    EXPECT_EQ(dry, real);
    EXPECT_EQ(k.dir.snapshot(), before);
    // A text that changes nothing imports in such a directory, dry or not.
    k.dir.write("EMPTY.INI", "; nothing\r\n");
    ::chmod(k.dir.path().c_str(), 0555);
    EXPECT_EQ(RunAsUser(k.dir, {"EMPTY.INI", "IMPORT", "CHECK"}), 0);
    EXPECT_EQ(RunAsUser(k.dir, {"EMPTY.INI", "IMPORT"}), 0);
    ::chmod(k.dir.path().c_str(), 0755);
}

TEST(RunGuardTest, ReplacedFilesKeepTheirModeOwnerAndGroup) {
    Kaldur k;
    const bool root = geteuid() == 0;
    const uid_t uid = root ? 4321 : geteuid();
    const gid_t gid = root ? 4322 : getegid();
    k.dir.write("OUT.INI", "old text\r\n");
    for (const char* f : {"SETUP.FIX", "HATCH.FIX", "HATCH.IDX", "OUT.INI"}) {
        ASSERT_EQ(::chown(k.dir.file(f).c_str(), uid, gid), 0);
        ASSERT_EQ(::chmod(k.dir.file(f).c_str(), 0640), 0);
    }
    ASSERT_EQ(RunIn(k.dir, {"K.INI", "IMPORT"}).code, 0);
    ASSERT_EQ(RunIn(k.dir, {"OUT.INI", "EXPORT:1"}).code, 0);
    EXPECT_NE(k.dir.read("OUT.INI"), "old text\r\n");
    for (const char* f : {"SETUP.FIX", "HATCH.FIX", "HATCH.IDX", "OUT.INI", "HATCH.BIX"}) {
        struct stat st = StatOf(k.dir.file(f));
        EXPECT_EQ(st.st_mode & 07777, 0640u) << f;
        EXPECT_EQ(st.st_uid, uid) << f;
        EXPECT_EQ(st.st_gid, gid) << f;
    }
}

#endif

// Who else but the owner may open the file or directory: empty when nobody.
std::string OthersAccess(const std::string& path) {
#if defined(_WIN32)
    return OnlyTheUserMayOpen(path) ? std::string() : AccessList(path);
#else
    const mode_t others = StatOf(path).st_mode & 077;
    return others == 0 ? std::string() : "mode bits " + std::to_string(others) + " for group and others";
#endif
}

// Every file a run makes, and the scratch directory of a dry run, are the
// owner's alone from their creation, whatever the process lets others have
// (umask 0 on POSIX).
TEST(RunGuardTest, FilesThatMayHoldPasswordsAreTheOwnersFromTheirFirstByte) {
    Kaldur k;
#if !defined(_WIN32)
    const mode_t oldMask = ::umask(0);
#endif
    std::vector<std::string> seen;
    RealFs real(k.dir.path().string());
    FaultFs fs(real);
    fs.onOpen = [&](const std::string& name, OpenMode mode) {
        if (mode == OpenMode::Read) return;
        std::string path = real.path(name);
        seen.push_back(name);
        EXPECT_EQ(OthersAccess(path), "") << name << " is open to others when created";
        std::string dir = path.substr(0, path.find_last_of(kHostDosPaths ? "/\\" : "/"));
        if (dir != k.dir.path().string()) {
            EXPECT_EQ(OthersAccess(dir), "") << dir;
        }
    };
    for (auto args : {std::vector<const char*>{"tovanik", "K.INI", "IMPORT", "CHECK"},
                      {"tovanik", "K.INI", "IMPORT"}, {"tovanik", "NEW.INI", "EXPORT:-1"}}) {
        std::ostringstream o, e;
        EXPECT_EQ(TovanikMain(static_cast<int>(args.size()), args.data(), fs, o, e), 0) << e.str();
    }
#if !defined(_WIN32)
    ::umask(oldMask);
    EXPECT_EQ(StatOf(k.dir.file("NEW.INI")).st_mode & 0777, 0600u);
#endif
    EXPECT_EQ(OthersAccess(k.dir.file("NEW.INI")), "");
    std::string all;
    for (auto& s : seen) all += s + " ";
    for (const char* made : {"check-", "HATCH.TMP", "HATCH.TDX", "SETUP.TMP", "NEW.INI"})
        EXPECT_NE(all.find(made), std::string::npos) << made << " not seen in " << all;
}

TEST(RunGuardTest, AnExportThatFailsAnywhereLeavesTheOldText) {
    Kaldur k;
    const std::string oldText = "the old text\r\n";
    k.dir.write("OUT.INI", oldText);
    const char* args[] = {"tovanik", "OUT.INI", "EXPORT:-1"};
    long total;
    {
        RealFs real(k.dir.path().string());
        FaultFs counter(real);
        std::ostringstream o, e;
        ASSERT_EQ(TovanikMain(3, args, counter, o, e), 0);
        total = counter.count();
    }
    const std::string newText = k.dir.read("OUT.INI");
    for (long n = 1; n <= total; ++n) {
        k.dir.write("OUT.INI", oldText);
        RealFs real(k.dir.path().string());
        FaultFs fs(real);
        fs.failAt(n);
        std::ostringstream o, e;
        int code = TovanikMain(3, args, fs, o, e);
        SCOPED_TRACE("failing: " + fs.failedOp());
        const std::string text = k.dir.read("OUT.INI");
        if (code == 2) {
            EXPECT_EQ(text, oldText);
            EXPECT_NE(e.str().find("injected failure"), std::string::npos) << e.str();  // the reason is given
        } else if (code == 0) {
            EXPECT_EQ(text, newText);
        }  // 4: a Kaldur file could not be read; the text is whole without its section
        EXPECT_FALSE(k.dir.exists("OUT.INI.tovanik-tmp"));
    }
}

}  // namespace
