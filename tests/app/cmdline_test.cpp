// The command line as users type it: --help and --version anywhere, words
// that are not understood refused before anything is done, group names in
// the export mask, the Kaldur directory named by DIR:, and "-" as the text.
#include <gtest/gtest.h>

#include "app/cmdline.h"
#include "tests/support/test_env.h"

namespace {

// Each case names the one stream that must carry its message. The loop in ExitCodeAndOutputStream
// uses this to pick which output to search and which must be empty.
enum class Stream { Out, Err };

struct LineCase {
    std::vector<std::string> args;
    // Whether a zeroed SETUP.FIX is written before the run. Rows without it show which answers
    // come before the setup is needed.
    bool withSetup;
    int code;
    Stream stream;      // where `says` must appear; the other stream stays empty
    std::string says;
};

TEST(CommandLineWordsTest, ExitCodeAndOutputStream) {
    // `says` is matched as a part of the output, so several rows can check different pieces of one
    // message, as the two bare K.INI rows do. In this table code 3 is a refused command line and
    // code 1 a file that cannot be opened. "EXPORT:1 bogus" without a setup gives 3 and not 1,
    // which fixes the order of the two checks.
    const LineCase cases[] = {
        // Help and version work anywhere, in any directory.
        {{"--help"}, false, 0, Stream::Out, "usage: tovanik"},
        {{"-h"}, false, 0, Stream::Out, "EXPORT:mask"},
        {{"K.INI", "IMPORT", "--help"}, true, 0, Stream::Out, "usage: tovanik"},
        {{"--version"}, false, 0, Stream::Out, "tovanik 5.10 build 03, subbuild 01\n"},
        {{"K.INI", "EXPORT:1", "--version"}, true, 0, Stream::Out, "tovanik 5.10"},
        // A bare or wrong command line: the usage on standard error.
        {{}, false, 3, Stream::Err, "usage: tovanik"},
        {{"K.INI"}, false, 3, Stream::Err, "usage: tovanik"},
        {{"K.INI"}, true, 3, Stream::Err, "tovanik: no mode given: add EXPORT:mask, IMPORT or RESTORE\n"},
        {{"K.INI", "WC"}, true, 3, Stream::Err, "no mode given"},
        // Words are whole words: a prefix form or a word run together with
        // another is refused, never taken for the word it starts with.
        {{"K.INI", "IMPORT:CHECK"}, true, 3, Stream::Err, "tovanik: \"IMPORT:CHECK\": not a word tovanik knows\n"},
        {{"K.INI", "IMPORTCHECK"}, true, 3, Stream::Err, "\"IMPORTCHECK\": not a word"},
        {{"K.INI", "IMPORT,CHECK"}, true, 3, Stream::Err, "\"IMPORT,CHECK\": not a word"},
        {{"K.INI", "imports"}, true, 3, Stream::Err, "\"imports\": not a word"},
        {{"K.INI", "EXPORT:1", "wcx"}, true, 3, Stream::Err, "\"wcx\": not a word"},
        {{"K.INI", "IMPORT", "CHECKS"}, true, 3, Stream::Err, "\"CHECKS\": not a word"},
        {{"K.INI", "IMPORT", "CHECK:"}, true, 3, Stream::Err, "\"CHECK:\": not a word"},
        {{"K.INI", "EXPORTS:1"}, true, 3, Stream::Err, "\"EXPORTS:1\": not a word"},
        {{"K.INI", "IMPORT", "DIRS:x"}, true, 3, Stream::Err, "\"DIRS:x\": not a word"},
        {{"K.INI", "IMPORT", "DIR"}, true, 3, Stream::Err, "\"DIR\": not a word"},
        {{"K.INI", "export"}, true, 3, Stream::Err,
         "tovanik: \"export\": not a word tovanik knows; EXPORT:-1 exports every group (EXPORT:mask for some of "
         "them)\n"},
        // Two words that no one mode accepts together, named in their order.
        {{"K.INI", "EXPORT:-1", "VERBOSE"}, true, 3, Stream::Err,
         "tovanik: \"EXPORT:-1\" and \"VERBOSE\" do not go together: VERBOSE goes with IMPORT only\n"},
        {{"K.INI", "strict", "EXPORT:1"}, true, 3, Stream::Err, "\"strict\" and \"EXPORT:1\" do not go together"},
        {{"K.INI", "EXPORT:1", "check"}, true, 3, Stream::Err, "CHECK goes with IMPORT or RESTORE"},
        {{"K.INI", "EXPORT:-1", "DRIVE:c=/tmp"}, true, 3, Stream::Err, "DRIVE: goes with IMPORT only"},
        {{"K.INI", "IMPORT", "RESTORE"}, true, 3, Stream::Err,
         "tovanik: \"IMPORT\" and \"RESTORE\" do not go together: a run does one of EXPORT:, IMPORT and RESTORE\n"},
        {{"K.INI", "EXPORT:1", "IMPORT"}, true, 3, Stream::Err, "\"EXPORT:1\" and \"IMPORT\" do not go together"},
        {{"RESTORE", "WC"}, true, 3, Stream::Err, "\"RESTORE\" and \"WC\" do not go together: WC goes with EXPORT:"},
        {{"K.INI", "RESTORE", "utf8"}, true, 3, Stream::Err, "\"RESTORE\" and \"utf8\""},
        {{"K.INI", "RESTORE", "STRICT"}, true, 3, Stream::Err, "STRICT goes with IMPORT only"},
        {{"K.INI", "EXPORT:1", "force"}, true, 3, Stream::Err, "FORCE goes with IMPORT only"},
        {{"--help"}, false, 0, Stream::Out, "; 5 another"},
        {{"K.INI", "IMPORT", "CHEK"}, true, 3, Stream::Err, "tovanik: \"CHEK\": not a word tovanik knows\n"},
        {{"K.INI", "IMPORT", "DRIVE:C"}, true, 3, Stream::Err, "\"DRIVE:C\": give a drive as DRIVE:X=DIR"},
        {{"K.INI", "IMPORT", "DRIVE:CC=/tmp"}, true, 3, Stream::Err, "\"DRIVE:CC=/tmp\""},
        {{"K.INI", "IMPORT", "DRIVE:C="}, true, 3, Stream::Err, "\"DRIVE:C=\""},
        {{"K.INI", "IMPORT", "DRIVE:1=/tmp"}, true, 3, Stream::Err, "\"DRIVE:1=/tmp\""},
        {{"K.INI", "IMPORT", "DRIVE=/tmp"}, true, 3, Stream::Err, "\"DRIVE=/tmp\": not a word"},
        {{"K.INI", "IMPORT", "DIR:"}, true, 3, Stream::Err, "\"DIR:\": give the Kaldur directory"},
        {{"K.INI", "EXPORT:abc"}, true, 3, Stream::Err, "\"EXPORT:abc\": the mask is neither"},
        {{"K.INI", "EXPORT:12abc"}, true, 3, Stream::Err, "\"EXPORT:12abc\""},
        {{"K.INI", "EXPORT:SETUP+"}, true, 3, Stream::Err, "\"EXPORT:SETUP+\""},
        // A word not understood is refused even where SETUP.FIX is missing.
        {{"K.INI", "EXPORT:1", "bogus"}, false, 3, Stream::Err, "\"bogus\""},
        // Words that worked before still do, and SETUP.FIX is then needed.
        {{"K.INI", "EXPORT:1"}, false, 1, Stream::Err, "cannot open SETUP.FIX"},
        {{"K.INI", "export:setup+FAREAS", "wc", "Utf8"}, true, 0, Stream::Out, " TOVANIK V"},
        {{"K.INI", "EXPORT:1", "EXPORT:1", "DIR:.", "dir:."}, true, 0, Stream::Out, " TOVANIK V"},
        {{"K.INI", "RESTORE", "check"}, true, 0, Stream::Out, "no backup to restore"},
    };
    for (const LineCase& c : cases) {
        // A new directory for each row, so that a K.INI exported by one row cannot affect the
        // next.
        TempDir dir;
        if (c.withSetup) dir.writeSetup(KALDURcfg{});
        // Taken after the setup is written, so that file is not counted as a change made by the
        // run.
        auto before = dir.snapshot();
        RunResult r = RunIn(dir, c.args);
        std::string line;
        for (const std::string& a : c.args) line += a + " ";
        EXPECT_EQ(r.code, c.code) << line << r.err;
        const std::string& said = c.stream == Stream::Out ? r.out : r.err;
        const std::string& other = c.stream == Stream::Out ? r.err : r.out;
        EXPECT_NE(said.find(c.says), std::string::npos) << line << "\n" << said;
        // The whole stream must be empty, not just free of `says`. A successful export therefore
        // prints its banner on standard output and nothing on standard error.
        EXPECT_EQ(other, "") << line;
        // Successful rows are left out because an export creates K.INI.
        if (c.code != 0) {
            EXPECT_EQ(dir.snapshot(), before) << line;  // nothing done
        }
    }
}

TEST(CommandLineWordsTest, ExportMaskByNumberOrByName) {
    // Parts are joined by "+" and combined as bits: "FAREAS+1" is 4 | 1 = 5. A part of -1 stands
    // for 4095, so "5+-1" stays 4095. A "+" may also be the sign of a number, as in "+5", and 4096
    // is accepted although it selects no group.
    const std::pair<const char*, std::int32_t> good[] = {
        {"", 0},         {"-1", 4095},       {"4095", 4095},  {" 5", 5},
        {"+5", 5},       {"4096", 4096},     {"SETUP", 1},    {"setup+fareas+NODEFILE", 1 | 4 | 1024},
        {"FAREAS+1", 5}, {"5+-1", 4095},     {"REQPROC", 512}, {"FILEAREA+AREAS", 2048 | 2},
        {"HATCH+MGICFILE+GRPFILE+REPORTS+NEWFILES+ALLFILES", 8 | 16 | 32 | 64 | 128 | 256},
    };
    for (auto [text, mask] : good) {
        // No row expects -7, so a call that returned true without setting the mask would be
        // caught.
        std::int32_t m = -7;
        EXPECT_TRUE(ReadExportMask(text, m)) << text;
        EXPECT_EQ(m, mask) << text;
    }
    // The whole text must be understood: no empty part, no trailing characters after a number, no
    // spaces around the "+", and no shortened name such as FAREA.
    for (const char* bad : {"abc", "12abc", "+", "-", "SETUP+", "SETUP++FAREAS", "SETUP + FAREAS", "FAREA", "1.5"}) {
        std::int32_t m = 0;
        EXPECT_FALSE(ReadExportMask(bad, m)) << bad;
    }
}

TEST(CommandLineWordsTest, NamedGroupsExportWhatTheirNumbersDo) {
    TempDir dir;
    dir.writeSetup(KALDURcfg{});
    // 1025 is 1 + 1024, the bits of SETUP and NODEFILE. The second run names them in the opposite
    // order and in mixed case, neither of which may matter.
    ASSERT_EQ(RunIn(dir, {"A.INI", "EXPORT:1025"}).code, 0);
    ASSERT_EQ(RunIn(dir, {"B.INI", "EXPORT:NODEFILE+setup"}).code, 0);
    // Compared inside EXPECT_TRUE so that a mismatch does not print both texts in full.
    EXPECT_TRUE(dir.read("A.INI") == dir.read("B.INI"));
    // Two texts that both lacked the group would also be equal, so this makes sure that it was
    // exported.
    EXPECT_NE(dir.read("B.INI").find(";[Nodes configuration]"), std::string::npos);
}

TEST(CommandLineWordsTest, TheKaldurDirectoryIsNamedAndTheTextStaysWhereItIs) {
    TempDir dir;
    // IN exists only below kaldur. The import further down can accept Inbound only if it looks for
    // the relative path there and not in the current directory.
    dir.mkdir("kaldur/IN");
    KALDURcfg cfg{};
    // A recognisable address, so that finding it in the text proves which SETUP.FIX was read.
    cfg.Aka[0] = Addr(2, 280, 1);
    dir.write("kaldur/SETUP.FIX", &cfg, sizeof cfg);

    RunResult r = RunIn(dir, {"K.INI", "EXPORT:1", "DIR:kaldur"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_NE(dir.read("K.INI").find("Main=2:280/1\r\n"), std::string::npos);
    EXPECT_FALSE(dir.exists("kaldur/K.INI"));

    // Stored relative paths are tested in the Kaldur directory; the new
    // files and the backups are made there.
    dir.write("K.INI", Crlf({"[Pathnames]", "Inbound=\"IN\\\"", "[Hatch]", "Name=\"X\"", "Spec=\"IN\\X.ZIP\""}));
    r = RunIn(dir, {"K.INI", "IMPORT", "DIR:kaldur"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(dir.exists("kaldur/SETUP.BIX"));
    EXPECT_TRUE(dir.exists("kaldur/HATCH.FIX"));
    // The current directory must stay free of Kaldur files, since one made here would be missed by
    // the program it is meant for.
    EXPECT_FALSE(dir.exists("SETUP.FIX"));
    EXPECT_FALSE(dir.exists("HATCH.FIX"));

    r = RunIn(dir, {"K.INI", "EXPORT:1", "DIR:elsewhere"});
    // The word DIR: itself is well formed, so a missing directory counts as a file that cannot be
    // opened (1) and not as a wrong command line (3).
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "tovanik: cannot open SETUP.FIX in elsewhere: no such directory\n");
}

TEST(CommandLineWordsTest, DashIsStandardOutputAndStandardInputThroughPipes) {
    TempDir dir;
    KALDURcfg cfg{};
    cfg.Aka[0] = Addr(2, 280, 1);
    SetP(cfg.Sysop, "Sam");
    dir.writeSetup(cfg);
    // An ordinary export gives the reference text for the piped one below.
    ASSERT_EQ(RunBinary(dir, {"K.INI", "EXPORT:1"}).code, 0);

    // Export: the text alone on standard output, the banner on standard error.
    RunResult r = RunBinary(dir, {"-", "EXPORT:1"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Equality byte for byte also rules out a banner line mixed into the text and line ends
    // altered on the way through the pipe.
    EXPECT_EQ(r.out, dir.read("K.INI"));
    EXPECT_EQ(Lines(r.err).front(), " TOVANIK V 5.10 build 03, subbuild 01.");
    // "-" must not be taken as a file name.
    EXPECT_FALSE(dir.exists("-"));

    // Import: the text from standard input.
    dir.write("IN.INI", Crlf({"[Site information]", "SysOp=\"Kim\""}));
    // The last argument names the file that is fed to the program as standard input.
    r = RunBinary(dir, {"-", "IMPORT"}, "IN.INI");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    // The new value in SETUP.FIX and the backup beside it show that the text from the pipe went
    // through the full import.
    EXPECT_EQ(dir.readSetup().Sysop.view(), "Kim");
    EXPECT_TRUE(dir.exists("SETUP.BIX"));

    // A rejection names the text as "-".
    dir.write("BAD.INI", Crlf({"[Pathnames]", "Tmp path=\"NO\\SUCH\\\""}));
    r = RunBinary(dir, {"-", "IMPORT"}, "BAD.INI");
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.err, "-:2: [Pathnames] Tmp path: NO\\SUCH\\ does not exist; SETUP.FIX left unchanged\n");
}

}  // namespace
