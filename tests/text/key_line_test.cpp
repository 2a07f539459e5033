// Key lines written under a table's prepared keys, formatted in the text's
// buffer, against the same lines written under plain keys.
#include "text/keytable.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include <sstream>

#include "platform/fs.h"
#include "context/run.h"
#include "text/text_out.h"
#include "tests/support/test_env.h"

namespace {

// The plain codecs of these tables need nothing of the run.
RealFs fs;
// These are declared before run, which is built from fs and both streams; objects in one file are
// initialised in order.
std::ostringstream runOut, runErr;
::Run run(fs, runOut, runErr);

struct Rec {
    PString<12> name;
    std::uint8_t flag;
    std::uint16_t bits;
    std::int32_t number;
    std::uint8_t choice;
    NetAddress address;
    GroupSet groups;
    Real6 money;
    std::uint8_t blob[40];
};

// The stored value is the index here, so 1 is written as "(1) One". Two names hold a byte above
// 0x7F.
const char* const kChoices[] = {"Zero", "One", "\x84hnlich", "Caf\x82"};

// The order counts: the expected text follows it, and the last test picks out Number by its index,
// 4. Three entries share the name field, so one string is written quoted, plain and under the long
// key.
constexpr KeyDef kDefs[] = {
    Quoted("Name", FIELD(Rec, name)),
    Text("\xC3" "Plain name", FIELD(Rec, name)),  // a key that is not ASCII
    YesNo("Flag", FIELD(Rec, flag)),
    Bit("Bit", FIELD(Rec, bits), 0x0400),
    Number("Number", FIELD(Rec, number), -100000, 100000, kSigned),
    Option("Choice", FIELD(Rec, choice), kChoices),
    Address("Address", FIELD(Rec, address)),
    Groups("Groups", FIELD(Rec, groups)),
    Money("Money", FIELD(Rec, money), -9999999, 9999999),
    Hex("Blob", FIELD(Rec, blob)),
    Comment(";{A comment}"),
    Quoted("A key too long to have a prepared head", FIELD(Rec, name)),
};
const KeyTable kTable(kDefs);

std::string Written(const std::function<void(TextOut&)>& write, bool utf8) {
    std::string s;
    TextOut out(std::make_unique<StringSink>(s), utf8);
    write(out);
    // Closed before s is returned, since lines may still sit in the text's buffer.
    out.close();
    return s;
}

Rec Sample(const std::string& name, std::uint8_t choice) {
    Rec r;
    // The group bits below are only ever set, so they must start at zero.
    std::memset(&r, 0, sizeof r);
    SetP(r.name, name);
    r.flag = 1;
    r.bits = 0x0400;
    r.number = -4711;
    r.choice = choice;
    r.address = Addr(2, 280, 1, 7);
    // One bit per group, lowest bit first: group 200 is bit 0 of byte 25, group 255 is bit 7 of
    // byte 31.
    for (int g : {0, 1, 2, 5, 7, 8, 200, 255}) r.groups.bits[g / 8] |= static_cast<std::uint8_t>(1u << (g % 8));
    DoubleToReal(12.5, r.money);
    // The product wraps at 256: byte 7 is 259, stored as 03.
    for (std::size_t i = 0; i < sizeof r.blob; ++i) r.blob[i] = static_cast<std::uint8_t>(i * 37);
    return r;
}

TEST(KeyLineTest, PreparedKeysWriteTheTextOfPlainKeys) {
    const Rec r = Sample("ab", 1);
    // The 40 blob bytes take two lines, 32 on the first and 8 on the second. Groups 0, 1 and 2
    // join into a range, while the pair 7,8 stays a list.
    EXPECT_EQ(Written([&](TextOut& out) { WriteKeys(run, out, kTable, &r); }, false),
              Crlf({"Name=\"ab\"", "\xC3Plain name=ab", "Flag=Yes", "Bit=Yes", "Number=-4711", "Choice=(1) One",
                    "Address=2:280/1.7", "Groups=0..2,5,7,8,200,255", "Money=12.50",
                    "Blob=00254A6F94B9DE03284D7297BCE1062B50759ABFE4092E53789DC2E70C31567B",
                    "Blob=A0C5EA0F34597EA3", ";{A comment}", "A key too long to have a prepared head=\"ab\""}));
}

// Many records, so that lines of every kind meet the end of the text's
// buffer; strings and option names with and without bytes above 0x7F, which
// a UTF-8 text converts.
TEST(KeyLineTest, InPlaceLinesMatchPlainOnesAcrossTheBufferInBothForms) {
    // The names include an empty one and one that fills all 12 characters; choice 9 lies beyond
    // the four option names.
    const Rec recs[] = {Sample("Joe Sysop", 0), Sample("J\x94rg \xE9t\xE9", 2), Sample("", 9),
                        Sample("full string!", 1), Sample("R\xE9", 3)};
    for (bool utf8 : {false, true}) {
        auto written = [&](bool prepared) {
            return Written([&](TextOut& out) {
                for (int n = 0; n < 2000; ++n) {
                    const Rec& r = recs[n % std::size(recs)];
                    if (prepared) {
                        WriteKeys(run, out, kTable, &r);
                    } else {
                        for (const KeyDef& d : kDefs) WriteKey(run, out, d, &r);
                    }
                }
            }, utf8);
        };
        const std::string plain = written(false);
        // Without a text this long, 393216 bytes, the comparison could pass with few lines meeting
        // the buffer's end.
        EXPECT_GT(plain.size(), 3u * (1u << 17));
        // Compared as a bool, so a failure doesn't print both long texts.
        EXPECT_TRUE(written(true) == plain) << "utf8 " << utf8;
    }
}

TEST(KeyLineTest, FixedTablesWriteWhatTheirTableWritesWithTheirOwnEntries) {
    const Rec r = Sample("J\x94rg", 2);
    const std::string table = Written([&](TextOut& out) { WriteKeys(run, out, kTable, &r); }, true);
    EXPECT_EQ(Written([&](TextOut& out) {
                  WriteFixedKeys<kDefs>(run, out, kTable, &r, [](auto, const LineKey&) { return false; });
              }, true),
              table);
    const std::string own = Written([&](TextOut& out) {
        // The callback gets each entry's index as a type, which if constexpr can test. True means
        // it wrote the entry itself; false leaves the entry to the table, as the first half shows.
        WriteFixedKeys<kDefs>(run, out, kTable, &r, [&](auto i, const LineKey& key) {
            if constexpr (decltype(i)::value == 4) {
                PutOptionNumber(out, key, 3);
                return true;
            }
            return false;
        });
    }, true);
    std::string want = table;
    // Only the 12 characters of "Number=-4711" change, so every other byte, the line break
    // included, must match the table's text.
    want.replace(want.find("Number=-4711"), 12, "Number=(3)");
    EXPECT_EQ(own, want);
}

}  // namespace
