// The bundled sample directory holds passwords like any Kaldur directory:
// everything in it is its owner's only.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/test_env.h"

namespace {

#if !defined(_WIN32)
TEST(SampleDirTest, EveryFileAndDirectoryIsTheOwnersOnly) {
    TempDir made;
    ASSERT_TRUE(MakeSample(made.file("kaldur")));
    namespace fs = std::filesystem;
    const fs::perms others = fs::perms::group_all | fs::perms::others_all;
    auto check = [&](const fs::path& p) {
        const fs::perms perms = fs::symlink_status(p).permissions();
        EXPECT_EQ(perms & others, fs::perms::none) << p;
        EXPECT_EQ(perms & fs::perms::owner_all,
                  fs::is_directory(p) ? fs::perms::owner_all : fs::perms::owner_read | fs::perms::owner_write)
            << p;
    };
    check(made.file("kaldur"));
    long seen = 0;
    for (const auto& e : fs::recursive_directory_iterator(made.file("kaldur"))) {
        check(e.path());
        ++seen;
    }
    EXPECT_GT(seen, 20);  // SETUP.FIX, the databases and the sample's directories
}
#endif

}  // namespace
