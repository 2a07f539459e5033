#include "text/title_line.h"

#include <cstddef>

const char* TitleLine(const char* title, TitleForm form, char (&buf)[64]) {
    // Every section writer and reader asks for its title: joined by hand,
    // as snprintf would (cut at the buffer's end), without parsing a format.
    static const char* const kEnds[] = {"]", " (DOS)]", " (OS/2)]"};
    std::size_t n = 0;
    auto put = [&](const char* s) {
        while (*s && n + 1 < sizeof buf) buf[n++] = *s++;
    };
    put("[");
    put(title);
    put(kEnds[static_cast<int>(form)]);
    buf[n] = '\0';
    return buf;
}
