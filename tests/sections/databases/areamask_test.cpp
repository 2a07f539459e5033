// The file-area mask as both databases write it: which areas are written,
// with which names, for each kind of file area list, and what happens when
// the list or a database file is missing.
#include "sections/databases/areamask.h"

#include <gtest/gtest.h>

#include "sections/databases/allfiles.h"
#include "sections/databases/filefind.h"
#include "tests/sections/databases/areamask_fixture.h"

using namespace areamask_test;

namespace {

constexpr const char* kFilefind = "[Filefind message area]";
constexpr const char* kAllfiles = "[Allfiles list]";

class AreamaskTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::memset(&cfg, 0, sizeof cfg);
        cfg.Aka[0] = Addr(2, 280, 1);
        dir.writeSetup(cfg);
    }

    // One filefind area and one allfiles list, both selecting `areas`.
    void WriteBoth(const std::vector<std::uint32_t>& areas) {
        AreaMgrRec f;
        std::memset(&f, 0, sizeof f);
        SetP(f.Comment, "Filefind");
        AllfilesMgrRec a;
        std::memset(&a, 0, sizeof a);
        SetP(a.Tag, "ALLFILES");
        for (auto n : areas) {
            SelectArea(f.FileAreas, n);
            SelectArea(a.FileAreas, n);
        }
        AreaMgrIdx fi;
        std::memset(&fi, 0, sizeof fi);
        fi.Comment = f.Comment;
        AllfilesMgrIdx ai;
        std::memset(&ai, 0, sizeof ai);
        ai.Tag = a.Tag;
        dir.write("AREAS.FIX", &f, sizeof f);
        dir.write("AREAS.IDX", &fi, sizeof fi);
        dir.write("ALLFILES.FIX", &a, sizeof a);
        dir.write("ALLFILES.IDX", &ai, sizeof ai);
    }

    // The "Filearea" lines of each section after an export of both.
    struct Exported { RunResult run; std::vector<std::string> filefind, allfiles; };
    Exported ExportBoth(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"KALDUR.INI", "EXPORT:258"};
        args.insert(args.end(), extra.begin(), extra.end());
        Exported e;
        e.run = RunIn(dir, args);
        const std::string text = dir.read("KALDUR.INI");
        for (const auto& l : SectionLines(text, kFilefind))
            if (l.starts_with("Filearea=")) e.filefind.push_back(l);
        for (const auto& l : SectionLines(text, kAllfiles))
            if (l.starts_with("Filearea=")) e.allfiles.push_back(l);
        return e;
    }

    TempDir dir;
    KALDURcfg cfg;
};

TEST_F(AreamaskTest, NamesComeFromFileareaFixUpToItsCount) {
    WriteAreaList(dir, {"Utilities", "Games", "Nodelists"});
    WriteBoth({1, 3, 4, 64000});
    auto e = ExportBoth();
    EXPECT_EQ(e.run.code, 0) << e.run.err;
    const std::vector<std::string> want{"Filearea=(1) Utilities", "Filearea=(3) Nodelists"};
    EXPECT_EQ(e.filefind, want);
    EXPECT_EQ(e.allfiles, want);
}

// On WildCat! the filefind areas are written for every bit of the mask, the
// allfiles lists up to the count of FILEAREA.DAT; an area past the end of
// the list has an empty name.
TEST_F(AreamaskTest, WildCatListNamesFromFileareaDat) {
    WriteAreaList(dir, {"Not used", "Not used either"});
    SetP(cfg.WcBBSpath, "WC\\");
    dir.writeSetup(cfg);
    dir.mkdir("WC");
    WriteDatList(dir, "WC/FILEAREA.DAT", {"WC Uploads", "WC Games"});
    WriteBoth({1, 2, 7, 64000});
    auto e = ExportBoth({"WC"});
    EXPECT_EQ(e.run.code, 0) << e.run.err;
    EXPECT_EQ(e.filefind, (std::vector<std::string>{"Filearea=(1) WC Uploads", "Filearea=(2) WC Games",
                                                    "Filearea=(7) ", "Filearea=(64000) "}));
    EXPECT_EQ(e.allfiles, (std::vector<std::string>{"Filearea=(1) WC Uploads", "Filearea=(2) WC Games"}));
}

// Without a file area list both sections are still written, every selected
// area with an empty name, so that importing the text restores both
// databases exactly.
TEST_F(AreamaskTest, MissingAreaListWritesEveryAreaAndWarns) {
    const std::vector<std::uint32_t> areas{1, 63, 64, 65, 128, 129, 4000, 63936, 63937, 64000};
    WriteBoth(areas);
    const std::string fix = dir.read("AREAS.FIX"), all = dir.read("ALLFILES.FIX");
    auto e = ExportBoth();
    EXPECT_EQ(e.run.code, 0);
    EXPECT_NE(e.run.err.find("FILEAREA.FIX"), std::string::npos) << e.run.err;
    std::vector<std::string> want;
    for (auto n : areas) want.push_back("Filearea=(" + std::to_string(n) + ") ");
    EXPECT_EQ(e.filefind, want);
    EXPECT_EQ(e.allfiles, want);

    auto r = RunIn(dir, {"KALDUR.INI", "IMPORT"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_TRUE(dir.read("AREAS.FIX") == fix);
    EXPECT_TRUE(dir.read("ALLFILES.FIX") == all);
}

TEST_F(AreamaskTest, EveryAreaSelected) {
    std::vector<std::uint32_t> areas;
    for (std::uint32_t n = 1; n <= kMaxFileAreas; ++n) areas.push_back(n);
    WriteBoth(areas);
    auto e = ExportBoth();
    ASSERT_EQ(e.filefind.size(), kMaxFileAreas);
    EXPECT_EQ(e.filefind.front(), "Filearea=(1) ");
    EXPECT_EQ(e.filefind.back(), "Filearea=(64000) ");
    EXPECT_EQ(e.allfiles, e.filefind);
}

// A database of which one file is missing is reported and not written: an
// empty section would make the next import wipe the records still there.
// Neither file is a database without records: no section, no message.
TEST_F(AreamaskTest, DamagedOrMissingDatabases) {
    WriteAreaList(dir, {"Utilities"});
    struct Case { const char* keep; int code; };
    for (const Case c : {Case{"FIX", 4}, Case{"IDX", 4}, Case{"", 0}}) {
        WriteBoth({1});
        for (const char* base : {"AREAS", "ALLFILES"})
            for (const char* ext : {"FIX", "IDX"})
                if (std::string(ext) != c.keep) std::filesystem::remove(dir.file(std::string(base) + "." + ext));
        auto e = ExportBoth();
        EXPECT_EQ(e.run.code, c.code) << c.keep << "\n" << e.run.err;
        const std::string text = dir.read("KALDUR.INI");
        EXPECT_FALSE(HasSection(text, kFilefind)) << c.keep;
        EXPECT_FALSE(HasSection(text, kAllfiles)) << c.keep;
        if (c.code == 0) {
            EXPECT_EQ(e.run.err, "");
        }
    }
}

}  // namespace
