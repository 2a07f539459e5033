// Finds the line breaks (CR, LF) and the "=" signs of a block of text, 64
// bytes at a time, so that a chunk is looked at once however short its
// lines are. The block scan uses the widest vector unit the processor has
// (AVX2, chosen at run time, or SSE2 on x86-64; NEON on ARM; eight bytes at
// a time in a machine word elsewhere); every form gives the same masks as
// the byte-at-a-time one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

// Bit i of each mask stands for byte i of a 64-byte block.
struct BlockMasks {
    std::uint64_t breaks = 0;  // CR or LF
    std::uint64_t equals = 0;  // "="
    bool operator==(const BlockMasks&) const = default;
};

// The forms of the block scan. Each reads exactly the 64 bytes at p.
namespace line_scan {
BlockMasks ScanPlain(const char* p);  // a byte at a time: the reference
BlockMasks ScanWord(const char* p);   // eight bytes at a time in a machine word
// The form the processor runs fastest, chosen once; and the name of it.
BlockMasks ScanBest(const char* p);
const char* BestName();
}  // namespace line_scan

// Hands out the line breaks of a buffer in order, with the first "=" before
// each. The buffer must hold 63 readable bytes past its end (their bytes are
// ignored); while a scanner is on it, its bytes must not change (reset it
// after they do).
class LineScanner {
public:
    void reset(const char* base, std::size_t len) {
        base_ = base;
        len_ = len;
        block_ = kNone;
    }
    // The offset of the first CR or LF at or after `from` (at most len), or
    // len; `eq` gets the offset of the first "=" in [from, that), or npos.
    std::size_t next(std::size_t from, std::size_t& eq) {
        eq = std::string_view::npos;
        std::size_t b = from & ~std::size_t{63};
        std::uint64_t keep = ~std::uint64_t{0} << (from & 63);
        for (; b < len_; b += 64, keep = ~std::uint64_t{0}) {
            if (b != block_) load(b);
            const std::uint64_t brk = masks_.breaks & keep;
            const std::uint64_t eqs = masks_.equals & keep;
            const std::uint64_t before = brk ? (brk & (0 - brk)) - 1 : ~std::uint64_t{0};
            if (eq == std::string_view::npos && (eqs & before)) eq = b + static_cast<std::size_t>(__builtin_ctzll(eqs & before));
            if (brk) return b + static_cast<std::size_t>(__builtin_ctzll(brk));
        }
        return len_;
    }

private:
    static constexpr std::size_t kNone = ~std::size_t{0};
    void load(std::size_t b) {
        masks_ = line_scan::ScanBest(base_ + b);
        if (len_ - b < 64) {  // the bytes past the end are not the text's
            const std::uint64_t in = (std::uint64_t{1} << (len_ - b)) - 1;
            masks_.breaks &= in;
            masks_.equals &= in;
        }
        block_ = b;
    }
    const char* base_ = nullptr;
    std::size_t len_ = 0;
    std::size_t block_ = kNone;
    BlockMasks masks_;
};
