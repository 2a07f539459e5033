// New file reports: the blocks written from REPORTS.FIX / REPORTS.IDX, the
// records and unsorted index built from the text, and the round trip.
#include "sections/databases/nfreport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "text/support.h"
#include "tests/support/db_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/text_section.h"

namespace {

// An address table of 41 distinct addresses (AKA 40 among them), ten
// export systems per record, and twenty origin lines.
KALDURcfg Config() {
    // The expected strings in the tests rest on this table. PointAkasCfg() supplies the lower
    // entries, so Aka[0] is 2:280/1, Aka[1] is 2:280/1.1 and Aka[39] is 2:280/1.39, and entry 40
    // is set here to an address from another zone. The entries must stay distinct, because import
    // turns an address back into an index and a duplicate could come back as a different number.
    KALDURcfg cfg = PointAkasCfg();
    cfg.Aka[40] = Addr(21, 4, 100);
    for (int i = 0; i < 20; ++i) SetP(cfg.Origin[i], "Nordlicht BBS, line " + std::to_string(i + 1));
    cfg.FEnumSystems = 10;
    return cfg;
}

// Starts from all zero bytes, which matters because the round trip compares whole records with
// memcmp. A field a test leaves alone is therefore known to be 0.
ReportsMgrRec Report() { return Zeroed<ReportsMgrRec>(); }

// REPORTS.FIX holding the records, REPORTS.IDX naming them in `order`
// (record order when empty).
void WriteReports(const TempDir& dir, const std::vector<ReportsMgrRec>& recs, std::vector<std::uint16_t> order = {}) {
    // An empty list means record order, so a caller cannot use it to ask for an index without
    // entries while records exist.
    if (order.empty()) order = FileOrder(recs.size());
    std::vector<ReportsMgrIdx> idx;
    for (std::uint16_t n : order) {
        ReportsMgrIdx e = Zeroed<ReportsMgrIdx>();
        // The index repeats Groups and Inactive from the record it names. A number past the last
        // record would still get an entry, with these two fields left at zero, so the helper never
        // reads outside recs.
        if (n < recs.size()) {
            e.Group = recs[n].Groups;
            e.Inactive = recs[n].Inactive;
        }
        // Offset is a record number counted from 0, not a byte position: the order {2, 0, 1} gives
        // entries with the offsets 2, 0 and 1.
        e.Offset = n;
        idx.push_back(e);
    }
    WriteRecordPair(dir, "REPORTS", recs, idx);
}

std::vector<ReportsMgrRec> ReadReports(const TempDir& dir) { return ReadRecords<ReportsMgrRec>(dir, "REPORTS.FIX"); }

std::vector<ReportsMgrIdx> ReadIndex(const TempDir& dir) { return ReadRecords<ReportsMgrIdx>(dir, "REPORTS.IDX"); }

// The lines of the exported "New file report" section, title included, up
// to the end of the text.
std::vector<std::string> Section(const std::string& text) { return LinesFrom(text, "[New file report]"); }

// Runs the export in the directory and returns the section cut from KALDUR.INI. Exit code and
// messages are handed out only when the caller passes a result, and an absent section shows up as
// an empty vector.
std::vector<std::string> Export(const TempDir& dir, RunResult* result = nullptr) {
    RunResult r = RunIn(dir, {"KALDUR.INI", "EXPORT:64"});
    if (result) *result = r;
    return Section(dir.read("KALDUR.INI"));
}

RunResult Import(const TempDir& dir, std::initializer_list<std::string> section) { return ImportLines(dir, section); }

bool Has(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

TEST(NfReportTest, ExportWritesOneBlockPerRecord) {
    TempDir dir;
    dir.writeSetup(Config());
    ReportsMgrRec r = Report();
    // Group n is bit n % 8 of byte n / 8. 0x2E is 0010 1110, so bits 1, 2, 3 and 5 are set, and
    // the run of three is written as a range: "1..3,5".
    r.Groups.bits[0] = 0x2E;  // groups 1, 2, 3, 5
    r.MsgType = 4;
    SetP(r.Path, "MSG\\FILES");
    SetP(r.Name, "NL.FILES");
    // Board is filled in although format 4 has no Board key, so the exact comparison below also
    // shows that the value is left out.
    r.Board = 9;  // not a Squish key
    r.Aka = 40;
    r.Origin = 3;
    SetP(r.Template, "NEWFILES");
    SetP(r.From, "Kaldur File Processor");
    SetP(r.Too, "All");
    SetP(r.Subject, "New files at \"Nordlicht\"");
    r.Inactive = 1;
    r.Export[0] = {Addr(2, 280, 2), 0x03};
    // The status prints as six places. 0x9D is 0x80 + 0x10 + 0x08 + 0x04 + 0x01: S for 0x01, a
    // dash for the missing 0x02, P for 0x08, N for 0x10 as the message status, P for 0x04 and M
    // for 0x80, hence "S-PNPM". With no message status bit the fourth place is S, as in "SR-S--"
    // for 0x03.
    r.Export[1] = {Addr(2, 280, 3, 7), 0x9D};  // S, P, N, P, M
    r.Extra1[0] = 0x01; r.Extra1[2] = 0xFF;
    // 44 bytes do not fit on one line of the text: 32 go on the first ExtraB line (00 to 1F) and
    // the other 12 on the second (20 to 2B).
    for (int i = 0; i < 44; ++i) r.Extra2[i] = static_cast<std::uint8_t>(i);
    WriteReports(dir, {r});

    RunResult res;
    // The whole section is compared in order, so a moved, added or missing line fails the test.
    // The quotes inside the subject are written as they are, without any escape, and the block
    // ends with an empty line.
    const std::vector<std::string> want = {
        "[New file report]",
        "Groups=1..3,5",
        "Format=(4) Squish",
        "Name=\"MSG\\FILES\"",
        "Echo tag=\"NL.FILES\"",
        "Use Aka=21:4/100",
        "Origin=(3) Nordlicht BBS, line 3",
        "Template=\"NEWFILES\"",
        "From=\"Kaldur File Processor\"",
        "To=\"All\"",
        "Subject=\"New files at \"Nordlicht\"\"",
        "Inactive=Yes",
        ";{Begin export systems}",
        "Export System=2:280/2 SR-S--",
        "Export System=2:280/3.7 S-PNPM",
        ";{End export systems}",
        "ExtraA=0100FF",
        "ExtraB=000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
        "ExtraB=202122232425262728292A2B",
        "",
    };
    EXPECT_EQ(Export(dir, &res), want);
    EXPECT_EQ(res.code, 0) << res.err;
    EXPECT_EQ(res.err, "");
}

// Each message base type writes the location keys it uses, and only those.
TEST(NfReportTest, FormatsWriteTheirLocationKeys) {
    // The three flags tell which of the keys Name, Board and Echo tag the format must write.
    // Format 11 has no name of its own and prints Unknown, yet it keeps its number.
    struct Case { std::uint8_t format; bool name, board, tag; const char* format_line; };
    const Case cases[] = {
        {0, false, true, false, "Format=(0) Hudson"},    {1, false, false, true, "Format=(1) Pkt"},
        {2, false, false, false, "Format=(2) *.MSG"},    {3, false, true, false, "Format=(3) EzyCom"},
        {4, true, false, true, "Format=(4) Squish"},     {5, true, false, false, "Format=(5) Jam"},
        {6, true, false, false, "Format=(6) PCBoard"},   {7, false, true, false, "Format=(7) GoldBase"},
        {8, false, false, false, "Format=(8) WildCat"},  {9, false, false, false, "Format=(9) Internet"},
        {10, false, false, false, "Format=(10) Netmail"}, {11, false, false, false, "Format=(11) Unknown"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format_line);
        TempDir dir;
        dir.writeSetup(Config());
        ReportsMgrRec r = Report();
        r.MsgType = c.format;
        // Path, Board and Name are all filled for every format, so a key that is missing from the
        // text is missing because of the format and not because its field was empty.
        SetP(r.Path, "MSG\\AREA");
        r.Board = 70;
        SetP(r.Name, "TAG");
        WriteReports(dir, {r});
        const std::vector<std::string> lines = Export(dir);
        EXPECT_TRUE(Has(lines, c.format_line));
        // Comparing the result of Has() with the flag checks both directions: a key that is needed
        // must be there, and one the format does not use must not.
        EXPECT_EQ(Has(lines, "Name=\"MSG\\AREA\""), c.name);
        EXPECT_EQ(Has(lines, "Board=70"), c.board);
        EXPECT_EQ(Has(lines, "Echo tag=\"TAG\""), c.tag);
    }
}

// Origin and Use Aka name what their numbers point at; numbers outside the
// tables read nothing outside them.
TEST(NfReportTest, ExportNamesOriginLinesAndAddresses) {
    TempDir dir;
    KALDURcfg cfg = Config();
    cfg.Aka[6] = Addr(0, 280, 6);  // a zone-0 entry has no address
    dir.writeSetup(cfg);
    struct Case { std::uint8_t origin, aka; const char* origin_line; const char* aka_line; };
    // The rows sit on the edges of both tables. Origin 1 and 20 are the first and last lines and
    // 21 is one past them; AKA 40 is the last entry and 41 one past it. An unusable origin keeps
    // its number and says Unknown, while an unusable AKA leaves the value empty.
    const Case cases[] = {
        {0, 0, "Origin=(0) Random Origin Line", "Use Aka=2:280/1"},
        {1, 1, "Origin=(1) Nordlicht BBS, line 1", "Use Aka=2:280/1.1"},
        {20, 40, "Origin=(20) Nordlicht BBS, line 20", "Use Aka=21:4/100"},
        {21, 41, "Origin=(21) Unknown", "Use Aka="},
        {255, 6, "Origin=(255) Unknown", "Use Aka="},
    };
    std::vector<ReportsMgrRec> recs;
    for (const Case& c : cases) {
        ReportsMgrRec r = Report();
        r.Origin = c.origin;
        r.Aka = c.aka;
        recs.push_back(r);
    }
    WriteReports(dir, recs);
    std::vector<std::string> origins, akas;
    for (const std::string& l : Export(dir)) {
        // rfind with start position 0 can match only at the beginning of the line, so this is a
        // prefix test.
        if (l.rfind("Origin=", 0) == 0) origins.push_back(l);
        if (l.rfind("Use Aka=", 0) == 0) akas.push_back(l);
    }
    // The sizes have to agree before the loop below indexes both vectors by case number; ASSERT
    // ends the test here if a line is missing.
    ASSERT_EQ(origins.size(), std::size(cases));
    ASSERT_EQ(akas.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(origins[i], cases[i].origin_line);
        EXPECT_EQ(akas[i], cases[i].aka_line);
    }
}

// Only the first "Number of systems" entries are in use, and empty ones are
// not written.
TEST(NfReportTest, ExportWritesTheSystemsInUse) {
    TempDir dir;
    KALDURcfg cfg = Config();
    // With 3 systems in use only the slots 0 to 2 count. Slot 1 stays empty and must be skipped
    // without ending the list, and the filled slots 3 and 254 must not appear.
    cfg.FEnumSystems = 3;
    dir.writeSetup(cfg);
    ReportsMgrRec r = Report();
    r.Export[0] = {Addr(2, 280, 10), 0x40};
    r.Export[2] = {Addr(2, 280, 12), 0x20};
    r.Export[3] = {Addr(2, 280, 13), 0x10};
    r.Export[254] = {Addr(2, 280, 14), 0x10};
    WriteReports(dir, {r});
    std::vector<std::string> systems;
    for (const std::string& l : Export(dir))
        if (l.rfind("Export System=", 0) == 0) systems.push_back(l);
    EXPECT_EQ(systems, (std::vector<std::string>{"Export System=2:280/10 ---C--", "Export System=2:280/12 ---H--"}));
}

TEST(NfReportTest, ExportFollowsTheIndex) {
    TempDir dir;
    dir.writeSetup(Config());
    std::vector<ReportsMgrRec> recs(3, Report());
    SetP(recs[0].Subject, "first");
    SetP(recs[1].Subject, "second");
    SetP(recs[2].Subject, "third");
    // The index names record 2 first, then 0, then 1, so the blocks must come out as third, first,
    // second. An export that walked REPORTS.FIX directly would print them in file order.
    WriteReports(dir, recs, {2, 0, 1});
    std::vector<std::string> subjects;
    for (const std::string& l : Export(dir))
        if (l.rfind("Subject=", 0) == 0) subjects.push_back(l);
    EXPECT_EQ(subjects, (std::vector<std::string>{"Subject=\"third\"", "Subject=\"first\"", "Subject=\"second\""}));
}

// Neither file: a normal, empty database. One without the other: damaged,
// no section (the next import would wipe the records still there).
TEST(NfReportTest, ExportOfMissingOrDamagedDatabase) {
    {
        TempDir dir;
        dir.writeSetup(Config());
        RunResult res;
        // With neither file there is no section at all, not even a title. The difference matters,
        // because importing a title without blocks empties the database.
        EXPECT_TRUE(Export(dir, &res).empty());
        EXPECT_EQ(res.code, 0) << res.err;
    }
    // Each file is tried alone, so both halves of the pair check are covered. The run must end
    // with code 4, name the database in its message and write no section.
    for (const char* present : {"REPORTS.FIX", "REPORTS.IDX"}) {
        SCOPED_TRACE(present);
        TempDir dir;
        dir.writeSetup(Config());
        dir.write(present, std::string(sizeof(ReportsMgrRec), '\0'));
        RunResult res;
        EXPECT_TRUE(Export(dir, &res).empty());
        EXPECT_EQ(res.code, 4);
        EXPECT_NE(res.err.find("REPORTS"), std::string::npos) << res.err;
    }
}

TEST(NfReportTest, ImportBuildsRecordsInTextOrder) {
    TempDir dir;
    dir.writeSetup(Config());
    // Import rejects a Name that does not exist on disk, so the Squish base named in the text is
    // created first.
    dir.mkdir("MSG");
    dir.write("MSG/FILES", "");
    // Each Groups line opens a new record, even one without a value, so this text gives three. The
    // empty line between blocks has no such role. Key names and Yes are accepted in any letter
    // case, and quotes around a value are optional.
    RunResult res = Import(dir, {
        "[New file report]",
        "Groups=7,9",
        "format=(4) Squish",
        "Name=\"MSG\\FILES\"",
        "Echo tag=nl.files",
        "Board=70000",
        "Use Aka=21:4/100",
        "Origin=(7) whatever the text says",
        "Template=\"newfiles\"",
        "From=\"Kaldur\"",
        "TO=\"All Users\"",
        "Subject=\"  New files  \"",
        "Inactive=yes",
        ";{Begin export systems}",
        "Export System=2:280/2.1 SRPHPM",
        "export system=2:280/3 --PN--",
        ";{End export systems}",
        "ExtraA=0A0B0C",
        "ExtraB=000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
        "ExtraB=202122232425262728292A2B",
        "",
        "Groups=1",
        "Format=(1) Pkt",
        "Use Aka=2:280/1.5",
        "Inactive=No",
        "Export System=2:280/4 S-----",
        "ExtraA=FF",
        "Groups=",
    });
    EXPECT_EQ(res.code, 0) << res.err;
    EXPECT_TRUE(OnlyWarnings(res.err)) << res.err;
    // The temporary file must be gone once the import has succeeded.
    EXPECT_FALSE(dir.exists("REPORTS.TMP"));
    const std::vector<ReportsMgrRec> recs = ReadReports(dir);
    ASSERT_EQ(recs.size(), 3u);

    const ReportsMgrRec& a = recs[0];
    // Group 7 is the top bit of byte 0 and group 9 is bit 1 of byte 1, the reverse of what export
    // does.
    EXPECT_EQ(a.Groups.bits[0], 0x80);
    EXPECT_EQ(a.Groups.bits[1], 0x02);
    EXPECT_EQ(a.Reserved, 0);
    EXPECT_EQ(a.MsgType, 4);
    EXPECT_EQ(a.Path.view(), "MSG\\FILES");
    // The echo tag and the template name are turned to upper case, while From, To and Subject keep
    // their letters and even the spaces at both ends.
    EXPECT_EQ(a.Name.view(), "NL.FILES");
    // 70000 - 65536 = 4464. The unary plus passes the assertion a plain value instead of a
    // reference to the record's own field.
    EXPECT_EQ(+a.Board, 4464);  // low 16 bits of 70000
    EXPECT_EQ(a.Aka, 40);
    // Only the number in parentheses counts; the words after it are ignored.
    EXPECT_EQ(a.Origin, 7);
    EXPECT_EQ(a.Template.view(), "NEWFILES");
    EXPECT_EQ(a.From.view(), "Kaldur");
    EXPECT_EQ(a.Too.view(), "All Users");
    EXPECT_EQ(a.Subject.view(), "  New files  ");
    EXPECT_EQ(a.Inactive, 1);
    EXPECT_TRUE(SameAddress(a.Export[0].Address, Addr(2, 280, 2, 1)));
    // The six letters SRPHPM in their order. H in the fourth place is the message status 0x20, and
    // the two Ps are different bits, 0x08 in the third place and 0x04 in the fifth.
    EXPECT_EQ(a.Export[0].Status, 0x01 | 0x02 | 0x08 | 0x20 | 0x04 | 0x80);
    EXPECT_EQ(a.Export[1].Status, 0x08 | 0x10);
    EXPECT_EQ(+a.Export[2].Address.Zone, 0);
    const std::uint8_t extra1[3] = {0x0A, 0x0B, 0x0C};
    EXPECT_EQ(std::memcmp(a.Extra1, extra1, 3), 0);
    for (int i = 0; i < 44; ++i) EXPECT_EQ(a.Extra2[i], i);

    // The second record starts its export systems and blobs afresh.
    const ReportsMgrRec& b = recs[1];
    EXPECT_EQ(b.Aka, 5);
    EXPECT_EQ(+b.Export[0].Address.Node, 4);
    EXPECT_EQ(+b.Export[1].Address.Zone, 0);
    EXPECT_EQ(b.Extra1[0], 0xFF);
    // Only one byte was given for this record. A 0x0B here would mean that the first record's blob
    // had leaked into it.
    EXPECT_EQ(b.Extra1[1], 0x00);

    // The index copies groups and Inactive and keeps the text's order.
    const std::vector<ReportsMgrIdx> idx = ReadIndex(dir);
    ASSERT_EQ(idx.size(), 3u);
    for (std::uint16_t i = 0; i < 3; ++i) {
        EXPECT_EQ(+idx[i].Offset, i);
        EXPECT_EQ(std::memcmp(&idx[i].Group, &recs[i].Groups, sizeof(GroupSet)), 0);
        EXPECT_EQ(idx[i].Inactive, recs[i].Inactive);
    }
}

TEST(NfReportTest, UseAkaLooksUpTheWholeAddressTable) {
    KALDURcfg cfg = Config();
    // An all-zero slot is put inside the table so that "0:0/0" has something it could wrongly
    // match; the lookup has to pass over it.
    cfg.Aka[12] = Addr(0, 0, 0);
    struct Case { const char* value; std::uint8_t aka; bool warned; };
    // An empty value quietly means AKA 0. An address that is not found also gives 0, but with a
    // warning, and the exit code stays 0 in both cases.
    const Case cases[] = {
        {"", 0, false},
        {"2:280/1", 0, false},
        {"21:4/100", 40, false},    // the last AKA is searched too
        {"2:280/1.39", 39, false},
        {"0:0/0", 0, true},         // an empty slot's form matches no entry
        {"2:280/999", 0, true},     // not an address of this system
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        TempDir dir;
        dir.writeSetup(cfg);
        RunResult res = Import(dir, {"[New file report]", "Groups=1", std::string("Use Aka=") + c.value});
        EXPECT_EQ(res.code, 0) << res.err;
        EXPECT_EQ(!res.err.empty(), c.warned) << res.err;
        const std::vector<ReportsMgrRec> recs = ReadReports(dir);
        ASSERT_EQ(recs.size(), 1u);
        EXPECT_EQ(recs[0].Aka, c.aka);
    }
}

// A message base path that does not exist rejects the whole section: the
// database stays as it was, and the user learns where and why.
TEST(NfReportTest, MissingMessageBasePathKeepsTheDatabase) {
    TempDir dir;
    dir.writeSetup(Config());
    ReportsMgrRec old = Report();
    SetP(old.Subject, "old report");
    WriteReports(dir, {old});
    // Both files are read before the import, so the checks below can demand that not one byte has
    // changed.
    const std::string fix = dir.read("REPORTS.FIX"), idx = dir.read("REPORTS.IDX");

    RunResult res = Import(dir, {
        "[New file report]",
        "Groups=1",
        "Format=(5) Jam",
        "Name=\"MSG\\NOWHERE\"",
        "Subject=\"new\"",
        "Groups=2",
    });
    EXPECT_EQ(res.code, 4);
    EXPECT_NE(res.err.find(":4:"), std::string::npos) << res.err;
    EXPECT_NE(res.err.find("New file report"), std::string::npos) << res.err;
    EXPECT_NE(res.err.find("MSG\\NOWHERE"), std::string::npos) << res.err;
    EXPECT_EQ(dir.read("REPORTS.FIX"), fix);
    EXPECT_EQ(dir.read("REPORTS.IDX"), idx);
    // A rejected import must not leave its half-written work files behind either.
    EXPECT_FALSE(dir.exists("REPORTS.TMP"));
    EXPECT_FALSE(dir.exists("REPORTS.TDX"));
}

TEST(NfReportTest, ImportKeepsAtMost255ExportSystems) {
    TempDir dir;
    dir.writeSetup(Config());
    std::vector<std::string> text = {"[New file report]", "Groups=1"};
    // Nodes are numbered from 1, so system i belongs in slot i - 1: node 255 takes slot 254, the
    // last one, and node 256 has no slot. Config() sets only 10 systems in use, which does not
    // limit what import stores.
    for (int i = 1; i <= 256; ++i) text.push_back("Export System=2:280/" + std::to_string(i) + " ---S--");
    std::string joined;
    for (const std::string& l : text) joined += l + "\r\n";
    dir.write("KALDUR.INI", joined);
    RunResult res = RunIn(dir, {"KALDUR.INI", "IMPORT"});
    EXPECT_EQ(res.code, 0) << res.err;
    EXPECT_NE(res.err.find("Export System"), std::string::npos);  // the 256th is reported
    const std::vector<ReportsMgrRec> recs = ReadReports(dir);
    ASSERT_EQ(recs.size(), 1u);
    // The last slot still holds node 255, so the surplus system was dropped and did not overwrite
    // an earlier one.
    EXPECT_EQ(+recs[0].Export[254].Address.Node, 255);
}

// A section without any block empties the database.
TEST(NfReportTest, ATitleAloneEmptiesTheDatabase) {
    TempDir dir;
    dir.writeSetup(Config());
    // Two records are put there first, so that empty files afterwards prove a removal.
    WriteReports(dir, {Report(), Report()});
    RunResult res = Import(dir, {"[New file report]"});
    EXPECT_EQ(res.code, 0) << res.err;
    EXPECT_EQ(res.err, "");
    EXPECT_EQ(dir.read("REPORTS.FIX"), "");
    EXPECT_EQ(dir.read("REPORTS.IDX"), "");
    EXPECT_TRUE(dir.exists("REPORTS.BIX"));
}

// Random databases within what the text carries come back byte for byte:
// strings padded with zeros, Reserved 0, the export systems packed within
// "Number of systems", location fields only where the format has them,
// addresses of distinct table entries, one message status per system.
TEST(NfReportTest, RandomDatabasesRoundTrip) {
    // The fixed seed makes a failure repeatable with the same standard library. The distribution's
    // algorithm is left to the implementation, so another library may draw other values.
    std::mt19937 rng(8080);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    // Draws a string of 0 to max characters from 0x20 to 0xFE, with 0x7F replaced by a quote so
    // that quotes inside quoted values turn up more often. For fields that import turns to upper
    // case the letters a to z are raised here already, otherwise the record could not come back
    // unchanged.
    auto text = [&](std::size_t max, bool upper) {
        std::string s(static_cast<std::size_t>(pick(0, static_cast<int>(max))), ' ');
        for (char& ch : s) {
            int c = pick(0x20, 0xFE);
            if (c == 0x7F) c = '"';
            if (upper && c >= 'a' && c <= 'z') c -= 32;
            ch = static_cast<char>(c);
        }
        return s;
    };
    // Every path must be empty or exist, or the import would reject the section. The directory and
    // the file behind them are created at the start of each round.
    const char* const paths[] = {"", "MSG\\SQUISH", "MSG\\", "MSG"};
    const std::uint8_t statusBits[] = {0x01, 0x02, 0x08, 0x04, 0x80};
    // The text has one letter for the message status, so exactly one of these values is added. Two
    // of the bits together could not be written and read back.
    const std::uint8_t messageStatus[] = {0x00, 0x10, 0x20, 0x40};

    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        TempDir dir;
        KALDURcfg cfg = Config();
        // The last round allows 255 systems and so can reach the far end of the Export array.
        cfg.FEnumSystems = static_cast<std::uint8_t>(round == 4 ? 255 : 10);
        dir.writeSetup(cfg);
        dir.mkdir("MSG");
        dir.write("MSG/SQUISH", "");

        std::vector<ReportsMgrRec> recs(static_cast<std::size_t>(pick(0, 30)));
        for (ReportsMgrRec& r : recs) {
            r = Report();
            for (auto& b : r.Groups.bits) b = static_cast<std::uint8_t>(pick(0, 255));
            r.Inactive = static_cast<std::uint8_t>(pick(0, 1));
            for (auto& b : r.Extra1) b = static_cast<std::uint8_t>(pick(0, 255));
            for (auto& b : r.Extra2) b = static_cast<std::uint8_t>(pick(0, 255));
            r.Aka = static_cast<std::uint8_t>(pick(0, 40));
            r.Origin = static_cast<std::uint8_t>(pick(0, 255));
            SetP(r.Template, text(8, true));
            SetP(r.From, text(35, false));
            SetP(r.Too, text(35, false));
            SetP(r.Subject, text(72, false));
            r.MsgType = static_cast<std::uint8_t>(pick(0, 12));
            const unsigned f = r.MsgType;
            // Location fields are filled only for formats whose keys carry them. A Board in a Jam
            // record, for example, would not be exported, would come back as 0 and would fail the
            // comparison.
            if (f == 0 || f == 3 || f == 7) r.Board = static_cast<std::uint16_t>(pick(0, 65535));
            if (f == 1 || f == 4) SetP(r.Name, text(40, true));
            if (f == 4 || f == 5 || f == 6) SetP(r.Path, paths[pick(0, 3)]);
            const int systems = pick(0, cfg.FEnumSystems);
            // Systems fill the slots from 0 without gaps, since import packs them that way. The
            // zone is at least 1 because a zone of 0 marks an empty slot.
            for (int i = 0; i < systems; ++i) {
                ExportEntry& e = r.Export[i];
                e.Address = Addr(static_cast<std::uint16_t>(pick(1, 65535)), static_cast<std::uint16_t>(pick(0, 65535)),
                                 static_cast<std::uint16_t>(pick(0, 65535)), static_cast<std::uint16_t>(pick(0, 3) ? 0 : pick(1, 65535)));
                for (std::uint8_t bit : statusBits)
                    if (pick(0, 1)) e.Status |= bit;
                e.Status |= messageStatus[pick(0, 3)];
            }
        }
        WriteReports(dir, recs);
        // The index was written in record order, which is also how import writes it, so its bytes
        // can be compared directly.
        const std::string fix = dir.read("REPORTS.FIX"), idx = dir.read("REPORTS.IDX");

        RunResult res = RunIn(dir, {"KALDUR.INI", "EXPORT:64"});
        ASSERT_EQ(res.code, 0) << res.err;
        res = RunIn(dir, {"KALDUR.INI", "IMPORT"});
        ASSERT_EQ(res.code, 0) << res.err;
        EXPECT_EQ(res.err, "");
        EXPECT_EQ(dir.read("REPORTS.IDX"), idx);
        const std::vector<ReportsMgrRec> back = ReadReports(dir);
        ASSERT_EQ(back.size(), recs.size());
        // memcmp also covers fields that no assertion names, such as Reserved and the unused
        // export slots.
        for (std::size_t i = 0; i < recs.size(); ++i)
            EXPECT_EQ(std::memcmp(&back[i], &recs[i], sizeof(ReportsMgrRec)), 0) << "record " << i;
    }
}

}  // namespace
