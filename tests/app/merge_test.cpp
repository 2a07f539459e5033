// The import's three-way merge of a database: the export's base, the file
// as a simulated Kaldur changed it meanwhile, and the edited text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/tovanik.h"
#include "sections/database.h"
#include "sections/setup_merge.h"
#include "store/base_store.h"
#include "tests/support/fault_fs.h"
#include "tests/support/kaldur_sim.h"
#include "tests/support/sample_dir.h"
#include "tests/support/test_env.h"

namespace {

constexpr int kEchoes = 24;

std::string Tag(int i) {
    char tag[16];
    std::snprintf(tag, sizeof tag, "ECHO%02d", i);
    return tag;
}

FileMGRrec Echo(const std::string& tag, const std::string& desc) {
    FileMGRrec r{};
    SetP(r.Name, tag);
    SetP(r.Comment, desc);
    r.UseAka = -1;  // by aka matching, as a file echo made by Kaldur is
    return r;
}

// A Kaldur directory holding kEchoes file echoes ("ECHO00" ..., described
// "Echo 0" ...), exported to A.INI with its base.
struct Merging {
    TempDir dir;
    SimulatedKaldur kaldur{dir};
    std::string text;
    Merging() {
        dir.writeSetup(KALDURcfg{});
        const std::size_t size = FileEchoRecordSize(0);
        std::string fix, idx;
        for (int i = 0; i < kEchoes; ++i) {
            FileMGRrec r = Echo(Tag(i), "Echo " + std::to_string(i));
            r.TotalFiles = static_cast<std::uint16_t>(100 + i);  // Kaldur's, carried by no key
            fix.append(reinterpret_cast<const char*>(&r), size);
            FileMGRidx e{};
            SetP(e.Name, Tag(i));
            e.Offset = static_cast<std::uint16_t>(i);
            idx.append(reinterpret_cast<const char*>(&e), sizeof e);
        }
        dir.write("FAREAS.FIX", fix);
        dir.write("FAREAS.IDX", idx);
        const RunResult r = RunIn(dir, {"A.INI", "EXPORT:4"});
        EXPECT_EQ(r.code, 0) << r.err;
        text = dir.read("A.INI");
    }
    // The text's record of the tag: from its Tag line to the next record or section.
    std::pair<std::size_t, std::size_t> record(const std::string& tag) const {
        const std::size_t at = text.find("Tag=\"" + tag + "\"\r\n");
        if (at == std::string::npos) return {std::string::npos, 0};
        std::size_t end = std::min({text.find("\r\nTag=\"", at + 1), text.find("\r\n[", at + 1),
                                    text.find("\r\n;{End of text}", at + 1)});
        end = end == std::string::npos ? text.size() : end + 2;
        return {at, end};
    }
    void describeInText(const std::string& tag, const std::string& desc) {
        const auto [at, end] = record(tag);
        ASSERT_NE(at, std::string::npos) << tag;
        const std::size_t d = text.find("Desc=\"", at);
        ASSERT_LT(d, end);
        text.replace(d, text.find("\r\n", d) - d, "Desc=\"" + desc + "\"");
    }
    void removeFromText(const std::string& tag) {
        const auto [at, end] = record(tag);
        ASSERT_NE(at, std::string::npos) << tag;
        text.erase(at, end - at);
    }
    void addToText(const std::string& tag, const std::string& desc) {
        // A copy of the text's first record, renamed.
        const std::size_t first = text.find("\r\nTag=\"");
        ASSERT_NE(first, std::string::npos);
        const auto [at, end] = record(text.substr(first + 7, text.find('"', first + 7) - first - 7));
        ASSERT_NE(at, std::string::npos);
        std::string copy = text.substr(at, end - at);
        copy.replace(0, copy.find("\r\n"), "Tag=\"" + tag + "\"");
        text.insert(at, copy);
        describeInText(tag, desc);
    }
    void describeOnDisk(const std::string& tag, const std::string& desc) const {
        ASSERT_TRUE(kaldur.changeEcho(tag, [&](FileMGRrec& r) { SetP(r.Comment, desc); })) << tag;
    }
    RunResult import(std::initializer_list<std::string> more = {}) const {
        dir.write("A.INI", text);
        std::vector<std::string> args{"A.INI", "IMPORT"};
        args.insert(args.end(), more);
        return RunIn(dir, args);
    }
    // Every file echo the index lists: tag, description.
    std::map<std::string, std::string> echoes() const {
        std::map<std::string, std::string> m;
        const std::string fix = dir.read("FAREAS.FIX"), idx = dir.read("FAREAS.IDX");
        const std::size_t size = FileEchoRecordSize(0);
        for (std::size_t at = 0; at + sizeof(FileMGRidx) <= idx.size(); at += sizeof(FileMGRidx)) {
            FileMGRidx e;
            std::memcpy(&e, idx.data() + at, sizeof e);
            FileMGRrec r{};
            std::memcpy(&r, fix.data() + std::size_t{e.Offset} * size, size);
            m[std::string(r.Name.view())] = std::string(r.Comment.view());
        }
        return m;
    }
};

bool Holds(const std::string& s, const std::string& part) { return s.find(part) != std::string::npos; }

TEST(MergeTest, ChangesOnEitherSideWithoutOverlapAreBothKept) {
    Merging m;
    m.describeOnDisk("ECHO03", "Changed by Kaldur");
    m.kaldur.addEcho(Echo("ECHO99", "Added by the auto-add"));
    m.describeInText("ECHO05", "Changed in the text");
    m.addToText("ECHO50", "Added in the text");
    const RunResult r = m.import();
    EXPECT_EQ(r.code, 0) << r.err;
    const auto now = m.echoes();
    EXPECT_EQ(now.at("ECHO03"), "Changed by Kaldur");
    EXPECT_EQ(now.at("ECHO05"), "Changed in the text");
    EXPECT_EQ(now.at("ECHO99"), "Added by the auto-add");
    EXPECT_EQ(now.at("ECHO50"), "Added in the text");
    EXPECT_EQ(now.size(), kEchoes + 2u);
    // The messages say what was kept from the disk.
    EXPECT_TRUE(Holds(r.err, "\"ECHO03\": changed on disk since the export, not in the text")) << r.err;
    EXPECT_TRUE(Holds(r.err, "\"ECHO99\": added on disk since the export: kept")) << r.err;
    // What the text does not carry stays as the disk has it.
    FileMGRrec e{};
    ASSERT_TRUE(m.kaldur.echo("ECHO05", e));
    EXPECT_EQ(static_cast<int>(e.TotalFiles), 105);  // a packed field, read by value
}

TEST(MergeTest, TheBaseStoreIsTheOwnersAndRefusedAsAText) {
    Merging m;
    for (const char* name : {"TOVBASE.LST", "tovbase.000", "TOVBASE.TMP"}) {
        EXPECT_EQ(RunIn(m.dir, {name, "EXPORT:4"}).code, 3) << name;
        EXPECT_EQ(RunIn(m.dir, {name, "IMPORT"}).code, 3) << name;
    }
    EXPECT_TRUE(m.dir.exists("TOVBASE.000"));
#ifndef _WIN32
    // They hold what SETUP.FIX holds, passwords included: the owner's only.
    for (const char* name : {"TOVBASE.LST", "TOVBASE.000", "TOVBASE.001"}) {
        const auto perms = std::filesystem::status(m.dir.file(name)).permissions();
        EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
                  std::filesystem::perms::none)
            << name;
    }
#endif
}

