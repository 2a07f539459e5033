// A large database section is parsed in pieces on several threads: the
// files, the messages and the exit code are those of a reading on one
// thread, whatever the section holds.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>

#include "sections/database.h"
#include "tests/support/db_fixture.h"
#include "tests/support/test_env.h"

namespace {

struct Outcome {
    RunResult run;
    std::map<std::string, std::string> files;  // every file the run left, by name
    long piecesKept;
};

// Imports `text` over MainAkaCfg with `threads` threads (0: one thread).
Outcome ImportWith(const std::string& text, int threads) {
    TempDir dir;
    dir.writeSetup(MainAkaCfg());
    ReadingSeam seam;
    seam.pieceThreads = threads;
    Outcome o{ImportText(dir, text, &seam), {}, 0};
    o.piecesKept = seam.piecesKept;
    for (const auto& f : std::filesystem::directory_iterator(dir.path()))
        o.files[f.path().filename().string()] = dir.read(f.path().filename().string());
    return o;
}

// A section of `records` records of `lines` (with %N% replaced by the
// record's number), each followed by comment lines that pad the text to
// several megabytes, and `odd(n)` lines added to record n.
template <class Odd>
std::string Section(const std::string& title, int records, const std::vector<std::string>& lines, Odd odd) {
    const std::string pad = ";" + std::string(70, '-') + "\r\n";
    std::string text = title + "\r\n";
    for (int n = 0; n < records; ++n) {
        for (std::string l : lines) {
            if (const auto at = l.find("%N%"); at != std::string::npos) l.replace(at, 3, std::to_string(n));
            text += l + "\r\n";
        }
        text += odd(n);
        text += pad + pad;
    }
    return text + "\r\n[Hatch]\r\nName=\"H\"\r\n";
}

TEST(PiecesTest, ParsingInPiecesGivesWhatOneThreadGives) {
    const std::vector<std::string> node = {"System=2:280/%N%", "Sysop=\"Sysop %N%\"", "Fileecho password=\"P%N%\""};
    const std::vector<std::string> echo = {"Tag=ECHO%N%", "Desc=\"Echo %N%\"", "Group=1"};
    struct Case {
        const char* name;
        std::string text;
        bool keptInPieces;  // records parsed in pieces were written (perhaps thrown away later)
    };
    const Case cases[] = {
        {"clean", Section("[Node manager system]", 30000, node, [](int) { return std::string(); }), true},
        // Each record takes its number in the file.
        {"clean file echoes", Section("[File echo]", 30000, echo, [](int) { return std::string(); }), true},
        {"the last section, up to the end of the text",
         Section("[Node manager system]", 30000, node, [](int) { return std::string(); }).substr(0, 30000 * 190),
         true},
        // Lines reported in many pieces, one of them before the first record.
        {"warnings spread over the pieces",
         "[Node manager system]\r\nSysop=\"before\"\r\n" +
             Section("", 30000, node, [](int n) { return n % 997 == 5 ? std::string("Colour=red\r\n") : ""; }).substr(2),
         false},
        // A record abandoned in the middle, with lines after it that would be reported.
        {"a record abandoned in the middle",
         Section("[File echo]", 30000, echo,
                 [](int n) {
                     return n == 15000 ? std::string("Colour=red\r\n") : n > 15000 && n % 1000 == 0 ? "Shade=x\r\n" : "";
                 }),
         true},
        // Reported and skipped, never held whole, by the reading in order.
        {"a line longer than the reader reads",
         Section("[Node manager system]", 30000, node,
                 [](int n) { return n == 15000 ? "Sysop=\"" + std::string(3 << 20, 'x') + "\"\r\n" : ""; }),
         true},
        {"more text than one piece between two record starts",
         Section("[Node manager system]", 400, node,
                 [](int n) {
                     std::string block;
                     for (int i = 0; n % 50 == 7 && i < 20000; ++i) block += ";" + std::string(70, 'c') + "\r\n";
                     return block;
                 }),
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GT(c.text.size(), db_walk::kPiecesFrom);
        const Outcome one = ImportWith(c.text, 0);
        const Outcome many = ImportWith(c.text, 4);
        EXPECT_EQ(one.piecesKept, 0);
#ifdef TOVANIK_THREADS
        EXPECT_EQ(many.piecesKept > 1, c.keptInPieces);
#endif
        EXPECT_EQ(many.run.code, one.run.code);
        EXPECT_EQ(many.run.err, one.run.err);
        EXPECT_EQ(many.files, one.files);  // byte for byte, the backups and the next section's files included
        EXPECT_EQ(one.files.count("HATCH.FIX"), c.text.find("[Hatch]") != std::string::npos);
    }
}

}  // namespace
