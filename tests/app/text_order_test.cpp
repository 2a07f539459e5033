// An import reads the text once, in the text's own order, and gives what
// reading the sections in the import's fixed order gives: the same files,
// messages and exit code, whatever order the sections come in, whatever
// repeats and whatever the encoding turns out to be at the text's end.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "sections/database.h"
#include "app/tovanik.h"
#include "tests/support/fault_fs.h"
#include "tests/support/mem_fs.h"
#include "tests/support/sample_dir.h"

namespace {

struct Outcome {
    int code = -1;
    std::string out, err;
    std::vector<std::pair<std::string, std::string>> files;
    long readAgain = 0;  // the import read the text again in the fixed order
};

// Imports `text` as T.INI into a copy of `dir`, read in the text's order or
// in the fixed one.
Outcome Import(const MemFs& dir, const std::string& text, bool inTextOrder, const std::vector<const char*>& extra) {
    MemFs fs = dir;
    fs.write("T.INI", text);
    std::vector<const char*> argv = {"tovanik", "T.INI", "IMPORT"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    std::ostringstream out, err;
    ReadingSeam seam;
    seam.inTextOrder = inTextOrder;
    Outcome o;
    o.code = TovanikMain(static_cast<int>(argv.size()), argv.data(), fs, out, err, &seam);
    o.readAgain = seam.readAgain;
    o.out = out.str();
    o.err = err.str();
    o.files = fs.snapshot();
    return o;
}

// The text cut at its title lines: what comes before the first title, then
// each title line with the lines under it.
std::vector<std::string> Sections(const std::string& text) {
    std::vector<std::string> parts(1);
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.find('\n', at);
        end = end == std::string::npos ? text.size() : end + 1;
        if (text[at] == '[') parts.emplace_back();
        parts.back() += text.substr(at, end - at);
        at = end;
    }
    return parts;
}

std::size_t Find(const std::vector<std::string>& parts, const std::string& title) {
    for (std::size_t i = 0; i < parts.size(); ++i)
        if (parts[i].compare(0, title.size(), title) == 0) return i;
    ADD_FAILURE() << title << " not in the text";
    return 0;
}

std::string Joined(const std::vector<std::string>& parts) {
    std::string r;
    for (const std::string& p : parts) r += p;
    return r;
}

// The text with the section `title` moved to just before `before`, or to
// the end.
std::string Moved(const std::string& text, const std::string& title, const std::string& before = "") {
    std::vector<std::string> parts = Sections(text);
    const std::size_t i = Find(parts, title);
    std::string moved = parts[i];
    parts.erase(parts.begin() + static_cast<long>(i));
    if (before.empty())
        parts.push_back(moved);
    else
        parts[Find(parts, before)].insert(0, moved);
    return Joined(parts);
}

// The text with `lines` put before the section `title`.
std::string Before(const std::string& text, const std::string& title, const std::string& lines) {
    std::vector<std::string> parts = Sections(text);
    parts[Find(parts, title)].insert(0, lines);
    return Joined(parts);
}

// The text with the section `title` in place of its own.
std::string WithSection(const std::string& text, const std::string& title, const std::string& section) {
    std::vector<std::string> parts = Sections(text);
    parts[Find(parts, title)] = section;
    return Joined(parts);
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
    return text;
}

TEST(TextOrderTest, ReadingOnceGivesWhatTheFixedOrderGives) {
    const Sample sample;
    ASSERT_FALSE(sample.text.empty());
    MemFs dir;
    dir.load(sample.dir());
    const std::string& full = sample.text;
    // The sample with no byte above ASCII (its tree prefixes are code page
    // 437), so that what a case adds is the first.
    std::string ascii = full;
    for (char& ch : ascii)
        if (static_cast<unsigned char>(ch) >= 0x80) ch = '-';
    const std::string utf8 = [&] {
        MemFs fs = dir;
        const char* argv[] = {"tovanik", "U.INI", "EXPORT:-1", "UTF8"};
        std::ostringstream out, err;
        EXPECT_EQ(TovanikMain(4, argv, fs, out, err), 0);
        return fs.read("U.INI");
    }();
    // Comment lines that take the text past the chunk the reader holds.
    std::string far;
    while (far.size() < 100000) far += ";" + std::string(70, '-') + "\r\n";
    // A file echo section large enough to be read in pieces, with `odd`
    // in the value of record 20,000.
    auto bigEchoes = [](const std::string& odd) {
        std::string s = "[File echo]\r\n";
        for (int n = 0; s.size() < db_walk::kPiecesFrom + (1 << 20); ++n)
            s += "Tag=BIG" + std::to_string(n) + "\r\nDesc=\"" + (n == 20000 ? odd : "") + std::string(20, 'c') + "\"\r\n;" + std::string(100, '-') + "\r\n";
        return s;
    };
    struct Case {
        const char* name;
        std::string text;
        bool readAgain;  // the text order cannot give the fixed order's result alone
    };
    const Case cases[] = {
        {"the sample as exported", full, false},
        {"an edit", Replaced(full, "BBS name=", "BBS name=Changed "), false},
        {"no line break at the end", full.substr(0, full.size() - 2), false},
        {"cut short inside a database", full.substr(0, full.find("[Node manager system]") + 60), false},
        {"cut short inside a main section", full.substr(0, full.find("[Global options]") + 40), false},
        {"lone CRs and LFs", [&] {
             std::string t = full;
             for (std::size_t i = 0; i + 1 < t.size(); ++i)
                 if (t[i] == '\r' && t[i + 1] == '\n') t.erase(i + (i % 3 == 0 ? 0 : 1), 1);
             return t;
         }(), false},
        {"lines before the first title, stray titles and comments",
         "A=1\r\n[Nothing here]\r\nB=2\r\n" + Before(full, "[Hatch]", "[Unknown\r\n;[Hatch]\r\n  [ File area 3]\r\n"), false},
        {"a main section after the databases", Moved(full, "[Network addresses]"), true},
        {"main sections in another order among themselves",
         Moved(full, "[Network addresses]", "[Fileecho options]"), false},
        {"a database before the section that sizes it", Before(full, "[Fileecho options]", "[Hatch]\r\nName=\"H\"\r\n"),
         true},
        {"a repeated database title", full + "[Group]\r\nTag=\"X\"\r\n", true},
        {"a main title repeated before the databases", Before(full, "[Filefind message area]", "[Global options]\r\nX=1\r\n"),
         false},
        {"a main title repeated between two databases", Before(full, "[Hatch]", "[Global options]\r\nX=1\r\n"), true},
        {"a main title repeated after a database", full + "[Global options]\r\nX=1\r\n", true},
        {"a main section only after the databases", [&] {
             std::vector<std::string> parts = Sections(full);
             std::string t;
             for (const std::string& p : parts)
                 if (p.rfind("[Global options]", 0) != 0) t += p;
             return t + parts[Find(parts, "[Global options]")];
         }(), true},
        {"a line too long to read in a main section",
         Replaced(full, "[Global options]\r\n", "[Global options]\r\nX=" + std::string(LineReader::kMaxLine, 'x') + "\r\n"),
         false},
        {"a large database section twice", Before(full, "[File echo]", bigEchoes("")), true},
        {"a large database section alone", bigEchoes("") + "[Hatch]\r\nName=\"H\"\r\n", false},
        {"UTF-8 first met in a section read in pieces", WithSection(ascii, "[File echo]", bigEchoes("\xC3\xA9")), false},
        {"code page 437 first met in a section read in pieces", WithSection(ascii, "[File echo]", bigEchoes("\x82")),
         false},
        {"a main section too large to hold", [&] {
             std::string pad;
             while (pad.size() <= (std::size_t{16} << 20)) pad += ";" + std::string(1000, '-') + "\r\n";
             return Replaced(full, "[Global options]\r\n", "[Global options]\r\n" + pad);
         }(), true},
        {"no title at all", "A=1\r\nB=2\r\n", false},
        {"the UTF-8 export", utf8, false},
        {"a byte-order mark", "\xEF\xBB\xBF" + utf8, false},
        {"a byte-order mark on code page 437", "\xEF\xBB\xBF" + full, true},
        {"UTF-8 from a database section on", Replaced(ascii, "Tag=\"", "Tag=\"\xC3\xA9"), false},
        // What settles the encoding lies in a later chunk than what it
        // contradicts.
        {"UTF-8 in a database section, a bad byte later",
         Before(Replaced(ascii, "[Hatch]\r\n", "[Hatch]\r\nX=\xC3\xA9\r\n"), "[Request processor]", far + "X=\xFF\r\n"),
         true},
        {"code page 437, then a tree prefix in UTF-8",
         Before(Replaced(ascii, "[Hatch]\r\n", "[Hatch]\r\nX=\x82\r\n"), "[Request processor]", far + "X=\xE2\x94\x9C\r\n"),
         true},
        {"a control character shown before the text turns out UTF-8",
         Before(Replaced(ascii, "[Hatch]\r\n", "[Hatch]\r\nCol\x01our=1\r\n"), "[Request processor]", far + "X=\xC3\xA9\r\n"),
         true},
        // Found by fuzzing: a title the index must not decode while the
        // encoding is not yet known, and a sequence the end cuts short.
        {"a title with a character code page 437 lacks", "[Origin lines] 8=\"S\xC6\x91t\"\r\n\r\n;x\r\n", false},
        {"a title followed by UTF-8 on its line", "[Request processor]FAREAve=Yes\xEF\xBB\xBFle e\nRechop", false},
        {"a sequence cut short by the end of the text", "\xEF\xBB\xBF#[Da:\xEF", true},
        // A title line that code page 437 cannot hold, in a text read as
        // UTF-8, is a line not read, and the section goes on past it.
        {"a title line code page 437 cannot hold",
         Replaced(ascii, "[Global options]\r\n", "[Global options]\r\n[Gl\xD8\xBC]\r\nX=\xC3\xA9\r\n"), false},
        {"UTF-8 in the main configuration", Replaced(ascii, "BBS name=", "BBS name=J\xC3\xB6rg "), false},
        // Found by fuzzing: the information block, read apart from the
        // sections, holds a character code page 437 lacks.
        {"a character code page 437 lacks in the information block",
         "[KALDUR.INI INFO]\r\nComment=\xEF\xBB\xBF\r\nExported SETUP.FIX=17884 bytes, CRC-32 00000000\r\n\r\n"
         "[Site information]\r\nBBS name=\"\xC3\xA9\"\r\n;{End of text}\r\n",
         false},
    };
    // A case that adds lines after the export's end line keeps that line last,
    // as an editor adding them before it would.
    auto endLast = [](std::string t) {
        const std::string end = ";{End of text}\r\n";
        const std::size_t at = t.find(end);
        if (at == std::string::npos || at + end.size() == t.size()) return t;
        t.erase(at, end.size());
        return t + end;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string text = endLast(c.text);
        for (const std::vector<const char*>& extra : {std::vector<const char*>{}, std::vector<const char*>{"STRICT"}}) {
            SCOPED_TRACE(extra.empty() ? "IMPORT" : "IMPORT STRICT");
            const Outcome once = Import(dir, text, true, extra);
            EXPECT_EQ(once.readAgain, c.readAgain ? 1 : 0);
            const Outcome fixed = Import(dir, text, false, extra);
            EXPECT_EQ(once.code, fixed.code);
            EXPECT_EQ(once.out, fixed.out);
            EXPECT_EQ(once.err, fixed.err);
            EXPECT_TRUE(once.files == fixed.files);
        }
    }
}

// Counts the bytes read from the text.
class CountingFs : public MemFs {
public:
    using MemFs::MemFs;
    long long textBytesRead = 0;
    std::unique_ptr<File> open(const std::string& name, OpenMode mode) override {
        auto f = MemFs::open(name, mode);
        if (!f || name != "T.INI") return f;
        return std::make_unique<Counted>(std::move(f), textBytesRead);
    }

private:
    class Counted : public File {
    public:
        Counted(std::unique_ptr<File> f, long long& n) : f_(std::move(f)), n_(n) {}
        long read(void* buf, std::size_t n) override {
            const long got = f_->read(buf, n);
            if (got > 0) n_ += got;
            return got;
        }
        bool write(const void* buf, std::size_t n) override { return f_->write(buf, n); }
        bool seek(std::uint64_t pos) override { return f_->seek(pos); }
        bool flush() override { return f_->flush(); }
        bool sync() override { return f_->sync(); }
        bool close() override { return f_->close(); }

