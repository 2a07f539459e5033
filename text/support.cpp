#include "text/support.h"

#include <array>
#include <bit>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "context/run.h"
#include "text/text_out.h"
#include "formats/kaldurcfg.h"

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::size_t SkipDigits(std::string_view s, std::size_t i) {
    while (i < s.size() && IsDigit(s[i])) ++i;
    return i;
}

std::string_view From(std::string_view s, std::size_t i) { return i < s.size() ? s.substr(i) : std::string_view(); }

std::uint16_t Low16(long long v) { return static_cast<std::uint16_t>(static_cast<unsigned long long>(v) & 0xFFFF); }

// --- Key lines in place ----------------------------------------------------
//
// A line whose key has a head is formatted straight into the text's buffer:
// the head is one copy of KeyHead::kRoom bytes, of which its length counts,
// and each value is formatted right after it. The ASCII parts of a line are
// the same in either form of the text; a value that may hold other bytes
// (a string, an option's name) is copied in place only when it is ASCII,
// and otherwise handed to the text, which converts it.

// Room after a piece for the line end and for fixed-size copies of a
// constant piece that run past its end.
constexpr std::size_t kTailRoom = 8;
// The longest value of any bytes that is copied in place.
constexpr std::size_t kInPlaceText = 1024;

// Reserves room for the head, `value` bytes and the tail, copies the head
// and returns where the value goes.
char* StartLine(TextOut& out, const KeyHead& h, std::size_t value) {
    char* p = out.space(KeyHead::kRoom + value + kTailRoom);
    std::memcpy(p, h.text, KeyHead::kRoom);
    return p + h.len;
}

void EndLine(TextOut& out, char* p) {
    std::memcpy(p, "\r\n", 2);
    out.commit(p + 2);
}

// Copies n bytes to d when all of them are ASCII, and says whether they
// were. The copies are of 8 bytes (4, or single bytes, for fewer), the last
// one overlapping the one before, so nothing outside the n bytes is read or
// written.
bool CopyAscii(char* d, const char* s, std::size_t n) {
    std::uint64_t high = 0;
    auto move = [&]<class Word>(Word, std::size_t i) {
        Word w;
        std::memcpy(&w, s + i, sizeof w);
        std::memcpy(d + i, &w, sizeof w);
        high |= w;
    };
    if (n >= 8) {
        for (std::size_t i = 0; i + 8 < n; i += 8) move(std::uint64_t{}, i);
        move(std::uint64_t{}, n - 8);
    } else if (n >= 4) {
        move(std::uint32_t{}, 0);
        move(std::uint32_t{}, n - 4);
    } else if (n > 0) {
        move(std::uint8_t{}, 0);
        move(std::uint8_t{}, n / 2);
        move(std::uint8_t{}, n - 1);
    }
    return (high & 0x8080808080808080u) == 0;
}

// Ends a line begun in place, whose ASCII part ends at p, with `text` (any
// bytes, room for it reserved) and the constant `tail`.
template <std::size_t B>
void FinishLine(TextOut& out, char* p, std::string_view text, const char (&tail)[B]) {
    static_assert(B - 1 <= kTailRoom);
    if (CopyAscii(p, text.data(), text.size())) {
        p += text.size();
        std::memcpy(p, tail, B - 1);
        out.commit(p + B - 1);
    } else {
        out.commit(p);
        out.put(text);
        out.put(std::string_view(tail, B - 1));
    }
}

// key=value for an ASCII value of fewer than Max characters that
// `format(p)` writes at p (it may write up to Max bytes) and returns the
// end of: in place when the key has a head, else through a buffer.
template <std::size_t Max, class Format>
void AsciiLine(TextOut& out, const LineKey& key, Format format) {
    if (key.head) {
        EndLine(out, format(StartLine(out, *key.head, Max)));
    } else {
        char buf[Max];
        out.keyLine(key.key, std::string_view(buf, static_cast<std::size_t>(format(buf) - buf)));
    }
}

}  // namespace

KeyHead MakeKeyHead(std::string_view key) {
    KeyHead h;
    if (key.size() + 1 > KeyHead::kRoom) return h;
    for (char c : key)
        if (static_cast<unsigned char>(c) > 0x7F) return h;
    std::memcpy(h.text, key.data(), key.size());
    h.text[key.size()] = '=';
    h.len = static_cast<std::uint8_t>(key.size() + 1);
    return h;
}

// --- Numbers ---------------------------------------------------------------

namespace {

struct NumberRead {
    long long value;
    std::size_t end;  // the position after the number's digits
};

// The number at text[i...] as ReadNumber reads it, with where its digits
// end, for the readers that go on after it. Nineteen digits always fit in
// 64 bits, so they are taken without a check; only a longer run is tested
// for overflow, digit by digit, against constants rather than a division.
inline NumberRead ParseNumber(std::string_view text, std::size_t i) {
    const std::size_t n = text.size();
    while (i < n && text[i] == ' ') ++i;
    bool neg = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) neg = text[i++] == '-';
    unsigned long long v = 0;
    const std::size_t fast = n - i < 19 ? n : i + 19;
    for (; i < fast && IsDigit(text[i]); ++i) v = v * 10 + static_cast<unsigned>(text[i] - '0');
    bool over = false;
    for (; i < n && IsDigit(text[i]); ++i) {
        const unsigned d = static_cast<unsigned>(text[i] - '0');
        if (v > ULLONG_MAX / 10 || (v == ULLONG_MAX / 10 && d > ULLONG_MAX % 10)) over = true;
        else v = v * 10 + d;
    }
    // Saturate beyond 64 bits, as strtoll does.
    if (neg) {
        if (over || v > static_cast<unsigned long long>(LLONG_MAX) + 1) return {LLONG_MIN, i};
        return {v == static_cast<unsigned long long>(LLONG_MAX) + 1 ? LLONG_MIN : -static_cast<long long>(v), i};
    }
    if (over || v > static_cast<unsigned long long>(LLONG_MAX)) return {LLONG_MAX, i};
    return {static_cast<long long>(v), i};
}

}  // namespace

