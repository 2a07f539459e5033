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
    int messageLine;          // the message's line, counted from the edited one
    const char* file;         // the Kaldur file the slip concerns
    std::string message;      // expected after "FULL.INI:<line>: [<section>] "
    bool rejected;            // the file is left unchanged even without STRICT
    bool storesOld = false;   // what is stored is what the file held
};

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

std::string FileBytes(const TempDir& dir, const std::string& file) {
    if (file == "SETUP.FIX") return dir.read(file);
    return dir.read(file + ".FIX") + "|" + dir.read(file + ".IDX");
}

struct Outcome {
    RunResult run;
    bool unchanged;  // the slip's file is as it was
};

Outcome ImportSlip(const Slip& s, bool strict) {
    TempDir dir;
    dir.copyFrom(TheSample().dir());
    const std::string before = FileBytes(dir, s.file);
    dir.write("FULL.INI", Edited(TheSample().text, s.line, s.edited));
    Outcome o;
    o.run = strict ? RunIn(dir, {"FULL.INI", "IMPORT", "STRICT"}) : RunIn(dir, {"FULL.INI", "IMPORT"});
    o.unchanged = FileBytes(dir, s.file) == before;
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
        EXPECT_EQ(o.run.err.rfind("FULL.INI:" + std::to_string(line + s.messageLine) + ": " + s.message, 0), 0u)
            << o.run.err;
        EXPECT_EQ(Lines(o.run.err).size(), 1u) << o.run.err;
        EXPECT_EQ(o.unchanged, s.rejected || s.storesOld);
    }
}

TEST(EditSlipsTest, StrictRejectsTheFileOfEveryWarning) {
    for (const Slip& s : kSlips) {
        SCOPED_TRACE(s.edited);
        const Outcome o = ImportSlip(s, true);
        EXPECT_EQ(o.run.code, 4) << o.run.err;
        EXPECT_TRUE(o.unchanged);
        if (!s.rejected) {
            EXPECT_EQ(o.run.err.find("warning:"), std::string::npos) << o.run.err;
            EXPECT_NE(o.run.err.find(std::string(s.file) + " left unchanged (STRICT)"), std::string::npos)
                << o.run.err;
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
