#include "text/encoding_guess.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// Names each byte's line by its offset, so that a case shows which byte
// was taken as bad.
long OffsetAsLine(const void*, std::size_t i) { return static_cast<long>(i) + 1; }

TextEncoding GuessWhole(const std::string& text) {
    EncodingGuess g(false);
    g.look(text.data(), 0, text.size(), 0, OffsetAsLine, nullptr);
    g.endOfText(-1);
    return g.enc;
}

// The same bytes in calls of one byte each: a sequence is carried from one
// call to the next. Lines are not known here.
TextEncoding GuessByteByByte(const std::string& text) {
    EncodingGuess g(false);
    for (std::size_t i = 0; i < text.size(); ++i) g.look(text.data() + i, 0, 1, i, nullptr, nullptr);
    g.endOfText(-1);
    return g.enc;
}

TEST(EncodingGuessTest, TellsValidUtf8FromWhatUtf8CannotBe) {
    struct Case {
        const char* name;
        std::string text;
        bool utf8Characters;
        long invalidAt;  // the offset + 1 of the byte taken as bad, 0 for none, -1 for the end of the text
    };
    const Case cases[] = {
        {"ASCII", "A=1\r\n", false, 0},
        {"two, three and four bytes", "\xC3\xB6 \xE2\x94\x9C \xF0\x9F\x98\x80", true, 0},
        {"a lone continuation byte", "A=\x80", false, 3},
        {"an overlong slash", "A=\xC0\xAF", false, 4},
        {"an overlong three-byte form", "A=\xE0\x80\xAF", false, 5},
        {"a surrogate", "A=\xED\xA0\x80", false, 5},
        {"past U+10FFFF", "A=\xF4\x90\x80\x80", false, 6},
        {"a sequence broken by ASCII", "A=\xC3Z\xC3\xB6", true, 4},
        {"a sequence cut by the end", "A=\xE2\x94", false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextEncoding whole = GuessWhole(c.text);
        EXPECT_EQ(whole.utf8Characters, c.utf8Characters);
        EXPECT_EQ(whole.invalidLine, c.invalidAt);
        const TextEncoding split = GuessByteByByte(c.text);
        EXPECT_EQ(split.utf8Characters, c.utf8Characters);
        EXPECT_EQ(split.invalidLine != 0, c.invalidAt != 0);
    }
}

TEST(EncodingGuessTest, BytesSeenBeforeAreNotLookedAtAgain) {
    // Read again from the start after a seek back, the first byte of a
    // sequence seen already is not taken for a second one: the sequence
    // goes on with the byte after it.
    const std::string text = "A=\xC3\xB6\r\nB=\xE2\x94\x9C";
    EncodingGuess g(false);
    g.look(text.data(), 0, 3, 0, OffsetAsLine, nullptr);
    g.look(text.data(), 0, text.size(), 0, OffsetAsLine, nullptr);
    g.endOfText(-1);
    EXPECT_EQ(g.enc.invalidLine, 0);
    EXPECT_EQ(g.enc.treePrefixLine, 11);  // its last byte
    EXPECT_TRUE(g.saysUtf8());
}

}  // namespace
