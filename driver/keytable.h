// Declarative key tables: one description per section drives both its
// writer and its reader, so the two cannot drift apart.
//
// A KeyDef names the key text, the field (offset and width inside the
// record), and the codec with its parameters. WriteKeys walks a table in
// order; the reader looks each key up in the same table (the lookup is
// built once per table) and applies the codec's read rule.
//
//   static const KeyDef PathnamesKeys[] = {
//       Quoted("WC! BBS Path", FIELD(KALDURcfg, WcBBSpath), kValidatePath),
//       ...
//   };
//   static const KeyTable kPathnames(PathnamesKeys);
//   WriteKeys(out, kPathnames, &cfg);            // export
//   ReadTableSection(run, kPathnames, &cfg);     // import
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "driver/support.h"
#include "driver/text_out.h"

struct Run;

enum class Codec : std::uint8_t {
    Quoted,   // length-prefixed string written in double quotes
    Text,     // length-prefixed string written without quotes
    YesNo,    // 8-bit flag: "Yes" stores 1, anything else 0
    Bit,      // Yes/No of one bit (`mask`) of an unsigned field of 1, 2 or 4 bytes
    Number,   // decimal number, limited to lo..hi (or by `limit`)
    Option,   // "(n) name" from `names`; the number limited like Number
    Address,  // NetAddress
    Groups,   // group set
    Money,    // 6-byte real, limited to lo..hi
    Hex,      // hex blob of `size` bytes
    Comment,  // a comment line written as the key itself (";{Cost}"); never read
    Ignore,   // accepted on import, changes nothing, never written
};
constexpr std::size_t kCodecs = static_cast<std::size_t>(Codec::Ignore) + 1;

enum : std::uint8_t {
    kUpper = 0x01,         // strings: stored upper-cased
    kSigned = 0x02,        // numbers and options: the field is signed ("%i")
    kValidatePath = 0x04,  // strings: the stored path must exist
    kNoExport = 0x08,      // read on import, never written
    kNoLimit = 0x10,       // numbers and options: low bits stored as read
};

struct KeyDef {
    const char* key;
    Codec codec;
    std::uint32_t off = 0;
    std::uint32_t size = 0;
    std::uint8_t flags = 0;
    std::uint32_t mask = 0;
    long long lo = 0, hi = 0;
    const char* const* names = nullptr;
    std::size_t nameCount = 0;
    // A limit rule that is not a plain clamp (e.g. "0 stays 0, below 100 is 100").
    long long (*limit)(long long) = nullptr;
};

// Offset and width of a field: FIELD(KALDURcfg, Aka[3]) or FIELD(FileMGRrec, Raid.Level).
#define FIELD(T, f) static_cast<std::uint32_t>(offsetof(T, f)), \
                    static_cast<std::uint32_t>(sizeof(static_cast<T*>(nullptr)->f))

constexpr KeyDef Quoted(const char* k, std::uint32_t off, std::uint32_t size, std::uint8_t flags = 0) {
    return {k, Codec::Quoted, off, size, flags};
}
constexpr KeyDef Text(const char* k, std::uint32_t off, std::uint32_t size, std::uint8_t flags = 0) {
    return {k, Codec::Text, off, size, flags};
}
constexpr KeyDef YesNo(const char* k, std::uint32_t off, std::uint32_t size) {
    return {k, Codec::YesNo, off, size};
}
constexpr KeyDef Bit(const char* k, std::uint32_t off, std::uint32_t size, std::uint32_t mask) {
    return {k, Codec::Bit, off, size, 0, mask};
}
constexpr KeyDef Number(const char* k, std::uint32_t off, std::uint32_t size, long long lo, long long hi,
                        std::uint8_t flags = 0) {
    return {k, Codec::Number, off, size, flags, 0, lo, hi};
}
constexpr KeyDef NumberRule(const char* k, std::uint32_t off, std::uint32_t size, long long (*limit)(long long),
                            std::uint8_t flags = 0) {
    return {k, Codec::Number, off, size, flags, 0, 0, 0, nullptr, 0, limit};
}
// The limit rule of a number read into a 16-bit integer before it is
// limited: its low 16 bits taken as a signed number, then clamped to
// Lo..Hi, so 65536 gives 0 and 40000 is negative. For NumberRule.
template <long long Lo, long long Hi>
long long Short16(long long v) {
    const long long s = static_cast<std::int16_t>(static_cast<std::uint16_t>(v));
    return s < Lo ? Lo : s > Hi ? Hi : s;
}
template <std::size_t N>
constexpr KeyDef Option(const char* k, std::uint32_t off, std::uint32_t size, const char* const (&names)[N],
                        std::uint8_t flags = kNoLimit, long long lo = 0, long long hi = 0) {
    return {k, Codec::Option, off, size, flags, 0, lo, hi, names, N};
}
constexpr KeyDef Address(const char* k, std::uint32_t off, std::uint32_t size) {
    return {k, Codec::Address, off, size};
}
constexpr KeyDef Groups(const char* k, std::uint32_t off, std::uint32_t size) {
    return {k, Codec::Groups, off, size};
}
constexpr KeyDef Money(const char* k, std::uint32_t off, std::uint32_t size, double lo, double hi) {
    // Limits in hundredths (rounded), so that the table stays integral.
    return {k, Codec::Money, off, size, 0, 0, static_cast<long long>(lo * 100 + (lo < 0 ? -0.5 : 0.5)),
            static_cast<long long>(hi * 100 + (hi < 0 ? -0.5 : 0.5))};
}
constexpr KeyDef Hex(const char* k, std::uint32_t off, std::uint32_t size) {
    return {k, Codec::Hex, off, size};
}
constexpr KeyDef Comment(const char* line) { return {line, Codec::Comment}; }
constexpr KeyDef Ignore(const char* k) { return {k, Codec::Ignore, 0, 0, kNoExport}; }

