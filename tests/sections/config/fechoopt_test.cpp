// "Fileecho options".
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "sections/databases/fechos.h"
#include "sections/sections.h"
#include "tests/sections/config/main_section_io.h"
#include "tests/sections/config/record_property.h"
#include "tests/support/test_env.h"

namespace {

// The two leading bytes belong to the key: "Spaces before" without them is an unknown key to the
// import. They are written as escapes, which end at the S because it is no hex digit. A following
// letter from A to F would be drawn into the escape.
const std::string kBefore = "\xC3\xC4Spaces before";
const std::string kAfter = "\xC0\xC4Spaces after";

// A setup with a recognisable value in most options. What is not set here, such as OneLineFileID
// and FilterString3, stays zero and gives the "No" and empty-string lines of the export. Several
// tests also import over it and expect it back unchanged.
KALDURcfg HubOptions() {
    KALDURcfg cfg{};
    cfg.KeepDate = 1;
    SetP(cfg.FileCnt, "[00]");
    cfg.FEnumSystems = 10;
    SetP(cfg.InvalidFloExt, "DLO");
    cfg.DupeCheck = 5;
    cfg.MinSpace = 500;
    cfg.MaxTicPackSize = 1000;
    cfg.MaxSizeToPack = 2048;
    cfg.SortByGroup = 1;
    SetP(cfg.TicArchiveExt, "ZIP");
    cfg.AddArea = 3;
    cfg.FilterAnsi = 1;
    cfg.FilterFileID = 1;
    cfg.SetUploaderTo = 2;
    SetP(cfg.FilterString1, "-=*");
    // Has blanks at both ends and quotes inside. The export puts its own quotes around the value
    // and leaves the inner ones as they are.
    SetP(cfg.FilterString2, " \"x\" ");
    cfg.ExtendedChar = '|';
    cfg.FileIDindent = 1;
    cfg.SpacesAfterExChar = 2;
    cfg.LongDescWidth = 45;
    cfg.MaxLineFileID = 15;
    // Each byte holds the low byte of its own index, so a hex line in the export tells which part
    // of the run it came from. Byte 1312 holds 0x20, as 1312 - 5 * 256 is 32.
    for (std::size_t i = 0; i < sizeof cfg.NotUsed1; ++i) cfg.NotUsed1[i] = static_cast<std::uint8_t>(i);
    return cfg;
}

TEST(FechooptTest, ExportWritesTheOptionsThenTheTenReservedRuns) {
    const std::vector<std::string> lines = ExportedSection(HubOptions(), "[Fileecho options]");
    const std::vector<std::string> options = {
        "[Fileecho options]",
        "Keep original file date=Yes",
        "Download counters=\"[00]\"",
        "Update DESCRIPT.ION=No",
        "Number of systems=10",
        "Inv. .?LO file ext.=\"DLO\"",
        "Dupe checking=(5) filecrc + fileecho + filename.ext",
        "Min HD space to import=500",
        "Max TIC archive size=1000",
        "Max size to pack=2048",
        "Sort by groups=Yes",
        "TIC archive specs=\"ZIP\"",
        "Add tag to desc=(3) Before + CR",
        "Filter ANSI=Yes",
        "Filter LongDesc=(1) High ASCII",
        "Set uploader to=(2) Fileecho",
        "Filter string 1=\"-=*\"",
        "Filter string 2=\" \"x\" \"",
        "Filter string 3=\"\"",
        "LongDesc character=|",
        kBefore + "=1",
        kAfter + "=2",
        "LongDesc width=45",
        "One line LongDesc=No",
        "Max length of LongDesc=15",
        "",
        ";!!!!!DON'T TOUCH THESE!!!!!",
    };
    // Must come before the next check, which copies options.size() lines from the start and would
    // read past the end of a shorter section.
    ASSERT_GT(lines.size(), options.size());
    EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + options.size()), options);

    // Each run 32 bytes to a line, every line under the run's key, in order.
    std::vector<std::string> keys;
    std::map<std::string, int> count;
    // Leaves out the last line, which is the empty one that closes the section and is checked at
    // the end.
    for (std::size_t i = options.size(); i + 1 < lines.size(); ++i) {
        const std::string key = lines[i].substr(0, lines[i].find('='));
        // A key is added just when it differs from the one before. A run that was interrupted by
        // another would therefore appear twice in the list and fail the comparison.
        if (keys.empty() || keys.back() != key) keys.push_back(key);
        ++count[key];
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"NotUsedA", "NotUsedB", "NotUsedC", "NotUsedD", "NotUsedE",
                                              "NotUsedF", "NotUsedG", "NotUsedH", "NotUsedJ", "NotUsedK"}));
    EXPECT_EQ(count, (std::map<std::string, int>{{"NotUsedA", 42}, {"NotUsedB", 1}, {"NotUsedC", 19},
                                                 {"NotUsedD", 2}, {"NotUsedE", 1}, {"NotUsedF", 5},
                                                 {"NotUsedG", 2}, {"NotUsedH", 1}, {"NotUsedJ", 16},
                                                 {"NotUsedK", 5}}));
    const std::string first = lines[options.size()];
    EXPECT_EQ(first.substr(0, 17), "NotUsedA=00010203");
    // "NotUsedA=" is 9 characters long, and 32 bytes at two hex digits each make 64 more.
    EXPECT_EQ(first.size(), 9u + 64u);
    // Index 41 within the run is its last and only short line, with 18 digits for 9 bytes.
    EXPECT_EQ(lines[options.size() + 41], "NotUsedA=202122232425262728");  // bytes 1312 to 1320, low byte
    EXPECT_EQ(lines.back(), "");
}

