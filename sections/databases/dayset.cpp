// The day-set codec shared by the magic filename and hatch sections.
#include "sections/databases/dayset.h"

#include "text/line_reader.h"
#include "text/support.h"

namespace {
constexpr char kLetters[] = "SMTWTFS";
constexpr std::uint8_t kEveryDay = 0x80;
}  // namespace

std::string DaySetText(std::uint8_t days) {
    if (days & kEveryDay) return kLetters;
    std::string s(7, '-');
    for (int d = 0; d < 7; ++d)
        if (days & (1u << d)) s[d] = kLetters[d];
    return s;
}

std::uint8_t ReadDaySet(std::string_view text) {
    if (equalsNoCase(text, kLetters)) return kEveryDay;
    // The bit doubles with each character; past the eighth it has left the
    // byte, so longer texts change nothing more.
    std::uint8_t days = 0;
    unsigned bit = 0x01;
    for (char c : text) {
        if (bit > 0x80) break;
        if (c != '-') days = static_cast<std::uint8_t>(days | bit);
        bit <<= 1;
    }
    return days;
}

void DaySetCodec::write(Run&, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const {
    PutKey(out, key, DaySetText(static_cast<const std::uint8_t*>(rec)[d.off]));
}

std::string DaySetCodec::read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState&) const {
    const std::uint8_t days = ReadDaySet(value);
    static_cast<std::uint8_t*>(rec)[d.off] = days;
    // Each day is its letter or "-", in the order Sunday to Saturday.
    const std::string stored = DaySetText(days);
    if (!equalsNoCase(value, stored))
        StoredOtherwise(run, d.key, value, "is not a day set such as S-----S (SMTWTFS: every day)", stored);
    return {};
}
