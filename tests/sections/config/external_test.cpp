// The program sections "SCAN", "EAC", "GUS" and "Editor" of both sets:
// layout, the import's length limits, the shared "Extra" blob, and a round
// trip of every field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "tests/sections/config/program_sets_text.h"

using namespace program_sets;

namespace {

// The first 32 reserved bytes as Programs fills them, two hex digits for each.
const std::string kBlobLine1 = "000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F";

// A record with the same contents in both sets, so one loop can check both forms of a section. The
// options of GUS are left empty on purpose.
KALDURcfg Programs() {
    KALDURcfg cfg{};
    for (ExternalProgramRec* set : {&cfg.ExternalDOS, &cfg.ExternalOS2}) {
        SetP(set->Scan.Exe, "SCAN.EXE");
        SetP(set->Scan.Opts, "/NOMEM /SUB");
        SetP(set->EAC.Exe, "AVP.EXE");
        SetP(set->EAC.Opts, "/Y");
        SetP(set->GUS.Exe, "GUS.EXE");
        SetP(set->GUS.Opts, "");
        SetP(set->Editor, "C:\\UTIL\\QEDIT.EXE");
        // Each byte holds its own index, 0 to 104, so a shifted, skipped or repeated byte shows in
        // the dump.
        for (int i = 0; i < 105; ++i) set->Extra[i] = static_cast<std::uint8_t>(i);
    }
    return cfg;
}

TEST(ExternalTest, ExportWritesBothSets) {
    TempDir dir;
    std::string text = Exported(dir, Programs());
    const std::string sw = kLastSw;
    for (const char* form : {" (DOS)", " (OS/2)"}) {
        SCOPED_TRACE(form);
        const std::string f = form;
        EXPECT_EQ(SectionLines(text, "[SCAN" + f + "]"),
                  (std::vector<std::string>{"[SCAN" + f + "]", "Program=\"SCAN.EXE\"", sw + "=\"/NOMEM /SUB\"", ""}));
        // An empty string is still written, as a pair of quotes.
        EXPECT_EQ(SectionLines(text, "[GUS" + f + "]"),
                  (std::vector<std::string>{"[GUS" + f + "]", "Program=\"GUS.EXE\"", sw + "=\"\"", ""}));

        // The editor carries the set's 105 reserved bytes, 32 a line; the
        // OS/2 set has an empty line before them.
        std::vector<std::string> editor = {"[Editor" + f + "]", "Program=\"C:\\UTIL\\QEDIT.EXE\""};
        if (f == " (OS/2)") editor.push_back("");
        editor.push_back("Extra=" + kBlobLine1);
        editor.push_back("Extra=202122232425262728292A2B2C2D2E2F303132333435363738393A3B3C3D3E3F");
        editor.push_back("Extra=404142434445464748494A4B4C4D4E4F505152535455565758595A5B5C5D5E5F");
        // 105 bytes are three full lines of 32 and a rest of 9, from 0x60 to 0x68.
        editor.push_back("Extra=606162636465666768");
        editor.push_back("");
        EXPECT_EQ(SectionLines(text, "[Editor" + f + "]"), editor);

        const std::vector<std::string> lines = Lines(text);
        // The group heading is looked up in the whole text because it stands before the title of
        // the first program section, not inside it. The search result must be checked before the
        // line after it is read.
        auto heading = std::find(lines.begin(), lines.end(), ";{External programs" + f + "}");
        ASSERT_NE(heading, lines.end());
        EXPECT_EQ(heading[1], "[SCAN" + f + "]");
    }
}

TEST(ExternalTest, ImportKeepsWhatEachProgramAllows) {
    // "given" is the length of the value in the text and "kept" the length expected in the record.
    // "stored" fetches the string from whichever set it is handed.
    struct Case {
        const char* title;
        const char* key;
        std::size_t given, kept;
        std::string (*stored)(const ExternalProgramRec&);
    };
    // The limit belongs to the program and not to the kind of key: SCAN keeps 50 characters of its
    // options, while the 60 given to EAC all fit and GUS keeps 128. The editor's key is in lower
    // case to show that case does not matter.
    const Case cases[] = {
        {"[SCAN (OS/2)]", "Program", 20, 12, [](const ExternalProgramRec& s) { return Str(s.Scan.Exe); }},
        {"[SCAN (OS/2)]", kLastSw, 60, 50, [](const ExternalProgramRec& s) { return Str(s.Scan.Opts); }},
        {"[EAC (OS/2)]", "Program", 13, 12, [](const ExternalProgramRec& s) { return Str(s.EAC.Exe); }},
        {"[EAC (OS/2)]", kLastSw, 60, 60, [](const ExternalProgramRec& s) { return Str(s.EAC.Opts); }},
        {"[GUS (OS/2)]", kLastSw, 140, 128, [](const ExternalProgramRec& s) { return Str(s.GUS.Opts); }},
        {"[Editor (OS/2)]", "program", 70, 60, [](const ExternalProgramRec& s) { return Str(s.Editor); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + c.key);
        TempDir dir;
        KALDURcfg cfg = Programs();
        std::string value(c.given, 'v');
        RunResult r = Import(dir, cfg, Crlf({c.title, std::string(c.key) + "=\"" + value + "\""}));
        EXPECT_EQ(r.code, 0) << r.err;
        KALDURcfg got = dir.readSetup();
        // Comparing whole strings checks the stored length as well as the characters.
        EXPECT_EQ(c.stored(got.ExternalOS2), value.substr(0, c.kept));
        EXPECT_EQ(std::memcmp(&got.ExternalDOS, &cfg.ExternalDOS, sizeof cfg.ExternalDOS), 0) << "DOS set untouched";
    }

}

// A store fills the length byte and the characters the import keeps, as
// every string store does; bytes past them, which no import can fill, keep
// what they held, so that importing an unchanged text changes nothing.
TEST(ExternalTest, StoringAValueFillsOnlyWhatTheImportKeeps) {
    struct Case {
        const char* title;
        const char* key;
        std::size_t filled;  // length byte + characters kept
        // Points at the length byte, with which the stored string begins; its characters follow
        // directly. One pointer type can so serve strings of different sizes.
        std::uint8_t* (*field)(ExternalProgramRec&);
        std::size_t size;
    };
    // For the program name of SCAN, 13 of 61 bytes are filled: the length byte and 12 characters.
    // The options of EAC and the editor are filled to their last byte, so there nothing old
    // remains.
    const Case cases[] = {
        {"[SCAN (DOS)]", "Program", 13, [](ExternalProgramRec& s) { return &s.Scan.Exe.len; }, 61},
        {"[SCAN (DOS)]", kLastSw, 51, [](ExternalProgramRec& s) { return &s.Scan.Opts.len; }, 129},
        {"[EAC (DOS)]", "Program", 13, [](ExternalProgramRec& s) { return &s.EAC.Exe.len; }, 61},
        {"[EAC (DOS)]", kLastSw, 129, [](ExternalProgramRec& s) { return &s.EAC.Opts.len; }, 129},
        {"[GUS (DOS)]", "Program", 13, [](ExternalProgramRec& s) { return &s.GUS.Exe.len; }, 61},
        {"[Editor (DOS)]", "Program", 61, [](ExternalProgramRec& s) { return &s.Editor.len; }, 61},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.title) + " " + c.key);
        KALDURcfg cfg = Programs();
        std::uint8_t* f = c.field(cfg.ExternalDOS);
        // The old contents have to be in place before the import. With the length set to the full
        // 60 or 128, the field is a valid string with no unused bytes.
        std::memset(f, 'o', c.size);
        f[0] = static_cast<std::uint8_t>(c.size - 1);  // a whole field of o's
        TempDir dir;
        ASSERT_EQ(Import(dir, cfg, Crlf({c.title, std::string(c.key) + "=\"F-PROT\""})).code, 0);
        KALDURcfg want = cfg;
        std::uint8_t* w = c.field(want.ExternalDOS);
        // The order matters: clearing comes first, as it would wipe the length and text set after
        // it. For a program name this gives 6, "F-PROT" and zeros in bytes 7 to 12, while bytes 13
        // to 60 are still "o".
        std::memset(w, 0, c.filled);
        w[0] = 6;
        std::memcpy(w + 1, "F-PROT", 6);
        KALDURcfg got = dir.readSetup();
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
    }
}