// The keys of the file echo block, which the file echo and group records
// share, are names the section knows: each is taken and stores nothing.
TEST(FechooptTest, TheFileEchoBlocksKeysAreTakenAndStoreNothing) {
    const KALDURcfg loaded = HubOptions();
    std::vector<std::string> lines{"[Fileecho options]"}, keys;
    // The keys come from the section's own table, so a key added to the block is tested without a
    // change here. Comment entries are left out, as they are no keys to be read.
    for (const KeyDef& k : FileEchoBlock())
        if (k.codec != Codec::Comment) {
            keys.emplace_back(k.key);
            lines.push_back(keys.back() + "=1");
        }
    // Guards the loop below, which would pass without checking anything if the table gave no keys.
    ASSERT_GT(keys.size(), 40u);
    const Imported im = ImportOver(loaded, lines);
    EXPECT_EQ(im.run.code, 0) << im.run.err;
    for (const std::string& key : keys)
        EXPECT_NE(im.run.err.find("warning: " + key + ": not a fileecho option, ignored"), std::string::npos) << key;
    EXPECT_EQ(std::memcmp(&im.cfg, &loaded, sizeof loaded), 0);
}

// Values with no name of their own in the table still write their number.
TEST(FechooptTest, ExportNamesValuesOutsideTheirTables) {
    // Each case changes one field of a fresh HubOptions() and names the complete line expected for
    // it. AddArea 4 and 6 have names in the export although an import of 4 stores 0, so the table
    // for writing is wider than the range accepted for reading.
    struct Case {
        void (*set)(KALDURcfg&);
        std::string line;
    } cases[] = {
        {[](KALDURcfg& c) { c.ExtendedChar = 0; }, "LongDesc character="},
        {[](KALDURcfg& c) { c.ExtendedChar = static_cast<std::int8_t>(0xB3); }, "LongDesc character=\xB3"},
        {[](KALDURcfg& c) { c.AddArea = 4; }, "Add tag to desc=(4) KALDUR"},
        {[](KALDURcfg& c) { c.AddArea = 6; }, "Add tag to desc=(6) Fileecho"},
        {[](KALDURcfg& c) { c.AddArea = 7; }, "Add tag to desc=(7) Unknown"},
        {[](KALDURcfg& c) { c.SetUploaderTo = 0; }, "Set uploader to=(0) KALDUR"},
        {[](KALDURcfg& c) { c.SetUploaderTo = 3; }, "Set uploader to=(3) Unknown"},
        {[](KALDURcfg& c) { c.DupeCheck = 10; }, "Dupe checking=(10) Unknown"},
        {[](KALDURcfg& c) { c.FilterFileID = 4; }, "Filter LongDesc=(4) Unknown"},
    };
    for (const Case& c : cases) {
        KALDURcfg cfg = HubOptions();
        c.set(cfg);
        const std::vector<std::string> lines = ExportedSection(cfg, "[Fileecho options]");
        // Looks for the whole line anywhere in the section. The order of the lines is the matter
        // of the export test above.
        EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()) << c.line;
    }
}