TEST(MergeTest, ChangesOnlyOnDiskSurviveAnImportOfTheUneditedText) {
    Merging m;
    m.describeOnDisk("ECHO07", "Changed by Kaldur");
    const RunResult r = m.import();
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(m.echoes().at("ECHO07"), "Changed by Kaldur");
}

// Each conflict leaves FAREAS as it is, exits 4 and is named.
TEST(MergeTest, ConflictsLeaveTheDatabaseUnchangedAndAreEachNamed) {
    struct Case {
        const char* what;
        std::function<void(Merging&)> edit;
        const char* said;
    };
    const Case cases[] = {
        {"one record changed on both sides",
         [](Merging& m) {
             m.describeOnDisk("ECHO02", "By Kaldur");
             m.describeInText("ECHO02", "By hand");
         },
         "\"ECHO02\": changed both in the text and on disk"},
        {"removed in the text, changed on disk",
         [](Merging& m) {
             m.describeOnDisk("ECHO04", "By Kaldur");
             m.removeFromText("ECHO04");
         },
         "\"ECHO04\": removed in the text, but changed on disk"},
        {"changed in the text, removed on disk",
         [](Merging& m) {
             ASSERT_TRUE(m.kaldur.removeEcho("ECHO06"));
             m.describeInText("ECHO06", "By hand");
         },
         "\"ECHO06\": changed in the text, but removed on disk"},
        {"added on both sides with other values",
         [](Merging& m) {
             m.kaldur.addEcho(Echo("NEWONE", "By Kaldur"));
             m.addToText("NEWONE", "By hand");
         },
         "\"NEWONE\": added both in the text and on disk"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Merging m;
        c.edit(m);
        m.describeInText("ECHO10", "An edit beside the conflict");
        const std::string fix = m.dir.read("FAREAS.FIX"), idx = m.dir.read("FAREAS.IDX");
        const RunResult r = m.import();
        EXPECT_EQ(r.code, 4);
        EXPECT_TRUE(Holds(r.err, c.said)) << r.err;
        EXPECT_TRUE(Holds(r.err, "FAREAS left unchanged: 1 conflict")) << r.err;
        EXPECT_EQ(m.dir.read("FAREAS.FIX"), fix);
        EXPECT_EQ(m.dir.read("FAREAS.IDX"), idx);
    }
}

TEST(MergeTest, TheSameChangeOnBothSidesIsNoConflict) {
    Merging m;
    m.describeOnDisk("ECHO02", "Alike");
    m.describeInText("ECHO02", "Alike");
    m.removeFromText("ECHO08");
    ASSERT_TRUE(m.kaldur.removeEcho("ECHO08"));
    const RunResult r = m.import();
    EXPECT_EQ(r.code, 0) << r.err;
    const auto now = m.echoes();
    EXPECT_EQ(now.at("ECHO02"), "Alike");
    EXPECT_EQ(now.count("ECHO08"), 0u);
}

// A dry run says what the import then does, message for message, and
// changes nothing.
TEST(MergeTest, CheckListsTheMergeAsTheImportDoesIt) {
    for (const bool conflict : {false, true}) {
        SCOPED_TRACE(conflict ? "with a conflict" : "without");
        Merging m;
        m.describeOnDisk("ECHO03", "Changed by Kaldur");
        m.describeInText(conflict ? "ECHO03" : "ECHO05", "Changed in the text");
        m.dir.write("A.INI", m.text);
        const auto before = m.dir.snapshot();
        const RunResult dry = m.import({"CHECK"});
        EXPECT_EQ(m.dir.snapshot(), before);
        const RunResult real = m.import();
        EXPECT_EQ(dry.code, real.code);
        std::string expected = real.err;
        for (std::size_t at = 0; (at = expected.find(" left unchanged", at)) != std::string::npos; at += 24)
            expected.replace(at, 15, " would be left unchanged");
        EXPECT_EQ(dry.err, expected);
        EXPECT_TRUE(Holds(dry.out, conflict ? "" : "FAREAS: would be rewritten")) << dry.out;
    }
}

// For random edits on both sides that touch no record twice, the merge
// equals applying both.
TEST(MergeTest, RandomEditsOnBothSidesWithoutOverlapMergeToBoth) {
    std::mt19937 rng(26);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        Merging m;
        std::map<std::string, std::string> expected;
        for (int i = 0; i < kEchoes; ++i) expected[Tag(i)] = "Echo " + std::to_string(i);
        std::vector<int> order(kEchoes);
        for (int i = 0; i < kEchoes; ++i) order[static_cast<std::size_t>(i)] = i;
        std::shuffle(order.begin(), order.end(), rng);
        // Each record is touched by one side at most, in one of three ways.
        for (int i : order) {
            const std::string tag = Tag(i);
            switch (rng() % 7) {
            case 0: m.describeOnDisk(tag, "Disk " + tag); expected[tag] = "Disk " + tag; break;
            case 1: m.describeInText(tag, "Text " + tag); expected[tag] = "Text " + tag; break;
            case 2: ASSERT_TRUE(m.kaldur.removeEcho(tag)); expected.erase(tag); break;
            case 3: m.removeFromText(tag); expected.erase(tag); break;
            default: break;
            }
        }
        for (unsigned k = rng() % 3; k > 0; --k) {
            const std::string tag = "DISK" + std::to_string(round) + std::to_string(k);
            m.kaldur.addEcho(Echo(tag, "New " + tag));
            expected[tag] = "New " + tag;
        }
        for (unsigned k = rng() % 3; k > 0; --k) {
            const std::string tag = "TEXT" + std::to_string(round) + std::to_string(k);
            m.addToText(tag, "New " + tag);
            expected[tag] = "New " + tag;
        }
        const RunResult r = m.import();
        ASSERT_EQ(r.code, 0) << r.err;
        EXPECT_EQ(m.echoes(), expected);
    }
}

