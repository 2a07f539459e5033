// BBS new file reports: the records written from NEWFILES.FIX / NEWFILES.IDX
// with the names of their file areas, and the records and unsorted index
// built from the text.
#include "sections/databases/bbsnfrpt.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/db_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/text_section.h"

namespace {

KALDURcfg Config() { return MainAkaCfg(); }

// Fields not named here stay zero, PathCrc among them, which has no key in the text and so could
// not survive a round trip otherwise.
NewFileMgrRec Entry(std::uint16_t area, const std::string& desc, std::uint8_t group) {
    NewFileMgrRec r = Zeroed<NewFileMgrRec>();
    SetP(r.Comment, desc);
    r.Group = group;
    r.FileBrd = area;
    return r;
}

// Writes the records and one index entry per number in `order`, each with the area of the record
// it points to, or 0 if there is no such record. An empty `order` means file order, so this helper
// cannot write records with an empty index.
void WriteNewFiles(const TempDir& dir, const std::vector<NewFileMgrRec>& recs, std::vector<std::uint16_t> order = {}) {
    if (order.empty()) order = FileOrder(recs.size());
    std::vector<NewFileMgrIdx> idx;
    for (std::uint16_t n : order) idx.push_back({n < recs.size() ? recs[n].FileBrd : std::uint16_t(0), n});
    WriteRecordPair(dir, "NEWFILES", recs, idx);
}

std::vector<NewFileMgrRec> ReadNewFiles(const TempDir& dir) { return ReadRecords<NewFileMgrRec>(dir, "NEWFILES.FIX"); }

// FILEAREA.FIX: a header for a non-WildCat! BBS, then one record per name.
void WriteFileAreaFix(const TempDir& dir, const std::vector<std::string>& names) {
    // The records begin after a header of 512 bytes, here all zero.
    std::string bytes(512, '\0');
    for (std::size_t i = 0; i < names.size(); ++i) {
        FileAreaRecord a;
        std::memset(&a, 0, sizeof a);
        SetP(a.Name, names[i]);
        // Areas count from 1: the first name belongs to area 1.
        a.Fbrd = static_cast<std::uint16_t>(i + 1);
        bytes.append(reinterpret_cast<const char*>(&a), sizeof a);
    }
    dir.write("FILEAREA.FIX", bytes);
}

// The title is part of the result, so lines[0] is the title and the first record starts at
// lines[1]. An empty result means the section was not written at all.
std::vector<std::string> Section(const std::string& text) { return LinesFrom(text, "[BBS new file report]"); }

TEST(BbsNfRptTest, ExportNamesTheFileAreas) {
    TempDir dir;
    dir.writeSetup(Config());
    WriteFileAreaFix(dir, {"Utilities", "FidoNet nodelists", "OS/2 programs"});
    // Areas past the end of the list and area 0 have no name.
    WriteNewFiles(dir, {Entry(2, "Nodelists and segments", 3), Entry(3, "OS/2", 0), Entry(4, "gone", 255),
                        Entry(0, "", 7)},
                  {1, 0, 2, 3});
    RunResult res = RunIn(dir, {"KALDUR.INI", "EXPORT:128"});
    EXPECT_EQ(res.code, 0) << res.err;
    EXPECT_EQ(res.err, "");
    // The index order 1, 0, 2, 3 puts area 3 ahead of area 2. Area 4 is one past the three names.
    // Records follow each other without an empty line; a single one ends the section.
    const std::vector<std::string> want = {
        "[BBS new file report]",
        "File area=(3) OS/2 programs", "Desc=\"OS/2\"", "Group=0",
        "File area=(2) FidoNet nodelists", "Desc=\"Nodelists and segments\"", "Group=3",
        "File area=(4) ", "Desc=\"gone\"", "Group=255",
        "File area=(0) ", "Desc=\"\"", "Group=7",
        "",
    };
    EXPECT_EQ(Section(dir.read("KALDUR.INI")), want);
}

// A WildCat! BBS keeps its areas in FILEAREA.DAT in its own directory.
TEST(BbsNfRptTest, ExportNamesWildcatAreas) {
    TempDir dir;
    KALDURcfg cfg = Config();
    SetP(cfg.WcBBSpath, "WC\\");
    dir.writeSetup(cfg);
    // A second list with other names: had the export read this one, area 2 would be called "nor
    // this".
    WriteFileAreaFix(dir, {"not this one", "nor this"});
    dir.mkdir("WC");
    std::string dat;
    for (const char* name : {"General files", "Pascal sources"}) {
        FileAreaDat a;
        std::memset(&a, 0, sizeof a);
        SetP(a.AreaName, name);
        dat.append(reinterpret_cast<const char*>(&a), sizeof a);
    }
    dir.write("WC/FILEAREA.DAT", dat);
    WriteNewFiles(dir, {Entry(2, "Sources", 1)});
    // The WC argument goes with WcBBSpath, set above, to make the program take names from
    // WC/FILEAREA.DAT.
    RunResult res = RunIn(dir, {"KALDUR.INI", "EXPORT:128", "WC"});
    EXPECT_EQ(res.code, 0) << res.err;
    const std::vector<std::string> lines = Section(dir.read("KALDUR.INI"));
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[1], "File area=(2) Pascal sources");
}

