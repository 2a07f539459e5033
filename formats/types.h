// Byte-exact building blocks shared by every Kaldur record.
//
// All records are packed (no padding) and little-endian, exactly as Kaldur
// writes them. Multi-byte fields are plain integers: the program only builds
// for little-endian hosts, which the assertion below enforces.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

static_assert(std::endian::native == std::endian::little,
              "Kaldur records are little-endian; this host is not");

#pragma pack(push, 1)

// A length-prefixed string of capacity N: one length byte 0..N, then the
// characters. Bytes after the last character carry nothing.
template <std::size_t N>
struct PString {
    std::uint8_t len;
    char s[N];

    static constexpr std::size_t capacity = N;
    // The stored text: up to the length byte (limited to the capacity) or the
    // first NUL byte, whichever comes first.
    std::string_view view() const {
        std::size_t n = len < N ? len : N;
        for (std::size_t i = 0; i < n; ++i)
            if (s[i] == '\0') return {s, i};
        return {s, n};
    }
};

// FidoNet address; zone 0 means "no address".
struct NetAddress {
    std::uint16_t Zone;
    std::uint16_t Net;
    std::uint16_t Node;
    std::uint16_t Point;
};

// 256 groups, bit g mod 8 of byte g div 8, lowest bit first.
struct GroupSet {
    std::uint8_t bits[32];
};

// Money amount in the 6-byte real format (exponent biased by 129).
struct Real6 {
    std::uint8_t b[6];
};

// One export system of a database record.
struct ExportEntry {
    NetAddress Address;
    std::uint8_t Status;
};

#pragma pack(pop)

static_assert(sizeof(PString<60>) == 61);
static_assert(sizeof(NetAddress) == 8);
static_assert(sizeof(GroupSet) == 32);
static_assert(sizeof(Real6) == 6);
static_assert(sizeof(ExportEntry) == 9);
static_assert(offsetof(ExportEntry, Status) == 8);

// ExportArray: the 255 export systems every echo-like record can hold.
inline constexpr int kMaxExportSystems = 255;
