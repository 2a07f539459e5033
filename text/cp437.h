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
