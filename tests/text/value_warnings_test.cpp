// One line of each value form: written as an export writes it, the import
// says nothing; written otherwise, it warns with what was written and what
// is stored, and the run still succeeds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/db_fixture.h"
#include "tests/support/test_env.h"

namespace {

struct ValueCase {
    const char* title;
    std::vector<std::string> lines;  // the last one is the line tested
    std::string warning;             // "" for no message at all
};

const ValueCase kCases[] = {
    // Numbers: in range, clamped, wrapped into the field, not a number.
    {"[Global options]", {"UTC offset=-5"}, ""},
    {"[Global options]", {"UTC offset=20"}, "UTC offset: \"20\" is out of range; 12 stored"},
    {"[File echo]", {"Tag=A", "Max days=2000"}, "Max days: \"2000\" is outside 0..1825; 1825 stored"},
    {"[File echo]", {"Tag=A", "Keep #=-1"}, ""},
    {"[File echo]", {"Tag=A", "Max file=12abc"}, "Max file: \"12abc\" is not a number; 12 stored"},
    {"[File echo]", {"Tag=A", "Max days=-99999999999999999999"},
     "Max days: \"-99999999999999999999\" is too small to read, taken as the smallest number the key allows; 0 stored"},
    // Yes/No.
    {"[Log options]", {"Debug=yes"}, ""},
    {"[Log options]", {"Debug=2"}, "Debug: \"2\" is neither Yes nor No; No stored"},
    {"[Log options]", {"Debug=ON"}, "Debug: \"ON\" is taken for Yes (the text writes Yes or No); Yes stored"},
    // Options: the exported form of a number outside the table is silent.
    {"[Global options]", {"Date format=(1) American"}, ""},
    {"[Global options]", {"Date format=(1)"}, ""},
    {"[Global options]", {"Date format=(7) Unknown"}, ""},
    {"[Global options]", {"Date format=(2) European"},
     "Date format: \"(2) European\" names another option than its number; (2) Military stored"},
    {"[Global options]", {"Date format=American"},
     "Date format: \"American\" is not an option \"(n) name\"; (0) European stored"},
    // Addresses.
    {"[Node manager system]", {"System=2:280/9.1"}, ""},
    {"[Node manager system]", {"System=2:280/9", "Route via=2: 280/1"},
     "Route via: \"2: 280/1\" is not an address zone:net/node[.point]; 2:280/280.1 stored"},
    {"[AKA matching]", {"Aka Match  1=2:280 2:280/1"}, ""},
    {"[AKA matching]", {"Aka Match  1=2:280 2:280/1x"},
     "Aka Match 1: \"2:280/1x\" is not an address zone:net/node[.point]; 2:280/1 stored"},
    // Group sets.
    {"[Node manager system]", {"System=2:280/9", "Authorized groups=0..255"}, ""},
    {"[Node manager system]", {"System=2:280/9", "Authorized groups=5..3"},
     "Authorized groups: \"5..3\" is not a list of groups 0 to 255 such as 1..3,5;  stored"},
    // Amounts.
    {"[File echo]", {"Tag=A", "Unit cost=12.50"}, ""},
    {"[File echo]", {"Tag=A", "Unit cost=12.500"}, ""},
    {"[File echo]", {"Tag=A", "Unit cost=1.005"},
     "Unit cost: \"1.005\" has more decimals than the text's two; 1.01 stored"},
    {"[File echo]", {"Tag=A", "Unit cost=1.2345e1"},
     "Unit cost: \"1.2345e1\" has more decimals than the text's two; 12.35 stored"},
    {"[File echo]", {"Tag=A", "Add %=6000"}, "Add %: \"6000\" is outside 0.00..5000.00; 5000.00 stored"},
    // Strings, day sets, export systems, characters, hex blobs.
    {"[Hatch]", {"Name=\"A\"", "Days=SMTWTFS"}, ""},
    {"[Hatch]", {"Name=\"A\"", "Days=X-----"},
     "Days: \"X-----\" is not a day set such as S-----S (SMTWTFS: every day); S------ stored"},
    {"[New file report]", {"Groups=1", "Export System=2:280/2 SR-S--"}, ""},
    {"[New file report]", {"Groups=1", "Export System=2:280/2 SX"},
     "Export System: \"2:280/2 SX\" is not an address and six status letters such as 2:280/1 SR-S--; "
     "2:280/2 S--S-- stored"},
    {"[Fileecho options]", {"LongDesc character=ab"}, "LongDesc character: \"ab\" is more than one character"},
    {"[Hatch]", {"Name=\"A\"", "Extra=0102"}, ""},
    {"[Hatch]", {"Name=\"A\"", "Extra=01GG"},
     "Extra: \"01GG\" is not a run of hexadecimal digit pairs; the rest of the blob is left as it was"},
    // One key of one line, given twice in a record.
    {"[Hatch]", {"Name=\"A\"", "Always=Yes", "Always=No"},
     "Always: given twice (first on line 3); the value of this line is stored"},
};

TEST(ValueWarningsTest, EachFormWarnsOnlyOfWhatItCannotStoreAsWritten) {
    for (const ValueCase& c : kCases) {
        SCOPED_TRACE(c.lines.back());
        TempDir dir;
        dir.writeSetup(MainAkaCfg());
        std::vector<std::string> lines{c.title};
        lines.insert(lines.end(), c.lines.begin(), c.lines.end());
        const RunResult r = ImportLines(dir, lines);
        EXPECT_EQ(r.code, 0) << r.err;
        if (c.warning.empty()) {
            EXPECT_EQ(r.err, "");
        } else {
            const std::string at = "KALDUR.INI:" + std::to_string(lines.size()) + ": ";
            EXPECT_EQ(r.err.rfind(at, 0), 0u) << r.err;
            EXPECT_NE(r.err.find(" warning: " + c.warning), std::string::npos) << r.err;
            EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
        }
    }
}

}  // namespace