// Runs the program with `args` on a copy of `from`, whole (given to
// `whole`), then once for each file operation of that run on a fresh copy:
// failing at it, and stopping dead at it. `trial` sees each such run: its
// directory, file system, exit code and messages.
using Trial = std::function<void(const TempDir& dir, FaultFs& fs, bool crash, int code, const std::string& err)>;
void AtEveryOperation(const TempDir& from, const std::vector<const char*>& args,
                      const std::function<void(const TempDir& dir, RealFs& real)>& whole, const Trial& trial) {
    long total = 0;
    {
        TempDir dir;
        dir.copyFrom(from.path().string());
        RealFs real(dir.path().string());
        FaultFs counter(real);
        std::ostringstream o, e;
        ASSERT_EQ(TovanikMain(static_cast<int>(args.size()), args.data(), counter, o, e), 0) << e.str();
        total = counter.count();
        whole(dir, real);
    }
    for (const bool crash : {false, true})
        for (long n = 1; n <= total; ++n) {
            SCOPED_TRACE((crash ? "stopped dead at operation " : "failed at operation ") + std::to_string(n));
            TempDir dir;
            dir.copyFrom(from.path().string());
            RealFs real(dir.path().string());
            FaultFs fs(real);
            if (crash)
                fs.crashAt(n);
            else
                fs.failAt(n);
            std::ostringstream o, e;
            const int code = TovanikMain(static_cast<int>(args.size()), args.data(), fs, o, e);
            trial(dir, fs, crash, code, e.str());
        }
}

