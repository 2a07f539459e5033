#include "sections/databases/allfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "tests/sections/databases/areamask_fixture.h"
#include "tests/support/random_fields.h"

using namespace areamask_test;

namespace {

constexpr const char* kTitle = "[Allfiles list]";

AllfilesMgrRec List(const std::string& tag) {
    AllfilesMgrRec r = Zeroed<AllfilesMgrRec>();
    SetP(r.Tag, tag);
    return r;
}

class AllfilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.writeSetup(MainAkaCfg());
        // Three areas, so numbers 1 to 3 have names and a selected area 4 lies outside the list.
        WriteAreaList(dir, {"Utilities", "Games", "Nodelists"});
    }

    // `order` holds record numbers from 0, one per index entry. A number past the last record is
    // written too, with an empty tag, which lets a test point the index at a record that does not
    // exist.
    void WriteDb(const std::vector<AllfilesMgrRec>& recs, const std::vector<std::uint16_t>& order) {
        std::vector<AllfilesMgrIdx> idx;
        for (auto o : order) {
            AllfilesMgrIdx e = Zeroed<AllfilesMgrIdx>();
            if (o < recs.size()) e.Tag = recs[o].Tag;
            e.Offset = o;
            idx.push_back(e);
        }
        WriteRecordPair(dir, "ALLFILES", recs, idx);
    }

    std::vector<std::string> Export(RunResult* res = nullptr) {
        RunResult r = RunIn(dir, {"KALDUR.INI", "EXPORT:256"});
        if (res) *res = r;
        return SectionLines(dir.read("KALDUR.INI"), kTitle);
    }

    RunResult Import(const std::vector<std::string>& section) { return ImportSection(dir, kTitle, section); }

    std::vector<AllfilesMgrRec> Records() { return ReadRecords<AllfilesMgrRec>(dir, "ALLFILES.FIX"); }
    std::vector<std::pair<std::string, int>> Index() {
        std::vector<std::pair<std::string, int>> v;
        for (const auto& e : ReadRecords<AllfilesMgrIdx>(dir, "ALLFILES.IDX"))
            v.emplace_back(std::string(e.Tag.view()), int{e.Offset});
        return v;
    }

    // GoogleTest builds a new fixture object for each test, so no database is carried from one
    // test to the next.
    TempDir dir;
};

TEST_F(AllfilesTest, ExportWritesEachListInIndexOrder) {
    AllfilesMgrRec a = List("ALLFILES");
    SetP(a.Filename, "FILES\\ALLFILES.TXT");
    SetP(a.Template, "ALLF");
    a.Age = 30;
    SelectArea(a.FileAreas, 2);
    SelectArea(a.FileAreas, 3);
    SelectArea(a.FileAreas, 4);  // beyond the three areas of the list
    // 79 different bytes, 0xA0 to 0xEE, so a wrong cut between the "Extra" lines shows. They are
    // written as 32, 32 and 15 bytes.
    for (int i = 0; i < 79; ++i) a.Extra[i] = static_cast<std::uint8_t>(0xA0 + i);
    // The index names record 1 first, so ALLFILES must come out ahead of NEWFILES although it is
    // stored second.
    WriteDb({List("NEWFILES"), a}, {1, 0});

    RunResult r;
    auto lines = Export(&r);
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string zeros(64, '0');
    const std::vector<std::string> want{
        "Tag=\"ALLFILES\"", "Filename=\"FILES\\ALLFILES.TXT\"", "Template=\"ALLF\"", "Age=30",
        ";{Begin file areas}", "Filearea=(2) Games", "Filearea=(3) Nodelists", ";{End file area}",
        "Extra=" + Hex(a.Extra, 32), "Extra=" + Hex(a.Extra + 32, 32), "Extra=" + Hex(a.Extra + 64, 15), "",
        "Tag=\"NEWFILES\"", "Filename=\"\"", "Template=\"\"", "Age=0", ";{Begin file areas}", ";{End file area}",
        "Extra=" + zeros, "Extra=" + zeros, "Extra=" + std::string(30, '0'), ""};
    EXPECT_EQ(lines, want);
}