// Without the file area list the records are still written, with empty
// names, so that the text can restore the database.
TEST(BbsNfRptTest, ExportWithoutFileAreaList) {
    TempDir dir;
    dir.writeSetup(Config());
    WriteNewFiles(dir, {Entry(5, "Games", 2), Entry(6, "Demos", 2)});
    RunResult res = RunIn(dir, {"KALDUR.INI", "EXPORT:128"});
    EXPECT_EQ(res.code, 0) << res.err;
    EXPECT_NE(res.err.find("[BBS new file report] warning: FILEAREA.FIX"), std::string::npos) << res.err;
    const std::vector<std::string> lines = Section(dir.read("KALDUR.INI"));
    // Only the name is missing. The number in parentheses is what import reads back, so the
    // database can still be rebuilt from this text.
    EXPECT_EQ(lines, (std::vector<std::string>{"[BBS new file report]", "File area=(5) ", "Desc=\"Games\"", "Group=2",
                                               "File area=(6) ", "Desc=\"Demos\"", "Group=2", ""}));
}

TEST(BbsNfRptTest, ExportOfMissingOrDamagedDatabase) {
    {
        // Neither file exists: this counts as no database, so there is no section and no error.
        TempDir dir;
        dir.writeSetup(Config());
        RunResult res = RunIn(dir, {"KALDUR.INI", "EXPORT:128"});
        EXPECT_EQ(res.code, 0) << res.err;
        EXPECT_TRUE(Section(dir.read("KALDUR.INI")).empty());
    }
    // With just one file of the pair the export fails with code 4, whichever one is left.
    for (const char* present : {"NEWFILES.FIX", "NEWFILES.IDX"}) {
        SCOPED_TRACE(present);
        TempDir dir;
        dir.writeSetup(Config());
        dir.write(present, std::string(sizeof(NewFileMgrRec), '\0'));
        RunResult res = RunIn(dir, {"KALDUR.INI", "EXPORT:128"});
        EXPECT_EQ(res.code, 4);
        EXPECT_NE(res.err.find("NEWFILES"), std::string::npos) << res.err;
        // Not even the title may be written, since importing a title alone empties the database.
        EXPECT_TRUE(Section(dir.read("KALDUR.INI")).empty());
    }
}

