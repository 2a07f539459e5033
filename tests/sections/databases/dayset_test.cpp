#include "sections/databases/dayset.h"

#include <gtest/gtest.h>

TEST(DaySetTest, WritesLettersForSelectedDays) {
    const struct { std::uint8_t days; const char* text; } cases[] = {
        {0x80, "SMTWTFS"},  // every day
        {0xFF, "SMTWTFS"},  // the every-day bit wins over single days
        {0x7F, "SMTWTFS"},  // seven single days look the same
        {0x41, "S-----S"},
        {0x2A, "-M-W-F-"},
        {0x00, "-------"},
    };
    for (const auto& c : cases) EXPECT_EQ(DaySetText(c.days), c.text) << int(c.days);
}

TEST(DaySetTest, ReadsLettersByPosition) {
    const struct { const char* text; std::uint8_t days; } cases[] = {
        {"SMTWTFS", 0x80}, {"smtwtfs", 0x80}, {"SmTwTfS", 0x80},
        {"S-----S", 0x41}, {"-M-W-F-", 0x2A}, {"-------", 0x00},
        {"", 0x00},
        {"XXXXXXX", 0x7F},     // any letter selects its position's day
        {"XXXXXXXX", 0xFF},    // an eighth character sets the every-day bit
        {"XXXXXXXXXXX", 0xFF}, // later characters count for nothing
        {"-------X", 0x80},
        {"S", 0x01},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadDaySet(c.text), c.days) << c.text;
}
