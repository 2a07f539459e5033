// What an import keeps of the records on disk: the bits no key carries,
// and records of one key paired in their order in the index.
#include "sections/kept_fields.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sections/databases/fechos.h"
#include "sections/registry.h"

namespace {

void SetTag(FileMGRrec& r) {
    r.Name.len = 5;
    std::memcpy(r.Name.s, "fNews", 5);  // one file echo, in any letter case
}

// A record of four bytes: a key's byte 0, its bit 0x01 of byte 1 carried,
// bytes 2 and 3 carried by no key.
const KeyDef kDefs[] = {
    Number("Key", 0, 1, 0, 255),
    Bit("Flag", 1, 1, 0x01),
    Comment(";{Stats}"),
    Ignore("Old"),
};

CarriedBits Bits() {
    CarriedBits b;
    b.carried = CarriedMask(kDefs, 4);
    b.ruled.assign(4, 0);
    b.ruled[3] = 0xF0;  // set by a rule of the import
    return b;
}

TEST(KeptRecordsTest, EachRecordOfAKeyTakesTheNextOneOnDiskInIndexOrder) {
    const CarriedBits bits = Bits();
    EXPECT_EQ(bits.carried, (std::vector<std::uint8_t>{0xFF, 0x01, 0x00, 0x00}));
    KeptRecords kept(bits);
    const std::uint8_t a2[] = {'A', 0xFE, 2, 0x22}, b0[] = {'B', 0xFF, 9, 0x99}, a1[] = {'A', 0x80, 1, 0x11};
    // Added in record order; the index lists a1 before a2.
    kept.add("A", a2, kDefs, {}, 2);
    kept.add("B", b0, kDefs, {}, 0);
    kept.add("A", a1, kDefs, {}, 1);
    kept.seal();
    std::uint8_t first[] = {'A', 0x01, 0, 0x05}, second[] = {'A', 0x00, 0, 0x06}, third[] = {'A', 0, 0, 0};
    ASSERT_TRUE(kept.keep("A", first, kDefs, {}));
    EXPECT_EQ(std::vector<std::uint8_t>(first, first + 4), (std::vector<std::uint8_t>{'A', 0x81, 1, 0x01}));
    ASSERT_TRUE(kept.keep("A", second, kDefs, {}));
    EXPECT_EQ(std::vector<std::uint8_t>(second, second + 4), (std::vector<std::uint8_t>{'A', 0xFE, 2, 0x02}));
    EXPECT_FALSE(kept.keep("A", third, kDefs, {})) << "a third record of the key is new";
    EXPECT_EQ(std::vector<std::uint8_t>(third, third + 4), (std::vector<std::uint8_t>{'A', 0, 0, 0}));
    std::uint8_t c[] = {'C', 0, 0, 0};
    EXPECT_FALSE(kept.keep("C", c, kDefs, {}));
}

}  // namespace

// The file echoes' description, as the registry gives it: the tag names a
// record, Kaldur's statistics and the Attrib2 bits no key shows are not
// carried, and the record's position is set by rule.
TEST(KeptRecordsTest, KeptBytesComeBackExactlyWhateverTheirRunsOfZeros) {
    // A record of 300 bytes whose key is byte 0: the rest is kept, and held
    // with its zeros packed, so that runs of every length (past 127, whose
    // count takes two bytes), lone zeros and a non-zero end must all return.
    constexpr std::size_t kSize = 300;
    const KeyDef defs[] = {Number("Key", 0, 1, 0, 255)};
    CarriedBits bits;
    bits.carried = CarriedMask(defs, kSize);
    bits.ruled.assign(kSize, 0);
    std::vector<std::vector<std::uint8_t>> disk(6, std::vector<std::uint8_t>(kSize, 0));
    for (std::size_t i = 1; i < kSize; ++i) {
        disk[1][i] = static_cast<std::uint8_t>(i | 1);          // no zero at all
        disk[2][i] = i % 2 ? 0 : 0x80;                          // lone zeros
        disk[3][i] = i % 3 ? 0 : static_cast<std::uint8_t>(i);  // pairs of zeros
        disk[4][i] = i < 200 ? 0 : 0xFF;                        // a long run, then a non-zero end
    }
    disk[5][kSize - 1] = 7;  // one byte at the very end
    KeptRecords kept(bits);
    for (std::size_t k = 0; k < disk.size(); ++k) {
        disk[k][0] = static_cast<std::uint8_t>('a' + k);
        kept.add(std::string(1, static_cast<char>('a' + k)), disk[k].data(), defs, {}, static_cast<std::uint32_t>(k));
    }
    kept.seal();
    for (std::size_t k = 0; k < disk.size(); ++k) {
        std::vector<std::uint8_t> rec(kSize, 0x5A);
        rec[0] = 'K';
        ASSERT_TRUE(kept.keep(std::string(1, static_cast<char>('a' + k)), rec.data(), defs, {}));
        EXPECT_EQ(rec[0], 'K') << "record " << k << ": the carried byte is the text's";
        EXPECT_TRUE(std::equal(rec.begin() + 1, rec.end(), disk[k].begin() + 1)) << "record " << k;
    }
}

TEST(KeptRecordsTest, TheFileEchoesCarryTheirKeysAndNotKaldursStatistics) {
    const DatabaseEntry* d = FindDatabase("FAREAS");
    ASSERT_NE(d, nullptr);
    FileMGRrec r{};
    SetTag(r);
    EXPECT_EQ(d->pairKey(&r), "FNEWS");
    const CarriedBits b = d->carried();
    ASSERT_EQ(b.carried.size(), sizeof(FileMGRrec));
    auto at = [&](const std::vector<std::uint8_t>& m, std::size_t off, std::size_t n) {
        return std::vector<std::uint8_t>(m.begin() + static_cast<long>(off), m.begin() + static_cast<long>(off + n));
    };
    EXPECT_EQ(at(b.carried, offsetof(FileMGRrec, Name), 41), std::vector<std::uint8_t>(41, 0xFF));
    EXPECT_EQ(at(b.carried, offsetof(FileMGRrec, TotalFiles), 6), std::vector<std::uint8_t>(6, 0));
    EXPECT_EQ(at(b.carried, offsetof(FileMGRrec, Attrib2), 2), (std::vector<std::uint8_t>{0xCC, 0x00}));
    EXPECT_EQ(at(b.ruled, offsetof(FileMGRrec, FBoard), 2), (std::vector<std::uint8_t>{0xFF, 0xFF}));
    EXPECT_EQ(at(b.ruled, 0, offsetof(FileMGRrec, FBoard)), std::vector<std::uint8_t>(offsetof(FileMGRrec, FBoard), 0));
}