TEST(BbsNfRptTest, ImportBuildsRecordsInTextOrder) {
    TempDir dir;
    dir.writeSetup(Config());
    // 15 characters longer than the 55 a description keeps.
    const std::string longDesc(70, 'x');
    dir.write("KALDUR.INI", Crlf({
        "[BBS new file report]",
        "File area=(7) whatever name",
        "desc=\"  Seven  \"",
        "GROUP=300",
        "File area=7",
        "Group=abc",
        "File area=(70000) ",
        "Desc=\"" + longDesc + "\"",
        "Group=12",
        "File area=(7)",
        "Group=-1",
    }));
    RunResult res = RunIn(dir, {"KALDUR.INI", "IMPORT"});
    EXPECT_EQ(res.code, 0) << res.err;
    EXPECT_TRUE(OnlyWarnings(res.err)) << res.err;
    const std::vector<NewFileMgrRec> recs = ReadNewFiles(dir);
    ASSERT_EQ(recs.size(), 4u);
    struct Want { std::uint16_t area; std::string desc; std::uint8_t group; };
    // Numbers are cut to the size of their field: group 300 - 256 = 44, area 70000 - 65536 = 4464,
    // group -1 = 255. "File area=7" has no parentheses and gives area 0, yet still starts a
    // record; "abc" gives group 0. Blanks inside the quotes are kept.
    const Want want[] = {{7, "  Seven  ", 44}, {0, "", 0}, {4464, longDesc.substr(0, 55), 12}, {7, "", 255}};
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(+recs[i].FileBrd, want[i].area);
        EXPECT_EQ(recs[i].Comment.view(), want[i].desc);
        EXPECT_EQ(recs[i].Group, want[i].group);
        EXPECT_EQ(+recs[i].PathCrc, 0);
    }
    // One entry per record, in text order, duplicates of an area included.
    const std::string idx = dir.read("NEWFILES.IDX");
    // Has to stop the test on a mismatch, because the loop below copies four entries straight out
    // of this string.
    ASSERT_EQ(idx.size(), 4 * sizeof(NewFileMgrIdx));
    for (std::uint16_t i = 0; i < 4; ++i) {
        NewFileMgrIdx e;
        std::memcpy(&e, idx.data() + i * sizeof e, sizeof e);
        // The areas stay in the order 7, 0, 4464, 7. A sorted index, or one with a single entry
        // per area, would fail here.
        EXPECT_EQ(+e.FileBrd, want[i].area);
        EXPECT_EQ(+e.Offset, i);
    }
}

TEST(BbsNfRptTest, ATitleAloneEmptiesTheDatabase) {
    TempDir dir;
    dir.writeSetup(Config());
    // One stored record, so the empty files below are the work of the import.
    WriteNewFiles(dir, {Entry(1, "one", 1)});
    RunResult res;
    // A section without any record empties the database.
    dir.write("KALDUR.INI", Crlf({"[BBS new file report]", ""}));
    res = RunIn(dir, {"KALDUR.INI", "IMPORT"});
    EXPECT_EQ(res.code, 0) << res.err;
    EXPECT_EQ(dir.read("NEWFILES.FIX"), "");
    EXPECT_EQ(dir.read("NEWFILES.IDX"), "");
}

// Random databases come back byte for byte (PathCrc, which the text does
// not carry, is 0 in them), whether or not the area list is there.
TEST(BbsNfRptTest, RandomDatabasesRoundTrip) {
    // The fixed seed repeats the same databases on each run with the same standard library; how
    // the distribution maps the numbers may differ between libraries.
    std::mt19937 rng(8090);
    // Both limits are included, so pick(0, 1) is a coin toss.
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        dir.writeSetup(Config());
        // Rounds 1 and 3 have names for areas 1 to 3, while rounds 0 and 2 have no list at all.
        // Export then warns but still succeeds, so only its exit code is checked.
        if (round % 2) WriteFileAreaFix(dir, {"Utilities", "Nodelists", "Games"});
        std::vector<NewFileMgrRec> recs(static_cast<std::size_t>(pick(0, 60)));
        for (NewFileMgrRec& r : recs) {
            // At most 55 characters, as a longer description would be cut by the import.
            std::string desc(static_cast<std::size_t>(pick(0, 55)), ' ');
            // Printable ASCII or 0x80 to 0xFE, leaving out control characters, 0x7F and 0xFF.
            // Quotes and blanks at either end can occur and must survive the quoted "Desc" line.
            for (char& c : desc) c = static_cast<char>(pick(0, 1) ? pick(0x20, 0x7E) : pick(0x80, 0xFE));
            // The area may be any 16-bit number, mostly far beyond the three names; the text
            // carries the number itself, so that does no harm.
            r = Entry(static_cast<std::uint16_t>(pick(0, 65535)), desc, static_cast<std::uint8_t>(pick(0, 255)));
        }
        // File order is required here: import writes index entries in text order, so any other
        // order would renumber the records.
        WriteNewFiles(dir, recs);
        // Read before the program runs, because the import replaces both files.
        const std::string fix = dir.read("NEWFILES.FIX"), idx = dir.read("NEWFILES.IDX");
        RunResult res = RunIn(dir, {"KALDUR.INI", "EXPORT:128"});
        ASSERT_EQ(res.code, 0) << res.err;
        res = RunIn(dir, {"KALDUR.INI", "IMPORT"});
        ASSERT_EQ(res.code, 0) << res.err;
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(dir.read("NEWFILES.FIX"), fix);
        EXPECT_EQ(dir.read("NEWFILES.IDX"), idx);
    }
}

}  // namespace
