/*
 * Runs the program on small node databases and checks both directions: the text written from the
 * setup's defaults and from NODEFILE.FIX / NODEFILE.IDX, and the files rebuilt from that text. The
 * fixture writes a setup file into a temporary directory, a test adds records or text, runs EXPORT
 * or IMPORT there and reads the result back. Defaults live in the setup file and seed each
 * imported system, so the setup has to be written before a run. The last tests check the index
 * order on its own and a random round trip of whole records.
 */
#include "sections/databases/nodemgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "text/support.h"
#include "tests/support/db_fixture.h"
#include "tests/support/random_fields.h"
#include "tests/support/test_env.h"
#include "tests/support/text_section.h"

namespace {

// A main configuration whose 41 addresses are all distinct, with a DOS
// archiver 7 named by its extension.
KALDURcfg BaseCfg() {
    // Everything not set here is zero, including the node defaults, so a test sees only the values
    // it puts in itself. AKA i has node 100 + i, which lets an expected line be read off the
    // index: AKA 40 is 2:280/140.
    KALDURcfg cfg = Zeroed<KALDURcfg>();
    for (int i = 0; i < 41; ++i) cfg.Aka[i] = Addr(2, 280, static_cast<std::uint16_t>(100 + i));
    cfg.FEnumSystems = 10;
    // Archiver numbers count from 1, so slot 6 is archiver 7 and its extension is the name printed
    // after "(7)".
    SetP(cfg.ExternalDOS.Archivers[6].Ext, "RAR");
    return cfg;
}

// A system with only its address set. UseAka is then 0, which means the first AKA and not
// automatic matching; that is -1.
NodeMGRrec Blank(NetAddress aka) {
    NodeMGRrec r = Zeroed<NodeMGRrec>();
    r.Aka = aka;
    return r;
}

// Writes NODEFILE with the records in file order and an index that lists
// them in the same order.
void WriteNodes(const TempDir& dir, const std::vector<NodeMGRrec>& recs) {
    std::vector<NodeMGRidx> idx;
    // Offset is the record's number in NODEFILE.FIX. The entries are not sorted here, so a test
    // that compares the index after an import must pass records that are already in index order.
    for (std::size_t i = 0; i < recs.size(); ++i) idx.push_back({recs[i].Aka, static_cast<std::uint16_t>(i)});
    WriteRecordPair(dir, "NODEFILE", recs, idx);
}

// Money() and Real() convert between double and the six-byte numbers in the records. The tests
// compare the results for exact equality, so they use whole numbers or fractions such as 12.5 that
// binary can hold exactly.
double Money(const Real6& r) { return pasrealtodouble(r); }
Real6 Real(double v) {
    Real6 r;
    DoubleToReal(v, r);
    return r;
}

class NodesTest : public ::testing::Test {
protected:
    // The setup is on disk before each test body runs. A test that changes cfg afterwards has to
    // call writeSetup() again, or the program will still see the old values.
    void SetUp() override { dir.writeSetup(cfg); }
    TempDir dir;
    KALDURcfg cfg = BaseCfg();
};

TEST_F(NodesTest, ExportWritesDefaultsThenEverySystemInIndexOrder) {
    cfg.NodesDef.FileStat = 1;
    cfg.NodesDef.TicFile = 2;
    // A value without a name is still written with its number, as "(9) Unknown", so that the text
    // does not lose it.
    cfg.NodesDef.PackMode = 9;  // outside its table
    cfg.NodesDef.Forward = 1;
    cfg.NodesDef.Groups.bits[0] = 0x0E;
    // The values run from A0 to AF and start again. With 32 bytes to a line the 44 bytes make two
    // Extra lines, the second holding the last 12.
    for (int i = 0; i < 44; ++i) cfg.NodesDef.Extra1[i] = static_cast<std::uint8_t>(0xA0 + i % 16);
    dir.writeSetup(cfg);

    NodeMGRrec a = Blank(Addr(2, 280, 5, 1));
    SetP(a.Sysop, "Anna Berg");
    SetP(a.SystemPath, "OUTBOUND\\HOLD5\\");
    a.ViaNode = Addr(2, 280, 1);
    a.Groups.bits[0] = 0x0E;
    // Bit 0 of the second byte is group 8. Together with 0x0E in the first byte, groups 1 to 3,
    // the line reads "1..3,8".
    a.Groups.bits[1] = 0x01;
    SetP(a.Password, "SECRET");
    SetP(a.MgrPassword, "MGR");
    SetP(a.PKTpassword, "PKT");
    a.UseAka = 40;
    a.FileStat = 2;
    a.AreaMgrStat = 1;
    a.TicFile = 2;
    a.PackMode = 3;
    a.Archiver = 7;
    SetP(a.Internet, "anna@example.org");
    a.EnableInternet = 3;
    // Both mail flags share this byte, and with 3 both are set, so Crash mail and Hold mail each
    // print Yes.
    a.MailStatus = 0x03;
    a.GateWay = 9;
    a.EncodeFREQ = 1;
    a.CopyOther = a.Message = a.RepNewEchos = a.AutoAdd = a.SendTicWFreq = 1;
    a.Billing = 1;
    a.BillGroups.bits[0] = 0x20;
    a.Credit = Real(12.5);
    a.WarnLevel = Real(-3);
    a.SendDay = 15;
    a.SendBill = 1;
    a.AddPercentage = Real(7.25);
    a.MembershipFee = Real(100);
    // BillSent has no line in the expected block. Reserved gets the same number and does have one,
    // "Reserved=(7)".
    a.BillSent = 7;
    a.Reserved = 7;
    for (int i = 0; i < 44; ++i) a.Extra[i] = static_cast<std::uint8_t>(i);

    NodeMGRrec b = Blank(Addr(1, 2, 3));
    b.UseAka = -1;

    // The index lists b first although it is the second record.
    WriteRecords(dir, "NODEFILE.FIX", std::vector<NodeMGRrec>{a, b});
    // Each entry pairs an address with a record number, so 1 stands for b. Export has to follow
    // this order and print 1:2/3 before 2:280/5.1.
    WriteRecords(dir, "NODEFILE.IDX", std::vector<NodeMGRidx>{{b.Aka, 1}, {a.Aka, 0}});

    RunResult r = RunIn(dir, {"KALDUR.INI", "EXPORT:1024"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    const std::string text = dir.read("KALDUR.INI");

    EXPECT_EQ(SectionLines(text, "[Node manager defaults]"),
              (std::vector<std::string>{
                  "Authorized groups=1..3",
                  "File attach status=(1) Hold",
                  "Other mail status=(0) None",
                  "TIC file mode=(2) Advanced TIC file",
                  "Packing mode=(9) Unknown",
                  "Include template file=No",
                  "Send notify list=No",
                  "Forward requests=Yes",
                  "Allow Auto-add=No",
                  "Remote maintenance=No",
                  "Compression type=(0) ZIP",
                  "Extra=A0A1A2A3A4A5A6A7A8A9AAABACADAEAFA0A1A2A3A4A5A6A7A8A9AAABACADAEAF",
                  "Extra=A0A1A2A3A4A5A6A7A8A9AAAB",
                  "",
              }));

    const std::vector<std::string> systems = SectionLines(text, "[Node manager system]");
    // The two mail keys start with a byte above 0x7F. The literal is split after it because a hex
    // escape takes in all hex digits that follow: written in one piece, the C of "Crash" would
    // become part of the escape.
    const std::vector<std::string> blockA = {
        "System=2:280/5.1",
        "Sysop=\"Anna Berg\"",
        "Holding directory=\"OUTBOUND\\HOLD5\\\"",
        "Route via=2:280/1",
        "Authorized groups=1..3,8",
        "Fileecho password=\"SECRET\"",
        "AreaMgr password=\"MGR\"",
        "PKT Password=\"PKT\"",
        "Use Aka=2:280/140",
        "File attach status=(2) Crash",
        "Other mail status=(1) Hold",
        "TIC file mode=(2) Advanced TIC file",
        "Packing mode=(3) TIC + file",
        "Compression type=(7) RAR",
        ";{Internet settings}",
        "Internet Address=\"anna@example.org\"",
        "Send=(3) Mail and files",
        "\xC3" "Crash mail=Yes",
        "\xC0" "Hold mail=Yes",
        "Act as GateWay=(9) Unknown",
        "Encode FREQs=Yes",
        ";{Advanced options}",
        "Inactive=No",
        "Copy other files=Yes",
        "Include template file=Yes",
        "Send notify list=No",
        "Notify new fileechos=Yes",
        "Forward requests=No",
        "Allow Auto-add=Yes",
        "Remote maintenance=No",
        "Send .TIC with Freq=Yes",
        ";{Cost Sharing Options}",
        "Billing=(1) Yes",
        "Bill groups=5",
        "Credit=12.50",
        "Warn level=-3.00",
        "Stop level=0.00",
        "Send on=15",
        "Send bill=(1) Weekly",
        "Add %=7.25",
        "Membership fee=100.00",
        "Reserved=(7)",
        "Extra=000102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F",
        "Extra=202122232425262728292A2B",
        "",
    };
    // Both systems must print the same number of lines, because a key is written even when its
    // value is empty or zero. This is also what allows block b to be checked by position and block
    // a to be cut out by its size.
    ASSERT_EQ(systems.size(), 2 * blockA.size());
    EXPECT_EQ(systems[0], "System=1:2/3");
    EXPECT_EQ(systems[8], "Use Aka=Setup/Aka matching");
    EXPECT_EQ(std::vector<std::string>(systems.begin() + blockA.size(), systems.end()), blockA);
}

TEST_F(NodesTest, ExportNamesEveryUseAkaAndArchiver) {
    cfg.Aka[3] = Addr(0, 280, 3);  // an entry without an address
    dir.writeSetup(cfg);
    // The rows go through the edges of both tables. UseAka 3 is an entry without an address, and
    // 41 and -2 lie outside the table; all three leave the value empty. Archiver 10 prints its
    // number with a blank name, and 11 is past the table and prints Unknown.
    const struct { std::int8_t useAka; std::uint8_t archiver; const char* useAkaLine; const char* arcLine; } cases[] = {
        {-1, 0, "Use Aka=Setup/Aka matching", "Compression type=(0) ZIP"},
        {0, 1, "Use Aka=2:280/100", "Compression type=(1) ARC"},
        {3, 6, "Use Aka=", "Compression type=(6) SQZ"},
        {40, 7, "Use Aka=2:280/140", "Compression type=(7) RAR"},
        {41, 10, "Use Aka=", "Compression type=(10) "},
        {-2, 11, "Use Aka=", "Compression type=(11) Unknown"},
    };
    std::vector<NodeMGRrec> recs;
    for (std::uint16_t i = 0; i < std::size(cases); ++i) {
        recs.push_back(Blank(Addr(2, 280, static_cast<std::uint16_t>(i + 1))));
        recs.back().UseAka = cases[i].useAka;
        recs.back().Archiver = cases[i].archiver;
    }
    WriteNodes(dir, recs);
    ASSERT_EQ(RunIn(dir, {"KALDUR.INI", "EXPORT:1024"}).code, 0);
    std::vector<std::string> lines = Lines(dir.read("KALDUR.INI"));
    std::vector<std::string> useAka, arc;
    // The defaults section has a Compression type line too. Lines are collected only after the
    // systems title, otherwise that one would shift every archiver by a place.
    bool inSystems = false;
    for (const std::string& l : lines) {
        if (l == "[Node manager system]") inSystems = true;
        if (!inSystems) continue;
        if (l.rfind("Use Aka=", 0) == 0) useAka.push_back(l);
        if (l.rfind("Compression type=", 0) == 0) arc.push_back(l);
    }
    ASSERT_EQ(useAka.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(useAka[i], cases[i].useAkaLine);
        EXPECT_EQ(arc[i], cases[i].arcLine);
    }
}

TEST_F(NodesTest, MissingDatabaseWritesDefaultsOnly) {
    RunResult r = RunIn(dir, {"KALDUR.INI", "EXPORT:1024"});
    // Having no database is a normal state, so the run succeeds without a message. The systems
    // section is left out altogether and not written as a bare title.
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.err, "");
    const std::string text = dir.read("KALDUR.INI");
    EXPECT_NE(text.find("[Node manager defaults]"), std::string::npos);
    EXPECT_EQ(text.find("[Node manager system]"), std::string::npos);
}

TEST_F(NodesTest, DamagedDatabaseIsReportedAndNotWritten) {
    // An index without its records would export as an empty section, and
    // the next import would wipe the systems.
    WriteRecords(dir, "NODEFILE.IDX", std::vector<NodeMGRidx>{{Addr(2, 280, 5), 0}});
    RunResult r = RunIn(dir, {"KALDUR.INI", "EXPORT:1024"});
    // The damage costs only the systems section. The defaults come from the setup file and are
    // still written, but the run ends with code 4.
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("[Node manager system] NODEFILE.IDX exists without NODEFILE.FIX"), std::string::npos) << r.err;
    const std::string text = dir.read("KALDUR.INI");
    EXPECT_NE(text.find("[Node manager defaults]"), std::string::npos);
    EXPECT_EQ(text.find("[Node manager system]"), std::string::npos);
}

TEST_F(NodesTest, DefaultsSectionSetsNodesDefAndSeedsNewSystems) {
    // These two values are not given by the text below, so they must still be there after the
    // import: it changes fields in the existing defaults and does not start from a blank record.
    cfg.NodesDef.UseAka = 5;  // not carried by the text
    cfg.NodesDef.Extra1[43] = 0x77;
    dir.writeSetup(cfg);
    // The number in parentheses decides and the words may be missing or wrong: "(5) ZIP" gives
    // archiver 5. The systems come after the defaults and must start from the values just read,
    // since those in the setup file were still zero.
    RunResult r = ImportLines(dir, {
        "[Node manager defaults]",
        "Authorized groups=1,2",
        "file attach status=(3) Direct",
        "Other mail status=(4)",
        "TIC file mode=(1)",
        "Packing mode=(2) Pack ALL files",
        "Include template file=yes",
        "Send notify list=Yes",
        "Forward requests=YES",
        "Allow Auto-add=No",
        "Remote maintenance=Yes",
        "Compression type=(5) ZIP",
        "Extra=0102",
        "Extra=03",
        "[Node manager system]",
        "System=2:280/2",
        "System=2:280/3",
        "Packing mode=(1)",
        "Allow Auto-add=Yes",
    });
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");

    const NodeDefaultsRec def = dir.readSetup().NodesDef;
    EXPECT_EQ(def.Groups.bits[0], 0x06);
    EXPECT_EQ(def.FileStat, 3);
    EXPECT_EQ(def.AreaMgrStat, 4);
    EXPECT_EQ(def.TicFile, 1);
    EXPECT_EQ(def.PackMode, 2);
    // Each of these switches was given as yes, in different letter cases, so the sum is 4 when all
    // of them are stored as 1.
    EXPECT_EQ(def.Message + def.Notify + def.Forward + def.Remote, 4);
    EXPECT_EQ(def.AutoAdd, 0);
    EXPECT_EQ(def.Archiver, 5);
    EXPECT_EQ(def.UseAka, 5);
    // Consecutive Extra lines fill the blob in order; bytes not given stay.
    EXPECT_EQ(def.Extra1[0], 1);
    EXPECT_EQ(def.Extra1[1], 2);
    EXPECT_EQ(def.Extra1[2], 3);
    EXPECT_EQ(def.Extra1[43], 0x77);

    const auto recs = ReadRecords<NodeMGRrec>(dir, "NODEFILE.FIX");
    ASSERT_EQ(recs.size(), 2u);
    // Neither system mentions these fields, so both must hold the new defaults.
    for (const NodeMGRrec& n : recs) {
        EXPECT_EQ(n.Groups.bits[0], 0x06);
        EXPECT_EQ(n.FileStat, 3);
        EXPECT_EQ(n.AreaMgrStat, 4);
        EXPECT_EQ(n.TicFile, 1);
        EXPECT_EQ(n.Message, 1);
        EXPECT_EQ(n.Notify, 1);
        EXPECT_EQ(n.Forward, 1);
        EXPECT_EQ(n.Remote, 1);
        EXPECT_EQ(n.Archiver, 5);
        EXPECT_EQ(n.UseAka, 0);  // the defaults' own UseAka is not copied
    }
    // The first system keeps the default packing mode and Auto-add setting, while the second one's
    // own lines override them for that record alone.
    EXPECT_EQ(recs[0].PackMode, 2);
    EXPECT_EQ(recs[0].AutoAdd, 0);
    EXPECT_EQ(recs[1].PackMode, 1);
    EXPECT_EQ(recs[1].AutoAdd, 1);
}

// One system block per case: the lines after "System=2:280/5" and what the
// record must hold.
TEST_F(NodesTest, ImportLimitsAndResolvesValues) {
    using Check = std::function<void(const NodeMGRrec&)>;
    // Amounts are held within plus and minus 9999999, Add % within 0 and 5000, and text that is no
    // number counts as 0. Send on is first cut to its low 8 bits and then capped at 28: 260
    // becomes 4, but -1 becomes 255 and so 28. A day of 0 is raised to 1 only when Billing is 1.
    // Send bill falls back to 0 for a number out of range or without parentheses.
    const struct Case {
        std::vector<std::string> lines;
        Check check;
    } cases[] = {
        {{"Stop level=99999999"}, [](const NodeMGRrec& n) { EXPECT_EQ(Money(n.StopLevel), 9999999); }},
        {{"Warn level=-99999999"}, [](const NodeMGRrec& n) { EXPECT_EQ(Money(n.WarnLevel), -9999999); }},
        {{"Credit=99999999"}, [](const NodeMGRrec& n) { EXPECT_EQ(Money(n.Credit), 9999999); }},
        // Credit is limited below like every other signed amount.
        {{"Credit=-99999999"}, [](const NodeMGRrec& n) { EXPECT_EQ(Money(n.Credit), -9999999); }},
        {{"Add %=5000.01"}, [](const NodeMGRrec& n) { EXPECT_EQ(Money(n.AddPercentage), 5000); }},
        {{"Add %=-1"}, [](const NodeMGRrec& n) { EXPECT_EQ(Money(n.AddPercentage), 0); }},
        {{"Membership fee=lots"}, [](const NodeMGRrec& n) { EXPECT_EQ(Money(n.MembershipFee), 0); }},
        {{"Membership fee=-12.5"}, [](const NodeMGRrec& n) { EXPECT_EQ(Money(n.MembershipFee), -12.5); }},
        {{"Send on=31"}, [](const NodeMGRrec& n) { EXPECT_EQ(n.SendDay, 28); }},
        {{"Send on=-1"}, [](const NodeMGRrec& n) { EXPECT_EQ(n.SendDay, 28); }},  // low 8 bits: 255
        {{"Send on=260"}, [](const NodeMGRrec& n) { EXPECT_EQ(n.SendDay, 4); }},
        {{"Billing=(1) Yes", "Send on=0"}, [](const NodeMGRrec& n) { EXPECT_EQ(n.SendDay, 1); }},
        {{"Billing=(0) No", "Send on=0"}, [](const NodeMGRrec& n) { EXPECT_EQ(n.SendDay, 0); }},
        {{"Billing=(2) Membership", "Send on=0"}, [](const NodeMGRrec& n) { EXPECT_EQ(n.SendDay, 0); }},
        {{"Send bill=(7) Yearly"}, [](const NodeMGRrec& n) { EXPECT_EQ(n.SendBill, 0); }},
        {{"Send bill=Weekly"}, [](const NodeMGRrec& n) { EXPECT_EQ(n.SendBill, 0); }},
        {{"Send bill=(3) Yearly"}, [](const NodeMGRrec& n) { EXPECT_EQ(n.SendBill, 3); }},
        {{"\xC3" "Crash mail=yes"}, [](const NodeMGRrec& n) { EXPECT_EQ(n.MailStatus, kCrashMail); }},
        // Hold mail takes Yes in any letter case, like every Yes/No key.
        {{"\xC0" "Hold mail=yes"}, [](const NodeMGRrec& n) { EXPECT_EQ(n.MailStatus, kHoldMail); }},
        {{"\xC3" "Crash mail=Yes", "\xC0" "Hold mail=No"},
         [](const NodeMGRrec& n) { EXPECT_EQ(n.MailStatus, kCrashMail); }},
        {{"Use Aka="}, [](const NodeMGRrec& n) { EXPECT_EQ(n.UseAka, -1); }},
        {{"Use Aka=SETUP/AKA MATCHING"}, [](const NodeMGRrec& n) { EXPECT_EQ(n.UseAka, -1); }},
        {{"Use Aka=2:280/100"}, [](const NodeMGRrec& n) { EXPECT_EQ(n.UseAka, 0); }},
        // AKA 40 is the last entry of the table and found like any other.
        {{"Use Aka=2:280/140"}, [](const NodeMGRrec& n) { EXPECT_EQ(n.UseAka, 40); }},
        {{"Use Aka=2:280/999"}, [](const NodeMGRrec& n) { EXPECT_EQ(n.UseAka, -1); }},
        {{}, [](const NodeMGRrec& n) { EXPECT_EQ(n.UseAka, 0); }},
        {{"Compression type=(5) ZIP"}, [](const NodeMGRrec& n) { EXPECT_EQ(n.Archiver, 5); }},
        {{"Compression type=ZIP"}, [](const NodeMGRrec& n) { EXPECT_EQ(n.Archiver, 0); }},
        {{"Fileecho password=secret", "AreaMgr password=\"mgr pw\"", "PKT Password=pkt123456"},
         [](const NodeMGRrec& n) {
             // All three passwords are turned to upper case, with or without quotes around them.
             // The PKT password has room for 8 characters, so the ninth is dropped.
             EXPECT_EQ(n.Password.view(), "SECRET");
             EXPECT_EQ(n.MgrPassword.view(), "MGR PW");
             EXPECT_EQ(n.PKTpassword.view(), "PKT12345");
         }},
        {{"Sysop=\"Anna Maria Berglund-Oestergaard, Uppsala\""},  // 40 characters, 35 kept
         [](const NodeMGRrec& n) { EXPECT_EQ(n.Sysop.view(), "Anna Maria Berglund-Oestergaard, Up"); }},
        {{"Route via=2:280/1.3"}, [](const NodeMGRrec& n) { EXPECT_TRUE(SameAddress(n.ViaNode, Addr(2, 280, 1, 3))); }},
        {{"Route via="}, [](const NodeMGRrec& n) { EXPECT_EQ(+n.ViaNode.Zone, 0); }},
        {{"Reserved=(300)"}, [](const NodeMGRrec& n) { EXPECT_EQ(n.Reserved, 300 & 0xFF); }},
        {{"Act as GateWay=(2)", "Send=(4)", "TIC file mode=(200)"},
         [](const NodeMGRrec& n) {
             EXPECT_EQ(n.GateWay, 2);
             EXPECT_EQ(n.EnableInternet, 4);
             // Numbers with no name of their own are stored as given, the counterpart of export
             // writing them as Unknown.
             EXPECT_EQ(n.TicFile, 200);
         }},
        // The blob fills across lines; a bad pair ends it for the record.
        {{"Extra=01zz02", "Extra=03"},
         [](const NodeMGRrec& n) {
             // The pair 01 is stored and zz stops the reading. Neither the 02 after it nor the 03
             // on the next line is taken, so byte 1 stays 0.
             EXPECT_EQ(n.Extra[0], 1);
             EXPECT_EQ(n.Extra[1], 0);
         }},
    };
    // All cases run in one directory, so each import finds the database left by the case before
    // it. The case without lines follows one that ended with UseAka -1 and still expects 0, which
    // shows that a system is built from the defaults and not from its old record.
    for (const Case& c : cases) {
        std::vector<std::string> text = {"[Node manager system]", "System=2:280/5"};
        text.insert(text.end(), c.lines.begin(), c.lines.end());
        std::string joined;
        for (const std::string& l : text) joined += l + "\r\n";
        dir.write("KALDUR.INI", joined);
        RunResult r = RunIn(dir, {"KALDUR.INI", "IMPORT"});
        // The first line names the case in a failure message. Without it a failed check would not
        // tell which text was imported.
        const std::string label = c.lines.empty() ? "(no line)" : c.lines[0];
        ASSERT_EQ(r.code, 0) << label << "\n" << r.err;
        const auto recs = ReadRecords<NodeMGRrec>(dir, "NODEFILE.FIX");
        ASSERT_EQ(recs.size(), 1u) << label;
        SCOPED_TRACE(label);
        c.check(recs[0]);
    }
}

TEST_F(NodesTest, UnknownUseAkaAddressIsWarned) {
    // The address is well formed but not one of the 41 in the setup. The import goes on and exits
    // with 0, so the warning is the only sign the user gets.
    RunResult r = ImportLines(dir, {"[Node manager system]", "System=2:280/5", "Use Aka=2:280/999"});
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.err.find("Use Aka"), std::string::npos) << r.err;
}

