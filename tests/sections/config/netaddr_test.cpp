#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tests/sections/config/identity_io.h"
#include "tests/support/test_env.h"

using identity::ExportMain;
using identity::Import;
using identity::Section;

namespace {

bool Same(const NetAddress& a, const NetAddress& b) {
    return a.Zone == b.Zone && a.Net == b.Net && a.Node == b.Node && a.Point == b.Point;
}

// Uses the first and the last place of the table and leaves gaps between them, so the exported
// numbers must be table places and not a running count. Entry 3 differs from entry 0 only by its
// point.
KALDURcfg WithAddresses() {
    KALDURcfg cfg{};
    cfg.Aka[0] = Addr(2, 280, 1);
    cfg.Aka[1] = Addr(2, 280, 2);
    cfg.Aka[3] = Addr(2, 280, 1, 5);
    cfg.Aka[40] = Addr(21, 3, 141);
    return cfg;
}

TEST(NetAddrTest, ExportsFakeMainAndTheAkasInUseByTheirPlace) {
    TempDir dir;
    dir.writeSetup(WithAddresses());
    std::string text = ExportMain(dir);
    EXPECT_EQ(Section(text, "Network addresses"),
              (std::vector<std::string>{"[Network addresses]", "Fake=", "Main=2:280/1", "Aka  1=2:280/2",
                                        "Aka  3=2:280/1.5", "Aka 40=21:3/141", ""}));

    // Imported over a table full of other addresses, the text gives back
    // exactly the exported table: entries without a line are cleared.
    KALDURcfg other{};
    for (std::uint16_t i = 0; i < 41; ++i) other.Aka[i] = Addr(1, 1, i, 1);
    other.FakeAka = Addr(9, 9, 9);
    dir.writeSetup(other);
    RunResult r = Import(dir, identity::Only(text, {"Network addresses"}));
    ASSERT_EQ(r.code, 0) << r.err;
    // Each address of the table imported over that has no line is named.
    EXPECT_EQ(identity::CountLines(r.err, "has no line in the section and is removed from the address table"), 37)
        << r.err;
    EXPECT_EQ(identity::CountLines(r.err, "KALDUR.INI:"), 37) << r.err;
    EXPECT_NE(r.err.find("KALDUR.INI: [Network addresses] warning: Aka 2: 1:1/2.1 has no line in the section and is "
                         "removed from the address table (write \"Aka  2=\" to remove it without this warning)\n"),
              std::string::npos)
        << r.err;
    KALDURcfg got = dir.readSetup();
    KALDURcfg want = WithAddresses();
    for (int i = 0; i < 41; ++i) EXPECT_TRUE(Same(got.Aka[i], want.Aka[i])) << "entry " << i;
    EXPECT_EQ(+got.FakeAka.Zone, 0);
}

TEST(NetAddrTest, ReaderStoresByKeyNumberAndWarnsAboveForty) {
    TempDir dir;
    dir.writeSetup(WithAddresses());
    RunResult r = Import(dir, Crlf({
                                  "[Network addresses]",
                                  "Aka 3=2:280/3",
                                  "Aka  3=2:280/33",   // the later line wins
                                  "Aka=2:280/9",       // no number: the main address
                                  "Main=2.280.1.5",    // read all the same, and warned about
                                  "Aka 41=2:280/41",   // beyond the table
                                  "Aka 1 2=2:280/12",  // the digits of the key join: 12
                                  "Fake=2:280/999",
                              }));
    ASSERT_EQ(r.code, 0) << r.err;
    KALDURcfg got = dir.readSetup();
    EXPECT_TRUE(Same(got.Aka[0], Addr(2, 280, 1, 5)));
    EXPECT_TRUE(Same(got.Aka[3], Addr(2, 280, 33)));
    EXPECT_TRUE(Same(got.Aka[12], Addr(2, 280, 12)));
    EXPECT_TRUE(Same(got.FakeAka, Addr(2, 280, 999)));
    for (int i : {1, 2, 4, 40}) EXPECT_EQ(+got.Aka[i].Zone, 0) << "entry " << i;
    EXPECT_NE(r.err.find("KALDUR.INI:6: [Network addresses] warning: Aka 41"), std::string::npos) << r.err;
    // And "Aka 3" and the main address given twice, the separators, and
    // AKAs 1 and 40, which have no line.
    EXPECT_EQ(identity::CountLines(r.err, "KALDUR.INI:"), 6) << r.err;
}

// Keys match in any letter case. A section whose keys are all misspelt
// must not wipe the address table, even when another section rewrites
// SETUP.FIX in the same run; one that rebuilds the table without its main
// address is rejected, and one with "Main=" stores none.
TEST(NetAddrTest, KeysMatchInAnyCaseAndTheMainAddressMustHaveALine) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        int code;
        NetAddress main, aka1;  // stored (the table as it was when rejected)
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        {"keys in lower case", {"main=2:280/77", "aka 1=2:280/78", "aka 3=2:280/1.5", "AKA 40=21:3/141"}, 0,
         Addr(2, 280, 77), Addr(2, 280, 78), {}},
        {"misspelt keys", {"Mian=2:280/79", "Akka 1=2:280/78"}, 0, Addr(2, 280, 1), Addr(2, 280, 2),
         {"KALDUR.INI:2: [Network addresses] warning: Mian: unknown key, ignored",
          "KALDUR.INI:3: [Network addresses] warning: Akka 1: unknown key, ignored"}},
        {"the fake address alone", {"Fake=2:280/9"}, 0, Addr(2, 280, 1), Addr(2, 280, 2), {}},
        {"no line for the main address", {"Mian=2:280/1", "Aka  1=2:280/2", "Aka  3=2:280/1.5", "Aka 40=21:3/141"},
         4, Addr(2, 280, 1), Addr(2, 280, 2),
         {"KALDUR.INI: [Network addresses] no line gives the main address (\"Main\", or \"Aka\" without a number); "
          "write \"Main=\" for none. SETUP.FIX left unchanged",
          "KALDUR.INI:2: [Network addresses] warning: Mian: unknown key, ignored"}},
        {"an empty main address", {"Main=", "Aka  1=2:280/2", "Aka  3=", "Aka 40=21:3/141"}, 0, Addr(0, 0, 0),
         Addr(2, 280, 2), {}},
        {"a main address by \"Aka\"", {"Aka=2:280/5", "Aka 1=2:280/2"}, 0, Addr(2, 280, 5), Addr(2, 280, 2),
         {"KALDUR.INI: [Network addresses] warning: Aka 3: 2:280/1.5 has no line in the section and is removed "
          "from the address table (write \"Aka  3=\" to remove it without this warning)",
          "KALDUR.INI: [Network addresses] warning: Aka 40: 21:3/141 has no line in the section and is removed "
          "from the address table (write \"Aka 40=\" to remove it without this warning)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        KALDURcfg cfg = WithAddresses();
        // The node defaults name AKA 1, which every case keeps: a reference
        // to an address the import removes would reject SETUP.FIX.
        cfg.NodesDef.UseAka = 1;
        dir.writeSetup(cfg);
        std::string text = "[Network addresses]\r\n";
        for (const std::string& l : c.lines) text += l + "\r\n";
        RunResult r = Import(dir, text + Crlf({"", "[Origin lines]", "Origin  1=\"changed\""}));
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_EQ(Lines(r.err), c.messages) << r.err;
        const KALDURcfg got = dir.readSetup();
        EXPECT_TRUE(Same(got.Aka[0], c.main));
        EXPECT_TRUE(Same(got.Aka[1], c.aka1));
        EXPECT_EQ(got.Origin[0].view(), c.code == 0 ? "changed" : "");
    }
}

// --- Every field of the identity and path sections through export and import

const std::set<std::string> kTitles = {"Network addresses", "Site information", "AKA matching",
                                       "Domain names",      "Origin lines",     "Pathnames",
                                       "Filenames"};

// Seeded source of field values. The draws come from one generator in sequence, so adding or
// moving a call changes the values that follow it for the same seed.
class Filler {
public:
    explicit Filler(unsigned seed) : rng_(seed) {}

