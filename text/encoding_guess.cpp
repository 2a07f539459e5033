#include "text/encoding_guess.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace {

// Whether the n bytes at p are all ASCII.
bool AllAscii(const unsigned char* p, std::size_t n) {
    std::size_t i = 0;
#ifdef __SSE2__
    for (; i + 64 <= n; i += 64) {
        const auto* q = reinterpret_cast<const __m128i*>(p + i);
        const __m128i any = _mm_or_si128(_mm_or_si128(_mm_loadu_si128(q), _mm_loadu_si128(q + 1)),
                                         _mm_or_si128(_mm_loadu_si128(q + 2), _mm_loadu_si128(q + 3)));
        if (_mm_movemask_epi8(any) != 0) return false;
    }
#endif
    for (; i < n; ++i)
        if (p[i] & 0x80) return false;
    return true;
}

}  // namespace

void EncodingGuess::endOfText(long lastLine) {
    if (seqNeed_ != 0 && enc.invalidLine == 0) enc.invalidLine = lastLine;
    seqNeed_ = 0;
}

// After a bad byte it goes on from the next one, so that a tree prefix
// later in the text is still seen.
void EncodingGuess::look(const char* bytes, std::size_t from, std::size_t n, std::uint64_t at, LineOfByte lineOf,
                         const void* owner) {
    if (at + n <= scannedTo) return;
    if (scannedTo > at + from) from = static_cast<std::size_t>(scannedTo - at);
    scannedTo = at + n;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    auto lineAt = [&](std::size_t i) { return lineOf ? lineOf(owner, i) : -1L; };
    auto bad = [&](std::size_t i) {
        if (enc.invalidLine == 0) enc.invalidLine = lineAt(i);
    };
    for (std::size_t i = from; i < n;) {
        // Nothing more to learn once an invalid sequence is met in a text
        // that is UTF-8 whatever follows.
        if (enc.invalidLine != 0 && (forcedUtf8_ || enc.byteOrderMark)) return;
        if (seqNeed_ == 0) {
            // ASCII, 64 bytes at a time while there is nothing else.
            while (i + 64 <= n && AllAscii(p + i, 64)) i += 64;
            while (i + 8 <= n) {  // then eight bytes at a time
                std::uint64_t w;
                std::memcpy(&w, p + i, 8);
                if (w & 0x8080808080808080ull) break;
                i += 8;
            }
            if (i == n) break;
            const unsigned char b = p[i];
            if (b < 0x80) { ++i; continue; }
            if ((b & 0xE0) == 0xC0) { seqCp_ = b & 0x1Fu; seqLen_ = 2; }
            else if ((b & 0xF0) == 0xE0) { seqCp_ = b & 0x0Fu; seqLen_ = 3; }
            else if ((b & 0xF8) == 0xF0) { seqCp_ = b & 0x07u; seqLen_ = 4; }
            else { bad(i++); continue; }
            seqNeed_ = seqLen_ - 1;
            ++i;
            continue;
        }
        const unsigned char b = p[i];
        if ((b & 0xC0) != 0x80) {  // the sequence ends early; b starts afresh
            seqNeed_ = 0;
            bad(i);
            continue;
        }
        seqCp_ = (seqCp_ << 6) | (b & 0x3Fu);
        ++i;
        if (--seqNeed_ != 0) continue;
        // Overlong forms and surrogates are not valid UTF-8.
        static const std::uint32_t kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        if (seqCp_ < kMin[seqLen_] || seqCp_ > 0x10FFFF || (seqCp_ >= 0xD800 && seqCp_ <= 0xDFFF)) {
            bad(i - 1);
            continue;
        }
        enc.utf8Characters = true;
        if ((seqCp_ == 0x251C || seqCp_ == 0x2514) && enc.treePrefixLine == 0) enc.treePrefixLine = lineAt(i - 1);
    }
}