    private:
        std::unique_ptr<File> f_;
        long long& n_;
    };
};

// Each byte of the text is read from the file once: the sample's export,
// and a text whose large database section is read in pieces.
TEST(TextOrderTest, TheTextIsReadOnce) {
    const Sample sample;
    ASSERT_FALSE(sample.text.empty());
    std::string big = "[File echo]\r\n";
    for (int n = 0; big.size() < db_walk::kPiecesFrom + (1 << 20); ++n)
        big += "Tag=BIG" + std::to_string(n) + "\r\nDesc=\"" + std::string(20, 'c') + "\"\r\n;" + std::string(100, '-') + "\r\n";
    std::string inside = sample.text;
    const std::size_t from = inside.find("[File echo]"), to = inside.find("[Hatch]");
    ASSERT_LT(from, to);
    inside.replace(from, to - from, big);
    for (const std::string& text : {sample.text, inside, big}) {
        const bool inPieces = text.size() >= big.size();
        CountingFs fs;
        fs.load(sample.dir());
        fs.write("T.INI", text);
        const char* argv[] = {"tovanik", "T.INI", "IMPORT"};
        std::ostringstream out, err;
        ReadingSeam seam;
        TovanikMain(3, argv, fs, out, err, &seam);
        EXPECT_EQ(seam.readAgain, 0);
        EXPECT_EQ(fs.textBytesRead, static_cast<long long>(text.size()));
#ifdef TOVANIK_THREADS
        if (db_walk::PieceThreads(-1) > 0) {
            EXPECT_EQ(seam.piecesKept > 0, inPieces);
        }
#endif
    }
}

// A write of a database read in pieces fails: the section is given up, and
// the rest of the text is read as the fixed order reads it, its lines
// numbered as they stand.
TEST(TextOrderTest, AWriteThatFailsInPiecesLeavesTheRestAsTheFixedOrderReadsIt) {
    const Sample sample;
    ASSERT_FALSE(sample.text.empty());
    std::string text = sample.text;
    std::string big = "[File echo]\r\n";
    for (int n = 0; big.size() < db_walk::kPiecesFrom + (1 << 20); ++n)
        big += "Tag=BIG" + std::to_string(n) + "\r\nDesc=\"" + std::string(20, 'c') + "\"\r\n;" + std::string(100, '-') + "\r\n";
    const std::size_t from = text.find("[File echo]"), to = text.find("[Hatch]");
    ASSERT_LT(from, to);
    text.replace(from, to - from, big);
    // A stray title after the section shows where the reading goes on.
    text += "[Nothing]\r\n;{End of text}\r\n";
    MemFs dir;
    dir.load(sample.dir());
    dir.write("T.INI", text);
    auto run = [&](bool inTextOrder, long failAt, long* writesOfFareas) {
        MemFs mem = dir;
        FaultFs fs(mem);
        fs.failAt(failAt);
        const char* argv[] = {"tovanik", "T.INI", "IMPORT"};
        std::ostringstream out, err;
        ReadingSeam seam;
        seam.inTextOrder = inTextOrder;
        Outcome o;
        o.code = TovanikMain(3, argv, fs, out, err, &seam);
        o.err = err.str();
        o.files = mem.snapshot();
        if (writesOfFareas) {
            *writesOfFareas = 0;
            for (std::size_t i = 0; i < fs.ops.size(); ++i)
                if (fs.ops[i] == "write " + mem.resolve("FAREAS.TMP") && *writesOfFareas == 0) *writesOfFareas = static_cast<long>(i) + 1;
        }
        return o;
    };
    // The operations differ between the two readings: each fails its own
    // first write of the new file echo records.
    long onceWrite = 0, fixedWrite = 0;
    run(true, 0, &onceWrite);
    run(false, 0, &fixedWrite);
    ASSERT_GT(onceWrite, 0);
    ASSERT_GT(fixedWrite, 0);
    const Outcome once = run(true, onceWrite, nullptr);
    const Outcome fixed = run(false, fixedWrite, nullptr);
    EXPECT_EQ(once.code, 4);
    EXPECT_EQ(once.err, fixed.err);
    EXPECT_TRUE(once.files == fixed.files);
    EXPECT_NE(once.err.find("[Nothing] names no section"), std::string::npos) << once.err;
}

}  // namespace