    // A text of n characters from the whole printable range of code page
    // 437, double quotes and blanks at either end included.
    std::string text(std::size_t n, bool upper) {
        std::string s;
        // Runs until n characters are kept: a rejected small letter is drawn again, so the length
        // stays exact with upper set.
        while (s.size() < n) {
            // Drawn as int because the standard distribution does not accept char. The range
            // leaves out control characters, which include the line breaks, and 0xFF.
            auto c = static_cast<char>(std::uniform_int_distribution<int>(0x20, 0xFE)(rng_));
            if (upper && c >= 'a' && c <= 'z') continue;
            s += c;
        }
        return s;
    }
    // Both bounds are inclusive. Callers pass 1 as the lower bound for a zone, because zone 0
    // marks an unused entry.
    std::uint16_t u16(int lo = 0, int hi = 65535) {
        return static_cast<std::uint16_t>(std::uniform_int_distribution<int>(lo, hi)(rng_));
    }
    void bytes(void* p, std::size_t n) {
        auto* b = static_cast<std::uint8_t*>(p);
        for (std::size_t i = 0; i < n; ++i) b[i] = static_cast<std::uint8_t>(rng_());
    }
    std::mt19937& rng() { return rng_; }

private:
    std::mt19937 rng_;
};

// Directories of the pathnames (as stored, and as created on disk) and the
// files that the filenames must name.
struct PathPlan {
    std::vector<std::string> stored;
    std::vector<std::string> onDisk;
};

// Uses no random values, so FilledConfig and MakePaths can each call it and still agree on the
// same 22 directories.
PathPlan Paths() {
    PathPlan p;
    for (int i = 0; i < 22; ++i) {
        // For i = 4 the stored form is "Dir4\Sub dir 4" without a closing backslash, and for i = 7
        // it ends in two. The form on disk never has one and uses forward slashes.
        std::string name = "Dir" + std::to_string(i) + "\\Sub dir " + std::to_string(i);
        // Most with the trailing backslash Kaldur writes, some without, one with two.
        std::string stored = name + (i % 5 == 4 ? "" : i == 7 ? "\\\\" : "\\");
        p.stored.push_back(stored);
        p.onDisk.push_back("Dir" + std::to_string(i) + "/Sub dir " + std::to_string(i));
    }
    return p;
}

// Every field these sections carry, with the other bytes of the record random.
KALDURcfg FilledConfig(unsigned seed) {
    Filler f(seed);
    KALDURcfg c;
    // Has to come first, since it overwrites the whole record. Bytes that no section here carries
    // stay random, which lets the final comparison notice an import that touches them.
    f.bytes(&c, sizeof c);

    // The node equals the index, so no two entries share an address and an address named in the
    // text leads back to one place. Every third entry has point 0, to cover the short form.
    for (std::uint16_t i = 0; i < 41; ++i) c.Aka[i] = Addr(f.u16(1), f.u16(), i, i % 3 ? f.u16() : 0);
    c.FakeAka = Addr(f.u16(1), f.u16(), f.u16(), f.u16());

    SetP(c.BBSname, f.text(30, false));
    SetP(c.Pline1, f.text(30, true));
    SetP(c.Pline2, f.text(17, true));
    SetP(c.Pline3, f.text(1, true));
    SetP(c.Location, f.text(30, false));
    SetP(c.Sysop, f.text(22, false));
    SetP(c.Baud, f.text(5, true));
    SetP(c.Flags, f.text(30, true));

    for (auto& m : c.AkaMatch) {
        m.Zn.Zone = f.u16(1);
        m.Zn.Net = f.u16();
        // 0 to 40 are the valid places of the table, and all of them were filled above, so the
        // match refers to an address in use.
        m.Aka = static_cast<std::uint8_t>(f.u16(0, 40));
    }
    for (auto& d : c.Domains) {
        d.Zone = f.u16(1);
        SetP(d.Name, f.text(f.u16(0, 25), false));
    }
    // At least one character: an empty origin line is not written, and the scrambled bytes would
    // then survive the import.
    for (auto& o : c.Origin) SetP(o, f.text(f.u16(1, 60), false));

    PathPlan p = Paths();
    // The order ties each field to its directory number: WcBBSpath gets Dir0 and TmpDir gets
    // Dir18. AMissingPathLeavesSetupUnchanged relies on this when it removes a directory and
    // expects the matching key in the message.
    PString<60>* dirs[] = {&c.WcBBSpath, &c.MSGpath,  &c.inNETmail, &c.OutNetmail, &c.Inbound, &c.SecInbound,
                           &c.OutBound,  &c.PktPath,  &c.PktOut,    &c.TicPath,    &c.Queue,   &c.DBqueue,
                           &c.FileBox,   &c.ListPath, &c.RcvdPath,  &c.BadPath,    &c.DupePath, &c.TagPath,
                           &c.TmpDir,    &c.TemplatePath, &c.BillPath, &c.OldBillsPath};
    for (std::size_t i = 0; i < 22; ++i) SetP(*dirs[i], p.stored[i]);

    // These three must name existing files, so they have to match what MakePaths creates, with a
    // backslash here and a slash there.
    SetP(c.Alias, "Files\\ALIAS.CFG");
    SetP(c.Unwanted, "Files\\Unwanted.lst");
    SetP(c.AddToArchive, "WANTED.LST");
    for (PString<60>* s : {&c.LOGfile, &c.AreaLog, &c.RPLog, &c.FixLogFile, &c.BadTics, &c.DupeTics, &c.EchoToss,
                           &c.Semaphore, &c.EchoSemaphore})
        SetP(*s, f.text(60, false));  // not tested for existence
    return c;
}

// The same record with every field of these sections overwritten, so that
// an import must put each of them back.
KALDURcfg Scrambled(KALDURcfg c) {
    // The reference parameter makes sizeof give the field's own size, whole arrays included. A
    // zone becomes 0x5A5A, which is not 0, so the scrambled entries count as in use.
    auto wipe = [](auto& field) { std::memset(&field, 0x5A, sizeof field); };
    wipe(c.Aka); wipe(c.FakeAka); wipe(c.AkaMatch); wipe(c.Domains); wipe(c.Origin);
    wipe(c.BBSname); wipe(c.Pline1); wipe(c.Pline2); wipe(c.Pline3); wipe(c.Location); wipe(c.Sysop);
    wipe(c.Baud); wipe(c.Flags);
    for (PString<60>* s : {&c.WcBBSpath, &c.MSGpath, &c.inNETmail, &c.OutNetmail, &c.Inbound, &c.SecInbound,
                           &c.OutBound, &c.PktPath, &c.PktOut, &c.TicPath, &c.Queue, &c.DBqueue, &c.FileBox,
                           &c.ListPath, &c.RcvdPath, &c.BadPath, &c.DupePath, &c.TagPath, &c.TmpDir,
                           &c.TemplatePath, &c.BillPath, &c.OldBillsPath, &c.Alias, &c.LOGfile, &c.AreaLog,
                           &c.RPLog, &c.FixLogFile, &c.BadTics, &c.DupeTics, &c.EchoToss, &c.Unwanted,
                           &c.AddToArchive, &c.Semaphore, &c.EchoSemaphore})
        wipe(*s);
    return c;
}

// Must run before an import of the exported text, which tests these paths. The parent directories
// are created along with the inner ones.
void MakePaths(const TempDir& dir) {
    for (const std::string& d : Paths().onDisk) std::filesystem::create_directories(dir.path() / d);
    dir.mkdir("Files");
    dir.write("Files/ALIAS.CFG", "");
    dir.write("Files/Unwanted.lst", "");
    dir.write("WANTED.LST", "");
}

std::string Bytes(const KALDURcfg& c) { return std::string(reinterpret_cast<const char*>(&c), sizeof c); }

TEST(NetAddrRoundTripTest, EveryFieldComesBackByteForByte) {
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        TempDir dir;
        MakePaths(dir);
        KALDURcfg filled = FilledConfig(seed);
        dir.writeSetup(filled);
        std::string text = identity::Only(ExportMain(dir), kTitles);

        // Written after the export, so the text is now the only source of the original values.
        dir.writeSetup(Scrambled(filled));
        RunResult r = Import(dir, text);
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(r.err, "") << "an unchanged text whose paths exist imports silently";
        std::string got = dir.read("SETUP.FIX");
        ASSERT_EQ(got.size(), 17884u);
        // EXPECT_TRUE on the comparison keeps a failure from printing two records of 17884 bytes
        // each.
        EXPECT_TRUE(got == Bytes(filled)) << "SETUP.FIX differs from the exported record";
    }
}

