// The line reader: delivers the text one meaningful line at a time, split
// into key, key number and value. An import reads the text once, in its own
// order (readInOrder); where that cannot give the result of reading the
// sections in the import's fixed order, the import reads it again through
// the title index, built in one pass so that finding any of the section
// titles never rescans the text.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "context/text_position.h"
#include "platform/cp437.h"
#include "platform/fs.h"
#include "text/encoding_guess.h"
#include "text/line_bytes.h"
#include "text/line_scan.h"

class LineReader : public TextPosition {
public:
    // With utf8 set, each line is decoded from UTF-8 to code page 437.
    LineReader(File& file, bool utf8);

    // Reads the text once from its start, in its order, with no indexing
    // pass: the encoding is looked at as each chunk is loaded, and the text
    // is read as UTF-8 after a byte-order mark, or from its first character
    // above ASCII on when that character is valid UTF-8 and no invalid
    // sequence comes before it in its chunk. Whether the whole text bears
    // that out is known at its end (asRead()).
    void readInOrder();
    // Called when the reading in order turns to UTF-8.
    std::function<void()> onUtf8;
    // The encoding the text was read in is the one its whole says: read as
    // UTF-8 exactly when it starts with a byte-order mark or is valid UTF-8
    // throughout with characters above ASCII (or UTF8 was given); any other
    // text is code page 437. Meaningful once the text is read to its end.
    bool asRead() const;
    // Reads on, line by line and without splitting them, to the next title
    // line, and stands on it as GetLine would. With `capture`, the lines
    // passed are appended to it, each ending in an LF (a line too long to
    // read as one more than the longest the reader reads), so that a
    // reader over the capture sees them as they stand here; past `limit`
    // bytes nothing more is appended and capturedWhole() is false. False
    // at the end of the text.
    bool toNextTitle(std::string* capture = nullptr, std::size_t limit = 0);
    bool capturedWhole() const { return capturedWhole_; }
    // The key of the title line the reader stands on, as the title index
    // knows it: as written, decoded only when UTF8 was given or the text
    // starts with a byte-order mark.
    const std::string& titleKey() const { return titleKey_; }
    // Reads a part of the text held apart (a capture), whose first line is
    // line lineBefore + 1 of the text: no byte-order mark is looked for.
    void startAfterLine(long lineBefore);

    // Reads the whole text once and records where each title line stands
    // (the first of each title, compared ignoring case). The same pass looks
    // at the encoding: a text that starts with a byte-order mark, or is
    // valid UTF-8 throughout with characters above ASCII, is read as UTF-8
    // from then on (utf8()). False on a read error.
    bool indexTitles();
    // With a way to open the text again, its size and threads, a large
    // text is indexed in stretches of whole lines, each on a thread of its
    // own and read through a file of its own; the result is that of one
    // pass. Where the text cannot be opened again, one pass. The size (0:
    // not known) also tells a section near the end that it is short.
    std::function<std::unique_ptr<File>()> openAgain;
    std::uint64_t knownSize = 0;
    unsigned indexThreads = 0;
    std::uint64_t indexInStretchesFrom = std::uint64_t{8} << 20;
    // Called by indexTitles for each title line, in the order of the text,
    // with its line number and its key as written.
    std::function<void(long, std::string_view)> onTitleLine;
    // Where set, what the index does with a title line, by its key as
    // onTitleLine would get it: only the Index ones are kept and passed to
    // onTitleLine; the others are counted (otherTitles), and the Recall ones
    // met again through recallTitles. A text of a great many titles that no
    // search looks for so holds no memory for them.
    enum class TitleUse { Index, Count, Recall };
    std::function<TitleUse(std::string_view key)> titleUse;
    // The title lines of the text that titleUse kept out of the index.
    long otherTitles() const { return utf8_ ? others_.decoding : others_.all; }
    // Reads the text again from its start and calls `each` with the line
    // and key of every Recall title line, in the order of the text, as
    // onTitleLine would have got them; then stands at the start again for
    // the searches. False on a read error.
    bool recallTitles(const std::function<void(long, std::string_view)>& each);
    bool utf8() const { return utf8_; }
    const TextEncoding& encoding() const { return guess_.enc; }

