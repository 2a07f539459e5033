// The two keys that hold one character, "Last hard drive" of "Global
// options" and "LongDesc character" of "Fileecho options": a byte that a
// text line cannot carry is written as an empty value and reads back as 0;
// any other byte is written as itself and reads back unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/kaldurcfg.h"
#include "tests/support/db_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/text_section.h"

namespace {

struct CharKey {
    const char* title;
    const char* key;
    std::uint8_t* (*field)(KALDURcfg&);
};
const CharKey kKeys[] = {
    {"[Global options]", "Last hard drive", [](KALDURcfg& c) { return &c.LastHD; }},
    {"[Fileecho options]", "LongDesc character",
     [](KALDURcfg& c) { return reinterpret_cast<std::uint8_t*>(&c.ExtendedChar); }},
};

TEST(CharacterKeysTest, ABlankOrControlByteIsWrittenEmptyAndReadsBackAsZero) {
    struct Case {
        std::uint8_t stored;
        std::string written;  // the value after "="
        std::uint8_t readBack;
    };
    const Case cases[] = {
        {0x00, "", 0},      {0x01, "", 0},        {0x0A, "", 0},        {0x0D, "", 0},
        {0x1A, "", 0},      {0x20, "", 0},        {'!', "!", '!'},      {'E', "E", 'E'},
        {0xB3, "\xB3", 0xB3}, {0xFF, "\xFF", 0xFF},
    };
    for (const CharKey& k : kKeys) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(k.key) + " " + std::to_string(c.stored));
            KALDURcfg cfg{};
            *k.field(cfg) = c.stored;
            TempDir dir;
            dir.writeSetup(cfg);
            ASSERT_EQ(RunIn(dir, {"KALDUR.INI", "EXPORT:1"}).code, 0);
            const std::string text = dir.read("KALDUR.INI");
            const std::vector<std::string> lines = SectionLines(text, k.title);
            EXPECT_NE(std::find(lines.begin(), lines.end(), std::string(k.key) + "=" + c.written), lines.end());
            std::size_t breaks = 0;
            for (std::size_t at = text.find("\r\n"); at != std::string::npos; at = text.find("\r\n", at + 2)) ++breaks;
            EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), static_cast<long>(breaks)) << "a bare line feed";
            EXPECT_EQ(std::count(text.begin(), text.end(), '\r'), static_cast<long>(breaks)) << "a bare return";

            KALDURcfg other{};
            *k.field(other) = 'Q';
            SetupImport im = ImportOverSetup(dir, other, text);
            ASSERT_EQ(im.run.code, 0) << im.run.err;
            EXPECT_EQ(*k.field(im.cfg), c.readBack);
        }
    }
}

}  // namespace