TEST(NetAddrRoundTripTest, AMissingPathLeavesSetupUnchanged) {
    struct Case {
        const char* remove;   // relative to the Kaldur directory
        const char* message;  // what standard error must name
    } cases[] = {
        {"Dir18/Sub dir 18", "[Pathnames] Tmp path: "},
        {"Dir0/Sub dir 0", "[Pathnames] WC! BBS Path: "},
        {"Files/ALIAS.CFG", "[Filenames] Alias: "},
        {"Files/Unwanted.lst", "[Filenames] Unwanted: "},
        {"WANTED.LST", "[Filenames] Wanted: "},
    };
    KALDURcfg filled = FilledConfig(7);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.remove);
        TempDir dir;
        MakePaths(dir);
        dir.writeSetup(filled);
        std::string text = identity::Only(ExportMain(dir), kTitles);

        // Removed only after the export, so the import alone meets the missing path. The inner
        // directory is empty, as this call requires, and its parent stays.
        std::filesystem::remove(dir.path() / c.remove);
        // Differs from the text in these sections, so even a partly stored import would change the
        // file.
        KALDURcfg before = Scrambled(filled);
        dir.writeSetup(before);
        RunResult r = Import(dir, text);
        EXPECT_EQ(r.code, 4);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("KALDUR.INI:"), std::string::npos) << r.err;
        EXPECT_TRUE(dir.read("SETUP.FIX") == Bytes(before)) << "SETUP.FIX must be left unchanged";
    }
}

}  // namespace
