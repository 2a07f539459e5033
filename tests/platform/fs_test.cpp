// The host file system: files being written hand their bytes to a thread
// that makes the system calls, so the bytes must arrive whole and in order,
// and a write that fails there must still reach the caller. Then what a safe
// commit needs of it: private new files, hard links, what a name is and
// where a link leads, owners, the run lock, the reason of a failure and the
// private scratch directory, each in its POSIX and its Windows form; then
// what only Windows has: wide names, share modes.
#include "platform/fs.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#if defined(_WIN32)
#include <windows.h>

#include "platform/fs_win.h"
#else
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "tests/support/test_env.h"

namespace {

// Names looked up together, in any letter case, are what each one's own
// look-up gives, in their order, in the directory and in one below it.
TEST(RealFsTest, NamesResolvedTogetherAreResolvedAsEachAlone) {
    TempDir dir;
    dir.write("Setup.fix", "s");
    dir.write("FAREAS.FIX", "f");
    dir.write("fareas.tmp", "t");
    std::filesystem::create_directory(dir.path() / "sub");
    dir.write("sub/Hatch.Idx", "h");
    RealFs fs(dir.path().string());
    const std::vector<std::string> names = {"SETUP.FIX", "FAREAS.TMP", "NONE.X", "FAREAS.FIX", "sub/HATCH.IDX",
                                            "sub/NONE.X", "setup.FIX"};
    std::vector<std::string> alone;
    for (const std::string& n : names) alone.push_back(fs.resolve(n));
    EXPECT_EQ(fs.resolveAll(names), alone);
    EXPECT_EQ(alone[0], "Setup.fix");
    EXPECT_EQ(alone[4], "sub/Hatch.Idx");
    EXPECT_EQ(fs.resolveAll({}), std::vector<std::string>{});
}

TEST(RealFsTest, WrittenBytesArriveWholeAndInOrder) {
    TempDir dir;
    RealFs fs(dir.path().string());
    // Pieces from one byte to well beyond the write queue, each of its own
    // byte value, so that a lost, doubled or reordered piece shows.
    std::string expected;
    auto f = fs.open("OUT.TXT", OpenMode::Write);
    ASSERT_TRUE(f);
    for (std::size_t n : {1u, 7u, 4096u, 100000u, 3u << 19, 1u, 65536u, 5u << 20, 2u}) {
        std::string piece(n, static_cast<char>('a' + expected.size() % 26));
        ASSERT_TRUE(f->write(piece.data(), piece.size()));
        expected += piece;
    }
    ASSERT_TRUE(f->flush());
    EXPECT_EQ(std::filesystem::file_size(dir.path() / "OUT.TXT"), expected.size());
    ASSERT_TRUE(f->write("tail", 4));
    expected += "tail";
    ASSERT_TRUE(f->close());
    EXPECT_EQ(dir.read("OUT.TXT"), expected);
}

TEST(RealFsTest, AFailedWriteReachesTheCaller) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this host";
    RealFs fs("/dev");
    auto f = fs.open("full", OpenMode::Write);
    ASSERT_TRUE(f);
    const std::string chunk(1 << 16, 'x');
    // The first writes may be taken before the device refuses them; the
    // failure must show by the flush at the latest, and stay.
    bool refused = false;
    for (int i = 0; i < 16 && !refused; ++i) refused = !f->write(chunk.data(), chunk.size());
    EXPECT_FALSE(f->flush());
    EXPECT_FALSE(f->write(chunk.data(), chunk.size()));
    EXPECT_FALSE(f->close());
}

TEST(RealFsTest, AFileDroppedUnclosedKeepsItsBytes) {
    TempDir dir;
    RealFs fs(dir.path().string());
    const std::string bytes(3 << 19, 'z');
    {
        auto f = fs.open("OUT.TXT", OpenMode::Write);
        ASSERT_TRUE(f);
        ASSERT_TRUE(f->write(bytes.data(), bytes.size()));
    }
    EXPECT_EQ(dir.read("OUT.TXT"), bytes);
}

#if defined(_WIN32)

