// Slips in the text's titles and encoding that would otherwise lose data:
// repeated titles, lines that look like titles but name no section, a UTF-8
// text imported without UTF8 (and the reverse), and how messages show the
// text's characters.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>

#include "tests/support/db_fixture.h"
#include "tests/support/sample_dir.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

const char* const kDatabases[] = {"ALLFILES", "NEWFILES", "FAREAS", "AREAS", "GRPFILE",
                                  "HATCH", "MGICFILE", "REPORTS", "NODEFILE"};

const Sample& TheSample() {
    static const Sample sample;
    return sample;
}

// A copy of the sample directory.
void CopySample(const TempDir& dir) {
    dir.copyFrom(TheSample().dir());
}

// The line number of the first line of `text` that is `line`, or 0.
long LineOf(const std::string& text, const std::string& line) {
    std::vector<std::string> lines = Lines(text);
    auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? 0 : static_cast<long>(it - lines.begin()) + 1;
}

std::string DatabaseBytes(const TempDir& dir, const std::string& db) {
    return dir.read(db + ".FIX") + "|" + dir.read(db + ".IDX");
}

TEST(RepeatedTitleTest, ADatabaseIsLeftAsItWasAndAMainSectionIsReadAtItsFirst) {
    ASSERT_FALSE(TheSample().text.empty());
    const std::string& text = TheSample().text;
    struct Case {
        const char* title;
        const char* lines;    // appended after the title
        const char* database; // left unchanged, or nullptr for a main-configuration title
    };
    const Case cases[] = {
        {"[Hatch]", "Name=\"COPY\"\r\nSpec=\"FILES\\X.*\"\r\n", "HATCH"},
        {"[Node manager system]", "System=2:280/1499\r\n", "NODEFILE"},
        {"[Site information]", "SysOp=\"Somebody Else\"\r\n", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        TempDir dir;
        CopySample(dir);
        const long first = LineOf(text, c.title);
        ASSERT_GT(first, 0);
        const long again = static_cast<long>(std::count(text.begin(), text.end(), '\n')) + 1;
        // The repetition in another letter case is the same title.
        std::string upper = c.title;
        std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
        // Added after the export's end line, which is then given again.
        dir.write("K.INI", text + upper + "\r\n" + c.lines + ";{End of text}\r\n");
        const std::string setupBefore = dir.read("SETUP.FIX");
        const std::string dbBefore = c.database ? DatabaseBytes(dir, c.database) : "";

        RunResult r = RunIn(dir, {"K.INI", "IMPORT"});
        const std::string section = std::string(c.title).substr(1, std::string(c.title).size() - 2);
        if (c.database) {
            EXPECT_EQ(r.code, 4);
            EXPECT_EQ(r.err, "K.INI:" + std::to_string(again) + ": [" + section + "] the title " + c.title +
                                 " of line " + std::to_string(first) + " is repeated here; " + c.database +
                                 " left unchanged (join the two sections into one)\n");
            EXPECT_EQ(DatabaseBytes(dir, c.database), dbBefore);
            EXPECT_FALSE(dir.exists(std::string(c.database) + ".BIX"));
            // The other databases are read as usual: unchanged, they stay in place.
            EXPECT_FALSE(dir.exists("FAREAS.BIX"));
            EXPECT_EQ(r.out, "");
        } else {
            EXPECT_EQ(r.code, 0);
            EXPECT_EQ(r.err, "K.INI:" + std::to_string(again) + ": [" + section + "] warning: the title " + c.title +
                                 " is repeated here; only its first section is read\n");
            EXPECT_EQ(dir.readSetup().Sysop.view(), "Maarten de Wilde");
        }
    }
}

TEST(RepeatedTitleTest, TheFirstIsReadEvenWhereThePreviousSectionStopsOnTheRepetition) {
    // "Pathnames" is read just before "Filenames" and stops on the second
    // "[Filenames]", written in the same letter case.
    TempDir dir;
    dir.writeSetup(KALDURcfg{});
    RunResult r = ImportText(dir, Crlf({"[Filenames]", "Log file=\"FIRST.LOG\"", "[Pathnames]", "[Filenames]",
                                        "Log file=\"SECOND.LOG\""}));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.err.find("KALDUR.INI:4: [Filenames] warning: the title [Filenames] is repeated"), std::string::npos)
        << r.err;
    EXPECT_EQ(dir.readSetup().LOGfile.view(), "FIRST.LOG");
}

