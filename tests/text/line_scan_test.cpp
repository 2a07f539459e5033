#include "text/line_scan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

// Every byte value at every position of a block of near misses: each form
// of the scan gives the masks of the plain one, and those name exactly the
// CR, LF and "=" bytes.
TEST(LineScanTest, EveryFormMarksExactlyTheBreaksAndEquals) {
    const char* forms[] = {"plain", "word", "best"};
    BlockMasks (*scans[])(const char*) = {line_scan::ScanPlain, line_scan::ScanWord, line_scan::ScanBest};
    for (const char filler : {'\0', '\x0C', '\x8D', '<', '\xFF'}) {
        for (unsigned at = 0; at < 64; ++at) {
            for (unsigned v = 0; v < 256; ++v) {
                char block[64];
                std::memset(block, filler, sizeof block);
                block[at] = static_cast<char>(v);
                block[(at + 17) % 64] = '=';  // a second mark, so that lanes do not spill into each other
                BlockMasks want;
                for (unsigned i = 0; i < 64; ++i) {
                    if (block[i] == '\r' || block[i] == '\n') want.breaks |= std::uint64_t{1} << i;
                    if (block[i] == '=') want.equals |= std::uint64_t{1} << i;
                }
                for (std::size_t f = 0; f < std::size(scans); ++f)
                    ASSERT_EQ(scans[f](block), want) << forms[f] << " byte " << v << " at " << at;
            }
        }
    }
    EXPECT_NE(std::string(line_scan::BestName()), "");
}

// The scanner over texts whose ends fall anywhere in a block, with breaks
// and "=" in the bytes past the end: from every offset, the next break and
// the first "=" before it, as a plain walk finds them.
TEST(LineScanTest, ScannerFindsWhatAPlainWalkFinds) {
    std::mt19937 rng(27);
    const char alphabet[] = "ab =\r\n";
    for (std::size_t len : {0u, 1u, 63u, 64u, 65u, 130u, 700u}) {
        std::vector<char> buf(len + 64);
        for (char& c : buf) c = alphabet[rng() % 6];
        // Sparse breaks too, so that a line runs over several blocks.
        if (len > 200)
            for (std::size_t i = 0; i < len; ++i)
                if (buf[i] == '\r' || buf[i] == '\n') buf[i] = 'x';
        LineScanner scan;
        scan.reset(buf.data(), len);
        for (std::size_t from = 0; from <= len; ++from) {
            std::size_t want = from, wantEq = std::string_view::npos;
            for (; want < len && buf[want] != '\r' && buf[want] != '\n'; ++want)
                if (buf[want] == '=' && wantEq == std::string_view::npos) wantEq = want;
            std::size_t eq;
            ASSERT_EQ(scan.next(from, eq), want) << len << " from " << from;
            ASSERT_EQ(eq, wantEq) << len << " from " << from;
        }
    }
}

}  // namespace
