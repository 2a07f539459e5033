// The guess of a text's encoding: its bytes looked at as UTF-8 as they are
// read, to tell a text written in UTF-8 from one in code page 437.
#pragma once

#include <cstddef>
#include <cstdint>

// What the guess learnt about the text's encoding.
struct TextEncoding {
    bool byteOrderMark = false;  // the text starts with the UTF-8 byte-order mark (skipped)
    long treePrefixLine = 0;     // first line holding a tree character in UTF-8 ("├", "└"), or 0 (for the note only)
    bool utf8Characters = false; // holds characters above ASCII in valid UTF-8
    long invalidLine = 0;        // first line that is not valid UTF-8, or 0
};

class EncodingGuess {
public:
    // With forcedUtf8 (UTF8 given), the text is UTF-8 whatever follows.
    explicit EncodingGuess(bool forcedUtf8) : forcedUtf8_(forcedUtf8) {}

    // The line of the byte at `i` of the bytes looked at, asked for only
    // where something is found; null where the lines are not known (-1).
    using LineOfByte = long (*)(const void* owner, std::size_t i);
    // Checks bytes[from, n), at text offset `at` of bytes[0], as UTF-8,
    // carrying a sequence cut at n over to the next call. Bytes looked at
    // before (read again after a seek back) are not looked at twice.
    void look(const char* bytes, std::size_t from, std::size_t n, std::uint64_t at, LineOfByte lineOf,
              const void* owner);
    // A sequence cut short by the end of the text lies on its last line.
    void endOfText(long lastLine);
    // Starts again, at the text's start.
    void restart() {
        enc = TextEncoding{};
        seqNeed_ = 0;
        scannedTo = 0;
    }

    // The whole text says UTF-8: it starts with a byte-order mark, or is
    // valid UTF-8 with characters above ASCII.
    bool saysUtf8() const { return enc.byteOrderMark || (enc.utf8Characters && enc.invalidLine == 0); }
    // Anything seen tells the encoding.
    bool told() const { return enc.byteOrderMark || enc.utf8Characters || enc.invalidLine != 0; }

    TextEncoding enc;
    std::uint64_t scannedTo = 0;  // the bytes before this offset are looked at

private:
    bool forcedUtf8_;
    unsigned seqNeed_ = 0, seqLen_ = 0;  // continuation bytes still due, sequence length
    std::uint32_t seqCp_ = 0;            // code point being assembled
};
