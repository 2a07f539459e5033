// Fuzzes the fast line scan against the plain one: for any bytes, every
// form of the block scan gives the masks of the byte-at-a-time scan, and the
// scanner hands out the line breaks and "=" signs a plain walk finds, from
// the start of each line and from any offset the input's first byte names.
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "text/line_scan.h"

namespace {

// The first CR or LF at or after `from` in [0, n), or n; `eq` the first "="
// in between, or npos.
std::size_t PlainNext(const char* p, std::size_t n, std::size_t from, std::size_t& eq) {
    eq = std::string_view::npos;
    for (; from < n && p[from] != '\r' && p[from] != '\n'; ++from)
        if (p[from] == '=' && eq == std::string_view::npos) eq = from;
    return from;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::size_t start = size > 0 ? data[0] : 0;
    // The text with 63 bytes after it that are not its own: marks there
    // must be ignored.
    std::vector<char> buf(size + 64, '\n');
    if (size > 0) std::memcpy(buf.data(), data, size);
    const char* p = buf.data();

    for (std::size_t b = 0; b < size; b += 64) {
        const BlockMasks plain = line_scan::ScanPlain(p + b);
        if (!(line_scan::ScanWord(p + b) == plain) || !(line_scan::ScanBest(p + b) == plain)) __builtin_trap();
    }

    LineScanner scan;
    scan.reset(p, size);
    for (std::size_t from = 0; from <= size;) {
        std::size_t eq, wantEq;
        const std::size_t brk = scan.next(from, eq);
        if (brk != PlainNext(p, size, from, wantEq) || eq != wantEq) __builtin_trap();
        from = brk + 1;
    }
    if (start <= size) {
        std::size_t eq, wantEq;
        if (scan.next(start, eq) != PlainNext(p, size, start, wantEq) || eq != wantEq) __builtin_trap();
    }
    return 0;
}