TEST(FechooptTest, ImportAppliesEachKeysRule) {
    using Get = long long (*)(const KALDURcfg&);
    const Get minSpace = [](const KALDURcfg& c) -> long long { return c.MinSpace; };
    // The field is signed, so byte 0xB3 comes out as -77. The expected value goes through the same
    // cast to int8_t to match.
    const Get extChar = [](const KALDURcfg& c) -> long long { return c.ExtendedChar; };
    // The three sizes keep 0, raise anything else below 100 to 100, and stop at 65535, so 50 and
    // -5 both give 100 and 70000 does not wrap. "Add tag to desc" and "Set uploader to" fall back
    // to 0 for a number beyond their range. "Dupe checking" and "Filter LongDesc" have no such
    // range and keep the low 8 bits: 300 - 256 is 44.
    struct Case {
        std::string line;
        Get get;
        long long want;
    } cases[] = {
        {"Min HD space to import=0", minSpace, 0},
        {"Min HD space to import=50", minSpace, 100},
        {"Min HD space to import=-5", minSpace, 100},
        {"Min HD space to import=70000", minSpace, 65535},
        {"Min HD space to import=lots", minSpace, 0},
        {"Max TIC archive size=99", [](const KALDURcfg& c) -> long long { return c.MaxTicPackSize; }, 100},
        {"max size to pack=100000", [](const KALDURcfg& c) -> long long { return c.MaxSizeToPack; }, 65535},
        {kBefore + "=81", [](const KALDURcfg& c) -> long long { return c.FileIDindent; }, 80},
        {kBefore + "=-1", [](const KALDURcfg& c) -> long long { return c.FileIDindent; }, 0},
        {kAfter + "=300", [](const KALDURcfg& c) -> long long { return c.SpacesAfterExChar; }, 255},
        {"LongDesc width=72", [](const KALDURcfg& c) -> long long { return c.LongDescWidth; }, 72},
        {"Max length of LongDesc=-3", [](const KALDURcfg& c) -> long long { return c.MaxLineFileID; }, 0},
        {"Number of systems=300", [](const KALDURcfg& c) -> long long { return c.FEnumSystems; }, 255},
        {"Add tag to desc=(2) After", [](const KALDURcfg& c) -> long long { return c.AddArea; }, 2},
        {"Add tag to desc=(4) KALDUR", [](const KALDURcfg& c) -> long long { return c.AddArea; }, 0},
        {"Set uploader to=(1) Sysop", [](const KALDURcfg& c) -> long long { return c.SetUploaderTo; }, 1},
        {"Set uploader to=(3)", [](const KALDURcfg& c) -> long long { return c.SetUploaderTo; }, 0},
        {"Set uploader to=Sysop", [](const KALDURcfg& c) -> long long { return c.SetUploaderTo; }, 0},
        {"Dupe checking=(12) filecrc", [](const KALDURcfg& c) -> long long { return c.DupeCheck; }, 12},
        {"Dupe checking=(300)", [](const KALDURcfg& c) -> long long { return c.DupeCheck; }, 44},
        {"Filter LongDesc=(7)", [](const KALDURcfg& c) -> long long { return c.FilterFileID; }, 7},
        {"keep original file date=YES", [](const KALDURcfg& c) -> long long { return c.KeepDate; }, 1},
        {"One line LongDesc=2", [](const KALDURcfg& c) -> long long { return c.OneLineFileID; }, 0},
        {"LongDesc character=", extChar, 0},
        {"LongDesc character=   ", extChar, 0},
        {"LongDesc character=\xB3-", extChar, static_cast<std::int8_t>(0xB3)},
    };
    for (const Case& c : cases) {
        // Starting from non-zero fields matters most for the cases that expect 0: "lots" has to
        // store a zero, which could not be told from an ignored line in an empty setup. The 16-bit
        // fields start at 0x1111, which is 4369, and the bytes at 17.
        KALDURcfg loaded{};
        std::memset(&loaded.MinSpace, 0x11, sizeof loaded.MinSpace);  // every field above starts
        std::memset(&loaded.MaxTicPackSize, 0x11, 2);                  // at a value no case stores
        std::memset(&loaded.MaxSizeToPack, 0x11, 2);
        loaded.FileIDindent = loaded.SpacesAfterExChar = loaded.LongDescWidth = loaded.MaxLineFileID = 17;
        loaded.FEnumSystems = loaded.AddArea = loaded.SetUploaderTo = loaded.DupeCheck = loaded.FilterFileID = 17;
        loaded.KeepDate = loaded.OneLineFileID = 17;
        loaded.ExtendedChar = 17;
        const Imported im = ImportOver(loaded, {"[Fileecho options]", c.line});
        // A value that had to be limited may be reported, but the import must not treat it as an
        // error.
        EXPECT_TRUE(OnlyWarnings(im.run.err)) << im.run.err << c.line;
        EXPECT_EQ(c.get(im.cfg), c.want) << c.line;
    }
}