long long ReadNumber(std::string_view text) { return ParseNumber(text, 0).value; }

bool ReadWholeNumber(std::string_view text, long long& v) {
    const NumberRead r = ParseNumber(text, 0);
    v = r.value;
    // Digits must end the text. A number beyond 64 bits saturates, which
    // the range of every field then reports.
    return r.end == text.size() && r.end != 0 && IsDigit(text[r.end - 1]);
}

long long Clamp(long long v, long long lo, long long hi) { return v < lo ? lo : (v > hi ? hi : v); }

// --- Strings ---------------------------------------------------------------

bool CtoPascal(std::string_view text, void* field, std::size_t MaxLen, bool AllUpper) {
    if (!text.empty() && text.front() == '"') {
        text.remove_prefix(1);
        if (!text.empty() && text.back() == '"') text.remove_suffix(1);
    }
    const bool cut = text.size() > MaxLen;
    if (cut) text = text.substr(0, MaxLen);
    auto* f = static_cast<std::uint8_t*>(field);
    f[0] = static_cast<std::uint8_t>(text.size());
    if (!text.empty()) std::memcpy(f + 1, text.data(), text.size());
    std::memset(f + 1 + text.size(), 0, MaxLen - text.size());
    if (AllUpper)
        for (std::size_t i = 1; i <= text.size(); ++i)
            if (f[i] >= 'a' && f[i] <= 'z') f[i] = static_cast<std::uint8_t>(f[i] - 'a' + 'A');
    return cut;
}

std::string_view PascalView(const void* field, std::size_t n) {
    const auto* f = static_cast<const std::uint8_t*>(field);
    std::size_t len = f[0] < n ? f[0] : n;
    const char* s = reinterpret_cast<const char*>(f + 1);
    // The text ends early at a NUL byte within the length.
    const void* nul = std::memchr(s, '\0', len);
    return {s, nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - s) : len};
}

bool IsPasswordKey(std::string_view key) {
    static constexpr std::string_view kWord = "password";
    for (std::size_t i = 0; i + kWord.size() <= key.size(); ++i) {
        bool same = true;
        for (std::size_t k = 0; k < kWord.size() && same; ++k) {
            char c = key[i + k];
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
            same = c == kWord[k];
        }
        if (same) return true;
    }
    return false;
}

bool IsYes(std::string_view v) {
    return v.size() == 3 && (v[0] == 'Y' || v[0] == 'y') && (v[1] == 'E' || v[1] == 'e') &&
           (v[2] == 'S' || v[2] == 's');
}

bool IsNo(std::string_view v) {
    return v.size() == 2 && (v[0] == 'N' || v[0] == 'n') && (v[1] == 'O' || v[1] == 'o');
}

// --- Option numbers --------------------------------------------------------

bool ReadOptionText(std::string_view v, long long& n, std::string_view& name) {
    n = 0;
    name = {};
    if (v.empty() || v[0] != '(') {
        n = get_paren_option(v);
        return false;
    }
    const NumberRead r = ParseNumber(v, 1);
    n = r.value;
    if (r.end == 1 || !IsDigit(v[r.end - 1]) || r.end >= v.size() || v[r.end] != ')') return false;
    name = From(v, r.end + 1);
    while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
    while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
    return true;
}

std::uint16_t get_paren_option(std::string_view szOption) {
    std::size_t p = szOption.find('(');
    if (p == std::string_view::npos) return 0;
    return Low16(ReadNumber(From(szOption, p + 1)));
}


// --- Addresses -------------------------------------------------------------

namespace {

bool AddressReadsWhole(std::string_view s) {
    if (s.empty()) return true;
    // zone ":" net "/" node, then "." point when there is more.
    static constexpr char kAfter[] = {':', '/', '.', '\0'};
    std::size_t i = 0;
    for (int part = 0; part < 4; ++part) {
        const std::size_t start = i;
        unsigned long v = 0;
        while (i < s.size() && IsDigit(s[i]) && i - start < 6) v = v * 10 + static_cast<unsigned>(s[i++] - '0');
        if (i == start || v > 0xFFFF || (i < s.size() && IsDigit(s[i]))) return false;
        if (i == s.size()) return part >= 2;
        if (part == 3 || s[i] != kAfter[part]) return false;
        ++i;
    }
    return false;
}

}  // namespace

bool ReadAddress(NetAddress& a, std::string_view s) {
    a = NetAddress{0, 0, 0, 0};
    if (s.empty()) return true;
    std::size_t i = 0;
    a.Zone = Low16(ReadNumber(s));
    i = SkipDigits(s, i) + 1;  // the separator, whatever it is
    if (i < s.size()) {
        a.Net = Low16(ReadNumber(From(s, i)));
        i = SkipDigits(s, i) + 1;
        if (i < s.size()) {
            a.Node = Low16(ReadNumber(From(s, i)));
            i = SkipDigits(s, i);
            if (i < s.size()) a.Point = Low16(ReadNumber(From(s, i + 1)));
        }
    }
    return AddressReadsWhole(s);
}

