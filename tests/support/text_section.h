// Test support: picking one section out of an exported text, as lines or
// as the text itself, and comparing the bytes of records.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/support/test_env.h"

// The line every export ends with.
inline constexpr const char* kEndLine = ";{End of text}";

// The lines of the section titled `title`, title left out, up to the next
// title or export-group comment (";[...]"), the export's end line or the end
// of the text; empty when it is absent.
inline std::vector<std::string> SectionLines(const std::string& text, const std::string& title) {
    std::vector<std::string> out;
    bool in = false;
    for (const auto& l : Lines(text)) {
        if (in && (l.starts_with("[") || l.starts_with(";[") || l == kEndLine)) break;
        if (in) out.push_back(l);
        if (l == title) in = true;
    }
    return out;
}

// SectionLines with the title line in front; empty when it is absent.
inline std::vector<std::string> SectionWithTitle(const std::string& text, const std::string& title) {
    const std::vector<std::string> all = Lines(text);
    if (std::find(all.begin(), all.end(), title) == all.end()) return {};
    std::vector<std::string> out{title};
    for (auto& l : SectionLines(text, title)) out.push_back(l);
    return out;
}

// The lines from the title line (included) to the end of the text, the
// export's end line left out; empty when the title is absent.
inline std::vector<std::string> LinesFrom(const std::string& text, const std::string& title) {
    const std::vector<std::string> lines = Lines(text);
    auto at = std::find(lines.begin(), lines.end(), title);
    auto end = lines.end();
    if (end != at && *(end - 1) == kEndLine) --end;
    return at == lines.end() ? std::vector<std::string>{} : std::vector<std::string>(at, end);
}

// The text of the section titled `title`, title line included, up to the
// next title or export-group comment; empty when it is absent.
inline std::string SectionText(const std::string& text, const std::string& title) {
    const auto b = text.find(title + "\r\n");
    if (b == std::string::npos) return {};
    const auto e = std::min({text.find("\r\n[", b), text.find("\r\n;[", b), text.find("\r\n;{End of text}\r\n", b)});
    return e == std::string::npos ? text.substr(b) : text.substr(b, e + 2 - b);
}

inline bool SameBytes(const void* a, const void* b, std::size_t n) { return std::memcmp(a, b, n) == 0; }