// The section is never abandoned: lines it cannot use are reported as
// warnings and every list reaches the database.
TEST_F(AllfilesTest, ImportKeepsEveryListAndSortsByTag) {
    auto r = Import({
        "Tag=newfiles",
        "Age=65536",
        "Filearea=(2) Games",
        "Filename=\"Files\\New.Txt\"",
        "Extra=0102ZZ03",
        "Extra=04",
        "Template=nf",
        "Tag=\"\"",
        "Tag=\"ALL\"",
        "Age=14",
        "Tag=allfiles",
    });
    EXPECT_EQ(r.code, 0) << r.err;
    for (const char* w : {"Age: \"65536\"", "0102ZZ03"}) EXPECT_NE(r.err.find(w), std::string::npos) << w;

    const auto recs = Records();
    ASSERT_EQ(recs.size(), 4u);
    const AllfilesMgrRec& n = recs[0];
    EXPECT_EQ(n.Tag.view(), "NEWFILES");
    // 65536 is one more than 16 bits hold; the line is reported and the age stays 0.
    EXPECT_EQ(int{n.Age}, 0);
    EXPECT_EQ(n.Filename.view(), "Files\\New.Txt");
    EXPECT_EQ(n.Template.view(), "NF");
    EXPECT_TRUE(AreaSelected(n.FileAreas, 2));
    EXPECT_EQ(n.Extra[0], 1);
    EXPECT_EQ(n.Extra[1], 2);
    // The line "Extra=04" after the bad one must not go on filling the blob either, or this byte
    // would be 4.
    EXPECT_EQ(n.Extra[2], 0);  // the blob ended at the bad pair
    EXPECT_EQ(recs[1].Tag.len, 0);
    EXPECT_EQ(int{recs[2].Age}, 14);
    // The numbers are places in the text, counted from 0. The list with the empty tag is record 1
    // but gets no index entry, so four records have three entries.
    const std::vector<std::pair<std::string, int>> want{{"ALL", 2}, {"ALLFILES", 3}, {"NEWFILES", 0}};
    EXPECT_EQ(Index(), want);
}

TEST_F(AllfilesTest, IndexWithoutEntriesIsAnEmptySection) {
    // The record is there but nothing in the index refers to it. Export goes by the index alone,
    // so it writes the title with no lines and reports no error.
    WriteDb({List("ALLFILES")}, {});
    RunResult r;
    auto lines = Export(&r);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(HasSection(dir.read("KALDUR.INI"), kTitle));
    EXPECT_TRUE(lines.empty());
}

// An entry whose record is missing is skipped and reported; the lists after
// it are still written, so importing the text loses nothing else.
TEST_F(AllfilesTest, RecordPastTheEndIsSkippedAndTheRestWritten) {
    // Entry 7 points past the two records and stands between the valid ones, so the test sees
    // whether export goes on after it. The exit code is 4 even though the other lists are written.
    WriteDb({List("ALLFILES"), List("NEWFILES")}, {0, 7, 1});
    RunResult r;
    auto lines = Export(&r);
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err, "");
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](auto& l) { return l.starts_with("Tag="); }), 2);
    EXPECT_NE(std::find(lines.begin(), lines.end(), "Tag=\"NEWFILES\""), lines.end());
}

TEST_F(AllfilesTest, TitleAloneEmptiesTheDatabase) {
    WriteDb({List("ALLFILES")}, {0});
    auto r = Import({});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(dir.read("ALLFILES.FIX"), "");
    EXPECT_EQ(dir.read("ALLFILES.IDX"), "");
}

TEST_F(AllfilesTest, RoundTripIsByteExact) {
    RandomFields rnd(1893);
    std::vector<AllfilesMgrRec> recs;
    for (int i = 0; i < 30; ++i) {
        AllfilesMgrRec r = List(i % 4 ? rnd.printable(40, true) : "SAME TAG");
        if (r.Tag.len == 0) SetP(r.Tag, "X");
        SetP(r.Template, rnd.printable(8, true));
        SetP(r.Filename, rnd.printable(60, false));
        r.Age = static_cast<std::uint16_t>(rnd.between(0, 65535));
        for (int k = rnd.between(0, 3); k > 0; --k)
            SelectArea(r.FileAreas, static_cast<std::uint32_t>(rnd.between(1, 3)));
        for (auto& x : r.Extra) x = static_cast<std::uint8_t>(rnd.between(0, 255));
        recs.push_back(r);
    }
    std::stable_sort(recs.begin(), recs.end(), [](const AllfilesMgrRec& a, const AllfilesMgrRec& b) {
        return a.Tag.view() < b.Tag.view();
    });
    std::vector<std::uint16_t> order(recs.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = static_cast<std::uint16_t>(i);
    WriteDb(recs, order);
    const std::string fix = dir.read("ALLFILES.FIX"), idx = dir.read("ALLFILES.IDX");

    RunResult r = RunIn(dir, {"KALDUR.INI", "EXPORT:256"});
    ASSERT_EQ(r.code, 0) << r.err;
    r = RunIn(dir, {"KALDUR.INI", "IMPORT"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(WithoutSameKeyWarnings(r.err), "");  // "SAME TAG" is given on purpose
    EXPECT_TRUE(dir.read("ALLFILES.FIX") == fix);
    EXPECT_TRUE(dir.read("ALLFILES.IDX") == idx);
}

}  // namespace
