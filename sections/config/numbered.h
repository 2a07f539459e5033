// Helpers for the sections whose keys carry a number ("Aka  3",
// "Origin 12") and for the exact-case sections, shared by the address,
// site, AKA matching, domain and origin modules.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "driver/line_reader.h"

// "%s %2u": the number right-aligned in two places, so numbers below 10
// follow the word after two blanks. The line reader hands the word back as
// the key and the digits as the key number.
inline std::string NumberedKey(std::string_view word, unsigned n) {
    char num[16];
    std::snprintf(num, sizeof num, " %2u", n);
    return std::string(word) + num;
}

// The key of the current line as messages name it: the word and, when the
// line had one, its number ("Aka 41").
inline std::string LineKey(const LineReader& in) {
    if (in.szScndKey.empty()) return in.szKey;
    return in.szKey + " " + in.szScndKey;
}

// The warning text for a key that matches no name of an exact-case section.
// When it would match ignoring letter case, the message says how the key
// must be written, since that is the likely mistake.
inline std::string UnknownExactKey(const LineReader& in, std::initializer_list<const char*> names) {
    std::string msg = LineKey(in) + ": unknown key, ignored";
    for (const char* name : names)
        if (equalsNoCase(in.szKey, name)) {
            msg += " (keys of this section are case-sensitive: write \"";
            msg += name;
            msg += "\")";
            break;
        }
    return msg;
}