// A section's table with its lookup. Keys compare ignoring letter case
// unless the section is exact-case; the first entry that matches wins.
class KeyTable {
public:
    template <std::size_t N>
    explicit KeyTable(const KeyDef (&defs)[N], bool exactCase = false) : KeyTable(std::span<const KeyDef>(defs, N), exactCase) {}
    KeyTable(std::span<const KeyDef> defs, bool exactCase);
    // The prepared keys point into the table's own storage.
    KeyTable(const KeyTable&) = delete;
    KeyTable& operator=(const KeyTable&) = delete;

    std::span<const KeyDef> defs() const { return defs_; }
    // The entry whose key equals `key`, or nullptr. Comment entries never match.
    const KeyDef* find(std::string_view key) const;
    // The same, trying `last` (a def of this table, or null) and then the
    // entry after it first: in runs of lines with one key, such as the file
    // areas of a record, and in records written in table order, the key
    // then costs a compare or two instead of a hash and a probe.
    const KeyDef* find(std::string_view key, const KeyDef* last) const;
    std::size_t indexOf(const KeyDef* d) const { return static_cast<std::size_t>(d - defs_.data()); }
    // The key a line of entry d (a def of this table) is written under,
    // measured and given its head once here rather than on every line.
    const LineKey& lineKey(std::size_t i) const { return lines_[i]; }
    const LineKey& lineKey(const KeyDef& d) const { return lineKey(indexOf(&d)); }

private:
    // The lookup: an open-addressed table of entry numbers, hashed on the
    // length and three characters of the key, each probe confirmed against
    // the entry's key folded once here. A key of a table is short and the
    // lookup runs once a line, so this beats a general string hash.
    std::size_t slotOf(std::string_view key) const;
    bool matches(std::string_view key, std::size_t def) const;

    std::span<const KeyDef> defs_;
    bool exactCase_;
    std::vector<std::string> folded_;    // each entry's key as compared
    // Each entry's key as written, with what it points to.
    std::vector<LineKey> lines_;
    std::vector<KeyHead> heads_;
    std::vector<std::string_view> names_;  // the names of every option entry
    std::vector<std::uint32_t> slots_;   // entry number + 1; 0 is empty
    // For each entry, the next one that find can return (not a comment, and
    // the first of its name), or kNoNext.
    static constexpr std::uint32_t kNoNext = ~std::uint32_t{0};
    std::vector<std::uint32_t> next_;
    std::size_t mask_ = 0;
};

// Fill positions of the hex blobs of one table, for one section or record.
class HexState {
public:
    explicit HexState(const KeyTable& t) : pos_(t.defs().size(), 0) {}
    void reset() { std::fill(pos_.begin(), pos_.end(), 0); }
    std::size_t& at(std::size_t i) { return pos_[i]; }
private:
    std::vector<std::size_t> pos_;
};

