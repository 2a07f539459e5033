// The text's path is judged by the object it reaches, never by the name as
// typed: what each kind of path does (links, chains, hard links, FIFOs,
// devices, directories, shared sticky directories, the standard streams),
// and that no case changes a Kaldur file.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "sections/registry.h"
#include "store/commit.h"
#include "app/tovanik.h"
#include "tests/support/fault_fs.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

bool Link(const TempDir& dir, const std::string& target, const std::string& link) {
    std::string why;
    return MakeSymlink(target, dir.file(link), why);
}

bool HardLink(const TempDir& dir, const std::string& file, const std::string& name) {
    std::error_code ec;
    fs::create_hard_link(dir.file(file), dir.file(name), ec);
    return !ec;
}

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A link to any of Kaldur's or the program's own files, existing or not, in
// any letter case, is refused, and the directory stays exactly as it was.
TEST(TextPathTest, ALinkToAnyKaldurFileIsRefused) {
    for (const std::string& name : KaldurFileNames(DatabaseCommitRules())) {
        for (bool present : {true, false}) {
            TempDir dir;
            dir.writeSetup(KALDURcfg{});
            if (present && name != "SETUP.FIX") dir.write(name, "bytes of " + name);
            if (!Link(dir, present ? name : Lower(name), "K.INI")) GTEST_SKIP() << "no symbolic links here";
            const auto before = dir.snapshot();
            for (const char* mode : {"EXPORT:1", "IMPORT"}) {
                RunResult r = RunIn(dir, {"K.INI", mode});
                EXPECT_EQ(r.code, 3) << name << " " << mode << (present ? "" : " (missing)") << ": " << r.err;
                EXPECT_NE(r.err.find("the name of one of Kaldur's files in the Kaldur directory"), std::string::npos)
                    << r.err;
            }
            EXPECT_TRUE(dir.snapshot() == before) << name << " changed the directory";
        }
    }
}

struct PathCase {
    const char* what;
    // Makes the case in the directory; false where this host or user cannot.
    std::function<bool(const TempDir&)> make;
    std::vector<std::string> args;
    int code;
    const char* says;  // in the messages
    std::function<void(const TempDir&)> after = [](const TempDir&) {};
};

bool IsText(const std::string& bytes) { return bytes.rfind("[KALDUR.INI INFO]\r\n", 0) == 0; }

#if !defined(_WIN32)
// shared/K.INI, a link to other/VICTIM that user 65534 made in a directory
// anyone may write in, with the sticky bit, owned by `dirOwner`. Only root
// can give files away.
bool PlantLink(const TempDir& d, uid_t dirOwner) {
    d.write("other/VICTIM", "victim");
    d.mkdir("shared");
    fs::permissions(d.file("shared"), fs::perms::all | fs::perms::sticky_bit);
    return ::geteuid() == 0 && Link(d, "../other/VICTIM", "shared/K.INI") &&
           ::lchown(d.file("shared/K.INI").c_str(), 65534, 65534) == 0 &&
           ::chown(d.file("shared").c_str(), dirOwner, dirOwner) == 0;
}
#endif

