// "Months", "Days" and "Exclude files".
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/sections/config/main_section_io.h"
#include "tests/sections/config/record_property.h"
#include "tests/support/test_env.h"

namespace {

// Returns the slots in stored order with the empty ones included, so a comparison also shows where
// the gaps are. The names are copied into strings because callers may pass a temporary record,
// which is gone before the result is used.
std::vector<std::string> Names(const KALDURcfg& cfg) {
    std::vector<std::string> v;
    for (const auto& s : cfg.Exclude) v.emplace_back(s.view());
    return v;
}
// Pads the expected names with empty strings to the 20 slots of the list, to match what Names
// returns.
std::vector<std::string> Slots(std::initializer_list<std::string> names) {
    std::vector<std::string> v(names);
    v.resize(20);
    return v;
}

TEST(EditsMonthsDaysTest, ExportWritesEveryEntryInTableOrder) {
    KALDURcfg cfg{};
    const char* months[] = {"Januar", "", "M\x84rz", "April", "Mai", "Juni",
                            "Juli", "August", "September", "Oktober", "November", "Dezember"};
    // February stays empty to show that an empty name still gets its line. The byte 0x84 must pass
    // through unchanged.
    for (int i = 0; i < 12; ++i) SetP(cfg.Month[i], months[i]);
    const char* days[] = {"Sonntag", "Montag", "Dienstag", "Mittwoch", "Donnerstag", "Freitag", " Samstag "};
    for (int i = 0; i < 7; ++i) SetP(cfg.Days[i], days[i]);

    // The keys are fixed English abbreviations, whatever language the stored names are in.
    EXPECT_EQ(ExportedSection(cfg, "[Months]"),
              (std::vector<std::string>{"[Months]", "Jan=\"Januar\"", "Feb=\"\"", "Mar=\"M\x84rz\"",
                                        "Apr=\"April\"", "May=\"Mai\"", "Jun=\"Juni\"", "Jul=\"Juli\"",
                                        "Aug=\"August\"", "Sep=\"September\"", "Oct=\"Oktober\"",
                                        "Nov=\"November\"", "Dec=\"Dezember\"", ""}));
    EXPECT_EQ(ExportedSection(cfg, "[Days]"),
              (std::vector<std::string>{"[Days]", "Sun=\"Sonntag\"", "Mon=\"Montag\"", "Tue=\"Dienstag\"",
                                        "Wed=\"Mittwoch\"", "Thu=\"Donnerstag\"", "Fri=\"Freitag\"",
                                        "Sat=\" Samstag \"", ""}));
}

TEST(EditsMonthsDaysTest, ImportMatchesKeysIgnoringCaseAndCutsToTwenty) {
    KALDURcfg loaded{};
    SetP(loaded.Month[0], "January");
    SetP(loaded.Days[1], "Monday");
    // One text carries both sections. January and Monday have no line here, so their loaded names
    // must survive; "Month" is no abbreviation and stores nothing.
    const Imported im = ImportOver(loaded, {"[Months]", "MAY=\"The merry month of May!\"", "dec=Dezember",
                                            "Month=lost", "[Days]", "sun=\"  Sunday\"", "Sat=samstag"});
    EXPECT_EQ(im.run.code, 0);
    EXPECT_EQ(im.cfg.Month[0].view(), "January");
    // The text has 23 characters; the first 20 end with the M of "May!".
    EXPECT_EQ(im.cfg.Month[4].view(), "The merry month of M");
    EXPECT_EQ(im.cfg.Month[11].view(), "Dezember");
    EXPECT_EQ(im.cfg.Days[0].view(), "  Sunday");
    EXPECT_EQ(im.cfg.Days[1].view(), "Monday");
    EXPECT_EQ(im.cfg.Days[6].view(), "samstag");
    EXPECT_NE(im.run.err.find("Month: unknown key, ignored"), std::string::npos) << im.run.err;
}

TEST(EditsExcludeTest, ExportWritesOneQuotedLinePerNameAndClosesUpFreeSlots) {
    KALDURcfg cfg{};
    SetP(cfg.Exclude[0], "FILES.BBS");
    SetP(cfg.Exclude[2], "A=B C.TXT");
    // Slot 19 is the last one. Slots 1 and 3 to 18 are empty and leave no line, unlike an empty
    // month or day.
    SetP(cfg.Exclude[19], "*.TIC");
    EXPECT_EQ(ExportedSection(cfg, "[Exclude files]"),
              (std::vector<std::string>{"[Exclude files]", "\"FILES.BBS\"", "\"A=B C.TXT\"", "\"*.TIC\"", ""}));
}

// The text is the whole list: loaded names it does not give are gone, and a
// list with free slots comes back closed up, each name once.
TEST(EditsExcludeTest, ImportReplacesTheWholeList) {
    KALDURcfg loaded{};
    // Five names are loaded and three given, so a merge with the old list would show up in slots 3
    // and 4.
    for (int i = 0; i < 5; ++i) SetP(loaded.Exclude[i], "OLD" + std::to_string(i) + ".TXT");
    const Imported three = ImportOver(loaded, {"[Exclude files]", "\"A.TXT\"", "\"B.TXT\"", "\"C.TXT\""});
    EXPECT_EQ(three.run.err, "");
    EXPECT_EQ(Names(three.cfg), Slots({"A.TXT", "B.TXT", "C.TXT"}));

    KALDURcfg gap{};
    SetP(gap.Exclude[0], "FILES.BBS");
    SetP(gap.Exclude[2], "DESCRIPT.ION");
    // Export and import run in the same directory, so the import reads the very text the export
    // wrote. "DESCRIPT.ION" goes out from slot 2 and comes back in slot 1.
    TempDir dir;
    dir.writeSetup(gap);
    ASSERT_EQ(RunIn(dir, {"KALDUR.INI", "EXPORT:1"}).code, 0);
    ASSERT_EQ(RunIn(dir, {"KALDUR.INI", "IMPORT"}).code, 0);
    EXPECT_EQ(Names(dir.readSetup()), Slots({"FILES.BBS", "DESCRIPT.ION"}));

    // The heading alone, with no names before the next section, is an empty list and clears all 20
    // slots.
    const Imported none = ImportOver(loaded, {"[Exclude files]", "[Days]"});
    EXPECT_EQ(Names(none.cfg), Slots({}));
    EXPECT_TRUE(none.rewritten);
}

TEST(EditsExcludeTest, EachLineIsTakenWhole) {
    // No line is split at "=", and quotes are optional. Blanks outside the quotes are dropped and
    // those inside kept. Of three quotes the outer two are removed, which leaves one quote as the
    // name.
    const Imported im = ImportOver(KALDURcfg{}, {"[Exclude files]", "\"KEY=VALUE\"", "files.bbs",
                                                 "\"LONGFILENAME.TXT\"", "\"  A B\"   ", "\"\"\"", "  \"X.Y\""});
    EXPECT_EQ(im.run.err, "KALDUR.INI:4: [Exclude files] warning: File name: \"LONGFILENAME.TXT\" is longer than the "
                          "field's 12 characters; \"LONGFILENAME\" stored\n");
    EXPECT_EQ(Names(im.cfg), Slots({"KEY=VALUE", "files.bbs", "LONGFILENAME", "  A B", "\"", "X.Y"}));
}

TEST(EditsExcludeTest, TwentyFirstNameIsWarnedAndIgnored) {
    std::vector<std::string> text = {"[Exclude files]"};
    std::vector<std::string> want;
    for (int i = 1; i <= 21; ++i) text.push_back("\"F" + std::to_string(i) + ".TXT\"");
    for (int i = 1; i <= 20; ++i) want.push_back("F" + std::to_string(i) + ".TXT");
    const Imported im = ImportOver(KALDURcfg{}, text);
    EXPECT_EQ(im.run.code, 0);
    EXPECT_EQ(Names(im.cfg), want);
    EXPECT_NE(im.run.err.find(":22: [Exclude files] warning: \"F21.TXT\": more than 20 excluded files, ignored"),
              std::string::npos)
        << im.run.err;
}

// The whole-record property: random names for months, days and a closed-up
// exclude list (a list with free slots does not survive: it closes up).
void FillEdits(KALDURcfg& cfg, RecordRandom& rnd, const TempDir&) {
    for (auto& s : cfg.Month) rnd.text(s);
    for (auto& s : cfg.Days) rnd.text(s);
    const long long names = rnd.between(0, 20);
    // Filling from slot 0 upwards leaves free slots only at the end, and at most 20 names keep the
    // index within the list.
    for (long long i = 0; i < names; ++i) rnd.text(cfg.Exclude[i], false, 1);
}
// The filler is registered while this constant is initialised.
const bool kEditsFiller = AddRecordFiller({"Months, Days, Exclude files", FillEdits});

}  // namespace
