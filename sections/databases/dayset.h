// Day sets: one byte of weekday bits as magic filenames and hatch entries
// keep them. Bit 0x01 is Sunday, 0x02 Monday, ... 0x40 Saturday; 0x80 alone
// means every day.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "text/keytable.h"
#include "context/run.h"

// "SMTWTFS" for a set with bit 0x80, otherwise the seven letters Sunday to
// Saturday with "-" for a day not selected ("S-----S").
std::string DaySetText(std::uint8_t days);

// The day set of a text. "SMTWTFS" in any letter case is every day (0x80).
// Otherwise each character other than "-" selects the day at its position,
// the first character Sunday; an eighth character sets 0x80 and characters
// after it count for nothing.
std::uint8_t ReadDaySet(std::string_view text);

// A day set as a key, written as DaySetText and read by ReadDaySet.
class DaySetCodec final : public KeyCodec {
public:
    constexpr DaySetCodec() = default;
    void write(Run& run, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const override;
    std::string read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState& st) const override;
};
inline constexpr DaySetCodec kDaySetCodec;
