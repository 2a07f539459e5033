// Declarative key tables: one description per section drives both its
// writer and its reader, so the two cannot drift apart.
//
// A KeyDef names the key text, the field (offset and width inside the
// record), and the codec with its parameters. WriteKeys walks a table in
// order; the reader looks each key up in the same table (the lookup is
// built once per table) and applies the codec's read rule.
//
// A value with a text form of its own (an own address, a drive letter, a
// day set, ...) is a Custom entry: the line points at one KeyCodec object
// that holds both its write and its read rule, so that the two directions
// of such a key still sit on one line of one table.
//
//   static const KeyDef PathnamesKeys[] = {
//       Quoted("WC! BBS Path", FIELD(KALDURcfg, WcBBSpath), kValidatePath),
//       ...
//   };
//   static const KeyTable kPathnames(PathnamesKeys);
//   WriteKeys(run, out, kPathnames, &cfg);       // export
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

#include "text/support.h"
#include "text/text_out.h"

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
    Custom,   // the entry's KeyCodec writes and reads it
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
    kStartsRecord = 0x20,  // databases: a line of this key starts a new record
};

struct KeyDef;
class KeyState;

// The text form of a value that no plain codec covers: its write and read
// rule in one object, named by the table line of every key that has that
// form. A codec's parameters are its own members, set where it is defined.
// Each is called once per line, never per byte.
class KeyCodec {
public:
    // Writes the line or lines of entry d of the record under `key`.
    virtual void write(Run& run, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const = 0;
    // Reads `value`, the value of the current line (run.fpInput), into
    // entry d of the record. Returns why the section must be abandoned, or
    // an empty string when the value was taken (perhaps with a warning).
    virtual std::string read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState& st) const = 0;
    // Whether a record or section may hold several lines of the key (a
    // list, a blob): otherwise a second line is reported.
    virtual bool repeats() const { return false; }

protected:
    constexpr KeyCodec() = default;
    ~KeyCodec() = default;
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
    const KeyCodec* custom = nullptr;  // the codec of a Custom entry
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
constexpr KeyDef Address(const char* k, std::uint32_t off, std::uint32_t size, std::uint8_t flags = 0) {
    return {k, Codec::Address, off, size, flags};
}
constexpr KeyDef Groups(const char* k, std::uint32_t off, std::uint32_t size, std::uint8_t flags = 0) {
    return {k, Codec::Groups, off, size, flags};
}
constexpr KeyDef Money(const char* k, std::uint32_t off, std::uint32_t size, double lo, double hi) {
    // Limits in hundredths (rounded), so that the table stays integral.
    return {k, Codec::Money, off, size, 0, 0, static_cast<long long>(lo * 100 + (lo < 0 ? -0.5 : 0.5)),
            static_cast<long long>(hi * 100 + (hi < 0 ? -0.5 : 0.5))};
}
constexpr KeyDef Hex(const char* k, std::uint32_t off, std::uint32_t size) {
    return {k, Codec::Hex, off, size};
}
// An entry with a text form of its own: `codec` writes and reads it.
constexpr KeyDef Custom(const char* k, std::uint32_t off, std::uint32_t size, const KeyCodec& codec,
                        std::uint8_t flags = 0) {
    return {k, Codec::Custom, off, size, flags, 0, 0, 0, nullptr, 0, nullptr, &codec};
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

// What reading one table keeps between the lines of one section or
// record: for each entry, how many of its lines were read (where the next
// line of a hex blob goes, which of the repeated lines of a list this is)
// or, for a key of one line, the line it was given on, and, for the whole section, whether an own address was looked up in the
// address table.
class KeyState {
public:
    explicit KeyState(const KeyTable& t) : table_(&t), pos_(t.defs().size(), 0) {}
    // A new record: every entry starts again at its first line.
    void reset() {
        std::fill(pos_.begin(), pos_.end(), 0);
        twiceSaid = false;
    }
    std::size_t& at(std::size_t i) { return pos_[i]; }
    // The same for d, an entry of the table.
    std::size_t& at(const KeyDef& d) { return pos_[table_->indexOf(&d)]; }

    // A value named an address that was looked up in the address table, so
    // the new file depends on it (set by OwnAddressCodec; kept across records).
    bool lookedUpAka = false;
    // The line that started the record being read, set by a database's
    // walk (0 elsewhere), and whether a key of the record was said to be
    // given twice: when the line that starts a record is deleted, every key
    // of that record repeats one of the record before, and the merge of the
    // two is said once, not per key.
    long recordLine = 0;
    bool twiceSaid = false;
    // Why the last ApplyKey that returned Applied::Refused refused its value.
    std::string refusal;

private:
    const KeyTable* table_;
    std::vector<std::size_t> pos_;
};

// Writes one key line (several for a hex blob) from the record.
void WriteKey(Run& run, TextOut& out, const KeyDef& d, const void* rec);
// The same for an entry of table t, with the key the table prepared: the
// form for a writer that runs the same table for many records.
void WriteKey(Run& run, TextOut& out, const KeyTable& t, const KeyDef& d, const void* rec);
// Writes every exportable entry of the table, in table order. The run
// gives custom codecs what the record refers to (the address table, ...).
void WriteKeys(Run& run, TextOut& out, const KeyTable& t, const void* rec);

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
void WriteCodec(Run& run, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) {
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
    else if constexpr (C == Codec::Custom)
        d.custom->write(run, out, d, key, rec);
    else if constexpr (C == Codec::Comment)
        out.line(key.key);
    (void)run;
}

// WriteKeys for a table known when compiling (Defs, the definitions of t),
// for a writer of many records: each entry's write rule is chosen then, not
// looked up on each line, so a record is a straight run of calls. `own` is
// offered each entry first, as own(std::integral_constant<std::size_t, I>,
// key), and returns true for an entry it wrote itself.
template <const auto& Defs, class Own>
void WriteFixedKeys(Run& run, TextOut& out, const KeyTable& t, const void* rec, Own own) {
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                constexpr const KeyDef& d = Defs[I];
                if constexpr (!(d.flags & kNoExport)) {
                    const LineKey& key = t.lineKey(I);
                    if (!own(std::integral_constant<std::size_t, I>{}, key)) WriteCodec<d.codec>(run, out, d, key, rec);
                }
            }(),
            ...);
    }(std::make_index_sequence<std::size(Defs)>{});
}