TEST(StrayTitleTest, LinesThatLookLikeTitlesButNameNoSectionAreWarnedAbout) {
    struct Case {
        const char* line;     // line 3, between two keys of "Filenames"
        const char* warning;  // expected on stderr, or "" for no message at all
        bool nextLineRead;    // "Fix log" on line 4 still belongs to "Filenames"
    };
    const Case cases[] = {
        {"[Filename]", "KALDUR.INI:3: warning: [Filename] names no section; the lines under it are not read\n", false},
        {"   [Pathname]  ", "KALDUR.INI:3: warning: [Pathname] names no section; the lines under it are not read\n",
         false},
        {"[Pathnames", "KALDUR.INI:3: warning: [Pathnames lacks its closing \"]\"; the lines under it are not read\n",
         false},
        {"[", "KALDUR.INI:3: warning: [ lacks its closing \"]\"; the lines under it are not read\n", false},
        // Titles of an export that no import reads.
        {"[KALDUR.INI INFO]", "", false},
        {"[File area    12]", "", false},
        // Comments and key lines are never titles.
        {";[Pathname]", "", true},
        {"  ;[Pathname]", "", true},
        {"Mgr log=\"[LOGS]\"", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        dir.writeSetup(KALDURcfg{});
        RunResult r =
            ImportText(dir, Crlf({"[Filenames]", "Log file=\"A.LOG\"", c.line, "Fix log=\"B.LOG\""}));
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, c.warning);
        EXPECT_EQ(dir.readSetup().FixLogFile.view(), c.nextLineRead ? "B.LOG" : "");
    }
}