TEST(ExternalTest, ExtraBlobRestartsInEverySectionAndStopsAtABadPair) {
    TempDir dir;
    KALDURcfg cfg = Programs();
    RunResult r = Import(dir, cfg,
                         Crlf({"[SCAN (DOS)]", "Extra=AABBCC", "[Editor (DOS)]", "Extra=dd", "extra=EE",
                               "[GUS (OS/2)]", "Extra=11X2233", "Extra=44"}));
    EXPECT_EQ(r.code, 0) << r.err;
    KALDURcfg got = dir.readSetup();
    KALDURcfg want = cfg;
    // The editor's lines write the DOS blob again from its first byte.
    want.ExternalDOS.Extra[0] = 0xDD;
    want.ExternalDOS.Extra[1] = 0xEE;
    // The SCAN line had stored AA BB CC. The editor's two lines replace only the first two bytes,
    // so CC is left. That EE landed in byte 1 shows that a second line in the same section goes on
    // where the first ended.
    want.ExternalDOS.Extra[2] = 0xCC;
    // "X2" ends the OS/2 blob: neither the rest of the line nor later lines count.
    want.ExternalOS2.Extra[0] = 0x11;
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);

    // A blob longer than 105 bytes stores 105.
    std::string longBlob;
    // 110 pairs are five more than the blob can hold.
    for (int i = 0; i < 110; ++i) longBlob += "FF";
    ASSERT_EQ(Import(dir, cfg, Crlf({"[EAC (DOS)]", "Extra=" + longBlob})).code, 0);
    got = dir.readSetup();
    for (int i = 0; i < 105; ++i) ASSERT_EQ(got.ExternalDOS.Extra[i], 0xFF) << i;
    // The surplus bytes must not reach the editor's path.
    EXPECT_EQ(std::memcmp(&got.ExternalDOS.Editor, &cfg.ExternalDOS.Editor, sizeof got.ExternalDOS.Editor), 0);
}

