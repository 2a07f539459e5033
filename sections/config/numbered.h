// Helpers for the sections whose keys carry a number ("Aka  3",
// "Origin 12", "Phone 2"), and the codec of
// keys that a section accepts but does not store.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>
#include <string_view>

#include "text/keytable.h"
#include "text/line_reader.h"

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
inline std::string KeyAsWritten(const LineReader& in) {
    if (in.szScndKey.empty()) return std::string(in.szKey);
    return std::string(in.szKey) + " " + std::string(in.szScndKey);
}

// A run of `count` quoted strings lying back to back in the record, the
// first at the entry's field and each as wide as it, under one word and a
// number 1 to count: "Phone 1" to "Phone 3", "String 1" to "String 5". The
// entry's key is the word; the line reader splits the number off, and the
// read picks the string by it. A number outside 1 to count stores nothing
// and is reported, naming the kind of string (`noun`). Strings are
// upper-cased when the entry has kUpper.
class NumberedStringsCodec final : public KeyCodec {
public:
    constexpr NumberedStringsCodec(unsigned count, const char* noun) : count_(count), noun_(noun) {}
    void write(Run& run, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const override;
    std::string read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState& st) const override;
    // Each number once: the codec tells repeated numbers itself.
    bool repeats() const override { return true; }

private:
    unsigned count_;
    const char* noun_;
};

// A key the section accepts but has no field for: its line counts as a
// change, stores nothing and is reported with `why`; it is never written.
class NotStoredCodec final : public KeyCodec {
public:
    explicit constexpr NotStoredCodec(const char* why) : why_(why) {}
    void write(Run&, TextOut&, const KeyDef&, const LineKey&, const void*) const override {}
    std::string read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState& st) const override;
    bool repeats() const override { return true; }

private:
    const char* why_;
};
