// The run end to end: command line, modes, exit codes, export groups, the
// information block and what an import changes.
#include <gtest/gtest.h>

#include <filesystem>

#include "app/tovanik.h"
#include "store/crc32.h"
#include "tests/support/fault_fs.h"
#include "tests/support/test_env.h"

namespace {

// The version is packed with the major number in the low byte and the minor in the next: 5 | (10
// << 8) is 2565, shown as "5.10". Tests that compare the banner or the information block depend on
// these values.
KALDURcfg SampleCfg() {
    KALDURcfg cfg{};
    cfg.KALDURversion = 5 | (10 << 8);
    cfg.KALDURbuild = 3;
    return cfg;
}

struct ModeCase {
    std::vector<std::string> args;
    int code;
};

TEST(CommandLineTest, ModesAndExitCodes) {
    // The mask must be joined to its word, so "EXPORT" followed by "1" is refused, while "EXPORT:"
    // with nothing after the colon is valid and exports no group. A text missing for an import
    // gives 1, since the command line itself is right.
    const ModeCase cases[] = {
        {{"K.INI"}, 3},
        {{"K.INI", "WC"}, 3},
        {{"K.INI", "EXPORT", "1"}, 3},
        {{"K.INI", "EXPORT:1", "IMPORT"}, 3},
        {{"K.INI", "IMPORT", "EXPORT:1"}, 3},
        {{"K.INI", "CHECK"}, 3},
        {{"K.INI", "export:1"}, 0},
        {{"K.INI", "EXPORT:1", "WC"}, 0},
        {{"K.INI", "EXPORT:"}, 0},
        {{"MISSING.INI", "IMPORT"}, 1},
        {{"MISSING.INI", "import", "wc"}, 1},
    };
    for (const auto& c : cases) {
        TempDir dir;
        dir.writeSetup(SampleCfg());
        RunResult r = RunIn(dir, c.args);
        EXPECT_EQ(r.code, c.code) << c.args.size() << " args, first " << c.args.back();
        // Every refusal of the command line must also show the usage, whatever else it reports.
        if (c.code == 3) {
            EXPECT_NE(r.err.find("usage: tovanik"), std::string::npos);
        }
    }
}

TEST(CommandLineTest, WithoutSetupNothingHappens) {
    TempDir dir;
    RunResult r = RunIn(dir, {"K.INI", "EXPORT:1"});
    EXPECT_EQ(r.code, 1);
    // A run that cannot load the setup must not leave a new text behind, nor touch an old one.
    EXPECT_FALSE(dir.exists("K.INI"));
}

TEST(CommandLineTest, SetupIsFoundInAnyLetterCase) {
    TempDir dir;
    KALDURcfg cfg = SampleCfg();
    dir.write("setup.fix", &cfg, sizeof cfg);
    // Mask 0 exports no group, so the result depends on little more than finding and loading the
    // setup under its lower-case name.
    EXPECT_EQ(RunIn(dir, {"K.INI", "EXPORT:0"}).code, 0);
}

std::vector<std::string> GroupComments(const std::string& text) {
    std::vector<std::string> out;
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    // The order of the lines is kept because the callers check the order of the groups.
    for (auto& l : Lines(text))
        if (l.rfind(";[", 0) == 0) out.push_back(l);
    return out;
}

TEST(ExportTest, GroupsComeInBitOrderWhateverTheMask) {
    // Each bit of the mask selects one group: 5 is 1 | 4 and gives the first and third, 2048 gives
    // the last, and 4096 lies beyond the twelve groups and selects nothing. When two masks are
    // given, the first one counts.
    struct { const char* arg; std::vector<std::string> groups; } cases[] = {
        {"EXPORT:5", {";[Main configuration]", ";[Fileecho areas]"}},
        {"EXPORT:2048", {";[BBS file areas]"}},
        {"EXPORT:0", {}},
        {"EXPORT:", {}},
        {"EXPORT:4096", {}},
        {"EXPORT:1 EXPORT:2", {";[Main configuration]"}},
    };
    for (auto& c : cases) {
        TempDir dir;
        dir.writeSetup(SampleCfg());
        std::vector<std::string> args{"K.INI"};
        std::string a = c.arg;
        // Cuts the string at its spaces. For "EXPORT:1 EXPORT:2" the space is at 8, so "EXPORT:1"
        // is added and nine characters are erased. No space is then left, and the remaining
        // "EXPORT:2" is added after the loop.
        for (std::size_t p; (p = a.find(' ')) != std::string::npos; a.erase(0, p + 1)) args.push_back(a.substr(0, p));
        args.push_back(a);
        ASSERT_EQ(RunIn(dir, args).code, 0) << c.arg;
        EXPECT_EQ(GroupComments(dir.read("K.INI")), c.groups) << c.arg;
    }
    // 4095 has the lowest twelve bits set, one for each group, and -1 must mean the same.
    for (const char* all : {"EXPORT:4095", "EXPORT:-1"}) {
        TempDir dir;
        dir.writeSetup(SampleCfg());
        ASSERT_EQ(RunIn(dir, {"K.INI", all}).code, 0);
        auto groups = GroupComments(dir.read("K.INI"));
        // This has to be an ASSERT, because front() and back() below are undefined on an empty
        // vector.
        ASSERT_EQ(groups.size(), 12u) << all;
        EXPECT_EQ(groups.front(), ";[Main configuration]");
        EXPECT_EQ(groups.back(), ";[BBS file areas]");
    }
}

TEST(ExportTest, BannerAndInformationBlock) {
    TempDir dir;
    KALDURcfg cfg = SampleCfg();
    dir.writeSetup(cfg);
    // Mask 0 leaves only the information block and the end line, so the whole text can be
    // compared. WC fixes the BBS type, which would otherwise come from the file area list.
    RunResult r = RunIn(dir, {"K.INI", "EXPORT:0", "WC"});
    ASSERT_EQ(r.code, 0);
    EXPECT_EQ(Lines(r.out).front(), " TOVANIK V 5.10 build 03, subbuild 01.");
    // The expected size and CRC are taken from the bytes on disk. An export does not change
    // SETUP.FIX, so reading it after the run gives what the program read.
    const std::string setup = dir.read("SETUP.FIX");
    // The longest result fits: 19 characters, up to 20 digits, 15 characters and 8 hex digits make
    // 62, plus the terminator.
    char exported[80];
    std::snprintf(exported, sizeof exported, "Exported SETUP.FIX=%zu bytes, CRC-32 %08X", setup.size(),
                  static_cast<unsigned>(Crc32(0, setup.data(), setup.size())));
    EXPECT_EQ(dir.read("K.INI"), Crlf({"[KALDUR.INI INFO]", "Version=5.10 build 03 subbuild 01.",
                                       "Comment=Designed for use with Kaldur 5.10 build 03",
                                       "Kaldur version=5.10 build 03", "BBS type=WildCat!", exported, "",
                                       ";{End of text}"}));
    EXPECT_EQ(r.err, "");
}

TEST(ExportTest, BbsTypeComesFromTheFileAreaListUnlessForced) {
    TempDir dir;
    dir.writeSetup(SampleCfg());
    FileAreaHeader h{};
    h.BBStype = 5;
    dir.write("FILEAREA.FIX", &h, sizeof h);
    // Each call exports again over the same K.INI, so the answer reflects the file area list as it
    // stands at that moment. Index 4 is the fifth line of the information block, after the title,
    // Version, Comment and Kaldur version.
    auto typeLine = [&](std::initializer_list<std::string> args) {
        RunIn(dir, args);
        return Lines(dir.read("K.INI"))[4];
    };
    EXPECT_EQ(typeLine({"K.INI", "EXPORT:0"}), "BBS type=ProBoard");
    // The list still says 5, so this shows that WC overrides it.
    EXPECT_EQ(typeLine({"K.INI", "EXPORT:0", "WC"}), "BBS type=WildCat!");
    // A type number without a name must give "Unknown" and not stop the export.
    h.BBStype = 29;
    dir.write("FILEAREA.FIX", &h, sizeof h);
    EXPECT_EQ(typeLine({"K.INI", "EXPORT:0"}), "BBS type=Unknown");
}

TEST(ExportTest, ANewTextIsPrivateAndAnExistingOneKeepsItsPermissions) {
    namespace fs = std::filesystem;
    TempDir dir;
    dir.writeSetup(SampleCfg());
    ASSERT_EQ(RunIn(dir, {"K.INI", "EXPORT:1"}).code, 0);
#if defined(_WIN32)
    // Windows: a list that grants the current user alone.
    EXPECT_TRUE(OnlyTheUserMayOpen(dir.file("K.INI"))) << AccessList(dir.file("K.INI"));
    // Full access for the user and read access for everyone, with inherited entries kept out. This
    // differs from what a new text gets, so a second export that reset the list would be noticed.
    ASSERT_TRUE(SetAccessList(dir.file("K.INI"), "D:P(A;;FA;;;" + CurrentUserSid() + ")(A;;FR;;;WD)"));
    const std::string shared = AccessList(dir.file("K.INI"));
    // If the list still counted as private, the comparison after the export would prove nothing.
    ASSERT_FALSE(OnlyTheUserMayOpen(dir.file("K.INI"))) << shared;
    ASSERT_EQ(RunIn(dir, {"K.INI", "EXPORT:1"}).code, 0);
    EXPECT_EQ(AccessList(dir.file("K.INI")), shared);
#else
    // Masking with perms::all leaves the nine read, write and execute bits, here 0600.
    EXPECT_EQ(fs::status(dir.file("K.INI")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    // 0740 differs from the 0600 of a new text, so an export that recreated the file with default
    // permissions would fail the check below.
    fs::permissions(dir.file("K.INI"), fs::perms::owner_all | fs::perms::group_read);
    ASSERT_EQ(RunIn(dir, {"K.INI", "EXPORT:1"}).code, 0);
    EXPECT_EQ(fs::status(dir.file("K.INI")).permissions() & fs::perms::all,
              fs::perms::owner_all | fs::perms::group_read);
#endif
}

TEST(ExportTest, ATextThatCannotBeWrittenWholeFails) {
    TempDir dir;
    dir.writeSetup(SampleCfg());
    RealFs real(dir.path().string());
    // Count the operations of a good export, then fail each write and close of the text.
    FaultFs count(real);
    const char* args[] = {"tovanik", "K.INI", "EXPORT:4095"};
    std::ostringstream out, err;
    // A run without faults must succeed first, since its number of operations sets the range of
    // the loop.
    ASSERT_EQ(TovanikMain(3, args, count, out, err), 0);
    long total = count.count();
    int failures = 0;
    for (long n = 1; n <= total; ++n) {
        // A fresh wrapper for each round, so that n counts from the first operation of that run.
        FaultFs fs(real);
        fs.failAt(n);
        std::ostringstream o, e;
        int code = TovanikMain(3, args, fs, o, e);
        const std::string& op = fs.failedOp();
        // Faults on other files, such as SETUP.FIX, have results of their own and are not judged
        // here.
        if (op.find("K.INI") == std::string::npos) continue;
        ++failures;
        EXPECT_EQ(code, 2) << op;
        EXPECT_NE(e.str().find("K.INI"), std::string::npos) << op;
    }
    // If no failed operation named K.INI, the loop would pass without checking anything. This
    // lower bound prevents that.
    EXPECT_GE(failures, 3);  // open, write, flush or close
}

TEST(ImportTest, ATextWithoutSectionsRewritesNothing) {
    TempDir dir;
    dir.writeSetup(SampleCfg());
    dir.write("K.INI", Crlf({"; nothing here", "Stray=line"}));
    // Taken before the stale files are written, so equality after the run means that they are gone
    // and that nothing else was touched.
    auto before = dir.snapshot();
    // A new record file left by a killed run is never put in place: it goes.
    dir.write("FAREAS.TMP", "stale");
    dir.write("FAREAS.TDX", "stale");
    RunResult r = RunIn(dir, {"K.INI", "IMPORT"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(dir.snapshot(), before);
    EXPECT_EQ(r.out, "tovanik: nothing changed; no file replaced\n");
    // The comparison is exact and so fixes the order too: leftovers are removed before the text is
    // reported as holding no section.
    EXPECT_EQ(r.err, "tovanik: removed FAREAS.TMP, left by an interrupted run\n"
                     "tovanik: removed FAREAS.TDX, left by an interrupted run\n"
                     "K.INI: warning: the text holds no section (no line starting with \"[\"); nothing imported\n");
}

// New files of a killed run are found in any letter case, both of a pair,
// whatever case the file they would replace is stored in, or none.
TEST(ImportTest, StaleNewFilesGoInAnyLetterCase) {
    const std::vector<std::string> stored[] = {
        {}, {"FAREAS.FIX", "FAREAS.IDX"}, {"fareas.fix", "fareas.idx"}, {"fareas.fix", "FAREAS.IDX"}};
    std::vector<std::vector<std::string>> stale = {
        {"FAREAS.TMP", "FAREAS.TDX"}, {"fareas.tmp", "fareas.tdx"}, {"Fareas.Tmp", "FAREAS.tdx", "setup.tmp"}};
    // Names that differ only in letter case can exist side by side only where the file system
    // tells them apart, so this set is left out on hosts with DOS paths.
    if (!kHostDosPaths) stale.push_back({"FAREAS.TMP", "fareas.tmp", "FAREAS.TDX", "fareas.TDX", "SETUP.TMP"});
    for (const auto& kaldur : stored) {
        for (const auto& left : stale) {
            TempDir dir;
            std::string trace;
            for (const std::string& n : kaldur) trace += n + " ";
            trace += "/";
            for (const std::string& n : left) trace += " " + n;
            SCOPED_TRACE(trace);
            // The bytes are only a marker. EXPORT:1 does not export this database, so they need
            // not be valid records.
            for (const std::string& n : kaldur) dir.write(n, "kaldur's");
            dir.writeSetup(SampleCfg());
            for (const std::string& n : left) dir.write(n, "stale");
            // An export is used here, which shows that the removal is not tied to IMPORT.
            RunResult r = RunIn(dir, {"K.INI", "EXPORT:1"});
            EXPECT_EQ(r.code, 0) << r.err;
            for (const std::string& n : left) {
                EXPECT_FALSE(dir.exists(n)) << n;
                EXPECT_NE(r.err.find("tovanik: removed " + n + ", left by an interrupted run\n"), std::string::npos)
                    << r.err;
            }
            // The search that ignores letter case must take only the new files and leave the
            // stored pair as it was.
            for (const std::string& n : kaldur) EXPECT_EQ(dir.read(n), "kaldur's") << n;
        }
    }
}

TEST(ImportTest, AnUnreadableTextStopsBeforeTheCommit) {
    TempDir dir;
    dir.writeSetup(SampleCfg());
    dir.write("K.INI", Crlf({"[KALDUR.INI INFO]"}));
    RealFs real(dir.path().string());
    FaultFs fs(real);
    const char* args[] = {"tovanik", "K.INI", "IMPORT"};
    // Fail the first read of the text: the third operation (open and read
    // SETUP.FIX, close it, ...) is found by counting reads of K.INI.
    for (long n = 1; n < 40; ++n) {
        fs.failAt(n);
        std::ostringstream o, e;
        int code = TovanikMain(3, args, fs, o, e);
        // The position of the read is not fixed in the test. Every run has one failing operation,
        // and only the run in which that was the read of K.INI is judged.
        if (fs.failedOp() == "read K.INI") {
            EXPECT_EQ(code, 1);
            EXPECT_NE(e.str().find("cannot read K.INI"), std::string::npos);
            return;
        }
    }
    // Without this the test would pass even if no run had ever reached the read.
    FAIL() << "the text was never read";
}

}  // namespace

namespace {

TEST(ImportTest, AReplacedFileKeepsItsNameAndPermissions) {
    namespace fs = std::filesystem;
    TempDir dir;
    KALDURcfg cfg = SampleCfg();
    // Stored in lower case on purpose: the replacement and its backup must both follow the case of
    // the existing name.
    dir.write("setup.fix", &cfg, sizeof cfg);
#if defined(_WIN32)
    // Owner-only, unlike a file made in the directory without a list of its own.
    ASSERT_TRUE(SetAccessList(dir.file("setup.fix"), "D:P(A;;FA;;;" + CurrentUserSid() + ")"));
    // The reference is the list as the system reports it, not the string passed in, so both sides
    // of the later comparison come from the same call.
    const std::string acl = AccessList(dir.file("setup.fix"));
#else
    // 0640 is neither the private mode of a new text nor a usual default, so it survives only if
    // the import carries it over to the new file.
    fs::permissions(dir.file("setup.fix"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                    fs::perm_options::replace);
#endif
    dir.write("K.INI", Crlf({"[Site information]", "SysOp=\"Sam\""}));
    RunResult r = RunIn(dir, {"K.INI", "IMPORT"});
    ASSERT_EQ(r.code, 0) << r.err;
    std::vector<std::string> names;
    for (auto& [name, bytes] : dir.snapshot()) names.push_back(name);
    // The complete list of names shows that the backup is setup.bix, that no second SETUP.FIX
    // appeared in capitals and that no temporary file was left. K.INI comes first because capitals
    // sort before small letters.
    EXPECT_EQ(names, (std::vector<std::string>{"K.INI", "setup.bix", "setup.fix"}));
#if defined(_WIN32)
    EXPECT_EQ(AccessList(dir.file("setup.fix")), acl);
#else
    EXPECT_EQ(fs::status(dir.file("setup.fix")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
#endif
    KALDURcfg now{};
    // Read under the exact lower-case name, which must still be the current setup. The copy below
    // takes sizeof now bytes, so it relies on the import having written the record whole.
    std::string b = dir.read("setup.fix");
    std::memcpy(&now, b.data(), sizeof now);
    EXPECT_EQ(now.Sysop.view(), "Sam");
}

}  // namespace
