// Backups: an import that changes nothing leaves every file and backup in
// place; RESTORE exchanges each Kaldur file with its backup, all or none,
// whatever interrupts it; an old backup is found in any letter case.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "app/tovanik.h"
#include "sections/databases/fechos.h"
#include "tests/support/fault_fs.h"
#include "tests/support/mem_fs.h"
#include "tests/support/sample_dir.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

const Sample& TheSample() {
    static const Sample sample;
    return sample;
}

std::string Replaced(std::string s, const std::string& from, const std::string& to) {
    std::size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

// Runs the program on the directory through a FaultFs that logs every operation.
struct Logged {
    int code;
    std::string out, err;
    std::vector<std::string> ops;
};
Logged RunLogged(const TempDir& dir, std::vector<const char*> args) {
    RealFs real(dir.path().string());
    FaultFs fs(real);
    std::ostringstream o, e;
    args.insert(args.begin(), "tovanik");
    Logged l;
    l.code = TovanikMain(static_cast<int>(args.size()), args.data(), fs, o, e);
    l.out = o.str();
    l.err = e.str();
    l.ops = fs.ops;
    return l;
}

long Count(const std::vector<std::string>& ops, const std::string& prefix) {
    return std::count_if(ops.begin(), ops.end(), [&](const std::string& op) { return op.rfind(prefix, 0) == 0; });
}

TEST(UnchangedImportTest, KeepsTheBackupsOfTheLastRealChange) {
    ASSERT_FALSE(TheSample().text.empty());
    TempDir dir;
    dir.copyFrom(TheSample().dir());
    const std::string setup = dir.read("SETUP.FIX"), hatch = dir.read("HATCH.FIX"), hatchIdx = dir.read("HATCH.IDX");
    std::string text = Replaced(TheSample().text, "BBS name=\"Lighthouse Harbour BBS\"", "BBS name=\"Edited\"");
    text = Replaced(text, "Name=\"HARBOUR-FILES\"", "Name=\"HARBOUR-EDIT\"");
    dir.write("K.INI", text);

    Logged edit = RunLogged(dir, {"K.INI", "IMPORT"});
    ASSERT_EQ(edit.code, 0) << edit.err;
    EXPECT_EQ(edit.out, "");
    // Only the two files that changed are replaced.
    EXPECT_EQ(dir.read("SETUP.BIX"), setup);
    EXPECT_EQ(dir.read("HATCH.BIX"), hatch);
    EXPECT_EQ(dir.read("HATCH.BDX"), hatchIdx);
    for (const char* other : {"FAREAS.BIX", "AREAS.BIX", "NODEFILE.BDX", "MGICFILE.BIX"}) EXPECT_FALSE(dir.exists(other)) << other;

    const auto before = dir.snapshot();
    for (auto args : {std::vector<const char*>{"K.INI", "IMPORT"}, {"K.INI", "IMPORT", "VERBOSE"}}) {
        Logged again = RunLogged(dir, args);
        EXPECT_EQ(again.code, 0) << again.err;
        EXPECT_EQ(again.err, "");
        EXPECT_NE(again.out.find("tovanik: nothing changed; no file replaced\n"), std::string::npos) << again.out;
        EXPECT_EQ(Count(again.ops, "rename"), 0);
        EXPECT_EQ(Count(again.ops, "link"), 0);
        // Databases this small are compared in memory: no new file is made,
        // flushed or removed again.
        EXPECT_EQ(Count(again.ops, "syncFile"), 0);
        EXPECT_EQ(Count(again.ops, "remove"), 0);
        EXPECT_EQ(dir.snapshot(), before);
    }
    // The backups are still those of before the edit.
    EXPECT_EQ(dir.read("SETUP.BIX"), setup);
    EXPECT_EQ(dir.read("HATCH.BIX"), hatch);
}

TEST(UnchangedImportTest, ADatabasePairIsReplacedUnlessBothFilesAreTheSame) {
    ASSERT_FALSE(TheSample().text.empty());
    TempDir dir;
    dir.copyFrom(TheSample().dir());
    const std::string magic = dir.read("MGICFILE.FIX"), hatch = dir.read("HATCH.FIX"), hatchIdx = dir.read("HATCH.IDX");
    // HATCH keeps its records; MGICFILE changes a record but not its index
    // key: its .IDX stays byte for byte, and still the pair is replaced.
    const std::string text = TheSample().text;
    const std::size_t hatchAt = text.find("[Hatch]"), magicAt = text.find("[Magic filename]");
    ASSERT_NE(hatchAt, std::string::npos);
    ASSERT_NE(magicAt, std::string::npos);
    auto sectionOf = [&](std::size_t at) {
        return text.substr(at, std::min(text.find("\r\n;[", at), text.find("\r\n[", at + 1)) + 2 - at);
    };
    const std::string magicText = sectionOf(magicAt);
    dir.write("K.INI", sectionOf(hatchAt) + Replaced(magicText, "Command=\"MAKELIST.CMD\"", "Command=\"OTHER.CMD\""));
    const std::string magicIdx = dir.read("MGICFILE.IDX");

    RunResult r = RunIn(dir, {"K.INI", "IMPORT", "VERBOSE"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("HATCH: unchanged"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("MGICFILE: would be rewritten"), std::string::npos) << r.out;
    EXPECT_EQ(r.out.find("nothing changed"), std::string::npos) << r.out;
    EXPECT_FALSE(dir.exists("HATCH.BIX"));
    EXPECT_FALSE(dir.exists("HATCH.TMP"));
    EXPECT_EQ(dir.read("HATCH.FIX"), hatch);
    EXPECT_EQ(dir.read("HATCH.IDX"), hatchIdx);
    EXPECT_EQ(dir.read("MGICFILE.BIX"), magic);
    EXPECT_EQ(dir.read("MGICFILE.BDX"), magicIdx);
    EXPECT_NE(dir.read("MGICFILE.FIX"), magic);
    EXPECT_EQ(dir.read("MGICFILE.IDX"), magicIdx);
}

TEST(UnchangedImportTest, ASetupFixThatIsNotOneWholeRecordIsRewritten) {
    // One byte short (the record's last byte is zero either way), or longer.
    for (long size : {static_cast<long>(sizeof(KALDURcfg)) - 1, static_cast<long>(sizeof(KALDURcfg)) + 5}) {
        SCOPED_TRACE(size);
        TempDir dir;
        KALDURcfg cfg{};
        SetP(cfg.BBSname, "SAME");
        std::string bytes(reinterpret_cast<const char*>(&cfg), sizeof cfg);
        bytes.resize(static_cast<std::size_t>(size), '\0');
        dir.write("SETUP.FIX", bytes);
        dir.write("K.INI", Crlf({"[Site information]", "BBS name=\"SAME\""}));
        RunResult dry = RunIn(dir, {"K.INI", "IMPORT", "CHECK"});
        EXPECT_NE(dry.out.find("SETUP.FIX: would be rewritten; it is " + std::to_string(size) + " bytes long"),
                  std::string::npos)
            << dry.out;
        ASSERT_EQ(RunIn(dir, {"K.INI", "IMPORT"}).code, 0);
        EXPECT_EQ(dir.read("SETUP.FIX").size(), sizeof cfg);
        EXPECT_EQ(dir.read("SETUP.BIX"), bytes);
        // Now it is whole: the same import changes nothing.
        EXPECT_EQ(RunIn(dir, {"K.INI", "IMPORT"}).out, "tovanik: nothing changed; no file replaced\n");
        EXPECT_EQ(dir.read("SETUP.BIX"), bytes);
    }
}

// --- RESTORE ----------------------------------------------------------------

// A directory in which SETUP.FIX, FAREAS and HATCH have backups; each file
// holds its own name and "cur" or "bak".
struct Backed {
    TempDir dir;
    static constexpr const char* kFiles[][2] = {{"SETUP.FIX", "SETUP.BIX"}, {"FAREAS.FIX", "FAREAS.BIX"},
                                                {"FAREAS.IDX", "FAREAS.BDX"}, {"HATCH.FIX", "HATCH.BIX"},
                                                {"HATCH.IDX", "HATCH.BDX"}};
    Backed() {
        for (auto& f : kFiles) {
            dir.write(f[0], std::string("cur ") + f[0]);
            dir.write(f[1], std::string("bak ") + f[0]);
        }
    }
    // 0: as made, 1: every file exchanged with its backup, -1: anything else.
    int side() const {
        int seen = -2;
        for (auto& f : kFiles) {
            const std::string c = dir.read(f[0]), b = dir.read(f[1]);
            int s = c == std::string("cur ") + f[0] && b == std::string("bak ") + f[0]   ? 0
                    : c == std::string("bak ") + f[0] && b == std::string("cur ") + f[0] ? 1
                                                                                        : -1;
            if (seen != -2 && s != seen) return -1;
            seen = s;
        }
        return seen;
    }
};

TEST(RestoreTest, ExchangesEveryFileWithItsBackupAndASecondRestoreUndoesIt) {
    Backed b;
    b.dir.write("REPORTS.FIX", "no backup");
    const auto made = b.dir.snapshot();

    RunResult dry = RunIn(b.dir, {"RESTORE", "CHECK"});
    EXPECT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(dry.out, "SETUP.FIX: would be restored from SETUP.BIX\n"
                       "FAREAS: would be restored from FAREAS.BIX and FAREAS.BDX\n"
                       "HATCH: would be restored from HATCH.BIX and HATCH.BDX\n");
    EXPECT_EQ(b.dir.snapshot(), made);

    RunResult r = RunIn(b.dir, {"RESTORE"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "SETUP.FIX: restored from SETUP.BIX\n"
                     "FAREAS: restored from FAREAS.BIX and FAREAS.BDX\n"
                     "HATCH: restored from HATCH.BIX and HATCH.BDX\n");
    EXPECT_EQ(b.side(), 1);
    EXPECT_EQ(b.dir.read("REPORTS.FIX"), "no backup");

    // The text's name, where a batch file gives one, is ignored.
    r = RunIn(b.dir, {"KALDUR.INI", "restore"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(b.dir.snapshot(), made);
}

TEST(RestoreTest, ADatabaseWithHalfItsBackupsIsReportedAndLeft) {
    Backed b;
    fs::remove(b.dir.file("HATCH.BDX"));
    RunResult r = RunIn(b.dir, {"RESTORE"});
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.err, "tovanik: HATCH not restored: it has no HATCH.BDX\n");
    EXPECT_EQ(r.out, "SETUP.FIX: restored from SETUP.BIX\nFAREAS: restored from FAREAS.BIX and FAREAS.BDX\n");
    EXPECT_EQ(b.dir.read("HATCH.FIX"), "cur HATCH.FIX");
    EXPECT_EQ(b.dir.read("HATCH.BIX"), "bak HATCH.FIX");
    EXPECT_EQ(b.dir.read("FAREAS.FIX"), "bak FAREAS.FIX");
}

// Backups checked by their content before anything is exchanged: an index
// whose entries name other records than the record file beside it holds
// (backups of two imports), and a "backup" that is the live file under a
// second name, are each reported and their database left; a whole pair of
// another order restores.
TEST(RestoreTest, ABackupPairOfTwoImportsOrASecondNameOfTheFileIsNotRestored) {
    const std::string dirOfSample = TheSample().dir();
    auto sample = [&](const char* name) {
        std::ifstream f(dirOfSample + "/" + name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(f), {});
    };
    const std::string fix = sample("HATCH.FIX"), idx = sample("HATCH.IDX");
    ASSERT_EQ(fix.size(), 2 * 242u);
    ASSERT_EQ(idx.size(), 2 * 43u);
    const std::string swapped = fix.substr(242) + fix.substr(0, 242);  // the records in the other order
    std::string swappedIdx = idx.substr(43) + idx.substr(0, 43);       // ... and its index
    std::swap(swappedIdx[41], swappedIdx[41 + 43]);                    // the Offsets follow the records
    struct Case {
        const char* what;
        std::string bix, bdx;
        bool link;  // HATCH.BIX is a second name of HATCH.FIX
        int code;
        std::string err;
    } cases[] = {
        {"records of one import, index of another", swapped, idx, false, 4,
         "tovanik: HATCH not restored: its backups HATCH.BIX and HATCH.BDX are not one pair (the index names "
         "other records)\n"},
        {"a second name of the live file", "", idx, true, 4,
         "tovanik: HATCH.BIX is a second name of HATCH.FIX, not a backup of it; remove it\n"
         "tovanik: HATCH not restored: it has no HATCH.BIX\n"},
        {"a whole pair in the other order", swapped, swappedIdx, false, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.write("HATCH.FIX", "cur");
        dir.write("HATCH.IDX", "");
        if (c.link) fs::create_hard_link(dir.file("HATCH.FIX"), dir.file("HATCH.BIX"));
        else dir.write("HATCH.BIX", c.bix);
        dir.write("HATCH.BDX", c.bdx);
        const auto before = dir.snapshot();
        RunResult r = RunIn(dir, {"RESTORE"});
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, c.err);
        if (c.code != 0) EXPECT_EQ(dir.snapshot(), before);
        else EXPECT_EQ(dir.read("HATCH.FIX"), c.bix);
    }
}

TEST(RestoreTest, FileEchoesThatWouldNotFitTheRestoredConfigurationRestoreNothing) {
    TempDir dir;
    KALDURcfg now{}, old{};
    old.FEnumSystems = 2;  // the backup is from before "Number of systems" went to 0
    dir.writeSetup(now);
    dir.write("SETUP.BIX", &old, sizeof old);
    dir.write("FAREAS.FIX", std::string(3 * FileEchoRecordSize(0), 'r'));  // its backup of another import
    dir.write("FAREAS.IDX", "idx");
    dir.write("FAREAS.BIX", std::string(FileEchoRecordSize(0), 'b'));
    dir.write("FAREAS.BDX", "bdx");
    dir.write("HATCH.FIX", "cur");
    dir.write("HATCH.BIX", "bak");
    dir.write("HATCH.BDX", "bak");
    dir.write("HATCH.IDX", "cur");
    const auto made = dir.snapshot();
    RunResult r = RunIn(dir, {"RESTORE"});
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("Number of systems"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(dir.snapshot(), made);
    // Where both go back to sizes that fit, the restore goes on.
    dir.write("FAREAS.BIX", std::string(FileEchoRecordSize(2), 'b'));
    r = RunIn(dir, {"RESTORE"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(dir.readSetup().FEnumSystems, 2);
}

TEST(RestoreTest, AMissingFileGetsACopyOfItsBackup) {
    Backed b;
    fs::remove(b.dir.file("SETUP.FIX"));
    RunResult r = RunIn(b.dir, {"RESTORE"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(b.dir.read("SETUP.FIX"), "bak SETUP.FIX");
    EXPECT_EQ(b.dir.read("SETUP.BIX"), "bak SETUP.FIX");
    EXPECT_NE(fs::hard_link_count(b.dir.file("SETUP.FIX")), 2u);  // Kaldur's changes must not reach the backup
    EXPECT_FALSE(b.dir.exists("SETUP.TMP"));
}

TEST(RestoreTest, TheCommandLine) {
    struct Case {
        std::vector<std::string> args;
        int code;
    } cases[] = {
        {{"RESTORE", "IMPORT"}, 1},      // a text named RESTORE is imported (and missing)
        {{"K.INI", "RESTORE", "IMPORT"}, 3},
        {{"K.INI", "RESTORE", "EXPORT:1"}, 3},
        {{"RESTORE", "DIR:nowhere"}, 1},
    };
    for (const Case& c : cases) {
        Backed b;
        const auto made = b.dir.snapshot();
        RunResult r = RunIn(b.dir, c.args);
        EXPECT_EQ(r.code, c.code) << c.args[0] << " " << c.args[1] << "\n" << r.err;
        EXPECT_EQ(b.dir.snapshot(), made);
    }
    Backed b;
    RunResult r = RunIn(b.dir, {"RESTORE", "EXPORT:0"});  // a text named RESTORE is exported
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(b.dir.exists("RESTORE"));
    EXPECT_EQ(b.side(), 0);
}

// Stops the restore dead after each of its operations in turn, or makes that
// operation fail: after the next run every file and its backup are both on
// one side, all of them on the same one, and nothing of the program's own is
// left.
TEST(RestoreTest, AFailedOrCrashedRestoreIsWhollyDoneOrUndoneByTheNextRun) {
    const char* args[] = {"tovanik", "RESTORE"};
    long total;
    {
        Backed b;
        RealFs real(b.dir.path().string());
        FaultFs counter(real);
        std::ostringstream o, e;
        ASSERT_EQ(TovanikMain(2, args, counter, o, e), 0) << e.str();
        total = counter.count();
        ASSERT_EQ(b.side(), 1);
    }
    bool sawDone = false, sawUndone = false;
    for (bool crash : {false, true}) {
        for (long n = 1; n <= total; ++n) {
            Backed b;
            std::string op;
            {
                RealFs real(b.dir.path().string());
                FaultFs fs(real);
                if (crash) fs.crashAt(n);
                else fs.failAt(n);
                std::ostringstream o, e;
                const int code = TovanikMain(2, args, fs, o, e);
                op = fs.failedOp();
                if (!crash && code != 0) {
                    EXPECT_NE(e.str(), "") << op;
                }
            }
            SCOPED_TRACE((crash ? "crash at " : "failing: ") + op);
            {
                RealFs real(b.dir.path().string());
                const char* next[] = {"tovanik", "AFTER.INI", "EXPORT:0"};
                std::ostringstream o, e;
                EXPECT_EQ(TovanikMain(3, next, real, o, e), 0) << e.str();
            }
            const int side = b.side();
            EXPECT_NE(side, -1);
            sawDone |= side == 1;
            sawUndone |= side == 0;
            for (auto& entry : fs::directory_iterator(b.dir.path())) {
                const std::string name = entry.path().filename().string(), ext = entry.path().extension().string();
                EXPECT_TRUE(ext != ".TMP" && ext != ".TDX" && name.rfind("TOVANIK.", 0) != 0) << name << " is left";
            }
        }
    }
    EXPECT_TRUE(sawDone && sawUndone);
}

TEST(RestoreTest, ACrashWhileAFailedRestoreIsUndoneIsFinishedByTheNextRun) {
    // The backup of HATCH cannot be put in place, after SETUP.FIX and FAREAS
    // were; the run then stops dead at each later operation in turn.
    const char* args[] = {"tovanik", "RESTORE"};
    long failing = 0, total = 0, marked = 0;
    {
        Backed b;
        RealFs real(b.dir.path().string());
        FaultFs counter(real);
        std::ostringstream o, e;
        ASSERT_EQ(TovanikMain(2, args, counter, o, e), 0);
        for (std::size_t i = 0; i < counter.ops.size() && !failing; ++i)
            if (counter.ops[i] == "rename HATCH.BIX") failing = static_cast<long>(i) + 1;
    }
    ASSERT_GT(failing, 0);
    {
        Backed b;
        RealFs real(b.dir.path().string());
        FaultFs fs(real);
        fs.failAt(failing);
        std::ostringstream o, e;
        ASSERT_EQ(TovanikMain(2, args, fs, o, e), 4);
        EXPECT_EQ(b.side(), 0) << e.str();
        total = fs.count();
        for (std::size_t i = static_cast<std::size_t>(failing); i < fs.ops.size() && !marked; ++i)
            if (fs.ops[i] == "rename TOVANIK.TMP") marked = static_cast<long>(i) + 1;
    }
    ASSERT_GT(marked, failing);
    ASSERT_GT(total, failing + 8);  // the undo links and renames back
    for (long m = failing + 1; m <= total; ++m) {
        Backed b;
        {
            RealFs real(b.dir.path().string());
            FaultFs fs(real);
            fs.failThenCrash(failing, m);
            std::ostringstream o, e;
            TovanikMain(2, args, fs, o, e);
        }
        SCOPED_TRACE("stopped at operation " + std::to_string(m));
        RunResult next = RunIn(b.dir, {"OUT.INI", "EXPORT:0"});
        EXPECT_EQ(next.code, 0) << next.err;
        // Once marked for undoing, it is undone.
        if (m > marked) EXPECT_EQ(b.side(), 0);
        else EXPECT_NE(b.side(), -1);
        for (const char* left : {"SETUP.TMP", "FAREAS.TMP", "FAREAS.TDX", "HATCH.TMP", "TOVANIK.JNL"})
            EXPECT_FALSE(b.dir.exists(left)) << left;
    }
}

TEST(RestoreTest, AJournalOfTheFormWithoutKindsIsStillFinished) {
    // Left by an import of the program before restores were journalled.
    TempDir dir;
    dir.write("SETUP.FIX", "old setup");
    dir.write("SETUP.BIX", "old setup");
    dir.write("HATCH.FIX", "new hatch");  // renamed already
    dir.write("HATCH.BIX", "old hatch");
    dir.write("SETUP.TMP", "new setup");
    auto field = [](const std::string& f) { return std::to_string(f.size()) + ":" + f + "\n"; };
    dir.write("TOVANIK.JNL", "TOVANIK JOURNAL 1\ncommit\n" + field("SETUP.TMP") + field("SETUP.FIX") +
                                 field("SETUP.BIX") + field("HATCH.TMP") + field("HATCH.FIX") + field("HATCH.BIX") +
                                 "end\n");
    RunResult r = RunIn(dir, {"OUT.INI", "EXPORT:0"});
    EXPECT_EQ(r.code, 0) << r.err;
    // The recovered SETUP.FIX is the test's short stand-in for a record.
    EXPECT_EQ(r.err, "tovanik: an import was interrupted; finished putting in place: SETUP.FIX, HATCH.FIX\n"
                     "OUT.INI: warning: SETUP.FIX holds 9 bytes, not 17884: the bytes it lacks are read as zeros\n");
    EXPECT_EQ(dir.read("SETUP.FIX"), "new setup");
    EXPECT_EQ(dir.read("HATCH.FIX"), "new hatch");
    EXPECT_FALSE(dir.exists("TOVANIK.JNL"));
}

// --- Old backups in another letter case ---------------------------------------

TEST(BackupCaseTest, AnOldBackupInAnyLetterCaseIsTheOneReplaced) {
    struct Case {
        const char* file;       // SETUP.FIX as it is stored
        const char* oldBackup;  // its old backup as it is stored
        const char* newBackup;  // the one backup after the import
    } cases[] = {
        {"SETUP.FIX", "SETUP.BIX", "SETUP.BIX"},
        {"Setup.fix", "SETUP.BIX", "Setup.bix"},
        {"setup.fix", "Setup.Bix", "setup.bix"},
        {"SETUP.FIX", "setup.bix", "SETUP.BIX"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.oldBackup);
        TempDir dir;
        KALDURcfg cfg{};
        const std::string cur(reinterpret_cast<const char*>(&cfg), sizeof cfg);
        dir.write(c.file, cur);
        dir.write(c.oldBackup, "older");
        dir.write("K.INI", Crlf({"[Site information]", "BBS name=\"NEW\""}));

        // RESTORE finds the old backup too.
        RunResult dry = RunIn(dir, {"RESTORE", "CHECK"});
        EXPECT_EQ(dry.out, std::string("SETUP.FIX: would be restored from ") + c.oldBackup + "\n");

        ASSERT_EQ(RunIn(dir, {"K.INI", "IMPORT"}).code, 0);
        std::vector<std::string> backups;
        for (auto& e : fs::directory_iterator(dir.path())) {
            std::string name = e.path().filename().string();
            std::string upper = name;
            std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
            if (upper == "SETUP.BIX") backups.push_back(name);
        }
        EXPECT_EQ(backups, std::vector<std::string>{c.newBackup});
        EXPECT_EQ(dir.read(c.newBackup), cur);
    }
}

// The same import stopped dead at each of its operations: after the next
// run there is one backup, the old one or, with SETUP.FIX new, the file it
// replaced.
TEST(BackupCaseTest, ACrashedImportLeavesOneBackupInAnyLetterCase) {
    KALDURcfg cfg{};
    const std::string cur(reinterpret_cast<const char*>(&cfg), sizeof cur);
    MemFs base;
    base.write("SETUP.FIX", cur);
    base.write("setup.bix", "older");
    base.write("K.INI", Crlf({"[Site information]", "BBS name=\"NEW\""}));
    auto run = [](FileSystem& fs, std::vector<const char*> args) {
        args.insert(args.begin(), "tovanik");
        std::ostringstream o, e;
        return TovanikMain(static_cast<int>(args.size()), args.data(), fs, o, e);
    };
    long total;
    {
        MemFs mem = base;
        FaultFs counter(mem);
        ASSERT_EQ(run(counter, {"K.INI", "IMPORT"}), 0);
        total = counter.count();
    }
    for (long n = 1; n <= total; ++n) {
        MemFs mem = base;
        {
            FaultFs fs(mem);
            fs.crashAt(n);
            run(fs, {"K.INI", "IMPORT"});
        }
        ASSERT_EQ(run(mem, {"AFTER.INI", "EXPORT:0"}), 0);
        std::vector<std::string> backups;
        for (const std::string& name : mem.names())
            if (name == "SETUP.BIX" || name == "setup.bix") backups.push_back(name);
        ASSERT_EQ(backups.size(), 1u) << "crash at operation " << n;
        const bool isNew = mem.read("SETUP.FIX") != cur;
        EXPECT_EQ(mem.read(backups[0]), isNew ? cur : "older") << "crash at operation " << n;
    }
}

}  // namespace