TEST_F(NodesTest, IndexSortsByAddressTextKeepingTies) {
    RunResult r = ImportLines(dir, {
        "[Node manager system]",
        "System=2:280/2",
        "System=2:280/10",
        "System=",           // kept in the record file, not indexed
        "Sysop=\"nobody\"",
        "System=2:280/2",
        "Sysop=\"second\"",
    });
    ASSERT_EQ(r.code, 0) << r.err;
    // Records stay in the order of the text; only the index is sorted. The System line without an
    // address still opens a record, and the Sysop after it belongs to that record.
    const auto recs = ReadRecords<NodeMGRrec>(dir, "NODEFILE.FIX");
    ASSERT_EQ(recs.size(), 4u);
    EXPECT_EQ(+recs[2].Aka.Zone, 0);
    EXPECT_EQ(recs[2].Sysop.view(), "nobody");
    const auto idx = ReadRecords<NodeMGRidx>(dir, "NODEFILE.IDX");
    ASSERT_EQ(idx.size(), 3u);
    // The comparison goes character by character, so '1' comes before '2' and node 10 before node
    // 2. The two systems with the address 2:280/2 are records 0 and 3 and keep that order.
    EXPECT_EQ(+idx[0].Offset, 1);  // 2:280/10.0 sorts before 2:280/2.0
    EXPECT_EQ(+idx[1].Offset, 0);
    EXPECT_EQ(+idx[2].Offset, 3);
    EXPECT_TRUE(SameAddress(idx[0].Aka, Addr(2, 280, 10)));
    // The original files were backed up.
    EXPECT_FALSE(dir.exists("NODEFILE.TMP"));
}

