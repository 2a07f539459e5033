// A disk that is full, or mounted read-only, and a lock file that cannot be
// one: every failure message carries the system's reason, CHECK gives the
// exit code of the real run, and only a lock held elsewhere gives exit 5.
//
// The full and read-only disks are small tmpfs mounts, made where the test
// runs as root on Linux and may mount; elsewhere those cases are skipped and
// the in-memory limit of FaultFs stands for the full disk.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#if defined(__linux__)
#include <sys/mount.h>
#include <unistd.h>
#endif

#include "app/tovanik.h"
#include "tests/support/fault_fs.h"
#include "tests/support/sample_dir.h"
#include "tests/support/test_env.h"

namespace fs = std::filesystem;

namespace {

const Sample& TheSample() {
    static const Sample sample;
    return sample;
}

const char* const kDatabases[] = {"ALLFILES", "NEWFILES", "FAREAS", "AREAS", "GRPFILE",
                                  "HATCH", "MGICFILE", "REPORTS", "NODEFILE"};

// The sample's directories, an empty main configuration and empty
// databases in `dir`, and the sample's full text as FULL.INI: an import of
// it writes every file.
void MakeOld(const std::string& dir) {
    for (auto& e : fs::recursive_directory_iterator(TheSample().dir())) {
        const fs::path to = fs::path(dir) / fs::relative(e.path(), TheSample().dir());
        if (e.is_directory()) fs::create_directories(to);
        else fs::copy_file(e.path(), to, fs::copy_options::overwrite_existing);
    }
    auto put = [&](const std::string& name, const std::string& bytes) {
        std::ofstream(dir + "/" + name, std::ios::binary | std::ios::trunc) << bytes;
    };
    put("SETUP.FIX", std::string(sizeof(KALDURcfg), '\0'));
    for (const char* db : kDatabases) {
        put(std::string(db) + ".FIX", "");
        put(std::string(db) + ".IDX", "");
    }
    put("FULL.INI", WithoutExportedLines(TheSample().text));
}

int Tovanik(FileSystem& fs, std::vector<const char*> words, std::string& err) {
    words.insert(words.begin(), "tovanik");
    std::ostringstream o, e;
    const int code = TovanikMain(static_cast<int>(words.size()), words.data(), fs, o, e);
    err = e.str();
    return code;
}

// The Kaldur directory on a disk with so many bytes free: CHECK says what
// the import then does, and a short disk replaces nothing.
TEST(FullDiskTest, CheckGivesTheImportsExitCodeForTheSpaceLeft) {
    ASSERT_FALSE(TheSample().text.empty());
    struct Case {
        long long free;
        int code;
    } cases[] = {{1 << 24, 0}, {40000, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.free);
        TempDir dir;
        MakeOld(dir.path().string());
        const auto before = dir.snapshot();
        std::string checkErr, err;
        RealFs real(dir.path().string());
        FaultFs limited(real);
        limited.limitSpace(c.free);
        EXPECT_EQ(Tovanik(limited, {"FULL.INI", "IMPORT", "CHECK"}, checkErr), c.code) << checkErr;
        EXPECT_EQ(dir.snapshot(), before);
        EXPECT_EQ(Tovanik(limited, {"FULL.INI", "IMPORT"}, err), c.code) << err;
        if (c.code != 0) {
            EXPECT_NE(checkErr.find("the import would replace nothing"), std::string::npos) << checkErr;
            EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
            EXPECT_EQ(dir.snapshot(), before);
        }
    }
}

TEST(LockFileTest, ALockFileThatCannotBeOneIsExitFourWithItsReason) {
    TempDir dir;
    dir.writeSetup(KALDURcfg{});
    dir.mkdir("TOVANIK.LCK");
    RunResult r = RunIn(dir, {"OUT.INI", "EXPORT:-1"});
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("cannot take the lock TOVANIK.LCK: "), std::string::npos) << r.err;
    EXPECT_FALSE(dir.exists("OUT.INI"));
}

#if defined(__linux__)

