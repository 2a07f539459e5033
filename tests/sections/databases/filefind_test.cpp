/*
 * Runs the program on a temporary directory and checks how the AREAS.FIX and AREAS.IDX pair turns
 * into text in KALDUR.INI and back. The fixture lays down a setup file and a list of three file
 * areas before each test. Export tests plant a binary pair with WriteDb and compare the section's
 * lines. Import tests feed lines under the section title, then read the records in file order and
 * the index in its own order. The last test joins both directions and compares raw bytes.
 */
#include "sections/databases/filefind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>

#include "tests/sections/databases/areamask_fixture.h"
#include "tests/support/random_fields.h"

using namespace areamask_test;

namespace {

constexpr const char* kTitle = "[Filefind message area]";

// Everything but the comment is zero, so an area a test does not touch further has type 0, board 0
// and address 0 on both the scan and the reply side.
AreaMgrRec Area(const std::string& comment) {
    AreaMgrRec r = Zeroed<AreaMgrRec>();
    SetP(r.Comment, comment);
    return r;
}

class FilefindTest : public ::testing::Test {
protected:
    // Origin numbers in the records count from 1: Origin[1] is the one exported as "(2) Second
    // origin". The area list gives names to areas 1 to 3, and a selected area past it gets no line
    // in the export.
    void SetUp() override {
        cfg = PointAkasCfg();
        SetP(cfg.Origin[0], "Harbour Light BBS, Tallinn");
        SetP(cfg.Origin[1], "Second origin");
        dir.writeSetup(cfg);
        WriteAreaList(dir, {"Utilities", "Games", "Nodelists"});
    }

    // Writes AREAS.FIX from the records and AREAS.IDX from (comment, offset) pairs.
    void WriteDb(const std::vector<AreaMgrRec>& recs, const std::vector<std::uint16_t>& order) {
        // The order holds record numbers, used unchecked as subscripts, so each must be below
        // recs.size(). With {1, 0} the index lists record 1 first while the record file stays as
        // given.
        std::vector<AreaMgrIdx> idx;
        for (auto o : order) {
            AreaMgrIdx e = Zeroed<AreaMgrIdx>();
            e.Comment = recs[o].Comment;
            e.Offset = o;
            idx.push_back(e);
        }
        WriteRecordPair(dir, "AREAS", recs, idx);
    }

    // A failed run is not noticed here; a test that cares about the exit code passes res.
    std::vector<std::string> Export(RunResult* res = nullptr) {
        RunResult r = RunIn(dir, {"KALDUR.INI", "EXPORT:2"});
        if (res) *res = r;
        return SectionLines(dir.read("KALDUR.INI"), kTitle);
    }

    RunResult Import(const std::vector<std::string>& section) { return ImportSection(dir, kTitle, section); }

    std::vector<AreaMgrRec> Records() { return ReadRecords<AreaMgrRec>(dir, "AREAS.FIX"); }
    // The record number goes with each comment, so one comparison checks both the sort order and
    // the link to the right record, which equal comments alone could not show.
    std::vector<std::pair<std::string, int>> Index() {
        std::vector<std::pair<std::string, int>> v;
        for (const auto& e : ReadRecords<AreaMgrIdx>(dir, "AREAS.IDX"))
            v.emplace_back(std::string(e.Comment.view()), int{e.Offset});
        return v;
    }

