// The slips of a hand edit of the sample's full export, run end to end: a
// line a database cannot store leaves that database as it was (exit 4); a
// value stored other than written is warned about (exit 0) and stored as
// always; STRICT turns each such warning into a rejection of its file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "formats/kaldurcfg.h"
#include "tests/support/sample_dir.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

const Sample& TheSample() {
    static const Sample sample;
    return sample;
}

struct Slip {
    const char* line;         // the exported line edited (its first occurrence)
    std::string edited;       // what it becomes (may be two lines)
    int messageLine;          // the message's line, counted from the edited one; kNoLine: none
    const char* file;         // the Kaldur file the slip concerns
    std::string message;      // expected (its start) after "FULL.INI:<line>: [<section>] "
    bool rejected;            // the file is left unchanged even without STRICT
    bool storesOld = false;   // what is stored is what the file held
    std::string stored = {};  // a line an export of what the import stored holds
    std::size_t lines = 1;    // the lines of the messages: 0 for a slip the import takes silently
    bool warns = true;        // its message is a warning, which STRICT turns into a rejection
};

constexpr int kNoLine = -1000000;  // the message names no line
const std::string kNul("\0", 1);

const std::string kLong(120, 'x');

const Slip kSlips[] = {
    {"Fileecho password=\"NORDKAPP\"", "Fileecho pasword=\"NORDKAPP\"", 0, "NODEFILE",
     "[Node manager system] Fileecho pasword: unknown key; NODEFILE left unchanged", true},
    {"Magic=\"HARBOUR\"", "Majic=\"HARBOUR\"", 0, "HATCH", "[Hatch] Majic: unknown key; HATCH left unchanged", true},
    {"Group=1", "Group=abc", 0, "FAREAS", "[File echo] warning: Group: \"abc\" is not a number; 0 stored", false},
    {"Public groups=1..3,5", "Public groups=1..3,500", 0, "SETUP.FIX",
     "[Area manager options] warning: Public groups: \"1..3,500\" is not a list of groups 0 to 255 such as 1..3,5; "
     "1..3,255 stored",
     false},
    {"Keep #=4", "Keep #=99999", 0, "FAREAS", "[File echo] warning: Keep #: \"99999\" is out of range; 99 stored",
     false},
    {"Files=25", "Files=-5", 0, "AREAS",
     "[Filefind message area] warning: Files: \"-5\" does not fit the field; 251 stored", false},
    {"Visible=Yes", "Visible=Ja", 0, "FAREAS", "[File echo] warning: Visible: \"Ja\" is neither Yes nor No; No stored",
     false},
    {"Unit cost=0.00", "Unit cost=abc", 0, "FAREAS",
     "[File echo] warning: Unit cost: \"abc\" is not an amount; 0.00 stored", false, true},
    {"Log style=(4) BinkleyTerm", "Log style=(9) Foo", 0, "SETUP.FIX",
     "[Global options] warning: Log style: \"(9) Foo\" is not one of the key's options; (9) Unknown stored", false},
    {"Desc=\"FidoNews, the weekly newsletter of FidoNet\"", "Desc=\"" + kLong + "\"", 0, "FAREAS",
     "[File echo] warning: Desc: \"" + kLong + "\" is longer than the field's 55 characters; \"" +
         std::string(55, 'x') + "\" stored",
     false},
    {"Desc=\"FidoNews, the weekly newsletter of FidoNet\"", "Desc=\"One\"\r\nDesc=\"Two\"", 1, "FAREAS",
     "[File echo] warning: Desc: given twice (first on line ", false},
    {"Use aka=2:280/1410", "Use aka=2:280/1410x", 0, "AREAS",
     "[Filefind message area] warning: Use aka: \"2:280/1410x\" is not an address zone:net/node[.point]; "
     "2:280/1410 stored",
     false, true},
    {"Fake=", "Fake=2:280", 0, "SETUP.FIX",
     "[Network addresses] warning: Fake: \"2:280\" is not an address zone:net/node[.point]; 2:280/0 stored", false},

    // Tabs are blanks around "=", before a value, after a title and at a line's end.
    {"Tag=\"FNEWS\"", "Tag\t=\t\"FNEWS\"\t", 0, "FAREAS", "", false, true, {}, 0, false},
    {"BBS name=\"Lighthouse Harbour BBS\"", "BBS name \t=\t\"Harbour Light\"\t ", 0, "SETUP.FIX", "", false, false,
     "BBS name=\"Harbour Light\"", 0, false},
    {"[Hatch]", "[Hatch]\t", 0, "HATCH", "", false, true, {}, 0, false},
    // Quotes and bytes a string cannot hold as written.
    {"Desc=\"FidoNews, the weekly newsletter of FidoNet\"", "Desc=\"FidoNews\" ; was weekly", 0, "FAREAS",
     "[File echo] warning: Desc: \"\"FidoNews\" ; was weekly\" has text after its closing quote; "
     "\"FidoNews\" ; was weekly\" stored",
     false, false, "Desc=\"FidoNews\" ; was weekly\""},
    {"BBS name=\"Lighthouse Harbour BBS\"", "BBS name=\"Lighthouse", 0, "SETUP.FIX",
     "[Site information] warning: BBS name: \"\"Lighthouse\" lacks its closing quote; \"Lighthouse\" stored", false,
     false, "BBS name=\"Lighthouse\""},
    {"Desc=\"FidoNews, the weekly newsletter of FidoNet\"", "Desc=\"3.5\" disks\"", 0, "FAREAS", "", false, false,
     "Desc=\"3.5\" disks\"", 0, false},
    {"Desc=\"DOS utilities and system tools\"", "Desc=\"DOS\x01tools\"", 0, "FAREAS",
     "[File echo] warning: Desc: \"DOS\x01tools\" holds a control character; \"DOS\x01tools\" stored", false, false,
     "Desc=\"DOS\x01tools\""},
    {"Fileecho password=\"TULIP42\"", "Fileecho password=\"TU" + kNul + "LIP42\"", 0, "NODEFILE",
     "[Node manager system] warning: Fileecho password: the password holds a NUL byte, which ends the text there; "
     "its value is not shown",
     false, false, "Fileecho password=\"TU\""},
    // Keys in any letter case; the address table rebuilt.
    {"Main=2:280/1410", "main=2:280/1410", 0, "SETUP.FIX", "", false, true, {}, 0, false},
    {"BBS name=\"Lighthouse Harbour BBS\"", "BBS NAME=\"Harbour Light\"", 0, "SETUP.FIX", "", false, false,
     "BBS name=\"Harbour Light\"", 0, false},
    {"Main=2:280/1410", "Mian=2:280/1410", kNoLine, "SETUP.FIX",
     "[Network addresses] no line gives the main address (\"Main\", or \"Aka\" without a number); write \"Main=\" "
     "for none. SETUP.FIX left unchanged",
     true, false, {}, 2},
    {"Aka  1=2:280/1410.1", ";Aka  1=2:280/1410.1", kNoLine, "SETUP.FIX",
     "[Network addresses] warning: Aka 1: 2:280/1410.1 has no line in the section and is removed from the address "
     "table (write \"Aka  1=\" to remove it without this warning)",
     false},
    // Upper-casing, passwords.
    {"Template=\"NODELIST.TPL\"", "Template=\"nodelist.tpl\"", 0, "FAREAS",
     "[File echo] warning: Template: \"nodelist.tpl\" is stored in upper case; \"NODELIST.TPL\" stored", false, true},
    {"AreaMgr password=\"FJORD\"", "AreaMgr password=\"fjord\"", 0, "NODEFILE",
     "[Node manager system] warning: AreaMgr password: the password is stored in upper case; its value is not shown",
     false, true},
    {"Fileecho password=\"TULIP42\"", ";Fileecho password=\"TULIP42\"", -5, "NODEFILE",
     "[Node manager system] warning: System=2:280/1411 names a record on disk, and its lines lack Fileecho password; "
     "stored: Fileecho password=\"\"",
     false},
    {"PKT Password=\"SEAPKT\"", "PKT Password=\"SEAPKT-AND-MORE\"", 0, "NODEFILE",
     "[Node manager system] warning: PKT Password: the password is longer than the field's 8 characters; its value "
     "is not shown",
     false, false, "PKT Password=\"SEAPKT-A\""},
    // Values the text cannot show, numbers beyond 64 bits, words for Yes and No.
    {"Unit cost=0.00", "Unit cost=12.345", 0, "FAREAS",
     "[File echo] warning: Unit cost: \"12.345\" has more decimals than the text's two; 12.35 stored", false, false,
     "Unit cost=12.35"},
    {"Keep #=4", "Keep #=100000000000000000000", 0, "FAREAS",
     "[File echo] warning: Keep #: \"100000000000000000000\" is too large to read, taken as the largest number the "
     "key allows; 99 stored",
     false, false, "Keep #=99"},
    {"Visible=Yes", "Visible=True", 0, "FAREAS",
     "[File echo] warning: Visible: \"True\" is taken for Yes (the text writes Yes or No); Yes stored", false, true},
    {"Visible=Yes", "Visible=n", 0, "FAREAS",
     "[File echo] warning: Visible: \"n\" is taken for No (the text writes Yes or No); No stored", false, false,
     "Visible=No"},
    // The bytes of a UTF-8 tree prefix in a code page 437 text are code page 437.
    {"Desc=\"OS/2 utilities, drivers and fixes\"", "Desc=\"\xE2\x94\x94 OS/2\"", kNoLine, "FAREAS",
     "note: read as code page 437, since line ", false, false, "Desc=\"\xE2\x94\x94 OS/2\"", 1, false},
};

