// The own-address keys of the five database readers that name an entry of
// the address table ("Use aka" of file echoes, groups and filefind areas,
// "Use Aka" of new file reports and systems): which entry a value selects,
// what a value that matches none does, and when the new files depend on
// the address table.
#include <gtest/gtest.h>

#include <cctype>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "text/line_reader.h"
#include "context/run.h"
#include "sections/databases/fechos.h"
#include "sections/databases/filefind.h"
#include "sections/databases/groups.h"
#include "sections/databases/nfreport.h"
#include "sections/databases/nodemgr.h"
#include "sections/sections.h"
#include "tests/support/test_env.h"

namespace {

struct Reader {
    const char* name;
    void (*read)(Run&);
    const char* title;
    std::vector<std::string> start;  // the lines that start a record
    const char* key;
    std::size_t field;               // where the byte of the entry number stands in the record
    std::size_t recordSize;
    const char* matching;            // the aka-matching words, or null
    int notFound;                    // what an unmatched address stores; -2: the section is abandoned
};

const Reader kReaders[] = {
    {"file echo", FileEchoIn, "[File echo]", {"Tag=A"}, "Use aka", offsetof(FileMGRrec, UseAka),
     FileEchoRecordSize(3), "Aka matching", 0xFF},
    {"group", GroupsIn, "[Group]", {"Group=1", "Name=\"G\""}, "Use aka", offsetof(FileMGRrec, UseAka),
     sizeof(GrpFileMgrRec), "Aka matching", -2},
    {"filefind area", FileFindIn, "[Filefind message area]", {"Comment=\"x\""}, "Use aka",
     offsetof(AreaMgrRec, Aka), sizeof(AreaMgrRec), nullptr, 0},
    {"new file report", NewFileReportsIn, "[New file report]", {"Groups=1"}, "Use Aka",
     offsetof(ReportsMgrRec, Aka), sizeof(ReportsMgrRec), nullptr, 0},
    {"system", NodesIn, "[Node manager system]", {"System=2:280/9"}, "Use Aka", offsetof(NodeMGRrec, UseAka),
     sizeof(NodeMGRrec), "Setup/Aka matching", 0xFF},
};

// The outcome of reading one section in-process.
struct Outcome {
    int code = -1;  // the run's exit status after the section
    std::string err;
    bool pending = false;   // new files wait for the commit
    bool usesAka = false;   // ... and were read against the address table
    int stored = -1;        // the entry number the record holds
};

// Main address 2:280/1, AKA 1 2:280/1.1, AKA 5 an empty slot, AKA 40 3:633/260.
KALDURcfg Config() {
    KALDURcfg c{};
    c.FEnumSystems = 3;
    c.Aka[0] = Addr(2, 280, 1);
    c.Aka[1] = Addr(2, 280, 1, 1);
    c.Aka[40] = Addr(3, 633, 260);
    return c;
}

Outcome ReadSection(const Reader& r, const std::string& value) {
    TempDir dir;
    std::string text = std::string(r.title) + "\r\n";
    for (const std::string& l : r.start) text += l + "\r\n";
    text += std::string(r.key) + "=" + value + "\r\n";
    dir.write("T.INI", text);

    RealFs fs(dir.path().string());
    std::ostringstream out, err;
    ::Run run(fs, out, err);
    run.stAF_CFG = Config();
    run.FileNameString = "T.INI";
    run.section.assign(r.title + 1, std::strlen(r.title) - 2);
    auto file = fs.open("T.INI", OpenMode::Read);
    LineReader in(*file, false);
    EXPECT_TRUE(in.indexTitles());
    EXPECT_TRUE(in.seekTitle(r.title));
    run.fpInput = &in;

    Outcome o;
    r.read(run);
    o.code = run.status;
    o.err = err.str();
    if (!run.pending.empty()) {
        o.pending = true;
        o.usesAka = run.pending.back().usesAka;
        std::ifstream f(fs.path(run.pending.back().newFix), std::ios::binary);
        const std::string fix((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
        if (fix.size() >= r.recordSize) o.stored = static_cast<unsigned char>(fix[r.field]);
    }
    return o;
}

// An address that reads with zone 0 - an empty slot's form, or a value that
// is no address - matches no entry, so that none of the readers selects an
// empty slot: each takes its own way for an address it does not know, with
// a warning (or, for groups, the error that abandons the section) naming
// the line.
TEST(OwnAddressTest, AddressesOfZoneZeroMatchNoEntryInEveryReader) {
    for (const Reader& r : kReaders) {
        for (const char* value : {"0:0/0", "bogus", "9:9/9"}) {
            SCOPED_TRACE(std::string(r.name) + ", " + value);
            const Outcome o = ReadSection(r, value);
            const std::string line = "T.INI:" + std::to_string(r.start.size() + 2) + ": ";
            EXPECT_NE(o.err.find(line), std::string::npos) << o.err;
            EXPECT_NE(o.err.find(std::string(r.key) + ": " + value + " is none of this system's addresses"),
                      std::string::npos)
                << o.err;
            if (r.notFound == -2) {
                EXPECT_EQ(o.code, kExitRejected);
                EXPECT_FALSE(o.pending);
            } else {
                EXPECT_EQ(o.code, 0);
                EXPECT_NE(o.err.find("warning: "), std::string::npos) << o.err;
                EXPECT_EQ(o.stored, r.notFound);
                EXPECT_TRUE(o.usesAka);
            }
        }
    }
}

// The new files depend on the address table exactly when the reader looked
// at least one address up in it: a value other than empty or the
// aka-matching words, found or not.
TEST(OwnAddressTest, NewFilesDependOnTheAddressTableWhenAnAddressWasLookedUp) {
    for (const Reader& r : kReaders) {
        struct Case { std::string value; bool lookedUp; int stored; };
        std::vector<Case> cases = {
            {"2:280/1.1", true, 1},
            {"3:633/260", true, 40},
            {"", false, -1},
        };
        if (r.matching) {
            cases.push_back({r.matching, false, 0xFF});
            std::string upper = r.matching;
            for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            cases.push_back({upper, false, 0xFF});
        }
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(r.name) + ", \"" + c.value + "\"");
            const Outcome o = ReadSection(r, c.value);
            EXPECT_EQ(o.code, 0) << o.err;
            EXPECT_EQ(o.err, "");
            ASSERT_TRUE(o.pending);
            EXPECT_EQ(o.usesAka, c.lookedUp);
            if (c.stored >= 0) {
                EXPECT_EQ(o.stored, c.stored);
            }
        }
    }
}

}  // namespace