TEST(ExternalTest, KeysThatStoreNothingAreReported) {
    TempDir dir;
    KALDURcfg cfg = Programs();
    // The editor section has no key for switches, and "Options" is not a key of SCAN. The last
    // line uses the other of the two switch keys, which SCAN does not know either. All three lines
    // are skipped with one warning each.
    RunResult r = Import(dir, cfg,
                         Crlf({"[Editor (DOS)]", std::string(kLastSw) + "=\"-n\"", "[SCAN (DOS)]", "Options=\"/ALL\"",
                               std::string(kSw) + "=\"/ALL\""}));
    EXPECT_EQ(r.code, 0) << "warnings do not change the exit code";
    EXPECT_EQ(Lines(r.err).size(), 3u) << r.err;
    EXPECT_NE(r.err.find(":2: [Editor (DOS)] warning: " + std::string(kLastSw)), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(":4: [SCAN (DOS)] warning: Options: unknown key"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(":5: [SCAN (DOS)] warning: " + std::string(kSw) + ": unknown key"), std::string::npos)
        << r.err;
    KALDURcfg got = dir.readSetup();
    // Nothing was stored, so the record is the same byte for byte.
    EXPECT_EQ(std::memcmp(&got, &cfg, sizeof got), 0);
}

TEST(ExternalTest, EveryFieldOfBothSetsRoundTrips) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        auto fill = [&](KALDURcfg& c) {
            for (ExternalProgramRec* set : {&c.ExternalDOS, &c.ExternalOS2}) {
                // The limits of 12 and 50 are what the import keeps for these fields. A longer
                // random value would be cut on the way back and the round trip would not match.
                // Fields without a limit here are kept in full.
                FillRandom(rng, set->Scan.Exe, 12);
                FillRandom(rng, set->Scan.Opts, 50);
                FillRandom(rng, set->EAC.Exe, 12);
                FillRandom(rng, set->EAC.Opts);
                FillRandom(rng, set->GUS.Exe, 12);
                FillRandom(rng, set->GUS.Opts);
                FillRandom(rng, set->Editor);
                // The blob is written as hex digits, so any byte value can make the trip.
                for (std::uint8_t& b : set->Extra) b = static_cast<std::uint8_t>(rng());
            }
        };
        std::vector<std::string> titles;
        for (const char* form : {" (DOS)", " (OS/2)"}) {
            // Leaves out the first ten titles of the set. This relies on the order in which Titles
            // returns them, and on there being at least ten.
            std::vector<std::string> t = Titles(form);
            titles.insert(titles.end(), t.begin() + 10, t.end());
        }
        ExpectSectionsRoundTrip(fill, titles);
    }
}

}  // namespace