    TempDir dir;
    // Kept after SetUp so that a test can change it and write the setup again.
    KALDURcfg cfg;
};

TEST_F(FilefindTest, ExportWritesEachAreaInIndexOrder) {
    AreaMgrRec a = Area("Files in FIDO");
    a.Btype = 4;
    SetP(a.Path, "MSG\\FILEFIND");
    SetP(a.Name, "FILEFIND");
    a.RBoard = 12;
    a.Origin = 2;
    a.Aka = 40;
    SetP(a.Template, "FFIND");
    a.MaxFilesInReply = 25;
    SelectArea(a.FileAreas, 1);
    SelectArea(a.FileAreas, 3);
    SelectArea(a.FileAreas, 4);  // beyond the three areas of the list
    // Different values in all 103 bytes make a shifted or swapped chunk visible in the Extra
    // lines.
    for (int i = 0; i < 103; ++i) a.Extra[i] = static_cast<std::uint8_t>(i);
    AreaMgrRec b = Area("Aaa");
    b.Inactive = 1;
    b.Aka = 41;  // outside the address table
    b.Origin = 21;
    // Record 0 is "Files in FIDO", yet "Aaa" must come out first, because the export walks the
    // index.
    WriteDb({a, b}, {1, 0});

    RunResult r;
    auto lines = Export(&r);
    EXPECT_EQ(r.code, 0) << r.err;
    // One full Extra line is 32 bytes, or 64 digits; 103 bytes give three full lines and one of 7
    // bytes, or 14 digits.
    const std::string zeros(64, '0');
    // "Aaa" has reply type 0 on board 0, so it gets no reply lines, while board 12 brings them out
    // for the other area. Numbers outside their tables do not stop the export: origin 21 shows as
    // Unknown and address 41 as an empty value. Area 4 is selected but leaves no line.
    std::vector<std::string> want{
        "Comment=\"Aaa\"", "Scan Format=(0) Hudson", "Scan Board=0", "Origin=(21) Unknown", "Use aka=",
        "Template=\"\"", "Files=0", "InActive=Yes", ";{Begin file areas}", ";{End file areas}",
        "Extra=" + zeros, "Extra=" + zeros, "Extra=" + zeros, "Extra=" + std::string(14, '0'), "",
        "Comment=\"Files in FIDO\"", "Scan Format=(4) Squish", "Scan Name=\"MSG\\FILEFIND\"",
        "Scan Echo tag=\"FILEFIND\"", "Reply Format=(0) Hudson", "Reply Board=12", "Origin=(2) Second origin",
        "Use aka=2:280/1.40", "Template=\"FFIND\"", "Files=25", "InActive=No", ";{Begin file areas}",
        "Filearea=(1) Utilities", "Filearea=(3) Nodelists", ";{End file areas}",
        "Extra=" + Hex(a.Extra, 32), "Extra=" + Hex(a.Extra + 32, 32), "Extra=" + Hex(a.Extra + 64, 32),
        "Extra=" + Hex(a.Extra + 96, 7), ""};
    EXPECT_EQ(lines, want);
}

// Which location lines each message base type writes, for the scanned area
// and for the reply area.
TEST_F(FilefindTest, LocationKeysFollowTheMessageBaseType) {
    struct Case { std::uint8_t btype, rtype; std::uint16_t rboard; std::set<std::string> keys; };
    // The first twelve rows keep the reply at type 0 on board 0, which writes no reply keys, so
    // they show the scan side alone. The last six use scan type 2, which has no location line, so
    // they show the reply side alone. Board 0 is written for the scanned area but not for the
    // reply.
    const std::vector<Case> cases{
        {0, 0, 0, {"Scan Board"}},
        {1, 0, 0, {"Scan Echo tag"}},
        {2, 0, 0, {}},
        {3, 0, 0, {"Scan Board"}},
        {4, 0, 0, {"Scan Name", "Scan Echo tag"}},
        {5, 0, 0, {"Scan Name"}},
        {6, 0, 0, {"Scan Name"}},
        {7, 0, 0, {"Scan Board"}},
        {8, 0, 0, {}}, {9, 0, 0, {}}, {10, 0, 0, {}}, {11, 0, 0, {}},
        {2, 0, 12, {"Reply Format", "Reply Board"}},
        {2, 4, 0, {"Reply Format", "Reply Name", "Reply Echo tag"}},
        {2, 3, 0, {"Reply Format"}},  // a board type on board 0 has no board line
        {2, 1, 0, {"Reply Format", "Reply Echo tag"}},
        {2, 5, 7, {"Reply Format", "Reply Name"}},
        {2, 9, 0, {"Reply Format"}},
    };
    std::vector<AreaMgrRec> recs;
    std::vector<std::uint16_t> order;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // Counting from 100 keeps the comments equally wide, so their text order is also the case
        // order, and got[i] below belongs to cases[i].
        AreaMgrRec r = Area("case " + std::to_string(100 + i));
        r.Btype = cases[i].btype;
        r.Rtype = cases[i].rtype;
        r.RBoard = cases[i].rboard;
        recs.push_back(r);
        order.push_back(static_cast<std::uint16_t>(i));
    }
    WriteDb(recs, order);
    const std::set<std::string> location{"Scan Name", "Scan Board", "Scan Echo tag", "Reply Format",
                                         "Reply Name", "Reply Board", "Reply Echo tag"};
    std::vector<std::set<std::string>> got;
    for (const auto& l : Export()) {
        // A Comment line opens the set of the next area. It has to come before that area's
        // location lines, since back() needs a set to exist.
        if (l.starts_with("Comment=")) got.emplace_back();
        // A line without '=' gives npos, so the whole line becomes the key and matches no
        // location.
        const auto key = l.substr(0, l.find('='));
        if (location.count(key)) got.back().insert(key);
    }
    ASSERT_EQ(got.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(got[i], cases[i].keys) << "Btype " << int(cases[i].btype) << " Rtype " << int(cases[i].rtype);
}

TEST_F(FilefindTest, ImportAppliesTheKeyRulesAndSortsByComment) {
    // Six Comment lines make six records: 0 is the bare "Comment=", 1 the quoted empty one, 2
    // beta, 3 Alpha, 4 alpha and 5 the second Alpha. The lines between them belong to the record
    // opened last.
    auto r = Import({
        "Comment=",
        "Scan Format=(4) Squish",
        "Scan Echo tag=filefind",
        "Scan Board=65536",
        "Use aka=2:280/1.40",
        "Filearea=(3) any name",
        "Filearea=(1)",
        "Filearea=(3) again",
        "Files=300",
        "InActive=yes",
        "Extra=" + std::string(64, 'f'), "Extra=" + std::string(64, 'F'), "Extra=" + std::string(64, '0'),
        "Extra=01020304050607ZZ",  // pairs past the 103rd byte are not read
        "Extra=ZZ",                // nor further lines
        "Comment=\"\"",
        "Comment=\"beta\"",
        "Origin=(2) whatever text",
        "Reply Board=7",
        "Comment=\"Alpha\"",
        "Template=ffind",
        "Reply Name=\"Msg\\Reply\"",
        "Comment=\"alpha\"",
        "Comment=\"Alpha\"",
        "Scan Name=\"  two blanks  \"",
    });
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(OnlyWarnings(r.err)) << r.err;

    const auto recs = Records();
    ASSERT_EQ(recs.size(), 6u);
    const AreaMgrRec& a = recs[0];
    // An empty value without quotes is stored as one blank, which still counts as a comment and
    // earns an index entry; the quoted empty value in record 1 has length 0 and earns none.
    EXPECT_EQ(a.Comment.view(), " ");
    EXPECT_EQ(a.Btype, 4);
    EXPECT_EQ(a.Name.view(), "FILEFIND");
    EXPECT_EQ(int{a.Board}, 0);
    EXPECT_EQ(a.Aka, 40);
    // The count is one byte, so 300 wraps to 44 instead of stopping at 255.
    EXPECT_EQ(a.MaxFilesInReply, 300 % 256);
    EXPECT_EQ(a.Inactive, 1);
    // The text behind the number plays no part, and naming area 3 twice leaves it selected.
    FileAreaMask m{};
    SelectArea(m, 1);
    SelectArea(m, 3);
    EXPECT_EQ(std::memcmp(&a.FileAreas, &m, sizeof m), 0);
    EXPECT_EQ(a.Extra[0], 0xFF);
    // Three lines of 32 bytes fill Extra[0] to Extra[95], so the fourth starts at 96 and its
    // seventh pair, 07, lands in the last byte, 102.
    EXPECT_EQ(a.Extra[95], 0x00);
    EXPECT_EQ(a.Extra[96], 0x01);
    EXPECT_EQ(a.Extra[102], 0x07);
    EXPECT_EQ(recs[1].Comment.len, 0);
    EXPECT_EQ(recs[2].Origin, 2);
    EXPECT_EQ(int{recs[2].RBoard}, 7);
    // The template is upper-cased on import, as the echo tag is, while the reply path keeps its
    // case.
    EXPECT_EQ(recs[3].Template.view(), "FFIND");
    EXPECT_EQ(recs[3].Rpath.view(), "Msg\\Reply");
    EXPECT_EQ(recs[5].Path.view(), "  two blanks  ");

    // Byte order, upper case first, ties in file order; the empty comment
    // has no entry and the others keep their record numbers.
    const std::vector<std::pair<std::string, int>> want{
        {" ", 0}, {"Alpha", 3}, {"Alpha", 5}, {"alpha", 4}, {"beta", 2}};
    EXPECT_EQ(Index(), want);
}

// Every address of the table is found, the last AKA included; an address
// that is not one of ours falls back to the main address, with a warning.
TEST_F(FilefindTest, UseAkaSearchesTheWholeAddressTable) {
    // SetUp has already written the old table, so the setup file must be written again before the
    // import reads it.
    cfg.Aka[40] = Addr(3, 633, 2);
    dir.writeSetup(cfg);
    auto r = Import({"Comment=\"a\"", "Use aka=3:633/2", "Comment=\"b\"", "Use aka=2:280/1.39",
                     "Comment=\"c\"", "Use aka=2:280/1", "Comment=\"d\"", "Use aka=1:2/3"});
    EXPECT_EQ(r.code, 0);
    // Areas c and d both end up with address 0; the warning quoting 1:2/3 is what tells the
    // fallback from a real match.
    EXPECT_NE(r.err.find("1:2/3"), std::string::npos) << r.err;
    const auto recs = Records();
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(recs[0].Aka, 40);
    EXPECT_EQ(recs[1].Aka, 39);
    EXPECT_EQ(recs[2].Aka, 0);
    EXPECT_EQ(recs[3].Aka, 0);
}

// A "Filearea" line that names no area from 1 to 64000 is reported and
// selects nothing; the record itself is kept. Leading zeros and blanks in
// the number are read past.
TEST_F(FilefindTest, FileareaOutsideTheMaskIsReportedAndTheRecordKept) {
    // In (640000) the first five digits alone would make the valid 64000, so the number must be
    // read whole. (000012) also has six digits but is worth 12 and is accepted.
    auto r = Import({"Comment=\"x\"", "Filearea=(0) none", "Filearea=(64001)", "Filearea=(70000)",
                     "Filearea=(-1)", "Filearea=Utilities", "Filearea=(640000) digit too many",
                     "Filearea=(64000) last", "Filearea=(000012) zeros", "Filearea=( 7) blank", "Files=3"});
    // Exit code 4 does not mean that nothing was stored: here the record is written despite it.
    EXPECT_EQ(r.code, 4);
    for (const char* v : {"(0) none", "(64001)", "(70000)", "(-1)", "Utilities", "(640000)"})
        EXPECT_NE(r.err.find(v), std::string::npos) << v << "\n" << r.err;
    const auto recs = Records();
    ASSERT_EQ(recs.size(), 1u);
    FileAreaMask m{};
    for (std::uint32_t n : {64000, 12, 7}) SelectArea(m, n);
    EXPECT_EQ(std::memcmp(&recs[0].FileAreas, &m, sizeof m), 0);
    // The Files line comes after the rejected ones, so its value shows that reading went on.
    EXPECT_EQ(recs[0].MaxFilesInReply, 3);
}

TEST_F(FilefindTest, BadRecordsAbandonTheSectionAndKeepTheOldFiles) {
    struct Case { const char* name; std::vector<std::string> lines; long badLine; };
    const std::vector<Case> cases{
        {"unknown key", {"Comment=\"x\"", "Files=1", "Scan Nmae=\"MSG\"", "Comment=\"y\""}, 4},
        {"unknown key before any area", {"Bogus=1", "Comment=\"x\""}, 2},
        {"empty key", {"Comment=\"x\"", "=5"}, 3},
        {"bad Extra pair", {"Comment=\"x\"", "Extra=00XX11", "Comment=\"y\""}, 3},
        {"odd Extra digit", {"Comment=\"x\"", "Extra=00A"}, 3},
    };
    WriteDb({Area("old one")}, {0});
    const std::string oldFix = dir.read("AREAS.FIX"), oldIdx = dir.read("AREAS.IDX");
    // All cases share one directory and one old database, so a case that changed the files would
    // also make the later ones fail.
    for (const auto& c : cases) {
        auto r = Import(c.lines);
        EXPECT_EQ(r.code, 4) << c.name;
        EXPECT_NE(r.err.find(":" + std::to_string(c.badLine) + ":"), std::string::npos) << c.name << "\n" << r.err;
        EXPECT_EQ(dir.read("AREAS.FIX"), oldFix) << c.name;
        EXPECT_EQ(dir.read("AREAS.IDX"), oldIdx) << c.name;
        EXPECT_FALSE(dir.exists("AREAS.TMP")) << c.name;
    }
}

// Areas resolve "Use aka" against the address table in memory: when the
// import changes the table but cannot rewrite SETUP.FIX, the areas are not
// committed either, or their AKA numbers would point at other addresses.
TEST_F(FilefindTest, NotCommittedBesideAnOldAddressTable) {
    WriteDb({Area("old one")}, {0});
    const std::string oldFix = dir.read("AREAS.FIX");
    // Written by hand because the import needs three sections. "Use aka" matches only through the
    // new Aka 1 line, and the MSG path names a directory the test does not create.
    dir.write("KALDUR.INI", Crlf({"[Network addresses]", "Main=2:280/1", "Aka  1=2:280/99",
                                  "[Pathnames]", "MSG path=\"NO\\SUCH\\DIR\\\"",
                                  kTitle, "Comment=\"new\"", "Use aka=2:280/99"}));
    auto r = RunIn(dir, {"KALDUR.INI", "IMPORT"});
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(dir.read("AREAS.FIX"), oldFix) << r.err;
}

TEST_F(FilefindTest, TitleAloneEmptiesTheDatabase) {
    WriteDb({Area("old one")}, {0});
    // A title with no lines under it means an empty list, not a section to skip, so the old area
    // goes.
    auto r = Import({});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(dir.read("AREAS.FIX"), "");
    EXPECT_EQ(dir.read("AREAS.IDX"), "");
}

// Random databases within the import rules survive export and import byte
// for byte. Records are stored in index order, so that the rebuilt record
// file has the same order; comments repeat to exercise ties.
TEST_F(FilefindTest, RoundTripIsByteExact) {
    // The fixed seed repeats the same data in every run.
    RandomFields rnd(4711);
    const std::vector<std::string> comments{"Alpha", "alpha", "Files \"quoted\"", " lead", "Z", "trail "};
    std::vector<AreaMgrRec> recs;
    for (int i = 0; i < 40; ++i) {
        // Every third record, 14 of the 40, takes one of six fixed comments, so some are bound to
        // repeat.
        AreaMgrRec r = Area(i % 3 ? rnd.printable(55, false) : comments[static_cast<std::size_t>(rnd.between(0, 5))]);
        // An empty comment would get no index entry on import, and the index could not match.
        if (r.Comment.len == 0) SetP(r.Comment, "x");
        r.Btype = static_cast<std::uint8_t>(rnd.between(0, 10));
        r.Rtype = static_cast<std::uint8_t>(rnd.between(0, 10));
        auto board = [](unsigned t) { return t == 0 || t == 3 || t == 7; };
        // Only what the type's location lines carry can survive.
        if (board(r.Btype)) r.Board = static_cast<std::uint16_t>(rnd.between(0, 65535));
        if (r.Btype >= 4 && r.Btype <= 6) SetP(r.Path, rnd.printable(60, false));
        if (r.Btype == 1 || r.Btype == 4) SetP(r.Name, rnd.printable(40, true));
        // About half the board types get board 0, which has no Reply Board line and must come back
        // as 0 from its absence.
        if (board(r.Rtype)) r.RBoard = static_cast<std::uint16_t>(rnd.between(0, 1) ? rnd.between(1, 65535) : 0);
        if (r.Rtype >= 4 && r.Rtype <= 6) SetP(r.Rpath, rnd.printable(60, false));
        if (r.Rtype == 1 || r.Rtype == 4) SetP(r.RName, rnd.printable(40, true));
        // 20 and 40 are the last numbers the export can name; anything higher loses its value in
        // the text.
        r.Origin = static_cast<std::uint8_t>(rnd.between(0, 20));
        r.Aka = static_cast<std::uint8_t>(rnd.between(0, 40));
        SetP(r.Template, rnd.printable(8, true));
        r.Inactive = static_cast<std::uint8_t>(rnd.between(0, 1));
        r.MaxFilesInReply = static_cast<std::uint8_t>(rnd.between(0, 255));
        // Areas stay within the three of the list, since others would be lost in the export. A
        // repeated pick is harmless to the mask.
        for (int k = rnd.between(0, 3); k > 0; --k)
            SelectArea(r.FileAreas, static_cast<std::uint32_t>(rnd.between(1, 3)));
        for (auto& x : r.Extra) x = static_cast<std::uint8_t>(rnd.between(0, 255));
        recs.push_back(r);
    }
    // The sort must agree with the import's own: byte order, ties in file order. Otherwise the
    // rebuilt files would differ even with every field intact.
    std::stable_sort(recs.begin(), recs.end(), [](const AreaMgrRec& a, const AreaMgrRec& b) {
        return a.Comment.view() < b.Comment.view();
    });
    std::vector<std::uint16_t> order(recs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint16_t>(i);
    WriteDb(recs, order);
    const std::string fix = dir.read("AREAS.FIX"), idx = dir.read("AREAS.IDX");

    RunResult r = RunIn(dir, {"KALDUR.INI", "EXPORT:2"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = RunIn(dir, {"KALDUR.INI", "IMPORT"});
    ASSERT_EQ(r.code, 0) << r.err;
    // Even a warning counts as a failure here, because the text comes straight from the export.
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(dir.read("AREAS.FIX") == fix);
    EXPECT_TRUE(dir.read("AREAS.IDX") == idx);
    EXPECT_FALSE(dir.exists("AREAS.BIX"));  // unchanged: left in place
}

}  // namespace
