// The host file system: files being written hand their bytes to a thread
// that makes the system calls, so the bytes must arrive whole and in order,
// and a write that fails there must still reach the caller.
#include "driver/fs.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/support/test_env.h"

namespace {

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

}  // namespace

#if defined(_WIN32)

#include <windows.h>

#include "driver/fs_win.h"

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