    // Moves to the next meaningful line, or to the end-of-text mark "[".
    // Empty lines, lines of blanks and lines whose first non-blank character
    // is ";" are skipped.
    void GetLine();
    // Splits szKey once more at its first blank (request processor keys).
    void SplitKey();
    // Reads on to the next title line (or the end-of-text mark): what a
    // reader does when it stops reading its section early.
    void SkipSection() {
        while (!atTitle()) GetLine();
    }

    // Positions the reader on the line after the first title line whose key
    // equals `titleLine` ignoring case. False when the text has no such title
    // (the reader then holds the end-of-text mark).
    bool seekTitle(std::string_view titleLine);
    // The line of the first repetition of a title (ignoring case), or 0;
    // with `first` given, it gets the line of the title's first occurrence.
    long repeatedAt(std::string_view titleLine, long* first = nullptr) const;

    // For reading a section in pieces on several threads (sections/database.h).
    // The file offset where the current line starts.
    std::uint64_t lineStart() const { return lineStart_; }
    // Hands out the text's bytes from the current line's start on: first
    // what the reader holds, then what it reads on from the file, each
    // byte once (looked at for the encoding as a chunk would be). Puts at
    // most n bytes at `out`: their count, 0 at the end of the text, -1 on a
    // read error. The lines are then no longer the reader's until giveBack
    // or resumeAt.
    long readRaw(char* out, std::size_t n);
    // Goes on reading from `offset`, where line `lineBefore` + 1 starts and
    // where the `bytes` handed out by readRaw and not used start (they run
    // to where readRaw stopped); at the end of the text the current line
    // number stays `lineBefore`.
    void giveBack(std::uint64_t offset, long lineBefore, std::string_view bytes);
    // What the encoding scan knows, to go back to when bytes handed out are
    // read again as lines (resumeAt): they are then looked at again.
    struct ScanMark {
        EncodingGuess guess;
        bool utf8, settled;
    };
    ScanMark scanMark() const { return {guess_, utf8_, settled_}; }
    void rewindScan(const ScanMark& m);
    // Goes on reading from `offset`, where line `lineBefore` + 1 starts, as
    // if every line before it had been read; at the end of the text the
    // current line number stays `lineBefore`.
    void resumeAt(std::uint64_t offset, long lineBefore);
    // The physical lines read so far, the skipped ones included.
    long linesRead() const { return physLine_; }

    // The current line, as the section readers see it: views into the
    // reader's buffers, valid until the next GetLine, SplitKey or seek.
    std::string_view szTempString;  // the line without leading blanks
    std::string_view szKey;         // key without trailing blanks and digits
    std::string_view szScndKey;     // the digits removed from the end of the key
    std::string_view szOption;      // the value, trimmed of blanks

