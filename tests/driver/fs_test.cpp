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