// Writes one key line (several for a hex blob) from the record.
void WriteKey(TextOut& out, const KeyDef& d, const void* rec);
// The same for an entry of table t, with the key the table prepared: the
// form for a writer that runs the same table for many records.
void WriteKey(TextOut& out, const KeyTable& t, const KeyDef& d, const void* rec);
// Writes every exportable entry of the table, in table order.
void WriteKeys(TextOut& out, const KeyTable& t, const void* rec);

// An unsigned field of 1, 2 or 4 bytes, or a signed one, as a number.
inline long long LoadInt(const std::uint8_t* p, std::uint32_t size, bool isSigned) {
    switch (size) {
    case 1: return isSigned ? static_cast<long long>(static_cast<std::int8_t>(p[0])) : p[0];
    case 2: {
        std::uint16_t v;
        std::memcpy(&v, p, 2);
        return isSigned ? static_cast<long long>(static_cast<std::int16_t>(v)) : v;
    }
    default: {
        std::uint32_t v;
        std::memcpy(&v, p, 4);
        return isSigned ? static_cast<long long>(static_cast<std::int32_t>(v)) : v;
    }
    }
}

// The write rule of codec C, for entry d of a record: what WriteKey runs
// for an entry of that codec.
template <Codec C>
void WriteCodec(TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) {
    const auto* f = static_cast<const std::uint8_t*>(rec) + d.off;
    // A field of a struct type, copied out of the record.
    auto as = [f]<class T>(T v) {
        std::memcpy(&v, f, sizeof v);
        return v;
    };
    if constexpr (C == Codec::Quoted)
        PutQuoted(out, key, PascalView(f, d.size - 1));
    else if constexpr (C == Codec::Text)
        PutKey(out, key, PascalView(f, d.size - 1));
    else if constexpr (C == Codec::YesNo)
        PutYesNo(out, key, f[0] != 0);
    else if constexpr (C == Codec::Bit)
        PutYesNo(out, key, (LoadInt(f, d.size, false) & d.mask) != 0);
    else if constexpr (C == Codec::Number)
        PutNumber(out, key, LoadInt(f, d.size, d.flags & kSigned));
    else if constexpr (C == Codec::Option) {
        const long long n = LoadInt(f, d.size, d.flags & kSigned);
        PutOption(out, key, n, key.names ? OptionName(key.names, d.nameCount, n) : OptionName(d.names, d.nameCount, n));
    }
    else if constexpr (C == Codec::Address)
        AddressOut(out, key, as(NetAddress{}));
    else if constexpr (C == Codec::Groups)
        GroupsOut(out, key, as(GroupSet{}));
    else if constexpr (C == Codec::Money)
        MoneyOut(out, key, as(Real6{}));
    else if constexpr (C == Codec::Hex)
        hex_out(out, f, d.size, key);
    else if constexpr (C == Codec::Comment)
        out.line(key.key);
}

// WriteKeys for a table known when compiling (Defs, the definitions of t),
// for a writer of many records: each entry's write rule is chosen then, not
// looked up on each line, so a record is a straight run of calls. `own` is
// offered each entry first, as own(std::integral_constant<std::size_t, I>,
// key), and returns true for an entry it wrote itself.
template <const auto& Defs, class Own>
void WriteFixedKeys(TextOut& out, const KeyTable& t, const void* rec, Own own) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                constexpr const KeyDef& d = Defs[I];
                if constexpr (!(d.flags & kNoExport)) {
                    const LineKey& key = t.lineKey(I);
                    if (!own(std::integral_constant<std::size_t, I>{}, key)) WriteCodec<d.codec>(out, d, key, rec);
                }
            }(),
            ...);
    }(std::make_index_sequence<std::size(Defs)>{});
}

enum class Applied { Stored, BadPath };
// Applies the current line's value (run.fpInput->szOption) to the field of
// the record by the entry's read rule. A path that fails its test is
// stored, and BadPath returned: the caller decides what it rejects.
Applied ApplyKey(Run& run, const KeyTable& t, const KeyDef& d, void* rec, HexState& hex);

// The reader of a plain main-configuration section: reads lines up to the
// next title into `rec` (a part of stAF_CFG). Every recognised key sets
// SetupChanged; an unknown key is a warning. A path that fails its test is
// reported, sets BadSetup and ends the section: returns 3. Otherwise 0.
int ReadTableSection(Run& run, const KeyTable& t, void* rec);
