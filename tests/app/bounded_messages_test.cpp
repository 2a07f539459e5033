// Messages stay bounded: of one kind about one file, the first hundred are
// written and one line counts the rest; the listing of changes is never cut.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/tovanik.h"
#include "context/run.h"
#include "sections/databases/hatch.h"
#include "tests/support/db_fixture.h"
#include "tests/support/test_env.h"

namespace {

long Count(const std::vector<std::string>& lines, const std::string& part) {
    return std::count_if(lines.begin(), lines.end(),
                         [&](const std::string& l) { return l.find(part) != std::string::npos; });
}

TEST(BoundedMessagesTest, MessagesThatDifferInTheirValuesAreOfOneKind) {
    const std::pair<const char*, const char*> same[] = {
        {"[Unknown 1] names no section; the lines under it are not read",
         "[Other title] names no section; the lines under it are not read"},
        {"Colour: unknown key, ignored", "Frame rate 2: unknown key, ignored"},
        {"Tmp path: NO\\SUCH\\ does not exist; SETUP.FIX left unchanged",
         "Inbound: C:\\IN does not exist; SETUP.FIX left unchanged"},
        {"FAREAS.IDX entry 3 names record 0 again, as entry 1 does; index damaged",
         "kaldur/fareas.idx entry 70 names record 12 again, as entry 9 does; index damaged"},
        {"Filearea: \"a b\" names no area from 1 to 64000; no area selected",
         "Filearea: \"77777\" names no area from 1 to 64000; no area selected"},
    };
    for (auto [a, b] : same) EXPECT_EQ(MessageKind(a), MessageKind(b)) << a << "\n" << b;
    const std::pair<const char*, const char*> other[] = {
        {"Colour: unknown key, ignored", "Domain 3: domain number must be 1 to 40, ignored"},
        {"[A] names no section; the lines under it are not read",
         "[A lacks its closing \"]\"; the lines under it are not read"},
    };
    for (auto [a, b] : other) EXPECT_NE(MessageKind(a), MessageKind(b)) << a << "\n" << b;
}

TEST(BoundedMessagesTest, AHundredOfAKindPerFileAreWrittenAndOneLineCountsTheRest) {
    // Read once in the text's order, and in the fixed order where two
    // database sections stand the other way round at the end.
    for (const bool fixedOrder : {false, true}) {
        SCOPED_TRACE(fixedOrder ? "fixed order" : "text order");
        TempDir dir;
        dir.writeSetup(MainAkaCfg());
        // 150 stray titles (the text as a whole), then 130 unknown keys of a
        // main-configuration section (SETUP.FIX): each counted on its own.
        std::string text;
        for (int i = 1; i <= 150; ++i) text += "[Stray " + std::to_string(i) + "]\r\n";
        text += "[Site information]\r\n";
        for (int i = 1; i <= 130; ++i) text += "Colour" + std::string(1, static_cast<char>('a' + i % 26)) + "=1\r\n";
        if (fixedOrder) text += "[Hatch]\r\nName=\"X\"\r\nSpec=\"*.ZIP\"\r\n[File echo]\r\nTag=A\r\n";
        ReadingSeam seam;
        const RunResult r = ImportText(dir, text, &seam);
        EXPECT_EQ(seam.readAgain, fixedOrder ? 1 : 0);
        EXPECT_EQ(r.code, 0) << r.err;
        const std::vector<std::string> err = Lines(r.err);
        EXPECT_EQ(Count(err, "names no section"), 100);
        EXPECT_EQ(Count(err, "unknown key"), 100);
        EXPECT_NE(std::find(err.begin(), err.end(),
                            "KALDUR.INI: warning: 50 more warnings like the one of line 100 not shown (lines 101 to 150)"),
                  err.end())
            << r.err;
        EXPECT_NE(std::find(err.begin(), err.end(),
                            "KALDUR.INI: [Site information] warning: 30 more warnings like the one of line 251 not "
                            "shown (lines 252 to 281)"),
                  err.end())
            << r.err;
        // Each count line follows the messages of its file.
        ASSERT_EQ(err.size(), 202u) << r.err;
        EXPECT_EQ(err[100].find("KALDUR.INI: warning: 50 more warnings"), 0u) << r.err;

        // STRICT still rejects on every warning, counted or written.
        const RunResult strict = RunIn(dir, {"KALDUR.INI", "IMPORT", "STRICT"});
        EXPECT_EQ(strict.code, 4);
        EXPECT_NE(strict.err.find("[Site information] 30 more errors like the one of line 251"), std::string::npos)
            << strict.err;
    }
}

TEST(BoundedMessagesTest, ExportCountsTheRestAtTheEndAndTheChangeListingIsWhole) {
    TempDir dir;
    dir.writeSetup(MainAkaCfg());
    std::vector<std::string> lines{"[Hatch]"};
    for (int i = 0; i < 150; ++i) {
        lines.push_back("Name=\"H" + std::to_string(i) + "\"");
        lines.push_back("Spec=\"*.ZIP\"");
    }
    // The listing of a dry run names every record it would add.
    dir.write("KALDUR.INI", [&] {
        std::string t;
        for (const std::string& l : lines) t += l + "\r\n";
        return t;
    }());
    RunResult r = RunIn(dir, {"KALDUR.INI", "IMPORT", "CHECK"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(Count(Lines(r.out), "  + \"H"), 150) << r.out;

    // An index whose 150 entries all name record 0: 149 repeats, of which
    // 100 are written and 49 counted.
    ASSERT_EQ(RunIn(dir, {"KALDUR.INI", "IMPORT"}).code, 0);
    std::string idx = dir.read("HATCH.IDX");
    ASSERT_EQ(idx.size(), 150 * sizeof(HatchMgrIdx));
    for (std::size_t i = 1; i < 150; ++i) idx.replace(i * sizeof(HatchMgrIdx), sizeof(HatchMgrIdx), idx, 0, sizeof(HatchMgrIdx));
    dir.write("HATCH.IDX", idx);
    r = RunIn(dir, {"K.INI", "EXPORT:8"});
    EXPECT_EQ(r.code, 4);
    const std::vector<std::string> err = Lines(r.err);
    EXPECT_EQ(Count(err, "again, as entry 1 does"), 100);
    ASSERT_FALSE(err.empty());
    EXPECT_EQ(err.back(), "K.INI: [Hatch] 49 more errors like the one above not shown") << r.err;
}

}  // namespace
