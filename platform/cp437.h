// Code page 437, the character set of the text, and its UTF-8 form.
#pragma once

#include <string>
#include <string_view>

// Appends the UTF-8 form of the code page 437 byte c (bytes up to 0x7F,
// control characters included, stay as they are).
void AppendUtf8FromCp437(std::string& out, unsigned char c);
// Decodes UTF-8 text into code page 437 bytes. False when the bytes are not
// valid UTF-8 or a character has no code page 437 byte.
bool Utf8ToCp437(std::string_view in, std::string& out);

// ASCII-only case folding, as the C library's toupper/tolower in the "C"
// locale: bytes above 0x7F are left alone.
std::string foldCase(std::string_view s);
bool equalsNoCase(std::string_view a, std::string_view b);