    bool atTitle() const { return !szKey.empty() && szKey[0] == '['; }
    bool atEnd() const { return atEnd_; }
    // A read of the text failed: the import must stop before the commit.
    bool readError() const { return readError_; }
    // The current line is not valid UTF-8 or holds a character that code
    // page 437 cannot represent (UTF-8 text only). Its fields are empty.
    bool badEncoding() const { return badEncoding_; }
    // Called with the line number of each line that is not valid UTF-8 or
    // holds a character outside code page 437; such a line is then skipped.
    std::function<void(long)> onBadEncoding;
    // Called with the line number of each line longer than kMaxLine bytes
    // before its line break. No value of any section comes near that, so
    // such a line is no line of the text: it is skipped to its end, never
    // held whole.
    std::function<void(long)> onLongLine;
    static constexpr std::size_t kMaxLine = std::size_t{1} << 16;
    // The bytes the reader holds for the text, whatever the lines are.
    std::size_t bufferBytes() const { return buf_.capacity() + line_.capacity() + decoded_.capacity() + scnd_.capacity(); }

private:
    // The next physical line, at most kMaxLine bytes of it (longLine_ set
    // when it had more); false at the end.
    bool rawLine(std::string& out);
    // A title line the indexing pass met.
    struct TitleSeen {
        std::uint64_t lineAt;       // where the line starts
        std::uint64_t offsetAfter;  // where the line after it starts
        long line;
        bool crPending;             // its CR ended a chunk: an LF may follow
        bool decodes;               // it is UTF-8 that code page 437 can hold
        std::string key;
    };
    // The indexing pass from where the file stands to its end; false on a
    // read error.
    bool scanTitles(std::vector<TitleSeen>& seen);
    // The same in stretches on several threads; false when not tried,
    // `ok` then untouched.
    bool scanInStretches(std::vector<TitleSeen>& seen, bool& ok);
    bool textStart_ = true;       // the file starts at the text's start (where a byte-order mark may stand)
    long linesScanned_ = 0;       // the physical lines the indexing pass counted
    std::uint64_t rawStart_ = 0;  // the file offset of the line nextLine returned
    std::uint64_t lineStart_ = 0; // ... and of the current line
    std::uint64_t textSize_ = 0;
    // Reading in order.
    bool forcedUtf8_;             // UTF8 was given
    bool inOrder_ = false;        // readInOrder
    bool settled_ = false;        // the encoding is chosen for the rest of the reading
    bool capturedWhole_ = true;
    std::string titleKey_;
    bool rawOn_ = false;          // readRaw is handing out bytes
    std::uint64_t rawPos_ = 0;    // the next byte readRaw hands out
    bool rawEnd_ = false;         // readRaw met the end of the text
    std::uint64_t fileAt_ = 0;    // where the file stands
    // Chooses the encoding at the first byte that tells (reading in order).
    void settle();
    // The end of the text met by the encoding scan, its last line `lastLine`.
    void endOfScan(long lastLine);
    // Stands on a title line: the current line, as GetLine splits it.
    void standOnTitle(std::string_view line, std::size_t eq);
    // The next physical line, in the chunk where it lies whole, else
    // assembled in line_, and the offset of its first "=" (or npos); false
    // at the end.
    bool nextLine(const char*& p, std::size_t& n, std::size_t& eq);
    void setEnd();
    void SplitLine(const char* p, std::size_t n, std::size_t eq);
    bool fill();
    // The encoding guess of p[from, n), at file offset `at` of p[0], and
    // only of the bytes it has not seen yet. With linesKnown, p is the
    // chunk, and a line found is named; otherwise it is -1.
    void scanBytes(const char* p, std::size_t from, std::size_t n, std::uint64_t at, bool linesKnown);
    long scanLineAt(std::size_t at) const;    // the line of buf_[at] during the scan

    File& file_;
    bool utf8_;
    std::string line_;            // a line that spans chunks, kept for its buffer
    std::string decoded_;         // the current line decoded from UTF-8
    std::string scnd_;            // a key number whose digits are parted by blanks
    bool longLine_ = false;       // the line rawLine read was cut at kMaxLine
    std::vector<char> buf_;
    LineScanner scan_;            // the breaks and "=" of the chunk in buf_
    std::size_t pos_ = 0, len_ = 0;
    std::uint64_t filePos_ = 0;   // file offset of buf_[0]
    bool eof_ = false;
    bool pendingCR_ = false;
    long physLine_ = 0;           // physical lines read so far
    bool atEnd_ = false;
    bool readError_ = false;
    bool badEncoding_ = false;

    // The encoding guess, run over each chunk as the indexing pass loads it.
    EncodingGuess guess_;
    bool scanning_ = false;
    bool chunkAfterCR_ = false;   // the byte before buf_[0] is a CR
    long chunkLine_ = 0;          // line breaks before buf_[0]

    struct TitleAt { std::uint64_t offsetAfter; long lineNo; bool crPending; long repeatedAt = 0; };
    std::unordered_map<std::string, TitleAt> titles_;
    // The title lines kept out of the index, all of them and those that
    // code page 437 can hold read as UTF-8 (the only ones that are titles
    // where the text is UTF-8), and of those the Recall ones.
    struct Counted {
        long all = 0, decoding = 0;
        void add(bool decodes) {
            ++all;
            if (decodes) ++decoding;
        }
        void join(const Counted& o) {
            all += o.all;
            decoding += o.decoding;
        }
    };
    Counted others_, recalls_;
    // Whether the keys of the indexing pass were decoded from UTF-8 (UTF8
    // given), before the pass chose the encoding.
    bool keysUtf8_ = false;
    // While recallTitles reads: where the Recall title lines go.
    std::function<void(long, std::string_view, bool decodes)> recalled_;
    // Back at the text's start after a pass.
    void rewind();
};

// A piece of a text held in memory, read as a file.
class TextPiece : public File {
public:
    explicit TextPiece(std::string_view text) : text_(text) {}
    long read(void* buf, std::size_t n) override;
    bool write(const void*, std::size_t) override { return false; }
    bool seek(std::uint64_t pos) override;
    bool flush() override { return true; }
    bool sync() override { return true; }
    bool close() override { return true; }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};
