// The commit under failure: every file operation of a commit is made to fail
// in turn; each time every Kaldur file must hold its old or its new bytes
// (a database as a pair), no new file may be left behind unless removing it
// was what failed, and the failure must reach the exit code and stderr.
#include "driver/commit.h"

#include <gtest/gtest.h>

#include <sstream>

#include "driver/run.h"
#include "tests/support/fault_fs.h"
#include "tests/support/test_env.h"

namespace {

// A directory as it stands just before a commit: the old SETUP.FIX and two old databases under
// their own names, and the new database files beside them as .TMP and .TDX. The new configuration
// exists only in memory. A commit uses the directory up, so each trial needs a fixture of its own.
struct Fixture {
    TempDir dir;
    KALDURcfg oldCfg{}, newCfg{};
    // Old and new, record file and index, each have their own letter and length, so a mixed pair,
    // a swapped file or a partly written one equals none of them.
    std::string oldFix = std::string(40, 'o'), oldIdx = std::string(8, 'i');
    std::string newFix = std::string(80, 'N'), newIdx = std::string(16, 'X');

    Fixture() {
        oldCfg.KALDURbuild = 1;
        newCfg = oldCfg;
        // This one field makes the two configurations differ, so comparing the bytes of SETUP.FIX
        // tells which one is on disk.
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

    // Queues both databases on a fresh Run, as if an import had just read them, and hands it to
    // CleanUp. Returns the exit code; `err` is overwritten with all of stderr. The caller chooses
    // the file system, real or failing.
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
        int code = CleanUp(run);
        err = e.str();
        return code;
    }
};

// The memory image of the configuration, which is compared with the whole of SETUP.FIX or
// SETUP.BIX.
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

TEST(CommitTest, EveryFailingOperationLeavesEachFileWhollyOldOrNew) {
    long total;
    {
        // A run without faults only counts the operations. That count bounds the loop below, which
        // fails operation 1, then 2, up to the last.
        Fixture f;
        RealFs real(f.dir.path().string());
        FaultFs counter(real);
        std::string err;
        ASSERT_EQ(f.commit(counter, err), 0);
        total = counter.count();
    }
    // With a count near zero the loop would test next to nothing and still pass.
    ASSERT_GT(total, 10);
    for (long n = 1; n <= total; ++n) {
        Fixture f;
        RealFs real(f.dir.path().string());
        FaultFs fs(real);
        fs.failAt(n);
        std::string err;
        int code = f.commit(fs, err);
        // The text is the operation's name followed by its file, as in "remove TOVANIK.JNL";
        // rfind(..., 0) == 0 below asks whether it starts with a given operation.
        const std::string op = fs.failedOp();
        SCOPED_TRACE("failing: " + op);
        EXPECT_EQ(code, 4);
        EXPECT_FALSE(err.empty());
        std::string setup = f.dir.read("SETUP.FIX");
        EXPECT_TRUE(setup == Bytes(f.oldCfg) || setup == Bytes(f.newCfg));
        for (const char* db : {"FAREAS", "HATCH"}) {
            std::string fix = f.dir.read(std::string(db) + ".FIX"), idx = f.dir.read(std::string(db) + ".IDX");
            // The pair is judged as one: 80 bytes of 'N' beside the old index of 8 'i' is neither
            // old nor fresh, and fails.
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
            // Renaming SETUP.TMP or copying ownership also names that file in the operation, but
            // does not mean it could not be made, so the condition leaves both out.
            EXPECT_EQ(f.dir.read("FAREAS.FIX"), f.oldFix);
        }
    }
}

TEST(CommitTest, ADatabaseReadAgainstChangedAddressesChangesOnlyWithSetup) {
    // Queues FAREAS alone, with its fourth value true: it was read against the addresses. The
    // address is changed in the fixture's own newCfg, so the checks after the commit compare
    // SETUP.FIX with the very configuration that was committed.
    auto commit = [](Fixture& f, FileSystem& fs) {
        std::ostringstream o, e;
        ::Run run(fs, o, e);
        run.mode = kModeImport;
        run.loadedCfg = f.oldCfg;
        f.newCfg.Aka[2] = NetAddress{2, 280, 2, 0};
        run.stAF_CFG = f.newCfg;
        run.SetupChanged = true;
        run.pending = {PendingDb{"FAREAS", "FAREAS.TMP", "FAREAS.TDX", true, false}};
        return CleanUp(run);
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
        const bool afterRenames = fs.failedOp() == "syncDir SETUP.FIX" || fs.failedOp() == "remove TOVANIK.JNL";
        EXPECT_EQ(setupNew, afterRenames);
    }
}

// Only the extension's first letter becomes B, in the case of the name given. The second letter
// stays, so the backups of a .FIX and its .IDX do not collide.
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
    // The two databases differ in the fourth value: FAREAS depends on the changed address and must
    // be held back, while HATCH does not and goes in. The exit code is still 4, and stderr names
    // the one left old.
    PendingDb p{"FAREAS", "FAREAS.TMP", "FAREAS.TDX", true, false};
    PendingDb h{"HATCH", "HATCH.TMP", "HATCH.TDX", false, false};
    run.pending = {p, h};
    EXPECT_EQ(CleanUp(run), 4);
    EXPECT_EQ(f.dir.read("FAREAS.FIX"), f.oldFix);
    EXPECT_FALSE(f.dir.exists("FAREAS.TMP"));
    EXPECT_EQ(f.dir.read("HATCH.FIX"), f.newFix);  // independent of the addresses
    EXPECT_NE(e.str().find("FAREAS"), std::string::npos);
}

TEST(CommitTest, ChangedNumberOfSystemsNeedsTheFileEchoesRewritten) {
    Fixture f;
    // The size of a file echo record follows from this number, so a new SETUP.FIX beside the old
    // FAREAS.FIX would have its records read at the wrong length. FAREAS is not queued here, so
    // SETUP.FIX must stay old, while HATCH is still replaced.
    f.newCfg.FEnumSystems = 7;
    RealFs fs(f.dir.path().string());
    std::ostringstream o, e;
    ::Run run(fs, o, e);
    run.mode = kModeImport;
    run.loadedCfg = f.oldCfg;
    run.stAF_CFG = f.newCfg;
    run.SetupChanged = true;
    run.pending = {PendingDb{"HATCH", "HATCH.TMP", "HATCH.TDX", false, false}};
    EXPECT_EQ(CleanUp(run), 4);
    EXPECT_EQ(f.dir.read("SETUP.FIX"), Bytes(f.oldCfg));
    EXPECT_EQ(f.dir.read("HATCH.FIX"), f.newFix);
    EXPECT_NE(e.str().find("Number of systems"), std::string::npos);
}

}  // namespace
