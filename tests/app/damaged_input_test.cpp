// Damaged inputs end to end: each gives a clear message or its documented
// result, never a crash, and no Kaldur file changes except those whose
// sections an import accepted.
#include <gtest/gtest.h>

#include "sections/databases/bbsnfrpt.h"
#include "tests/support/test_env.h"

namespace {

std::string Bytes(const void* p, std::size_t n) { return std::string(static_cast<const char*>(p), n); }

NewFileMgrRec Report(const char* comment, std::uint16_t area) {
    NewFileMgrRec r{};
    SetP(r.Comment, comment);
    r.FileBrd = area;
    return r;
}

std::string Areas(int n, std::size_t extra = 0) {
    std::string b(sizeof(FileAreaHeader), '\0');
    for (int i = 1; i <= n; ++i) {
        FileAreaRecord r{};
        r.Fbrd = static_cast<std::uint16_t>(i);
        SetP(r.Name, "Area " + std::to_string(i));
        b += Bytes(&r, sizeof r);
    }
    return b + std::string(extra, '\x01');
}

TEST(DamagedInputTest, KaldurFiles) {
    {   // A truncated SETUP.FIX loads with a zero tail; the commit writes it whole.
        TempDir dir;
        KALDURcfg cfg{};
        SetP(cfg.WcBBSpath, "X");
        dir.write("SETUP.FIX", &cfg, 100);
        dir.write("K.INI", Crlf({"[Site information]", "SysOp=\"Sam\""}));
        RunResult r = RunIn(dir, {"K.INI", "IMPORT"});
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(dir.read("SETUP.FIX").size(), sizeof(KALDURcfg));
        EXPECT_EQ(dir.readSetup().WcBBSpath.view(), "X");
        EXPECT_EQ(dir.readSetup().Sysop.view(), "Sam");
    }
    {   // A length byte larger than its field: the field's capacity is written.
        TempDir dir;
        KALDURcfg cfg{};
        std::memset(cfg.Sysop.s, 'a', sizeof cfg.Sysop.s);
        cfg.Sysop.len = 255;
        dir.writeSetup(cfg);
        ASSERT_EQ(RunIn(dir, {"K.INI", "EXPORT:1"}).code, 0);
        EXPECT_NE(dir.read("K.INI").find("SysOp=\"" + std::string(30, 'a') + "\"\r\n"), std::string::npos);
    }
    {   // File area lists shorter than their header, or with a partial record.
        TempDir dir;
        dir.writeSetup(KALDURcfg{});
        dir.write("FILEAREA.FIX", std::string(100, '\0'));
        RunResult r = RunIn(dir, {"K.INI", "EXPORT:2048"});
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(dir.read("K.INI").find("[File area"), std::string::npos);
        dir.write("FILEAREA.FIX", Areas(2, 100));
        r = RunIn(dir, {"K.INI", "EXPORT:2048"});
        EXPECT_EQ(r.code, 0);
        std::string text = dir.read("K.INI");
        EXPECT_NE(text.find("[File area     2]"), std::string::npos);
        EXPECT_EQ(text.find("[File area     3]"), std::string::npos);
    }
}

TEST(DamagedInputTest, DatabaseFiles) {
    auto exportReports = [](const std::string& fix, const std::string& idx, RunResult& r) {
        TempDir dir;
        dir.writeSetup(KALDURcfg{});
        dir.write("FILEAREA.FIX", Areas(3));
        dir.write("NEWFILES.FIX", fix);
        dir.write("NEWFILES.IDX", idx);
        r = RunIn(dir, {"K.INI", "EXPORT:128"});
        return dir.read("K.INI");
    };
    NewFileMgrRec a = Report("First", 1), b = Report("Second", 2);
    NewFileMgrIdx ia{1, 0}, ib{2, 1}, past{3, 7};
    std::string fix = Bytes(&a, sizeof a) + Bytes(&b, sizeof b);
    RunResult r;

    // An index entry pointing past the end of the record file: skipped, exit 4.
    std::string text = exportReports(fix, Bytes(&ia, 4) + Bytes(&past, 4) + Bytes(&ib, 4), r);
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("past the end"), std::string::npos) << r.err;
    EXPECT_NE(text.find("\"First\""), std::string::npos);
    EXPECT_NE(text.find("\"Second\""), std::string::npos);

