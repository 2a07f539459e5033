// The archiver sections: layout of the export, the reader's order rules for
// the sub-keys, the two sets kept apart, and a round trip of every field.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "tests/sections/config/program_sets_text.h"

using namespace program_sets;

namespace {

// Gives each text field a non-empty value, so that a test importing over this record can tell a
// field left alone from one that was overwritten. ArcCmd and UnArcCmd differ, since the text names
// both with the same switches key and a mix-up must show. The braces clear the record first, which
// matters because whole setups are compared with memcmp.
ArcRecord Arj() {
    ArcRecord a{};
    SetP(a.Arc, "ARJ.EXE");
    SetP(a.ArcCmd, "a -e -y");
    SetP(a.BannerCmd, "c -z");
    SetP(a.UnArc, "ARJ.EXE");
    SetP(a.UnArcCmd, "e -y");
    SetP(a.TICarc, "ARJ");
    SetP(a.Sig, "60EA");
    a.SigOfs = 0;
    SetP(a.Ext, "ARJ");
    return a;
}

TEST(ArcsTest, ExportWritesEverySlotOfBothSetsInOrder) {
    TempDir dir;
    KALDURcfg cfg{};
    // The slot number decides the title: slot 0 is ARC, 1 is ARJ, 2 is LHA, 4 is ZIP, and slot 9
    // has the title "10".
    cfg.ExternalDOS.Archivers[1] = Arj();
    cfg.ExternalOS2.Archivers[4] = Arj();
    // The top value of 16 bits shows that the offset is written unsigned, as 65535 and not as -1.
    cfg.ExternalOS2.Archivers[4].SigOfs = 65535;
    std::string text = Exported(dir, cfg);

    // The switches key stands here twice with the same spelling. Just its place below the
    // compression or the decompression line tells the two apart, so the order of these lines is
    // part of the format.
    EXPECT_EQ(SectionLines(text, "[ARJ (DOS)]"),
              (std::vector<std::string>{
                  "[ARJ (DOS)]",
                  "Compression program=\"ARJ.EXE\"",
                  std::string(kSw) + "=\"a -e -y\"",
                  std::string(kBanner) + "=\"c -z\"",
                  "Decompression program=\"ARJ.EXE\"",
                  std::string(kSw) + "=\"e -y\"",
                  std::string(kTicArc) + "=\"ARJ\"",
                  "Signature=\"60EA\"",
                  std::string(kOffset) + "=0",
                  "Extension=\"ARJ\"",
                  "",
              }));
    // Index 8 is the offset line: the title is 0, compression with its two sub-keys 1 to 3,
    // decompression with its two 4 to 6, and the signature 7.
    EXPECT_EQ(SectionLines(text, "[ZIP (OS/2)]")[8], std::string(kOffset) + "=65535");

    // Each set: its heading, then the ten titles in slot order, each section
    // closed by an empty line and the set by one more.
    const std::vector<std::string> lines = Lines(text);
    for (const char* form : {" (DOS)", " (OS/2)"}) {
        std::vector<std::string> titles = Titles(form);
        // The archiver slots are the first ten titles of a set, so the list is held to that length
        // before the walk.
        titles.resize(10);
        std::string heading = std::string(";{Archivers") + form + "}";
        auto at = std::find(lines.begin(), lines.end(), heading);
        ASSERT_NE(at, lines.end()) << heading;
        ++at;
        for (const std::string& t : titles) {
            ASSERT_EQ(*at, t);
            // A section takes 11 lines: the title, nine keys and the closing empty line. Ten steps
            // from the first title therefore end 110 lines further on, at the line that closes the
            // set. A new key in the section changes this step as well as the list above.
            at += 11;
        }
        EXPECT_EQ(*at, "") << "the empty line after the tenth slot";
    }
}

// One import case: the body of "[ARC (DOS)]" over a slot that holds Arj().
struct OrderCase {
    const char* name;
    std::vector<std::string> body;
    // Fields expected afterwards (those not given keep Arj()'s values).
    void (*expect)(ArcRecord& want);
    // Number of error lines that name the section. A line that is ignored, cut or stored as
    // another number counts once, even if two things happen to it: "zipx" is both shortened and
    // upper-cased for a single warning.
    int warnings;
};

TEST(ArcsTest, SubKeysCountOnlyRightAfterTheirProgramLine) {
    const std::string sw = kSw, banner = kBanner, tic = kTicArc, ofs = kOffset;
    // A line that is ignored also ends the run below a program line. In the case with six
    // warnings, three sub-keys stand before any program line, one follows the signature, the TIC
    // line follows compression, and the last switches line comes after that rejected TIC line and
    // so is refused too. In the case with two switches lines, the banner is lost for the same
    // reason.
    const OrderCase cases[] = {
        {"decompression right after compression leaves switches and banner",
         {"Compression program=\"PKZIP\"", "Decompression program=\"PKUNZIP\""},
         [](ArcRecord& w) { SetP(w.Arc, "PKZIP"); SetP(w.UnArc, "PKUNZIP"); }, 0},
        {"banner without switches belongs to compression",
         {"Compression program=\"PKZIP\"", banner + "=\"-z\""},
         [](ArcRecord& w) { SetP(w.Arc, "PKZIP"); SetP(w.BannerCmd, "-z"); }, 0},
        {"switches after decompression are the unpacking switches",
         {"Decompression program=\"PKUNZIP\"", sw + "=\"-o\"", tic + "=\"ZIP\""},
         [](ArcRecord& w) { SetP(w.UnArc, "PKUNZIP"); SetP(w.UnArcCmd, "-o"); SetP(w.TICarc, "ZIP"); }, 0},
        {"TIC arc without switches belongs to decompression",
         {"Decompression program=\"PKUNZIP\"", tic + "=\"ZIP\""},
         [](ArcRecord& w) { SetP(w.UnArc, "PKUNZIP"); SetP(w.TICarc, "ZIP"); }, 0},
        {"sub-keys out of their place are ignored",
         {sw + "=\"x\"", banner + "=\"x\"", tic + "=\"x\"", "Signature=\"504B\"", sw + "=\"x\"",
          "Compression program=\"PKZIP\"", tic + "=\"x\"", sw + "=\"x\""},
         [](ArcRecord& w) { SetP(w.Sig, "504B"); SetP(w.Arc, "PKZIP"); }, 6},
        {"a second switches line is not the banner",
         {"Compression program=\"PKZIP\"", sw + "=\"-ex\"", sw + "=\"-x\"", banner + "=\"-z\""},
         [](ArcRecord& w) { SetP(w.Arc, "PKZIP"); SetP(w.ArcCmd, "-ex"); }, 2},
        {"a misspelt key is skipped and the next line read",
         {"Compresion program=\"PKZIP\"", "Extension=\"ZIP\"", "signature=\"PK\""},
         [](ArcRecord& w) { SetP(w.Ext, "ZIP"); SetP(w.Sig, "PK"); }, 1},
        {"signature, offset and extension anywhere, any case",
         {"EXTENSION=ZIP", ofs + "=-1", "Compression program=\"PKZIP\"", "SIGNATURE=\"PK\""},
         [](ArcRecord& w) { SetP(w.Ext, "ZIP"); w.SigOfs = 65535; SetP(w.Arc, "PKZIP"); SetP(w.Sig, "PK"); }, 1},
        {"offset keeps its low 16 bits", {ofs + "=65536"}, [](ArcRecord& w) { w.SigOfs = 0; }, 1},
        {"offset 70000", {ofs + "=70000"}, [](ArcRecord& w) { w.SigOfs = 70000 - 65536; }, 1},
        {"values are cut to their fields",
         {"Compression program=\"" + std::string(70, 'c') + "\"", sw + "=\"" + std::string(30, 's') + "\"",
          "Extension=\"zipx\""},
         [](ArcRecord& w) { SetP(w.Arc, std::string(60, 'c')); SetP(w.ArcCmd, std::string(20, 's')); SetP(w.Ext, "ZIP"); },
         3},
    };
    for (const OrderCase& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        KALDURcfg cfg{};
        cfg.ExternalDOS.Archivers[0] = Arj();
        std::string text = "[ARC (DOS)]\r\n";
        for (const std::string& l : c.body) text += l + "\r\n";
        RunResult r = Import(dir, cfg, text);
        EXPECT_EQ(r.code, 0) << r.err;

        // The expected setup starts as a copy of the loaded one and gets just the changes of the
        // case, so the comparison also catches a write to another slot, the other set or an
        // unrelated option.
        KALDURcfg want = cfg;
        c.expect(want.ExternalDOS.Archivers[0]);
        KALDURcfg got = dir.readSetup();
        // The comparison covers the whole setup, while the message prints the fields of slot 0
        // alone. If these look right in a failure, the difference lies elsewhere in the record.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0)
            << "Arc " << Str(got.ExternalDOS.Archivers[0].Arc) << " ArcCmd " << Str(got.ExternalDOS.Archivers[0].ArcCmd)
            << " Banner " << Str(got.ExternalDOS.Archivers[0].BannerCmd) << " UnArc "
            << Str(got.ExternalDOS.Archivers[0].UnArc) << " UnArcCmd " << Str(got.ExternalDOS.Archivers[0].UnArcCmd)
            << " TICarc " << Str(got.ExternalDOS.Archivers[0].TICarc) << " Sig "
            << Str(got.ExternalDOS.Archivers[0].Sig) << " Ext " << Str(got.ExternalDOS.Archivers[0].Ext)
            << " SigOfs " << got.ExternalDOS.Archivers[0].SigOfs;
        int warnings = 0;
        for (const std::string& l : Lines(r.err))
            if (l.find("[ARC (DOS)]") != std::string::npos) ++warnings;
        EXPECT_EQ(warnings, c.warnings) << r.err;
    }
}

// After a program line the reader has to look at the next line for sub-keys. When that line is a
// title, it must still open its own section, and the state of the program line before it must be
// dropped.
TEST(ArcsTest, ProgramLineEndingItsSectionDoesNotSwallowTheNextTitle) {
    TempDir dir;
    KALDURcfg cfg{};
    cfg.ExternalDOS.Archivers[0] = Arj();
    cfg.ExternalDOS.Archivers[1] = Arj();
    RunResult r = Import(dir, cfg,
                         Crlf({"[ARC (DOS)]", "Compression program=\"PKARC\"", "[ARJ (DOS)]",
                               std::string(kSw) + "=\"x\"", "Compression program=\"ARJ32\"", "[LHA (DOS)]",
                               "Decompression program=\"LHA\""}));
    EXPECT_EQ(r.code, 0) << r.err;
    KALDURcfg got = dir.readSetup();
    const ArcRecord& arc = got.ExternalDOS.Archivers[0];
    EXPECT_EQ(Str(arc.Arc), "PKARC");
    // The switches line "x" stands first below the ARJ title. It may not reach slot 0 through the
    // PKARC line before the title, nor slot 1, where no program line has been read yet.
    EXPECT_EQ(Str(arc.ArcCmd), "a -e -y");
    EXPECT_EQ(Str(arc.BannerCmd), "c -z");
    EXPECT_EQ(Str(got.ExternalDOS.Archivers[1].Arc), "ARJ32");
    EXPECT_EQ(Str(got.ExternalDOS.Archivers[1].ArcCmd), "a -e -y") << "switches at the top of a section";
    // This slot was empty before the import. Its title again comes right after a program line, and
    // its own program line is the last of the text, so the end of input is covered too.
    EXPECT_EQ(Str(got.ExternalDOS.Archivers[2].UnArc), "LHA");
}

TEST(ArcsTest, EachTitleFillsOnlyItsSlotOfItsSet) {
    TempDir dir;
    KALDURcfg cfg{};
    RunResult r = Import(dir, cfg,
                         Crlf({"[ZIP (OS/2)]", "Compression program=\"ZIP.EXE\"", "[10 (DOS)]",
                               "Compression program=\"RAR.EXE\"",
                               // Titles without a set's suffix belong to neither set.
                               "[ARJ]", "Compression program=\"ARJ.EXE\"", "[7]", "Extension=\"7Z\""}));
    EXPECT_EQ(r.code, 0) << r.err;
    // Built from an empty setup with two fields set. Equal bytes thus prove that ARJ.EXE and the
    // extension 7Z, given under titles without a suffix, were stored nowhere.
    KALDURcfg want{};
    SetP(want.ExternalOS2.Archivers[4].Arc, "ZIP.EXE");
    // A numbered title counts from one, so "[10 (DOS)]" is index 9.
    SetP(want.ExternalDOS.Archivers[9].Arc, "RAR.EXE");
    KALDURcfg got = dir.readSetup();
    EXPECT_EQ(std::memcmp(&got, &want, sizeof got), 0);
}

TEST(ArcsTest, EveryFieldOfBothSetsRoundTrips) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Holds the generator by reference, so the random stream runs on from slot to slot and
        // from one set to the next, and the records differ from each other.
        auto fill = [&](KALDURcfg& c) {
            for (ExternalProgramRec* set : {&c.ExternalDOS, &c.ExternalOS2})
                for (ArcRecord& a : set->Archivers) {
                    FillRandom(rng, a.Arc);
                    FillRandom(rng, a.UnArc);
                    FillRandom(rng, a.ArcCmd);
                    FillRandom(rng, a.UnArcCmd);
                    FillRandom(rng, a.BannerCmd);
                    FillRandom(rng, a.TICarc);
                    // The import turns "zipx" into "ZIP", so a longer or lower-case extension
                    // would not come back as it was stored.
                    FillRandom(rng, a.Ext, 3, true);
                    FillRandom(rng, a.Sig);
                    // The cast keeps the low 16 bits. Each value from 0 to 65535 is within what
                    // the offset can hold, so no limit is needed here.
                    a.SigOfs = static_cast<std::uint16_t>(rng());
                }
        };
        std::vector<std::string> titles = Titles(" (DOS)");
        titles.resize(10);
        std::vector<std::string> os2 = Titles(" (OS/2)");
        // Both sets go through one round trip, ten titles from each, so a value that lands in the
        // wrong set shows up as a difference.
        titles.insert(titles.end(), os2.begin(), os2.begin() + 10);
        ExpectSectionsRoundTrip(fill, titles);
    }
}

}  // namespace