TEST(FechooptTest, ImportCutsAndUpperCasesStrings) {
    const Imported im = ImportOver(KALDURcfg{}, {"[Fileecho options]", "Download counters=abcdefghij",
                                                 "Inv. .?LO file ext.=\"flox\"", "TIC archive specs=\"zip, \x84rj\"",
                                                 "Filter string 2=\"  Ab \"", "filter string3=\"<<Cut>>\""});
    // Each value cut or upper-cased is warned about, once.
    EXPECT_EQ(Lines(im.run.err).size(), 3u) << im.run.err;
    EXPECT_TRUE(OnlyWarnings(im.run.err)) << im.run.err;
    // Ten characters are cut to the eight that the field holds.
    EXPECT_EQ(im.cfg.FileCnt.view(), "ABCDEFGH");
    EXPECT_EQ(im.cfg.InvalidFloExt.view(), "FLO");
    // Upper-casing changes the ASCII letters and leaves the byte 0x84 as it is.
    EXPECT_EQ(im.cfg.TicArchiveExt.view(), "ZIP, \x84RJ");
    // Still empty, so neither of the other filter strings went to the wrong number. The key of the
    // third is given in lower case and without the blank before its digit, and is taken all the
    // same.
    EXPECT_EQ(im.cfg.FilterString1.view(), "");
    EXPECT_EQ(im.cfg.FilterString2.view(), "  Ab ");
    EXPECT_EQ(im.cfg.FilterString3.view(), "<<Cut>>");
}

