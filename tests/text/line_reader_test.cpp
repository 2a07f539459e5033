#include "text/line_reader.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace {

// An in-memory file for the reader.
class MemFile : public File {
public:
    explicit MemFile(std::string data, long failReadAt = -1) : data_(std::move(data)), failAt_(failReadAt) {}
    long read(void* buf, std::size_t n) override {
        if (failAt_ >= 0 && reads_++ == failAt_) return -1;
        std::size_t k = std::min(n, data_.size() - pos_);
        std::memcpy(buf, data_.data() + pos_, k);
        pos_ += k;
        return static_cast<long>(k);
    }
    bool write(const void*, std::size_t) override { return false; }
    bool seek(std::uint64_t p) override {
        pos_ = std::min<std::size_t>(p, data_.size());
        return true;
    }
    bool flush() override { return true; }
    bool sync() override { return true; }
    bool close() override { return true; }

private:
    std::string data_;
    std::size_t pos_ = 0;
    long failAt_;
    long reads_ = 0;
};

struct Split {
    const char* name;  // the case's name in the test's name
    const char* line;
    const char* key;
    const char* number;
    const char* value;
};

// A failing case shows its line, not the bytes of the struct.
void PrintTo(const Split& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class LineSplitTest : public ::testing::TestWithParam<Split> {};

TEST_P(LineSplitTest, SplitsKeyNumberAndValue) {
    const Split& c = GetParam();
    MemFile f(std::string(c.line) + "\r\n");
    LineReader in(f, false);
    in.GetLine();
    EXPECT_EQ(in.szKey, c.key);
    EXPECT_EQ(in.szScndKey, c.number);
    EXPECT_EQ(in.szOption, c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, LineSplitTest,
    ::testing::Values(Split{"BlanksAroundKeyAndValue", "   Main =   2:280/1.5   ", "Main", "", "2:280/1.5"},
                      Split{"NumberAfterKey", "Aka 12=2:280/1", "Aka", "12", "2:280/1"},
                      Split{"BlanksBeforeNumber", "Origin  3=x", "Origin", "3", "x"},
                      Split{"BlankInsideNumber", "Aka 1 2=x", "Aka", "12", "x"},
                      Split{"NoEqualsSign", "No equals sign here", "No equals sign here", "", ""},
                      Split{"NoKey", "=value", "", "", "value"},
                      Split{"Title", "[Pathnames]   ", "[Pathnames]", "", ""},
                      Split{"EqualsSignInValue", "Key=a=b", "Key", "", "a=b"},
                      Split{"BlanksInsideQuotes", "Tag=\"  abc  \"", "Tag", "", "\"  abc  \""}),
    [](const ::testing::TestParamInfo<Split>& info) { return std::string(info.param.name); });

TEST(LineReaderTest, SkipsEmptyBlankAndCommentLinesAndEndsWithTheMark) {
    MemFile f("\r\n    \r\n;comment\r\n   ; indented comment\r\nKey=1\r\n\r\n");
    LineReader in(f, false);
    in.GetLine();
    EXPECT_EQ(in.szKey, "Key");
    EXPECT_EQ(in.lineNo(), 5);
    in.GetLine();
    EXPECT_TRUE(in.atEnd());
    EXPECT_EQ(in.szKey, "[");
    EXPECT_TRUE(in.atTitle());
    in.GetLine();  // reading on gives the mark again
    EXPECT_EQ(in.szKey, "[");
}

TEST(LineReaderTest, AcceptsLfCrAndAMissingLastLineBreak) {
    for (const char* text : {"A=1\nB=2", "A=1\rB=2", "A=1\r\nB=2\r\n"}) {
        MemFile f(text);
        LineReader in(f, false);
        in.GetLine();
        EXPECT_EQ(in.szOption, "1") << text;
        in.GetLine();
        EXPECT_EQ(in.szKey, "B") << text;
        EXPECT_EQ(in.szOption, "2") << text;
        EXPECT_EQ(in.lineNo(), 2);
        in.GetLine();
        EXPECT_TRUE(in.atEnd());
    }
}

// The longest line the reader takes whole, crossing a chunk edge, and one
// byte more: that line is reported, skipped to its end and never held, and
// the line after it is read as usual, also by the indexing pass.
TEST(LineReaderTest, ALineBeyondTheBoundIsReportedAndSkippedNotHeld) {
    const std::size_t max = LineReader::kMaxLine;
    const std::string atMax = "Key=" + std::string(max - 4, 'x');
    MemFile f("A=1\r\n" + atMax + "\r\n" + "Key=" + std::string(max - 3, 'y') + "\r\nB=2\r\n");
    LineReader in(f, false);
    std::vector<long> longLines;
    in.onLongLine = [&](long line) { longLines.push_back(line); };
    in.GetLine();
    in.GetLine();
    EXPECT_EQ(in.szTempString.size(), max);
    EXPECT_EQ(in.szOption, atMax.substr(4));
    in.GetLine();
    EXPECT_EQ(in.szKey, "B");
    EXPECT_EQ(in.lineNo(), 4);
    EXPECT_EQ(longLines, std::vector<long>{3});

    // A 20 MB line costs the reader no more than a short text, whether it
    // looks like a title or a key line, and no title is taken from it.
    const std::string huge(20u << 20, 'z');
    MemFile g("[" + huge + "]\r\nKey=" + huge + "\r\n[Pathnames]\r\nC=3\r\n");
    LineReader big(g, false);
    long titles = 0;
    big.onTitleLine = [&](long, std::string_view) { ++titles; };
    longLines.clear();
    big.onLongLine = [&](long line) { longLines.push_back(line); };
    ASSERT_TRUE(big.indexTitles());
    EXPECT_EQ(titles, 1);
    big.GetLine();
    EXPECT_EQ(big.szKey, "[Pathnames]");
    EXPECT_EQ(big.lineNo(), 3);
    EXPECT_EQ(longLines, (std::vector<long>{1, 2}));
    EXPECT_LT(big.bufferBytes(), 4 * max);
    ASSERT_TRUE(big.seekTitle("[Pathnames]"));
    EXPECT_EQ(big.szKey, "C");
}

// Lines that the 64 KiB chunk edge cuts at every place, the CR of a CR LF
// ending one chunk and its LF opening the next: every field of the line is
// whole, and the line after it is the next line, not an empty one.
TEST(LineReaderTest, FieldsStayWholeWhereAChunkEdgeCutsTheLine) {
    constexpr std::size_t kEdge = 1 << 16;
    const std::string line = "  Aka 1 2 =  2:280/1.5  ";
    for (std::size_t start = kEdge - line.size() - 3; start <= kEdge + 1; ++start) {
        for (const char* brk : {"\r\n", "\n", "\r"}) {
            SCOPED_TRACE(testing::Message() << "line at " << start << ", break " << (brk[0] == '\r' ? "CR" : "LF")
                                            << (brk[1] ? " LF" : ""));
            // A comment pads the text so that the line starts at `start`.
            std::string text = ";" + std::string(start - 3, 'p') + "\r\n" + line + brk + "Next=v" + brk;
            ASSERT_EQ(text.find("  Aka"), start);
            MemFile f(text);
            LineReader in(f, false);
            in.GetLine();
            EXPECT_EQ(in.szTempString, "Aka 1 2 =  2:280/1.5  ");
            EXPECT_EQ(in.szKey, "Aka");
            EXPECT_EQ(in.szScndKey, "12");
            EXPECT_EQ(in.szOption, "2:280/1.5");
            EXPECT_EQ(in.lineNo(), 2);
            in.GetLine();
            EXPECT_EQ(in.szKey, "Next");
            EXPECT_EQ(in.szOption, "v");
            EXPECT_EQ(in.lineNo(), 3);
        }
    }
    // A CR that ends the first chunk, then its LF: one line break.
    std::string text = ";" + std::string(kEdge - 2, 'p') + "\r\nB=1\r\n";
    ASSERT_EQ(text.substr(kEdge - 1, 2), "\r\n");
    MemFile f(text);
    LineReader in(f, false);
    in.GetLine();
    EXPECT_EQ(in.szKey, "B");
    EXPECT_EQ(in.lineNo(), 2);
}

// Keys of every length up to past two 16-byte blocks, lines without an
// "=" before lines with one, and enough of them that lines cross the
// reader's 64 KiB chunks at every offset: the key ends at the first "="
// of its own line.
TEST(LineReaderTest, TheValueStartsAtTheFirstEqualsSignOfItsLine) {
    std::string text;
    std::vector<std::pair<std::string, std::string>> want;
    for (int n = 0; text.size() < 3 * 65536; ++n) {
        const std::string key(static_cast<std::size_t>(n % 41), 'K');
        const std::string value = "v=" + std::string(static_cast<std::size_t>(n % 23), 'x');
        if (n % 3 == 0) {
            text += key + "\n";  // no value: the next line's "=" is not this line's
            if (!key.empty()) want.emplace_back(key, "");  // an empty line is skipped
        }
        text += key + "=" + value + (n % 2 ? "\r\n" : "\n");
        want.emplace_back(key, value);
    }
    MemFile f(text);
    LineReader in(f, false);
    for (const auto& [key, value] : want) {
        in.GetLine();
        ASSERT_EQ(in.szKey, key) << "line " << in.lineNo();
        ASSERT_EQ(in.szOption, value) << "line " << in.lineNo();
    }
}

TEST(LineReaderTest, TitleIndexFindsTheFirstTitleIgnoringCase) {
    std::string text = "[Pathnames]\r\nA=1\r\n[FILENAMES]\r\nB=2\r\n[filenames]\r\nC=3\r\n";
    // Pad so that titles fall on both sides of a read chunk.
    text = std::string(70000, ';') + "\r\n" + text;
    MemFile f(text);
    LineReader in(f, false);
    ASSERT_TRUE(in.indexTitles());
    ASSERT_TRUE(in.seekTitle("[Filenames]"));
    EXPECT_EQ(in.szKey, "B");
    EXPECT_EQ(in.lineNo(), 5);
    ASSERT_TRUE(in.seekTitle("[pathnames]"));
    EXPECT_EQ(in.szKey, "A");
    in.GetLine();
    EXPECT_EQ(in.szKey, "[FILENAMES]");
    EXPECT_FALSE(in.seekTitle("[Domain names]"));
    EXPECT_TRUE(in.atEnd());
}

TEST(LineReaderTest, AReadErrorIsNotTheEnd) {
    MemFile f("A=1\r\n", 0);
    LineReader in(f, false);
    EXPECT_FALSE(in.indexTitles());
    EXPECT_TRUE(in.readError());
}

TEST(LineReaderTest, SplitKeyCutsAtTheFirstBlank) {
    MemFile f("Max files secure=5\r\n");
    LineReader in(f, false);
    in.GetLine();
    in.SplitKey();
    EXPECT_EQ(in.szKey, "Max");
    EXPECT_EQ(in.szScndKey, "files secure");
}

TEST(LineReaderTest, Utf8LinesBecomeCodePage437AndBadOnesAreReported) {
    MemFile f("\xE2\x94\x9C\xE2\x94\x80Switches=x\r\nBad=\xFF\r\nEuro=\xE2\x82\xAC\r\nOk=1\r\n");
    LineReader in(f, true);
    std::vector<long> bad;
    in.onBadEncoding = [&](long line) { bad.push_back(line); };
    in.GetLine();
    EXPECT_EQ(in.szKey, "\xC3\xC4Switches");
    in.GetLine();
    EXPECT_EQ(in.szKey, "Ok");
    EXPECT_EQ(bad, (std::vector<long>{2, 3}));
}

}  // namespace

namespace {

TEST(LineReaderTest, TheIndexingPassFindsTheEncodingAcrossChunks) {
    const std::string pad(70000, ';');  // a first line longer than one read chunk
    struct Case {
        const char* name;
        std::string text;
        bool utf8Word;
        TextEncoding want;
        bool readAsUtf8;
    };
    const Case cases[] = {
        {"plain ASCII", pad + "\r\nA=1\r\n", false, {}, false},
        {"code page 437 tree prefixes", pad + "\r\n\xC3\xC4Switches=1\r\n", false, {false, 0, false, 2}, false},
        {"UTF-8 characters", "A=J\xC3\xB6rg\r\n", false, {false, 0, true, 0}, true},
        // The tree prefix starts two bytes before the end of the first chunk.
        {"a tree prefix cut by a chunk", std::string(65532, ';') + "\r\n\xE2\x94\x9C\xE2\x94\x80X=1\r\n", false,
         {false, 2, true, 0}, true},
        // The CR ends the first chunk, its LF opens the second.
        {"a bad byte after a CR LF cut by a chunk", std::string(65535, ';') + "\r\nB=\xFF\r\n", true,
         {false, 0, false, 2}, true},
        {"a bad byte far on", pad + "\r\nA=1\r\nB=\xFF\r\n", false, {false, 0, false, 3}, false},
        {"a sequence cut by the end", "A=1\r\nB=\xC3", false, {false, 0, false, 2}, false},
        {"a byte-order mark", "\xEF\xBB\xBF" "A=1\r\n", false, {true, 0, false, 0}, true},
        // The whole text decides: a tree prefix in UTF-8 does not outweigh a bad byte.
        {"a tree prefix beside a bad byte", "A=\x94\r\n\xE2\x94\x94X=1\r\n", false, {false, 2, true, 1}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemFile f(c.text);
        LineReader in(f, c.utf8Word);
        ASSERT_TRUE(in.indexTitles());
        const TextEncoding& e = in.encoding();
        EXPECT_EQ(e.byteOrderMark, c.want.byteOrderMark);
        EXPECT_EQ(e.treePrefixLine, c.want.treePrefixLine);
        EXPECT_EQ(e.utf8Characters, c.want.utf8Characters);
        EXPECT_EQ(e.invalidLine, c.want.invalidLine);
        EXPECT_EQ(in.utf8(), c.readAsUtf8);
    }
}

TEST(LineReaderTest, AByteOrderMarkIsSkippedSoThatTheFirstTitleIsFound) {
    MemFile f("\xEF\xBB\xBF[Pathnames]\r\nA=1\r\n");
    LineReader in(f, false);
    std::vector<long> titleLines;
    in.onTitleLine = [&](long line, std::string_view key) {
        titleLines.push_back(line);
        EXPECT_EQ(key, "[Pathnames]");
    };
    ASSERT_TRUE(in.indexTitles());
    EXPECT_EQ(titleLines, std::vector<long>{1});
    ASSERT_TRUE(in.seekTitle("[Pathnames]"));
    EXPECT_EQ(in.szKey, "A");

    MemFile g("\xEF\xBB\xBF" "B=2\r\n");  // read without the index
    LineReader plain(g, false);
    plain.GetLine();
    EXPECT_EQ(plain.szKey, "B");

    MemFile h("\xEF\xBB\xBF");  // the mark alone is an empty text
    LineReader empty(h, false);
    ASSERT_TRUE(empty.indexTitles());
    empty.GetLine();
    EXPECT_TRUE(empty.atEnd());
}

}  // namespace

namespace {

// The indexing pass counts lines without splitting them: over every mix of
// line breaks, chunk edges included, a title's line number is the one the
// line-by-line reading gives it.
TEST(LineReaderTest, TheIndexingPassNumbersTitlesAsTheLinesAreRead) {
    const char* const breaks[] = {"\r\n", "\n", "\r", "\n\r", "\r\r\n", "\n\n"};
    std::string text;
    for (unsigned n = 0; text.size() < 5 * 65536; ++n) {
        text += n % 7 == 0 ? "[T" + std::to_string(n) + "]" : "K=" + std::string(n % 37, 'v');
        text += breaks[(n * 5 + n / 3) % std::size(breaks)];
    }
    MemFile f(text);
    LineReader in(f, false);
    std::vector<long> indexed;
    in.onTitleLine = [&](long line, std::string_view) { indexed.push_back(line); };
    ASSERT_TRUE(in.indexTitles());
    std::vector<long> read;
    for (in.GetLine(); !in.atEnd(); in.GetLine())
        if (in.szKey[0] == '[') read.push_back(in.lineNo());
    EXPECT_EQ(indexed, read);
    EXPECT_GT(read.size(), 1000u);
}

}  // namespace

namespace {

// What the index says of a text: every title line with its number, where
// each title leads and whether it repeats, the encoding and the size.
struct IndexView {
    std::vector<std::pair<long, std::string>> titles;
    std::vector<std::string> afterTitles;  // the first line after each title, as seekTitle finds it
    std::vector<long> repeats;
    TextEncoding enc;
    bool utf8 = false;
    bool ok = false;
};

// With threads, the text is indexed in stretches however short it is.
void IndexInStretches(LineReader& in, const std::string& text, unsigned threads) {
    if (threads == 0) return;
    in.openAgain = [&text] { return std::make_unique<MemFile>(text); };
    in.knownSize = text.size();
    in.indexThreads = threads;
    in.indexInStretchesFrom = 0;
}

IndexView Index(const std::string& text, unsigned threads) {
    MemFile f(text);
    LineReader in(f, false);
    IndexInStretches(in, text, threads);
    IndexView v;
    in.onTitleLine = [&](long line, std::string_view key) { v.titles.emplace_back(line, std::string(key)); };
    v.ok = in.indexTitles();
    v.enc = in.encoding();
    v.utf8 = in.utf8();
    for (const auto& [line, key] : v.titles) {
        v.repeats.push_back(in.repeatedAt(key));
        v.afterTitles.push_back(in.seekTitle(key) ? std::string(in.szTempString) + "@" + std::to_string(in.lineNo()) : "-");
    }
    return v;
}

// What the index keeps and what it meets again where titleUse sorts the
// titles by their key's length: a third kept, a third counted, a third
// recalled. Without the split, what the same look-ups give.
struct SplitView {
    std::vector<std::pair<long, std::string>> indexed, counted, recalled;
    std::vector<std::string> afterTitles;  // the first line after each kept title, as seekTitle finds it
    long others = 0;
    bool ok = false;
};

SplitView Split(const std::string& text, unsigned threads, bool split) {
    MemFile f(text);
    LineReader in(f, false);
    IndexInStretches(in, text, threads);
    const LineReader::TitleUse uses[] = {LineReader::TitleUse::Index, LineReader::TitleUse::Count,
                                         LineReader::TitleUse::Recall};
    if (split) in.titleUse = [&uses](std::string_view key) { return uses[key.size() % 3]; };
    SplitView v;
    in.onTitleLine = [&](long line, std::string_view key) {
        auto& to = key.size() % 3 == 0 ? v.indexed : key.size() % 3 == 1 ? v.counted : v.recalled;
        to.emplace_back(line, std::string(key));
    };
    v.ok = in.indexTitles();
    // Without a split every title reaches onTitleLine, and none is recalled.
    v.others = split ? in.otherTitles() : static_cast<long>(v.counted.size() + v.recalled.size());
    v.ok = in.recallTitles([&](long line, std::string_view key) { v.recalled.emplace_back(line, std::string(key)); }) &&
           v.ok;
    for (const auto& [line, key] : v.indexed)
        v.afterTitles.push_back(in.seekTitle(key) ? std::string(in.szTempString) + "@" + std::to_string(in.lineNo()) : "-");
    v.counted.clear();
    return v;
}

// Titles kept out of the index are counted, and the recalled ones met again
// in the order of the text, each as onTitleLine meets it without the
// split; the index of the others is what it was, in one pass or in stretches.
TEST(LineReaderTest, TitlesKeptOutOfTheIndexAreCountedAndMetAgain) {
    std::string text;
    for (unsigned n = 0; text.size() < 3 * 65536; ++n)
        text += n % 5 == 0 ? "[T" + std::to_string(n % 700) + "]\r\n" : "K=" + std::string(n % 37, 'v') + "\n";
    for (const std::string& t : {text, text + "[J\xC3\xB6rg]\r\nA=\xC3\r\n[Last]\r\n", text + "[J\xC3\xB6]\r\n"}) {
        const SplitView whole = Split(t, 0, false);
        ASSERT_TRUE(whole.ok);
        ASSERT_GT(whole.recalled.size(), 100u);
        for (unsigned threads : {0u, 3u}) {
            SCOPED_TRACE(threads);
            const SplitView split = Split(t, threads, true);
            EXPECT_TRUE(split.ok);
            EXPECT_EQ(split.indexed, whole.indexed);
            EXPECT_EQ(split.recalled, whole.recalled);
            EXPECT_EQ(split.others, whole.others);
            EXPECT_EQ(split.afterTitles, whole.afterTitles);
        }
    }
}

// A large text is indexed in stretches on several threads: whatever falls
// at the cuts between stretches, the index is that of one pass.
TEST(LineReaderTest, IndexingInStretchesGivesWhatOnePassGives) {
    std::string mixed;  // every kind of line break, titles among the lines
    const char* const breaks[] = {"\r\n", "\n", "\r", "\n\r", "\r\r\n", "\n\n"};
    for (unsigned n = 0; mixed.size() < 3 * 65536; ++n) {
        mixed += n % 7 == 0 ? "  [T" + std::to_string(n % 50) + "]" : "K=" + std::string(n % 37, 'v');
        mixed += breaks[(n * 5 + n / 3) % std::size(breaks)];
    }
    const std::string lines(40000, '\n');
    struct Case {
        const char* name;
        std::string text;
    };
    const Case cases[] = {
        {"mixed line breaks and repeated titles", mixed},
        {"a byte-order mark, titles in every stretch", "\xEF\xBB\xBF" + mixed + "[J\xC3\xB6rg]\r\nA=1\r\n"},
        {"a tree prefix in UTF-8 in the last stretch", mixed + "\xE2\x94\x9C\xE2\x94\x80X=1\r\n[Last]\r\nA=1\r\n"},
        {"UTF-8 characters in the middle", lines + "A=J\xC3\xB6rg\r\n" + lines + "[T]\r\n"},
        {"a bad byte late, a tree prefix later", lines + "B=\xFF\r\n" + lines + "\xE2\x94\x94X=1\r\n[T]\r\n"},
        {"a sequence cut by the end of the text", lines + "[T]\r\nB=\xC3"},
        {"no line feed at all", std::string(70000, 'x') + "\r[T]\rA=1\r"},
        {"a long title line", lines + "[" + std::string(LineReader::kMaxLine + 10, 'L') + "]\n" + lines + "[T]\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const IndexView one = Index(c.text, 0);
        for (unsigned threads : {2u, 3u, 7u}) {
            SCOPED_TRACE(threads);
            const IndexView many = Index(c.text, threads);
            EXPECT_EQ(many.ok, one.ok);
            EXPECT_EQ(many.titles, one.titles);
            EXPECT_EQ(many.afterTitles, one.afterTitles);
            EXPECT_EQ(many.repeats, one.repeats);
            EXPECT_EQ(many.enc.byteOrderMark, one.enc.byteOrderMark);
            EXPECT_EQ(many.enc.treePrefixLine, one.enc.treePrefixLine);
            EXPECT_EQ(many.enc.utf8Characters, one.enc.utf8Characters);
            EXPECT_EQ(many.enc.invalidLine, one.enc.invalidLine);
            EXPECT_EQ(many.utf8, one.utf8);
        }
    }
}

}  // namespace
