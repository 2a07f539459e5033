#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>

#include "tests/sections/databases/echo_fixture.h"

using namespace echo_fx;

namespace {

const std::string kTitle = "[Group]";

// A group has two names: g.Name is the group's own, while the name inside the echo record holds
// the mask. All else is zero.
GrpFileMgrRec Grp(std::uint8_t number, const std::string& name, const std::string& mask = "*") {
    GrpFileMgrRec g{};
    g.FMrec.Group = number;
    SetP(g.Name, name);
    SetP(g.FMrec.Name, mask);
    return g;
}

// Built without a call to db(), it is a system with no group database at all, which is a case of
// its own for the export.
struct GroupDir {
    TempDir dir;
    KALDURcfg cfg;
    // The setup is written once, here; changing cfg afterwards does not reach the disk.
    explicit GroupDir(const KALDURcfg& c = Cfg()) : cfg(c) { dir.writeSetup(cfg); }

    // Order lists record numbers in index order. Leaving it empty means the order of the records,
    // and so does passing an empty one for a database without groups.
    void db(const std::vector<GrpFileMgrRec>& recs, std::vector<std::uint16_t> order = {}) {
        if (order.empty()) order = FileOrder(recs.size());
        std::vector<GrpFileMgrIdx> idx;
        for (std::uint16_t o : order) idx.push_back(GroupIdx(recs[o], o));
        WriteDb(dir, "GRPFILE", recs, sizeof(GrpFileMgrRec), idx);
    }
    RunResult exportGroups() { return RunIn(dir, {"KALDUR.INI", "EXPORT:32"}); }
    std::vector<std::string> exported() { return Section(dir.read("KALDUR.INI"), kTitle); }
    // The helper takes the lines as they are, so the caller puts kTitle first.
    RunResult import(const std::vector<std::string>& lines) {
        return ImportLines(dir, lines);
    }
    std::string fix() const { return dir.read("GRPFILE.FIX"); }
    std::string idx() const { return dir.read("GRPFILE.IDX"); }
    // Counts by place in the record file, which can differ from the place in the index.
    GrpFileMgrRec rec(std::size_t i) const { return RecordAt<GrpFileMgrRec>(fix(), sizeof(GrpFileMgrRec), i); }
    std::vector<GrpFileMgrIdx> index() const {
        return ReadRecords<GrpFileMgrIdx>(dir, "GRPFILE.IDX");
    }
};

}  // namespace

// The group's own keys, then exactly the per-echo block a file echo with
// the same settings gets, from "Desc" on.
TEST(GroupsTest, ExportWritesTheGroupKeysThenTheSharedEchoBlock) {
    GrpFileMgrRec g = Grp(2, "Nodelists", "NODE*");
    g.FMrec.Attrib2 = kFm2Unique | kFm2UseFBBS;
    g.FMrec.BBSmask = 100;
    g.FMrec.UplinkNum = 3;
    SetP(g.FMrec.Comment, "Nodelist echoes");
    g.FMrec.UseAka = 40;
    g.FMrec.KeepLate = 5;
    g.FMrec.Export[0] = {Addr(2, 280, 2), 0x40};
    g.FMrec.Export[4] = {Addr(2, 280, 5), 0x00};  // beyond "Number of systems"
    GroupDir d;
    d.db({g});
    RunResult r = d.exportGroups();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    std::vector<std::string> s = d.exported();
    const std::vector<std::string> head = {kTitle,        "Group=2",      "Name=\"Nodelists\"", "Mask=\"NODE*\"",
                                           "Unique=Yes",  "Add BBS=No",   "BBS mask=100",      "Uplink=(3) 2:280/300.7"};
    // The iterators below step past the head, so the section must be longer than it.
    ASSERT_GT(s.size(), head.size());
    EXPECT_EQ(std::vector<std::string>(s.begin(), s.begin() + static_cast<long>(head.size())), head);

    // The same settings as a file echo.
    TempDir e;
    e.writeSetup(Cfg());
    // The same echo record, written as a file echo in a second directory, provides the expected
    // lines for the shared block.
    FileMGRidx ei = EchoIdx(g.FMrec, 0);
    e.write("FAREAS.FIX", Bytes(&g.FMrec, FileEchoRecordSize(3)));
    e.write("FAREAS.IDX", Bytes(&ei, sizeof ei));
    ASSERT_EQ(RunIn(e, {"KALDUR.INI", "EXPORT:4"}).code, 0);
    std::vector<std::string> echo = Section(e.read("KALDUR.INI"), "[File echo]");
    // The section title, Tag and Group lines have no counterpart in the group's shared block and
    // are dropped. Reading l[0] is valid even for an empty line, where it gives the terminating
    // zero.
    echo.erase(std::remove_if(echo.begin(), echo.end(),
                              [](auto& l) { return l[0] == '[' || l.rfind("Tag=", 0) == 0 || l.rfind("Group=", 0) == 0; }),
               echo.end());
    EXPECT_EQ(std::vector<std::string>(s.begin() + static_cast<long>(head.size()), s.end()), echo);
    // The comparison above would pass if both exports were wrong in the same way, so two lines are
    // also checked against fixed text.
    EXPECT_EQ(std::count(s.begin(), s.end(), "Export System=2:280/2 ---C--"), 1);
    EXPECT_EQ(std::count(s.begin(), s.end(), "Use aka=3:633/260"), 1);
}