namespace {

// Writes the decimal digits of v (below 100000) at p and returns their end;
// the text of to_chars, with the digit count found by comparisons and the
// digits taken in pairs.
constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";
inline char* FormatSmall(char* p, unsigned v) {
    if (v < 10) {
        *p = static_cast<char>('0' + v);
        return p + 1;
    }
    if (v < 100) {
        std::memcpy(p, kPairs + 2 * v, 2);
        return p + 2;
    }
    if (v < 1000) {
        *p = static_cast<char>('0' + v / 100);
        std::memcpy(p + 1, kPairs + 2 * (v % 100), 2);
        return p + 3;
    }
    if (v < 10000) {
        std::memcpy(p, kPairs + 2 * (v / 100), 2);
        std::memcpy(p + 2, kPairs + 2 * (v % 100), 2);
        return p + 4;
    }
    *p = static_cast<char>('0' + v / 10000);
    v %= 10000;
    std::memcpy(p + 1, kPairs + 2 * (v / 100), 2);
    std::memcpy(p + 3, kPairs + 2 * (v % 100), 2);
    return p + 5;
}

// Writes "zone:net/node", with ".point" when the point is not 0, at p and
// returns its end; an address of zone 0 writes nothing. The text is the
// same as printf's "%u:%u/%u.%u", without its cost on the hot export path.
char* FormatAddress(char* p, const NetAddress& a) {
    if (a.Zone == 0) return p;
    p = FormatSmall(p, a.Zone);
    *p++ = ':';
    p = FormatSmall(p, a.Net);
    *p++ = '/';
    p = FormatSmall(p, a.Node);
    if (a.Point != 0) {
        *p++ = '.';
        p = FormatSmall(p, a.Point);
    }
    return p;
}
constexpr std::size_t kAddressChars = 4 * 6;

}  // namespace

std::string OutputAddress(const NetAddress& a) {
    char buf[kAddressChars];
    return std::string(buf, FormatAddress(buf, a));
}

bool SameAddress(const NetAddress& a, const NetAddress& b) {
    return a.Zone == b.Zone && a.Net == b.Net && a.Node == b.Node && a.Point == b.Point;
}

int FindAka(const KALDURcfg& cfg, const NetAddress& a) {
    for (int i = 0; i < static_cast<int>(std::size(cfg.Aka)); ++i)
        if (SameAddress(a, cfg.Aka[i])) return i;
    return -1;
}

// --- Group sets ------------------------------------------------------------

namespace {

// Writes the group set at p as "1,3..7,9" (runs of three or more as a
// range, a run of two as both numbers) and returns its end; at most
// kGroupsChars characters.
//
// Only the first and last group of each run are written, so the set is
// turned into masks over all 256 groups at once: the groups to write (run
// starts and ends) and, among them, the starts of runs of three or more,
// which are followed by ".." instead of ",". The loop then visits just the
// groups it writes, without scanning the runs between them.
char* FormatGroups(char* p, const GroupSet& g) {
    // The set as four 64-bit words, group n at bit n % 64 of word n / 64.
    std::uint64_t w[4];
    if constexpr (std::endian::native == std::endian::little) {
        std::memcpy(w, g.bits, sizeof w);
    } else {
        for (auto& x : w) x = 0;
        for (int i = 0; i < 32; ++i) w[i / 8] |= static_cast<std::uint64_t>(g.bits[i]) << (8 * (i % 8));
    }
    // up(s)[n] is group n + s, down1[n] is group n - 1; groups past either
    // end count as not in the set.
    auto up = [&](int i, int s) { return (w[i] >> s) | (i < 3 ? w[i + 1] << (64 - s) : 0); };
    std::uint64_t write[4], dots[4];
    for (int i = 0; i < 4; ++i) {
        const std::uint64_t down1 = (w[i] << 1) | (i > 0 ? w[i - 1] >> 63 : 0);
        const std::uint64_t next1 = up(i, 1);
        const std::uint64_t start = w[i] & ~down1;
        write[i] = start | (w[i] & ~next1);
        dots[i] = start & next1 & up(i, 2);
    }
    // Each group is written with what follows it, "," or "..", from a table
    // of the 512 pieces: 8 bytes each, the last one its length, so every
    // piece is one 8-byte copy. The comma after the last group is dropped.
    static const auto kPiece = [] {
        std::array<std::array<char, 8>, 512> t{};
        for (unsigned n = 0; n < 256; ++n) {
            for (unsigned dot = 0; dot < 2; ++dot) {
                char* b = t[2 * n + dot].data();
                char* e = FormatSmall(b, n);
                if (dot) {
                    *e++ = '.';
                    *e++ = '.';
                } else {
                    *e++ = ',';
                }
                b[7] = static_cast<char>(e - b);
            }
        }
        return t;
    }();
    // The groups of one byte of the set (8k to 8k + 7) written one by one.
    auto putByte = [&](char* q, int k, unsigned wb, unsigned db) {
        for (; wb != 0; wb &= wb - 1) {
            const int b = std::countr_zero(wb);
            const char* piece = kPiece[2 * (8 * k + b) + ((db >> b) & 1)].data();
            std::memcpy(q, piece, 8);
            q += piece[7];
        }
        return q;
    };
    // A byte whose groups are all followed by a comma (no range starts in
    // it) has a text that depends only on its place and its write mask: the
    // 256 texts of each place are made once, at most 32 characters each, so
    // such a byte is one 32-byte copy. The texts of a place are made when a
    // set first has groups there, so a run that writes few sets, or only
    // low groups, does not make all 32 x 256. Runs that cross byte edges
    // need no care here: the masks already say which groups of the byte
    // are written.
    struct BytePiece {
        char text[32];
        std::uint8_t len;
    };
    static std::array<std::unique_ptr<BytePiece[]>, 32> kByte;
    static std::array<std::once_flag, 32> kByteMade;
    auto bytePiece = [&](int k, unsigned wb) -> const BytePiece& {
        std::call_once(kByteMade[static_cast<std::size_t>(k)], [&] {
            auto t = std::make_unique<BytePiece[]>(256);
            for (unsigned b = 0; b < 256; ++b) {
                char tmp[32 + 8];
                t[b].len = static_cast<std::uint8_t>(putByte(tmp, k, b, 0) - tmp);
                std::memcpy(t[b].text, tmp, sizeof t[b].text);
            }
            kByte[static_cast<std::size_t>(k)] = std::move(t);
        });
        return kByte[static_cast<std::size_t>(k)][wb];
    };
    char* const start = p;
    for (int i = 0; i < 4; ++i) {
        if (write[i] == 0) continue;
        for (int j = 0; j < 8; ++j) {
            const unsigned wb = (write[i] >> (8 * j)) & 0xFF;
            if (wb == 0) continue;
            const unsigned db = (dots[i] >> (8 * j)) & 0xFF;
            const int k = 8 * i + j;
            if (db != 0) {
                p = putByte(p, k, wb, db);
            } else {
                const BytePiece& e = bytePiece(k, wb);
                std::memcpy(p, e.text, sizeof e.text);
                p += e.len;
            }
        }
    }
    return p == start ? p : p - 1;
}

// Every group on its own ("0,2,4,..."), the longest text, is under 4
// characters a group; the last piece copied may run 32 bytes past its start.
constexpr std::size_t kGroupsChars = 256 * 4 + 32;

}  // namespace

