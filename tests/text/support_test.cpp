// The value codecs, each both ways.
#include "text/support.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <sstream>

#include "platform/fs.h"
#include "context/run.h"
#include "text/text_out.h"
#include "tests/support/test_env.h"

namespace {

std::string Written(const std::function<void(TextOut&)>& write, bool utf8 = false) {
    std::string s;
    TextOut out(std::make_unique<StringSink>(s), utf8);
    write(out);
    out.close();
    return s;
}

TEST(NumberTest, ReadsLikeTheCLibrary) {
    struct { const char* text; long long want; } cases[] = {
        {"42", 42}, {"  -7x", -7}, {"+3", 3}, {"", 0}, {"abc", 0}, {"\t5", 0},
        {"99999999999999999999999", LLONG_MAX}, {"-99999999999999999999999", LLONG_MIN},
        {"9223372036854775807", LLONG_MAX}, {"-9223372036854775808", LLONG_MIN},
    };
    for (auto& c : cases) EXPECT_EQ(ReadNumber(c.text), c.want) << c.text;
}

// Around the digit counts where 64 bits run out (19 digits always fit, 20
// may not), with signs, blanks and leading zeros: the C library's result
// for every text (blanks here are only the character 32, which it skips too).
TEST(NumberTest, LongDigitRunsSaturateAsStrtoll) {
    const char* texts[] = {
        "999999999999999999", "-999999999999999999", "1000000000000000000", "9999999999999999999",
        "-9999999999999999999", "9223372036854775806", "9223372036854775808", "-9223372036854775807",
        "-9223372036854775809", "18446744073709551615", "18446744073709551616", "-18446744073709551616",
        "99999999999999999999", "000000000000000000000000042", "-00000000000000000000009223372036854775808",
        "  +12345678901234567890", "   -123456789012345678x9", "1844674407370955161", "18446744073709551614",
        "184467440737095516150", "-", "+", " ", "- 5", "0", "-0",
    };
    for (const char* t : texts) EXPECT_EQ(ReadNumber(t), std::strtoll(t, nullptr, 10)) << t;
}

TEST(StringTest, CtoPascalStripsOnePairOfQuotesCutsAndUppercases) {
    struct { const char* text; std::size_t max; bool upper; const char* want; } cases[] = {
        {"\"  abc  \"", 60, false, "  abc  "},
        {"abc\"", 60, false, "abc\""},
        {"\"", 60, false, ""},
        {"\"a\"b\"", 60, false, "a\"b"},
        {"2:280/1 crash", 60, true, "2:280/1 CRASH"},
        {"\x84t\xE9", 60, true, "\x84T\xE9"},
        {"abcdefghij", 8, false, "abcdefgh"},
    };
    for (auto& c : cases) {
        std::uint8_t field[70];
        std::memset(field, 0xEE, sizeof field);
        CtoPascal(c.text, field, c.max, c.upper);
        EXPECT_EQ(PascalView(field, c.max), c.want) << c.text;
        for (std::size_t i = 1 + field[0]; i <= c.max; ++i) ASSERT_EQ(field[i], 0) << "field not cleared";
        EXPECT_EQ(field[c.max + 1], 0xEE) << "wrote past the field";
    }
}

TEST(StringTest, StoredTextStopsAtItsCapacityAndAtNul) {
    PString<5> s;
    std::memcpy(s.s, "ab\0de", 5);
    s.len = 5;
    EXPECT_EQ(s.view(), "ab");
    std::memcpy(s.s, "abcde", 5);
    s.len = 200;
    EXPECT_EQ(s.view(), "abcde");
}

TEST(OptionTest, ReadsTheNumberAfterTheFirstParenthesis) {
    EXPECT_EQ(get_paren_option("(3) Crash"), 3);
    EXPECT_EQ(get_paren_option("Crash"), 0);
    EXPECT_EQ(get_paren_option("(x)"), 0);
    EXPECT_EQ(get_paren_option("(-1) Aka"), 65535);
    const char* names[] = {"No", "Yes"};
    EXPECT_EQ(OptionName(names, 2, 1), "Yes");
    EXPECT_EQ(OptionName(names, 2, 2), "Unknown");
    EXPECT_EQ(OptionName(names, 2, -1), "Unknown");
}

TEST(AddressTest, ReadsAndWritesFidoNetAddresses) {
    struct { const char* text; NetAddress want; } cases[] = {
        {"2:280/1", {2, 280, 1, 0}}, {"2:280/1.5", {2, 280, 1, 5}}, {"2.280.1.5", {2, 280, 1, 5}},
        {"", {0, 0, 0, 0}}, {"2", {2, 0, 0, 0}}, {"2:280", {2, 280, 0, 0}},
        {"2: 280/1", {2, 280, 280, 1}}, {"70000:1/1", {4464, 1, 1, 0}},
    };
    for (auto& c : cases) {
        NetAddress a;
        ReadAddress(a, c.text);
        EXPECT_TRUE(SameAddress(a, c.want)) << c.text;
    }
    EXPECT_EQ(OutputAddress({0, 280, 1, 0}), "");
    EXPECT_EQ(OutputAddress({2, 280, 1, 0}), "2:280/1");
    EXPECT_EQ(OutputAddress({2, 280, 1, 5}), "2:280/1.5");
}

std::string GroupsText(std::initializer_list<int> groups) {
    GroupSet g{};
    for (int n : groups) g.bits[n / 8] |= static_cast<std::uint8_t>(1 << (n % 8));
    return OutputGroups(g);
}

TEST(GroupSetTest, WritesRunsAndReadsThemBack) {
    EXPECT_EQ(GroupsText({1, 2, 3, 5, 6, 9}), "1..3,5,6,9");
    EXPECT_EQ(GroupsText({}), "");
    EXPECT_EQ(GroupsText({0, 255}), "0,255");
    struct { const char* text; const char* back; } cases[] = {
        {"1..3,5,6,9", "1..3,5,6,9"}, {"7,3", "3,7"}, {"5..3", ""}, {"300", "255"}, {"", ""},
        {"1, 2", "1"}, {"1-5", ""}, {"0..255", "0..255"}, {"250..300", "250..255"},
        // A group is the low 16 bits of its number, at most 255; a number
        // that does not start at the digit (a blank, a sign) still counts,
        // but its characters are then read as a range's "..".
        {"65541", "5"}, {"65536..65538", "0..2"}, {"00000000000000000000007,9", "7,9"},
        {"99999999999999999999,3", "3,255"}, {"18446744073709551621", "255"},
        {"-1", ""}, {" 5,7", "7"}, {"+3..4", "0..4"}, {"2..-1", "2..255"}, {"4..", ""}, {"4.", ""},
        {"1..3..", "0..3"}, {"0,2,4,6,8,10,12,254,256", "0,2,4,6,8,10,12,254,255"}, {",,5", "0,5"},
        // Ranges across the 64-group words the reader gathers the set in.
        {"60..130", "60..130"}, {"63..64", "63,64"}, {"127..128,191..192", "127,128,191,192"},
    };
    for (auto& c : cases) {
        GroupSet g;
        std::memset(&g, 0xAA, sizeof g);
        SetGroups(g, c.text);
        EXPECT_EQ(OutputGroups(g), c.back) << c.text;
    }
}

// Whether a list reads whole: groups 0 to 255 of one to four digits, joined
// by "," and "..", a range not falling.
TEST(GroupSetTest, SaysWhetherTheListReadsWhole) {
    struct { const char* text; bool whole; } cases[] = {
        {"", true}, {"255", true}, {"1..3,5,6,9", true}, {"7,3", true}, {"3..3", true}, {"0..255", true},
        {"0255", true}, {"12,200..201,7", true}, {"0,2,4,6,8,10,12,14,16,18,254", true}, {"007,1", true},
        {"256", false}, {"5..3", false}, {"1, 2", false}, {"1-5", false}, {"250..300", false}, {"5,", false},
        {"1..3,", false}, {"4..", false}, {"4.", false}, {"1..3..", false}, {"1..3x", false}, {",,5", false},
        {" 5,7", false}, {"+3..4", false}, {"2..-1", false}, {"00255", false}, {"65541", false},
        {"0,2,4,6,8,10,12,254,256", false}, {"1.:3", false}, {"1,2 ", false},
    };
    for (auto& c : cases) {
        GroupSet g;
        EXPECT_EQ(SetGroups(g, c.text), c.whole) << c.text;
    }
}

// Every number of up to three digits, with and without leading zeros and
// followed by a comma, a range or the end: its group, at most 255.
TEST(GroupSetTest, EveryShortNumberIsItsGroup) {
    struct { const char* form; int other; } forms[] = {{"%d,0", 0}, {"%03d,", -1}, {"%d..%d", -1}, {"%d", -1}, {"9,%d", 9}};
    for (int n = 0; n < 1000; ++n) {
        for (const auto& f : forms) {
            char text[16];
            std::snprintf(text, sizeof text, f.form, n, n);
            GroupSet g, want{};
            SetGroups(g, text);
            for (int k : {n > 255 ? 255 : n, f.other})
                if (k >= 0) want.bits[k / 8] |= static_cast<std::uint8_t>(1 << (k % 8));
            ASSERT_EQ(OutputGroups(g), OutputGroups(want)) << text;
        }
    }
}

// The group text of sets whose runs start and end on either side of the
// 64-bit and byte boundaries the writer scans by, against a plain walk of
// the 256 groups.
TEST(GroupSetTest, RunsAcrossWordBoundariesMatchAPlainWalk) {
    auto plain = [](const GroupSet& g) {
        std::string out;
        for (int n = 0; n < 256;) {
            if (!((g.bits[n / 8] >> (n % 8)) & 1)) { ++n; continue; }
            int last = n;
            while (last + 1 < 256 && ((g.bits[(last + 1) / 8] >> ((last + 1) % 8)) & 1)) ++last;
            if (!out.empty()) out += ',';
            out += std::to_string(n);
            if (last > n) out += (last == n + 1 ? "," : "..") + std::to_string(last);
            n = last + 1;
        }
        return out;
    };
    std::mt19937 rng(7);
    for (int round = 0; round < 2000; ++round) {
        GroupSet g{};
        if (round % 5 == 4) {
            // Random byte by byte: short runs in every pattern, across every byte edge.
            for (auto& b : g.bits) b = static_cast<std::uint8_t>(rng());
        } else {
            // Runs of random length at random places, a few of them touching 63/64, 127/128, 191/192, 255.
            for (int k = 0; k < 1 + round % 9; ++k) {
                int first = round % 3 == 0 ? static_cast<int>(64 * (rng() % 4) + 60 + rng() % 8) % 256
                                           : static_cast<int>(rng() % 256);
                int len = static_cast<int>(rng() % (round % 2 ? 3 : 80)) + 1;
                for (int n = first; n < first + len && n < 256; ++n)
                    g.bits[n / 8] |= static_cast<std::uint8_t>(1 << (n % 8));
            }
        }
        ASSERT_EQ(OutputGroups(g), plain(g)) << "round " << round;
    }
    GroupSet all;
    std::memset(&all, 0x55, sizeof all);
    EXPECT_EQ(OutputGroups(all), plain(all));
}

TEST(ExportSystemTest, StatusLettersBothWays) {
    ExportEntry e{{2, 280, 1, 0}, 0x03};
    EXPECT_EQ(ExportSystemText(e), "2:280/1 SR-S--");
    e.Status = 0xFF;
    EXPECT_EQ(ExportSystemText(e), "2:280/1 SRPNPM");  // N wins over H and C
    struct { const char* text; std::uint8_t mask; std::uint8_t status; NetAddress a; } cases[] = {
        {"2:280/1 SR-S--", 0xFF, 0x03, {2, 280, 1, 0}},
        {"2:280/1.7 ---H--", 0xFF, 0x20, {2, 280, 1, 7}},
        {"2:280/1   srpcpm", 0x70, 0x40, {2, 280, 1, 0}},
        {"2:280/1", 0xFF, 0x00, {2, 280, 1, 0}},
        {"2 SR", 0xFF, 0x03, {2, 0, 0, 0}},
    };
    for (auto& c : cases) {
        ExportEntry in{};
        ExportSystemIn(in, c.text, c.mask);
        EXPECT_EQ(in.Status, c.status) << c.text;
        EXPECT_TRUE(SameAddress(in.Address, c.a)) << c.text;
    }
    // Whatever the status byte, the letters written read back whole as the
    // bits they show.
    for (int status = 0; status < 256; ++status) {
        e.Status = static_cast<std::uint8_t>(status);
        const std::string text = ExportSystemText(e);
        ExportEntry back{};
        ASSERT_TRUE(ExportSystemIn(back, text, 0xFF)) << text;
        ASSERT_EQ(ExportSystemText(back), text);
    }
}

TEST(MoneyTest, SixByteRealsBothWays) {
    Real6 r;
    DoubleToReal(12.5, r);
    EXPECT_EQ(MoneyText(r), "12.50");
    EXPECT_EQ(pasrealtodouble(r), 12.5);
    DoubleToReal(0.0, r);
    for (auto b : r.b) EXPECT_EQ(b, 0);
    EXPECT_EQ(MoneyText(r), "0.00");
    DoubleToReal(-3.25, r);
    EXPECT_EQ(pasrealtodouble(r), -3.25);
    // More fraction bits than the format holds: truncated towards zero.
    double x = 1.0 / 3.0;
    DoubleToReal(x, r);
    EXPECT_LE(pasrealtodouble(r), x);
    EXPECT_GT(pasrealtodouble(r), x - 1e-11);
    DoubleToReal(-x, r);
    EXPECT_GE(pasrealtodouble(r), -x);
    // Below 2^-128 the format has no exponent for it: zero.
    DoubleToReal(std::ldexp(1.0, -140), r);
    EXPECT_EQ(pasrealtodouble(r), 0.0);
    DoubleToReal(9999999.99, r);
    EXPECT_EQ(MoneyText(r), "9999999.99");
}

// Amounts the writer formats itself (whole quarters) and those it leaves to
// printf, from random 6-byte reals of every exponent: the text is printf's.
TEST(MoneyTest, TextIsPrintfsForEveryKindOfAmount) {
    std::mt19937 rng(11);
    auto check = [](const Real6& r) {
        char want[64];
        std::snprintf(want, sizeof want, "%.2f", pasrealtodouble(r));
        ASSERT_EQ(MoneyText(r), want);
    };
    for (int i = 0; i < 20000; ++i) {
        Real6 r;
        for (auto& b : r.b) b = static_cast<std::uint8_t>(rng());
        if (i % 2) std::memset(r.b + 1, 0, i % 4 == 1 ? 5 : 3);  // few mantissa bits: often whole quarters
        check(r);
    }
    for (double v : {0.25, -0.25, 0.5, -0.75, 1e15 - 0.25, 1e15, -1e15, 4503599627370495.5, 1e300, 0.125, 0.005}) {
        Real6 r;
        DoubleToReal(v, r);
        check(r);
    }
}

TEST(MoneyTest, ReadsAsStrtodAndLimits) {
    EXPECT_EQ(ReadMoney("12.5", 0, 100), 12.5);
    EXPECT_EQ(ReadMoney("-3", 0, 100), 0);
    EXPECT_EQ(ReadMoney("inf", 0, 100), 100);
    EXPECT_EQ(ReadMoney("nan", 0, 100), 0);
    EXPECT_EQ(ReadMoney("0x10", 0, 100), 16);
    EXPECT_EQ(ReadMoney("abc", 0, 100), 0);
}

// The amounts an export writes, and texts just outside that form, against
// strtod bit for bit (the sign of a zero included).
TEST(MoneyTest, PlainDecimalsAreStrtodsValue) {
    const char* texts[] = {
        "0.00", "-0.00", "+0.5", "123.45", "9999999.99", "-9999999.99", "0.1", "1.005", "0.29", "5.", "-5.",
        "123456789012345", "1234567890123456", "1.23456789012345", "12345678901234.5", "123456789012345.6",
        "00000000000000012.5", ".5", "-.5", "1e3", "1.5x", " 1.5", "1..5", "--1", "-", "", "4503599627370497",
    };
    for (const char* t : texts) {
        const double got = ReadMoney(t, -1e300, 1e300), want = std::strtod(t, nullptr);
        EXPECT_TRUE(got == want && std::signbit(got) == std::signbit(want)) << t << ": " << got << " not " << want;
    }
    std::mt19937_64 rng(5);
    for (int i = 0; i < 20000; ++i) {
        char t[40];
        const unsigned long long whole = rng() % (i % 2 ? 10000000ull : 10000000000000ull);
        std::snprintf(t, sizeof t, "%s%llu.%0*llu", rng() % 2 ? "-" : "", whole, 1 + i % 4,
                      static_cast<unsigned long long>(rng() % 10000) % (i % 4 == 0 ? 10 : i % 4 == 1 ? 100 : i % 4 == 2 ? 1000 : 10000));
        ASSERT_EQ(ReadMoney(t, -1e300, 1e300), std::strtod(t, nullptr)) << t;
    }
}

TEST(HexBlobTest, WritesThirtyTwoBytesALine) {
    std::uint8_t b[33];
    for (int i = 0; i < 33; ++i) b[i] = static_cast<std::uint8_t>(i * 7);
    std::string s = Written([&](TextOut& out) { hex_out(out, b, 33, "Extra"); });
    auto lines = Lines(s);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].size(), 6u + 64u);
    EXPECT_EQ(lines[1], "Extra=E0");
    EXPECT_EQ(Written([&](TextOut& out) { hex_out(out, b, 0, "X"); }), "X=\r\n");
    std::uint8_t three[3] = {0x00, 0xAB, 0xFF};
    EXPECT_EQ(Written([&](TextOut& out) { hex_out(out, three, 3, "K"); }), "K=00ABFF\r\n");
}

