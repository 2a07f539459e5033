/*
 * Turns the lines of a configuration text into fields of binary records and back, driven by tables
 * that give each key its offset, width and codec. On import, ReadTableSection looks a line's key
 * up in a KeyTable, and ApplyKey stores the value by the entry's codec and then reads the field
 * back, so that a warning can say what was really stored. On export, WriteKeys walks the same
 * table and picks a write rule by codec number. A KeyState carries line numbers and hex positions
 * from one line to the next, so it must live as long as the section or record being read. Codecs
 * for own addresses, single characters and configured names follow at the end.
 */
#include "text/keytable.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <span>
#include <cstdlib>

#include "text/title_line.h"
#include "text/line_reader.h"
#include "context/run.h"
#include "text/support.h"
#include "text/text_out.h"

namespace {

// Stores the low bytes of v, lowest first, and drops the rest without a word: 300 in one byte
// becomes 44. Callers that care read the field back with LoadInt and compare. LoadInt copies bytes
// in machine order, so the two agree on a little-endian machine.
void StoreInt(std::uint8_t* p, std::uint32_t size, long long v) {
    auto u = static_cast<std::uint64_t>(v);
    for (std::uint32_t i = 0; i < size && i < 8; ++i) p[i] = static_cast<std::uint8_t>(u >> (8 * i));
}

// An entry's own rule goes before the flag, and the flag before lo..hi. An entry with kNoLimit may
// therefore leave lo and hi at 0 without every number being clamped to 0.
long long Limit(const KeyDef& d, long long n) {
    if (d.limit) return d.limit(n);
    if (d.flags & kNoLimit) return n;
    return Clamp(n, d.lo, d.hi);
}

}  // namespace

namespace {

unsigned Fold(char c) {
    // A plain char may be negative, so it is made unsigned before it is compared or hashed. Only A
    // to Z change; bytes from 0x80 up stay as they are.
    const auto u = static_cast<unsigned char>(c);
    return u >= 'A' && u <= 'Z' ? u + ('a' - 'A') : u;
}

}  // namespace

// Hashes the length and the first, middle and last characters. They are folded unless the table is
// exact-case, so that "PORT" and "Port" start at the same slot; matches must treat case the same
// way, or an entry could sit where a lookup never probes.
std::size_t KeyTable::slotOf(std::string_view k) const {
    std::size_t h = k.size() * 0x9E3779B1u;
    if (!k.empty()) {
        auto f = [this](char c) { return exactCase_ ? static_cast<unsigned char>(c) : Fold(c); };
        h ^= f(k.front()) * 0x85EBCA77u ^ f(k.back()) * 0xC2B2AE3Du ^ f(k[k.size() / 2]) * 0x27D4EB2Fu;
    }
    // The mask keeps the low bits alone, so higher bits are mixed into them first. mask_ must be a
    // power of two less one.
    return (h ^ (h >> 15)) & mask_;
}