// An uplink number survives the export even when no address can be shown for it: 21 and the empty
// slot 2 keep their number in front of a blank. Number 0 has a word of its own, and a "Use aka"
// outside the table becomes an empty value.
TEST(GroupsTest, ExportNamesUplinksOutsideTheTableSafely) {
    GrpFileMgrRec a = Grp(1, "A"), b = Grp(2, "B"), c = Grp(3, "C");
    a.FMrec.UplinkNum = 0;
    b.FMrec.UplinkNum = 21;
    c.FMrec.UplinkNum = 2;  // an uplink slot without an address
    c.FMrec.UseAka = 100;
    GroupDir d;
    d.db({a, b, c});
    ASSERT_EQ(d.exportGroups().code, 0);
    std::vector<std::string> s = d.exported();
    // Whole lines are compared, so the blank after "(21)" counts, and "Use aka=" does not match a
    // line that has an address.
    auto has = [&](const std::string& l) { return std::count(s.begin(), s.end(), l); };
    EXPECT_EQ(has("Uplink=(0) Anybody"), 1);
    EXPECT_EQ(has("Uplink=(21) "), 1);
    EXPECT_EQ(has("Uplink=(2) "), 1);
    EXPECT_EQ(has("Use aka="), 1);
}

TEST(GroupsTest, ExportWithoutACompleteDatabaseWritesNoSection) {
    {
        // With neither file there is simply nothing to export, which is no error.
        GroupDir d;
        RunResult r = d.exportGroups();
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(d.exported().empty());
    }
    // One file without the other is a damaged database, whichever of the two is gone.
    for (const char* gone : {"GRPFILE.FIX", "GRPFILE.IDX"}) {
        GroupDir d;
        d.db({Grp(1, "A")});
        std::filesystem::remove(d.dir.file(gone));
        RunResult r = d.exportGroups();
        EXPECT_EQ(r.code, 4) << gone;
        EXPECT_NE(r.err.find("damaged"), std::string::npos) << r.err;
        EXPECT_TRUE(d.exported().empty());
    }
}

