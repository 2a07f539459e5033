// What each of the nine database sections does with a key its table does
// not know: the file echoes and the filefind areas are abandoned, the
// others report the line and read on.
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
    bool abandons;
};

const Section kSections[] = {
    {"[File echo]", "FAREAS", {"Tag=A", "Desc=\"x\""}, true},
    {"[Filefind message area]", "AREAS", {"Comment=\"x\"", "Files=1"}, true},
    {"[Group]", "GRPFILE", {"Group=1", "Name=\"G\""}, false},
    {"[Hatch]", "HATCH", {"Name=\"A\"", "Spec=\"*.ZIP\""}, false},
    {"[Magic filename]", "MGICFILE", {"File mask=\"A.ZIP\"", "Type=(0) None"}, false},
    {"[New file report]", "REPORTS", {"Groups=1", "Format=(1) Pkt"}, false},
    {"[BBS new file report]", "NEWFILES", {"File area=(3) x", "Desc=\"x\""}, false},
    {"[Allfiles list]", "ALLFILES", {"Tag=\"A\"", "Age=3"}, false},
    {"[Node manager system]", "NODEFILE", {"System=2:280/9", "Sysop=\"Joe\""}, false},
};

TEST(UnknownKeyTest, EachDatabaseAbandonsOrReadsOnAsItsDescriptionSays) {
    for (const Section& s : kSections) {
        for (bool beforeFirst : {false, true}) {
            SCOPED_TRACE(std::string(s.title) + (beforeFirst ? " before the first record" : " inside a record"));
            TempDir dir;
            dir.writeSetup(MainAkaCfg());
            std::vector<std::string> lines{s.title};
            if (beforeFirst) lines.push_back("Colour=red");
            lines.insert(lines.end(), s.record.begin(), s.record.end());
            if (!beforeFirst) lines.push_back("Colour=red");
            const RunResult r = ImportLines(dir, lines);
            const std::string line = ":" + std::to_string(beforeFirst ? 2 : 2 + s.record.size()) + ": ";
            EXPECT_NE(r.err.find(line), std::string::npos) << r.err;
            if (s.abandons) {
                EXPECT_EQ(r.code, 4);
                EXPECT_NE(r.err.find("Colour: unknown key; " + std::string(s.base) + " left unchanged"),
                          std::string::npos)
                    << r.err;
                EXPECT_FALSE(dir.exists(std::string(s.base) + ".FIX"));
            } else {
                EXPECT_EQ(r.code, 0) << r.err;
                EXPECT_NE(r.err.find("warning: Colour: unknown key, ignored"), std::string::npos) << r.err;
                EXPECT_TRUE(dir.exists(std::string(s.base) + ".FIX"));
            }
        }
    }
}

}  // namespace