// --- Values stored other than written ------------------------------------------
//
// Every read rule stores what it always stored; a value it cannot store as
// written is reported as a warning on the current line, naming the key,
// what was written and what is stored.

// "KEY: "WRITTEN" WHY; STORED stored".
void StoredOtherwise(Run& run, std::string_view key, std::string_view written, std::string_view why,
                     std::string_view stored);
// A string stored by CtoPascal; a value cut to the field is reported.
void ReadString(Run& run, std::string_view key, std::string_view value, void* field, std::size_t maxLen,
                bool upper);
// A Yes/No flag: true for "Yes"; a value that is neither "Yes" nor "No" is reported.
bool ReadYesNo(Run& run, std::string_view key, std::string_view value);
// An address read by ReadAddress; a value that does not read whole is reported.
void ReadAddressValue(Run& run, std::string_view key, NetAddress& a, std::string_view value);
// An option number "(n)" (a name after it ignored), stored unlimited in the
// low bytes of entry d's field; a value of another form, or whose number
// the field cannot hold, is reported.
void ReadOptionNumber(Run& run, const KeyDef& d, std::string_view value, void* rec);
// One line of a hex blob (ReadHexLine); digits past the blob's end are
// reported. False when an invalid pair ended the blob, which the caller reports.
bool ReadHexValue(Run& run, std::string_view key, std::uint8_t* blob, std::size_t len, std::size_t& pos,
                  std::string_view value);