TEST(GroupsTest, ExportOfAShortRecordShowsZerosAndSkipsMissingRecords) {
    GrpFileMgrRec a = Grp(1, "First", "A*");
    a.FMrec.BBSmask = 7;
    GrpFileMgrRec b = Grp(2, "Second", "B*");
    GroupDir d;
    d.db({a, b, Grp(3, "Gone")});
    std::string fix = d.fix();
    // The file now holds the first record whole, the start of the second and nothing of the third,
    // while the index still lists three.
    fix.resize(sizeof(GrpFileMgrRec) + offsetof(FileMGRrec, BBSmask));  // Second ends before its BBS mask
    d.dir.write("GRPFILE.FIX", fix);
    RunResult r = d.exportGroups();
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("past the end"), std::string::npos) << r.err;
    std::vector<std::string> s = d.exported();
    EXPECT_EQ(std::count(s.begin(), s.end(), "BBS mask=7"), 1);
    // The first group has 7 here, so the zero comes from the second, whose missing bytes read as
    // zeros.
    EXPECT_EQ(std::count(s.begin(), s.end(), "BBS mask=0"), 1);
    EXPECT_EQ(std::count(s.begin(), s.end(), "Name=\"\""), 1);  // Second's name lay past the cut
    // The third group must be left out entirely; a zero-filled one would also have made the count
    // of empty names above 2.
    EXPECT_EQ(std::count(s.begin(), s.end(), "Name=\"Gone\""), 0);
}

TEST(GroupsTest, ImportStoresEachKeyByItsRule) {
    // Pairs one line with a test of the field it should set in the stored record.
    struct Case {
        std::string line;
        std::function<bool(const GrpFileMgrRec&)> ok;
    };
    // Out of range numbers follow two rules. Group and Uplink keep the low byte, so 300 becomes 44
    // and -1 becomes 255. BBS mask and Max size stop at their limits: 40000 becomes 32000, -3
    // becomes 0 and 70000 becomes 65535. "Keep #" is read back as a signed byte, so 255 is -1. The
    // name is cut to 25 characters, and the address after an uplink number is ignored.
    const std::vector<Case> cases = {
        {"Group=300", [](auto& g) { return g.FMrec.Group == 44; }},
        {"Group=-1", [](auto& g) { return g.FMrec.Group == 255; }},
        {"BBS mask=40000", [](auto& g) { return g.FMrec.BBSmask == 32000; }},
        {"BBS mask=-3", [](auto& g) { return g.FMrec.BBSmask == 0; }},
        {"Max size=70000", [](auto& g) { return g.FMrec.PurgeSize == 65535; }},
        {"Uplink=(3) 9:9/9", [](auto& g) { return g.FMrec.UplinkNum == 3; }},
        {"Uplink=(0) Anybody", [](auto& g) { return g.FMrec.UplinkNum == 0; }},
        {"Uplink=(300)", [](auto& g) { return g.FMrec.UplinkNum == 44; }},
        {"Use aka=Aka Matching", [](auto& g) { return g.FMrec.UseAka == -1; }},
        {"Use aka=", [](auto& g) { return g.FMrec.UseAka == 0; }},
        {"Use aka=3:633/260", [](auto& g) { return g.FMrec.UseAka == 40; }},
        {"Mask=node*", [](auto& g) { return g.FMrec.Name.view() == "NODE*"; }},
        {"Name=\"Mixed Case name longer than twenty-five\"",
         [](auto& g) { return g.Name.view() == "Mixed Case name longer th"; }},
        {"Unique=Yes", [](auto& g) { return g.FMrec.Attrib2 == kFm2Unique; }},
        {"Add BBS=yes", [](auto& g) { return g.FMrec.Attrib2 == kFm2AddBBS; }},
        {"Keep #=255", [](auto& g) { return g.FMrec.KeepLate == -1; }},
        {"Extra=0102", [](auto& g) { return g.FMrec.Extra[0] == 1 && g.FMrec.Extra[1] == 2; }},
        {"Extra=000102030405060708090A0B0C0D0EZZ",  // past the 14 bytes nothing is read
         [](auto& g) { return g.FMrec.Extra[13] == 0x0D; }},
    };
    for (const Case& c : cases) {
        GroupDir d;
        // A "Group" line starts the record it sets.
        RunResult r = c.line.rfind("Group=", 0) == 0 ? d.import({kTitle, c.line, "Name=\"G\""})
                                                     : d.import({kTitle, "Group=9", "Name=\"G\"", c.line});
        EXPECT_EQ(r.code, 0) << c.line << "\n" << r.err;
        // Exactly one record must exist before rec(0) reads it.
        ASSERT_EQ(d.fix().size(), sizeof(GrpFileMgrRec)) << c.line;
        EXPECT_TRUE(c.ok(d.rec(0))) << c.line;
        EXPECT_TRUE(OnlyWarnings(r.err)) << c.line << "\n" << r.err;
    }
}

