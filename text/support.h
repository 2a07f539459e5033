// The value codecs: every text form of a value that the sections share,
// written once. Each writer has its reader beside it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "formats/types.h"

class TextOut;
struct Run;

// --- Key lines: the key ----------------------------------------------------

// The text "key=" of a key of ASCII characters, made once by the key table,
// padded to a fixed size so that a line starts with one copy of known size.
// len 0: the key has none (it is longer, or not ASCII).
struct KeyHead {
    static constexpr std::size_t kRoom = 32;
    char text[kRoom] = {};
    std::uint8_t len = 0;
};
KeyHead MakeKeyHead(std::string_view key);

// The key a line is written under: its text, and its prepared head when it
// has one. A line with a head is formatted straight into the text's buffer,
// which is right for either form of the text because the head is ASCII.
struct LineKey {
    LineKey(const char* k) : key(k) {}
    LineKey(std::string_view k) : key(k) {}
    LineKey(const std::string& k) : key(k) {}
    LineKey(std::string_view k, const KeyHead& h, const std::string_view* n = nullptr)
        : key(k), head(h.len != 0 ? &h : nullptr), names(n) {}
    std::string_view key;
    const KeyHead* head = nullptr;
    // The names of an option entry, measured once by its table, or null.
    const std::string_view* names = nullptr;
};

// --- Numbers ---------------------------------------------------------------

// A signed decimal number as the import reads every number: leading blanks
// (the character 32 only) and a sign accepted, reading stops at the first
// non-digit, no digits give 0, a value beyond 64 bits saturates.
long long ReadNumber(std::string_view text);
// The same into v; true when the whole text is such a number (blanks, an
// optional sign and at least one digit, nothing after them) that fits in
// 64 bits.
bool ReadWholeNumber(std::string_view text, long long& v);
long long Clamp(long long v, long long lo, long long hi);

// --- Strings ---------------------------------------------------------------

// Stores text as a length-prefixed string of capacity MaxLen: one pair of
// surrounding double quotes removed, cut to MaxLen, optionally upper-cased
// (a to z only), the rest of the field cleared. True when the text had to
// be cut.
bool CtoPascal(std::string_view text, void* field, std::size_t MaxLen, bool AllUpper);
template <std::size_t N>
bool CtoPascal(std::string_view text, PString<N>& field, bool AllUpper) {
    return CtoPascal(text, &field, N, AllUpper);
}
// The stored characters of a length-prefixed field of capacity n.
std::string_view PascalView(const void* field, std::size_t n);

// Whether a key names a password ("password" in its name, in any letter
// case): its value is never shown in a message or a listing.
bool IsPasswordKey(std::string_view key);

// "Yes" in any letter case.
bool IsYes(std::string_view value);
// "No" in any letter case.
bool IsNo(std::string_view value);

// --- Option numbers --------------------------------------------------------

// The number after the first "(" of the value, low 16 bits; 0 without "(".
std::uint16_t get_paren_option(std::string_view szOption);
// The value as the export writes an option, "(n) name" or "(n)": true when
// it starts with "(", a number (read into n as ReadNumber reads it) and
// ")"; `name` gets the text after the ")" without blanks around it.
bool ReadOptionText(std::string_view value, long long& n, std::string_view& name);
// The name of entry n of a table, or "Unknown" outside it.
template <class Name>
std::string_view OptionName(const Name* names, std::size_t count, long long n) {
    if (n < 0 || static_cast<unsigned long long>(n) >= count) return "Unknown";
    return names[n];
}

// --- Addresses -------------------------------------------------------------

// Reads an address as Kaldur does: the numbers after the first three
// separators, whatever they are; what is missing stays zero. Returns
// whether it took the text whole: empty, or zone:net/node with an optional
// .point, every part digits that fit 16 bits.
bool ReadAddress(NetAddress& Address, std::string_view String);
std::string OutputAddress(const NetAddress& Address);
// key=address, without a temporary string.
void AddressOut(TextOut& out, const LineKey& key, const NetAddress& Address);
bool SameAddress(const NetAddress& a, const NetAddress& b);
// The index (0 main address, 1 to 40 the AKAs) of the first entry of the
// system's address table equal to a, or -1.
struct KALDURcfg;
int FindAka(const KALDURcfg& cfg, const NetAddress& a);

// --- Group sets ------------------------------------------------------------

std::string OutputGroups(const GroupSet& Groups);
// key=groups, without a temporary string.
void GroupsOut(TextOut& out, const LineKey& key, const GroupSet& Groups);
// Reads a group set. Returns whether it took the text whole: empty, or
// items joined by "," without blanks, each a group 0 to 255 or a range
// first..last of them with first <= last.
bool SetGroups(GroupSet& Garray, std::string_view value);

// --- Export systems --------------------------------------------------------

// The value of an "Export System" line: address, a blank, six status letters.
std::string ExportSystemText(const ExportEntry& ExpEntry);
// key=address and status letters, without a temporary string.
void ExportSystemOut(TextOut& out, const LineKey& key, const ExportEntry& ExpEntry);
// Returns whether it took the value whole: an address that reads whole (not
// empty), and after blanks at most six status characters, each "-" or the
// letter of its position (the fourth N, H, C or S), in any letter case.
bool ExportSystemIn(ExportEntry& ExpEntry, std::string_view value, std::uint8_t Mask);

// --- Money (6-byte reals) --------------------------------------------------

double pasrealtodouble(const Real6& OldNum);
void DoubleToReal(double Old, Real6& New);
// "%.2f" of the amount.
std::string MoneyText(const Real6& amount);
// key=amount, without a temporary string.
void MoneyOut(TextOut& out, const LineKey& key, const Real6& amount);
// The value read as strtod reads it (NaN gives 0), limited to lo..hi.
// `whole`, when given, says whether the whole value was a number.
double ReadMoney(std::string_view value, double lo, double hi, bool* whole = nullptr);

// --- Hex blobs -------------------------------------------------------------

// Writes key=HEX lines, 32 bytes a line, the key repeated on every line.
void hex_out(TextOut& out, const std::uint8_t* p, std::size_t len, const LineKey& key);
// Byte value of two hex digits, or -1.
int get_hex_value(const char* p);
// Reads one line of a blob. `pos` is the blob's fill position, kept by the
// caller across the lines of one section or record; an invalid pair ends the
// blob (pos becomes len). Returns false when an invalid pair ended it, for
// the sections that reject such a record.
bool ReadHexLine(std::uint8_t* blob, std::size_t len, std::size_t& pos, std::string_view value);

// --- Key lines -------------------------------------------------------------

void PutKey(TextOut& out, const LineKey& key, std::string_view value);     // key=value
void PutQuoted(TextOut& out, const LineKey& key, std::string_view value);  // key="value"
void PutYesNo(TextOut& out, const LineKey& key, bool yes);
void PutNumber(TextOut& out, const LineKey& key, long long n);
void PutOption(TextOut& out, const LineKey& key, long long n, std::string_view name);  // key=(n) name
void PutOptionNumber(TextOut& out, const LineKey& key, long long n);       // key=(n)

// --- Paths -----------------------------------------------------------------

// 0 when the stored path is empty or names an existing file or directory
// (trailing backslashes removed, "\" read as a separator), 2 otherwise.
int validate_path(Run& run, std::string_view path);