TEST(NodesIndexOrderTest, ComparesAddressTexts) {
    // In ASCII both '.' and '/' come before the digits and ':' comes after them. A shorter node or
    // net therefore sorts before a longer one that begins with it, while a shorter zone sorts
    // after: 20:1/1 comes before 2:1/1.
    const struct { NetAddress a, b; } lessCases[] = {
        {Addr(2, 280, 10), Addr(2, 280, 2)},     // "10." before "2."
        {Addr(20, 1, 1), Addr(2, 1, 1)},         // "20:" before "2::" as ':' follows the digits
        {Addr(2, 28, 1), Addr(2, 280, 1)},       // "28/" before "280"
        {Addr(2, 280, 1), Addr(2, 280, 10)},     // "1." before "10"
        {Addr(2, 280, 1, 0), Addr(2, 280, 1, 5)},
        {Addr(2, 280, 1, 5), Addr(2, 280, 1, 50)},
        {Addr(1, 65535, 65535, 65535), Addr(2, 0, 0, 0)},
    };
    for (const auto& c : lessCases) {
        // Each pair is tested both ways, and below an address is tested against itself. Sorting
        // needs a strict order, and a comparison that also returned true for equal addresses would
        // break it.
        EXPECT_TRUE(NodeIndexLess(c.a, c.b)) << OutputAddress(c.a) << " < " << OutputAddress(c.b);
        EXPECT_FALSE(NodeIndexLess(c.b, c.a)) << OutputAddress(c.b);
    }
    EXPECT_FALSE(NodeIndexLess(Addr(2, 280, 1, 5), Addr(2, 280, 1, 5)));
}

