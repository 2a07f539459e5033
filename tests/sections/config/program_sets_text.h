// Helpers for the tests of the archiver, external program, program option,
// global and log option sections: export a configuration and pick sections
// out of the text, import a text and read the configuration back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/kaldurcfg.h"
#include "tests/support/test_env.h"

namespace program_sets {

inline constexpr char kSw[] = "\xC3\xC4" "Switches";   // "├─Switches"
inline constexpr char kLastSw[] = "\xC0\xC4" "Switches";  // "└─Switches"
inline constexpr char kBanner[] = "\xC0\xC4" "Banner";
inline constexpr char kTicArc[] = "\xC0\xC4" "TIC arc";
inline constexpr char kOffset[] = "\xC0\xC4" "Offset";

// The lines of the section titled `title` (title line included), up to the
// next title or comment line or the end; empty when the text has no such
// title.
inline std::vector<std::string> SectionLines(const std::string& text, const std::string& title) {
    std::vector<std::string> out;
    bool in = false;
    for (const std::string& l : Lines(text)) {
        if (!l.empty() && l[0] == ';' && in) break;
        if (!l.empty() && l[0] == '[') {
            if (in) break;
            in = (l == title);
        }
        if (in) out.push_back(l);
    }
    return out;
}

// The sections whose titles are given, in that order, as one importable text.
inline std::string OnlySections(const std::string& text, const std::vector<std::string>& titles) {
    std::string s;
    for (const std::string& t : titles)
        for (const std::string& l : SectionLines(text, t)) s += l + "\r\n";
    return s;
}

inline RunResult Export(const TempDir& dir, const KALDURcfg& cfg) {
    dir.writeSetup(cfg);
    return RunIn(dir, {"KALDUR.INI", "EXPORT:1"});
}
inline std::string Exported(const TempDir& dir, const KALDURcfg& cfg) {
    RunResult r = Export(dir, cfg);
    EXPECT_EQ(r.code, 0) << r.err;
    return dir.read("KALDUR.INI");
}

// Imports `text` over a SETUP.FIX holding `cfg`.
inline RunResult Import(const TempDir& dir, const KALDURcfg& cfg, const std::string& text) {
    dir.writeSetup(cfg);
    dir.write("KALDUR.INI", text);
    return RunIn(dir, {"KALDUR.INI", "IMPORT"});
}

// Exports a record that `fill` makes, imports the sections `titles` of the
// text over a second record that `fill` makes, and expects the first
// record back, without a message.
template <class Fill>
void ExpectSectionsRoundTrip(Fill fill, const std::vector<std::string>& titles) {
    TempDir dir;
    KALDURcfg cfg{};
    fill(cfg);
    const std::string text = OnlySections(Exported(dir, cfg), titles);
    KALDURcfg other{};
    fill(other);
    const RunResult r = Import(dir, other, text);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const KALDURcfg got = dir.readSetup();
    EXPECT_EQ(std::memcmp(&got, &cfg, sizeof got), 0);
}

inline std::string Str(const auto& pstring) { return std::string(pstring.view()); }

// Random text of n characters that the text file carries unchanged: no
// line breaks, no NUL; quotes and blanks at either end are allowed.
inline std::string RandomText(std::mt19937& rng, std::size_t n, bool upper = false) {
    std::uniform_int_distribution<int> ch(32, 254);
    std::string s;
    while (s.size() < n) {
        int c = ch(rng);
        if (c == 127) continue;
        if (upper && c >= 'a' && c <= 'z') c -= 32;
        s += static_cast<char>(c);
    }
    return s;
}
template <std::size_t N>
void FillRandom(std::mt19937& rng, PString<N>& f, std::size_t limit = N, bool upper = false) {
    std::uniform_int_distribution<std::size_t> len(0, limit);
    SetP(f, RandomText(rng, len(rng), upper));
}

inline std::vector<std::string> Titles(const char* form) {
    std::vector<std::string> t;
    for (const char* s : {"ARC", "ARJ", "LHA", "PAK", "ZIP", "SQZ", "7", "8", "9", "10",
                          "SCAN", "EAC", "GUS", "Editor"})
        t.push_back(std::string("[") + s + form + "]");
    return t;
}

}  // namespace program_sets