std::string OutputGroups(const GroupSet& g) {
    char buf[kGroupsChars];
    return std::string(buf, FormatGroups(buf, g));
}

void GroupsOut(TextOut& out, const LineKey& key, const GroupSet& g) {
    AsciiLine<kGroupsChars>(out, key, [&](char* p) { return FormatGroups(p, g); });
}

void AddressOut(TextOut& out, const LineKey& key, const NetAddress& a) {
    AsciiLine<kAddressChars>(out, key, [&](char* p) { return FormatAddress(p, a); });
}

namespace {

bool GroupsReadWhole(std::string_view s) {
    if (s.empty()) return true;
    std::size_t i = 0;
    // A group 0 to 255 at s[i...]: at most three digits.
    auto group = [&](unsigned& g) {
        const std::size_t start = i;
        g = 0;
        while (i < s.size() && IsDigit(s[i]) && i - start < 4) g = g * 10 + static_cast<unsigned>(s[i++] - '0');
        return i > start && g <= 255 && !(i < s.size() && IsDigit(s[i]));
    };
    for (;;) {
        unsigned first, last;
        if (!group(first)) return false;
        if (s.substr(i, 2) == "..") {
            i += 2;
            if (!group(last) || last < first) return false;
        }
        if (i == s.size()) return true;
        if (s[i] != ',') return false;
        ++i;
    }
}

}  // namespace

bool SetGroups(GroupSet& g, std::string_view s) {
    // The set is gathered in four words, one per 64 groups, and stored once
    // at the end: a bit set in the record for each group would make every
    // group wait for the store of the one before.
    std::uint64_t words[4] = {};
    auto add = [&words](unsigned first, unsigned last) {
        for (unsigned k = first / 64; first <= last && k <= last / 64; ++k) {
            const unsigned lo = k == first / 64 ? first % 64 : 0, hi = k == last / 64 ? last % 64 : 63;
            words[k] |= (~std::uint64_t{0} >> (63 - hi)) & (~std::uint64_t{0} << lo);
        }
    };
    // Whether every group so far is one to three digits naming 0 to 255:
    // a list made only of such groups, joined by "," and "..", reads whole,
    // which the reading itself tells; any other list is looked at again.
    bool plain = true;
    // The group at s[i...], moving i past its digits and giving the byte
    // there in `sep` (-1 at the end). A number that does not start with a
    // digit (a blank, a sign) is still read, but i stays.
    auto group = [s, &plain](std::size_t& i, int& sep) {
        // The common group of one to three digits followed by a non-digit,
        // with four bytes to look at, is read without a branch per digit:
        // the four bytes as one word, where its digits end, and their value
        // and the byte after them from the word. Anything else goes to the
        // number reader.
        if (s.size() - i >= 4) {
            const auto* b = reinterpret_cast<const unsigned char*>(s.data() + i);
            const std::uint32_t w = b[0] | (b[1] << 8) | (b[2] << 16) | (static_cast<std::uint32_t>(b[3]) << 24);
            // A byte below "0" wraps to 0xD0 or above, one above "9" reaches
            // 0x80 with 0x76 added; a borrow or carry only spoils the bytes
            // after the first non-digit, which are not looked at.
            const std::uint32_t d = w - 0x30303030u;
            const std::uint32_t nonDigit = (d | (d + 0x76767676u)) & 0x80808080u;
            const unsigned len = nonDigit ? static_cast<unsigned>(std::countr_zero(nonDigit)) / 8 : 4;
            if (len - 1 < 3) {
                // The digits moved up until the last one is the top byte
                // (zeros below it are leading zeros); then pairs of digits,
                // and the two pairs, combined.
                std::uint32_t x = d << (8 * (4 - len));
                x = ((x * 2561) >> 8) & 0x00FF00FFu;
                const unsigned v = (x * 6553601) >> 16;
                i += len;
                sep = static_cast<int>((w >> (8 * len)) & 0xFF);
                if (v > 255) plain = false;
                return v > 255 ? 255u : v;
            }
        }
        const std::size_t start = i;
        const NumberRead r = ParseNumber(s, i);
        if (i < s.size() && IsDigit(s[i])) i = r.end;
        sep = i < s.size() ? static_cast<unsigned char>(s[i]) : -1;
        const unsigned v = Low16(r.value);
        std::size_t digits = 0;
        while (start + digits < s.size() && IsDigit(s[start + digits]) && digits < 4) ++digits;
        if (digits == 0 || digits > 3 || i != start + digits || v > 255) plain = false;
        return v > 255 ? 255u : v;
    };
    std::size_t i = 0;
    int sep;
    while (i < s.size()) {
        unsigned first = group(i, sep), last = first;
        if (sep == ',') {
            ++i;
            if (i == s.size()) plain = false;  // a "," with no group after it
        } else if (sep >= 0) {
            // A range: the two characters of ".." whatever they are.
            if (s.substr(i, 2) != "..") plain = false;
            i = i + 2 < s.size() ? i + 2 : s.size();
            last = group(i, sep);
            if (last < first || (sep >= 0 && sep != ',')) plain = false;
            if (sep == ',') {
                ++i;
                if (i == s.size()) plain = false;
            }
        }
        add(first, last);
    }
    for (std::size_t b = 0; b < sizeof g.bits; ++b) g.bits[b] = static_cast<std::uint8_t>(words[b / 8] >> (8 * (b % 8)));
    return plain || GroupsReadWhole(s);
}