TEST(StrayTitleTest, AFullExportImportsWithoutAnyMessage) {
    ASSERT_FALSE(TheSample().text.empty());
    TempDir dir;
    CopySample(dir);
    dir.write("K.INI", TheSample().text);
    RunResult r = RunIn(dir, {"K.INI", "IMPORT"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
}

TEST(Utf8DetectionTest, AUtf8TextIsReadAsUtf8AndAnInvalidOneIsRefused) {
    const std::string bom = "\xEF\xBB\xBF";
    struct Case {
        const char* name;
        std::string text;
        bool utf8Word;
        int code;
        std::string err;     // the whole of stderr
        std::string sysop;   // stored, for code 0
    };
    const Case cases[] = {
        {"a byte-order mark", bom + Crlf({"[Site information]", "SysOp=\"J\xC3\xB6rg\""}), false, 0,
         "K.INI: note: read as UTF-8, since it starts with a UTF-8 byte-order mark\n", "J\x94rg"},
        {"a byte-order mark with UTF8", bom + Crlf({"[Site information]", "SysOp=\"J\xC3\xB6rg\""}), true, 0, "",
         "J\x94rg"},
        {"a tree prefix in UTF-8", Crlf({"[Site information]", "SysOp=\"\xE2\x94\x9C\xE2\x94\x80x\""}), false, 0,
         "K.INI: note: read as UTF-8, since it is valid UTF-8 with characters above ASCII\n", "\xC3\xC4x"},
        {"other characters in UTF-8", Crlf({"[Site information]", "SysOp=\"J\xC3\xB6rg\""}), false, 0,
         "K.INI: note: read as UTF-8, since it is valid UTF-8 with characters above ASCII\n", "J\x94rg"},
        {"plain ASCII", Crlf({"[Site information]", "SysOp=\"Joerg\""}), false, 0, "", "Joerg"},
        {"code page 437", Crlf({"[Site information]", "SysOp=\"J\x94rg \xC3\xC4\""}), false, 0, "",
         "J\x94rg \xC3\xC4"},
        {"code page 437 with UTF8", Crlf({"[Site information]", "BBS name=\"x\"", "SysOp=\"J\x94rg\""}), true, 1,
         "K.INI:3: not valid UTF-8; nothing imported (the text is read as UTF-8 because UTF8 was given)\n", ""},
        {"code page 437 after a byte-order mark", bom + Crlf({"[Site information]", "SysOp=\"J\x94rg\""}), false, 1,
         "K.INI:2: not valid UTF-8; nothing imported (the text is read as UTF-8 because it starts with a UTF-8 "
         "byte-order mark)\n",
         ""},
        // The whole text decides: one byte that is no UTF-8 makes it code page 437.
        {"code page 437 beside a tree prefix in UTF-8",
         Crlf({"[Site information]", "SysOp=\"J\x94rg\"", "BBS name=\"\xE2\x94\x94\xE2\x94\x80\""}), false, 0,
         "K.INI: note: read as code page 437, since line 2 is not valid UTF-8 (line 3 holds a tree prefix in "
         "UTF-8, which then matches no key)\n",
         "J\x94rg"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        dir.writeSetup(KALDURcfg{});
        dir.write("K.INI", c.text);
        auto before = dir.snapshot();
        RunResult r = c.utf8Word ? RunIn(dir, {"K.INI", "IMPORT", "UTF8"}) : RunIn(dir, {"K.INI", "IMPORT"});
        EXPECT_EQ(r.code, c.code);
        EXPECT_EQ(r.err, c.err);
        if (c.code == 0)
            EXPECT_EQ(dir.readSetup().Sysop.view(), c.sysop);
        else
            EXPECT_EQ(dir.snapshot(), before);
    }
}

TEST(Utf8DetectionTest, AUtf8ExportOfTheSampleImportsUnchangedWithoutUtf8) {
    // Its tree-prefixed keys ("├Crash mail" of the nodes) would otherwise
    // match nothing and be stored as No.
    ASSERT_FALSE(TheSample().text.empty());
    TempDir dir;
    CopySample(dir);
    ASSERT_EQ(RunIn(dir, {"U.INI", "EXPORT:-1", "UTF8"}).code, 0);
    std::string before = dir.read("SETUP.FIX");
    for (const char* db : kDatabases) before += DatabaseBytes(dir, db);

    RunResult r = RunIn(dir, {"U.INI", "IMPORT"});
    EXPECT_EQ(r.code, 0);
    const std::vector<std::string> lines = Lines(dir.read("U.INI"));
    const long tree = 1 + std::find_if(lines.begin(), lines.end(), [](const std::string& l) {
                              return l.find("\xE2\x94\x9C") != std::string::npos ||
                                     l.find("\xE2\x94\x94") != std::string::npos;
                          }) - lines.begin();
    EXPECT_NE(tree, 0);
    EXPECT_EQ(r.err, "U.INI: note: read as UTF-8, since it is valid UTF-8 with characters above ASCII\n");
    std::string after = dir.read("SETUP.FIX");
    for (const char* db : kDatabases) after += DatabaseBytes(dir, db);
    EXPECT_TRUE(after == before);  // not EXPECT_EQ: megabytes of bytes on failure
    EXPECT_FALSE(dir.exists("NODEFILE.BIX"));  // nothing changed, nothing replaced
    EXPECT_EQ(r.out, "tovanik: nothing changed; no file replaced\n");
}

TEST(MessageTest, TheTextsCharactersAreShownInUtf8UnderAUtf8LocaleOrForAUtf8Text) {
    // An unknown key with "ö" (code page 437 0x94) and an escape character.
    const std::string cp437 = Crlf({"[Site information]", "Sys\x94\x1BOp=\"x\""});
    const std::string utf8 = Crlf({"[Site information]", "Sys\xC3\xB6\x1BOp=\"x\""});
    struct Case {
        const char* lcAll;
        const std::string& text;
        bool utf8Word;
        std::string key;  // as the message shows it
    };
    const Case cases[] = {
        {"C", cp437, false, "Sys\x94\x1BOp"},
        {"C.UTF-8", cp437, false, "Sys\xC3\xB6\\x1BOp"},
        {"en_US.utf8", cp437, false, "Sys\xC3\xB6\\x1BOp"},
        {"C", utf8, true, "Sys\xC3\xB6\\x1BOp"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lcAll);
        LocaleScope locale(c.lcAll);
        TempDir dir;
        dir.writeSetup(KALDURcfg{});
        dir.write("K.INI", c.text);
        RunResult r = c.utf8Word ? RunIn(dir, {"K.INI", "IMPORT", "UTF8"}) : RunIn(dir, {"K.INI", "IMPORT"});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, "K.INI:2: [Site information] warning: " + c.key + ": unknown key, ignored\n");
    }
}

}  // namespace