// The line number of the first line of `text` that is `line`, or 0.
long LineOf(const std::string& text, const std::string& line) {
    const std::vector<std::string> lines = Lines(text);
    auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? 0 : static_cast<long>(it - lines.begin()) + 1;
}

std::string Edited(const std::string& text, const std::string& line, const std::string& edited) {
    std::string out = text;
    const std::size_t at = out.find("\r\n" + line + "\r\n");
    if (at != std::string::npos) out.replace(at + 2, line.size(), edited);
    return out;
}

// A text from its first export group on: what follows the information
// block, which names the files the export read.
std::string Body(const std::string& text) {
    const std::size_t at = text.find("\r\n;[");
    return at == std::string::npos ? std::string() : text.substr(at);
}

// "FULL.INI:<line>: " before the message of slip s, whose edited line is `line`.
std::string MessageStart(const Slip& s, long line) {
    return s.messageLine == kNoLine ? "FULL.INI: " : "FULL.INI:" + std::to_string(line + s.messageLine) + ": ";
}

std::string FileBytes(const TempDir& dir, const std::string& file) {
    if (file == "SETUP.FIX") return dir.read(file);
    return dir.read(file + ".FIX") + "|" + dir.read(file + ".IDX");
}

struct Outcome {
    RunResult run;
    bool unchanged;        // the slip's file is as it was
    std::string exported;  // an export of the directory after the import
};