// The identity of the file a name holds: its volume and file index.
std::pair<DWORD, ULONGLONG> FileId(const std::string& path) {
    HANDLE h = CreateFileW(winfs::WideName(path).c_str(), FILE_READ_ATTRIBUTES,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                           FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    BY_HANDLE_FILE_INFORMATION info{};
    if (h != INVALID_HANDLE_VALUE) {
        GetFileInformationByHandle(h, &info);
        CloseHandle(h);
    }
    return {info.dwVolumeSerialNumber, (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

TEST(RealFsTest, NewFilesAreTheOwnersOnlyAndCreateNeverTakesAnExistingName) {
    TempDir dir;
    RealFs fs(dir.path().string());
    for (OpenMode mode : {OpenMode::Write, OpenMode::Create}) {
        const std::string name = mode == OpenMode::Write ? "W.TXT" : "C.TXT";
        auto f = fs.open(name, mode);
        ASSERT_TRUE(f);
        EXPECT_TRUE(OnlyTheUserMayOpen(dir.file(name))) << name << ": " << AccessList(dir.file(name));
        EXPECT_TRUE(f->write("x", 1) && f->sync() && f->close());
    }
    std::string why;
    const bool linked = MakeSymlink("ELSEWHERE", dir.file("LINK"), why);
    for (const char* taken : {"C.TXT", "LINK"}) {
        if (std::string(taken) == "LINK" && !linked) continue;  // no symbolic links for this user
        EXPECT_FALSE(fs.open(taken, OpenMode::Create)) << taken;
        EXPECT_EQ(winfs::LastError(), static_cast<unsigned long>(ERROR_FILE_EXISTS)) << taken;
        EXPECT_EQ(fs.lastError(), winfs::ErrorText(ERROR_FILE_EXISTS));
    }
    EXPECT_FALSE(dir.exists("ELSEWHERE"));
    EXPECT_FALSE(fs.open("MISSING", OpenMode::Read));
    EXPECT_EQ(fs.lastError(), winfs::ErrorText(ERROR_FILE_NOT_FOUND));
    dir.mkdir("D");
    EXPECT_FALSE(fs.open("D", OpenMode::Read));
    EXPECT_EQ(fs.lastError(), "Is a directory");
    EXPECT_FALSE(fs.remove("D"));
    EXPECT_TRUE(dir.exists("D"));
}

TEST(RealFsTest, KindsLinksAndOwners) {
    TempDir dir;
    RealFs fs(dir.path().string());
    dir.write("real/A.FIX", "abc");
    dir.mkdir("sub");
    EXPECT_EQ(fs.kind("real\\A.FIX"), FileKind::Regular);
    EXPECT_EQ(fs.kind("sub"), FileKind::Directory);
    EXPECT_EQ(fs.kind("NONE"), FileKind::Missing);
    EXPECT_EQ(fs.linkTarget("real/A.FIX"), "real/A.FIX");
    std::string why;
    if (MakeSymlink("..\\real\\A.FIX", dir.file("sub/LINK"), why)) {
        EXPECT_EQ(fs.kind("sub/LINK"), FileKind::Symlink);
        // The final name of the file itself, absolute.
        EXPECT_EQ(FileId(fs.linkTarget("sub/LINK")), FileId(dir.file("real/A.FIX")));
        EXPECT_EQ(fs.kind(fs.linkTarget("sub/LINK")), FileKind::Regular);
    }

    ASSERT_TRUE(fs.link("real/A.FIX", "real/A.BIX"));
    EXPECT_EQ(FileId(dir.file("real/A.FIX")), FileId(dir.file("real/A.BIX")));  // the old file itself, not a copy
    EXPECT_FALSE(fs.link("real/A.FIX", "real/A.BIX"));

    // The access list and the read-only flag pass on.
    dir.write("NEW", "n");
    const std::string acl = "D:P(A;;FA;;;" + CurrentUserSid() + ")(A;;FR;;;BU)";
    ASSERT_TRUE(SetAccessList(dir.file("real/A.FIX"), acl));
    const std::wstring fix = winfs::WideName(dir.file("real/A.FIX"));
    ASSERT_TRUE(SetFileAttributesW(fix.c_str(), FILE_ATTRIBUTE_READONLY));
    ASSERT_TRUE(fs.copyOwnership("real/A.FIX", "NEW"));
    EXPECT_EQ(AccessList(dir.file("NEW")), AccessList(dir.file("real/A.FIX")));
    EXPECT_TRUE(GetFileAttributesW(winfs::WideName(dir.file("NEW")).c_str()) & FILE_ATTRIBUTE_READONLY);
    // A read-only file is replaced, and keeps its flag under its other name.
    dir.write("A.TMP", "new");
    ASSERT_TRUE(fs.rename("A.TMP", "real/A.FIX")) << fs.lastError();
    EXPECT_EQ(dir.read("real/A.FIX"), "new");
    EXPECT_EQ(dir.read("real/A.BIX"), "abc");
    EXPECT_TRUE(GetFileAttributesW(winfs::WideName(dir.file("real/A.BIX")).c_str()) & FILE_ATTRIBUTE_READONLY);
    EXPECT_TRUE(fs.syncDir("real/A.FIX"));
}

// Leaves the run lock of the directory behind a run of the program that
// held it and was killed: the program, which takes the lock and then waits
// for its text on standard input, is ended from outside.
std::string LeaveTheLockOfAKilledRun(const TempDir& dir) {
    RealFs fs(dir.path().string());
    dir.writeSetup(KALDURcfg{});
    std::wstring cmd = L"\"" + winfs::WideName(ProgramPath(TOVANIK_BINARY)) + L"\" - IMPORT";
    HANDLE inRead = nullptr, inWrite = nullptr;
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    EXPECT_TRUE(CreatePipe(&inRead, &inWrite, &inherit, 0));
    SetHandleInformation(inWrite, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = inRead;
    si.hStdOutput = si.hStdError = INVALID_HANDLE_VALUE;
    PROCESS_INFORMATION pi{};
    const bool started =
        CreateProcessW(nullptr, cmd.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.path().c_str(), &si, &pi);
    EXPECT_TRUE(started);
    CloseHandle(inRead);
    if (started) {
        // Once it has written its process id, it holds the lock.
        for (int i = 0; i < 1000 && dir.read("TOVANIK.LCK").empty(); ++i) Sleep(10);
        EXPECT_TRUE(fs.lock("TOVANIK.LCK").busy);
        TerminateProcess(pi.hProcess, 9);
        WaitForSingleObject(pi.hProcess, INFINITE);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(inWrite);
    return "TOVANIK.LCK";
}

// Nobody but the owner may open it.
bool OwnersOnly(const std::string& path) { return OnlyTheUserMayOpen(path); }

#else

TEST(RealFsTest, NewFilesAreTheOwnersOnlyAndCreateNeverTakesAnExistingName) {
    TempDir dir;
    RealFs fs(dir.path().string());
    const mode_t oldMask = ::umask(0);
    for (OpenMode mode : {OpenMode::Write, OpenMode::Create}) {
        const std::string name = mode == OpenMode::Write ? "W.TXT" : "C.TXT";
        auto f = fs.open(name, mode);
        ASSERT_TRUE(f);
        // A created file may get its name only when closed; its mode is its
        // own from the start, as nothing changes it in between.
        if (mode == OpenMode::Create) {
            EXPECT_TRUE(f->write("x", 1) && f->sync() && f->close());
        }
        struct stat st;
        ASSERT_EQ(::stat(dir.file(name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << name;
        if (mode == OpenMode::Write) {
            EXPECT_TRUE(f->write("x", 1) && f->sync() && f->close());
        }
        EXPECT_EQ(dir.read(name), "x");
    }
    ::umask(oldMask);
    std::filesystem::create_symlink("ELSEWHERE", dir.file("LINK"));
    for (const char* taken : {"C.TXT", "LINK"}) {
        EXPECT_FALSE(fs.open(taken, OpenMode::Create)) << taken;
        EXPECT_EQ(fs.lastError(), "File exists");
    }
    EXPECT_FALSE(dir.exists("ELSEWHERE"));
    {
        // A name taken while the file is written: the close fails and the
        // other file stays; a file never closed leaves no name at all.
        auto late = fs.open("LATE.TXT", OpenMode::Create);
        auto dropped = fs.open("DROPPED.TXT", OpenMode::Create);
        ASSERT_TRUE(late && dropped && late->write("new", 3) && dropped->write("d", 1));
        if (!dir.exists("LATE.TXT")) {
            dir.write("LATE.TXT", "other");
            EXPECT_FALSE(late->close());
            EXPECT_EQ(fs.lastError(), "File exists");
            EXPECT_EQ(dir.read("LATE.TXT"), "other");
        }
    }
#if defined(__linux__)
    EXPECT_FALSE(dir.exists("DROPPED.TXT"));
#endif
    EXPECT_FALSE(fs.open("MISSING", OpenMode::Read));
    EXPECT_EQ(fs.lastError(), "No such file or directory");
    dir.mkdir("D");
    EXPECT_FALSE(fs.open("D", OpenMode::Read));
    EXPECT_EQ(fs.lastError(), "Is a directory");
    EXPECT_FALSE(fs.remove("D"));
}

TEST(RealFsTest, KindsLinksAndOwners) {
    TempDir dir;
    RealFs fs(dir.path().string());
    dir.write("real/A.FIX", "abc");
    dir.mkdir("sub");
    std::filesystem::create_symlink("real/A.FIX", dir.file("HOP"));
    std::filesystem::create_symlink("../HOP", dir.file("sub/LINK"));
    EXPECT_EQ(fs.kind("real/A.FIX"), FileKind::Regular);
    EXPECT_EQ(fs.kind("sub"), FileKind::Directory);
    EXPECT_EQ(fs.kind("sub/LINK"), FileKind::Symlink);
    EXPECT_EQ(fs.kind("NONE"), FileKind::Missing);
    EXPECT_EQ(fs.linkTarget("sub/LINK"), "real/A.FIX");
    EXPECT_EQ(fs.linkTarget("real/A.FIX"), "real/A.FIX");
    // What a name reaches: a link followed or not, one identity for every
    // name of a file, the chain of links on the way, a shared directory
    // with the sticky bit.
    std::filesystem::create_symlink("NONE", dir.file("DANGLING"));
    EXPECT_EQ(fs.linkChain("sub/LINK"), (std::vector<std::string>{"sub/LINK", "HOP", "real/A.FIX"}));
    EXPECT_EQ(fs.linkChain("real/A.FIX"), std::vector<std::string>{"real/A.FIX"});
    const FileInfo found = fs.info("real/A.FIX", true);
    EXPECT_EQ(found.kind, FileKind::Regular);
    EXPECT_TRUE(found.ownedByProcess);
    EXPECT_EQ(found.owner, static_cast<std::uint32_t>(::geteuid()));
    EXPECT_EQ(fs.info("sub/LINK", true).id, found.id);
    EXPECT_EQ(fs.info("sub/LINK", false).kind, FileKind::Symlink);
    EXPECT_FALSE(fs.info("sub/LINK", false).id == found.id);
    EXPECT_EQ(fs.info("DANGLING", true).kind, FileKind::Missing);
    EXPECT_EQ(fs.info("DANGLING", false).kind, FileKind::Symlink);
    dir.mkdir("shared");
    ::chmod(dir.file("shared").c_str(), 01777);
    EXPECT_TRUE(fs.info("shared", true).stickyShared);
    ::chmod(dir.file("shared").c_str(), 0777);
    EXPECT_FALSE(fs.info("shared", true).stickyShared);

    ASSERT_TRUE(fs.link("real/A.FIX", "real/A.BIX"));
    struct stat a, b;
    ASSERT_EQ(::stat(dir.file("real/A.FIX").c_str(), &a), 0);
    ASSERT_EQ(::stat(dir.file("real/A.BIX").c_str(), &b), 0);
    EXPECT_EQ(a.st_ino, b.st_ino);  // the old file itself, not a copy
    EXPECT_FALSE(fs.link("real/A.FIX", "real/A.BIX"));

    dir.write("NEW", "n");
    ::chmod(dir.file("real/A.FIX").c_str(), 0640);
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(dir.file("real/A.FIX").c_str(), 4321, 4322), 0);
    }
    ASSERT_TRUE(fs.copyOwnership("real/A.FIX", "NEW"));
    struct stat n;
    ASSERT_EQ(::stat(dir.file("NEW").c_str(), &n), 0);
    EXPECT_EQ(n.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(n.st_uid, 4321u);
        EXPECT_EQ(n.st_gid, 4322u);
    }
    EXPECT_TRUE(fs.syncDir("real/A.FIX"));
}

// A FIFO is written as a stream, and at once refused when nobody reads it;
// a regular file opened so is never cut.
TEST(RealFsTest, AStreamIsWrittenAsItIs) {
    TempDir dir;
    RealFs fs(dir.path().string());
    dir.write("real/A.FIX", "abc");
    const FileInfo a = fs.info("real/A.FIX", true);
    ASSERT_EQ(::mkfifo(dir.file("F").c_str(), 0600), 0);
    EXPECT_EQ(fs.info("F", true).kind, FileKind::Other);
    EXPECT_FALSE(fs.open("F", OpenMode::Stream));
    EXPECT_EQ(fs.lastError(), "no process has the FIFO open for reading");
    const int reader = ::open(dir.file("F").c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    auto w = fs.open("F", OpenMode::Stream);
    ASSERT_TRUE(w);
    EXPECT_EQ(w->info().kind, FileKind::Other);
    EXPECT_TRUE(w->write("text", 4) && w->sync() && w->close());
    char got[8] = {};
    EXPECT_EQ(::read(reader, got, sizeof got), 4);
    EXPECT_STREQ(got, "text");
    ::close(reader);
    auto r = fs.open("real/A.FIX", OpenMode::Stream);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->info().id, a.id);
    EXPECT_TRUE(r->close());
    EXPECT_EQ(dir.read("real/A.FIX"), "abc");
}

#if defined(__linux__)
// A new file whose bytes did not all reach the disk must never take its
// name (Linux makes it unnamed until then), or a half-written file would
// stand where a whole one is expected. The file size limit makes the write
// fail, in a child process of its own.
TEST(RealFsTest, ANewFileWhoseWriteFailedGetsNoName) {
    TempDir dir;
    pid_t kid = fork();
    if (kid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit limit {4096, 4096};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(2);
        RealFs fs(dir.path().string());
        auto f = fs.open("NEW.TMP", OpenMode::Create);
        const std::string bytes(1 << 16, 'x');
        const bool wrote = f && f->write(bytes.data(), bytes.size());
        const bool closed = f && f->close();
        _exit(!f ? 3 : (wrote && closed) ? 4 : 0);
    }
    int st = 0;
    waitpid(kid, &st, 0);
    ASSERT_TRUE(WIFEXITED(st));
    EXPECT_EQ(WEXITSTATUS(st), 0);
    EXPECT_FALSE(dir.exists("NEW.TMP"));
}
#endif

// Leaves a lock file behind a process that held it and was killed.
std::string LeaveTheLockOfAKilledRun(const TempDir& dir) {
    pid_t kid = fork();
    if (kid == 0) {
        RealFs k(dir.path().string());
        LockAttempt held = k.lock("RUN.LCK");
        ::kill(getpid(), SIGKILL);
        _exit(1);
    }
    int st = 0;
    waitpid(kid, &st, 0);
    return "RUN.LCK";
}

bool OwnersOnly(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && (st.st_mode & 077) == 0;
}

TEST(ScratchDirTest, GoneAfterACatchableSignal) {
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    pid_t kid = fork();
    if (kid == 0) {
        ScratchDir s({"A.TMP"});
        RealFs fs;
        fs.open(s.path() + "/A.TMP", OpenMode::Create);
        std::string p = s.path() + "\n";
        if (::write(pipeFd[1], p.data(), p.size()) < 0) _exit(2);
        ::raise(SIGTERM);
        _exit(1);
    }
    ::close(pipeFd[1]);
    char buf[4096] = {};
    ssize_t n = ::read(pipeFd[0], buf, sizeof buf - 1);
    ::close(pipeFd[0]);
    int st = 0;
    waitpid(kid, &st, 0);
    ASSERT_GT(n, 1);
    EXPECT_TRUE(WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM);
    EXPECT_FALSE(std::filesystem::exists(std::string(buf, static_cast<std::size_t>(n - 1))));
}

#endif

// Windows has no signal that another process can send and this one catch
// (Ctrl+C reaches only a console's own programs); POSIX tests one below.
TEST(ScratchDirTest, PrivateAndGoneAtItsEnd) {
    std::string path;
    {
        ScratchDir s({"A.TMP"});
        path = s.path();
        ASSERT_FALSE(path.empty());
        EXPECT_TRUE(OwnersOnly(path));
        RealFs fs;
        auto f = fs.open(path + "/A.TMP", OpenMode::Create);
        ASSERT_TRUE(f && f->close());
        EXPECT_TRUE(OwnersOnly(path + "/A.TMP"));
    }
    RealFs fs;
    EXPECT_EQ(fs.kind(path), FileKind::Missing);
}

TEST(RealFsTest, TheRunLockIsExclusiveNamesItsHolderAndGoesWithIt) {
    TempDir dir;
    RealFs a(dir.path().string()), b(dir.path().string());
    {
        LockAttempt first = a.lock("RUN.LCK");
        ASSERT_TRUE(first.lock);
        LockAttempt second = b.lock("RUN.LCK");
        EXPECT_FALSE(second.lock);
        EXPECT_TRUE(second.busy);
        EXPECT_EQ(second.holder, "process " + std::to_string(CurrentProcessId()));
    }
    EXPECT_FALSE(dir.exists("RUN.LCK"));
    // A lock left by a run that was killed holds nothing.
    const std::string left = LeaveTheLockOfAKilledRun(dir);
    EXPECT_TRUE(dir.exists(left));
    EXPECT_TRUE(b.lock(left).lock);
}

}  // namespace

#if defined(_WIN32)

namespace {

TEST(WindowsNameTest, ByteNamesBecomeTheSystemsWideNames) {
    struct {
        const char* bytes;
        const wchar_t* wide;
    } cases[] = {
        {"SETUP.FIX", L"SETUP.FIX"},
        {"K\x8ELDUR.INI", L"K\u00C4LDUR.INI"},        // code page 437, as names from the text are
        {"K\xC3\x84LDUR.INI", L"K\u00C4LDUR.INI"},    // UTF-8, as the command line gives them
        {"\xC3\xC4TREE", L"\u251C\u2500TREE"},        // box-drawing bytes that are not UTF-8
        {"\x81" "BER\\\xE1", L"\u00FCBER\\\u00DF"},  // a lone byte above 0x7F is never UTF-8
        {"D:\\J\xC3\xBCRGEN/\x9A" "BER", L"D:\\J\u00FCRGEN/\u00DCBER"},  // each name on its own
    };
    for (auto& c : cases) EXPECT_EQ(winfs::WideName(c.bytes), c.wide) << c.bytes;
    // A name from a directory listing comes back to the same file.
    EXPECT_EQ(winfs::WideName(winfs::ByteName(L"\u00C4\u2500\u00DF")), L"\u00C4\u2500\u00DF");
}

// Another program holding a file open without sharing it keeps Tovanik from
// replacing it, with the system's reason; while Tovanik reads a file, others
// may read it too, but not write it.
TEST(WindowsShareTest, AFileHeldOpenElsewhereIsReportedWithTheSystemsReason) {
    TempDir dir;
    dir.write("SETUP.FIX", "old");
    dir.write("SETUP.TMP", "new");
    RealFs fs(dir.path().string());
    HANDLE held = CreateFileW(winfs::WideName(dir.file("SETUP.FIX")).c_str(), GENERIC_READ, 0, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(fs.rename("SETUP.TMP", "SETUP.FIX"));
    // Windows says "access denied" or "sharing violation", depending on its version.
    EXPECT_TRUE(winfs::LastError() == ERROR_ACCESS_DENIED || winfs::LastError() == ERROR_SHARING_VIOLATION)
        << winfs::LastError();
    EXPECT_NE(winfs::LastErrorText().rfind("system error", 0), 0u);  // the system's own text
    EXPECT_EQ(winfs::LastErrorText().find('\n'), std::string::npos);
    CloseHandle(held);
    EXPECT_EQ(dir.read("SETUP.FIX"), "old");

    auto reading = fs.open("SETUP.FIX", OpenMode::Read);
    ASSERT_TRUE(reading);
    auto other = [&](DWORD access) {
        HANDLE h = CreateFileW(winfs::WideName(dir.file("SETUP.FIX")).c_str(), access,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        return true;
    };
    EXPECT_TRUE(other(GENERIC_READ));
    EXPECT_FALSE(other(GENERIC_WRITE));
}

TEST(WindowsLockTest, OneHolderAtATimeAndTheLockFileStaysReadable) {
    TempDir dir;
    const std::wstring path = winfs::WideName(dir.file("TOVANIK.LCK"));
    winfs::RunLock first, second;
    ASSERT_TRUE(first.acquire(path));
    DWORD wrote = 0;
    ASSERT_TRUE(WriteFile(static_cast<HANDLE>(first.handle()), "pid 42", 6, &wrote, nullptr));
    EXPECT_FALSE(second.acquire(path));
    EXPECT_EQ(winfs::LastError(), static_cast<unsigned long>(ERROR_LOCK_VIOLATION));
    EXPECT_EQ(dir.read("TOVANIK.LCK"), "pid 42");  // who holds it can be read
    first.release();
    EXPECT_TRUE(second.acquire(path));
}

// A Kaldur directory deeper than MAX_PATH: every operation of a run works
// there, the names given relative to it as to any other.
TEST(WindowsLongPathTest, FilesPastMaxPathAreWrittenReadRenamedAndRemoved) {
    TempDir dir;
    std::string deep = dir.path().string();
    for (int i = 0; deep.size() < 300; ++i) {
        deep += "\\" + std::string(40, static_cast<char>('a' + i));
        ASSERT_TRUE(CreateDirectoryW(winfs::SystemName(deep).c_str(), nullptr)) << winfs::LastErrorText();
    }
    RealFs fs(deep);
    auto f = fs.open("SETUP.TMP", OpenMode::Create);
    ASSERT_TRUE(f) << fs.lastError();
    ASSERT_TRUE(f->write("new", 3));
    ASSERT_TRUE(f->close());
    EXPECT_TRUE(fs.rename("SETUP.TMP", "SETUP.FIX")) << fs.lastError();
    EXPECT_EQ(fs.size("SETUP.FIX"), 3);
    EXPECT_EQ(fs.kind("SETUP.FIX"), FileKind::Regular);
    EXPECT_EQ(fs.resolve("setup.fix"), "SETUP.FIX");
    EXPECT_TRUE(fs.link("SETUP.FIX", "SETUP.BIX")) << fs.lastError();
    auto r = fs.open("SETUP.BIX", OpenMode::Read);
    ASSERT_TRUE(r);
    char got[4] = {};
    EXPECT_EQ(r->read(got, sizeof got), 3);
    r->close();
    EXPECT_TRUE(fs.lock("TOVANIK.LCK").lock) << fs.lastError();
    EXPECT_TRUE(fs.remove("SETUP.BIX")) << fs.lastError();
    EXPECT_EQ(fs.kind("SETUP.BIX"), FileKind::Missing);
}

// tovanik.exe carries the manifest that lets it use long paths.
TEST(WindowsLongPathTest, TheProgramsManifestDeclaresItLongPathAware) {
    HMODULE exe = LoadLibraryExW(winfs::WideName(ProgramPath(TOVANIK_BINARY)).c_str(), nullptr,
                                 LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_TRUE(exe) << winfs::LastErrorText();
    HRSRC found = FindResourceW(exe, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_TRUE(found);
    HGLOBAL loaded = LoadResource(exe, found);
    const std::string manifest(static_cast<const char*>(LockResource(loaded)), SizeofResource(exe, found));
    EXPECT_NE(manifest.find("<ws2:longPathAware>true</ws2:longPathAware>"), std::string::npos) << manifest;
    FreeLibrary(exe);
}

TEST(WindowsLinkTest, AHardLinkKeepsTheOldBytesWhenTheNameIsReplaced) {
    TempDir dir;
    dir.write("AREAS.FIX", "old");
    dir.write("AREAS.TMP", "new");
    auto name = [&](const char* n) { return winfs::WideName(dir.file(n)); };
    ASSERT_TRUE(winfs::HardLink(name("AREAS.FIX"), name("AREAS.BIX")));
    ASSERT_TRUE(winfs::ReplaceFile(name("AREAS.TMP"), name("AREAS.FIX")));
    EXPECT_EQ(dir.read("AREAS.FIX"), "new");
    EXPECT_EQ(dir.read("AREAS.BIX"), "old");
    EXPECT_FALSE(dir.exists("AREAS.TMP"));
    EXPECT_FALSE(winfs::HardLink(name("AREAS.TMP"), name("AREAS.BDX")));
    EXPECT_EQ(winfs::LastError(), static_cast<unsigned long>(ERROR_FILE_NOT_FOUND));
}

}  // namespace

#endif