// A tmpfs of `size` mounted on a directory of its own; mounted() is false
// where the test may not mount.
class SmallDisk {
public:
    explicit SmallDisk(const char* size) : path_(dir_.file("disk")) {
        dir_.mkdir("disk");
        mounted_ = ::geteuid() == 0 && ::mount("tmpfs", path_.c_str(), "tmpfs", 0, size) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.c_str(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }
    bool readOnly() { return ::mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0; }
    const std::string& path() const { return path_; }

private:
    TempDir dir_;
    std::string path_;
    bool mounted_ = false;
};

std::vector<std::pair<std::string, std::string>> Files(const std::string& dir) {
    std::vector<std::pair<std::string, std::string>> files;
    for (auto& e : fs::directory_iterator(dir))
        if (e.is_regular_file()) {
            std::ifstream f(e.path(), std::ios::binary);
            std::ostringstream s;
            s << f.rdbuf();
            files.emplace_back(e.path().filename().string(), s.str());
        }
    std::sort(files.begin(), files.end());
    return files;
}

// A 200 KB disk filled to its last 4 KB: the import's writes and an
// export's text fail with the system's reason, CHECK predicts it, and the
// files stay as they were.
TEST(FullDiskTest, AFullTmpfsGivesTheReasonAndCheckPredictsIt) {
    ASSERT_FALSE(TheSample().text.empty());
    SmallDisk disk("size=200k");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    MakeOld(disk.path());
    {
        std::ofstream filler(disk.path() + "/FILLER", std::ios::binary);
        const std::string block(4096, 'f');
        while (filler.write(block.data(), block.size()) && filler.flush()) {
        }
    }
    fs::resize_file(disk.path() + "/FILLER", fs::file_size(disk.path() + "/FILLER") - 4096);
    const auto before = Files(disk.path());
    RealFs real(disk.path());
    std::string checkErr, err, exportErr;
    const int check = Tovanik(real, {"FULL.INI", "IMPORT", "CHECK"}, checkErr);
    const int code = Tovanik(real, {"FULL.INI", "IMPORT"}, err);
    EXPECT_NE(code, 0);
    EXPECT_EQ(check, code) << checkErr << "\n---\n" << err;
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
    EXPECT_EQ(err.find("Success"), std::string::npos) << err;
    EXPECT_EQ(Files(disk.path()), before);

    EXPECT_EQ(Tovanik(real, {"OUT.INI", "EXPORT:-1"}, exportErr), 2);
    EXPECT_NE(exportErr.find("No space left on device"), std::string::npos) << exportErr;
    EXPECT_EQ(exportErr.find("Success"), std::string::npos) << exportErr;
    EXPECT_EQ(Files(disk.path()), before);
}

// A read-only disk: CHECK of an import and of a restore give the exit
// codes of the real runs, which change nothing.
TEST(ReadOnlyDiskTest, CheckGivesTheRealRunsExitCode) {
    ASSERT_FALSE(TheSample().text.empty());
    SmallDisk disk("size=2m");
    if (!disk.mounted()) GTEST_SKIP() << "cannot mount a tmpfs here";
    MakeOld(disk.path());
    fs::copy_file(TheSample().dir() + "/HATCH.FIX", disk.path() + "/HATCH.BIX");
    fs::copy_file(TheSample().dir() + "/HATCH.IDX", disk.path() + "/HATCH.BDX");
    ASSERT_TRUE(disk.readOnly());
    const auto before = Files(disk.path());
    RealFs real(disk.path());
    for (auto words : {std::vector<const char*>{"FULL.INI", "IMPORT"}, {"RESTORE"}}) {
        std::string checkErr, err;
        std::vector<const char*> dry = words;
        dry.push_back("CHECK");
        const int check = Tovanik(real, dry, checkErr);
        const int code = Tovanik(real, words, err);
        EXPECT_NE(code, 0) << words[0];
        EXPECT_EQ(check, code) << checkErr << "\n---\n" << err;
        EXPECT_NE(err.find("Read-only file system"), std::string::npos) << err;
        EXPECT_EQ(Files(disk.path()), before);
    }
}

// Standard output on a full device: the export says why it failed.
TEST(FullDiskTest, AnExportToAFullStandardOutputGivesTheReason) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full here";
    TempDir dir;
    dir.writeSetup(KALDURcfg{});
    const std::string cmd = "cd '" + dir.path().string() + "' && '" + TOVANIK_BINARY +
                            "' - EXPORT:-1 >/dev/full 2>ERR.TXT";
    const int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
    const std::string err = dir.read("ERR.TXT");
    EXPECT_NE(err.find("No space left on device"), std::string::npos) << err;
}

#endif

}  // namespace
