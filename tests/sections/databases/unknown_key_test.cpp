// A line that none of the nine databases can store - a key its records do
// not carry, or a line before the first record - abandons that database.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/db_fixture.h"
#include "tests/support/test_env.h"

namespace {

struct Section {
    const char* title;
    const char* base;
    std::vector<std::string> record;  // a record's lines, its first line starting it
};

const Section kSections[] = {
    {"[File echo]", "FAREAS", {"Tag=A", "Desc=\"x\""}},
    {"[Filefind message area]", "AREAS", {"Comment=\"x\"", "Files=1"}},
    {"[Group]", "GRPFILE", {"Group=1", "Name=\"G\""}},
    {"[Hatch]", "HATCH", {"Name=\"A\"", "Spec=\"*.ZIP\""}},
    {"[Magic filename]", "MGICFILE", {"File mask=\"A.ZIP\"", "Type=(0) None"}},
    {"[New file report]", "REPORTS", {"Groups=1", "Format=(1) Pkt"}},
    {"[BBS new file report]", "NEWFILES", {"File area=(3) x", "Desc=\"x\""}},
    {"[Allfiles list]", "ALLFILES", {"Tag=\"A\"", "Age=3"}},
    {"[Node manager system]", "NODEFILE", {"System=2:280/9", "Sysop=\"Joe\""}},
};

TEST(UnknownKeyTest, EveryDatabaseIsAbandonedForALineItCannotStore) {
    for (const Section& s : kSections) {
        // An unknown key inside a record or before the first, and a known
        // key before the first record.
        for (int where = 0; where < 3; ++where) {
            SCOPED_TRACE(std::string(s.title) + " case " + std::to_string(where));
            TempDir dir;
            dir.writeSetup(MainAkaCfg());
            std::vector<std::string> lines{s.title};
            const std::string stray = where == 2 ? s.record[1] : "Colour=red";
            if (where != 0) lines.push_back(stray);
            lines.insert(lines.end(), s.record.begin(), s.record.end());
            if (where == 0) lines.push_back(stray);
            const RunResult r = ImportLines(dir, lines);
            EXPECT_EQ(r.code, 4);
            const std::string key = stray.substr(0, stray.find('='));
            const std::string at = "KALDUR.INI:" + std::to_string(where == 0 ? 2 + s.record.size() : 2) + ": [" +
                                   std::string(s.title).substr(1);
            EXPECT_NE(r.err.find(at + " " + key + ": "), std::string::npos) << r.err;
            EXPECT_NE(r.err.find(std::string(s.base) + " left unchanged"), std::string::npos) << r.err;
            EXPECT_FALSE(dir.exists(std::string(s.base) + ".FIX"));
        }
    }
}

// The keys of "Fileecho options" that file echo and group records share
// the key list with but do not carry, and a group's "Tag".
TEST(UnknownKeyTest, SharedOptionKeysThatRecordsDoNotCarryAreUnknown) {
    const std::string after = "\xC0\xC4" "Spaces after=2";
    for (const char* title : {"[File echo]", "[Group]"}) {
        std::vector<std::string> keys = {"NotUsedA=00", "NotUsedK=00", "Set uploader to=(0) KALDUR", after};
        if (std::string(title) == "[Group]") keys.push_back("Tag=\"X\"");
        for (const std::string& k : keys) {
            SCOPED_TRACE(std::string(title) + " " + k);
            TempDir dir;
            dir.writeSetup(MainAkaCfg());
            const std::string first = std::string(title) == "[Group]" ? "Group=1" : "Tag=A";
            const RunResult r = ImportLines(dir, {title, first, k});
            EXPECT_EQ(r.code, 4);
            EXPECT_NE(r.err.find(k.substr(0, k.find('=')) + ": unknown key;"), std::string::npos) << r.err;
        }
    }
}

}  // namespace
