// "Request processor" through the program: export of a filled SETUP.FIX,
// the key splitting and limits of the import, path tests, the reserved
// bytes, and random round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "formats/kaldurcfg.h"
#include "tests/support/db_fixture.h"
#include "tests/support/random_fields.h"
#include "tests/support/test_env.h"
#include "tests/support/text_section.h"

namespace {

// The request processor's files as a Kaldur directory has them.
void MakeFiles(const TempDir& dir) {
    // The five files are empty because the import's path test passes on a file that merely exists.
    // The directory itself matters too: some tests store it as a path, with and without a closing
    // backslash.
    dir.mkdir("REQUEST");
    for (const char* f : {"REQUEST/ALIAS.UNL", "REQUEST/ALIAS.SEC", "REQUEST/UNLISTED.LST",
                          "REQUEST/FILES.LST", "REQUEST/SECURE.LST"})
        dir.write(f, "");
}

// A record whose every carried field differs from a zero record.
KALDURcfg FilledRP() {
    // Fields not set below stay zero. Group g lives in byte g / 8 at bit g % 8, so the 0x02 below
    // exports as 1 and the 0x0E (bits 1, 2 and 3) as 1..3.
    KALDURcfg cfg{};
    RPRec& rp = cfg.RP;
    rp.Active = 1;
    SetP(rp.Report, "RPREPORT");
    SetP(rp.InetReport, "INETREP");
    rp.FlagMode = 1;
    rp.CcToSysop = 2;
    SetP(cfg.Alias, "REQUEST\\ALIAS.UNL");
    rp.UknGroups.bits[0] = 0x02;  // 1
    SetP(rp.UknList, "REQUEST\\UNLISTED.LST");
    rp.UknMaxFiles = 5;
    rp.UknMaxSize = 1024;
    // A directory, not a file: the import must accept this too, or the read-back of the export
    // fails.
    SetP(rp.UnSecAlias, "REQUEST\\");
    rp.Groups.bits[0] = 0x0E;  // 1..3
    SetP(rp.List, "REQUEST\\FILES.LST");
    rp.MaxFiles = 10;
    rp.MaxSize = 2048;
    SetP(rp.SecAlias, "REQUEST\\ALIAS.SEC");
    std::memset(rp.SecGroups.bits, 0xFF, sizeof rp.SecGroups.bits);
    SetP(rp.SecList, "REQUEST\\SECURE.LST");
    // 9999 is the highest count the import keeps, so it comes back unclipped. A larger value here
    // would break the read-back.
    rp.SecMaxFiles = 9999;
    rp.SecMaxSize = 500;
    // Gives F0, F1 up to FE. The bytes all differ, so a byte that is shifted or left alone by an
    // import can be told apart.
    for (int i = 0; i < 15; ++i) rp.Extra[i] = static_cast<std::uint8_t>(0xF0 + i);
    // The three time limits have no key. They are non-zero here so that tests importing over this
    // record can see them kept.
    rp.MaxTime = 30;
    rp.UknMaxTime = 10;
    rp.SecMaxTime = 60;
    return cfg;
}

using Imported = SetupImport;

// Runs one import in a fresh directory, with the request files made first because a path that does
// not exist makes the import fail. The directory object ends with this call, so callers judge the
// outcome from the returned run, cfg and rewritten.
Imported Import(const KALDURcfg& before, const std::string& text) {
    TempDir dir;
    MakeFiles(dir);
    return ImportOverSetup(dir, before, text);
}

// Exports group 512 and compares the section line by line, then imports that same text. No request
// files are made for the export, which must write the stored paths without them being there; the
// import half gets them from Import().
TEST(ReqProcTest, ExportWritesTheThreeClassesAndTheReservedBytes) {
    const KALDURcfg cfg = FilledRP();
    TempDir dir;
    dir.writeSetup(cfg);
    ASSERT_EQ(RunIn(dir, {"KALDUR.INI", "EXPORT:512"}).code, 0);
    const std::string text = dir.read("KALDUR.INI");
    EXPECT_NE(text.find(";[Request processor configuration]\r\n[Request processor]\r\n"), std::string::npos);
    EXPECT_EQ(SectionText(text, "[Request processor]"),
              Crlf({"[Request processor]",
                    "Active=Yes",
                    "Report=\"RPREPORT\"",
                    "Internet Report=\"INETREP\"",
                    "Flag mode=(1) Cantaloup",
                    "Cc to Sysop=(2) On error",
                    "Unlisted Alias=\"REQUEST\\ALIAS.UNL\"",
                    "Unlisted Groups=1",
                    "Unlisted List=\"REQUEST\\UNLISTED.LST\"",
                    "Unlisted Max files=5",
                    "Unlisted Max size=1024",
                    "",
                    "Unsecure Alias=\"REQUEST\\\"",
                    "Unsecure Groups=1..3",
                    "Unsecure List=\"REQUEST\\FILES.LST\"",
                    "Unsecure Max files=10",
                    "Unsecure Max size=2048",
                    "",
                    "Secure Alias=\"REQUEST\\ALIAS.SEC\"",
                    "Secure Groups=0..255",
                    "Secure List=\"REQUEST\\SECURE.LST\"",
                    "Secure Max files=9999",
                    "Secure Max size=500",
                    "Extra=F0F1F2F3F4F5F6F7F8F9FAFBFCFDFE",
                    ""}));

    // Read back over a zero record: every carried field returns; the three
    // time limits, which no key carries, keep their loaded values.
    KALDURcfg before{};
    // The exported record holds 30 here, so a 1 after the import can only come from the record
    // imported over.
    before.RP.MaxTime = 1;
    Imported got = Import(before, SectionText(text, "[Request processor]"));
    ASSERT_EQ(got.run.code, 0) << got.run.err;
    EXPECT_EQ(got.run.err, "");
    KALDURcfg want = cfg;
    want.RP.MaxTime = 1;
    want.RP.UknMaxTime = 0;
    want.RP.SecMaxTime = 0;
    EXPECT_TRUE(SameBytes(&got.cfg.RP, &want.RP, sizeof want.RP));
    // Alias lies in the main record, outside RP, so the byte comparison above does not cover it.
    EXPECT_EQ(got.cfg.Alias.view(), "REQUEST\\ALIAS.UNL");
}

// The value is reduced to a signed 16-bit number first and limited afterwards. 70000 - 65536 =
// 4464 lies within the limits and stays; 40000 - 65536 = -25536 is negative and becomes 0; 32767
// is still positive and becomes 9999. Limiting before reducing would give 9999 for all three.
TEST(ReqProcTest, CountsTakeTheirLowSixteenBitsWithinZeroTo9999) {
    struct Case {
        const char* value;
        int want;
    };
    const Case cases[] = {{"123", 123}, {"10000", 9999}, {"32767", 9999}, {"-3", 0},
                          {"70000", 4464}, {"40000", 0}, {"x", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        // The second key also shows that letter case does not matter. SecMaxFiles is loaded as
        // 9999 already, so for the clipped values only UknMaxSize, loaded as 1024, proves that
        // something was stored.
        Imported got = Import(FilledRP(), Crlf({"[Request processor]",
                                                std::string("Secure Max files=") + c.value,
                                                std::string("unlisted max SIZE=") + c.value}));
        EXPECT_EQ(got.run.code, 0);
        EXPECT_EQ(got.cfg.RP.SecMaxFiles, c.want);
        EXPECT_EQ(got.cfg.RP.UknMaxSize, c.want);
    }
}

// The word before the first blank picks a class or a plain key, and the rest is the option within
// the class. With two blanks the rest starts with a blank and matches no option.
TEST(ReqProcTest, KeysAreSplitAtTheirFirstBlank) {
    KALDURcfg before{};
    Imported got = Import(before, Crlf({"[Request processor]",
                                        "report=abcdefghij",          // upper-cased, cut to 8
                                        "internet REPORT=inet",       // taken whole
                                        "Flag mode=(7)",              // stored as read
                                        "Cc to Sysop=Always",         // no number: 0
                                        "Unsecure Groups=1..3",       // the unprefixed field
                                        "Unlisted Groups=5",
                                        "Active now=yes",             // the first word names the key
                                        "SECURE list=\"\"",           // empty: passes the path test
                                        "Secure  List=\"NOFILE\"",    // two blanks: no such option
                                        "Rport=X"}));
    // Unknown keys only warn, so the code stays 0. It also proves that the line with two blanks
    // never reached the path test, since NOFILE does not exist and would have failed the run.
    EXPECT_EQ(got.run.code, 0) << got.run.err;
    const RPRec& rp = got.cfg.RP;
    EXPECT_EQ(rp.Report.view(), "ABCDEFGH");
    EXPECT_EQ(rp.InetReport.view(), "INET");
    EXPECT_EQ(rp.FlagMode, 7);
    EXPECT_EQ(rp.CcToSysop, 0);
    // 1..3 sets bits 1, 2 and 3: 0x02 + 0x04 + 0x08 = 0x0E. Group 5 is 0x20 in the unlisted set,
    // and the secure set stays empty, so no class writes into another's field.
    EXPECT_EQ(rp.Groups.bits[0], 0x0E);
    EXPECT_EQ(rp.UknGroups.bits[0], 0x20);
    EXPECT_EQ(rp.SecGroups.bits[0], 0);
    EXPECT_EQ(rp.Active, 1);
    EXPECT_EQ(rp.SecList.view(), "");
    EXPECT_NE(got.run.err.find("KALDUR.INI:10: [Request processor] warning: Secure  List"), std::string::npos)
        << got.run.err;
    EXPECT_NE(got.run.err.find("KALDUR.INI:11: [Request processor] warning: Rport"), std::string::npos) << got.run.err;
}

// The first text has a known class with an unknown option, the second an unknown first word. Both
// must warn with the full key as written.
TEST(ReqProcTest, AnUnknownOptionOfAClassOrNotLeavesSetupInPlace) {
    // Nothing changes either way, so SETUP.FIX is not rewritten.
    Imported cls = Import(FilledRP(), Crlf({"[Request processor]", "Secure Max time=5"}));
    EXPECT_EQ(cls.run.code, 0);
    EXPECT_FALSE(cls.rewritten);
    EXPECT_NE(cls.run.err.find("warning: Secure Max time: unknown key"), std::string::npos) << cls.run.err;
    const KALDURcfg filled = FilledRP();
    EXPECT_TRUE(SameBytes(&cls.cfg, &filled, sizeof filled));

    Imported other = Import(FilledRP(), Crlf({"[Request processor]", "Maximum time=5"}));
    EXPECT_EQ(other.run.code, 0);
    EXPECT_FALSE(other.rewritten);
    EXPECT_NE(other.run.err.find("warning: Maximum time: unknown key"), std::string::npos) << other.run.err;
}

// An import is all or nothing: a missing path in any of the six keys ends it with code 4, where an
// unknown key only warns.
TEST(ReqProcTest, AliasAndListPathsMustExist) {
    for (const char* key : {"Unlisted Alias", "Unlisted List", "Unsecure Alias", "Unsecure List",
                            "Secure Alias", "Secure List"}) {
        SCOPED_TRACE(key);
        const KALDURcfg before = FilledRP();
        TempDir dir;
        MakeFiles(dir);
        dir.writeSetup(before);
        dir.write("KALDUR.INI", Crlf({"[Request processor]", "Active=No",
                                     std::string(key) + "=\"REQUEST\\MISSING.LST\"", "Report=\"X\""}));
        RunResult r = RunIn(dir, {"KALDUR.INI", "IMPORT"});
        EXPECT_EQ(r.code, 4);
        EXPECT_NE(r.err.find("KALDUR.INI:3: [Request processor] " + std::string(key)), std::string::npos) << r.err;
        const KALDURcfg after = dir.readSetup();
        EXPECT_TRUE(SameBytes(&after, &before, sizeof before));
    }
}

// Both keys store into cfg.Alias, so the section read last decides. Both files exist, so neither
// line fails the path test.
TEST(ReqProcTest, UnlistedAliasWinsOverTheFilenamesAlias) {
    // Written first in the text, but read after "Filenames".
    Imported got = Import(KALDURcfg{}, Crlf({"[Request processor]", "Unlisted Alias=\"REQUEST\\ALIAS.UNL\"", "",
                                             "[Filenames]", "Alias=\"REQUEST\\ALIAS.SEC\""}));
    EXPECT_EQ(got.run.code, 0) << got.run.err;
    EXPECT_EQ(got.cfg.Alias.view(), "REQUEST\\ALIAS.UNL");
}

// The position carries over from one line to the next: in the first case 0304 lands in bytes 2 and
// 3. In the last case 00 and ab are stored, the lone 1 is no pair and closes the blob, so 5555 is
// dropped and byte 2 keeps its F2.
TEST(ReqProcTest, ExtraFillsFifteenBytesAcrossItsLines) {
    struct Case {
        const char* name;
        std::initializer_list<std::string> lines;
        std::uint8_t want[15];
    };
    // Loaded bytes are F0..FE; what the text does not give keeps them.
    const Case cases[] = {
        {"two lines continue", {"Extra=0102", "Extra=0304"},
         {1, 2, 3, 4, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE}},
        {"20 pairs keep 15, a later line is ignored",
         {"Extra=0102030405060708090A0B0C0D0E0F1011121314", "Extra=EEEE"},
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15}},
        {"a bad pair ends the blob", {"Extra=00ab1", "Extra=5555"},
         {0, 0xAB, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = "[Request processor]\r\n";
        for (const std::string& l : c.lines) text += l + "\r\n";
        Imported got = Import(FilledRP(), text);
        EXPECT_EQ(got.run.code, 0);
        EXPECT_TRUE(SameBytes(got.cfg.RP.Extra, c.want, 15));
    }
}

// Random settings within what the import accepts come back byte for byte.
TEST(ReqProcTest, RandomSettingsRoundTrip) {
    RandomFields rnd(2024);
    auto byte = [&](int lo, int hi) { return static_cast<std::uint8_t>(rnd.between(lo, hi)); };
    // Each entry must pass the import's path test, so a new path also has to be created in
    // MakeFiles.
    const char* const paths[] = {"", "REQUEST\\", "REQUEST", "REQUEST\\ALIAS.UNL", "REQUEST\\FILES.LST",
                                 "REQUEST\\SECURE.LST"};
    // The upper index 5 belongs to the six entries above; change them together.
    auto path = [&] { return std::string(paths[rnd.between(0, 5)]); };
    auto groups = [&](GroupSet& g) {
        for (auto& b : g.bits) b = byte(0, 255);
    };
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        KALDURcfg cfg{};
        RPRec& rp = cfg.RP;
        // The text has only Yes and No for this field, so another value could not come back.
        rp.Active = byte(0, 1);
        // Report keeps 8 characters and both names are upper-cased on import, so longer or
        // lower-case text would come back changed.
        SetP(rp.Report, rnd.lineText(8, true));
        SetP(rp.InetReport, rnd.lineText(8, true));
        // The whole byte range is allowed, because the number in brackets is stored as read.
        rp.FlagMode = byte(0, 255);
        rp.CcToSysop = byte(0, 255);
        SetP(cfg.Alias, path());
        SetP(rp.UknList, path());
        SetP(rp.UnSecAlias, path());
        SetP(rp.List, path());
        SetP(rp.SecAlias, path());
        SetP(rp.SecList, path());
        groups(rp.UknGroups);
        groups(rp.Groups);
        groups(rp.SecGroups);
        // Counts above 9999 would be clipped by the import and fail the comparison.
        for (std::uint16_t* n : {&rp.UknMaxFiles, &rp.UknMaxSize, &rp.MaxFiles, &rp.MaxSize, &rp.SecMaxFiles,
                                 &rp.SecMaxSize})
            *n = static_cast<std::uint16_t>(rnd.between(0, 9999));
        for (auto& b : rp.Extra) b = byte(0, 255);
        // Not carried by the text: the expected record below takes the time limits from the record
        // imported over.
        rp.MaxTime = byte(0, 255);

        TempDir dir;
        dir.writeSetup(cfg);
        ASSERT_EQ(RunIn(dir, {"KALDUR.INI", "EXPORT:512"}).code, 0);
        // Carried fields are non-zero here, so one that the import skips shows up as a stale value
        // instead of passing as zero.
        KALDURcfg before = FilledRP();
        // Only this section is imported, so Alias has to come back through "Unlisted Alias" and
        // not through "Filenames".
        Imported back = Import(before, SectionText(dir.read("KALDUR.INI"), "[Request processor]"));
        ASSERT_EQ(back.run.code, 0) << back.run.err;
        EXPECT_EQ(back.run.err, "");
        KALDURcfg want = cfg;
        want.RP.MaxTime = before.RP.MaxTime;
        want.RP.UknMaxTime = before.RP.UknMaxTime;
        want.RP.SecMaxTime = before.RP.SecMaxTime;
        EXPECT_TRUE(SameBytes(&back.cfg.RP, &want.RP, sizeof want.RP));
        // Compares the whole field, including the bytes behind the string's length, which the
        // import must leave zero.
        EXPECT_TRUE(SameBytes(&back.cfg.Alias, &want.Alias, sizeof want.Alias));
    }
}

}  // namespace