    // A partial last index entry ends the index, reported.
    text = exportReports(fix, Bytes(&ia, 4) + Bytes(&ib, 2), r);
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(r.err.find("NEWFILES.IDX ends inside entry 2"), std::string::npos) << r.err;
    EXPECT_EQ(text.find("\"Second\""), std::string::npos);

    // A record file whose size is not a multiple of the record: the cut
    // record is written completed with zeros, which the user is told.
    text = exportReports(fix.substr(0, sizeof a + 10), Bytes(&ia, 4) + Bytes(&ib, 4), r);
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(text.find("\"Second\""), std::string::npos);
    EXPECT_NE(r.err.find("NEWFILES.FIX ends inside record 1 (NEWFILES.IDX entry 2): its last " +
                         std::to_string(sizeof a - 10) + " of " + std::to_string(sizeof a) +
                         " bytes are missing; written completed with zeros"),
              std::string::npos)
        << r.err;

    // Only one file of the pair: the database is damaged and not written.
    text = exportReports(fix, "", r);
    EXPECT_EQ(r.code, 0) << r.err;  // an empty index is an empty database
    TempDir dir;
    dir.writeSetup(KALDURcfg{});
    dir.write("NEWFILES.FIX", fix);
    r = RunIn(dir, {"K.INI", "EXPORT:128"});
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(dir.read("K.INI").find("[BBS new file report]"), std::string::npos);
}

struct TextCase {
    const char* name;
    std::string text;
    int code;
    bool setupChanges;
};

TEST(DamagedInputTest, Texts) {
    const std::string blobStart = "NotUsedB=0102";
    const TextCase cases[] = {
        {"NUL bytes", std::string("[Site information]\r\nSysOp=\"A\0B\"\r\n\0\0\r\nBBS\0name=\"x\"\r\n", 47), 0, true},
        {"a 10 MB line", "[Site information]\r\nSysOp=\"" + std::string(10 << 20, 'x') + "\"\r\n", 4, false},
        {"bytes above 0x7F in keys", "[Site information]\r\nSys\xE9Op=\"A\"\r\n", 0, false},
        {"only CR line ends", "[Site information]\rSysOp=\"CR\"\r", 0, true},
        {"a repeated title", "[Site information]\r\nSysOp=\"One\"\r\n[SITE INFORMATION]\r\nSysOp=\"Two\"\r\n", 0, true},
        {"the end inside a hex blob", "[Fileecho options]\r\n" + blobStart, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        KALDURcfg cfg{};
        cfg.NotUsed2[2] = 0x77;
        dir.writeSetup(cfg);
        dir.write("K.INI", c.text);
        RunResult r = RunIn(dir, {"K.INI", "IMPORT"});
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(dir.exists("SETUP.BIX"), c.setupChanges);
        KALDURcfg now = dir.readSetup();
        if (std::string(c.name) == "only CR line ends") {
            EXPECT_EQ(now.Sysop.view(), "CR");
        }
        if (std::string(c.name) == "a repeated title") {
            EXPECT_EQ(now.Sysop.view(), "One");
            EXPECT_NE(r.err.find("K.INI:3: [Site information] warning: the title"), std::string::npos) << r.err;
        }
        if (std::string(c.name) == "a 10 MB line") {
            // No value is that long: the line is reported, not read.
            EXPECT_EQ(r.err, "K.INI:2: [Site information] longer than 65536 bytes, which no value comes near; "
                             "line not read\n");
        }
        if (std::string(c.name) == "the end inside a hex blob") {
            EXPECT_EQ(now.NotUsed2[0], 1);
            EXPECT_EQ(now.NotUsed2[1], 2);
            EXPECT_EQ(now.NotUsed2[2], 0x77);  // not given by the text: as loaded
        }
    }
}

}  // namespace