// Lines that store nothing are reported; SETUP.FIX, whose record is then
// the same, stays in place.
TEST(FechooptTest, IgnoredLinesAreWarned) {
    const KALDURcfg loaded = HubOptions();
    // Two kinds of message are told apart. A name the section knows but does not store, such as
    // Tag or an empty key, is "not a fileecho option", while a name it does not know at all is an
    // "unknown key". Numbered strings outside 1 to 3 have a text of their own.
    struct Case {
        std::string line, warning;
    } cases[] = {
        {"Filter string 4=lost", "Filter string 4: no such filter string (1 to 3), ignored"},
        {"Filter string=lost", "Filter string: no such filter string (1 to 3), ignored"},
        {"Tag=MYECHO", "Tag: not a fileecho option, ignored"},
        {"=lost", ": not a fileecho option, ignored"},
        {"Max days=9", "Max days: not a fileecho option, ignored"},
        {"Spaces before=3", "Spaces before: unknown key, ignored"},
    };
    for (const Case& c : cases) {
        const Imported im = ImportOver(loaded, {"[Fileecho options]", c.line});
        EXPECT_EQ(im.run.code, 0) << c.line;
        EXPECT_NE(im.run.err.find("warning: " + c.warning), std::string::npos) << im.run.err;
        EXPECT_EQ(std::memcmp(&im.cfg, &loaded, sizeof loaded), 0) << c.line;
        // Equal contents alone would not show this: the file could have been written again with
        // the same bytes.
        EXPECT_FALSE(im.rewritten) << c.line;
    }
}

TEST(FechooptTest, ReservedRunsFillFromTheTextUntilTheirEndOrABadPair) {
    KALDURcfg loaded{};
    // The filler byte 0x77 occurs in none of the lines below, so a byte that still holds it was
    // not written.
    std::memset(loaded.NotUsed1, 0x77, sizeof loaded.NotUsed1);
    std::memset(loaded.NotUsed2, 0x77, sizeof loaded.NotUsed2);
    std::memset(loaded.NotUsed3, 0x77, sizeof loaded.NotUsed3);
    std::memset(loaded.NotUsed4, 0x77, sizeof loaded.NotUsed4);
    // Each key keeps its own position in its run, so the runs may come in any order and a line
    // continues where the previous one with the same key stopped. A run that is full or has met a
    // bad pair stays closed: the second lines of NotUsedB and NotUsedA store nothing.
    const Imported im = ImportOver(loaded, {
        "[Fileecho options]",
        "NotUsedB=0102030405060708090A",  // fills the 4 bytes, the rest falls off the end
        "NotUsedB=FFFFFFFF",              // the run is full
        "NotUsedA=0102ZZ03",              // a bad pair ends the run
        "NotUsedA=AAAA",
        "NotUsedC=abcdef",                // lower case, continued on the next line
        "notusedc=0",                     // a lone digit ends the run
        "NotUsedD=",                      // an empty line stores nothing and goes on
        "NotUsedD=EE",
    });
    // Digits past the end, lines after it and the bad pairs are warned about.
    EXPECT_EQ(Lines(im.run.err).size(), 5u) << im.run.err;
    EXPECT_TRUE(OnlyWarnings(im.run.err)) << im.run.err;
    const std::uint8_t b2[] = {1, 2, 3, 4};
    EXPECT_EQ(std::memcmp(im.cfg.NotUsed2, b2, 4), 0);
    EXPECT_EQ(im.cfg.NotUsed1[0], 0x01);
    EXPECT_EQ(im.cfg.NotUsed1[1], 0x02);
    // The pair 03 that follows the bad pair on the same line is dropped too, and so is the AA of
    // the next line.
    EXPECT_EQ(im.cfg.NotUsed1[2], 0x77);
    EXPECT_EQ(im.cfg.NotUsed3[0], 0xAB);
    EXPECT_EQ(im.cfg.NotUsed3[2], 0xEF);
    // The lone digit 0 is not stored as half a byte; the three bytes read before it stay.
    EXPECT_EQ(im.cfg.NotUsed3[3], 0x77);
    // The empty line neither moved the position nor closed the run, so EE goes into the first
    // byte.
    EXPECT_EQ(im.cfg.NotUsed4[0], 0xEE);
    EXPECT_EQ(im.cfg.NotUsed4[1], 0x77);
}

