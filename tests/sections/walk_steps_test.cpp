// The identities an import has met in a section: each second record of
// one names the line of the first.
#include "sections/walk_steps.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(SeenIdentitiesTest, EachKeyAgainGivesTheLineOfItsFirstRecordAcrossGrowth) {
    db_walk::SeenIdentities seen;
    // Keys past the table's first size, some sharing a prefix, one empty,
    // one with a zero byte: each is found again by its whole bytes.
    auto key = [](int i) { return i == 0 ? std::string() : "K" + std::to_string(i) + std::string(1, '\0') + "x"; };
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(seen.note(key(i), 10 + i), 0) << i;
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(seen.note(key(i), 5000 + i), 10 + i) << i;
    EXPECT_EQ(seen.note("K1", 7), 0) << "a key is its bytes, not a prefix of them";
    seen.clear();
    EXPECT_EQ(seen.note(key(3), 42), 0) << "a section read again starts afresh";
    EXPECT_EQ(seen.note(key(3), 43), 42);
}

}  // namespace
