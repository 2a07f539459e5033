/*
 * Checks how the FAREAS record and index files turn into the "[File echo]" section of the text and
 * back, byte by byte where it matters. EchoDir gives a test its own directory with a main
 * configuration. db() lays down a database, exportEchoes() or import() runs the program on it, and
 * rec(), index() and exported() read the files afresh afterwards. The configuration has to be on
 * disk first, since its number of systems fixes the record size. Later tests make file operations
 * fail one by one, call the section readers and the commit directly, and send random databases
 * through both directions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <sstream>

#include "store/commit.h"
#include "app/check.h"
#include "sections/registry.h"
#include "platform/fs.h"
#include "text/line_reader.h"
#include "context/run.h"
#include "app/tovanik.h"
#include "sections/sections.h"
#include "tests/sections/databases/echo_fixture.h"
#include "tests/support/fault_fs.h"

using namespace echo_fx;

namespace {

const std::string kTitle = "[File echo]";

// The aka is set to -1, aka matching, because a zeroed record would name address 0, the main one,
// and export as "Use aka=2:280/1".
FileMGRrec Echo(const std::string& tag, std::uint8_t group = 0) {
    FileMGRrec r{};
    SetP(r.Name, tag);
    r.Group = group;
    r.UseAka = -1;
    return r;
}

// A directory holding SETUP.FIX and FAREAS with the records listed in
// record-file order, indexed in `order`.
struct EchoDir {
    TempDir dir;
    KALDURcfg cfg;
    // SETUP.FIX is written here and not again, so a test passes its settings to the constructor;
    // changing cfg later would alter recSize() but not what the program reads.
    explicit EchoDir(const KALDURcfg& c = Cfg()) : cfg(c) { dir.writeSetup(cfg); }

    // A record is 240 bytes plus 9 for each configured system: 240 with none, 258 with two, 267
    // with the default three.
    std::size_t recSize() const { return FileEchoRecordSize(cfg.FEnumSystems); }
    // `order` holds record numbers in the order the index shall list them: {1, 0} writes record
    // 1's entry first, with Offset 1. Leaving it out lists all records in file order; a shorter
    // one leaves the rest in the record file without an entry.
    void db(const std::vector<FileMGRrec>& recs, std::vector<std::uint16_t> order = {}) {
        if (order.empty()) order = FileOrder(recs.size());
        std::vector<FileMGRidx> idx;
        for (std::uint16_t o : order) idx.push_back(EchoIdx(recs[o], o));
        WriteDb(dir, "FAREAS", recs, recSize(), idx);
    }
    // 4 is the file echoes' bit of the export mask, so no other database is asked for.
    RunResult exportEchoes() { return RunIn(dir, {"KALDUR.INI", "EXPORT:4"}); }
    std::vector<std::string> exported() { return Section(dir.read("KALDUR.INI"), kTitle); }
    RunResult import(std::initializer_list<std::string> lines) {
        return ImportLines(dir, lines);
    }
    std::string fix() const { return dir.read("FAREAS.FIX"); }
    std::string idx() const { return dir.read("FAREAS.IDX"); }
    // A record past the end of the file comes back as zeros, not as an error. A test that expects
    // a zero value must therefore check the file size as well.
    FileMGRrec rec(std::size_t i) const { return RecordAt<FileMGRrec>(fix(), recSize(), i); }
    std::vector<FileMGRidx> index() const {
        return ReadRecords<FileMGRidx>(dir, "FAREAS.IDX");
    }
    // Taken from the index entries themselves, not from the records they point at, so that the
    // index can be checked on its own.
    std::vector<std::string> indexedTags() const {
        std::vector<std::string> tags;
        for (const FileMGRidx& e : index()) tags.emplace_back(e.Name.view());
        return tags;
    }
};

}  // namespace

// --- Export ------------------------------------------------------------------

TEST(FileEchoTest, ExportWritesEveryKeyInOrderFollowingTheIndex) {
    EchoDir d;
    FileMGRrec a = Echo("NODEDIFF", 3);
    SetP(a.Comment, "Weekly nodelist differences");
    SetP(a.DestDir, "FILES\\NODEDIFF\\");
    SetP(a.Message, "NODEDIFF.TPL");
    SetP(a.Banner, "BANNER1");
    a.Attrib = kFmUseFDB | kFmAllowReplace | kFmAnnounce | kFmDupeCheck | kFmVisible;
    a.Attrib2 = kFm2NoHoldDir | kFm2Unique;  // Unique is no key of file echoes
    a.KeepLate = -1;
    a.UseAka = 1;
    a.LongDesc = 1;
    a.PurgeAge = 30;
    a.PurgeNum = 10;
    DoubleToReal(12.5, a.UnitCost);
    a.DivCost = 1;
    a.Convert = 7;
    a.Raid.Level = 100;
    a.Raid.Distrobution = 1;
    for (int i = 0; i < 14; ++i) a.Extra[i] = static_cast<std::uint8_t>(i);
    // Slot 1 stays empty, and the export passes over it without a line. Status 0x03 gives
    // "SR-S--": the two low bits are the first two letters, and the fourth place shows S as no
    // message status is set. In slot 2, 0x20 puts H in the fourth place and 0x80 gives the final
    // M: "---H-M".
    a.Export[0] = {Addr(2, 280, 2), 0x03};
    a.Export[2] = {Addr(2, 280, 3, 1), 0x20 | 0x80};
    a.Export[3] = {Addr(2, 280, 4), 0x01};  // beyond "Number of systems": not on disk
    FileMGRrec b = Echo("AAA");
    d.db({a, b}, {1, 0});

    RunResult r = d.exportEchoes();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::vector<std::string> want = {
        kTitle,
        // AAA first: the index lists it first.
        "Tag=\"AAA\"", "Desc=\"\"", "Dest=\"\"", "Group=0", "Use FDB=No", "Use FBBS=No", "Keep #=0",
        "Use aka=Aka Matching", "Template=\"\"", "LongDesc=(0) Normal", "Banner=\"\"", "Max days=0", "Max size=0",
        "Max file=0", ";{Cost}", "Inc cost=No", "Unit cost=0.00", "Unit size=(0) 100kb", "Div cost=(0) C/S nodes",
        "Add %=0.00", ";{Advanced}", "Convert=(0) None", "Convert all=No", "Convert inc=No", "Comp unknown=No",
        "Pass through=No", "Allow replace=No", "Announce=No", "Add FILE_ID=No", "Virus scan=No", "Dupe check=No",
        "Visible=No", "Tiny SB=No", "No touch=No", "Security=No", "Send original=No", "Add pic specs=No",
        "Update magic=No", "Touch AV=No", "No hold dir=No", ";{RAID}", "Level=0", "Distribution=(0) FILEBONE",
        "Hatching=(0) No hatching", "Return Channel=No", ";{Begin export systems}", ";{End export systems}",
        "Extra=0000000000000000000000000000", "",
        "Tag=\"NODEDIFF\"", "Desc=\"Weekly nodelist differences\"", "Dest=\"FILES\\NODEDIFF\\\"", "Group=3",
        "Use FDB=Yes", "Use FBBS=No", "Keep #=-1", "Use aka=2:280/1.1", "Template=\"NODEDIFF.TPL\"",
        "LongDesc=(1) FILE_ID.DIZ/Normal", "Banner=\"BANNER1\"", "Max days=30", "Max size=0", "Max file=10",
        ";{Cost}", "Inc cost=No", "Unit cost=12.50", "Unit size=(0) 100kb", "Div cost=(1) All nodes", "Add %=0.00",
        ";{Advanced}", "Convert=(7) RAR", "Convert all=No", "Convert inc=No", "Comp unknown=No",
        "Pass through=No", "Allow replace=Yes", "Announce=Yes", "Add FILE_ID=No", "Virus scan=No",
        "Dupe check=Yes", "Visible=Yes", "Tiny SB=No", "No touch=No", "Security=No", "Send original=No",
        "Add pic specs=No", "Update magic=No", "Touch AV=No", "No hold dir=Yes", ";{RAID}", "Level=100",
        "Distribution=(1) Open distribution", "Hatching=(0) No hatching", "Return Channel=No",
        ";{Begin export systems}", "Export System=2:280/2 SR-S--", "Export System=2:280/3.1 ---H-M",
        ";{End export systems}", "Extra=000102030405060708090A0B0C0D", "",
    };
    // Comparing the whole list makes a missing, added or moved line fail, not just a wrong value.
    EXPECT_EQ(d.exported(), want);
}

// Values outside their tables are written as "Unknown" or an empty address;
// no table is read outside its bounds.
TEST(FileEchoTest, ExportNamesValuesOutsideTheirTablesSafely) {
    EchoDir d;
    FileMGRrec a = Echo("A");
    // The address table ends at 40, so this is the first index past it.
    a.UseAka = 41;
    // Archivers are counted from 1, with 7 naming slot 6, so 10 is the last valid number and 11
    // the first one outside.
    a.Convert = 11;
    a.LongDesc = 9;
    a.UnitSize = 3;
    a.Raid.Hatching = 200;
    FileMGRrec b = Echo("B");
    // The only negative value with a meaning is -1; this one must not be used as an index.
    b.UseAka = -2;
    b.Convert = 10;  // the tenth DOS archiver, which has no extension here
    FileMGRrec c = Echo("C");
    c.UseAka = 3;  // an empty slot of the address table
    d.db({a, b, c});
    ASSERT_EQ(d.exportEchoes().code, 0);
    std::vector<std::string> s = d.exported();
    // Counts whole lines, so an expected 1 also shows that neither of the other two records wrote
    // the same text.
    auto has = [&](const std::string& line) { return std::count(s.begin(), s.end(), line); };
    // One from each record: 41 lies past the table, -2 before it, and slot 3 holds no address.
    EXPECT_EQ(has("Use aka="), 3);
    EXPECT_EQ(has("Convert=(11) Unknown"), 1);
    // The number is still written with its blank, followed by the empty extension. Only a value
    // outside the table becomes "Unknown".
    EXPECT_EQ(has("Convert=(10) "), 1);
    EXPECT_EQ(has("LongDesc=(9) Unknown"), 1);
    EXPECT_EQ(has("Unit size=(3) Unknown"), 1);
    EXPECT_EQ(has("Hatching=(200) Unknown"), 1);
}

TEST(FileEchoTest, ExportWithoutExportSystemsStillFramesTheList) {
    EchoDir d(Cfg(0));
    FileMGRrec a = Echo("A");
    // Set in memory only: with no systems configured the record is cut at 240 bytes, so this entry
    // does not reach the disk and must not show in the text.
    a.Export[0] = {Addr(2, 280, 2), 0};
    d.db({a});
    EXPECT_EQ(d.fix().size(), 240u);
    ASSERT_EQ(d.exportEchoes().code, 0);
    std::vector<std::string> s = d.exported();
    auto begin = std::find(s.begin(), s.end(), ";{Begin export systems}");
    ASSERT_NE(begin, s.end());
    // The end marker right after the begin marker means that no "Export System" line stands
    // between them.
    EXPECT_EQ(*(begin + 1), ";{End export systems}");
}

// Both files missing counts as an empty database and not as an error, hence exit code 0 and a
// quiet error output.
TEST(FileEchoTest, ExportWithoutTheDatabaseWritesTheTitleAlone) {
    EchoDir d;
    RunResult r = d.exportEchoes();
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(d.exported(), std::vector<std::string>{kTitle});
}

// One file of the pair without the other: the title alone would make the
// next import wipe the records that are still there.
TEST(FileEchoTest, ExportOfAHalfDatabaseWritesNoSectionAndFails) {
    for (const char* lone : {"FAREAS.FIX", "FAREAS.IDX"}) {
        EchoDir d;
        d.db({Echo("A")});
        // `lone` is the file that stays and its partner is removed. One side is made a std::string
        // because comparing two char pointers would compare addresses, not text.
        std::filesystem::remove(d.dir.file(lone == std::string("FAREAS.FIX") ? "FAREAS.IDX" : "FAREAS.FIX"));
        RunResult r = d.exportEchoes();
        EXPECT_EQ(r.code, 4) << lone;
        EXPECT_NE(r.err.find(lone), std::string::npos) << r.err;
        // Not even the title may be there, since importing a title alone empties the database.
        EXPECT_TRUE(d.exported().empty()) << lone;
    }
}

// A record cut short reads as zeros, never as bytes of the record before
// it; an entry naming a record wholly past the end is skipped with a
// report; a partial last index entry ends the index.
TEST(FileEchoTest, ExportOfShortFilesNeverInventsOrRepeatsRecords) {
    EchoDir d;
    FileMGRrec full = Echo("FULL", 7);
    SetP(full.DestDir, "FILES\\FULL\\");
    full.PurgeAge = 99;
    FileMGRrec cut = Echo("CUT", 0);
    d.db({full, cut});
    std::string fix = d.fix();
    // With three systems this keeps the 267 bytes of FULL and the start of CUT, whose tag survives
    // while its Dest and what follows are gone.
    fix.resize(d.recSize() + offsetof(FileMGRrec, DestDir));  // CUT ends before its Dest
    d.dir.write("FAREAS.FIX", fix);
    std::string idx = d.idx();
    // Offset 5 in a file that holds two records, the second of them incomplete.
    FileMGRidx past = EchoIdx(Echo("PAST"), 5);
    idx += Bytes(&past, sizeof past);
    idx += Bytes(&past, 20);  // a partial entry: the end of the index
    d.dir.write("FAREAS.IDX", idx);

    RunResult r = d.exportEchoes();
    // The export fails although it writes the two records it can read, so the caller learns that
    // the text is not the whole index.
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("past the end"), std::string::npos) << r.err;
    std::vector<std::string> s = d.exported();
    // FULL's values may appear once only. A second "Dest" or "Max days=99" would mean that the
    // bytes of FULL were still in the buffer when CUT was read.
    EXPECT_EQ(std::count(s.begin(), s.end(), "Dest=\"FILES\\FULL\\\""), 1);
    EXPECT_EQ(std::count(s.begin(), s.end(), "Dest=\"\""), 1);
    EXPECT_EQ(std::count(s.begin(), s.end(), "Max days=99"), 1);
    // The two tags are FULL and CUT; the entry past the end adds no record.
    EXPECT_EQ(std::count_if(s.begin(), s.end(), [](auto& l) { return l.rfind("Tag=", 0) == 0; }), 2);
    EXPECT_EQ(std::count(s.begin(), s.end(), "Use aka=2:280/1"), 1);  // CUT's UseAka byte was cut: 0
}

// --- Import --------------------------------------------------------------

TEST(FileEchoTest, ImportStoresEachKeyByItsRule) {
    struct Case {
        std::string line;
        std::function<bool(const FileMGRrec&)> ok;
    };
    // Out-of-range numbers follow different rules. "Group" goes to the nearest limit, so 300
    // becomes 255, while "Convert" keeps the low 8 bits, so 300 becomes 300 - 256 = 44. "Keep #"
    // does both: 255 is read as -1 and 256 as 0, but -5 and 150 end as 99. "Extra" stops at the
    // first pair that is not hexadecimal, so in 00XX99 the 99 is not stored.
    const std::vector<Case> cases = {
        {"Keep #=255", [](auto& r) { return r.KeepLate == -1; }},
        {"Keep #=256", [](auto& r) { return r.KeepLate == 0; }},
        {"Keep #=-5", [](auto& r) { return r.KeepLate == 99; }},
        {"Keep #=150", [](auto& r) { return r.KeepLate == 99; }},
        {"Keep #=42", [](auto& r) { return r.KeepLate == 42; }},
        {"Group=300", [](auto& r) { return r.Group == 255; }},
        {"Group=-4", [](auto& r) { return r.Group == 0; }},
        {"Max size=70000", [](auto& r) { return r.PurgeSize == 65535; }},
        {"Max days=2000", [](auto& r) { return r.PurgeAge == 1825; }},
        {"Max file=20000", [](auto& r) { return r.PurgeNum == 16383; }},
        {"Level=5000", [](auto& r) { return r.Raid.Level == 4096; }},
        {"Unit cost=-3", [](auto& r) { return pasrealtodouble(r.UnitCost) == 0; }},
        {"Unit cost=1e9", [](auto& r) { return MoneyText(r.UnitCost) == "9999999.99"; }},
        {"Add %=7000", [](auto& r) { return pasrealtodouble(r.AddPercentage) == 5000; }},
        {"Use aka=Aka Matching", [](auto& r) { return r.UseAka == -1; }},
        {"Use aka=aka MATCHING", [](auto& r) { return r.UseAka == -1; }},
        {"Use aka=", [](auto& r) { return r.UseAka == -1; }},
        {"Use aka=3:633/260", [](auto& r) { return r.UseAka == 40; }},
        {"Use aka=2:280/1.1", [](auto& r) { return r.UseAka == 1; }},
        {"No hold dir=Yes", [](auto& r) { return r.Attrib2 == kFm2NoHoldDir && r.Attrib == 0; }},
        {"Tiny SB=yes", [](auto& r) { return r.Attrib == kFmTinySB && r.Attrib2 == 0; }},
        {"Template=nodediff.tpl and more", [](auto& r) { return r.Message.view() == "NODEDIFF.TPL"; }},
        {"Banner=\"lower\"", [](auto& r) { return r.Banner.view() == "LOWER"; }},
        {"Desc=\"  two blanks  \"", [](auto& r) { return r.Comment.view() == "  two blanks  "; }},
        {"Convert=(7) whatever", [](auto& r) { return r.Convert == 7; }},
        {"Convert=(300)", [](auto& r) { return r.Convert == 44; }},  // low 8 bits, no range
        {"Hatching=Anyone", [](auto& r) { return r.Raid.Hatching == 0; }},
        {"Inc cost=YES", [](auto& r) { return r.IncludeRcost == 1; }},
        {"Return Channel=ja", [](auto& r) { return r.Raid.ReturnChannel == 0; }},
        {"Extra=00abFF", [](auto& r) { return r.Extra[0] == 0 && r.Extra[1] == 0xAB && r.Extra[2] == 0xFF; }},
        {"Extra=00XX99", [](auto& r) { return r.Extra[0] == 0 && r.Extra[1] == 0 && r.Extra[2] == 0; }},
    };
    for (const Case& c : cases) {
        // A new directory for each line, so that a value left by an earlier case cannot satisfy a
        // later one.
        EchoDir d;
        RunResult r = d.import({kTitle, "Tag=X", c.line});
        EXPECT_EQ(r.code, 0) << c.line << "\n" << r.err;
        // Needed beside the predicate: several of them, such as the one for "Group=-4", would also
        // hold for the zeroed record that rec(0) returns when the file is empty.
        EXPECT_EQ(d.fix().size(), d.recSize()) << c.line;
        EXPECT_TRUE(c.ok(d.rec(0))) << c.line;
    }
}

// The first record gets values that the second leaves out or sets differently, so anything carried
// over from one "Tag" to the next shows up in the second.
TEST(FileEchoTest, ImportStartsARecordAtEachTagAndNumbersThem) {
    EchoDir d;
    RunResult r = d.import({kTitle, "Tag=first", "Group=5", "Extra=0102", "Extra=03", "Export System=2:280/9 SR-S--",
                            "Tag=second", "Extra=AA", "Export System=2:280/8 -----M"});
    ASSERT_EQ(r.code, 0) << r.err;
    FileMGRrec a = d.rec(0), b = d.rec(1);
    EXPECT_EQ(a.Name.view(), "first");
    EXPECT_EQ(int{a.FBoard}, 0);
    EXPECT_EQ(a.Group, 5);
    EXPECT_EQ(a.Extra[0], 1);
    EXPECT_EQ(a.Extra[2], 3);  // a later Extra line goes on where the first stopped
    EXPECT_TRUE(SameAddress(a.Export[0].Address, Addr(2, 280, 9)));
    EXPECT_EQ(int{b.FBoard}, 1);
    EXPECT_EQ(b.Group, 0);  // a fresh record: nothing carried over
    EXPECT_EQ(b.Extra[0], 0xAA);  // Extra starts again for every record
    EXPECT_EQ(b.Extra[1], 0);
    EXPECT_TRUE(SameAddress(b.Export[0].Address, Addr(2, 280, 8)));
    // "-----M" sets the top bit alone; the dash in the fourth place adds no message status.
    EXPECT_EQ(b.Export[0].Status, 0x80);
}

TEST(FileEchoTest, ImportKeepsOnlyNumberOfSystemsExportSystems) {
    EchoDir d(Cfg(2));
    RunResult r = d.import({kTitle, "Tag=A", "Export System=2:280/1 SR-S--", "Export System=2:280/2 -----M",
                            "Export System=2:280/3 S-----"});
    // Too many systems is only a warning: the echo is still imported, with the third system
    // dropped.
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("warning"), std::string::npos);
    // 240 bytes plus two systems of 9 bytes each.
    ASSERT_EQ(d.fix().size(), 240u + 18u);
    FileMGRrec a = d.rec(0);
    // Copied through int{} because EXPECT_EQ takes its arguments by reference, and a 16-bit field
    // inside 9-byte entries cannot be aligned in all of them.
    EXPECT_EQ(int{a.Export[1].Address.Node}, 2);
}

TEST(FileEchoTest, AnUnknownUseAkaAddressFallsBackToAkaMatching) {
    EchoDir d;
    RunResult r = d.import({kTitle, "Tag=A", "Use aka=9:9/9"});
    // The import succeeds, but the message must name the address, as the echo now uses a different
    // aka from the one the text asked for.
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("9:9/9"), std::string::npos);
    EXPECT_EQ(d.rec(0).UseAka, -1);
}

// The index: byte order of the characters, a prefix first, equal tags in
// text order, records without a tag kept but not listed; by group first
// when "Sort by groups" is set.
TEST(FileEchoTest, ImportSortsTheIndexStably) {
    for (bool byGroup : {false, true}) {
        KALDURcfg c = Cfg();
        c.SortByGroup = byGroup;
        EchoDir d(c);
        // The records are numbered 0 b, 1 AB, 2 without a tag, 3 A, 4 B, 5 AB and 6 \x81, which is
        // what the offsets below refer to.
        RunResult r = d.import({kTitle, "Tag=b", "Group=1", "Tag=AB", "Group=2", "Tag=", "Tag=A", "Group=2",
                                "Tag=B", "Group=1", "Tag=AB", "Group=1", "Desc=second AB", "Tag=\x81", "Group=0"});
        EXPECT_EQ(r.code, 0) << r.err;
        std::vector<FileMGRidx> idx = d.index();
        std::vector<std::string> tags = d.indexedTags();
        std::vector<int> offsets;
        for (auto& e : idx) offsets.push_back(e.Offset);
        if (!byGroup) {
            // \x81 comes last since bytes compare as unsigned; as signed characters it would come
            // first. The two AB entries keep their text order, record 1 before record 5.
            EXPECT_EQ(tags, (std::vector<std::string>{"A", "AB", "AB", "B", "b", "\x81"}));
            EXPECT_EQ(offsets, (std::vector<int>{3, 1, 5, 4, 0, 6}));
        } else {
            // Group 0 holds \x81, group 1 holds AB, B and b, and group 2 holds A and AB. The tags
            // are in order only within a group, and the two AB entries now stand apart, record 5
            // first.
            EXPECT_EQ(tags, (std::vector<std::string>{"\x81", "AB", "B", "b", "A", "AB"}));
            EXPECT_EQ(offsets, (std::vector<int>{6, 5, 4, 0, 3, 1}));
        }
        EXPECT_EQ(d.fix().size(), 7 * d.recSize());  // the record without a tag stays in the file
        // The next export lists the echoes in index order.
        ASSERT_EQ(d.exportEchoes().code, 0);
        std::vector<std::string> exported;
        // Cuts off the five characters of Tag=" and the closing quote: the 8 characters of
        // Tag="AB" leave 8 - 6 = 2, the AB.
        for (auto& l : d.exported())
            if (l.rfind("Tag=", 0) == 0) exported.push_back(l.substr(5, l.size() - 6));
        EXPECT_EQ(exported, tags);
    }
}

TEST(FileEchoTest, ATitleAloneEmptiesTheDatabase) {
    EchoDir d;
    d.db({Echo("A"), Echo("B")});
    RunResult r = d.import({kTitle});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(d.fix(), "");
    EXPECT_EQ(d.idx(), "");
    // The old record file has been replaced, not merely left out: an abandoned section leaves no
    // FAREAS.BIX.
    EXPECT_TRUE(d.dir.exists("FAREAS.BIX"));
}

// One unrecognised key abandons the section wherever it stands, even with
// no "Tag" before it: the old database stays, the key's line is reported.
TEST(FileEchoTest, AnUnknownKeyAbandonsTheSection) {
    const std::vector<std::vector<std::string>> texts = {
        {kTitle, "Colour=red"},                                   // no record at all
        {kTitle, "Colour=red", "Tag=A"},                          // before the first Tag
        {kTitle, "Tag=A", "Tag=B", "Colour=red"},                 // in the last record
        {kTitle, "Tag=A", "NotUsedA=1", "Tag=B"},                 // a reserved name
        {kTitle, "Tag=A", "Sort by groups=Yes"},                  // a global option
        {kTitle, "Tag=A", "Mask=*"},                              // a key of groups
    };
    for (const auto& t : texts) {
        EchoDir d;
        d.db({Echo("OLD")});
        const std::string fix = d.fix(), idx = d.idx();
        std::string text;
        for (auto& l : t) text += l + "\r\n";
        // A second title closes the echo section, so a bad key in its last record is followed by
        // another section and not by the end of the text.
        text += "[Group]\r\n";
        d.dir.write("KALDUR.INI", text);
        RunResult r = RunIn(d.dir, {"KALDUR.INI", "IMPORT"});
        // The offending line is the first one after the title that does not begin with "Tag"; each
        // text holds exactly one such line.
        const std::string bad = *std::find_if(t.begin() + 1, t.end(), [](auto& l) { return l.rfind("Tag", 0) != 0; });
        const long line = std::find(t.begin(), t.end(), bad) - t.begin() + 1;
        EXPECT_EQ(r.code, 4) << bad;
        EXPECT_NE(r.err.find("KALDUR.INI:" + std::to_string(line) + ": [File echo] "), std::string::npos) << r.err;
        EXPECT_EQ(d.fix(), fix) << bad;
        EXPECT_EQ(d.idx(), idx) << bad;
        // An abandoned section must leave neither its half-built file nor a backup behind.
        EXPECT_FALSE(d.dir.exists("FAREAS.TMP"));
        EXPECT_FALSE(d.dir.exists("FAREAS.BIX"));
    }
}

// Record numbers 0 to 65535 fit the index's 16-bit Offset; one more record
// abandons the section rather than pointing entries at the wrong records.
TEST(FileEchoTest, MoreRecordsThanTheIndexCanNumberAbandonTheSection) {
    for (std::size_t n : {std::size_t{65536}, std::size_t{65537}}) {
        // No systems, to keep the records at 240 bytes: 65536 of them already make a file of about
        // 15.7 million bytes.
        EchoDir d(Cfg(0));
        d.db({Echo("OLD")});
        std::string text = kTitle + "\r\n";
        // The tags count down, so the last record is always T1 and the index order differs from
        // the record order.
        for (std::size_t i = 0; i < n; ++i) text += "Tag=T" + std::to_string(n - i) + "\r\n";
        d.dir.write("KALDUR.INI", text);
        RunResult r = RunIn(d.dir, {"KALDUR.INI", "IMPORT"});
        if (n == 65536) {
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(d.fix().size(), n * 240);
            std::vector<FileMGRidx> idx = d.index();
            ASSERT_EQ(idx.size(), n);
            // The entry is searched for by its Offset because the index is sorted by tag: the last
            // record, T1, is not the last entry.
            auto last = std::max_element(idx.begin(), idx.end(),
                                         [](auto& a, auto& b) { return a.Offset < b.Offset; });
            EXPECT_EQ(int{last->Offset}, 65535);
            EXPECT_EQ(last->Name.view(), "T1");
        } else {
            EXPECT_EQ(r.code, 4);
            EXPECT_NE(r.err.find("KALDUR.INI:65538: [File echo] Tag: more than 65536"), std::string::npos) << r.err;
            EXPECT_EQ(d.fix().size(), 240u);  // the old database
            EXPECT_FALSE(d.dir.exists("FAREAS.TMP"));
        }
    }
}

// Every file operation of an import failing in turn: FAREAS ends wholly old
// or wholly new, never a new record file without its index, and a failure
// always shows in the exit code.
TEST(FileEchoTest, AFailureAnywhereLeavesTheDatabaseWholeOrUnchanged) {
    EchoDir d;
    d.db({Echo("OLD1"), Echo("OLD2")});
    // The tags are in descending order so that the new index lists record 1 before record 0 and
    // depends on the sort having been done.
    d.dir.write("KALDUR.INI", Crlf({kTitle, "Tag=NEW2", "Tag=NEW1"}));
    const std::string oldFix = d.fix(), oldIdx = d.idx();

    RealFs real(d.dir.path().string());
    FaultFs fault(real);
    // Calls the program's main function in this process, since the failing file system has to be
    // handed to it as an object.
    auto run = [&](std::string& err) {
        const char* argv[] = {"tovanik", "KALDUR.INI", "IMPORT"};
        std::ostringstream out, errs;
        int code = TovanikMain(3, argv, fault, out, errs);
        err = errs.str();
        return code;
    };
    std::string err;
    // Operations are numbered from 1, so 0 lets them all succeed. This run supplies the expected
    // new files and the number of operations to go through.
    fault.failAt(0);
    ASSERT_EQ(run(err), 0) << err;
    const std::string newFix = d.fix(), newIdx = d.idx();
    const long ops = fault.count();
    // With a count of zero the loop below would check nothing and still pass.
    ASSERT_GT(ops, 0);

    for (long n = 1; n <= ops; ++n) {
        // The run before may have left the new database, so the old one is put back and the
        // backups are removed; each run then starts from the state in which the operations were
        // counted.
        d.db({Echo("OLD1"), Echo("OLD2")});
        for (const char* f : {"FAREAS.BIX", "FAREAS.BDX"}) std::filesystem::remove(d.dir.file(f));
        fault.failAt(n);
        int code = run(err);
        const std::string op = fault.failedOp();
        const bool isOld = d.fix() == oldFix && d.idx() == oldIdx;
        const bool isNew = d.fix() == newFix && d.idx() == newIdx;
        EXPECT_TRUE(isOld || isNew) << "failing " << op;
        // The exit code and the message are demanded when an operation did fail and the new pair
        // is not in place. A run that ends with both new files is not held to them here.
        if (!op.empty() && !isNew) {
            EXPECT_NE(code, 0) << "failing " << op;
            EXPECT_NE(err, "") << "failing " << op;
        }
        // When the removal itself is what fails, a temporary file may remain; after any other
        // failure none may.
        if (op.rfind("remove", 0) != 0) {
            EXPECT_FALSE(d.dir.exists("FAREAS.TMP")) << "failing " << op;
            EXPECT_FALSE(d.dir.exists("FAREAS.TDX")) << "failing " << op;
        }
    }
}

// SETUP.FIX and the databases never disagree. The main-configuration
// sections are stood in for by setting stAF_CFG as they would leave it; the
// database readers and the commit are the program's own.
TEST(FileEchoTest, DatabasesReadAgainstSettingsThatSetupFixDoesNotGetStayOld) {
    struct Case {
        const char* what;
        // The leading :: is needed because inside a TEST body the plain name Run finds the member
        // function of testing::Test.
        std::function<void(::Run&)> sections;  // what the main-configuration sections did
        bool withEchoes;
        // What must have changed after the commit. Echo records depend on the number of systems
        // and on the addresses, groups on the addresses alone. So a rejected change from 3 to 5
        // systems holds back the echoes but not the groups, while a rejected address holds back
        // both. Without an echo section FAREAS keeps its 267-byte records, and SETUP.FIX must not
        // go to 5.
        bool fareasNew, grpfileNew, setupNew;
    };
    const std::vector<Case> cases = {
        {"more systems, SETUP.FIX rewritten",
         [](::Run& r) { r.stAF_CFG.FEnumSystems = 5; r.SetupChanged = true; }, true, true, true, true},
        {"more systems, but a bad value keeps SETUP.FIX",
         [](::Run& r) { r.stAF_CFG.FEnumSystems = 5; r.SetupChanged = r.BadSetup = true; }, true, false, true, false},
        {"a changed address, but a bad value keeps SETUP.FIX",
         [](::Run& r) { r.stAF_CFG.Aka[2] = Addr(1, 105, 43); r.SetupChanged = r.BadSetup = true; }, true, false, false,
         false},
        {"more systems while the echoes stay",
         [](::Run& r) { r.stAF_CFG.FEnumSystems = 5; r.SetupChanged = true; }, false, false, true, false},
    };
    for (const Case& c : cases) {
        EchoDir d;
        d.db({Echo("OLD")});
        GrpFileMgrRec g{};
        SetP(g.Name, "Old group");
        GrpFileMgrIdx gi = GroupIdx(g, 0);
        WriteDb(d.dir, "GRPFILE", std::vector<GrpFileMgrRec>{g}, sizeof g, std::vector<GrpFileMgrIdx>{gi});
        const std::string oldFix = d.fix(), oldGrp = d.dir.read("GRPFILE.FIX");
        std::string text = c.withEchoes ? "[File echo]\r\nTag=NEW\r\nUse aka=1:105/42\r\n" : "";
        text += "[Group]\r\nGroup=1\r\nName=\"New group\"\r\nUse aka=2:280/1.1\r\n";
        d.dir.write("KALDUR.INI", text);

        RealFs fs(d.dir.path().string());
        std::ostringstream out, err;
        ::Run run(fs, out, err);
        // Both copies start equal to what SETUP.FIX holds; the case then changes stAF_CFG alone,
        // so the two differ by just the settings under test.
        run.stAF_CFG = run.loadedCfg = d.cfg;
        run.mode = kModeImport;
        run.FileNameString = "KALDUR.INI";
        // Has to come before the readers, which build their records from the changed settings.
        c.sections(run);
        auto file = fs.open("KALDUR.INI", OpenMode::Read);
        LineReader in(*file, false);
        ASSERT_TRUE(in.indexTitles());
        run.fpInput = &in;
        using Reader = void (*)(::Run&);
        const std::pair<std::string, Reader> readers[] = {{"File echo", FileEchoIn}, {"Group", GroupsIn}};
        for (const auto& [title, reader] : readers) {
            // The last case has no "[File echo]" title, so its reader must not run at all: running
            // it would stand for an empty section.
            if (!in.seekTitle("[" + title + "]")) continue;
            run.section = title;
            reader(run);
        }
        // The line reader is local to this loop, so the pointer to it is dropped once the readers
        // are done.
        run.fpInput = nullptr;
        run.section.clear();
        const int commit = CommitImport(run, DatabaseCommitRules(), ListChanges);

        // True for the first case only. The last one leaves the echoes old as its text asks, but
        // fails on the settings that could not be written.
        const bool allNew = c.fareasNew == c.withEchoes && c.grpfileNew && c.setupNew;
        EXPECT_EQ(commit == 0 && run.status == 0, allNew) << c.what << "\n" << err.str();
        EXPECT_EQ(d.fix() != oldFix, c.fareasNew) << c.what;
        EXPECT_EQ(d.dir.read("GRPFILE.FIX") != oldGrp, c.grpfileNew) << c.what;
        EXPECT_EQ(d.dir.readSetup().FEnumSystems == 5, c.setupNew && run.stAF_CFG.FEnumSystems == 5) << c.what;
        if (c.fareasNew) {
            // 240 + 5 * 9 = 285 bytes, the size that the rewritten SETUP.FIX now promises.
            EXPECT_EQ(d.fix().size(), FileEchoRecordSize(5)) << c.what;
        }
        if (!allNew) {
            EXPECT_NE(err.str(), "") << c.what;
        }
        EXPECT_FALSE(d.dir.exists("FAREAS.TMP")) << c.what;
    }
}

// --- Round trip ----------------------------------------------------------

// Random databases within the import rules, exported and imported again,
// give back the same files, except what the text does not carry: the
// records come in index order, statistics and the uplink, BBS mask and
// uncarried bits become 0, export systems are packed, a "Use aka" that
// names no address becomes aka matching.
TEST(FileEchoTest, RandomDatabasesRoundTrip) {
    // Includes both ends of the 8-bit count: none gives 240-byte records, 255 gives 240 + 255 * 9
    // = 2535.
    const std::uint8_t systems[] = {0, 1, 3, 10, 255};
    for (unsigned seed = 1; seed <= 40; ++seed) {
        Gen g(seed);
        const std::uint8_t n = systems[g.below(5)];
        KALDURcfg cfg = RandomCfg(g, n);
        EchoDir d(cfg);
        std::vector<FileMGRrec> recs(g.below(25));
        for (FileMGRrec& r : recs) g.echo(r);
        // The index lists some of the records, in any order.
        std::vector<std::uint16_t> order(recs.size());
        std::iota(order.begin(), order.end(), 0);
        std::shuffle(order.begin(), order.end(), std::mt19937(seed));
        // Drops at most a third of the entries, so some records have no index entry. With nine
        // records, 0 to 3 are left out. The export does not see them, and they must be gone from
        // the new files.
        order.resize(order.size() - g.below(static_cast<unsigned>(order.size() / 3 + 1)));
        if (order.empty() && !recs.empty()) order.push_back(0);
        std::vector<FileMGRidx> idx;
        for (std::uint16_t o : order) idx.push_back(EchoIdx(recs[o], o));
        WriteDb(d.dir, "FAREAS", recs, d.recSize(), idx);

        RunResult r = d.exportEchoes();
        ASSERT_EQ(r.code, 0) << r.err;
        r = RunIn(d.dir, {"KALDUR.INI", "IMPORT"});
        ASSERT_EQ(r.code, 0) << "seed " << seed << "\n" << r.err;
        // Nothing in a database within the rules may cause even a warning.
        EXPECT_EQ(r.err, "") << "seed " << seed;

        std::string wantFix;
        std::vector<FileMGRidx> want;
        for (std::size_t p = 0; p < order.size(); ++p) {
            FileMGRrec e{};  // as read: only the first recSize bytes are on disk
            std::memcpy(&e, &recs[order[p]], d.recSize());
            // Kept because NormalEcho clears the statistics and masks Attrib2; the untouched
            // values are put back below.
            const FileMGRrec disk = e;
            NormalEcho(cfg, e, n, -1);
            // What the text does not carry stays as the file has it; the
            // position is the record's new one.
            e.FBoard = static_cast<std::uint16_t>(p);
            e.Attrib2 = disk.Attrib2;
            e.TotalFiles = disk.TotalFiles;
            e.TotalKb = disk.TotalKb;
            e.Byear = disk.Byear;
            e.Bmonth = disk.Bmonth;
            wantFix += Bytes(&e, d.recSize());
            want.push_back(EchoIdx(e, static_cast<std::uint16_t>(p)));
        }
        // A stable sort, because `want` is in the order of the new record numbers and equal tags
        // must stay that way.
        std::stable_sort(want.begin(), want.end(), [&](const FileMGRidx& a, const FileMGRidx& b) {
            if (cfg.SortByGroup && a.Group != b.Group) return a.Group < b.Group;
            // memcmp compares unsigned bytes, which puts code page 437 letters after plain ones.
            // Over the shorter length A and AB are equal, and then the lengths decide: 1 is less
            // than 2, so A comes first.
            int c = std::memcmp(a.Name.s, b.Name.s, std::min(a.Name.len, b.Name.len));
            return c != 0 ? c < 0 : a.Name.len < b.Name.len;
        });
        std::string wantIdx;
        for (const FileMGRidx& e : want) wantIdx += Bytes(&e, sizeof e);
        // An empty result means equal files; otherwise it names the first record and byte that
        // differ, and the seed repeats the run.
        EXPECT_EQ(FirstDiff(d.fix(), wantFix, d.recSize()), "") << "seed " << seed;
        EXPECT_EQ(FirstDiff(d.idx(), wantIdx, sizeof(FileMGRidx)), "") << "seed " << seed;
    }
}
