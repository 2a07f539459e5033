#include "sections/databases/magic.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "text/support.h"
#include "tests/support/db_fixture.h"
#include "tests/support/random_fields.h"
#include "tests/support/test_env.h"

namespace {

// Attrib holds the type number that decides which keys export writes for the record.
MagicFileMgrRec Blank(std::uint8_t type, const std::string& mask) {
    MagicFileMgrRec r = Zeroed<MagicFileMgrRec>();
    r.Attrib = type;
    SetP(r.FileMask, mask);
    return r;
}

// Writes MGICFILE with an index that lists the records in file order.
void WriteMagic(const TempDir& dir, const std::vector<MagicFileMgrRec>& recs) {
    std::vector<MagicMGRidx> idx;
    for (std::size_t i = 0; i < recs.size(); ++i) {
        MagicMGRidx e = Zeroed<MagicMGRidx>();
        // The entry repeats the mask and type of its record and gives the record's number, counted
        // from 0, as Offset.
        e.FileMask = recs[i].FileMask;
        e.Attrib = recs[i].Attrib;
        e.Offset = static_cast<std::uint16_t>(i);
        idx.push_back(e);
    }
    WriteRecordPair(dir, "MGICFILE", recs, idx);
}

// The blocks of the "Magic filename" section, each without its Extra lines
// and the empty line that ends it.
std::vector<std::vector<std::string>> Blocks(const std::string& text) {
    std::vector<std::vector<std::string>> blocks;
    std::vector<std::string> cur;
    bool in = false;
    for (const std::string& l : Lines(text)) {
        // Nothing switches the flag off again, so the lines up to the end of the text count as
        // part of this section.
        if (l == "[Magic filename]") { in = true; continue; }
        if (!in) continue;
        if (l.rfind("Extra=", 0) == 0) continue;
        // A block is stored when its closing empty line arrives; lines after the last empty line
        // would not be returned.
        if (l.empty()) { blocks.push_back(cur); cur.clear(); continue; }
        cur.push_back(l);
    }
    return blocks;
}

class MagicTest : public ::testing::Test {
protected:
    void SetUp() override {
        cfg = Zeroed<KALDURcfg>();
        // With this value slots 0 to 9 of Export are in use.
        cfg.FEnumSystems = 10;
        dir.writeSetup(cfg);
        // Import rejects a Directory that does not exist, so FILES has to be there for the tests
        // that name it.
        dir.mkdir("FILES");
    }
    RunResult Import(std::initializer_list<std::string> lines) { return ImportLines(dir, lines); }
    std::vector<MagicFileMgrRec> Records() { return ReadRecords<MagicFileMgrRec>(dir, "MGICFILE.FIX"); }
    TempDir dir;
    KALDURcfg cfg;
};

TEST_F(MagicTest, EachTypeExportsItsOwnKeys) {
    struct Case { MagicFileMgrRec rec; std::vector<std::string> block; };
    std::vector<Case> cases;

    MagicFileMgrRec adopt = Blank(1, "*.NDL");
    SetP(adopt.FromArea, "NODEDIFF");
    SetP(adopt.ToArea, "NODELIST");
    SetP(adopt.Command, "never written for this type");
    cases.push_back({adopt, {"File mask=\"*.NDL\"", "From area=\"NODEDIFF\"", "Type=(1) AdoptFile",
                             "To area=\"NODELIST\""}});

    MagicFileMgrRec exec = Blank(2, "*.ZIP");
    SetP(exec.FromArea, "PCTOOLS");
    SetP(exec.Command, "unzip -t");
    exec.NewTask = 2;
    cases.push_back({exec, {"File mask=\"*.ZIP\"", "From area=\"PCTOOLS\"", "Type=(2) ExecCommand",
                            "Command=\"unzip -t\"", "New task=(2) Background"}});

    MagicFileMgrRec keep = Blank(9, "FILES.BBS");
    keep.KeepNum = -1;
    cases.push_back({keep, {"File mask=\"FILES.BBS\"", "From area=\"\"", "Type=(9) KeepNum", "Keep #=-1"}});

    MagicFileMgrRec hatch = Blank(10, "WEEKLY.TXT");
    hatch.Days = 0x41;
    cases.push_back({hatch, {"File mask=\"WEEKLY.TXT\"", "From area=\"\"", "Type=(10) HatchNew", "Days=S-----S"}});

    // A pick-up has no source area; only the systems within "Number of
    // systems" are written, empty entries left out.
    MagicFileMgrRec pick = Blank(11, "NODELIST.*");
    SetP(pick.FromArea, "NOT WRITTEN");
    SetP(pick.Directory, "FILES\\NODELIST");
    pick.Export[0] = {Addr(2, 280, 5), 0x40};
    // 0x13 is 0x10 + 0x02 + 0x01, which gives N, R and S: SR-N--. Slot 1 before it stays zeroed
    // and is left out.
    pick.Export[2] = {Addr(2, 280, 6, 1), 0x13};
    // Index 10 is the eleventh slot, one past the ten in use.
    pick.Export[10] = {Addr(2, 280, 7), 0x00};
    cases.push_back({pick, {"File mask=\"NODELIST.*\"", "Type=(11) PickUpFile", "Directory=\"FILES\\NODELIST\"",
                            ";{Begin export systems}", "Export System=2:280/5 ---C--",
                            "Export System=2:280/6.1 SR-N--", ";{End export systems}"}});

    // A service request keeps its password in the mask, its alias in the
    // source area.
    MagicFileMgrRec service = Blank(15, "SECRET");
    SetP(service.FromArea, "FILES");
    SetP(service.Command, "SENDLIST.CMD");
    SetP(service.Directory, "SERVICE");
    cases.push_back({service, {"Password=\"SECRET\"", "Alias=\"FILES\"", "Command=\"SENDLIST.CMD\"",
                               "Type=(15) ServiceReq", "Directory=\"SERVICE\""}});

    // A type number without a name is written as Unknown, with the mask and source area alone; its
    // Directory is dropped.
    MagicFileMgrRec odd = Blank(20, "ODD");
    SetP(odd.Directory, "never written");
    cases.push_back({odd, {"File mask=\"ODD\"", "From area=\"\"", "Type=(20) Unknown"}});

    std::vector<MagicFileMgrRec> recs;
    for (const Case& c : cases) recs.push_back(c.rec);
    // Byte 39 is the last of the 40. At 32 bytes a line it lands at the end of the second Extra
    // line, after seven zero bytes, which are the 14 zeros looked for below.
    recs[0].Extra[39] = 0xAB;
    WriteMagic(dir, recs);

    RunResult r = RunIn(dir, {"KALDUR.INI", "EXPORT:16"});
    ASSERT_EQ(r.code, 0) << r.err;
    const std::string text = dir.read("KALDUR.INI");
    const auto blocks = Blocks(text);
    // Stops the test on a different number of blocks, since the loop below uses one index for both
    // lists.
    ASSERT_EQ(blocks.size(), cases.size());
    for (std::size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(blocks[i], cases[i].block) << "case " << i;
    // Every block ends with its 40 reserved bytes on two lines.
    EXPECT_NE(text.find("\r\nExtra=" + std::string(64, '0') + "\r\nExtra=" + std::string(14, '0') + "AB\r\n\r\n"),
              std::string::npos);
}

TEST_F(MagicTest, ImportBuildsEachRecordFromItsBlock) {
    // File mask and Password each open a record, also with an empty value, so these lines give
    // four: b*.zip, A*.ZIP, a*.zip and one without a mask.
    RunResult r = Import({
        "[Magic filename]",
        "File mask=b*.zip",
        "From area=pctools",
        "To area=\"pc tools\"",
        "Type=(3) ForwardTo",
        "Export System=2:280/5 SRPCPM",
        "Export System=2:280/6.2 ---h--",
        "Keep #=-5",
        "Days=-M-W-F-",
        "New task=(7)",
        "File mask=A*.ZIP",
        "Export System=1:1/1 ---N--",
        "Export System=1:1/2",
        "Keep #=150",
        "Days=smtwtfs",
        "Extra=0102030405060708090A0B0C0D0E0F101112131415161718191A1B1C1D1E1F20",
        "Extra=2122232425262728",
        "Extra=FFFF",
        "Password=a*.zip",
        "Alias=files",
        "Keep #=-1",
        "File mask=",
        "Command=\"run.cmd\"",
    });
    ASSERT_EQ(r.code, 0) << r.err;
    const auto recs = Records();
    ASSERT_EQ(recs.size(), 4u);

    const MagicFileMgrRec& b = recs[0];
    EXPECT_EQ(b.FileMask.view(), "b*.zip");  // letter case kept
    EXPECT_EQ(b.FromArea.view(), "PCTOOLS");
    EXPECT_EQ(b.ToArea.view(), "PC TOOLS");
    EXPECT_EQ(b.Attrib, 3);
    // Keep # has to lie between -1 and 99: -5 becomes 0 here, 150 becomes 99 in the next record,
    // and -1 stays as it is in the third.
    EXPECT_EQ(b.KeepNum, 0);
    // -M-W-F- sets bits 1, 3 and 5: 0x02 + 0x08 + 0x20 = 0x2A.
    EXPECT_EQ(b.Days, 0x2A);
    EXPECT_EQ(b.NewTask, 7);
    // Only the message status of an export system is kept.
    EXPECT_TRUE(SameAddress(b.Export[0].Address, Addr(2, 280, 5)));
    EXPECT_EQ(b.Export[0].Status, 0x40);
    EXPECT_TRUE(SameAddress(b.Export[1].Address, Addr(2, 280, 6, 2)));
    EXPECT_EQ(b.Export[1].Status, 0x20);
    // Zone 0 marks an unused slot, so nothing follows the two systems given.
    EXPECT_EQ(+b.Export[2].Address.Zone, 0);

    const MagicFileMgrRec& a = recs[1];
    // This block has no Type line, so the zero of a fresh record stays.
    EXPECT_EQ(a.Attrib, 0);
    EXPECT_EQ(a.KeepNum, 99);
    EXPECT_EQ(a.Days, 0x80);
    EXPECT_TRUE(SameAddress(a.Export[0].Address, Addr(1, 1, 1)));
    EXPECT_EQ(a.Export[0].Status, 0x10);
    EXPECT_TRUE(SameAddress(a.Export[1].Address, Addr(1, 1, 2)));
    EXPECT_EQ(a.Export[1].Status, 0x00);
    for (int i = 0; i < 40; ++i) EXPECT_EQ(a.Extra[i], i + 1) << i;  // the third line is past the 40 bytes

    EXPECT_EQ(recs[2].FileMask.view(), "a*.zip");
    EXPECT_EQ(recs[2].FromArea.view(), "FILES");
    EXPECT_EQ(recs[2].KeepNum, -1);
    EXPECT_EQ(recs[3].Command.view(), "run.cmd");

    // Indexed by mask, byte order; the record without a mask has no entry.
    const auto idx = ReadRecords<MagicMGRidx>(dir, "MGICFILE.IDX");
    ASSERT_EQ(idx.size(), 3u);
    EXPECT_EQ(idx[0].FileMask.view(), "A*.ZIP");
    EXPECT_EQ(+idx[0].Offset, 1);
    EXPECT_EQ(idx[1].FileMask.view(), "a*.zip");
    EXPECT_EQ(+idx[1].Offset, 2);
    EXPECT_EQ(idx[2].FileMask.view(), "b*.zip");
    EXPECT_EQ(+idx[2].Offset, 0);
    EXPECT_EQ(idx[2].Attrib, 3);
}

TEST_F(MagicTest, MissingDirectoryRejectsTheSection) {
    MagicFileMgrRec old = Blank(6, "OLD.TXT");
    // The old pair differs from the import text, so a partial or complete rewrite would show in
    // the byte comparison.
    WriteMagic(dir, {old});
    const std::string fixBefore = dir.read("MGICFILE.FIX"), idxBefore = dir.read("MGICFILE.IDX");

    RunResult r = Import({
        "[Magic filename]",
        "File mask=*.TXT",
        "Type=(6) OtherPath",
        "Directory=\"FILES\\\"",  // exists
        "File mask=*.DOC",
        "Directory=",            // empty passes
        "File mask=*.PDF",
        "Directory=NOWHERE\\",
        "File mask=*.XYZ",
    });
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("KALDUR.INI:8:"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("Directory: NOWHERE\\ does not exist; MGICFILE left unchanged"), std::string::npos) << r.err;
    EXPECT_EQ(dir.read("MGICFILE.FIX"), fixBefore);
    EXPECT_EQ(dir.read("MGICFILE.IDX"), idxBefore);
    // A rejected section leaves neither a temporary file nor a backup behind.
    EXPECT_FALSE(dir.exists("MGICFILE.TMP"));
    EXPECT_FALSE(dir.exists("MGICFILE.BIX"));
}

// Random magic filenames within the import rules come back byte for byte:
// each type carries only the fields of its block, days other than 0x7F,
// systems packed within "Number of systems" with only a message status.
TEST_F(MagicTest, RandomDatabaseRoundTrips) {
    RandomFields rnd(4711);
    // Import accepts an empty path, or the directory made in SetUp with or without its backslash.
    // A path that does not exist would reject the whole section.
    const char* const dirs[] = {"", "FILES", "FILES\\"};
    const std::uint8_t statuses[] = {0x00, 0x10, 0x20, 0x40};

    for (int round = 0; round < 4; ++round) {
        std::vector<MagicFileMgrRec> recs;
        const int n = rnd.between(1, 30);
        for (int i = 0; i < n; ++i) {
            // About a quarter of the records get a type from 16 to 255, which has no keys of its
            // own; the rest spread over 0 to 15.
            const int type = rnd.between(0, 3) == 0 ? rnd.between(16, 255) : rnd.between(0, 15);
            MagicFileMgrRec r = Blank(static_cast<std::uint8_t>(type), "");
            // An empty mask would get no index entry on import, while WriteMagic gives one to each
            // record.
            rnd.printable(r.FileMask, false, 1);
            for (auto& b : r.Extra) b = static_cast<std::uint8_t>(rnd.between(0, 255));
            // Type 11 exports no From area, so a value there would be lost on the way.
            if (type != 11) rnd.printable(r.FromArea, true);
            // Each case fills what export writes for that type and nothing more, as other fields
            // would come back as zero. The fall-throughs share steps: 15 adds a Command to the
            // Directory of 6, 8 and 12, and 11 adds a Directory to the systems of 3.
            switch (type) {
            case 1: case 4: rnd.printable(r.ToArea, true); break;
            case 2:
                rnd.printable(r.Command, false);
                r.NewTask = static_cast<std::uint8_t>(rnd.between(0, 255));
                break;
            case 15: rnd.printable(r.Command, false); [[fallthrough]];
            case 6: case 8: case 12: SetP(r.Directory, dirs[rnd.between(0, 2)]); break;
            case 9: r.KeepNum = static_cast<std::int8_t>(rnd.between(-1, 99)); break;
            case 10: r.Days = rnd.between(0, 3) == 0 ? 0x80 : static_cast<std::uint8_t>(rnd.between(0, 0x7E)); break;
            case 11: SetP(r.Directory, dirs[rnd.between(0, 2)]); [[fallthrough]];
            case 3: {
                const int systems = rnd.between(0, cfg.FEnumSystems);
                // Slots are filled from 0 without gaps and with zones from 1 up, because export
                // skips an empty slot and import packs what it reads to the front.
                for (int k = 0; k < systems; ++k)
                    r.Export[k] = {Addr(static_cast<std::uint16_t>(rnd.between(1, 6)), static_cast<std::uint16_t>(rnd.between(0, 65535)),
                                        static_cast<std::uint16_t>(rnd.between(0, 65535)),
                                        static_cast<std::uint16_t>(rnd.between(0, 1) ? rnd.between(1, 99) : 0)),
                                   statuses[rnd.between(0, 3)]};
                break;
            }
            default: break;
            }
            recs.push_back(r);
        }
        // Import keeps the records in text order, which is index order after the export, so the
        // file has to be sorted by mask first. Equal masks stay in the order they were made.
        std::stable_sort(recs.begin(), recs.end(), [](const MagicFileMgrRec& a, const MagicFileMgrRec& b) {
            return a.FileMask.view() < b.FileMask.view();
        });
        WriteMagic(dir, recs);
        const std::string fix = dir.read("MGICFILE.FIX"), idx = dir.read("MGICFILE.IDX");

        RunResult e = RunIn(dir, {"KALDUR.INI", "EXPORT:16"});
        ASSERT_EQ(e.code, 0) << e.err;
        RunResult i = RunIn(dir, {"KALDUR.INI", "IMPORT"});
        ASSERT_EQ(i.code, 0) << i.err;
        EXPECT_EQ(i.err, "");
        const auto after = Records();
        ASSERT_EQ(after.size(), recs.size());
        // Records are compared one at a time so that a failure names the round, the record and its
        // type.
        for (std::size_t k = 0; k < recs.size(); ++k)
            EXPECT_EQ(std::memcmp(&after[k], &recs[k], sizeof(MagicFileMgrRec)), 0)
                << "round " << round << " record " << k << " type " << int(recs[k].Attrib);
        EXPECT_EQ(dir.read("MGICFILE.IDX"), idx) << "round " << round;
    }
}

}  // namespace