// --- Export systems --------------------------------------------------------

namespace {

// The six status letters after an export system's address, by position:
// the letters a position may hold, each with the status bit it stands for.
// A position holds the first letter whose bit is set, else its letter
// without a bit (the fourth's S), else "-"; "-" reads as no bit.
struct StatusLetter {
    char letter;
    std::uint8_t bit;
};
struct StatusPosition {
    StatusLetter letters[4];
    int count;
};
constexpr StatusPosition kStatusLetters[6] = {
    {{{'S', 0x01}}, 1},
    {{{'R', 0x02}}, 1},
    {{{'P', 0x08}}, 1},
    {{{'N', 0x10}, {'H', 0x20}, {'C', 0x40}, {'S', 0}}, 4},
    {{{'P', 0x04}}, 1},
    {{{'M', 0x80}}, 1},
};

// The letter position k shows for the status bits s.
constexpr char StatusLetterOf(int k, std::uint8_t s) {
    const StatusPosition& pos = kStatusLetters[k];
    for (int j = 0; j < pos.count; ++j)
        if (pos.letters[j].bit & s) return pos.letters[j].letter;
    for (int j = 0; j < pos.count; ++j)
        if (pos.letters[j].bit == 0) return pos.letters[j].letter;
    return '-';
}

// The six letters of every status byte, made from the table once.
struct StatusTexts {
    char text[256][6];
    constexpr StatusTexts() : text{} {
        for (int s = 0; s < 256; ++s)
            for (int k = 0; k < 6; ++k) text[s][k] = StatusLetterOf(k, static_cast<std::uint8_t>(s));
    }
};
constexpr StatusTexts kStatusTexts;

// The address and the six status letters of an export system at p; returns the end.
char* FormatExportSystem(char* p, const ExportEntry& e) {
    p = FormatAddress(p, e.Address);
    *p++ = ' ';
    std::memcpy(p, kStatusTexts.text[e.Status], 6);
    return p + 6;
}
constexpr std::size_t kExportSystemChars = kAddressChars + 7;

}  // namespace

std::string ExportSystemText(const ExportEntry& e) {
    char buf[kExportSystemChars];
    return std::string(buf, FormatExportSystem(buf, e));
}

void ExportSystemOut(TextOut& out, const LineKey& key, const ExportEntry& e) {
    AsciiLine<kExportSystemChars>(out, key, [&](char* p) { return FormatExportSystem(p, e); });
}

namespace {

// What a character reads as at position k of the status letters: the bit
// of its letter (in any letter case), 0 for "-" or a letter without a bit,
// and -1 for a character the position does not take.
constexpr int StatusBitOf(int k, char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '-') return 0;
    const StatusPosition& pos = kStatusLetters[k];
    for (int j = 0; j < pos.count; ++j)
        if (pos.letters[j].letter == c) return pos.letters[j].bit;
    return -1;
}

// StatusBitOf for every position and character, made once.
struct StatusReadings {
    std::int16_t bit[6][256];
    constexpr StatusReadings() : bit{} {
        for (int k = 0; k < 6; ++k)
            for (int c = 0; c < 256; ++c) bit[k][c] = static_cast<std::int16_t>(StatusBitOf(k, static_cast<char>(c)));
    }
};
constexpr StatusReadings kStatusReadings;

// The status bits of the six letters after an export system's address (a
// missing letter reads as none, one the position does not take too), and
// whether the letters read whole: at most six, each "-" or the letter of
// its position.
std::uint8_t ReadStatus(std::string_view st, bool& whole) {
    std::uint8_t bits = 0;
    whole = st.size() <= 6;
    for (std::size_t k = 0; k < 6 && k < st.size(); ++k) {
        const int b = kStatusReadings.bit[k][static_cast<unsigned char>(st[k])];
        if (b > 0) bits |= static_cast<std::uint8_t>(b);
        if (b < 0) whole = false;
    }
    return bits;
}

