// The title line of a section: "[title]", "[title (DOS)]" or "[title (OS/2)]".
#pragma once

#include <cstdint>

// The operating system a section of a two-system set is for.
enum class TitleForm : std::uint8_t { Plain = 0, Dos = 1, Os2 = 2 };

// "[title]", "[title (DOS)]" or "[title (OS/2)]", cut at the buffer's end.
const char* TitleLine(const char* title, TitleForm form, char (&buf)[64]);