Outcome ImportSlip(const Slip& s, bool strict, bool check = false) {
    TempDir dir;
    dir.copyFrom(TheSample().dir());
    const std::string before = FileBytes(dir, s.file);
    dir.write("FULL.INI", Edited(TheSample().text, s.line, s.edited));
    std::vector<std::string> args{"FULL.INI", "IMPORT"};
    if (strict) args.push_back("STRICT");
    if (check) args.push_back("CHECK");
    const auto snapshot = dir.snapshot();
    Outcome o;
    o.run = RunIn(dir, args);
    o.unchanged = FileBytes(dir, s.file) == before;
    if (check) {
        EXPECT_TRUE(dir.snapshot() == snapshot) << "a dry run changed the directory";
    } else if (RunIn(dir, {"AFTER.INI", "EXPORT:-1"}).code == 0) {
        o.exported = dir.read("AFTER.INI");
    }
    return o;
}

TEST(EditSlipsTest, EachSlipIsReportedWithItsLineAndOutcome) {
    ASSERT_FALSE(TheSample().text.empty());
    for (const Slip& s : kSlips) {
        SCOPED_TRACE(s.edited);
        const long line = LineOf(TheSample().text, s.line);
        ASSERT_NE(line, 0);
        const Outcome o = ImportSlip(s, false);
        EXPECT_EQ(o.run.code, s.rejected ? 4 : 0) << o.run.err;
        // The slip's message and nothing else.
        if (s.lines != 0) {
            EXPECT_EQ(o.run.err.rfind(MessageStart(s, line) + s.message, 0), 0u) << o.run.err;
        }
        EXPECT_EQ(Lines(o.run.err).size(), s.lines) << o.run.err;
        EXPECT_EQ(o.unchanged, s.rejected || s.storesOld);
        // What is stored: an export shows the slip's line as `stored`, and
        // every other line as it was.
        if (!s.stored.empty()) {
            EXPECT_TRUE(Body(o.exported) == Body(Edited(TheSample().text, s.line, s.stored))) << s.stored;
        }
    }
}

TEST(EditSlipsTest, StrictRejectsTheFileOfEveryWarning) {
    for (const Slip& s : kSlips) {
        SCOPED_TRACE(s.edited);
        const Outcome o = ImportSlip(s, true);
        if (!s.warns && !s.rejected) {  // taken as written: STRICT changes nothing
            EXPECT_EQ(o.run.code, 0) << o.run.err;
            EXPECT_EQ(o.unchanged, s.storesOld);
            continue;
        }
        EXPECT_EQ(o.run.code, 4) << o.run.err;
        EXPECT_TRUE(o.unchanged);
        if (!s.rejected) {
            EXPECT_EQ(o.run.err.find("warning:"), std::string::npos) << o.run.err;
            EXPECT_NE(o.run.err.find(std::string(s.file) + " left unchanged (STRICT)"), std::string::npos)
                << o.run.err;
        }
    }
}