std::uint8_t StatusBits(std::string_view st) {
    bool whole;
    return ReadStatus(st, whole);
}

// One to nine digits at p as a number; the position after them, or nullptr
// when there are none or more.
const char* ShortDigits(const char* p, const char* end, std::uint32_t& v) {
    const char* start = p;
    v = 0;
    while (p < end && IsDigit(*p) && p - start < 10) v = v * 10 + static_cast<std::uint32_t>(*p++ - '0');
    return p == start || p - start > 9 ? nullptr : p;
}

bool StatusReadsWhole(std::string_view st) {
    bool whole;
    ReadStatus(st, whole);
    return whole;
}

bool ExportSystemReadsWhole(std::string_view v) {
    const std::size_t blank = v.find(' ');
    const std::string_view address = v.substr(0, blank);
    if (address.empty() || !AddressReadsWhole(address)) return false;
    if (blank == std::string_view::npos) return true;
    std::string_view st = v.substr(blank);
    while (!st.empty() && st.front() == ' ') st.remove_prefix(1);
    return StatusReadsWhole(st);
}

}  // namespace

bool ExportSystemIn(ExportEntry& e, std::string_view v, std::uint8_t Mask) {
    // The form an export writes, "zone:net/node[.point] letters", is read in
    // one pass. It gives what the general reading below gives: the first
    // ":", "/", "." and blank are the ones after the address's numbers,
    // provided no "." follows when the address has no point.
    {
        const char* p = v.data();
        const char* end = p + v.size();
        std::uint32_t zone, net, node, point = 0;
        bool hasPoint = false;
        if ((p = ShortDigits(p, end, zone)) && p < end && *p == ':' && (p = ShortDigits(p + 1, end, net)) &&
            p < end && *p == '/' && (p = ShortDigits(p + 1, end, node))) {
            if (p < end && *p == '.') {
                p = ShortDigits(p + 1, end, point);
                hasPoint = true;
            }
            // The rest is a few letters: looked at in line rather than
            // through a call.
            auto noDot = [](const char* q, const char* e) {
                for (; q < e; ++q)
                    if (*q == '.') return false;
                return true;
            };
            if (p && (p == end || *p == ' ') && (hasPoint || noDot(p, end))) {
                e.Address.Zone = static_cast<std::uint16_t>(zone);
                e.Address.Net = static_cast<std::uint16_t>(net);
                e.Address.Node = static_cast<std::uint16_t>(node);
                if (hasPoint) e.Address.Point = static_cast<std::uint16_t>(point);
                while (p < end && *p == ' ') ++p;  // no blank: no letters, no bits
                bool whole;
                e.Status = ReadStatus(std::string_view(p, static_cast<std::size_t>(end - p)), whole) & Mask;
                return zone <= 0xFFFF && net <= 0xFFFF && node <= 0xFFFF && point <= 0xFFFF && whole;
            }
        }
    }
    e.Address.Zone = Low16(ReadNumber(v));
    std::size_t p = v.find(':');
    e.Address.Net = p == std::string_view::npos ? 0 : Low16(ReadNumber(From(v, p + 1)));
    p = v.find('/');
    e.Address.Node = p == std::string_view::npos ? 0 : Low16(ReadNumber(From(v, p + 1)));
    p = v.find('.');
    if (p != std::string_view::npos) e.Address.Point = Low16(ReadNumber(From(v, p + 1)));
    std::uint8_t bits = 0;
    p = v.find(' ');
    if (p != std::string_view::npos) {
        while (p < v.size() && v[p] == ' ') ++p;
        bits = StatusBits(From(v, p));
    }
    e.Status = bits & Mask;
    return ExportSystemReadsWhole(v);
}

// --- Money -----------------------------------------------------------------

double pasrealtodouble(const Real6& r) {
    if (r.b[0] == 0) return 0.0;
    std::uint64_t f = 0;
    for (int i = 4; i >= 1; --i) f = (f << 8) | r.b[i];
    f |= static_cast<std::uint64_t>(r.b[5] & 0x7F) << 32;
    double v = std::ldexp(1.0 + std::ldexp(static_cast<double>(f), -39), r.b[0] - 129);
    return (r.b[5] & 0x80) ? -v : v;
}

void DoubleToReal(double v, Real6& r) {
    std::memset(r.b, 0, sizeof r.b);
    if (v == 0.0 || std::isnan(v)) return;
    bool neg = v < 0;
    double x = std::fabs(v);
    int E;
    double m = std::frexp(x, &E);  // x = m * 2^E, m in [0.5, 1)
    int e = (E - 1) + 129;
    std::uint64_t f;
    if (e <= 0) return;  // below 2^-128: not representable, stored as zero
    if (e > 255 || std::isinf(x)) {
        e = 255;  // the largest amount the format holds
        f = (std::uint64_t(1) << 39) - 1;
    } else {
        f = static_cast<std::uint64_t>(std::ldexp(m * 2.0 - 1.0, 39));  // truncated, not rounded
    }
    r.b[0] = static_cast<std::uint8_t>(e);
    for (int i = 1; i <= 4; ++i) r.b[i] = static_cast<std::uint8_t>(f >> (8 * (i - 1)));
    r.b[5] = static_cast<std::uint8_t>((f >> 32) & 0x7F) | (neg ? 0x80 : 0);
}

