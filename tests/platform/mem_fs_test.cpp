// The in-memory file system must answer as the host's does wherever the
// program relies on it, or a fuzz target on it would test another program:
// the same operations on both give the same results and leave the same
// files, and a whole import and export through each gives the same bytes.
#include "tests/support/mem_fs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>

#include "app/tovanik.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::string> Words(const std::string& s) {
    std::vector<std::string> w;
    std::istringstream in(s);
    for (std::string x; in >> x;) w.push_back(x);
    return w;
}

// Runs one operation ("rename A B") and says what came of it. "hold A"
// opens A for reading and keeps it open; "held" reads what is left of it.
struct Driver {
    FileSystem& fs;
    std::unique_ptr<File> held;
    std::function<int(const std::string&)> mode;

    std::string readAll(File& f) {
        std::string all;
        char buf[3];  // small, so that reads end mid-file
        long n;
        while ((n = f.read(buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
        return n < 0 ? all + "|error" : all;
    }
    std::string write(const std::string& name, OpenMode m, const std::string& text, long at = -1) {
        auto f = fs.open(name, m);
        if (!f) return "no";
        if (at >= 0 && !f->seek(static_cast<std::uint64_t>(at))) return "no seek";
        bool ok = f->write(text.data(), text.size()) && f->flush();
        return f->close() && ok ? "ok" : "no write";
    }
    std::string run(const std::vector<std::string>& w) {
        const std::string& op = w[0];
        auto arg = [&](std::size_t i) { return i < w.size() ? w[i] : std::string(); };
        if (op == "read") {
            auto f = fs.open(arg(1), OpenMode::Read);
            return f ? "[" + readAll(*f) + "]" : "no";
        }
        if (op == "readat") {  // "readat A 2": from byte 2 on
            auto f = fs.open(arg(1), OpenMode::Read);
            if (!f || !f->seek(std::stoul(arg(2)))) return "no";
            return "[" + readAll(*f) + "]";
        }
        if (op == "write") return write(arg(1), OpenMode::Write, arg(2));
        if (op == "create") return write(arg(1), OpenMode::Create, arg(2));
        if (op == "writeat") return write(arg(1), OpenMode::Write, arg(3), std::stol(arg(2)));
        if (op == "readwrite") {  // a file opened for writing cannot be read
            auto f = fs.open(arg(1), OpenMode::Write);
            char c;
            return f && f->read(&c, 1) <= 0 ? "refused" : "read";
        }
        if (op == "rename") return fs.rename(arg(1), arg(2)) ? "ok" : "no";
        if (op == "remove") return fs.remove(arg(1)) ? "ok" : "no";
        if (op == "size") return std::to_string(fs.size(arg(1)));
        if (op == "exists") return fs.exists(arg(1)) ? "yes" : "no";
        if (op == "resolve") return fs.resolve(arg(1));
        if (op == "perms") return fs.copyOwnership(arg(1), arg(2)) ? "ok" : "no";
        if (op == "link") return fs.link(arg(1), arg(2)) ? "ok" : "no";
        static const char* const kKinds[] = {"missing", "file", "directory", "link", "other"};
        if (op == "kind") return kKinds[static_cast<int>(fs.kind(arg(1)))];
        if (op == "info") return kKinds[static_cast<int>(fs.info(arg(1), true).kind)];
        if (op == "same") {  // one object by its identity
            const FileInfo a = fs.info(arg(1), true), b = fs.info(arg(2), true);
            return a.kind != FileKind::Missing && a.id == b.id ? "yes" : "no";
        }
        if (op == "heldsame") return held && held->info().id == fs.info(arg(1), true).id ? "yes" : "no";
        if (op == "mode") {
            int m = mode(arg(1));
            return m < 0 ? "none" : (m & 077) == 0 ? "owner-only" : "shared";
        }
        if (op == "hold") {
            held = fs.open(arg(1), OpenMode::Read);
            return held ? "ok" : "no";
        }
        if (op == "held") return held ? "[" + readAll(*held) + "]" : "no";
        return "unknown " + op;
    }
};

TEST(MemFsTest, AnswersAsTheHostFileSystemDoes) {
#if defined(_WIN32)
    GTEST_SKIP() << "the in-memory file system answers as a POSIX host does, where the fuzz targets run; "
                    "Windows matches every name without letter case";
#endif
    // Each case starts from the same directory on both: files SETUP.FIX,
    // fareas.fix and IN/Tic.A, directories IN and Sub/Deep.
    const std::vector<std::vector<std::string>> cases = {
        {"read SETUP.FIX", "read ./SETUP.FIX", "read IN//Tic.A", "read MISSING", "read IN", "read IN/", "read .", "read SETUP.FIX/",
         "readat SETUP.FIX 2", "readat SETUP.FIX 40"},
        {"size SETUP.FIX", "size IN/Tic.A", "size MISSING", "size IN", "size fareas.fix"},
        {"exists SETUP.FIX", "exists setup.fix", "exists IN", "exists IN/", "exists Sub", "exists Sub/Deep",
         "exists SETUP.FIX/", "exists MISSING", "exists .", "exists IN/Tic.A", "exists in/Tic.A"},
        // Only the last name is matched ignoring case; a name that exists as
        // written, or matches nothing, is its own answer.
        {"resolve SETUP.FIX", "resolve setup.fix", "resolve FAREAS.FIX", "resolve FAREAS.IDX", "resolve in",
         "resolve IN/TIC.a", "resolve in/TIC.A", "resolve sub/deep", "resolve Sub/DEEP", "resolve IN/",
         "resolve IN/nothing"},
        {"write NEW.TMP abc", "read NEW.TMP", "write NEW.TMP x", "read NEW.TMP", "write NOWHERE/X.TMP abc",
         "write IN/NEW.TMP abc", "read IN/NEW.TMP", "write IN x", "write Sub/Deep/F y", "size Sub/Deep/F"},
        {"writeat GAP.TMP 4 ab", "read GAP.TMP", "size GAP.TMP", "readwrite SETUP.FIX", "size SETUP.FIX"},
        // A new file is owner-only; an existing one keeps its mode; Create
        // makes new files only; copyOwnership carries a mode over.
        {"create TEXT.INI secret", "mode TEXT.INI", "create TEXT.INI again", "read TEXT.INI", "mode TEXT.INI",
         "write NEW.INI x", "mode NEW.INI", "write SETUP.FIX x", "mode SETUP.FIX", "perms TEXT.INI SETUP.FIX",
         "mode SETUP.FIX", "perms MISSING SETUP.FIX", "mode SETUP.FIX", "mode MISSING"},
        // A hard link is a second name of the same bytes; it never replaces.
        // The identity of an object is shared by its names, and an open file
        // keeps its own when its name is given to another.
        {"link SETUP.FIX SETUP.BIX", "same SETUP.FIX SETUP.BIX", "same SETUP.FIX fareas.fix", "same IN IN/",
         "same IN Sub", "same MISSING MISSING", "info IN", "info SETUP.FIX", "info MISSING", "hold SETUP.FIX",
         "heldsame SETUP.BIX", "rename fareas.fix SETUP.FIX", "heldsame SETUP.FIX", "heldsame SETUP.BIX"},
        {"link SETUP.FIX SETUP.BIX", "read SETUP.BIX", "link SETUP.FIX fareas.fix", "read fareas.fix",
         "link MISSING X", "kind SETUP.FIX", "kind IN", "kind MISSING", "kind Sub/Deep"},
        // Rename replaces its target; an open reader keeps the bytes it had.
        {"write A.TMP new", "hold SETUP.FIX", "rename SETUP.FIX SETUP.BIX", "rename A.TMP SETUP.FIX",
         "read SETUP.FIX", "read SETUP.BIX", "held", "exists A.TMP"},
        {"rename fareas.fix FAREAS.FIX", "read FAREAS.FIX", "exists fareas.fix", "rename MISSING X",
         "rename SETUP.FIX NOWHERE/SETUP.FIX", "rename SETUP.FIX IN", "read SETUP.FIX",
         "rename SETUP.FIX SETUP.FIX", "read SETUP.FIX", "rename SETUP.FIX IN/SETUP.FIX", "read IN/SETUP.FIX"},
        {"hold fareas.fix", "write fareas.fix longer", "held"},
        {"remove SETUP.FIX", "exists SETUP.FIX", "remove SETUP.FIX", "remove MISSING", "remove IN", "exists IN",
         "remove Sub", "remove Sub/Deep", "exists Sub/Deep", "remove Sub", "exists Sub"},
    };
    for (const auto& ops : cases) {
        TempDir dir;
        MemFs mem;
        for (auto [name, bytes] : {std::pair<const char*, const char*>{"SETUP.FIX", "configuration"},
                                   {"fareas.fix", "echoes"},
                                   {"IN/Tic.A", "tic"}}) {
            dir.write(name, bytes);
            mem.write(name, bytes);
        }
        for (const char* d : {"IN", "Sub/Deep"}) {
            dir.mkdir(d);
            mem.mkdir(d);
        }
        RealFs real(dir.path().string());
        Driver onHost{real, nullptr, [&](const std::string& n) {
                          std::error_code ec;
                          auto st = fs::status(dir.path() / n, ec);
                          return ec || !fs::is_regular_file(st) ? -1 : static_cast<int>(st.permissions());
                      }};
        Driver inMemory{mem, nullptr, [&](const std::string& n) { return mem.mode(n); }};
        for (const auto& op : ops) {
            const auto w = Words(op);
            EXPECT_EQ(inMemory.run(w), onHost.run(w)) << op;
        }
        onHost.held.reset();
        EXPECT_EQ(mem.snapshot(), dir.snapshot()) << ops.front();
    }
}

// A copy shares its files' bytes with the original until one side writes:
// neither side sees the other's changes, a hard link stays one file within
// each, a reader open in the copy sees a write there as on the host, and
// each side's case-blind names are its own.
TEST(MemFsTest, ACopyAndItsOriginalChangeApart) {
    MemFs base;
    base.write("SETUP.FIX", "one");
    ASSERT_TRUE(base.link("SETUP.FIX", "SETUP.BIX"));
    MemFs copy = base;
    auto held = copy.open("SETUP.FIX", OpenMode::Read);
    {
        auto f = copy.open("SETUP.FIX", OpenMode::Write);
        ASSERT_TRUE(f && f->write("two", 3) && f->close());
    }
    char buf[8] = {};
    EXPECT_EQ(held->read(buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, 3), "two");
    EXPECT_EQ(copy.read("SETUP.BIX"), "two");
    EXPECT_EQ(base.read("SETUP.FIX"), "one");
    EXPECT_EQ(base.read("SETUP.BIX"), "one");

    base.write("SETUP.BIX", "three");
    EXPECT_EQ(base.read("SETUP.FIX"), "three");
    EXPECT_EQ(copy.read("SETUP.FIX"), "two");

    EXPECT_TRUE(copy.remove("SETUP.FIX"));
    EXPECT_TRUE(copy.rename("SETUP.BIX", "setup.fix"));
    EXPECT_EQ(copy.resolve("SETUP.FIX"), "setup.fix");
    EXPECT_EQ(copy.resolve("SETUP.BIX"), "SETUP.BIX");
    EXPECT_EQ(base.resolve("setup.fix"), "SETUP.FIX");
    EXPECT_EQ(base.resolve("setup.bix"), "SETUP.BIX");
}

// The sample directory imported and exported through each file system:
// the same files with the same bytes, the same messages and exit codes.
TEST(MemFsTest, SampleImportAndExportGiveTheSameBytesAsOnTheHost) {
    TempDir dir;
    ASSERT_TRUE(MakeSample(dir.path().string()));
    MemFs mem;
    mem.load(dir.path());
    RealFs real(dir.path().string());

    auto run = [](FileSystem& on, std::vector<const char*> args) {
        args.insert(args.begin(), "tovanik");
        std::ostringstream out, err;
        int code = TovanikMain(static_cast<int>(args.size()), args.data(), on, out, err);
        return std::to_string(code) + "\n" + out.str() + err.str();
    };
    const std::vector<std::vector<const char*>> runs = {
        {"FULL.INI", "EXPORT:-1"}, {"FULL.INI", "IMPORT"},    {"AGAIN.INI", "EXPORT:-1"},
        {"SAMPLE.INI", "IMPORT"},  {"WC.INI", "EXPORT:-1", "WC"}, {"FULL.INI", "IMPORT", "WC"}};
    for (const auto& args : runs) EXPECT_EQ(run(mem, args), run(real, args)) << args[0] << " " << args[1];
    // The list of the export's bases notes when each was last used, to the
    // second: the two runs may fall in different seconds.
    auto files = [](std::vector<std::pair<std::string, std::string>> snap) {
        for (auto& [name, bytes] : snap)
            if (name == "TOVBASE.LST") bytes.clear();
        return snap;
    };
    const auto host = files(dir.snapshot());
    EXPECT_EQ(files(mem.snapshot()), host);
    EXPECT_NE(mem.read("FULL.INI"), "");
    EXPECT_EQ(mem.read("AGAIN.INI"), mem.read("FULL.INI"));
}

}  // namespace