TEST(TextPathTest, EachKindOfPathAsItsObjectDecides) {
    const std::vector<PathCase> cases = {
        {"a chain of two links to SETUP.FIX",
         [](const TempDir& d) { return Link(d, "SETUP.FIX", "HOP") && Link(d, "HOP", "K.INI"); },
         {"K.INI", "EXPORT:1"}, 3, "leads to SETUP.FIX"},
        {"a hard link of SETUP.FIX", [](const TempDir& d) { return HardLink(d, "SETUP.FIX", "K.INI"); },
         {"K.INI", "EXPORT:1"}, 3, "is SETUP.FIX, a file of the Kaldur directory"},
        {"an import text that is a hard link of a backup",
         [](const TempDir& d) {
             d.write("FAREAS.BIX", "old records");
             return HardLink(d, "FAREAS.BIX", "K.INI");
         },
         {"K.INI", "IMPORT"}, 3, "is FAREAS.BIX"},
        {"a link to a text elsewhere, written at its target with its mode",
         [](const TempDir& d) {
             d.write("other/OUT.INI", "old text");
             fs::permissions(d.file("other/OUT.INI"), fs::perms::owner_read | fs::perms::owner_write |
                                                          fs::perms::group_read);
             return Link(d, "other/OUT.INI", "K.INI");
         },
         {"K.INI", "EXPORT:1"}, 0, "",
         [](const TempDir& d) {
             EXPECT_TRUE(fs::is_symlink(d.file("K.INI")));
             EXPECT_TRUE(IsText(d.read("other/OUT.INI")));
             EXPECT_EQ(fs::status(d.file("other/OUT.INI")).permissions() & fs::perms::all,
                       fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
             EXPECT_EQ(std::distance(fs::directory_iterator(d.file("other")), fs::directory_iterator()), 1);
         }},
        {"a dangling link to a new name, which is made",
         [](const TempDir& d) { return Link(d, "NEW.INI", "K.INI"); }, {"K.INI", "EXPORT:1"}, 0, "",
         [](const TempDir& d) {
             EXPECT_TRUE(fs::is_symlink(d.file("K.INI")));
             EXPECT_TRUE(IsText(d.read("NEW.INI")));
         }},
        {"a directory", [](const TempDir& d) { d.mkdir("K.INI"); return true; }, {"K.INI", "EXPORT:1"}, 2,
         "cannot create K.INI: it is a directory"},
        {"an empty name", [](const TempDir&) { return true; }, {"", "EXPORT:1"}, 3, "the text's name is empty (\"\")"},
        {"DIR: a link to the Kaldur directory", [](const TempDir& d) { return Link(d, ".", "KL"); },
         {"K.INI", "EXPORT:1", "DIR:KL"}, 0, "", [](const TempDir& d) { EXPECT_TRUE(IsText(d.read("K.INI"))); }},
#if !defined(_WIN32)
        {"a FIFO nobody reads", [](const TempDir& d) { return ::mkfifo(d.file("K.INI").c_str(), 0600) == 0; },
         {"K.INI", "EXPORT:1"}, 2, "no process has the FIFO open for reading",
         [](const TempDir& d) { EXPECT_TRUE(fs::is_fifo(d.file("K.INI"))); }},
        // The null device of the system, made in the directory, so that a
        // fault replaces only this one.
        {"a character device",
         [](const TempDir& d) {
             return ::geteuid() == 0 && ::mknod(d.file("K.INI").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
         },
         {"K.INI", "EXPORT:1"}, 0, "", [](const TempDir& d) { EXPECT_TRUE(fs::is_character_file(d.file("K.INI"))); }},
        {"a link another user planted in a shared sticky directory",
         [](const TempDir& d) { return PlantLink(d, 0); },
         {"shared/K.INI", "EXPORT:1"}, 3, "a link made by user 65534",
         [](const TempDir& d) { EXPECT_EQ(d.read("other/VICTIM"), "victim"); }},
        {"a link the owner of a shared sticky directory made there",
         [](const TempDir& d) { return PlantLink(d, 65534); },
         {"shared/K.INI", "EXPORT:1"}, 0, "", [](const TempDir& d) { EXPECT_TRUE(IsText(d.read("other/VICTIM"))); }},
#endif
    };
    for (const PathCase& c : cases) {
        TempDir dir;
        dir.writeSetup(KALDURcfg{});
        if (!c.make(dir)) {
            std::cout << "[ skipped  ] " << c.what << ": cannot be made here\n";
            continue;
        }
        const std::string setup = dir.read("SETUP.FIX");
        RunResult r = RunIn(dir, c.args);
        EXPECT_EQ(r.code, c.code) << c.what << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.what << ": " << r.err;
        EXPECT_EQ(dir.read("SETUP.FIX"), setup) << c.what;
        c.after(dir);
    }
}

// A text reached through a link: an export that fails or stops dead at any
// of its file operations leaves the link a link and the file it leads to
// wholly old or wholly new, and the next export puts the whole text there.
TEST(TextPathTest, AnExportThroughALinkFailingAnywhereLeavesTheOldTextOrTheNew) {
    TempDir dir;
    dir.writeSetup(KALDURcfg{});
    dir.write("other/OUT.INI", "old text");
    if (!Link(dir, "other/OUT.INI", "K.INI")) GTEST_SKIP() << "no symbolic links here";
    RealFs real(dir.path().string());
    const char* args[] = {"tovanik", "K.INI", "EXPORT:1"};
    FaultFs count(real);
    std::ostringstream o, e;
    ASSERT_EQ(TovanikMain(3, args, count, o, e), 0);
    const std::string text = dir.read("other/OUT.INI");
    ASSERT_TRUE(IsText(text));
    for (bool crash : {false, true}) {
        for (long n = 1; n <= count.count(); ++n) {
            dir.write("other/OUT.INI", "old text");
            FaultFs fs(real);
            crash ? fs.crashAt(n) : fs.failAt(n);
            std::ostringstream out, err;
            const int code = TovanikMain(3, args, fs, out, err);
            const std::string now = dir.read("other/OUT.INI");
            // Whole: a failed read of a Kaldur file leaves out its lines, not
            // the text's end.
            const bool whole =
                IsText(now) && now.size() > 64 && now.substr(now.size() - 64) == text.substr(text.size() - 64);
            EXPECT_TRUE(now == "old text" || whole) << fs.failedOp() << " exit " << code;
            EXPECT_TRUE(fs::is_symlink(dir.file("K.INI"))) << fs.failedOp();
            ASSERT_EQ(RunIn(dir, {"K.INI", "EXPORT:1"}).code, 0) << fs.failedOp();
            EXPECT_EQ(dir.read("other/OUT.INI"), text) << fs.failedOp();
            EXPECT_EQ(std::distance(fs::directory_iterator(dir.file("other")), fs::directory_iterator()), 1)
                << fs.failedOp();
        }
    }
}

#if !defined(_WIN32)

// The built program with the shell's redirections after its arguments;
// its messages are captured.
RunResult RunRedirected(const TempDir& dir, const std::string& words) {
    const std::string errFile = dir.file(".stderr");
    const std::string cmd = "cd '" + dir.path().string() + "' && '" + TOVANIK_BINARY + "' 2>'" + errFile + "' " + words;
    RunResult r;
    const int st = std::system(cmd.c_str());
    r.code = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    r.err = dir.read(".stderr");
    fs::remove(errFile);
    return r;
}

// "-", /dev/stdin and /dev/stdout are judged by what they reach; a
// standard stream closed at start is the null device, and "-" naming it
// is refused. The lock file, the first file a run opens, is also reached
// by a second name, which keeps whatever a closed stream's writes put in
// it once the run removed the lock.
TEST(TextPathTest, StandardStreamsByWhatTheyReach) {
    TempDir dir;
    // One byte too many, for a warning on standard error.
    const KALDURcfg cfg{};
    dir.write("SETUP.FIX", std::string(reinterpret_cast<const char*>(&cfg), sizeof cfg) + "x");
    const std::string setup = dir.read("SETUP.FIX");
    struct Case {
        const char* words;
        int code;
        const char* says;
    } cases[] = {
        {"- EXPORT:1 >>SETUP.FIX", 3, "the text - is SETUP.FIX"},
        {"/dev/stdout EXPORT:1 >>SETUP.FIX", 3, "leads to"},
        {"/dev/stdin EXPORT:1 <SETUP.FIX", 3, "leads to"},
        {"- IMPORT <SETUP.FIX", 3, "the text - is SETUP.FIX"},
        {"- EXPORT:1 >&-", 2, "standard output was closed when tovanik started"},
        {"- IMPORT <&-", 1, "standard input was closed when tovanik started"},
        {"K.INI EXPORT:1 2>&-", 0, ""},
        {"K.INI EXPORT:1 >&-", 0, "warning: SETUP.FIX holds"},
    };
    for (const Case& c : cases) {
        dir.write("TOVANIK.LCK", "");
        fs::create_hard_link(dir.file("TOVANIK.LCK"), dir.file("KEEP"));
        RunResult r = RunRedirected(dir, c.words);
        EXPECT_EQ(dir.read("KEEP"), "") << c.words;
        fs::remove(dir.file("KEEP"));
        EXPECT_EQ(r.code, c.code) << c.words << ": " << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << c.words << ": " << r.err;
        EXPECT_EQ(dir.read("SETUP.FIX"), setup) << c.words;
    }
    // The text written with standard output closed is whole.
    const std::string text = dir.read("K.INI");
    ASSERT_EQ(RunIn(dir, {"K2.INI", "EXPORT:1"}).code, 0);
    EXPECT_EQ(text, dir.read("K2.INI"));
    // A text on standard output through its link gets no banner in it.
    RunResult r = RunBinary(dir, {"/dev/stdout", "EXPORT:1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, text);
}

// A FIFO with a reader gets the text as a stream and stays a FIFO.
TEST(TextPathTest, AFifoWithAReaderGetsTheText) {
    TempDir dir;
    dir.writeSetup(KALDURcfg{});
    ASSERT_EQ(RunIn(dir, {"K2.INI", "EXPORT:1"}).code, 0);
    ASSERT_EQ(::mkfifo(dir.file("K.INI").c_str(), 0600), 0);
    const int reader = ::open(dir.file("K.INI").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ::fcntl(reader, F_SETFL, ::fcntl(reader, F_GETFL) & ~O_NONBLOCK);
    std::atomic<bool> done{false};
    int code = -1;
    std::thread run([&] {
        code = RunIn(dir, {"K.INI", "EXPORT:1"}).code;
        done = true;
    });
    // A read finds no writer, and ends at once, until the export opens the
    // FIFO and after it closed it.
    std::string got;
    char buf[4096];
    for (;;) {
        const ssize_t n = ::read(reader, buf, sizeof buf);
        if (n > 0) {
            got.append(buf, static_cast<std::size_t>(n));
        } else if (n < 0 && errno != EINTR) {
            break;
        } else if (done) {
            break;
        } else {
            std::this_thread::yield();
        }
    }
    run.join();
    ::close(reader);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(got, dir.read("K2.INI"));
    EXPECT_TRUE(fs::is_fifo(dir.file("K.INI")));
}

#endif

}  // namespace
