#include "store/crc32.h"

#include <array>
#include <cstring>

namespace {

// Slicing by 8: table k gives the CRC of a byte followed by k zero bytes,
// so eight bytes are folded in with eight look-ups and no data-dependent
// branch, about eight times the speed of the byte-wise loop.
using Tables = std::array<std::array<std::uint32_t, 256>, 8>;

constexpr Tables MakeTables() {
    Tables t{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (std::uint32_t i = 0; i < 256; ++i)
        for (std::size_t k = 1; k < 8; ++k) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}
constexpr Tables kTables = MakeTables();

}  // namespace

std::uint32_t Crc32(std::uint32_t crc, const void* data, std::size_t n) {
    const auto* p = static_cast<const unsigned char*>(data);
    std::uint32_t c = ~crc;
    // The eight bytes are taken as two little-endian words whatever the
    // host's byte order.
    auto le32 = [](const unsigned char* q) {
        return std::uint32_t{q[0]} | std::uint32_t{q[1]} << 8 | std::uint32_t{q[2]} << 16 | std::uint32_t{q[3]} << 24;
    };
    for (; n >= 8; n -= 8, p += 8) {
        const std::uint32_t lo = le32(p) ^ c, hi = le32(p + 4);
        c = kTables[7][lo & 0xFF] ^ kTables[6][(lo >> 8) & 0xFF] ^ kTables[5][(lo >> 16) & 0xFF] ^
            kTables[4][lo >> 24] ^ kTables[3][hi & 0xFF] ^ kTables[2][(hi >> 8) & 0xFF] ^
            kTables[1][(hi >> 16) & 0xFF] ^ kTables[0][hi >> 24];
    }
    for (; n > 0; --n, ++p) c = kTables[0][(c ^ *p) & 0xFF] ^ (c >> 8);
    return ~c;
}

namespace {

// Polynomials over GF(2) modulo the CRC's, in its reflected form: bit 31
// is x^0.
std::uint32_t MultModP(std::uint32_t a, std::uint32_t b) {
    std::uint32_t m = 1u << 31, p = 0;
    for (;;) {
        if (a & m) {
            p ^= b;
            if ((a & (m - 1)) == 0) break;
        }
        m >>= 1;
        b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return p;
}

// x^(2^k) modulo the polynomial, for k = 0 .. 31.
struct PowersOfX {
    std::uint32_t p[32];
    PowersOfX() {
        p[0] = 1u << 30;  // x^1
        for (int k = 1; k < 32; ++k) p[k] = MultModP(p[k - 1], p[k - 1]);
    }
};

// x^(n * 2^k) modulo the polynomial.
std::uint32_t XPowModP(std::uint64_t n, unsigned k) {
    static const PowersOfX powers;
    std::uint32_t p = 1u << 31;  // x^0
    for (; n != 0; n >>= 1, ++k)
        if (n & 1) p = MultModP(powers.p[k & 31], p);
    return p;
}

}  // namespace

std::uint32_t Crc32Combine(std::uint32_t first, std::uint32_t second, std::uint64_t secondLength) {
    // Appending n bytes multiplies the first CRC by x^(8n).
    return MultModP(XPowModP(secondLength, 3), first) ^ second;
}
