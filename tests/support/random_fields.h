// Test support: random values for the round-trip tests, all drawn from one
// seeded generator so that a failing round comes back the same every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <random>
#include <string>

#include "tests/support/test_env.h"

class RandomFields {
public:
    explicit RandomFields(std::uint32_t seed) : rng_(seed) {}

    int between(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }

    // minLen..cap printable ASCII characters (blank to tilde); a to z made
    // upper case when `upper`, as the import stores upper-cased fields.
    std::string printable(std::size_t cap, bool upper, std::size_t minLen = 0) {
        std::string s(static_cast<std::size_t>(between(static_cast<int>(minLen), static_cast<int>(cap))), ' ');
        for (char& c : s) {
            c = static_cast<char>(between(0x20, 0x7E));
            if (upper && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        }
        return s;
    }
    // The field set to printable text of up to its capacity.
    template <std::size_t N>
    void printable(PString<N>& f, bool upper, std::size_t minLen = 0) {
        SetP(f, printable(N, upper, minLen));
    }

    // Up to cap bytes that a text line can carry: printable ASCII (blanks and
    // quotes included) or bytes above 0x7F; with `upper`, a to z are drawn
    // again, since upper-cased fields never hold them.
    std::string lineText(std::size_t cap, bool upper) {
        std::string s(static_cast<std::size_t>(between(0, static_cast<int>(cap))), ' ');
        for (char& ch : s) {
            do ch = static_cast<char>(between(0, 1) ? between(0x20, 0x7E) : between(0x80, 0xFF));
            while (upper && ch >= 'a' && ch <= 'z');
        }
        return s;
    }

private:
    std::mt19937 rng_;
};