// A "Use aka" that names none of the system's addresses, or an "Extra"
// pair that is not hex, abandons the section: the old groups stay.
TEST(GroupsTest, ABadUseAkaOrExtraAbandonsTheSection) {
    // "0G" has a digit that is not hex, and "012" leaves a digit without a partner.
    const std::vector<std::string> bad = {"Use aka=9:9/9", "Use aka=nonsense", "Extra=0G", "Extra=012"};
    for (const std::string& line : bad) {
        GroupDir d;
        d.db({Grp(1, "Old")});
        const std::string fix = d.fix(), idx = d.idx();
        // The bad line is the sixth, counting the title, hence the ":6:" below. Group 1 is
        // complete by then, yet it must not be stored either.
        RunResult r = d.import({kTitle, "Group=1", "Name=\"A\"", "Group=2", "Name=\"B\"", line, "Group=3"});
        EXPECT_EQ(r.code, 4) << line;
        EXPECT_NE(r.err.find("KALDUR.INI:6: [Group] "), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("GRPFILE left unchanged"), std::string::npos) << r.err;
        EXPECT_EQ(d.fix(), fix) << line;
        EXPECT_EQ(d.idx(), idx) << line;
        EXPECT_FALSE(d.dir.exists("GRPFILE.TMP"));
    }
}

// The setup allows two systems, but three lines are given per group. Group 1 gets nodes 11 to 13
// and group 2 gets 21 to 23, so a slot filled from the wrong group shows up in its node number.
TEST(GroupsTest, ImportFillsExportSystemsPerGroup) {
    GroupDir d(Cfg(2));
    std::vector<std::string> text = {kTitle};
    for (int g = 1; g <= 2; ++g) {
        text.push_back("Group=" + std::to_string(g));
        text.push_back("Name=\"G" + std::to_string(g) + "\"");
        for (int s = 1; s <= 3; ++s) text.push_back("Export System=2:280/" + std::to_string(10 * g + s) + " SR-S--");
    }
    RunResult r = d.import(text);
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    for (int g = 0; g < 2; ++g) {
        GrpFileMgrRec rec = d.rec(static_cast<std::size_t>(g));
        for (int s = 0; s < 3; ++s) {  // a group record keeps all, whatever "Number of systems"
            // The second group starts again at slot 0 rather than going on after the first group's
            // three.
            EXPECT_EQ(int{rec.FMrec.Export[s].Address.Node}, 10 * (g + 1) + s + 1);
            EXPECT_EQ(rec.FMrec.Export[s].Status, 0x03);
        }
        // The fourth slot stays empty, with zone 0.
        EXPECT_EQ(int{rec.FMrec.Export[3].Address.Zone}, 0);
    }
}

// By group number only ("Sort by groups" plays no part), equal numbers in
// text order; a group without a name is kept in the record file, unlisted.
TEST(GroupsTest, ImportSortsTheIndexByGroupStably) {
    KALDURcfg c = Cfg();
    c.SortByGroup = 1;
    GroupDir d(c);
    // The records are numbered in text order: five is 0, two a is 1, the nameless one 2, two b 3
    // and zero 4. The masks of the two groups numbered 2 run B* then A*, so sorting by mask as
    // well would swap them.
    RunResult r = d.import({kTitle, "Group=5", "Name=\"five\"", "Mask=Z*", "Group=2", "Name=\"two a\"", "Mask=B*",
                            "Group=7", "Mask=NONAME*", "Group=2", "Name=\"two b\"", "Mask=A*", "Uplink=(4)",
                            "Group=0", "Name=\"zero\""});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(d.fix().size(), 5 * sizeof(GrpFileMgrRec));
    std::vector<GrpFileMgrIdx> idx = d.index();
    std::vector<std::string> names;
    std::vector<int> offsets;
    for (auto& e : idx) {
        names.emplace_back(e.Name.view());
        offsets.push_back(e.Offset);
    }
    EXPECT_EQ(names, (std::vector<std::string>{"zero", "two a", "two b", "five"}));
    // Record 2 is missing from the list, and the later ones keep their numbers as if it were
    // there.
    EXPECT_EQ(offsets, (std::vector<int>{4, 1, 3, 0}));
    ASSERT_EQ(idx.size(), 4u);
    // The third entry is "two b"; its mask, uplink and group number must be copied from its
    // record.
    EXPECT_EQ(idx[2].Spec.view(), "A*");
    EXPECT_EQ(idx[2].UplinkNum, 4);
    EXPECT_EQ(idx[2].Group, 2);
}