// An import that merges, failing or stopping dead at any of its file
// operations and then run again, leaves FAREAS as it was or as merged,
// never half, and never loses Kaldur's change.
TEST(MergeTest, AMergingImportStoppedAtAnyStepLeavesTheOldOrTheMergedFiles) {
    Merging m;
    m.describeOnDisk("ECHO03", "Changed by Kaldur");
    m.kaldur.addEcho(Echo("ECHO99", "Added by the auto-add"));
    m.describeInText("ECHO05", "Changed in the text");
    m.dir.write("A.INI", m.text);
    std::map<std::string, std::string> merged;
    const char* const files[] = {"FAREAS.FIX", "FAREAS.IDX"};
    AtEveryOperation(
        m.dir, {"tovanik", "A.INI", "IMPORT"},
        [&](const TempDir& dir, RealFs&) {
            for (const char* name : files) merged[name] = dir.read(name);
            EXPECT_NE(merged["FAREAS.FIX"], m.dir.read("FAREAS.FIX"));
        },
        [&](const TempDir& dir, FaultFs&, bool, int, const std::string&) {
            // Each file wholly old or merged at every instant ...
            for (const char* name : files) {
                const std::string bytes = dir.read(name);
                EXPECT_TRUE(bytes == m.dir.read(name) || bytes == merged.at(name)) << name << " is half written";
            }
            // ... and merged once the next run has finished or undone what
            // the interrupted one left.
            const RunResult again = RunIn(dir, {"A.INI", "IMPORT"});
            for (const char* name : files) EXPECT_EQ(dir.read(name), merged.at(name)) << name << "\n" << again.err;
        });
}