namespace {

// Writes "%.2f" of the amount at p (room for kMoneyChars) and returns its
// end. An amount that is a whole number of quarters below 10^15 has at most
// two decimals, so printf would print it exactly and without rounding: it
// is formatted here. Every other amount goes to printf.
constexpr std::size_t kMoneyChars = 64;
char* FormatMoney(char* p, const Real6& amount) {
    const double v = pasrealtodouble(amount);
    const double quarters = v * 4;  // exact: a power of two
    if (std::fabs(v) < 1e15 && quarters == std::floor(quarters)) {
        const long long q = static_cast<long long>(quarters);
        const unsigned long long m = static_cast<unsigned long long>(q < 0 ? -q : q);
        if (std::signbit(v)) *p++ = '-';
        p = std::to_chars(p, p + 20, m / 4).ptr;
        *p++ = '.';
        std::memcpy(p, kPairs + 2 * (25 * (m % 4)), 2);
        return p + 2;
    }
    const int n = std::snprintf(p, kMoneyChars, "%.2f", v);
    return p + (n < 0 ? 0 : n);
}

}  // namespace

std::string MoneyText(const Real6& amount) {
    char buf[kMoneyChars];
    return std::string(buf, FormatMoney(buf, amount));
}

void MoneyOut(TextOut& out, const LineKey& key, const Real6& amount) {
    AsciiLine<kMoneyChars>(out, key, [&](char* p) { return FormatMoney(p, amount); });
}

double ReadMoney(std::string_view value, double lo, double hi, bool* whole) {
    double v;
    // The form an export writes, a sign, digits and at most a few decimals,
    // is read here: with at most 15 digits in all, the digits are an exact
    // integer and the power of ten exact too, so the one correctly rounded
    // division gives what strtod gives. Any other text goes to strtod.
    std::size_t i = 0, digits = 0, decimals = 0;
    std::uint64_t m = 0;
    const bool neg = !value.empty() && value[0] == '-';
    if (!value.empty() && (value[0] == '-' || value[0] == '+')) ++i;
    for (; i < value.size() && IsDigit(value[i]) && digits < 16; ++i, ++digits) m = m * 10 + static_cast<unsigned>(value[i] - '0');
    if (i < value.size() && value[i] == '.' && digits > 0) {
        for (++i; i < value.size() && IsDigit(value[i]) && digits < 16; ++i, ++digits, ++decimals)
            m = m * 10 + static_cast<unsigned>(value[i] - '0');
    }
    if (i == value.size() && digits > 0 && digits <= 15) {
        static constexpr double kPow10[] = {1, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
        v = static_cast<double>(m) / kPow10[decimals];
        if (neg) v = -v;
        if (whole) *whole = true;
    } else {
        std::string s(value);
        char* end = nullptr;
        v = std::strtod(s.c_str(), &end);
        // strtod passes over leading white space, which a trimmed value has none of.
        if (whole) *whole = !s.empty() && end == s.c_str() + s.size() && !std::isnan(v) && !std::isinf(v);
    }
    if (std::isnan(v)) return 0.0;
    return v < lo ? lo : (v > hi ? hi : v);
}

// --- Hex blobs -------------------------------------------------------------

namespace {

// The hex digits of n bytes at p, upper case; returns the end. Eight bytes
// at a time become sixteen digits in two 64-bit words: the nibbles are
// spread one to a byte, in the order they are written, and each becomes
// its digit by adding '0', and 7 more for the nibbles from 10 up.
char* FormatHex(char* p, const std::uint8_t* b, std::size_t n) {
    auto load = [](const std::uint8_t* q) {
        std::uint64_t v = 0;
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(&v, q, 8);
        else
            for (int i = 7; i >= 0; --i) v = (v << 8) | q[i];
        return v;
    };
    auto store = [](char* q, std::uint64_t v) {
        if constexpr (std::endian::native == std::endian::little)
            std::memcpy(q, &v, 8);
        else
            for (int i = 0; i < 8; ++i) q[i] = static_cast<char>(v >> (8 * i));
    };
    // Four bytes (the low 32 bits of v) as eight digits.
    auto digits = [](std::uint64_t v) {
        v = (v | (v << 16)) & 0x0000FFFF0000FFFFu;
        v = (v | (v << 8)) & 0x00FF00FF00FF00FFu;
        const std::uint64_t nib = ((v >> 4) & 0x000F000F000F000Fu) | ((v & 0x000F000F000F000Fu) << 8);
        const std::uint64_t ten = ((nib + 0x0606060606060606u) >> 4) & 0x0101010101010101u;
        return nib + 0x3030303030303030u + 7 * ten;
    };
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8, p += 16) {
        const std::uint64_t v = load(b + i);
        store(p, digits(v & 0xFFFFFFFFu));
        store(p + 8, digits(v >> 32));
    }
    static constexpr char kHex[] = "0123456789ABCDEF";
    for (; i < n; ++i) {
        *p++ = kHex[b[i] >> 4];
        *p++ = kHex[b[i] & 15];
    }
    return p;
}

}  // namespace

void hex_out(TextOut& out, const std::uint8_t* p, std::size_t len, const LineKey& key) {
    // One line of 32 bytes at a time.
    std::size_t i = 0;
    do {
        const std::size_t n = len - i < 32 ? len - i : 32;
        AsciiLine<64>(out, key, [&](char* q) { return FormatHex(q, p + i, n); });
        i += n;
    } while (i < len);
}

int get_hex_value(const char* p) {
    // The value of every byte as a hex digit, -1 for the others: a digit is
    // one load, not three range tests.
    static constexpr auto kDigit = [] {
        std::array<std::int8_t, 256> t{};
        for (int c = 0; c < 256; ++c)
            t[static_cast<std::size_t>(c)] = static_cast<std::int8_t>(
                c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1);
        return t;
    }();
    const int hi = kDigit[static_cast<unsigned char>(p[0])], lo = kDigit[static_cast<unsigned char>(p[1])];
    if ((hi | lo) < 0) return -1;
    return hi * 16 + lo;
}

