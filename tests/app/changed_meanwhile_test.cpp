// What an export notes of the files it read, and what an import does with
// a file that changed after the export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "app/fingerprint.h"
#include "app/tovanik.h"
#include "platform/fs.h"
#include "tests/support/fault_fs.h"
#include "sections/database.h"
#include "sections/databases/filefind.h"
#include "store/crc32.h"
#include "tests/support/kaldur_sim.h"
#include "tests/support/sample_dir.h"
#include "tests/support/test_env.h"

namespace {

const Sample& TheSample() {
    static const Sample sample;
    return sample;
}

// The text with `line` (its first occurrence, a whole line) replaced by `with`.
std::string Edited(const std::string& text, const std::string& line, const std::string& with) {
    const std::size_t at = text.find("\r\n" + line + "\r\n");
    if (at == std::string::npos) return "";
    return text.substr(0, at + 2) + with + text.substr(at + 2 + line.size());
}

// The sample directory with what Kaldur changed in it, and its export.
struct Exported {
    TempDir dir;
    SimulatedKaldur kaldur{dir};
    std::string text;
    explicit Exported(const std::function<void(const SimulatedKaldur&)>& before = {}, const char* mask = "-1") {
        dir.copyFrom(TheSample().dir());
        if (before) before(kaldur);
        if (RunIn(dir, {"A.INI", std::string("EXPORT:") + mask}).code == 0) text = dir.read("A.INI");
    }
    RunResult import(const std::string& edited, std::initializer_list<std::string> more = {}) {
        dir.write("A.INI", edited);
        std::vector<std::string> args{"A.INI", "IMPORT"};
        args.insert(args.end(), more);
        return RunIn(dir, args);
    }
};

std::string LineOf(const TempDir& dir, const std::string& name) {
    const std::string bytes = dir.read(name);
    return ExportedLine({name, bytes.size(), Crc32(0, bytes.data(), bytes.size())});
}

// The lines of the information block after "BBS type=", up to its end.
std::vector<std::string> ExportedLines(const std::string& text) {
    std::vector<std::string> out;
    const std::vector<std::string> lines = Lines(text);
    std::size_t i = 0;
    while (i < lines.size() && lines[i].rfind("BBS type=", 0) != 0) ++i;
    for (++i; i < lines.size() && !lines[i].empty(); ++i) out.push_back(lines[i]);
    return out;
}

// One line per file the mask reads, in the order of the groups' bits:
// no line for a database that is missing, none for the BBS's area list.
TEST(ExportedLinesTest, OnePerFileReadInGroupOrder) {
    TempDir dir;
    KALDURcfg cfg{};
    dir.writeSetup(cfg);
    dir.write("NODEFILE.FIX", "");
    dir.write("NODEFILE.IDX", "");
    dir.write("FAREAS.FIX", std::string(10, 'x'));
    dir.write("FAREAS.IDX", "");
    dir.write("FILEAREA.FIX", std::string(8, '\0'));
    // Nodes (bit 10), file echoes (bit 2), hatch (bit 3, missing), areas (bit 11).
    ASSERT_EQ(RunIn(dir, {"K.INI", "EXPORT:" + std::to_string((1 << 10) | (1 << 2) | (1 << 3) | (1 << 11))}).code, 0);
    EXPECT_EQ(ExportedLines(dir.read("K.INI")),
              (std::vector<std::string>{LineOf(dir, "SETUP.FIX"), LineOf(dir, "FAREAS.FIX"), LineOf(dir, "FAREAS.IDX"),
                                        LineOf(dir, "NODEFILE.FIX"), LineOf(dir, "NODEFILE.IDX")}));
    EXPECT_EQ(LineOf(dir, "FAREAS.FIX"), "Exported FAREAS.FIX=10 bytes, CRC-32 8EDF4777");
}

TEST(ExportedLinesTest, ReadsOnlyTheExactForm) {
    struct Case {
        const char* key;
        const char* value;
        bool ok;
    };
    const Case cases[] = {
        {"Exported SETUP.FIX", "17884 bytes, CRC-32 1A2B3C4D", true},
        {"Exported fareas.fix", "0 bytes, CRC-32 00000000", true},
        {"Exported SETUP.FIX", "17884 bytes, CRC-32 1A2B3C4", false},
        {"Exported SETUP.FIX", "17884 bytes, CRC-32 1A2B3C4DE", false},
        {"Exported SETUP.FIX", "17884 bytes, CRC-32 +A2B3C4D", false},
        {"Exported SETUP.FIX", "-1 bytes, CRC-32 1A2B3C4D", false},
        {"Exported SETUP.FIX", "bytes, CRC-32 1A2B3C4D", false},
        {"Exported SETUP.FIX", "17884 bytes CRC-32 1A2B3C4D", false},
        {"Exported SETUP.FIX", "99999999999999999999999 bytes, CRC-32 1A2B3C4D", false},
        {"Exported", "1 bytes, CRC-32 1A2B3C4D", false},
    };
    for (const Case& c : cases) {
        ExportedFile f;
        EXPECT_EQ(ParseExportedLine(c.key, c.value, f), c.ok) << c.key << "=" << c.value;
        if (c.ok) {
            EXPECT_EQ(ExportedLine(f), std::string(c.key).substr(0, 9) + f.name + "=" + c.value);
        }
    }
}

// Kaldur's statistics and the bits no key shows stay as the file has them
// when a record of the text names the record: an unchanged export changes
// nothing, and an edited one changes only what was edited. A new record
// has them zero, and the record's position follows its new place.
TEST(KeptFieldsTest, ARecordOfTheTextKeepsWhatTheTextDoesNotCarry) {
    Exported e([](const SimulatedKaldur& k) {
        k.changeEcho("FNEWS", [](FileMGRrec& r) {
            r.TotalFiles = 7;
            r.TotalKb = 1234;
            r.Byear = 126;
            r.Bmonth = 12;
            r.UplinkNum = 3;
            r.BBSmask = 0x0101;
            r.Attrib2 |= 0x0102;  // bits no key shows
        });
    });
    ASSERT_FALSE(e.text.empty());
    const std::string fixBefore = e.dir.read("FAREAS.FIX");
    RunResult r = e.import(e.text);
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(e.dir.read("FAREAS.FIX"), fixBefore) << "an unchanged export rewrites nothing";

    const std::string desc = "Desc=\"Edited by hand\"";
    std::string edited = Edited(Edited(e.text, "Desc=\"FidoNews, the weekly newsletter of FidoNet\"", desc),
                                "Tag=\"FNEWS\"", "Tag=\"AAFIRST\"\r\n\r\nTag=\"FNEWS\"");
    ASSERT_FALSE(edited.empty());
    FileMGRrec before{};
    ASSERT_TRUE(e.kaldur.echo("FNEWS", before));
    r = e.import(edited);
    EXPECT_EQ(r.code, 0) << r.err;
    FileMGRrec after{}, added{};
    ASSERT_TRUE(e.kaldur.echo("FNEWS", after));
    ASSERT_TRUE(e.kaldur.echo("AAFIRST", added));
    EXPECT_EQ(after.Comment.view(), "Edited by hand");
    EXPECT_EQ(+after.TotalFiles, 7);
    EXPECT_EQ(+after.TotalKb, 1234);
    EXPECT_EQ(+after.Byear, 126);
    EXPECT_EQ(+after.Bmonth, 12);
    EXPECT_EQ(+after.UplinkNum, 3);
    EXPECT_EQ(+after.BBSmask, 0x0101);
    EXPECT_EQ(+after.Attrib2, +before.Attrib2);
    EXPECT_EQ(+after.FBoard, +before.FBoard + 1) << "set by its place, the new record before it";
    EXPECT_EQ(+added.TotalFiles, 0);
    EXPECT_EQ(+added.Attrib2, 0);
    EXPECT_EQ(+added.FBoard, 0);
}

// A field the record's type does not show stays as the disk has it, also
// when the record's file is rewritten for another record.
TEST(KeptFieldsTest, AFieldItsTypeDoesNotShowStays) {
    TempDir dir;
    dir.writeSetup(KALDURcfg{});
    AreaMgrRec a{};
    SetP(a.Comment, "Hudson area");
    a.Btype = 0;  // a board, no path
    a.Board = 5;
    SetP(a.Path, "C:\\OLD\\");
    AreaMgrIdx e{};
    e.Comment = a.Comment;
    dir.write("AREAS.FIX", std::string(reinterpret_cast<const char*>(&a), sizeof a));
    dir.write("AREAS.IDX", std::string(reinterpret_cast<const char*>(&e), sizeof e));
    ASSERT_EQ(RunIn(dir, {"A.INI", "EXPORT:2"}).code, 0);
    std::string text = dir.read("A.INI");
    ASSERT_EQ(text.find("OLD"), std::string::npos) << "not shown";
    const std::size_t at = text.find("Comment=\"Hudson area\"");
    ASSERT_NE(at, std::string::npos);
    dir.write("A.INI", text.insert(at, "Comment=\"Added\"\r\n\r\n"));
    RunResult r = RunIn(dir, {"A.INI", "IMPORT"});
    EXPECT_EQ(r.code, 0) << r.err;
    const std::string fix = dir.read("AREAS.FIX");
    ASSERT_EQ(fix.size(), 2 * sizeof a);
    AreaMgrRec kept{}, added{};
    std::memcpy(&added, fix.data(), sizeof a);
    std::memcpy(&kept, fix.data() + sizeof a, sizeof a);
    EXPECT_EQ(kept.Path.view(), "C:\\OLD\\");
    EXPECT_EQ(+kept.Board, 5);  // a copy: the packed field may lie at an odd address
    EXPECT_EQ(added.Path.view(), "");
}

// The same where the section is read in pieces on several threads: each
// record, and each of several records of one tag in their order, keeps its
// own.
TEST(KeptFieldsTest, KeptAlikeWhenTheSectionIsReadInPieces) {
    TempDir dir;
    KALDURcfg cfg{};
    dir.writeSetup(cfg);
    const std::size_t size = FileEchoRecordSize(0);
    const int n = 3000;
    std::string fix;
    std::vector<std::pair<std::string, int>> order;  // tag, record: index order
    for (int i = 0; i < n; ++i) {
        FileMGRrec r{};
        char tag[16];
        std::snprintf(tag, sizeof tag, i % 100 == 7 ? "DUP" : "ECHO%05d", i);
        SetP(r.Name, tag);
        SetP(r.Comment, "An echo with a description long enough to fill a line");
        r.TotalFiles = static_cast<std::uint16_t>(i + 1);
        fix.append(reinterpret_cast<const char*>(&r), size);
        order.emplace_back(tag, i);
    }
    std::stable_sort(order.begin(), order.end(), [](auto& a, auto& b) { return a.first < b.first; });
    std::string idx;
    for (const auto& [tag, i] : order) {
        FileMGRidx e{};
        SetP(e.Name, tag);
        e.Offset = static_cast<std::uint16_t>(i);
        idx.append(reinterpret_cast<const char*>(&e), sizeof e);
    }
    dir.write("FAREAS.FIX", fix);
    dir.write("FAREAS.IDX", idx);
    ASSERT_EQ(RunIn(dir, {"A.INI", "EXPORT:4"}).code, 0);
    std::string text = dir.read("A.INI");
    // Every description edited, so that the file is rewritten.
    for (std::size_t at; (at = text.find("fill a line")) != std::string::npos;) text.replace(at, 11, "fill a LINE");
    dir.write("A.INI", text);
    ReadingSeam seam;
    seam.pieceThreads = 2;
    RunResult r = RunIn(dir, std::vector<std::string>{"A.INI", "IMPORT"}, &seam);
    const long pieces = seam.piecesKept;
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_GT(pieces, 0);
    const std::string after = dir.read("FAREAS.FIX");
    ASSERT_EQ(after.size(), fix.size());
    for (std::size_t p = 0; p < order.size(); ++p) {
        FileMGRrec rec{};
        std::memcpy(&rec, after.data() + p * size, size);
        ASSERT_EQ(+rec.TotalFiles, order[p].second + 1) << "record " << p << " " << order[p].first;
        ASSERT_EQ(rec.Comment.view(), "An echo with a description long enough to fill a LINE");
    }
}

// What Kaldur changes meanwhile in a file of each kind, and the edit of
// the text in that file's sections elsewhere.
struct Meanwhile {
    const char* name;
    std::vector<std::string> files;  // the unit the import leaves or replaces, the file changed first
    std::function<void(const SimulatedKaldur&)> change;
    const char* line;    // an exported line of that file's sections ...
    const char* edited;  // ... edited by hand
};

std::vector<Meanwhile> MeanwhileCases() {
    return {
        {"a file echo's description by AreaFix",
         {"FAREAS.FIX", "FAREAS.IDX"},
         [](const SimulatedKaldur& k) { k.changeEcho("NODEDIFF", [](FileMGRrec& r) { SetP(r.Comment, "by Kaldur"); }); },
         "Tag=\"FNEWS\"",
         "Tag=\"FNEWS2\""},
        {"a system's sysop by the node manager",
         {"NODEFILE.FIX", "NODEFILE.IDX"},
         [](const SimulatedKaldur& k) {
             k.changeNode(Addr(21, 3, 150), [](NodeMGRrec& r) { SetP(r.Sysop, "Kaldur's Sysop"); });
         },
         "Sysop=\"Pieter Bakker\"",
         "Sysop=\"Pieter B.\""},
        {"the BBS name by the setup program",
         {"SETUP.FIX"},
         [](const SimulatedKaldur& k) { k.changeSetup([](KALDURcfg& c) { SetP(c.BBSname, "By Kaldur"); }); },
         "SysOp=\"Maarten de Wilde\"",
         "SysOp=\"Maarten\""},
    };
}

// A file changed after the export is never replaced by the text's import
// unless FORCE says so: without it the file stays as Kaldur left it (exit
// 4, the message names the file and why); CHECK says the same and changes
// nothing; FORCE imports the text as it is, says which file it overrides,
// and still keeps what the text does not carry.
TEST(ChangedMeanwhileTest, AFileChangedAfterTheExportIsReplacedOnlyWithForce) {
    ASSERT_FALSE(TheSample().text.empty());
    for (const Meanwhile& c : MeanwhileCases()) {
        SCOPED_TRACE(c.name);
        Exported e;
        ASSERT_FALSE(e.text.empty());
        RemoveBases(e.dir.path().string());  // with nothing to merge against, the import refuses
        const std::string edited = Edited(e.text, c.line, c.edited);
        ASSERT_FALSE(edited.empty());
        c.change(e.kaldur);
        e.dir.write("A.INI", edited);
        const auto changed = e.dir.snapshot();

        RunResult check = e.import(edited, {"CHECK"});
        EXPECT_EQ(check.code, 4);
        EXPECT_TRUE(e.dir.snapshot() == changed);
        RunResult r = e.import(edited);
        EXPECT_EQ(r.code, 4);
        EXPECT_TRUE(e.dir.snapshot() == changed) << "nothing replaced, no backup made";
        const std::size_t left = r.err.find(" left unchanged");
        ASSERT_NE(left, std::string::npos) << r.err;
        EXPECT_EQ(check.err, r.err.substr(0, left) + " would be left unchanged" + r.err.substr(left + 15));
        EXPECT_NE(r.err.find(c.files[0] + " ("), std::string::npos) << "the file Kaldur changed is named: " << r.err;
        EXPECT_NE(r.err.find("changed since the export of A.INI"), std::string::npos) << r.err;
        const std::string unit = c.files.size() == 1 ? c.files[0] : c.files[0].substr(0, c.files[0].size() - 4);
        EXPECT_NE(check.out.find(unit + ": rejected, would be left unchanged"), std::string::npos) << check.out;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "no other file refused:\n" << r.err;

        r = e.import(edited, {"FORCE"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_NE(r.err.find("FORCE: the text replaces"), std::string::npos) << r.err;
        EXPECT_NE(e.dir.read(c.files[0]), e.dir.read(c.files[0].substr(0, c.files[0].size() - 3) + "BIX"))
            << "replaced, the changed file kept as the backup";
        // What the text says is now on disk: its export gives the edited text.
        ASSERT_EQ(RunIn(e.dir, {"B.INI", "EXPORT:-1"}).code, 0);
        EXPECT_EQ(WithoutExportedLines(e.dir.read("B.INI")), WithoutExportedLines(edited));
    }
}

// A database read against the new addresses of a SETUP.FIX that is left
// unchanged is left too: the two never part.
TEST(ChangedMeanwhileTest, WhatWasReadAgainstARefusedSetupIsLeftWithIt) {
    Exported e;
    RemoveBases(e.dir.path().string());  // with nothing to merge against, the import refuses
    const std::string edited = Edited(Edited(e.text, "Aka  1=2:280/1410.1", "Aka  1=2:280/1410.2"),
                                      "Sysop=\"Pieter Bakker\"", "Sysop=\"Pieter B.\"");
    ASSERT_FALSE(edited.empty());
    MeanwhileCases()[2].change(e.kaldur);  // the setup program changes SETUP.FIX
    e.dir.write("A.INI", edited);
    const auto before = e.dir.snapshot();
    RunResult r = e.import(edited);
    EXPECT_EQ(r.code, 4);
    EXPECT_TRUE(e.dir.snapshot() == before);
    EXPECT_NE(r.err.find("SETUP.FIX (17884 bytes"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("NODEFILE was read against the network addresses"), std::string::npos) << r.err;
}

// Failing or stopping dead at any file operation of such an import, and
// running it again, never puts the text's file echoes over Kaldur's.
TEST(ChangedMeanwhileTest, AFailureAnywhereNeverReplacesAFileChangedMeanwhile) {
    const Meanwhile c = MeanwhileCases()[0];
    Exported e({}, "4");  // the file echoes alone
    RemoveBases(e.dir.path().string());  // with nothing to merge against, the import refuses
    const std::string edited = Edited(e.text, c.line, c.edited);
    ASSERT_FALSE(edited.empty());
    c.change(e.kaldur);
    e.dir.write("A.INI", edited);
    const std::string fix = e.dir.read("FAREAS.FIX"), idx = e.dir.read("FAREAS.IDX");
    const char* args[] = {"tovanik", "A.INI", "IMPORT"};
    long total;
    {
        RealFs real(e.dir.path().string());
        FaultFs counter(real);
        std::ostringstream o, err;
        ASSERT_EQ(TovanikMain(3, args, counter, o, err), 4);
        total = counter.count();
    }
    for (long n = 1; n <= total; ++n) {
        for (const bool crash : {false, true}) {
            {
                RealFs real(e.dir.path().string());
                FaultFs fs(real);
                crash ? fs.crashAt(n) : fs.failAt(n);
                std::ostringstream o, err;
                TovanikMain(3, args, fs, o, err);
                SCOPED_TRACE((crash ? "stopping at: " : "failing: ") + fs.failedOp());
            }
            EXPECT_EQ(RunIn(e.dir, {"A.INI", "IMPORT"}).code, 4) << "operation " << n;
            ASSERT_EQ(e.dir.read("FAREAS.FIX"), fix) << "operation " << n;
            ASSERT_EQ(e.dir.read("FAREAS.IDX"), idx) << "operation " << n;
        }
    }
}

// A text without "Exported" lines imports as before, over any change.
TEST(ChangedMeanwhileTest, ATextWithoutExportedLinesIsImportedAsItIs) {
    const Meanwhile c = MeanwhileCases()[0];
    Exported e;
    c.change(e.kaldur);
    RunResult r = e.import(WithoutExportedLines(Edited(e.text, c.line, c.edited)));
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.err, "");
    FileMGRrec echo{};
    ASSERT_TRUE(e.kaldur.echo("FNEWS2", echo));
}

}  // namespace