// An export that fails or stops dead at any of its file operations leaves
// the text and every base of the store whole, old or new, never half; one
// that fails only in keeping its base still exits 0 and says so.
TEST(MergeTest, AnExportStoppedAtAnyStepLeavesTextAndBasesWhole) {
    Merging m;
    m.describeOnDisk("ECHO01", "Changed by Kaldur");  // a new base is due
    const std::string oldText = m.dir.read("A.INI");
    std::string newText;
    AtEveryOperation(
        m.dir, {"tovanik", "A.INI", "EXPORT:-1"},
        [&](const TempDir& dir, RealFs& real) {
            newText = dir.read("A.INI");
            EXPECT_NE(newText, oldText);
            EXPECT_EQ(BaseStore(real, "").list().size(), 3u) << "SETUP.FIX, and FAREAS before and after";
        },
        [&](const TempDir& dir, FaultFs& fs, bool crash, int code, const std::string& err) {
            const std::string text = dir.read("A.INI");
            // A Kaldur file that could not be read gives a text without
            // it (reported, exit 4); the text itself is old or new.
            const bool readFailed = code == 4 && fs.failedOp().find("A.INI") == std::string::npos;
            if (!readFailed) {
                EXPECT_TRUE(text == oldText || text == newText) << "the text is half written";
            }
            RealFs real(dir.path().string());
            BaseStore store(real, "");
            const auto list = store.list();
            EXPECT_GE(list.size(), 2u) << "a base was lost";
            for (const BaseStore::Entry& b : list) EXPECT_TRUE(store.find(b.files)) << "a base is half written";
            if (!crash && fs.failedOp().find("TOVBASE") != std::string::npos) {
                EXPECT_EQ(code, 0) << fs.failedOp();
                EXPECT_EQ(text, newText);
                EXPECT_TRUE(Holds(err, "will only detect changes")) << fs.failedOp() << "\n" << err;
            }
        });
}

// The node manager's systems merge by their address, which names them.
TEST(MergeTest, NodesMergeByTheirAddress) {
    static const Sample sample;
    ASSERT_FALSE(sample.text.empty());
    for (const bool overlap : {false, true}) {
        SCOPED_TRACE(overlap ? "one system on both sides" : "two systems");
        TempDir dir;
        dir.copyFrom(sample.dir());
        ASSERT_EQ(RunIn(dir, {"A.INI", "EXPORT:1024"}).code, 0);
        std::string text = dir.read("A.INI");
        const std::string line = overlap ? "Sysop=\"Joost van Leeuwen\"" : "Sysop=\"Ingrid Sorensen\"";
        const std::size_t at = text.find(line);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, line.size(), "Sysop=\"Edited by hand\"");
        dir.write("A.INI", text);
        const NetAddress joost{2, 280, 1411, 0};
        SimulatedKaldur kaldur(dir);
        ASSERT_TRUE(kaldur.changeNode(joost, [](NodeMGRrec& r) { SetP(r.Sysop, "Changed by Kaldur"); }));
        const RunResult r = RunIn(dir, {"A.INI", "IMPORT"});
        NodeMGRrec node{};
        ASSERT_TRUE(kaldur.node(joost, node));
        if (overlap) {
            EXPECT_EQ(r.code, 4);
            EXPECT_TRUE(Holds(r.err, " 2:280/1411.0: changed both in the text and on disk")) << r.err;
            EXPECT_EQ(node.Sysop.view(), "Changed by Kaldur");
        } else {
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_EQ(node.Sysop.view(), "Changed by Kaldur");
            NodeMGRrec ingrid{};
            ASSERT_TRUE(kaldur.node(NetAddress{21, 3, 150, 0}, ingrid));
            EXPECT_EQ(ingrid.Sysop.view(), "Edited by hand");
        }
    }
}

