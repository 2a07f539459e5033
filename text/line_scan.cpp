#include "text/line_scan.h"

#include <atomic>
#include <cstring>

#if defined(__x86_64__) || defined(_M_X64)
#define LINE_SCAN_X86 1
#include <immintrin.h>
#elif defined(__aarch64__)
#define LINE_SCAN_NEON 1
#include <arm_neon.h>
#endif

namespace line_scan {

BlockMasks ScanPlain(const char* p) {
    BlockMasks m;
    for (unsigned i = 0; i < 64; ++i) {
        const std::uint64_t bit = std::uint64_t{1} << i;
        if (p[i] == '\r' || p[i] == '\n') m.breaks |= bit;
        if (p[i] == '=') m.equals |= bit;
    }
    return m;
}

namespace {

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
constexpr std::uint64_t kOnes = 0x0101010101010101ull;

// The high bit of each byte of w that is zero, and no other bit: adding
// 0x7F to the low seven bits of a byte sets its high bit exactly when they
// are not all zero, with no carry into the next byte.
std::uint64_t ZeroBytes(std::uint64_t w) {
    return ~(((w & kLow7) + kLow7) | w | kLow7);
}

// The high bits of the eight bytes gathered into bits 0..7, byte 0 (the
// first in memory) in bit 0.
unsigned Gather(std::uint64_t high) {
    return static_cast<unsigned>(((high >> 7) * 0x0102040810204080ull) >> 56);
}

}  // namespace

BlockMasks ScanWord(const char* p) {
    BlockMasks m;
    for (unsigned i = 0; i < 64; i += 8) {
        std::uint64_t w;
        std::memcpy(&w, p + i, 8);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
        w = __builtin_bswap64(w);  // the first byte in memory as the low one
#endif
        const std::uint64_t brk = ZeroBytes(w ^ (kOnes * '\r')) | ZeroBytes(w ^ (kOnes * '\n'));
        const std::uint64_t eq = ZeroBytes(w ^ (kOnes * '='));
        m.breaks |= std::uint64_t{Gather(brk)} << i;
        m.equals |= std::uint64_t{Gather(eq)} << i;
    }
    return m;
}

namespace {

#ifdef LINE_SCAN_X86
BlockMasks ScanSse2(const char* p) {
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), is = _mm_set1_epi8('=');
    BlockMasks m;
    for (unsigned i = 0; i < 64; i += 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        const auto brk = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_cmpeq_epi8(v, lf))));
        const auto eq = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, is)));
        m.breaks |= std::uint64_t{brk} << i;
        m.equals |= std::uint64_t{eq} << i;
    }
    return m;
}

#if defined(__GNUC__)
#define LINE_SCAN_AVX2 1
__attribute__((target("avx2"))) BlockMasks ScanAvx2(const char* p) {
    const __m256i cr = _mm256_set1_epi8('\r'), lf = _mm256_set1_epi8('\n'), is = _mm256_set1_epi8('=');
    const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    const auto breaksA = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(a, cr), _mm256_cmpeq_epi8(a, lf))));
    const auto breaksB = static_cast<std::uint32_t>(
        _mm256_movemask_epi8(_mm256_or_si256(_mm256_cmpeq_epi8(b, cr), _mm256_cmpeq_epi8(b, lf))));
    const auto equalsA = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(a, is)));
    const auto equalsB = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(b, is)));
    BlockMasks m;
    m.breaks = breaksA | std::uint64_t{breaksB} << 32;
    m.equals = equalsA | std::uint64_t{equalsB} << 32;
    return m;
}
#endif
#endif

#ifdef LINE_SCAN_NEON
// The lanes of four compares (0xFF or 0) as 64 bits, lane i in bit i.
std::uint64_t NeonMask(uint8x16_t a, uint8x16_t b, uint8x16_t c, uint8x16_t d) {
    static const std::uint8_t kBits[16] = {1, 2, 4, 8, 16, 32, 64, 128, 1, 2, 4, 8, 16, 32, 64, 128};
    const uint8x16_t bits = vld1q_u8(kBits);
    uint8x16_t ab = vpaddq_u8(vandq_u8(a, bits), vandq_u8(b, bits));
    uint8x16_t cd = vpaddq_u8(vandq_u8(c, bits), vandq_u8(d, bits));
    uint8x16_t all = vpaddq_u8(ab, cd);
    all = vpaddq_u8(all, all);
    return vgetq_lane_u64(vreinterpretq_u64_u8(all), 0);
}

BlockMasks ScanNeon(const char* p) {
    const auto* q = reinterpret_cast<const std::uint8_t*>(p);
    const uint8x16_t cr = vdupq_n_u8('\r'), lf = vdupq_n_u8('\n'), is = vdupq_n_u8('=');
    uint8x16_t v[4];
    for (int i = 0; i < 4; ++i) v[i] = vld1q_u8(q + 16 * i);
    auto brk = [&](uint8x16_t x) { return vorrq_u8(vceqq_u8(x, cr), vceqq_u8(x, lf)); };
    auto eq = [&](uint8x16_t x) { return vceqq_u8(x, is); };
    BlockMasks m;
    m.breaks = NeonMask(brk(v[0]), brk(v[1]), brk(v[2]), brk(v[3]));
    m.equals = NeonMask(eq(v[0]), eq(v[1]), eq(v[2]), eq(v[3]));
    return m;
}
#endif

using ScanFn = BlockMasks (*)(const char*);

struct Best {
    ScanFn fn;
    const char* name;
};

Best Choose() {
#ifdef LINE_SCAN_X86
#ifdef LINE_SCAN_AVX2
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) return {ScanAvx2, "AVX2"};
#endif
    return {ScanSse2, "SSE2"};
#elif defined(LINE_SCAN_NEON)
    return {ScanNeon, "NEON"};
#else
    return {ScanWord, "word"};
#endif
}

// The first scan chooses the form for every later one; a race between two
// first scans chooses the same form twice.
BlockMasks ChooseAndScan(const char* p);
std::atomic<ScanFn> best{ChooseAndScan};

BlockMasks ChooseAndScan(const char* p) {
    const ScanFn fn = Choose().fn;
    best.store(fn, std::memory_order_relaxed);
    return fn(p);
}

}  // namespace

BlockMasks ScanBest(const char* p) { return best.load(std::memory_order_relaxed)(p); }
const char* BestName() { return Choose().name; }

}  // namespace line_scan
