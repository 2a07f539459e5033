#include "sections/databases/hatch.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/support/db_fixture.h"
#include "tests/support/random_fields.h"
#include "tests/support/test_env.h"

namespace {

HatchMGRrec Blank(const std::string& name) {
    HatchMGRrec r = Zeroed<HatchMGRrec>();
    SetP(r.Name, name);
    return r;
}

// The name field is copied whole, bytes after the text included, and offset is the record's number
// in HATCH.FIX counted from 0, not a byte position.
HatchMgrIdx Entry(const HatchMGRrec& r, std::uint16_t offset) {
    HatchMgrIdx e = Zeroed<HatchMgrIdx>();
    e.Name = r.Name;
    e.Offset = offset;
    return e;
}

// Records and index are passed separately, so a test can list them in another order or point an
// entry at a record that is not there.
void WriteHatch(const TempDir& dir, const std::vector<HatchMGRrec>& recs, const std::vector<HatchMgrIdx>& idx) {
    WriteRecordPair(dir, "HATCH", recs, idx);
}

class HatchTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir.writeSetup(Zeroed<KALDURcfg>());
    }
    RunResult Import(std::initializer_list<std::string> lines) { return ImportLines(dir, lines); }
    TempDir dir;
};

TEST_F(HatchTest, ExportWritesBlocksInIndexOrder) {
    HatchMGRrec weekly = Blank("WEEKLY NODELIST");
    SetP(weekly.Spec, "NODELIST\\NODELIST.Z*");
    SetP(weekly.Desc, "Weekly nodelist, \"zone 2\"");
    weekly.Days = 0x7F;  // seven single days: written like every day
    SetP(weekly.Replace, "NODELIST.Z*");
    SetP(weekly.Magic, "NODELIST");
    weekly.AlwaysHatch = 1;
    weekly.Extra[0] = 0xDE;
    weekly.Extra[3] = 0x01;
    HatchMGRrec news = Blank("NEWS");
    news.Days = 0x41;

    // The index lists the second record first.
    WriteHatch(dir, {weekly, news}, {Entry(news, 1), Entry(weekly, 0)});
    RunResult r = RunIn(dir, {"KALDUR.INI", "EXPORT:8"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::vector<std::string> lines = Lines(dir.read("KALDUR.INI"));
    auto it = std::find(lines.begin(), lines.end(), "[Hatch]");
    ASSERT_NE(it, lines.end());
    const std::vector<std::string> expected = {
        "Name=\"NEWS\"", "Spec=\"\"", "Desc=\"\"", "Days=S-----S", "Replace=\"\"", "Magic=\"\"", "Always=No",
        "Extra=00000000", "",
        "Name=\"WEEKLY NODELIST\"", "Spec=\"NODELIST\\NODELIST.Z*\"", "Desc=\"Weekly nodelist, \"zone 2\"\"",
        "Days=SMTWTFS", "Replace=\"NODELIST.Z*\"", "Magic=\"NODELIST\"", "Always=Yes", "Extra=DE000001", "",
        ";{End of text}",
    };
    EXPECT_EQ(std::vector<std::string>(it + 1, lines.end()), expected);
}

TEST_F(HatchTest, ImportUpperCasesAndSortsNames) {
    // A Name line opens a new record even when its value is empty, so these lines make three
    // records.
    RunResult r = Import({
        "[Hatch]",
        "Name=b-list",
        "Days=s-----s",
        "Always=yes",
        "Name=",  // kept in the record file without an index entry
        "Desc=\"unnamed\"",
        "Name=a-list",
        "Days=sMtWtFs",
        "Extra=0102030405AB",
        "Extra=FF",
        "Replace=\"A-LIST.ZIP and far too long\"",
    });
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(OnlyWarnings(r.err)) << r.err;  // the cut "Replace"
    const auto recs = ReadRecords<HatchMGRrec>(dir, "HATCH.FIX");
    ASSERT_EQ(recs.size(), 3u);
    EXPECT_EQ(recs[0].Name.view(), "B-LIST");
    EXPECT_EQ(recs[0].Days, 0x41);
    EXPECT_EQ(recs[0].AlwaysHatch, 1);
    EXPECT_EQ(recs[0].Spec.view(), "");
    EXPECT_EQ(recs[1].Name.view(), "");
    EXPECT_EQ(recs[1].Desc.view(), "unnamed");
    EXPECT_EQ(recs[2].Name.view(), "A-LIST");
    EXPECT_EQ(recs[2].Days, 0x80);
    EXPECT_EQ(recs[2].Replace.view(), "A-LIST.ZIP a");
    const std::uint8_t extra[4] = {1, 2, 3, 4};
    // Extra holds four bytes: 05 and AB from the first line and FF from the second find no room.
    EXPECT_EQ(std::memcmp(recs[2].Extra, extra, 4), 0);

    const auto idx = ReadRecords<HatchMgrIdx>(dir, "HATCH.IDX");
    ASSERT_EQ(idx.size(), 2u);
    EXPECT_EQ(idx[0].Name.view(), "A-LIST");
    // A-LIST comes first in the index but stays third in the record file, hence offset 2: import
    // sorts the index and leaves the records in text order.
    EXPECT_EQ(+idx[0].Offset, 2);
    EXPECT_EQ(idx[1].Name.view(), "B-LIST");
    EXPECT_EQ(+idx[1].Offset, 0);
    // The 41 name bytes are copied whole: nothing after the characters.
    EXPECT_EQ(std::memcmp(&idx[0].Name, &recs[2].Name, sizeof idx[0].Name), 0);
}

TEST_F(HatchTest, EntryPastTheRecordFileIsSkipped) {
    // A record of zeros written in its place would come back as a real
    // (empty) hatch entry on the next import.
    HatchMGRrec a = Blank("A");
    // One record exists, so 0 is the last usable offset and 5 points past it.
    WriteHatch(dir, {a}, {Entry(a, 0), Entry(a, 5)});
    RunResult r = RunIn(dir, {"KALDUR.INI", "EXPORT:8"});
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("past the end"), std::string::npos) << r.err;
    const std::string text = dir.read("KALDUR.INI");
    const std::vector<std::string> lines = Lines(text);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Name=\"A\""), 1);
    // Counting Name lines of whatever value catches an extra block with an empty name, which the
    // count above would miss.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("Name=", 0) == 0; }), 1);
}

