// Slips caught at the level of whole records and of the text's end, run end
// to end on the sample's full export: a text cut short, a record that lacks
// keys of the record it names on disk, two records with one identity, a
// record merged into the one before. Each with its message, exit code and
// files, plainly, under STRICT and through CHECK.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "sections/databases/fechos.h"
#include "tests/support/sample_dir.h"
#include "tests/support/test_env.h"
#include "text/support.h"

namespace {

const Sample& TheSample() {
    static const Sample sample;
    return sample;
}

// The text up to and with the first line `line` (its line end included).
std::string CutAfter(const std::string& text, const std::string& line, std::size_t from = 0) {
    const std::size_t at = text.find("\r\n" + line + "\r\n", from);
    return at == std::string::npos ? text : text.substr(0, at + 2 + line.size() + 2);
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    const std::size_t at = text.find(what);
    if (at != std::string::npos) text.replace(at, what.size(), with);
    return text;
}

// The text as an older export wrote it: without "Exported" lines or the end line.
std::string Older(std::string text) {
    for (std::size_t at; (at = text.find("\r\nExported ")) != std::string::npos;)
        text.erase(at + 2, text.find("\r\n", at + 2) - at);
    return Replaced(text, ";{End of text}\r\n", "");
}

std::size_t Count(const std::string& s, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
    return n;
}

const char* const kFiles[] = {"SETUP.FIX",    "FAREAS.FIX",   "FAREAS.IDX",  "NODEFILE.FIX",
                              "NODEFILE.IDX", "ALLFILES.FIX", "ALLFILES.IDX"};

struct Slip {
    const char* name;
    std::function<std::string(const std::string&)> edit;
    int code;                 // the exit code without STRICT
    std::string message;      // in the messages, with and without STRICT and through CHECK
    std::size_t times;        // how often the message is given
    bool nothing;             // no file changes even without STRICT
    const char* strictKeeps;  // the file STRICT leaves unchanged (with exit 4), or null as without STRICT
};

const std::string kCut = "so it was cut short; nothing imported";

const Slip kSlips[] = {
    {"cut after a node's Sysop line",
     [](const std::string& t) { return CutAfter(t, "Sysop=\"Ingrid Sorensen\""); }, 1, kCut, 1, true, nullptr},
    {"cut inside a file echo",
     [](const std::string& t) { return CutAfter(t, "Dest=\"FILES\\NODELIST\\\""); }, 1, kCut, 1, true, nullptr},
    {"cut before the end line", [](const std::string& t) { return Replaced(t, ";{End of text}\r\n", ""); }, 1, kCut,
     1, true, nullptr},
    {"the end line without its line end",
     [](const std::string& t) { return t.substr(0, t.size() - 2); }, 0, "cut short", 0, true, nullptr},
    {"an older text without its last line end",
     [](const std::string& t) {
         std::string o = Older(t);
         while (o.ends_with("\r\n")) o.resize(o.size() - 2);
         return o;
     },
     0, "the last line has no line end", 1, true, "SETUP.FIX"},
    {"an older text whole", [](const std::string& t) { return Older(t); }, 0, "line end", 0, true, nullptr},
    {"a tag given twice in another letter case",
     [](const std::string& t) { return Replaced(t, "Tag=\"NODEDIFF\"", "Tag=\"fnews\""); }, 0,
     "this record names the record of line 678 again, as Kaldur compares them", 1, false, "FAREAS.FIX"},
    {"a line of an existing file echo deleted",
     [](const std::string& t) { return Replaced(t, "Desc=\"FidoNews, the weekly newsletter of FidoNet\"\r\n", ""); },
     0, "Tag=\"FNEWS\" names a record on disk, and its lines lack Desc; stored: Desc=\"\"", 1, false, "FAREAS.FIX"},
    {"an allfiles list naming an area past the file area list",
     [](const std::string& t) {
         const std::size_t list = t.find("[Allfiles list]");
         return t.substr(0, list) + Replaced(t.substr(list), "Filearea=(6) BBS door games\r\n",
                                             "Filearea=(6) BBS door games\r\nFilearea=(9)\r\n");
     },
     0, "Filearea: area 9 is past the 6 areas of the file area list; stored, but no export shows it", 1, false,
     "ALLFILES.FIX"},
    {"the first line of a file echo deleted",
     [](const std::string& t) { return Replaced(t, "Tag=\"NODEDIFF\"\r\n", ""); }, 0,
     "lines from here are merged into the record of line 678", 1, false, "FAREAS.FIX"},
};

struct Outcome {
    RunResult run;
    std::vector<std::string> before, after;
};

Outcome Import(const Slip& s, std::initializer_list<std::string> extra) {
    TempDir dir;
    dir.copyFrom(TheSample().dir());
    dir.write("FULL.INI", s.edit(TheSample().text));
    Outcome o;
    for (const char* f : kFiles) o.before.push_back(dir.read(f));
    std::vector<std::string> args{"FULL.INI", "IMPORT"};
    args.insert(args.end(), extra);
    o.run = RunIn(dir, args);
    for (const char* f : kFiles) o.after.push_back(dir.read(f));
    return o;
}

bool Unchanged(const Outcome& o, const std::string& file) {
    for (std::size_t i = 0; i < std::size(kFiles); ++i)
        if (kFiles[i] == file) return o.before[i] == o.after[i];
    return false;
}

TEST(RecordSlipsTest, EachSlipIsSaidWithItsOutcomePlainlyUnderStrictAndThroughCheck) {
    ASSERT_FALSE(TheSample().text.empty());
    for (const Slip& s : kSlips) {
        SCOPED_TRACE(s.name);
        const Outcome plain = Import(s, {});
        EXPECT_EQ(plain.run.code, s.code) << plain.run.err;
        EXPECT_EQ(Count(plain.run.err, s.message), s.times) << plain.run.err;
        EXPECT_EQ(plain.after == plain.before, s.nothing);

        const Outcome strict = Import(s, {"STRICT"});
        EXPECT_EQ(Count(strict.run.err, s.message), s.times) << strict.run.err;
        if (s.strictKeeps) {
            EXPECT_EQ(strict.run.code, 4);
            EXPECT_TRUE(Unchanged(strict, s.strictKeeps));
        } else {
            EXPECT_EQ(strict.run.code, s.code);
        }

        const Outcome check = Import(s, {"CHECK"});
        EXPECT_EQ(Count(check.run.err, s.message), s.times) << check.run.err;
        EXPECT_TRUE(check.after == check.before);
    }
}

TEST(RecordSlipsTest, ANewRecordsMissingKeysAreNotedUnderVerboseOnly) {
    const Slip added{"a new file echo of two lines",
                     [](const std::string& t) {
                         return Replaced(t, "Tag=\"NODEDIFF\"", "Tag=\"NEWECHO\"\r\nGroup=3\r\n\r\nTag=\"NODEDIFF\"");
                     },
                     0, "Tag=\"NEWECHO\" is a new record without Desc, Dest", 1, false, nullptr};
    const Outcome plain = Import(added, {});
    EXPECT_EQ(plain.run.code, 0) << plain.run.err;
    EXPECT_EQ(plain.run.err, "");
    const Outcome verbose = Import(added, {"VERBOSE"});
    EXPECT_EQ(verbose.run.code, 0) << verbose.run.err;
    EXPECT_EQ(Count(verbose.run.err + verbose.run.out, added.message), 1u) << verbose.run.err;
}

TEST(RecordSlipsTest, CheckNamesTheFieldsThatDifferWhereTheTextShowsThemAlike) {
    // An amount the text shows rounded: FNEWS, the first file echo, costs 12.345.
    TempDir dir;
    dir.copyFrom(TheSample().dir());
    std::string fix = dir.read("FAREAS.FIX");
    Real6 cost;
    DoubleToReal(12.345, cost);
    ASSERT_GE(fix.size(), offsetof(FileMGRrec, UnitCost) + sizeof cost);
    std::memcpy(fix.data() + offsetof(FileMGRrec, UnitCost), &cost, sizeof cost);
    dir.write("FAREAS.FIX", fix);
    ASSERT_EQ(RunIn(dir, {"A.INI", "EXPORT:-1"}).code, 0);
    const std::string before = dir.read("FAREAS.FIX");
    const RunResult r = RunIn(dir, {"A.INI", "IMPORT", "CHECK"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(r.out.find("FAREAS: would be rewritten"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("  ~ Tag=\"FNEWS\": Unit cost: stored "), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("(the text shows both alike)"), std::string::npos) << r.out;
    EXPECT_EQ(dir.read("FAREAS.FIX"), before);
}

}  // namespace