// A dry run says what the import would say, exits as it would, changes
// nothing, and its listing names the slip's file as the import would leave it.
TEST(EditSlipsTest, CheckReportsEachSlipAsTheImportWouldAndListsItsFile) {
    for (const Slip& s : kSlips) {
        SCOPED_TRACE(s.edited);
        const long line = LineOf(TheSample().text, s.line);
        for (bool strict : {false, true}) {
            if (strict && !s.warns) continue;  // STRICT changes nothing there
            SCOPED_TRACE(strict ? "STRICT" : "");
            const Outcome o = ImportSlip(s, strict, true);
            const bool rejected = s.rejected || (strict && s.warns);
            EXPECT_EQ(o.run.code, rejected ? 4 : 0) << o.run.err;
            if (s.lines != 0 && !strict) {
                EXPECT_EQ(o.run.err.rfind(MessageStart(s, line) + s.message, 0), 0u) << o.run.err;
            }
            const std::string file = s.file;
            const std::string listed = rejected      ? file + ": rejected, would be left unchanged"
                                       : s.storesOld ? file + ": unchanged"
                                                     : file + ": would be rewritten";
            EXPECT_NE(o.run.out.find(listed), std::string::npos) << o.run.out;
        }
    }
}

// CHECK with STRICT reports every warning, not only the first, and
// changes nothing; messages come in the order of the text's lines, though
// "Origin lines" is read before "Domain names".
TEST(EditSlipsTest, StrictCheckReportsEveryWarningInTheOrderOfTheText) {
    TempDir dir;
    dir.copyFrom(TheSample().dir());
    std::string text = TheSample().text;
    text = Edited(text, "Origin  1=\"Lighthouse Harbour BBS - Rotterdam - +31-10-4189020\"",
                  "Origin  1=\"" + kLong + "\"");
    text = Edited(text, "Domain  2=Zone 21 \"seanet\"", "Domain  2=Zone 21 \"" + kLong + "\"");
    text = Edited(text, "Visible=Yes", "Visible=Ja");
    text = Edited(text, "Keep #=4", "Keep #=99999");
    dir.write("FULL.INI", text);
    const auto before = dir.snapshot();
    const RunResult r = RunIn(dir, {"FULL.INI", "IMPORT", "CHECK", "STRICT"});
    EXPECT_EQ(r.code, 4);
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 4u) << r.err;
    EXPECT_NE(lines[0].find("[Domain names] Domain 2:"), std::string::npos) << r.err;
    EXPECT_NE(lines[1].find("[Origin lines] Origin 1:"), std::string::npos) << r.err;
    EXPECT_NE(lines[2].find("[File echo] Visible:"), std::string::npos) << r.err;
    EXPECT_NE(lines[3].find("[File echo] Keep #:"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("SETUP.FIX: rejected, would be left unchanged"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FAREAS: rejected, would be left unchanged"), std::string::npos) << r.out;
    EXPECT_EQ(dir.snapshot(), before);
}

// What an export writes imports without a word, also under STRICT.
TEST(EditSlipsTest, AnUnchangedExportImportsSilently) {
    TempDir dir;
    dir.copyFrom(TheSample().dir());
    dir.write("FULL.INI", TheSample().text);
    for (const char* strict : {"", "STRICT"}) {
        SCOPED_TRACE(strict);
        const RunResult r = *strict ? RunIn(dir, {"FULL.INI", "IMPORT", strict}) : RunIn(dir, {"FULL.INI", "IMPORT"});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, "");
    }
}

// A SETUP.FIX that is not one whole record, on export and import; a text
// with no section at all.
TEST(EditSlipsTest, ASetupOfTheWrongSizeAndATextWithoutSectionsAreWarnedAbout) {
    for (long long size : {100LL, static_cast<long long>(sizeof(KALDURcfg)) + 5}) {
        SCOPED_TRACE(size);
        TempDir dir;
        dir.write("SETUP.FIX", std::string(static_cast<std::size_t>(size), '\0'));
        RunResult r = RunIn(dir, {"K.INI", "EXPORT:1"});
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.err.find("warning: SETUP.FIX holds " + std::to_string(size) + " bytes, not 17884"),
                  std::string::npos)
            << r.err;
        r = RunIn(dir, {"K.INI", "IMPORT"});
        EXPECT_EQ(r.code, 0);
        EXPECT_NE(r.err.find("warning: SETUP.FIX holds"), std::string::npos) << r.err;
        r = RunIn(dir, {"K.INI", "IMPORT", "STRICT"});
        EXPECT_EQ(r.code, 4);
        EXPECT_NE(r.err.find("SETUP.FIX left unchanged (STRICT)"), std::string::npos) << r.err;
    }
    TempDir dir;
    dir.writeSetup(KALDURcfg{});
    dir.write("K.INI", Crlf({"Main=2:280/1", "; no title"}));
    RunResult r = RunIn(dir, {"K.INI", "IMPORT"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "K.INI: warning: the text holds no section (no line starting with \"[\"); nothing imported\n");
    r = RunIn(dir, {"K.INI", "IMPORT", "STRICT"});
    EXPECT_EQ(r.code, 4);
}

}  // namespace