TEST_F(HatchTest, RandomDatabaseRoundTrips) {
    RandomFields rnd(1994);
    for (int round = 0; round < 4; ++round) {
        std::vector<HatchMGRrec> recs;
        const int n = rnd.between(1, 40);
        for (int i = 0; i < n; ++i) {
            HatchMGRrec r = Blank("");
            rnd.printable(r.Name, true, 1);
            if (i > 0 && rnd.between(0, 5) == 0) r.Name = recs[0].Name;  // equal names keep their order
            rnd.printable(r.Spec, false);
            rnd.printable(r.Replace, false);
            rnd.printable(r.Magic, false);
            rnd.printable(r.Desc, false);
            r.Days = rnd.between(0, 3) == 0 ? 0x80 : static_cast<std::uint8_t>(rnd.between(0, 0x7E));
            r.AlwaysHatch = static_cast<std::uint8_t>(rnd.between(0, 1));
            for (auto& b : r.Extra) b = static_cast<std::uint8_t>(rnd.between(0, 255));
            recs.push_back(r);
        }
        std::stable_sort(recs.begin(), recs.end(),
                         [](const HatchMGRrec& a, const HatchMGRrec& b) { return a.Name.view() < b.Name.view(); });
        std::vector<HatchMgrIdx> idx;
        for (std::size_t k = 0; k < recs.size(); ++k) idx.push_back(Entry(recs[k], static_cast<std::uint16_t>(k)));
        WriteHatch(dir, recs, idx);
        const std::string fix = dir.read("HATCH.FIX"), idxBytes = dir.read("HATCH.IDX");

        RunResult e = RunIn(dir, {"KALDUR.INI", "EXPORT:8"});
        ASSERT_EQ(e.code, 0) << e.err;
        RunResult i = RunIn(dir, {"KALDUR.INI", "IMPORT"});
        ASSERT_EQ(i.code, 0) << i.err;
        EXPECT_EQ(WithoutSameKeyWarnings(i.err), "");
        EXPECT_EQ(dir.read("HATCH.FIX"), fix) << "round " << round;
        EXPECT_EQ(dir.read("HATCH.IDX"), idxBytes) << "round " << round;
        EXPECT_FALSE(dir.exists("HATCH.BIX"));  // unchanged: left in place, no backup made
    }
}

}  // namespace