bool ReadHexLine(std::uint8_t* blob, std::size_t len, std::size_t& pos, std::string_view value) {
    for (std::size_t i = 0; pos < len && i < value.size(); i += 2) {
        int v = i + 1 < value.size() ? get_hex_value(value.data() + i) : -1;
        if (v < 0) {
            pos = len;  // an invalid pair ends the blob
            return false;
        }
        blob[pos++] = static_cast<std::uint8_t>(v);
    }
    return true;
}

// --- Key lines -------------------------------------------------------------

void PutKey(TextOut& out, const LineKey& key, std::string_view value) {
    if (key.head && value.size() <= kInPlaceText)
        FinishLine(out, StartLine(out, *key.head, value.size()), value, "\r\n");
    else
        out.keyLine(key.key, value);
}

void PutQuoted(TextOut& out, const LineKey& key, std::string_view value) {
    if (key.head && value.size() <= kInPlaceText) {
        char* p = StartLine(out, *key.head, 1 + value.size());
        *p++ = '"';
        FinishLine(out, p, value, "\"\r\n");
    } else {
        out.quotedLine(key.key, value);
    }
}

void PutYesNo(TextOut& out, const LineKey& key, bool yes) {
    // Both answers with their line end, 8 bytes each: one copy of fixed size.
    static constexpr char kAnswer[2][8] = {"No\r\n", "Yes\r\n"};
    static constexpr std::size_t kLength[2] = {4, 5};
    if (key.head) {
        char* p = StartLine(out, *key.head, 0);
        std::memcpy(p, kAnswer[yes], 8);
        out.commit(p + kLength[yes]);
    } else {
        out.keyLine(key.key, std::string_view(kAnswer[yes], kLength[yes] - 2));
    }
}

void PutNumber(TextOut& out, const LineKey& key, long long n) {
    AsciiLine<24>(out, key, [&](char* p) { return std::to_chars(p, p + 24, n).ptr; });
}

namespace {

// "(n)" at p; returns its end.
constexpr std::size_t kOptionNumberChars = 24;
char* FormatOptionNumber(char* p, long long n) {
    *p++ = '(';
    p = std::to_chars(p, p + 20, n).ptr;
    *p++ = ')';
    return p;
}

}  // namespace

void PutOption(TextOut& out, const LineKey& key, long long n, std::string_view name) {
    if (key.head && name.size() <= kInPlaceText) {
        char* p = FormatOptionNumber(StartLine(out, *key.head, kOptionNumberChars + name.size()), n);
        *p++ = ' ';
        FinishLine(out, p, name, "\r\n");
        return;
    }
    char buf[kOptionNumberChars];
    char* p = FormatOptionNumber(buf, n);
    *p++ = ' ';
    out.put(key.key);
    out.put("=");
    out.put(std::string_view(buf, static_cast<std::size_t>(p - buf)));
    out.put(name);
    out.endLine();
}

void PutOptionNumber(TextOut& out, const LineKey& key, long long n) {
    AsciiLine<kOptionNumberChars>(out, key, [&](char* p) { return FormatOptionNumber(p, n); });
}

// --- Paths -----------------------------------------------------------------

namespace {

// The host name of a stored DOS path. A path that begins with a drive
// letter is resolved under the directory a DRIVE:X=DIR word maps that drive
// to, each name matched in any letter case as DOS would. Without a mapping
// it is taken as it stands where the host itself has drive letters
// (Windows), and has no host name elsewhere. A relative path is relative to
// the Kaldur directory, where Kaldur runs.
bool HostPath(Run& run, std::string_view path, std::string& host) {
    run.pathHint.clear();
    bool drive = path.size() >= 2 && path[1] == ':' &&
                 ((path[0] >= 'A' && path[0] <= 'Z') || (path[0] >= 'a' && path[0] <= 'z'));
    if (!drive) {
        host.assign(path);
        if (!kHostDosPaths)
            for (char& c : host)
                if (c == '\\') c = '/';  // a stored "\" separates names too
        bool rooted = !host.empty() && (host[0] == '/' || host[0] == '\\');
        if (!run.kaldurDir.empty() && !host.empty() && !rooted) host = run.kaldurDir + "/" + host;
        return true;
    }
    char letter = static_cast<char>(path[0] & ~0x20);
    auto it = run.opt.drives.find(letter);
    if (it == run.opt.drives.end()) {
        if (kHostDosPaths) {
            host.assign(path);
            return true;
        }
        run.pathHint = std::string(" (give DRIVE:") + letter + "=DIR to say where drive " + letter + ": is on this machine)";
        return false;
    }
    host = it->second;
    std::string_view rest = path.substr(2);
    while (!rest.empty()) {
        std::size_t sep = rest.find_first_of("\\/");
        std::string_view name = rest.substr(0, sep);
        rest = sep == std::string_view::npos ? std::string_view() : rest.substr(sep + 1);
        if (name.empty()) continue;
        host = run.fs.resolve(host + "/" + std::string(name));
    }
    return true;
}

}  // namespace

int validate_path(Run& run, std::string_view path) {
    if (path.empty()) return 0;
    if (path.size() > 60) path = path.substr(0, 60);
    while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
    if (path.empty()) return 2;  // only backslashes: the empty name, which does not exist
    std::string host;
    if (!HostPath(run, path, host)) return 2;
    return run.fs.exists(host) ? 0 : 2;
}
