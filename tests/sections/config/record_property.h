// The whole-record property of the main configuration: a SETUP.FIX whose
// carried fields hold random values, each within what its key's import
// accepts, exported and imported again over a different record, comes back
// with every carried field as exported and every field no section carries as
// the record it was imported over held it.
//
// Each family of main-configuration sections adds a filler for the fields
// its sections carry, in its own test file, at namespace scope:
//
//   void FillPaths(KALDURcfg& cfg, RecordRandom& rnd, const TempDir& dir) { ... }
//   const bool kPathsFiller = AddRecordFiller({"Pathnames, Filenames", FillPaths});
//
// A filler must produce only values that survive the text (a flag is 0 or 1,
// a number lies inside its limits, an upper-cased string has no a to z, a
// path exists in `dir`, and so on). Carried fields that no filler claims
// hold zeros, so a section whose import cannot carry a zero through needs
// its filler for this property to hold.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "formats/kaldurcfg.h"
#include "tests/support/test_env.h"

class RecordRandom {
public:
    explicit RecordRandom(std::uint32_t seed) : gen_(seed) {}

    std::mt19937& gen() { return gen_; }
    long long between(long long lo, long long hi) {
        return std::uniform_int_distribution<long long>(lo, hi)(gen_);
    }
    std::uint8_t flag() { return static_cast<std::uint8_t>(between(0, 1)); }
    void bytes(void* p, std::size_t n) {
        auto* b = static_cast<std::uint8_t*>(p);
        for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(between(0, 255));
    }

    // One character a quoted value carries: blanks and double quotes often
    // (they test the trimming and the quote removal), otherwise any byte
    // from 0x20 to 0xFF. `upper`: no lower-case letters, for the strings the
    // import upper-cases.
    char textChar(bool upper = false) {
        const long long pick = between(0, 7);
        char c = pick == 0 ? ' ' : pick == 1 ? '"' : static_cast<char>(between(0x20, 0xFF));
        if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return c;
    }
    // A length-prefixed string of 0 to N (at least `minLen`) such characters,
    // the bytes after them zero as the import leaves them.
    template <std::size_t N>
    void text(PString<N>& f, bool upper = false, std::size_t minLen = 0) {
        std::string s(static_cast<std::size_t>(between(static_cast<long long>(minLen), N)), ' ');
        for (char& c : s) c = textChar(upper);
        SetP(f, s);
    }
    // Random runs of groups, single groups and pairs among them.
    void groups(GroupSet& g) {
        for (auto& b : g.bits) b = 0;
        for (long long runs = between(0, 6); runs > 0; --runs) {
            const long long first = between(0, 255);
            const long long last = std::min<long long>(255, first + between(0, 4) * between(0, 4));
            for (long long i = first; i <= last; ++i)
                g.bits[i / 8] = static_cast<std::uint8_t>(g.bits[i / 8] | (1u << (i % 8)));
        }
    }
    NetAddress address() {
        return NetAddress{static_cast<std::uint16_t>(between(1, 65535)), static_cast<std::uint16_t>(between(0, 65535)),
                          static_cast<std::uint16_t>(between(0, 65535)),
                          static_cast<std::uint16_t>(between(0, 1) ? between(1, 65535) : 0)};
    }

private:
    std::mt19937 gen_;
};

struct RecordFiller {
    const char* sections;  // named in failure messages
    void (*fill)(KALDURcfg& cfg, RecordRandom& rnd, const TempDir& dir);
    // Parts of carried fields that no key carries (bits without a key, say)
    // keep what the record imported over held: copy them from `loaded`.
    void (*keepLoaded)(KALDURcfg& expected, const KALDURcfg& loaded) = nullptr;
    // Export groups beyond "Main configuration" (bit 1) that write the fields.
    std::int32_t exportBits = 0;
};

// Registers a filler; returns true so that it can initialise a constant.
bool AddRecordFiller(const RecordFiller& filler);
