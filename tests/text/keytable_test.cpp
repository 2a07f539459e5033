// The key lookup of a section's table.
#include "text/keytable.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <string_view>

#include "platform/fs.h"
#include "context/run.h"
#include "text/text_out.h"
#include "tests/support/test_env.h"

namespace {

constexpr KeyDef kDefs[] = {
    Ignore("Alpha"), Comment(";{Group}"), Ignore("Beta"), Ignore("Gamma"), Ignore("BETA"), Ignore("Extra"),
    Ignore("Extra"), Ignore("Delta 12345678"),
};

// A guess of the line before (the entry of the previous line, which the
// lookup tries with the entry after it) never changes what is found: the
// first entry of a name, never a comment, nothing for an unknown key.
TEST(KeyTableTest, AGuessOfThePreviousLineFindsWhatTheLookupFinds) {
    const std::string_view keys[] = {"Alpha", "alpha", "BETA", "beta", "Gamma", "Extra", "Delta 12345678",
                                     "delta 12345679", ";{Group}", "", "Gammas", "Alph"};
    for (bool exactCase : {false, true}) {
        const KeyTable t(kDefs, exactCase);
        EXPECT_EQ(t.find("BETA"), exactCase ? &kDefs[4] : &kDefs[2]);
        EXPECT_EQ(t.find("Extra"), &kDefs[5]);
        EXPECT_EQ(t.find(";{Group}"), nullptr);
        EXPECT_EQ(t.find("alpha"), exactCase ? nullptr : &kDefs[0]);
        for (std::string_view key : keys) {
            EXPECT_EQ(t.find(key, nullptr), t.find(key)) << key;
            for (std::string_view before : keys) {
                const KeyDef* last = t.find(before);
                if (last == nullptr) continue;
                EXPECT_EQ(t.find(key, last), t.find(key)) << key << " after " << before;
            }
        }
    }
}

// A run with an address table, whose warnings are kept.
struct CodecRun {
    RealFs fs;
    std::ostringstream out, err;
    ::Run run{fs, out, err};
    CodecRun() {
        run.stAF_CFG.Aka[0] = Addr(2, 280, 1);
        run.stAF_CFG.Aka[3] = Addr(21, 1, 100);
        run.stAF_CFG.Aka[40] = Addr(2, 280, 40);
    }
    // The line entry d of rec is written as, without its line break.
    std::string written(const KeyDef& d, const void* rec) {
        std::string s;
        TextOut text(std::make_unique<StringSink>(s), false);
        WriteKey(run, text, d, rec);
        text.close();
        return s.substr(0, s.find('\r'));
    }
};

// Stored bytes of a one-character key as written, and values as read.
TEST(CharCodecTest, WritesABlankOrControlByteEmptyAndReadsTheFirstCharacter) {
    const KeyDef d = Custom("Drive", 0, 1, kCharCodec);
    CodecRun r;
    const struct { std::uint8_t stored; const char* line; } writes[] = {
        {0x00, "Drive="}, {0x0A, "Drive="}, {0x0D, "Drive="}, {0x1A, "Drive="}, {0x20, "Drive="},
        {0x21, "Drive=!"}, {'C', "Drive=C"}, {0xB0, "Drive=\xB0"}, {0xFF, "Drive=\xFF"},
    };
    for (const auto& w : writes) EXPECT_EQ(r.written(d, &w.stored), w.line) << int(w.stored);
    const struct { const char* value; std::uint8_t stored; } reads[] = {
        {"", 0}, {"C", 'C'}, {"CD", 'C'}, {"\xB0", 0xB0},
    };
    KeyTable t(std::span<const KeyDef>(&d, 1), false);
    KeyState st(t);
    for (const auto& rd : reads) {
        std::uint8_t b = 0x55;
        EXPECT_EQ(kCharCodec.read(r.run, d, rd.value, &b, st), "");
        EXPECT_EQ(b, rd.stored) << rd.value;
    }
    EXPECT_EQ(r.err.str(), ": warning: Drive: \"CD\" is more than one character; \"C\" stored\n");
}

// The own-address codec under each of its fallbacks: which entry a value
// selects, what it warns, whether it refuses, and whether it counts as a
// look-up in the address table.
TEST(OwnAddressCodecTest, ZoneZeroMatchesNoEntryAndEachFallbackIsTaken) {
    static constexpr OwnAddressCodec kEcho("Aka Matching", AkaChoice::AkaMatching, AkaChoice::AkaMatching);
    static constexpr OwnAddressCodec kGroup("Aka Matching", AkaChoice::Keep, AkaChoice::Abandon);
    static constexpr OwnAddressCodec kMain(nullptr, AkaChoice::MainAddress, AkaChoice::MainAddress);
    static constexpr OwnAddressCodec kLast(nullptr, AkaChoice::Keep, AkaChoice::Address40);
    struct Case {
        const OwnAddressCodec& codec;
        const char* value;
        int stored;         // -2: refused
        bool warned;
        bool lookedUp;
    };
    const Case cases[] = {
        {kEcho, "", -1, false, false},
        {kEcho, "aka MATCHING", -1, false, false},
        {kEcho, "21:1/100", 3, false, true},
        {kEcho, "bogus", -1, true, true},
        {kEcho, "0:0/0", -1, true, true},   // the form of an empty slot
        {kEcho, "9:9/9", -1, true, true},
        {kGroup, "", 7, false, false},      // kept
        {kGroup, "2:280/1", 0, false, true},
        {kGroup, "bogus", -2, false, true},
        {kMain, "", 0, false, false},
        {kMain, "Aka Matching", 0, true, true},
        {kMain, "2:280/40", 40, false, true},
        {kMain, "bogus", 0, true, true},
        {kLast, "", 7, false, false},
        {kLast, "2:280/1", 0, false, true},
        {kLast, "bogus", 40, true, true},
    };
    for (const Case& c : cases) {
        CodecRun r;
        const KeyDef d = Custom("Use aka", 0, 1, c.codec);
        KeyTable t(std::span<const KeyDef>(&d, 1), false);
        KeyState st(t);
        auto b = static_cast<std::uint8_t>(7);
        const std::string why = c.codec.read(r.run, d, c.value, &b, st);
        const std::string name = std::string(c.value) + " stored " + std::to_string(c.stored);
        if (c.stored == -2) {
            EXPECT_EQ(why, std::string("Use aka: ") + c.value + " is none of this system's addresses") << name;
            EXPECT_EQ(b, 7) << name;
        } else {
            EXPECT_EQ(why, "") << name;
            EXPECT_EQ(b, static_cast<std::uint8_t>(c.stored)) << name;
        }
        EXPECT_EQ(r.err.str().find(std::string("Use aka: ") + c.value + " is none") != std::string::npos, c.warned)
            << name << ": " << r.err.str();
        EXPECT_EQ(st.lookedUpAka, c.lookedUp) << name;
    }
}

TEST(OwnAddressCodecTest, WritesTheEntrysAddressTheMatchingWordsOrNothing) {
    static constexpr OwnAddressCodec kEcho("Aka Matching", AkaChoice::AkaMatching, AkaChoice::AkaMatching);
    static constexpr OwnAddressCodec kWarns(nullptr, AkaChoice::Keep, AkaChoice::Address40, true);
    const struct { const OwnAddressCodec& codec; std::uint8_t stored; const char* line; bool warned; } cases[] = {
        {kEcho, 0, "Use aka=2:280/1", false},     {kEcho, 3, "Use aka=21:1/100", false},
        {kEcho, 40, "Use aka=2:280/40", false},   {kEcho, 0xFF, "Use aka=Aka Matching", false},
        {kEcho, 41, "Use aka=", false},           {kEcho, 0x80, "Use aka=", false},
        {kWarns, 0xFF, "Use aka=", true},         {kWarns, 41, "Use aka=", true},
        {kWarns, 1, "Use aka=", false},  // an empty slot has no address
    };
    for (const auto& c : cases) {
        CodecRun r;
        const KeyDef d = Custom("Use aka", 0, 1, c.codec);
        EXPECT_EQ(r.written(d, &c.stored), c.line) << int(c.stored);
        EXPECT_EQ(!r.err.str().empty(), c.warned) << int(c.stored) << r.err.str();
    }
}

}  // namespace
