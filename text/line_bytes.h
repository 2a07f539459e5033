// What the line splitter and the title index both do with the bytes of
// a line.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// A tab is a blank wherever the text allows blanks: around "=", before a
// value, after a title's "]" and at a line's end. Only the start of a line
// takes blanks alone, so that where a title or a comment begins is decided
// the same way by every reading of the text.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }

inline bool IsLineBreak(char c) { return c == '\r' || c == '\n'; }
// The line breaks in [p, e): every CR, and every LF that does not end a
// CR LF pair. `prevCR` tells whether the byte before p is a CR.
std::size_t CountBreaks(const char* p, const char* e, bool prevCR);
// The key of a line as the splitter forms it: the text before the first
// "=", without trailing blanks and digits. Digits go to `number`.
std::string KeyOf(std::string_view line, std::string* number);
