#include "store/crc32.h"

#include <gtest/gtest.h>

#include "platform/fs.h"
#include "store/changed.h"
#include "tests/support/test_env.h"

#include <string>
#include <vector>

// Known values of the zlib CRC-32, and the same sums fed in odd blocks,
// which cross the eight-byte steps at every offset.
TEST(Crc32, KnownVectors) {
    struct Case {
        std::string data;
        std::uint32_t crc;
    };
    const Case cases[] = {
        {"", 0x00000000u},
        {"a", 0xE8B7BE43u},
        {"123456789", 0xCBF43926u},
        {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
        {std::string(32, '\0'), 0x190A55ADu},
        {std::string(32, '\xFF'), 0xFF6CAB0Bu},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Crc32(0, c.data.data(), c.data.size()), c.crc) << c.data.size() << " bytes";
        for (std::size_t step = 1; step <= 9; ++step) {
            Crc32Sum sum;
            for (std::size_t at = 0; at < c.data.size(); at += step)
                sum.add(c.data.data() + at, std::min(step, c.data.size() - at));
            EXPECT_EQ(sum.crc(), c.crc) << "blocks of " << step;
            EXPECT_EQ(sum.size(), c.data.size());
        }
    }
}

// Blocks summed apart and combined give the sum of the whole, an empty
// block on either side included.
TEST(Crc32, CombinedBlocksGiveTheWhole) {
    const std::string data = "The quick brown fox jumps over the lazy dog, twice over: the quick brown fox.";
    const std::uint32_t whole = Crc32(0, data.data(), data.size());
    for (std::size_t cut = 0; cut <= data.size(); ++cut) {
        Crc32Sum sum;
        sum.add(data.data(), cut);
        sum.addSum(Crc32(0, data.data() + cut, data.size() - cut), data.size() - cut);
        EXPECT_EQ(sum.crc(), whole) << "cut at " << cut;
        EXPECT_EQ(sum.size(), data.size());
    }
}

// A long buffer against the byte-at-a-time definition.
TEST(Crc32, LongBufferMatchesBitwiseDefinition) {
    std::vector<unsigned char> data(100003);
    std::uint32_t x = 12345;
    for (auto& b : data) b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 16);
    std::uint32_t c = 0xFFFFFFFFu;
    for (unsigned char b : data) {
        c ^= b;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
    }
    EXPECT_EQ(Crc32(0, data.data(), data.size()), ~c);
}

// Every length up to a few blocks of 64, at every start within 16 bytes,
// against the byte-at-a-time definition: the folding of long blocks, its
// end in blocks of 16 and the bytes after them.
TEST(Crc32, EveryShortLengthAndStartMatchesBitwiseDefinition) {
    std::vector<unsigned char> data(16 + 300);
    std::uint32_t x = 27;
    for (auto& b : data) b = static_cast<unsigned char>((x = x * 1103515245u + 12345u) >> 16);
    for (std::size_t start = 0; start < 16; ++start) {
        std::uint32_t c = 0xFFFFFFFFu;
        for (std::size_t n = 0; n <= 300; ++n) {
            ASSERT_EQ(Crc32(0, data.data() + start, n), ~c) << n << " bytes from " << start;
            c ^= data[start + n];
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
    }
}

// A file large enough to be summed on several threads gives the sum of
// its bytes read in one piece.
TEST(Crc32, ALargeFileSummedInBlocksGivesTheWholeSum) {
    TempDir dir;
    std::string bytes((9u << 20) + 123, '\0');
    std::uint32_t x = 99;
    for (char& c : bytes) c = static_cast<char>((x = x * 1103515245u + 12345u) >> 24);
    dir.write("BIG.FIX", bytes);
    RealFs fs(dir.path().string());
    const auto f = Fingerprint(fs, dir.file("BIG.FIX"), "BIG.FIX");
    ASSERT_TRUE(f.has_value());
    EXPECT_EQ(f->size, bytes.size());
    EXPECT_EQ(f->crc, Crc32(0, bytes.data(), bytes.size()));
}