// The whole-record property: random values within each key's import rule.
void FillFileechoOptions(KALDURcfg& cfg, RecordRandom& rnd, const TempDir&) {
    // Gives either 0 or a number from 100 up. The values 1 to 99 are left out because the import
    // raises them to 100, and they would not come back as stored.
    const auto atLeast100 = [&rnd] { return static_cast<std::uint16_t>(rnd.between(0, 3) ? rnd.between(100, 65535) : 0); };
    cfg.KeepDate = rnd.flag();
    // The import upper-cases this string, the .?LO extension and the archive specs, so these three
    // are filled with the extra flag. The filter strings keep their case and go without it.
    rnd.text(cfg.FileCnt, true);
    cfg._4DOSmode = rnd.flag();
    cfg.FEnumSystems = static_cast<std::uint8_t>(rnd.between(0, 255));
    rnd.text(cfg.InvalidFloExt, true);
    cfg.DupeCheck = static_cast<std::uint8_t>(rnd.between(0, 255));
    cfg.SortByGroup = rnd.flag();
    cfg.MinSpace = atLeast100();
    cfg.MaxTicPackSize = atLeast100();
    cfg.MaxSizeToPack = atLeast100();
    rnd.text(cfg.TicArchiveExt, true);
    // The import stores 0 for a number above 3 here, and above 2 for SetUploaderTo, so the random
    // values stay within these limits.
    cfg.AddArea = static_cast<std::uint8_t>(rnd.between(0, 3));
    cfg.FilterAnsi = rnd.flag();
    // Any byte will do, as this number is stored without a range check. The same goes for
    // DupeCheck.
    cfg.FilterFileID = static_cast<std::uint8_t>(rnd.between(0, 255));
    cfg.SetUploaderTo = static_cast<std::uint8_t>(rnd.between(0, 2));
    rnd.text(cfg.FilterString1);
    rnd.text(cfg.FilterString2);
    rnd.text(cfg.FilterString3);
    // A blank cannot survive: the value is trimmed. None (0) can.
    cfg.ExtendedChar = static_cast<std::int8_t>(rnd.between(0, 3) ? rnd.between(0x21, 0xFF) : 0);
    // The import limits this one to 80, while the other counts may use the full byte.
    cfg.FileIDindent = static_cast<std::uint8_t>(rnd.between(0, 80));
    cfg.SpacesAfterExChar = static_cast<std::uint8_t>(rnd.between(0, 255));
    cfg.LongDescWidth = static_cast<std::uint8_t>(rnd.between(0, 255));
    cfg.OneLineFileID = rnd.flag();
    cfg.MaxLineFileID = static_cast<std::uint8_t>(rnd.between(0, 255));
    // The reserved runs take any bytes, as they are written as hex digits and not as text. All ten
    // are filled, so a run written or read under another's key shows up.
    rnd.bytes(cfg.NotUsed1, sizeof cfg.NotUsed1);
    rnd.bytes(cfg.NotUsed2, sizeof cfg.NotUsed2);
    rnd.bytes(cfg.NotUsed3, sizeof cfg.NotUsed3);
    rnd.bytes(cfg.NotUsed4, sizeof cfg.NotUsed4);
    rnd.bytes(cfg.NotUsed5, sizeof cfg.NotUsed5);
    rnd.bytes(cfg.NotUsed6, sizeof cfg.NotUsed6);
    rnd.bytes(cfg.NotUsed7, sizeof cfg.NotUsed7);
    rnd.bytes(cfg.NotUsed8, sizeof cfg.NotUsed8);
    rnd.bytes(cfg.NotUsed9, sizeof cfg.NotUsed9);
    rnd.bytes(cfg.NotUsed10, sizeof cfg.NotUsed10);
}
// The call runs while the static objects of the program are set up, which puts the filler on the
// list without a call from a test. The constant just gives that call a place to stand. The name is
// the section title without its brackets.
const bool kFileechoFiller = AddRecordFiller({"Fileecho options", FillFileechoOptions});

}  // namespace
