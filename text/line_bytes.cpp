#include "text/line_bytes.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

std::size_t CountBreaks(const char* p, const char* e, bool prevCR) {
    if (p == e) return 0;
    std::size_t n = (*p == '\r') + (*p == '\n' && !prevCR);
    ++p;  // from here on the byte before each one is in the buffer
#ifdef __SSE2__
    // Sixteen bytes at a time: each lane counts its breaks in a byte, added
    // up across lanes before it can overflow.
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n'), zero = _mm_setzero_si128();
    while (e - p >= 16) {
        std::size_t blocks = static_cast<std::size_t>(e - p) / 16;
        if (blocks > 255) blocks = 255;
        __m128i acc = zero;
        for (std::size_t b = 0; b < blocks; ++b, p += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
            const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p - 1));
            const __m128i isBreak =
                _mm_or_si128(_mm_cmpeq_epi8(v, cr), _mm_andnot_si128(_mm_cmpeq_epi8(before, cr), _mm_cmpeq_epi8(v, lf)));
            acc = _mm_sub_epi8(acc, isBreak);  // a match is -1
        }
        const __m128i sums = _mm_sad_epu8(acc, zero);
        n += static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) +
             static_cast<std::size_t>(_mm_cvtsi128_si32(_mm_unpackhi_epi64(sums, sums)));
    }
#endif
    for (; p < e; ++p) n += (*p == '\r') | ((*p == '\n') & (p[-1] != '\r'));
    return n;
}

std::string KeyOf(std::string_view line, std::string* number) {
    std::size_t eq = line.find('=');
    std::string key(line.substr(0, eq));
    std::string digits;
    while (!key.empty() && (IsBlank(key.back()) || (key.back() >= '0' && key.back() <= '9'))) {
        if (!IsBlank(key.back())) digits.insert(digits.begin(), key.back());
        key.pop_back();
    }
    if (number) *number = std::move(digits);
    return key;
}