namespace {

// Whether the n bytes at a and b are equal: keys are short, so they are
// compared 8 bytes at a time here rather than in a library call.
bool SameBytes(const char* a, const char* b, std::size_t n) {
    // The copy through memcpy allows a read at any alignment.
    auto load = [](const char* p) {
        std::uint64_t v;
        std::memcpy(&v, p, 8);
        return v;
    };
    if (n >= 8) {
        // The loop stops short of the final 8 bytes, which the return compares. With n = 13 it
        // compares bytes 0 to 7, then 5 to 12; with n = 16, 0 to 7 and then 8 to 15. Nothing past
        // n is read.
        for (std::size_t i = 0; i + 8 < n; i += 8)
            if (load(a + i) != load(b + i)) return false;
        return load(a + n - 8) == load(b + n - 8);  // the last 8, perhaps again in part
    }
    for (std::size_t i = 0; i < n; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

}  // namespace

// The length test must come first: folded_[def] is as long as the entry's key, so SameBytes then
// stays inside both strings. The slower loop folds the incoming key alone, since the stored copy
// was folded by the constructor.
inline bool KeyTable::matches(std::string_view key, std::size_t def) const {
    const std::string& want = folded_[def];
    if (key.size() != want.size()) return false;
    // Keys are mostly written as the table spells them: one compare then.
    if (SameBytes(key.data(), defs_[def].key, key.size())) return true;
    if (exactCase_) return false;
    for (std::size_t i = 0; i < key.size(); ++i)
        if (Fold(key[i]) != static_cast<unsigned char>(want[i])) return false;
    return true;
}

KeyTable::KeyTable(std::span<const KeyDef> defs, bool exactCase) : defs_(defs), exactCase_(exactCase) {
    // Entries of Codec::Comment keep an empty string here, as they are never put among the slots.
    folded_.resize(defs_.size());
    // The heads and names first, so that they no longer move when the keys
    // point to them.
    std::vector<std::size_t> nameAt;
    for (const KeyDef& d : defs_) {
        heads_.push_back(MakeKeyHead(d.key));
        // Remembers where the entry's names begin as an index, because names_ may still move while
        // it grows. It becomes a pointer once names_ is complete.
        nameAt.push_back(names_.size());
        for (std::size_t n = 0; d.names && n < d.nameCount; ++n) names_.emplace_back(d.names[n]);
    }
    lines_.reserve(defs_.size());
    for (std::size_t i = 0; i < defs_.size(); ++i)
        lines_.emplace_back(defs_[i].key, heads_[i], defs_[i].names ? names_.data() + nameAt[i] : nullptr);
    // At least four slots per entry, rounded up to a power of two: 5 entries need 20 and get 32,
    // with mask 31. The table is thus never full, and the probing loops rely on meeting an empty
    // slot to end.
    std::size_t size = 16;
    while (size < 4 * defs_.size()) size *= 2;
    slots_.assign(size, 0);
    mask_ = size - 1;
    for (std::size_t i = 0; i < defs_.size(); ++i) {
        if (defs_[i].codec == Codec::Comment) continue;
        std::string& k = folded_[i];
        k = defs_[i].key;
        if (!exactCase_)
            for (char& c : k) c = static_cast<char>(Fold(c));
        // The lookup runs on the half-built table, which works because folded_ is already set for
        // each entry that has a slot. A later entry of the same name gets no slot but stays in
        // defs_, so WriteKeys still writes it unless kNoExport is set.
        if (find(k)) continue;  // the first entry of a name, in any case, wins
        std::size_t s = slotOf(k);
        while (slots_[s] != 0) s = (s + 1) & mask_;
        // The entry number is stored plus one because 0 marks an empty slot.
        slots_[s] = static_cast<std::uint32_t>(i + 1);
    }
    next_.assign(defs_.size(), kNoNext);
    std::uint32_t after = kNoNext;
    // Walks backwards so that each entry receives the nearest later one that find can return. It
    // needs the finished slots. For the entries A, comment, A, B the first three all point to B,
    // since the second A is hidden by the first.
    for (std::size_t i = defs_.size(); i-- > 0;) {
        next_[i] = after;
        if (defs_[i].codec != Codec::Comment && find(folded_[i]) == &defs_[i]) after = static_cast<std::uint32_t>(i);
    }
}

const KeyDef* KeyTable::find(std::string_view key) const {
    // Probes slot by slot, wrapping at the end, until a key matches or an empty slot shows that
    // the key is not in the table.
    for (std::size_t s = slotOf(key); slots_[s] != 0; s = (s + 1) & mask_) {
        const std::size_t i = slots_[s] - 1;
        if (matches(key, i)) return &defs_[i];
    }
    return nullptr;
}

// Gives the same answer as the plain lookup as long as `last` came from a find on this table: both
// shortcuts then lead to entries that find itself would return. `last` must belong to this table,
// because its index is taken by pointer subtraction.
const KeyDef* KeyTable::find(std::string_view key, const KeyDef* last) const {
    if (last != nullptr) {
        const std::size_t i = indexOf(last);
        if (matches(key, i)) return last;
        const std::uint32_t n = next_[i];
        if (n != kNoNext && matches(key, n)) return &defs_[n];
    }
    return find(key);
}

namespace {

// The write rule of every codec, by its number.
template <std::size_t... C>
constexpr auto WritersOf(std::index_sequence<C...>) {
    return std::array{&WriteCodec<static_cast<Codec>(C)>...};
}
// One function pointer per codec, in the order of the enum. kCodecs is derived from the enum's
// last value, so a new codec must be added before Ignore to get a place here.
constexpr auto kWriters = WritersOf(std::make_index_sequence<kCodecs>{});

void WriteKey(Run& run, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) {
    kWriters[static_cast<std::size_t>(d.codec)](run, out, d, key, rec);
}

}  // namespace

// Prepares the key anew on each call and needs no table. The overload with a KeyTable uses the key
// prepared there, so its d must be an entry of that table.
void WriteKey(Run& run, TextOut& out, const KeyDef& d, const void* record) {
    WriteKey(run, out, d, LineKey(d.key), record);
}

void WriteKey(Run& run, TextOut& out, const KeyTable& t, const KeyDef& d, const void* record) {
    WriteKey(run, out, d, t.lineKey(d), record);
}

void WriteKeys(Run& run, TextOut& out, const KeyTable& t, const void* rec) {
    for (const KeyDef& d : t.defs())
        if (!(d.flags & kNoExport)) WriteKey(run, out, t, d, rec);
}

void StoredOtherwise(Run& run, std::string_view key, std::string_view written, std::string_view why,
                     std::string_view stored) {
    std::string m(key);
    // A value in quotes of its own is shown as it is.
    const bool quoted = written.size() >= 2 && written.front() == '"' && written.back() == '"';
    m += quoted ? ": " : ": \"";
    m += written;
    m += quoted ? " " : "\" ";
    m += why;
    m += "; ";
    m += stored;
    m += " stored";
    run.warn(m);
}

// Stores first and then works out what to report. The field is a length byte followed by up to
// maxLen characters, which is why callers pass the field's size less one.
void ReadString(Run& run, std::string_view key, std::string_view value, void* field, std::size_t maxLen,
                bool upper) {
    const bool cut = CtoPascal(value, field, maxLen, upper);
    auto* f = static_cast<std::uint8_t*>(field);
    // The text as CtoPascal takes it: one quote removed from each end. A
    // value opened by a quote and not ending in one keeps all after the
    // opening quote, so a quote inside it ("3.5" disks") stays.
    std::string_view text = value;
    bool unclosed = false;
    if (!text.empty() && text.front() == '"') {
        text.remove_prefix(1);
        if (!text.empty() && text.back() == '"')
            text.remove_suffix(1);
        else
            unclosed = true;
    }
    // One pass over the text for what it holds; most values hold none of it.
    bool low = false, nulSeen = false, lower = false;  // low: below 0x20 (0x7F is a character of code page 437)
    for (char c : text) {
        const auto u = static_cast<unsigned char>(c);
        low = low || u < 0x20;
        nulSeen = nulSeen || u == 0;
        lower = lower || (u >= 'a' && u <= 'z');
    }
    // Leaves early for the ordinary value. Each condition here is one that can add a reason below,
    // so a new reason needs its flag in this test as well.
    if (!cut && !unclosed && !low && !(upper && lower)) return;
    // NUL is left out because it gets a message of its own and also shortens the field.
    bool control = false;  // a control character other than NUL
    for (char c : text) control = control || (c != '\0' && static_cast<unsigned char>(c) < 0x20);

    std::string why;
    auto add = [&why](std::string_view w) {
        if (!why.empty()) why += " and ";
        why += w;
    };
    // A further quote inside the text means the value went on after its closing quote, as in "abc"
    // x; without one the closing quote is missing.
    if (unclosed)
        add(text.find('"') != std::string_view::npos ? "has text after its closing quote" : "lacks its closing quote");
    // A NUL ends the text for Kaldur and for an export: the field is cut
    // there, so that it holds what both read.
    const std::size_t nul = nulSeen ? text.find('\0') : std::string_view::npos;
    if (control) add("holds a control character");
    if (nul != std::string_view::npos) {
        add("holds a NUL byte, which ends the text there");
        // Acts only when the NUL lies inside the stored part. For ab, NUL, cd the length byte is 5
        // and nul is 2: the three bytes from f + 3 are zeroed and the length becomes 2, so no old
        // characters stay behind the new end.
        if (nul < f[0]) {
            std::memset(f + 1 + nul, 0, f[0] - nul);
            f[0] = static_cast<std::uint8_t>(nul);
        }
    }
    // Being too long is reported only when characters before the NUL were lost too. With maxLen 8
    // and a NUL at index 8, the 8 characters before it all fit, and the NUL alone is named.
    if (cut && (nul == std::string_view::npos || nul > maxLen))
        add("is longer than the field's " + std::to_string(maxLen) + " characters");
    if (upper && lower) {
        // f[0] may have been shortened just above. Only letters that are really stored count, so a
        // lower-case letter that was cut off does not claim to be stored in upper case.
        const std::size_t n = std::min<std::size_t>(text.size(), f[0]);
        for (std::size_t i = 0; i < n; ++i)
            if (text[i] >= 'a' && text[i] <= 'z') {
                add("is stored in upper case");
                break;
            }
    }
    if (why.empty()) return;
    // Must stay ahead of StoredOtherwise, which would put both the written and the stored text
    // into the warning.
    if (IsPasswordKey(key)) {
        run.warn(std::string(key) + ": the password " + why + "; its value is not shown");
        return;
    }
    StoredOtherwise(run, key, value, why, "\"" + std::string(PascalView(field, maxLen)) + "\"");
}

// Yields false for whatever is not recognised as Yes, with a warning unless IsNo accepts it. A
// caller gets a usable flag in every case and cannot tell a real No from an unreadable value.
bool ReadYesNo(Run& run, std::string_view key, std::string_view value) {
    if (IsYes(value)) return true;
    if (IsNo(value)) return false;
    // Words that plainly mean one or the other are taken so, and warned
    // about, since the text writes Yes and No alone.
    for (const char* yes : {"y", "true", "t", "on", "1"})
        if (equalsNoCase(value, yes)) {
            StoredOtherwise(run, key, value, "is taken for Yes (the text writes Yes or No)", "Yes");
            return true;
        }
    for (const char* no : {"n", "false", "f", "off", "0"})
        if (equalsNoCase(value, no)) {
            StoredOtherwise(run, key, value, "is taken for No (the text writes Yes or No)", "No");
            return false;
        }
    StoredOtherwise(run, key, value, "is neither Yes nor No", "No");
    return false;
}

void ReadAddressValue(Run& run, std::string_view key, NetAddress& a, std::string_view value) {
    if (!ReadAddress(a, value))
        StoredOtherwise(run, key, value, "is not an address zone:net/node[.point]",
                        a.Zone == 0 ? std::string("no address") : OutputAddress(a));
}

void ReadOptionNumber(Run& run, const KeyDef& d, std::string_view value, void* rec) {
    auto* f = static_cast<std::uint8_t*>(rec) + d.off;
    long long n;
    std::string_view name;
    const bool form = ReadOptionText(value, n, name);
    StoreInt(f, d.size, get_paren_option(value));
    const long long stored = LoadInt(f, d.size, false);
    // The form is tested first, so n is compared only when the text was read as an option. Reading
    // the field back shows a loss: 300 put into one byte comes back as 44 and is reported. The
    // field is read as unsigned, so a negative number is reported too.
    if (!form || stored != n)
        StoredOtherwise(run, d.key, value, form ? "does not fit the field" : "is not an option number \"(n)\"",
                        "(" + std::to_string(stored) + ")");
}

bool ReadHexValue(Run& run, std::string_view key, std::uint8_t* blob, std::size_t len, std::size_t& pos,
                  std::string_view value) {
    // Returns true although nothing was stored, because the warning is already given and false
    // would make the caller add its own about bad digits.
    if (pos >= len && !value.empty()) {
        run.warn(std::string(key) + ": the blob's " + std::to_string(len) +
                 " bytes are given already, or a bad pair ended it; line ignored");
        return true;
    }
    const std::size_t from = pos;
    const bool ok = ReadHexLine(blob, len, pos, value);
    // Two digits make one byte. If pos moved by 3 bytes, 6 digits were used, so a line of 10 had
    // more than the blob could take.
    if (ok && value.size() > 2 * (pos - from))  // the line ran past the blob's end
        run.warn(std::string(key) + ": more digits than the blob's " + std::to_string(len) +
                 " bytes; the rest ignored");
    return ok;
}

void GivenTwice(Run& run, std::string_view key, long firstLine, std::string_view more) {
    std::string m(key);
    m += ": given twice";
    if (firstLine > 0) m += " (first on line " + std::to_string(firstLine) + ")";
    m += "; the value of this line is stored";
    m += more;
    run.warn(m);
}

namespace {

// What entry d stores of a number beyond 64 bits: the largest (or the
// smallest) value its range rule stores of any number that fits the
// widths a number is read into, so that the rule's wrapping of low bits
// cannot turn a huge number into a small one.
long long BeyondLimit(const KeyDef& d, bool positive) {
    // The candidates are the limits of the widths rather than just the 64-bit one. With Short16<0,
    // 100>, LLONG_MAX has low bits that read as -1 and gives 0, while INT8_MAX gives 127 and is
    // clamped to 100, which becomes the answer.
    static constexpr long long kHigh[] = {INT8_MAX, UINT8_MAX, INT16_MAX, UINT16_MAX, INT32_MAX, UINT32_MAX, LLONG_MAX};
    static constexpr long long kLow[] = {INT8_MIN, INT16_MIN, INT32_MIN, LLONG_MIN};
    bool first = true;
    long long best = 0;
    for (const long long c : positive ? std::span<const long long>(kHigh) : std::span<const long long>(kLow)) {
        std::uint8_t b[8] = {};
        // Goes through the entry's real width and sign, so the comparison is between values as the
        // field would give them back.
        StoreInt(b, d.size, Limit(d, c));
        const long long stored = LoadInt(b, d.size, d.flags & kSigned);
        // The first candidate is taken whatever it is. Starting from 0 instead would be wrong for
        // a range such as 10..20, where no smallest value would ever go below that 0.
        if (first || (positive ? stored > best : stored < best)) best = stored;
        first = false;
    }
    return best;
}

// Why a number read whole is stored as another.
std::string OutOfRange(const KeyDef& d) {
    if (d.limit) return "is out of range";
    if (d.flags & kNoLimit) return "does not fit the field";
    return "is outside " + std::to_string(d.lo) + ".." + std::to_string(d.hi);
}

// Tells ApplyKey whether the entry's KeyState slot holds the line number of its first use. For the
// codecs excluded here the slot is not touched that way, which leaves it free as the position in a
// hex blob or for a custom codec's own count.
bool SingleLine(const KeyDef& d) {
    switch (d.codec) {
    case Codec::Hex:
    case Codec::Comment:
    case Codec::Ignore: return false;
    case Codec::Custom: return !d.custom->repeats();
    default: return true;
    }
}

std::string Amount(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    return buf;
}

// An amount written with more decimals than the text's two that are not
// zero ("12.345"): true, and `cents` the amount rounded to two decimals,
// half away from zero, from the digits as written where the value is a
// plain decimal, else from the number read.
bool FinerThanCents(std::string_view v, double read, double& cents) {
    const std::size_t dot = v.find('.');
    // Plain means an optional sign, digits and at most one point. An exponent or a second point
    // sends the value to the rounding of the number further down.
    bool plain = !v.empty();
    for (std::size_t i = (v.empty() || (v[0] != '-' && v[0] != '+')) ? 0 : 1; i < v.size(); ++i)
        plain = plain && (i == dot || (v[i] >= '0' && v[i] <= '9'));
    if (plain) {
        // Takes "12.345" through: three decimals, not all zero from the third on, digits "1234" in
        // cents, raised to 1235 by the 5, so cents is 12.35. "12.300" returns false because
        // nothing is lost.
        if (dot == std::string_view::npos || v.size() - dot - 1 <= 2) return false;
        if (v.find_first_not_of('0', dot + 3) == std::string_view::npos) return false;
        std::string upTo(v.substr(0, dot));
        upTo += v.substr(dot + 1, 2);  // the amount in cents, cut
        double c = std::strtod(upTo.c_str(), nullptr);
        // The sign comes from the number read, since the cut amount may be zero: "-0.005" leaves
        // no cents, and must still become -0.01.
        if (v[dot + 3] >= '5') c += read < 0 ? -1 : 1;
        cents = c / 100;
        return true;
    }
    const double c = std::round(read * 100);
    // The tolerance absorbs binary rounding: 0.29 times 100 is not exactly 29, yet it has no third
    // decimal.
    if (std::fabs(read * 100 - c) <= 1e-6 * std::max(1.0, std::fabs(c))) return false;
    cents = c / 100;
    return true;
}

std::string OptionStored(const KeyDef& d, long long n) {
    return "(" + std::to_string(n) + ") " + std::string(OptionName(d.names, d.nameCount, n));
}

}  // namespace

// Applies one line to the record. A value that cannot be taken as written is in general still
// stored in some form and warned about; only a failed path or a custom refusal returns something
// other than Stored. `d` must be an entry of `t`, and `st` must have been made for `t`, as both
// are indexed by the entry's number.
Applied ApplyKey(Run& run, const KeyTable& t, const KeyDef& d, std::string_view v, void* record, KeyState& st) {
    auto* f = static_cast<std::uint8_t*>(record) + d.off;
    if (SingleLine(d)) {
        // For a key of one line the slot holds the number of the line that first gave it, and 0
        // means not given yet. It is not updated on a repeat, so a third line still names the
        // first. The later value is stored in any case.
        std::size_t& first = st.at(t.indexOf(&d));
        if (first != 0 && st.recordLine > 0) {
            if (!st.twiceSaid)
                GivenTwice(run, d.key, static_cast<long>(first),
                           "; if the line that starts a record was deleted, the lines from here are merged into the "
                           "record of line " +
                               std::to_string(st.recordLine) + ", and further keys given twice are not named");
            st.twiceSaid = true;
        } else if (first != 0) GivenTwice(run, d.key, static_cast<long>(first));
        else first = static_cast<std::size_t>(run.fpInput->lineNo());
    }
    switch (d.codec) {
    case Codec::Quoted:
    case Codec::Text:
        ReadString(run, d.key, v, f, d.size - 1, d.flags & kUpper);
        // Tests the string as stored, after any cut or change of case, and not as written. The
        // record already holds the failing path on return, which lets the caller quote it.
        if ((d.flags & kValidatePath) && validate_path(run, PascalView(f, d.size - 1)) != 0) return Applied::BadPath;
        break;
    case Codec::YesNo: f[0] = ReadYesNo(run, d.key, v) ? 1 : 0; break;
    case Codec::Bit: {
        // Clears this bit and sets it again only for Yes, so neighbouring flags in the same field
        // survive: with mask 4, a field of 7 and No leaves 3.
        long long n = LoadInt(f, d.size, false) & ~static_cast<long long>(d.mask);
        if (ReadYesNo(run, d.key, v)) n |= d.mask;
        StoreInt(f, d.size, n);
        break;
    }
    case Codec::Number: {
        long long n;
        const bool whole = ReadWholeNumber(v, n);
        // A number beyond 64 bits reads as the nearest one that fits, and
        // is out of every field's range.
        const bool beyond = whole && (n == LLONG_MAX || n == LLONG_MIN);
        // The number the field held is what an export wrote of it: taken
        // by the rule without a word, like every unchanged line.
        const long long old = LoadInt(f, d.size, d.flags & kSigned);
        StoreInt(f, d.size, beyond ? BeyondLimit(d, n > 0) : Limit(d, n));
        const long long stored = LoadInt(f, d.size, d.flags & kSigned);
        // A number equal to the old content is limited silently: if the field held 150 and the
        // range is 0..100, a line saying 150 stores 100 without a warning, while 151 would be
        // reported.
        if (!whole || beyond || (stored != n && n != old))
            StoredOtherwise(run, d.key, v,
                            !whole   ? std::string("is not a number")
                            : beyond ? std::string(n > 0 ? "is too large to read, taken as the largest number the key allows"
                                                         : "is too small to read, taken as the smallest number the key allows")
                                     : OutOfRange(d),
                            std::to_string(stored));
        break;
    }
    case Codec::Option: {
        long long n;
        std::string_view name;
        const bool form = ReadOptionText(v, n, name);
        const long long old = LoadInt(f, d.size, d.flags & kSigned);  // as for numbers
        StoreInt(f, d.size, Limit(d, get_paren_option(v)));
        const long long stored = LoadInt(f, d.size, d.flags & kSigned);
        // The sign is tested before the cast, which would otherwise turn -1 into a huge number.
        // Only when this is true may d.names be indexed with the stored number.
        const bool inTable = stored >= 0 && static_cast<unsigned long long>(stored) < d.nameCount;
        const char* why = nullptr;
        // The order matters: n and name count only once the form is right, and the unchanged value
        // is excused before the complaints. With three names, "(7) Unknown" passes when 7 is
        // stored, "(7) Other" is not one of the options, and "(1)" with the name of option 2 is
        // reported as naming another. The number decides what is stored, never the name.
        if (!form) why = "is not an option \"(n) name\"";
        else if (n == old && (stored != n || equalsNoCase(name, "Unknown"))) why = nullptr;
        else if (stored != n || (!inTable && !equalsNoCase(name, "Unknown")))
            why = "is not one of the key's options";
        else if (inTable && !name.empty() && !equalsNoCase(name, d.names[stored]))
            why = "names another option than its number";
        if (why) StoredOtherwise(run, d.key, v, why, OptionStored(d, stored));
        break;
    }
    case Codec::Address: {
        NetAddress a;
        ReadAddressValue(run, d.key, a, v);
        // Copied as bytes because the field is reached by offset and need not be aligned for its
        // type. The address is stored even when the text did not read whole.
        std::memcpy(f, &a, sizeof a);
        break;
    }
    case Codec::Groups: {
        GroupSet g;
        const bool whole = SetGroups(g, v);
        // The set is stored before the check, so a list that is only partly readable still
        // replaces the old groups, and the warning shows the result.
        std::memcpy(f, &g, sizeof g);
        if (!whole)
            StoredOtherwise(run, d.key, v, "is not a list of groups 0 to 255 such as 1..3,5", OutputGroups(g));
        break;
    }
    case Codec::Money: {
        bool whole = false;
        // The table holds money limits in hundredths, so 12345 stands for 123.45.
        const double lo = static_cast<double>(d.lo) / 100.0, hi = static_cast<double>(d.hi) / 100.0;
        // Read without bounds and limited on the next line, so that raw keeps what was written and
        // a clamped amount can be told from one that was in range.
        const double raw = ReadMoney(v, -HUGE_VAL, HUGE_VAL, &whole);
        double m = raw < lo ? lo : raw > hi ? hi : raw;
        // The text shows two decimals: an amount finer than that is stored
        // as the text shows it, so that an export of it reads back the same.
        double cents = 0;
        // Rounding is considered only for an amount that was not clamped. When it applies, m
        // differs from raw and the warning below follows from the same test as for a clamp.
        const bool finer = whole && m == raw && FinerThanCents(v, raw, cents);
        if (finer) m = cents;
        Real6 r;
        DoubleToReal(m, r);
        std::memcpy(f, &r, sizeof r);
        if (!whole || m != raw)
            StoredOtherwise(run, d.key, v,
                            !whole  ? std::string("is not an amount")
                            : finer ? std::string("has more decimals than the text's two")
                                    : "is outside " + Amount(lo) + ".." + Amount(hi),
                            MoneyText(r));
        break;
    }
    case Codec::Hex:
        // Here the KeyState slot is the position of the next byte in the blob, so each further
        // line of the key carries on where the last one stopped. A bad pair only warns, and
        // reading of the section goes on.
        if (!ReadHexValue(run, d.key, f, d.size, st.at(t.indexOf(&d)), v))
            run.warn(std::string(d.key) + ": \"" + std::string(v) +
                     "\" is not a run of hexadecimal digit pairs; the rest of the blob is left as it was");
        break;
    case Codec::Custom:
        // An empty string means the value was taken. Any text becomes Refused and stays in
        // st.refusal for the caller's message.
        st.refusal = d.custom->read(run, d, v, record, st);
        if (!st.refusal.empty()) return Applied::Refused;
        break;
    case Codec::Comment:
    case Codec::Ignore: break;
    }
    return Applied::Stored;
}

// Reads from the reader's current line up to the next title. On an error it stops at once, with
// the keys read so far already stored in rec, and signals it through run.BadSetup alone, so
// callers must look there.
void ReadTableSection(Run& run, const KeyTable& t, void* rec) {
    LineReader& in = *run.fpInput;
    KeyState st(t);
    const KeyDef* last = nullptr;
    while (!in.atTitle()) {
        // An unknown key sets last to null, so the line after it goes through the full hashed
        // lookup.
        const KeyDef* d = last = t.find(in.szKey, last);
        if (!d) {
            run.warn(std::string(in.szKey) + ": unknown key, ignored");
        } else {
            // Set before the value is applied, so a recognised key counts as a change even if its
            // value equals the old one, is ignored or is refused.
            run.SetupChanged = true;
            switch (ApplyKey(run, t, *d, in.szOption, rec, st)) {
            case Applied::Stored: break;
            case Applied::BadPath: {
                std::string stored(PascalView(static_cast<const std::uint8_t*>(rec) + d->off, d->size - 1));
                run.error(std::string(d->key) + ": " + stored + " does not exist" + run.pathHint +
                          "; SETUP.FIX left unchanged");
                run.BadSetup = true;
                return;
            }
            case Applied::Refused:
                run.error(st.refusal + "; SETUP.FIX left unchanged");
                run.BadSetup = true;
                return;
            }
        }
        // Moves on only after ApplyKey, which needs the current line's value and line number.
        in.GetLine();
    }
}

// Writes from the same table that ReadTableSection looks keys up in. run.fpOutput must be set, as
// it is used without a test.
void WriteTableSection(Run& run, const char* title, const KeyTable& t, const void* rec) {
    TextOut& out = *run.fpOutput;
    char line[64];
    out.line(TitleLine(title, TitleForm::Plain, line));
    WriteKeys(run, out, t, rec);
    out.endLine();
}

// --- Shared custom codecs ------------------------------------------------------

namespace {

// Counted from the array itself, so the bounds test on export and the number of the last entry
// follow its size.
constexpr std::size_t kAddressTable = sizeof(KALDURcfg::Aka) / sizeof(NetAddress);

// Keep and Abandon have no number of their own and would give 0 here; read deals with both before
// it asks for a value not found, and with Keep for an empty one.
std::uint8_t StoredChoice(AkaChoice c) {
    switch (c) {
    case AkaChoice::AkaMatching: return 0xFF;  // -1
    case AkaChoice::Address40: return static_cast<std::uint8_t>(kAddressTable - 1);
    default: return 0;
    }
}

}  // namespace

void OwnAddressCodec::write(Run& run, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const {
    const std::uint8_t n = static_cast<const std::uint8_t*>(rec)[d.off];
    // Without matching words, 0xFF is treated like any other number beyond the table and is
    // written empty.
    if (n == 0xFF && matching_) {
        PutKey(out, key, matching_);
    } else if (n < kAddressTable) {
        AddressOut(out, key, run.stAF_CFG.Aka[n]);
    } else {
        if (warnOutside_)
            run.warn(std::string(d.key) + ": address number " + std::to_string(n) +
                     ", which the address table does not have; written empty");
        PutKey(out, key, "");
    }
}

// Tries the empty value, then the matching words, then the table. The string returned is empty
// unless the value is refused, in which case the field is left untouched.
std::string OwnAddressCodec::read(Run& run, const KeyDef& d, std::string_view value, void* rec,
                                  KeyState& st) const {
    std::uint8_t& f = static_cast<std::uint8_t*>(rec)[d.off];
    if (value.empty()) {
        if (empty_ != AkaChoice::Keep) f = StoredChoice(empty_);
        return {};
    }
    if (matching_ && equalsNoCase(value, matching_)) {
        f = StoredChoice(AkaChoice::AkaMatching);
        return {};
    }
    // Set before the search, so an address that is not found marks the dependence on the table as
    // well.
    st.lookedUpAka = true;
    NetAddress a{};
    const bool whole = ReadAddress(a, value);
    // An empty slot of the table reads as zone 0 too: such a value must not select it.
    const int found = a.Zone == 0 ? -1 : FindAka(run.stAF_CFG, a);
    if (found >= 0) {
        f = static_cast<std::uint8_t>(found);
        // "2:280/1410x" selects 2:280/1410: found, but not as written.
        if (!whole)
            StoredOtherwise(run, d.key, value, "is not an address zone:net/node[.point]", OutputAddress(a));
        return {};
    }
    const std::string what = std::string(d.key) + ": " + std::string(value) + " is none of this system's addresses";
    switch (notFound_) {
    case AkaChoice::Abandon: return what;
    case AkaChoice::AkaMatching: run.warn(what + "; aka matching used"); break;
    case AkaChoice::MainAddress: run.warn(what + "; the main address used"); break;
    case AkaChoice::Address40: run.warn(what + "; address 40 used"); break;
    // Returns ahead of the store below, which would put 0 into the field.
    case AkaChoice::Keep: run.warn(what + "; left as it was"); return {};
    }
    f = StoredChoice(notFound_);
    return {};
}

void CharCodec::write(Run&, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const {
    const std::uint8_t c = static_cast<const std::uint8_t*>(rec)[d.off];
    // A single character without a terminating NUL, so it must go out as a view with its length
    // given; length 0 makes the empty value.
    const char text[1] = {static_cast<char>(c)};
    PutKey(out, key, std::string_view(text, c <= ' ' ? 0 : 1));
}

std::string CharCodec::read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState&) const {
    static_cast<std::uint8_t*>(rec)[d.off] = value.empty() ? 0 : static_cast<std::uint8_t>(value[0]);
    // Tested before the length, so a value gets one warning at most. "CD" stores C and is reported
    // as more than one character; a control character is stored, though an export will write it
    // empty.
    if (!value.empty() && static_cast<unsigned char>(value[0]) < 0x20)
        StoredOtherwise(run, d.key, value, "is a control character, which an export writes as no character",
                        "\"" + std::string(value.substr(0, 1)) + "\"");
    else if (value.size() > 1)
        StoredOtherwise(run, d.key, value, "is more than one character", "\"" + std::string(value.substr(0, 1)) + "\"");
    return {};
}

void NamedOptionCodec::write(Run& run, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const {
    const auto n = static_cast<unsigned>(LoadInt(static_cast<const std::uint8_t*>(rec) + d.off, d.size, false));
    // The name is looked up through run at the time of writing, so it follows the configuration as
    // it stands then.
    PutOption(out, key, n, name_(run, n));
}

std::string NamedOptionCodec::read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState&) const {
    // The name after the number is not checked, since it may have changed with the configuration;
    // a poor form or a number too big for the field only warns, so the section is never refused
    // here.
    ReadOptionNumber(run, d, value, rec);
    return {};
}