// A key of one line given again in one record or section: the later line's
// value is stored. firstLine: the line of the first, 0 when not known.
void GivenTwice(Run& run, std::string_view key, long firstLine, std::string_view more = {});

enum class Applied { Stored, BadPath, Refused };
// Applies `value`, the current line's value, to the field of
// the record by the entry's read rule. A path that fails its test is
// stored, and BadPath returned: the caller decides what it rejects. A
// custom codec that refuses the value returns Refused, its reason in
// st.refusal: the section is to be abandoned.
Applied ApplyKey(Run& run, const KeyTable& t, const KeyDef& d, std::string_view value, void* rec, KeyState& st);

// --- Custom codecs shared by several sections --------------------------------

// What an own-address key does with an empty value, and with an address
// that is none of the address table's (main address and AKAs 1 to 40).
enum class AkaChoice : std::uint8_t {
    AkaMatching,  // stores -1: the address is chosen by aka matching
    MainAddress,  // stores 0
    Address40,    // stores 40, the last entry of the table
    Keep,         // leaves the field as it is (empty values only)
    Abandon,      // refuses the value: the section is abandoned (not-found only)
};

// An own address: a byte holding the number of an entry of the address
// table, written as that entry's address. The value is looked up among the
// table's entries, the first equal one wins; an address that reads with
// zone 0 (an empty slot's form, or a value that is not an address at all)
// matches none, so that it never selects an empty slot. A value not found
// takes the `notFound` path with a warning (or refuses the section). Any
// non-empty value other than the aka-matching words marks the state's
// lookedUpAka. On export, a number outside the table is written empty
// (with a warning when `warnOutside`), -1 as the aka-matching words.
class OwnAddressCodec final : public KeyCodec {
public:
    // `matching`: the words that stand for aka matching (-1), compared
    // ignoring case and written as given; null when the field has no aka
    // matching.
    constexpr OwnAddressCodec(const char* matching, AkaChoice empty, AkaChoice notFound, bool warnOutside = false)
        : matching_(matching), empty_(empty), notFound_(notFound), warnOutside_(warnOutside) {}
    void write(Run& run, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const override;
    std::string read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState& st) const override;

private:
    const char* matching_;
    AkaChoice empty_, notFound_;
    bool warnOutside_;
};

// A single character in one byte ("Last hard drive", "LongDesc
// character"). A stored byte 0x20 or below (none, a control character, a
// blank) could not survive a text line - a line break would split it,
// blanks are trimmed from values - so it is written as an empty value,
// which reads back as 0. The read keeps the value's first character.
class CharCodec final : public KeyCodec {
public:
    constexpr CharCodec() = default;
    void write(Run& run, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const override;
    std::string read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState& st) const override;
};
inline constexpr CharCodec kCharCodec;

// An option whose names come from the configuration rather than a fixed
// list (origin lines, uplinks, archivers named by their extension): written
// "(n) name", read as its number alone, stored unlimited in the field's 1,
// 2 or 4 bytes.
class NamedOptionCodec final : public KeyCodec {
public:
    using Namer = std::string (*)(const Run& run, unsigned n);
    constexpr explicit NamedOptionCodec(Namer name) : name_(name) {}
    void write(Run& run, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const override;
    std::string read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState& st) const override;

private:
    Namer name_;
};

// The reader of a plain main-configuration section: reads lines up to the
// next title into `rec` (a part of stAF_CFG). Every recognised key sets
// SetupChanged; an unknown key is a warning. A path that fails its test is
// reported, sets BadSetup and ends the section: returns 3. Otherwise 0.
// A custom codec that refuses its value is reported the same way.
void ReadTableSection(Run& run, const KeyTable& t, void* rec);
// Its writer: the title line "[title]", every exportable entry of the
// table from `rec`, and the empty line that closes the section.
void WriteTableSection(Run& run, const char* title, const KeyTable& t, const void* rec);