TEST(HexBlobTest, AnInvalidPairEndsTheBlob) {
    struct { const char* text; std::size_t pos; } cases[] = {
        {"00abff", 3}, {"00AB1", 4}, {"00XX99", 4}, {"0011223344", 4},
    };
    for (auto& c : cases) {
        std::uint8_t blob[4] = {9, 9, 9, 9};
        std::size_t pos = 0;
        ReadHexLine(blob, 4, pos, c.text);
        EXPECT_EQ(pos, c.pos) << c.text;
    }
    std::uint8_t blob[4] = {9, 9, 9, 9};
    std::size_t pos = 0;
    ReadHexLine(blob, 4, pos, "00ab");
    ReadHexLine(blob, 4, pos, "ff");
    EXPECT_EQ(blob[1], 0xAB);
    EXPECT_EQ(blob[2], 0xFF);
    EXPECT_EQ(blob[3], 9);
    ReadHexLine(blob, 4, pos, "zz");
    ReadHexLine(blob, 4, pos, "11");  // the blob has ended
    EXPECT_EQ(blob[3], 9);
}

TEST(TextOutTest, EndsLinesWithCrLfAndWritesUtf8OnRequest) {
    EXPECT_EQ(Written([](TextOut& o) { o.line("\xC3\xC4Key=1"); }), "\xC3\xC4Key=1\r\n");
    EXPECT_EQ(Written([](TextOut& o) { o.line("\xC3\xC4Key=\x01"); }, true),
              "\xE2\x94\x9C\xE2\x94\x80Key=\x01\r\n");
}

TEST(PathTest, EmptyExistingAndMissingPaths) {
    TempDir dir;
    dir.mkdir("MAIL/IN");
    RealFs fs(dir.path().string());
    std::ostringstream out, err;
    ::Run run(fs, out, err);  // "::": TEST bodies have a Run() of their own
    EXPECT_EQ(validate_path(run, ""), 0);
    EXPECT_EQ(validate_path(run, "MAIL\\IN\\"), 0);
    EXPECT_EQ(validate_path(run, "MAIL\\IN"), 0);
    EXPECT_EQ(validate_path(run, "MAIL\\OUT\\"), 2);
    EXPECT_EQ(validate_path(run, "\\\\"), 2);
}

}  // namespace
