// What an import keeps of the records on disk: the bits no key carries,
// and records of one key paired in their order in the index.
#include "sections/kept_fields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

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