TEST(GroupsTest, ATitleAloneEmptiesTheDatabase) {
    GroupDir d;
    d.db({Grp(1, "A")});
    // The title is enough to replace the old groups with none.
    RunResult r = d.import({kTitle});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(d.fix(), "");
    EXPECT_EQ(d.idx(), "");
}

// Random group databases within the import rules come back byte for byte,
// except what the text does not carry: records in index order, statistics,
// position and uncarried bits 0, export systems packed and cut to "Number
// of systems", a "Use aka" that names no address the main address.
TEST(GroupsTest, RandomDatabasesRoundTrip) {
    const std::uint8_t systems[] = {0, 2, 10, 255};
    for (unsigned seed = 1; seed <= 30; ++seed) {
        Gen g(seed);
        const std::uint8_t n = systems[g.below(4)];
        KALDURcfg cfg = RandomCfg(g, n);
        GroupDir d(cfg);
        std::vector<GrpFileMgrRec> recs(g.below(20));
        for (GrpFileMgrRec& r : recs) {
            g.echo(r.FMrec);
            g.text(r.Name, 1);
            g.text(r.FMrec.Name, 0, true);
            NormalText(r.FMrec.Name, true);  // the mask is upper-cased by its reader
            r.FMrec.BBSmask = static_cast<std::uint16_t>(g.below(32001));
        }
        std::vector<std::uint16_t> order(recs.size());
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937(seed));
        d.db(recs, order);

        RunResult r = d.exportGroups();
        ASSERT_EQ(r.code, 0) << r.err;
        r = RunIn(d.dir, {"KALDUR.INI", "IMPORT"});
        ASSERT_EQ(r.code, 0) << "seed " << seed << "\n" << r.err;
        EXPECT_EQ(WithoutSameKeyWarnings(r.err), "") << "seed " << seed;

        std::string wantFix;
        std::vector<GrpFileMgrIdx> want;
        for (std::size_t p = 0; p < order.size(); ++p) {
            GrpFileMgrRec e = recs[order[p]];
            const GrpFileMgrRec disk = e;
            NormalEcho(cfg, e.FMrec, n, 0);
            // What no key of a group carries stays as the file has it.
            e.FMrec.Attrib2 = disk.FMrec.Attrib2;
            e.FMrec.TotalFiles = disk.FMrec.TotalFiles;
            e.FMrec.TotalKb = disk.FMrec.TotalKb;
            e.FMrec.Byear = disk.FMrec.Byear;
            e.FMrec.Bmonth = disk.FMrec.Bmonth;
            e.FMrec.FBoard = disk.FMrec.FBoard;
            NormalText(e.Name, false);
            wantFix += Bytes(&e, sizeof e);
            want.push_back(GroupIdx(e, static_cast<std::uint16_t>(p)));
        }
        std::stable_sort(want.begin(), want.end(), [](auto& a, auto& b) { return a.Group < b.Group; });
        std::string wantIdx;
        for (const GrpFileMgrIdx& e : want) wantIdx += Bytes(&e, sizeof e);
        EXPECT_EQ(FirstDiff(d.fix(), wantFix, sizeof(GrpFileMgrRec)), "") << "seed " << seed;
        EXPECT_EQ(FirstDiff(d.idx(), wantIdx, sizeof(GrpFileMgrIdx)), "") << "seed " << seed;
    }
}