// Random systems within the import rules survive export and import byte for
// byte, BillSent too, which the text does not carry: each system keeps it
// from the file, systems of one address in their order.
TEST_F(NodesTest, RandomDatabaseRoundTrips) {
    RandomFields rnd(20240607);
    auto bytes = [&](std::uint8_t* p, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(rnd.between(0, 255));
    };
    // Export writes amounts with two decimals, so only whole cents can come back unchanged. The
    // widest range used, 999999900 cents, is 9999999.00, exactly the limit that import allows.
    auto cents = [&](int lo, int hi) { return Real(rnd.between(lo, hi) / 100.0); };
    auto address = [&](int zoneLo) {
        // The callers pass 1 as the lowest zone, because a system with zone 0 is not entered in
        // the index. Zones of one and two digits and nodes of one to three make the text order
        // differ from the numeric one.
        return Addr(static_cast<std::uint16_t>(rnd.between(zoneLo, 40)),
                    static_cast<std::uint16_t>(rnd.between(0, 65535)),
                    static_cast<std::uint16_t>(rnd.between(0, 999)),
                    static_cast<std::uint16_t>(rnd.between(0, 1) ? rnd.between(0, 9) : 0));
    };

    for (int round = 0; round < 4; ++round) {
        std::vector<NodeMGRrec> recs;
        const int n = rnd.between(1, 40);
        for (int i = 0; i < n; ++i) {
            NodeMGRrec r = Blank(address(1));
            // About one system in six repeats the first one's address, which tests that ties keep
            // their order and that each of them gets its own BillSent back.
            if (i > 0 && rnd.between(0, 5) == 0) r.Aka = recs[0].Aka;  // duplicate addresses keep their order
            rnd.printable(r.Sysop, false);
            // The flag is true for the three passwords, which import turns to upper case, and
            // false for the texts whose letters it keeps.
            rnd.printable(r.Password, true);
            rnd.printable(r.MgrPassword, true);
            rnd.printable(r.PKTpassword, true);
            rnd.printable(r.SystemPath, false);
            rnd.printable(r.Internet, false);
            bytes(r.Groups.bits, 32);
            bytes(r.BillGroups.bits, 32);
            bytes(r.Extra, 44);
            // These fields travel as a number in parentheses, so any byte value survives, with or
            // without a name.
            for (std::uint8_t* f : {&r.Reserved, &r.FileStat, &r.AreaMgrStat, &r.TicFile, &r.Archiver,
                                    &r.PackMode, &r.Billing, &r.EnableInternet, &r.GateWay})
                *f = static_cast<std::uint8_t>(rnd.between(0, 255));
            // These fields are written as Yes or No, so no value other than 0 and 1 could be
            // restored.
            for (std::uint8_t* f : {&r.Inactive, &r.RepNewEchos, &r.CopyOther, &r.SendTicWFreq, &r.Message,
                                    &r.Notify, &r.Forward, &r.AutoAdd, &r.Remote, &r.EncodeFREQ})
                *f = static_cast<std::uint8_t>(rnd.between(0, 1));
            // Only -1 to 40 can be written in a form that leads back to the same number. A value
            // outside the range would be printed as empty and read as -1.
            r.UseAka = static_cast<std::int8_t>(rnd.between(-1, 40));
            if (rnd.between(0, 1)) r.ViaNode = address(1);
            r.Credit = cents(-999999900, 999999900);
            r.WarnLevel = cents(-999999900, 999999900);
            r.StopLevel = cents(-999999900, 999999900);
            r.MembershipFee = cents(-999999900, 999999900);
            r.AddPercentage = cents(0, 500000);
            r.SendBill = static_cast<std::uint8_t>(rnd.between(0, 3));
            // Billing has to be set before this line. With Billing 1 a day of 0 would be raised to
            // 1 on import, so the range then starts at 1; the upper end is the cap of 28.
            r.SendDay = static_cast<std::uint8_t>(rnd.between(r.Billing == 1 ? 1 : 0, 28));
            r.MailStatus = static_cast<std::uint8_t>(rnd.between(0, 3));
            // BillSent is never 0 here, so a system that lost it during the import could not pass
            // unnoticed.
            r.BillSent = static_cast<std::uint16_t>(rnd.between(1, 65535));
            recs.push_back(r);
        }
        // The record file in index order, the order an import writes.
        auto key = [](const NetAddress& a) {
            // The longest text, four numbers of five digits with three separators, takes 23
            // characters and the closing zero, so it fits.
            char buf[32];
            std::snprintf(buf, sizeof buf, "%u:%u/%u.%u", a.Zone, a.Net, a.Node, a.Point);
            return std::string(buf);
        };
        // Export follows the index and import stores records in the order of the text. Only
        // records that are already sorted by address text come back in the same places. The sort
        // must be stable, so that systems with the same address stay as import will leave them.
        std::stable_sort(recs.begin(), recs.end(),
                         [&](const NodeMGRrec& a, const NodeMGRrec& b) { return key(a.Aka) < key(b.Aka); });
        WriteNodes(dir, recs);
        const std::string idxBefore = dir.read("NODEFILE.IDX");

        RunResult e = RunIn(dir, {"KALDUR.INI", "EXPORT:1024"});
        ASSERT_EQ(e.code, 0) << e.err;
        // The database from before the export is still in place, and it has to be: BillSent is
        // taken from it. Deleting NODEFILE between the two runs would lose the field.
        RunResult i = RunIn(dir, {"KALDUR.INI", "IMPORT"});
        ASSERT_EQ(i.code, 0) << i.err;
        EXPECT_EQ(WithoutSameKeyWarnings(i.err), "");

        const auto after = ReadRecords<NodeMGRrec>(dir, "NODEFILE.FIX");
        ASSERT_EQ(after.size(), recs.size());
        // The whole record is compared, so an unset byte counts too; Blank() made those zero.
        for (std::size_t k = 0; k < recs.size(); ++k)
            EXPECT_EQ(std::memcmp(&after[k], &recs[k], sizeof(NodeMGRrec)), 0) << "round " << round << " record " << k;
        EXPECT_EQ(dir.read("NODEFILE.IDX"), idxBefore) << "round " << round;
        const KALDURcfg setup = dir.readSetup();
        // The text also carries the defaults section, so the import stores the defaults again. The
        // setup must come out exactly as it was.
        EXPECT_EQ(std::memcmp(&setup, &cfg, sizeof cfg), 0);
    }
}

}  // namespace