// SETUP.FIX merges field by field; a list that holds together is one field.
TEST(MergeTest, SetupMergesFieldByField) {
    static const Sample sample;
    ASSERT_FALSE(sample.text.empty());
    struct Case {
        const char* what;
        std::function<void(KALDURcfg&)> onDisk;
        std::string line, edited;  // in the text
        std::function<void(const KALDURcfg&)> expect;  // no conflict; null: a conflict naming `field`
        const char* field;
    };
    const Case cases[] = {
        {"other fields on each side", [](KALDURcfg& c) { SetP(c.Location, "Delft"); },
         "BBS name=\"Lighthouse Harbour BBS\"", "BBS name=\"Harbour Light\"",
         [](const KALDURcfg& c) {
             EXPECT_EQ(c.Location.view(), "Delft");
             EXPECT_EQ(c.BBSname.view(), "Harbour Light");
         },
         "Location"},
        {"one field on both sides", [](KALDURcfg& c) { SetP(c.BBSname, "Kaldur's name"); },
         "BBS name=\"Lighthouse Harbour BBS\"", "BBS name=\"Harbour Light\"", nullptr, "BBSname"},
        {"two bits of the log options", [](KALDURcfg& c) { c.LogOptions &= ~std::int32_t{1 << 3}; },
         "Inbound activity=Yes", "Inbound activity=No",
         [](const KALDURcfg& c) { EXPECT_EQ(c.LogOptions & 0x9, 0); },
         "LogOptions bit 3"},
        {"two uplinks of one list", [](KALDURcfg& c) { SetP(c.Uplink[1].MgrPassword, "CHANGED"); },
         "\xC3\xC4Password=\"HARBOUR7\"", "\xC3\xC4Password=\"EDITED\"", nullptr, "Uplink"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        dir.copyFrom(sample.dir());
        ASSERT_EQ(RunIn(dir, {"A.INI", "EXPORT:1"}).code, 0);
        std::string text = dir.read("A.INI");
        const std::size_t at = text.find(c.line);
        ASSERT_NE(at, std::string::npos);
        text.replace(at, c.line.size(), c.edited);
        SimulatedKaldur(dir).changeSetup(c.onDisk);
        dir.write("A.INI", text);
        const std::string before = dir.read("SETUP.FIX");
        const RunResult r = RunIn(dir, {"A.INI", "IMPORT"});
        if (c.expect) {
            EXPECT_EQ(r.code, 0) << r.err;
            EXPECT_TRUE(Holds(r.err, std::string("SETUP.FIX: ") + c.field + " changed on disk since the export")) << r.err;
            c.expect(dir.readSetup());
        } else {
            EXPECT_EQ(r.code, 4);
            EXPECT_TRUE(Holds(r.err, std::string("SETUP.FIX: ") + c.field + " changed both in the text and on disk"))
                << r.err;
            EXPECT_EQ(dir.read("SETUP.FIX"), before);
        }
    }
}

// Every byte of the record in one field, or each of its bits in one.
TEST(MergeTest, TheSetupFieldsCoverTheRecordOnce) {
    std::size_t at = 0;
    std::uint32_t bits = 0, all = 0;  // of the number of bit fields being met
    for (const SetupField& f : SetupFields()) {
        if (f.mask != 0 && bits != 0 && f.off + f.size == at) {
            EXPECT_EQ(bits & f.mask, 0u) << f.name;
            bits |= f.mask;
            continue;
        }
        EXPECT_EQ(bits, all) << "a bit of the number before " << f.name << " is in no field";
        EXPECT_EQ(f.off, at) << f.name;
        at = f.off + f.size;
        bits = f.mask;
        all = f.mask == 0 ? 0 : f.size >= 4 ? ~0u : (1u << (8 * f.size)) - 1;
    }
    EXPECT_EQ(bits, all);
    EXPECT_EQ(at, sizeof(KALDURcfg));
}

}  // namespace
