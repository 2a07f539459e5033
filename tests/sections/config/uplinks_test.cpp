// "Uplink manager" and "Uplink Options" through the program: export of a
// filled SETUP.FIX, import of written texts, and random round trips.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "formats/kaldurcfg.h"
#include "tests/support/db_fixture.h"
#include "tests/support/random_fields.h"
#include "tests/support/test_env.h"
#include "tests/support/text_section.h"

namespace {

// Bits of UplinkRec::Attrib. The export test ties each one to its key: 0x01 to "Add '+' prefix",
// 0x02 to "Unconditional", 0x04 to "Direct", 0x08 to the FILEBONE.NA "File format". Together they
// make 15, the upper limit of the random Attrib further down.
constexpr std::uint16_t kAddPlus = 0x01, kUnconditional = 0x02, kDirect = 0x04, kFilebone = 0x08;

// A system with a few own addresses: 21:100/5 stands twice, at 1 and 3.
KALDURcfg BaseCfg() {
    // Value-initialised, so the uplink list is empty and own addresses 4 to 39 stay all zero. The
    // origin address cases rely on those zero slots.
    KALDURcfg cfg{};
    cfg.Aka[0] = Addr(2, 280, 1);
    cfg.Aka[1] = Addr(21, 100, 5);
    // Differs from address 0 by the point alone, so a lookup that ignored points would select 0
    // for "2:280/1.7" instead of 2.
    cfg.Aka[2] = Addr(2, 280, 1, 7);
    cfg.Aka[3] = Addr(21, 100, 5);
    // 40 is the last index of the table, which has 41 entries, and also the number import stores
    // for an origin address it cannot find.
    cfg.Aka[40] = Addr(90, 1, 1);
    return cfg;
}

using Imported = SetupImport;

// Imports `text` into a SETUP.FIX holding `before`.
Imported Import(const KALDURcfg& before, const std::string& text) {
    TempDir dir;
    return ImportOverSetup(dir, before, text);
}

// An uplink with nearly every field away from its cleared value, used both as data to export and
// as old content that an import has to remove. UseAka 2 means 2:280/1.7 only together with the
// addresses of BaseCfg.
UplinkRec FilledUplink() {
    UplinkRec u{};
    u.Aka = Addr(2, 280, 100);
    SetP(u.MgrProgram, "FILEFIX");
    SetP(u.MgrPassword, "SECRET");
    u.Attrib = kAddPlus | kDirect | kFilebone;
    // Bit n stands for group n, counted from 0: 0x2E is 0010 1110, bits 1, 2, 3 and 5.
    u.Groups.bits[0] = 0x2E;  // 1..3,5
    SetP(u.AreasFile, "FILEBONE.NA");
    u.UseAka = 2;
    return u;
}

// Export skips the empty slot and import fills slots from 0 without gaps, so the uplink written
// from slot 2 comes back in slot 1. Anything a key cannot express is lost on the way.
TEST(UplinksTest, ExportWritesEachUplinkAndImportPacksTheList) {
    KALDURcfg cfg = BaseCfg();
    cfg.Uplink[0] = FilledUplink();
    UplinkRec& b = cfg.Uplink[2];  // slot 1 stays empty
    b.Aka = Addr(21, 100, 1, 3);
    SetP(b.MgrProgram, "ALLFIX");
    SetP(b.MgrPassword, "PW 2");
    b.Attrib = kUnconditional | 0x0100;  // 0x0100 has no key
    SetP(b.AreasFile, "areas.lst");
    // The last valid own address number, written below as 90:1/1.
    b.UseAka = 40;

    TempDir dir;
    dir.writeSetup(cfg);
    RunResult r = RunIn(dir, {"KALDUR.INI", "EXPORT:1"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = dir.read("KALDUR.INI");
    // The literals are split after \xC4 because a hex escape takes in every hex digit that
    // follows: the A of "Add" or the F of "File" would otherwise become part of it. An empty line
    // closes each uplink and one more closes the section.
    EXPECT_EQ(SectionText(text, "[Uplink manager]"),
              Crlf({"[Uplink manager]",
                    "Uplink system=2:280/100",
                    "AreaFix program=\"FILEFIX\"",
                    "\xC3\xC4" "Password=\"SECRET\"",
                    "\xC0\xC4" "Add '+' prefix=Yes",
                    "Authorized groups=1..3,5",
                    "Unconditional=No",
                    "Areas filename=\"FILEBONE.NA\"",
                    "\xC0\xC4" "File format=FILEBONE.NA format",
                    "Origin address=2:280/1.7",
                    "Direct=Yes",
                    "",
                    "Uplink system=21:100/1.3",
                    "AreaFix program=\"ALLFIX\"",
                    "\xC3\xC4" "Password=\"PW 2\"",
                    "\xC0\xC4" "Add '+' prefix=No",
                    "Authorized groups=",
                    "Unconditional=Yes",
                    "Areas filename=\"areas.lst\"",
                    "\xC0\xC4" "File format=Tag file : <Area> <Description>",
                    "Origin address=90:1/1",
                    "Direct=No",
                    "",
                    ""}));

    // Read back over a list that holds other uplinks: the text replaces it.
    KALDURcfg before = BaseCfg();
    // Slot 7 is one the two imported uplinks do not reach, so this record disappears only if
    // import clears the list before filling it.
    before.Uplink[7] = FilledUplink();
    Imported got = Import(before, SectionText(text, "[Uplink manager]"));
    ASSERT_EQ(got.run.code, 0) << got.run.err;
    EXPECT_EQ(got.run.err, "");
    // Expected form of the second uplink: 0x0100 has no line in the text, so of 0x0102 only 0x0002
    // returns.
    UplinkRec wantB = b;
    wantB.Attrib = kUnconditional;
    // Comparing bytes rather than fields also covers what view() does not show, such as the rest
    // of a string field after its text.
    EXPECT_TRUE(SameBytes(&got.cfg.Uplink[0], &cfg.Uplink[0], sizeof(UplinkRec)));
    EXPECT_TRUE(SameBytes(&got.cfg.Uplink[1], &wantB, sizeof(UplinkRec)));
    const KALDURcfg zero{};
    // The list has 20 slots; the 18 after the two imported ones must be zero, slot 7 among them.
    EXPECT_TRUE(SameBytes(&got.cfg.Uplink[2], &zero.Uplink[2], 18 * sizeof(UplinkRec)));
}

// Own address numbers run from 0 to 40. A larger one costs only the value of its line: the uplink
// is still written, a warning names the number and the exit code stays 0.
TEST(UplinksTest, AnOwnAddressOutsideTheTableIsWrittenEmpty) {
    KALDURcfg cfg = BaseCfg();
    cfg.Uplink[0] = FilledUplink();
    // 41 is the first number past the table, and 255 below is the largest the byte can hold.
    cfg.Uplink[0].UseAka = 41;
    cfg.Uplink[1] = FilledUplink();
    cfg.Uplink[1].UseAka = 255;
    TempDir dir;
    dir.writeSetup(cfg);
    RunResult r = RunIn(dir, {"KALDUR.INI", "EXPORT:1"});
    EXPECT_EQ(r.code, 0);
    const std::vector<std::string> lines = Lines(SectionText(dir.read("KALDUR.INI"), "[Uplink manager]"));
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Origin address="), 2);
    EXPECT_NE(r.err.find("[Uplink manager] warning: Origin address: uplink 2:280/100 uses address number 41"),
              std::string::npos)
        << r.err;
    // Both uplinks have the address 2:280/100, so only the number tells the second warning from
    // the first.
    EXPECT_NE(r.err.find("number 255"), std::string::npos) << r.err;
}

// Keys and the format name match in any letter case, and the order of lines within an uplink is
// free. Each "Uplink system" line starts a new record from zero, so nothing carries over from the
// uplink before it or from the stored one.
TEST(UplinksTest, ImportAppliesEachKeyToTheUplinkItFollows) {
    KALDURcfg before = BaseCfg();
    before.Uplink[0] = FilledUplink();  // replaced, not merged into
    Imported got = Import(before, Crlf({"[Uplink manager]",
                                        "uplink SYSTEM=2:280/200",
                                        "AreaFix program=\"areafix\"",
                                        "\xC3\xC4" "password=abcdefghijklmnopqrst",
                                        "Areas filename=\"Fidonet.Areas.Lst\"",
                                        "\xC0\xC4" "File format=filebone.na FORMAT",
                                        "\xC0\xC4" "add '+' prefix=yes",
                                        "Authorized groups=0,7..9",
                                        "Uplink system=2:280/300",
                                        "\xC0\xC4" "File format=FILEBONE.NA",
                                        "Unconditional=YES",
                                        "Direct=no",
                                        "[Pathnames]"}));
    ASSERT_EQ(got.run.code, 0) << got.run.err;
    EXPECT_TRUE(OnlyWarnings(got.run.err)) << got.run.err;
    // Program and password are stored in capitals, while the areas file name keeps its case.
    // Values that are too long are cut to the field: the password from 20 letters to 16, the file
    // name from 17 characters to 12.
    const UplinkRec& a = got.cfg.Uplink[0];
    EXPECT_EQ(a.Aka.Node, 200);
    EXPECT_EQ(a.MgrProgram.view(), "AREAFIX");
    EXPECT_EQ(a.MgrPassword.view(), "ABCDEFGHIJKLMNOP");
    EXPECT_EQ(a.AreasFile.view(), "Fidonet.Area");
    EXPECT_EQ(a.Attrib, kFilebone | kAddPlus);
    // "0,7..9" crosses a byte boundary: groups 0 and 7 are 0x01 and 0x80 of the first byte, groups
    // 8 and 9 are 0x01 and 0x02 of the second.
    EXPECT_EQ(a.Groups.bits[0], 0x81);
    EXPECT_EQ(a.Groups.bits[1], 0x03);
    // The text has no "Origin address" for this uplink, so the 2 of the stored record must be
    // gone.
    EXPECT_EQ(a.UseAka, 0);
    const UplinkRec& b = got.cfg.Uplink[1];
    EXPECT_EQ(b.Aka.Node, 300);
    EXPECT_EQ(b.Attrib, kUnconditional);  // a format other than FILEBONE.NA's clears the bit
    EXPECT_EQ(b.MgrProgram.view(), "");
    EXPECT_EQ(got.cfg.Uplink[2].Aka.Zone, 0);
}

// The record keeps the number of an own address while the text shows the address itself, so import
// has to search the table. The first match from 0 upward wins, and a value without a match becomes
// 40.
TEST(UplinksTest, OriginAddressSelectsTheFirstEqualOwnAddress) {
    struct Case {
        const char* value;
        int useAka;
        bool warned;
    };
    const Case cases[] = {
        {"2:280/1", 0, false},
        {"2:280/1.7", 2, false},
        {"21:100/5", 1, false},   // also address 3: the first one counts
        {"90:1/1", 40, false},    // address 40 itself
        {"2:280/99", 40, true},   // none of them: 40, reported
        {"", 0, false},           // empty: the cleared 0 stays
        // Zone 0, the form of the empty slots 4 to 39, matches none of them.
        {"bogus", 40, true},
        {"0:0/0", 40, true},
        {"0:280/1", 40, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        Imported got = Import(BaseCfg(), Crlf({"[Uplink manager]", "Uplink system=2:280/100",
                                               std::string("Origin address=") + c.value}));
        EXPECT_EQ(got.run.code, 0);
        // 90:1/1 and an unknown address both end as 40, so the record alone cannot tell them
        // apart; only the warning does.
        EXPECT_EQ(got.cfg.Uplink[0].UseAka, c.useAka);
        if (c.warned) {
            EXPECT_NE(got.run.err.find("[Uplink manager] warning: Origin address"), std::string::npos) << got.run.err;
            EXPECT_NE(got.run.err.find(std::string(":3: [Uplink manager] warning: Origin address: ") + c.value),
                      std::string::npos)
                << got.run.err;
        } else {
            EXPECT_EQ(got.run.err, "");
        }
    }
}

TEST(UplinksTest, UnknownKeyRejectsTheWholeImport) {
    KALDURcfg before = BaseCfg();
    before.Uplink[0] = FilledUplink();
    TempDir dir;
    dir.writeSetup(before);
    dir.write("KALDUR.INI", Crlf({"[Network addresses]", "Main=2:280/1", "", "[Uplink manager]",
                                  "Uplink system=2:280/5", "Drect=Yes", "Uplink system=2:280/6", ""}));
    RunResult r = RunIn(dir, {"KALDUR.INI", "IMPORT"});
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("KALDUR.INI:6: [Uplink manager] Drect"), std::string::npos) << r.err;
    const KALDURcfg after = dir.readSetup();
    EXPECT_TRUE(SameBytes(&after, &before, sizeof before));
}

// A key ahead of the first "Uplink system" has no record to go to. It is dropped, not kept for the
// next uplink, so Attrib stays 0 there.
TEST(UplinksTest, LinesWithoutAnUplinkAreIgnoredWithAWarning) {
    KALDURcfg before = BaseCfg();
    Imported got = Import(before, Crlf({"[Uplink manager]", "Direct=Yes", "Uplink system=2:280/5"}));
    EXPECT_EQ(got.run.code, 0);
    EXPECT_NE(got.run.err.find("KALDUR.INI:2: [Uplink manager] warning: Direct"), std::string::npos) << got.run.err;
    EXPECT_EQ(got.cfg.Uplink[0].Attrib, 0);
}

TEST(UplinksTest, ATwentyFirstUplinkEndsTheSection) {
    std::vector<std::string> lines = {"[Uplink manager]"};
    // One uplink more than the 20 slots hold.
    for (int i = 1; i <= 21; ++i) {
        lines.push_back("Uplink system=2:280/" + std::to_string(i));
        lines.push_back("Direct=Yes");
    }
    lines.push_back("Bogus=1");  // not read: no rejection
    lines.push_back("[Uplink Options]");
    lines.push_back("Re-request times=5");
    std::string text;
    for (const std::string& l : lines) text += l + "\r\n";

    Imported got = Import(BaseCfg(), text);
    EXPECT_EQ(got.run.code, 0) << got.run.err;
    EXPECT_NE(got.run.err.find("KALDUR.INI:42: [Uplink manager] warning: Uplink system"), std::string::npos)
        << got.run.err;
    // Nodes 1 to 20 in order show that the surplus uplink neither replaced the last slot nor moved
    // the others.
    for (int i = 0; i < 20; ++i) {
        EXPECT_EQ(got.cfg.Uplink[i].Aka.Node, i + 1);
        EXPECT_EQ(got.cfg.Uplink[i].Attrib, kDirect);
    }
    EXPECT_EQ(got.cfg.UplinkOpts.RRtimes, 5);  // the next section is read as usual
}

// A title without uplinks is an empty list, not a section to pass over. The first and the last
// slot are filled to show that the clearing covers the whole array.
TEST(UplinksTest, TitleAloneClearsTheList) {
    KALDURcfg before = BaseCfg();
    before.Uplink[0] = FilledUplink();
    before.Uplink[19] = FilledUplink();
    Imported got = Import(before, Crlf({"[Uplink manager]", ""}));
    EXPECT_EQ(got.run.code, 0);
    const KALDURcfg zero{};
    EXPECT_TRUE(SameBytes(got.cfg.Uplink, zero.Uplink, sizeof zero.Uplink));
}

TEST(UplinksOptionsTest, ExportAndLimits) {
    KALDURcfg cfg{};
    // In field order: rate, times, auto remove, delay. The four values differ, so two swapped keys
    // would show in the text.
    cfg.UplinkOpts = {7, 3, 1, 14};
    TempDir dir;
    dir.writeSetup(cfg);
    ASSERT_EQ(RunIn(dir, {"KALDUR.INI", "EXPORT:1"}).code, 0);
    EXPECT_EQ(SectionText(dir.read("KALDUR.INI"), "[Uplink Options]"),
              Crlf({"[Uplink Options]", "Re-request rate=7", "Re-request times=3",
                    "Auto remove passthru=Yes", "Auto-add delay=14", ""}));

    struct Case {
        const char* line;
        UplinkOptsRec want;
    };
    const UplinkOptsRec base{7, 3, 1, 14};
    // Rate and delay accept 1 to 30 and otherwise become 30; times accepts 0 to 12 and otherwise
    // becomes 12. The number is cut to one byte before this check. 257 proves the order: cut first
    // it is a valid 1, checked first it would give 30. A delay that is no number ends like 0, at
    // 30.
    const Case cases[] = {
        {"Re-request rate=0", {30, 3, 1, 14}},
        {"Re-request rate=31", {30, 3, 1, 14}},
        {"Re-request rate=1", {1, 3, 1, 14}},
        {"Re-request rate=286", {30, 3, 1, 14}},  // low byte 30
        {"Re-request rate=257", {1, 3, 1, 14}},   // low byte 1
        {"re-request TIMES=13", {7, 12, 1, 14}},
        {"Re-request times=0", {7, 0, 1, 14}},
        {"Re-request times=-1", {7, 12, 1, 14}},  // low byte 255
        {"Auto remove passthru=no", {7, 3, 0, 14}},
        {"Auto-add delay=0", {7, 3, 1, 30}},
        {"Auto-add delay=30", {7, 3, 1, 30}},
        {"Auto-add delay=x", {7, 3, 1, 30}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        KALDURcfg before{};
        // Each case starts from the same stored options. Unlike the uplink list, this section is
        // merged: fields without a line keep their stored value, which is why `want` spells out
        // all four.
        before.UplinkOpts = base;
        Imported got = Import(before, Crlf({"[Uplink Options]", c.line}));
        EXPECT_EQ(got.run.code, 0);
        EXPECT_TRUE(OnlyWarnings(got.run.err)) << got.run.err;
        EXPECT_TRUE(SameBytes(&got.cfg.UplinkOpts, &c.want, sizeof c.want))
            << int(got.cfg.UplinkOpts.RRrate) << " " << int(got.cfg.UplinkOpts.RRtimes) << " "
            << int(got.cfg.UplinkOpts.AutoRemove) << " " << int(got.cfg.UplinkOpts.AAdelay);
    }

    // An unknown key is only reported in this section, while in [Uplink manager] it rejects the
    // import with code 4.
    Imported got = Import(KALDURcfg{}, Crlf({"[Uplink Options]", "Re-request speed=3"}));
    EXPECT_EQ(got.run.code, 0);
    EXPECT_NE(got.run.err.find("Re-request speed"), std::string::npos);
}

// Random uplink lists and options within what the import accepts come back
// byte for byte.
TEST(UplinksTest, RandomListsRoundTrip) {
    RandomFields rnd(4711);
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        KALDURcfg cfg{};
        // 41 different own addresses, so every UseAka can be found again.
        for (int i = 0; i < 41; ++i)
            cfg.Aka[i] = Addr(rnd.between(1, 65535), static_cast<std::uint16_t>(i), rnd.between(0, 65535),
                              rnd.between(0, 65535));
        const int count = rnd.between(0, 20);
        for (int i = 0; i < count; ++i) {
            UplinkRec& u = cfg.Uplink[i];
            u.Aka = Addr(rnd.between(1, 65535), rnd.between(0, 65535), rnd.between(0, 65535), rnd.between(0, 65535));
            SetP(u.MgrProgram, rnd.lineText(8, true));
            SetP(u.MgrPassword, rnd.lineText(16, true));
            u.Attrib = static_cast<std::uint16_t>(rnd.between(0, 15));
            for (auto& g : u.Groups.bits) g = static_cast<std::uint8_t>(rnd.between(0, 255));
            SetP(u.AreasFile, rnd.lineText(12, false));
            u.UseAka = static_cast<std::uint8_t>(rnd.between(0, 40));
        }
        cfg.UplinkOpts = {static_cast<std::uint8_t>(rnd.between(1, 30)), static_cast<std::uint8_t>(rnd.between(0, 12)),
                          static_cast<std::uint8_t>(rnd.between(0, 1)), static_cast<std::uint8_t>(rnd.between(1, 30))};

        TempDir dir;
        dir.writeSetup(cfg);
        ASSERT_EQ(RunIn(dir, {"KALDUR.INI", "EXPORT:1"}).code, 0);
        const std::string exported = dir.read("KALDUR.INI");
        // Into a record with other uplinks and options but the same addresses.
        KALDURcfg before{};
        std::memcpy(before.Aka, cfg.Aka, sizeof cfg.Aka);
        before.Uplink[19] = FilledUplink();
        before.UplinkOpts = {2, 2, 0, 2};
        Imported back = Import(before, SectionText(exported, "[Uplink manager]") +
                                           SectionText(exported, "[Uplink Options]"));
        ASSERT_EQ(back.run.code, 0) << back.run.err;
        // The one word: the uplink the text's list does not hold.
        EXPECT_EQ(back.run.err, "KALDUR.INI: [Uplink manager] warning: Uplink system: 2:280/100 has no block in the "
                                "section and is removed from the uplinks\n");
        const KALDURcfg& got = back.cfg;
        EXPECT_TRUE(SameBytes(got.Uplink, cfg.Uplink, sizeof cfg.Uplink));
        EXPECT_TRUE(SameBytes(&got.UplinkOpts, &cfg.UplinkOpts, sizeof cfg.UplinkOpts));
    }
}

}  // namespace
