/*
 * Writes and reads a run of adjacent length-prefixed strings by number, and reports keys that have
 * no field. Reading takes the number from the run's current input line, so the reader must not
 * advance before the call.
 */
#include "sections/config/numbered.h"

#include "context/run.h"
#include "text/support.h"

void NumberedStringsCodec::write(Run&, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const {
    const auto* f = static_cast<const std::uint8_t*>(rec) + d.off;
    // Empty strings are written too, so every number gets a line.
    for (unsigned n = 1; n <= count_; ++n, f += d.size)
        PutQuoted(out, std::string(key.key) + " " + std::to_string(n), PascalView(f, d.size - 1));
}

std::string NumberedStringsCodec::read(Run& run, const KeyDef& d, std::string_view value, void* rec,
                                       KeyState& st) const {
    const LineReader& in = *run.fpInput;
    const long long n = in.szScndKey.empty() ? 0 : ReadNumber(in.szScndKey);
    if (n < 1 || n > count_) {
        run.warn(KeyAsWritten(in) + ": no such " + noun_ + " (1 to " + std::to_string(count_) + "), ignored");
        return {};
    }
    // The numbers given so far in this section, one bit each.
    std::size_t& seen = st.at(d);
    // Number 3 uses bit value 4 and the string 2 * d.size bytes past the first; count_ must not
    // exceed the bits of size_t.
    const std::size_t bit = std::size_t{1} << (n - 1);
    // A repeat is reported but still stored, so the last line wins.
    if (seen & bit) GivenTwice(run, KeyAsWritten(in), 0);
    seen |= bit;
    auto* f = static_cast<std::uint8_t*>(rec) + d.off + static_cast<std::size_t>(n - 1) * d.size;
    ReadString(run, KeyAsWritten(in), value, f, d.size - 1, d.flags & kUpper);
    return {};
}

std::string NotStoredCodec::read(Run& run, const KeyDef&, std::string_view, void*, KeyState&) const {
    run.warn(std::string(run.fpInput->szKey) + ": " + why_ + ", ignored");
    return {};
}
