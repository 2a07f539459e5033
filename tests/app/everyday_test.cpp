// The words for everyday use: CHECK (a dry run), DRIVE:X=DIR and UTF8.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "platform/fs.h"
#include "tests/support/test_env.h"

namespace {

TEST(DriveTest, MappedDrivesResolveInAnyLetterCaseAndUnmappedOnesSaySo) {
    TempDir dir;
    dir.writeSetup(KALDURcfg{});
    dir.mkdir("cdrive/kaldur/Inbound");
    dir.write("K.INI", Crlf({"[Pathnames]", "Inbound=\"C:\\KALDUR\\INBOUND\\\""}));

    // Unmapped, the path is tested as it stands where the host has drive
    // letters (there is no C:\KALDUR on the test machine); elsewhere the
    // message says how to map the drive.
    RunResult r = RunIn(dir, {"K.INI", "IMPORT"});
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find(std::string("K.INI:2: [Pathnames] Inbound: C:\\KALDUR\\INBOUND\\ does not exist") +
                         (kHostDosPaths ? "; SETUP.FIX left unchanged" : " (give DRIVE:C=DIR")),
              std::string::npos)
        << r.err;
    EXPECT_EQ(dir.readSetup().Inbound.len, 0);

    r = RunIn(dir, {"K.INI", "IMPORT", "drive:c=" + dir.file("cdrive")});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(dir.readSetup().Inbound.view(), "C:\\KALDUR\\INBOUND\\");  // stored as written
}

#if defined(_WIN32)
// Windows: a stored path with a drive letter and backslashes is tested as it
// stands, ignoring letter case, its names in code page 437; a text named in
// code page 437 is the same file the command line names in UTF-8.
TEST(WindowsPathTest, DosPathsAndCodePage437NamesAsTheSystemHasThem) {
    namespace fs = std::filesystem;
    // A short directory at the root of the temporary directory's drive, so
    // that the stored path fits its 60 characters.
    const std::string drive = fs::temp_directory_path().string().substr(0, 2);
    const std::string top = drive + "\\TVK" + std::to_string(GetCurrentProcessId());
    fs::create_directories(fs::path(top + "\\IN") / L"\u00DCBER");  // IN\ÜBER
    struct Cleanup {
        std::string dir;
        ~Cleanup() {
            std::error_code ec;
            fs::remove_all(dir, ec);
        }
    } cleanup{top};

    TempDir dir;
    dir.writeSetup(KALDURcfg{});
    std::string lower = top;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string stored = lower + "\\in\\\x9A" "BER\\";  // Ü in code page 437
    dir.write("K\x8ELDUR.INI", Crlf({"[Pathnames]", "Inbound=\"" + stored + "\""}));
    EXPECT_TRUE(fs::exists(dir.path() / L"K\u00C4LDUR.INI"));

    RunResult r = RunIn(dir, {"K\x8ELDUR.INI", "IMPORT"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(dir.readSetup().Inbound.view(), stored);  // stored as written

    // A missing directory, and a wildcard that would match one, are both refused.
    for (const char* missing : {"\\OUT\\", "\\I?\\", "\\*\\"}) {
        dir.write("BAD.INI", Crlf({"[Pathnames]", "Inbound=\"" + lower + missing + "\""}));
        EXPECT_EQ(RunIn(dir, {"BAD.INI", "IMPORT"}).code, 4) << missing;
        dir.write("BAD.INI", Crlf({"[Pathnames]", "Inbound=\"C:" + std::string(missing) + "\""}));
        EXPECT_EQ(RunIn(dir, {"BAD.INI", "IMPORT", "DRIVE:C=" + top}).code, 4) << missing;
    }

    // The program's command line is wide; the same name reaches it as UTF-8.
    r = RunBinary(dir, {"K\xC3\x84LDUR.INI", "EXPORT:1"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_NE(dir.read("K\x8ELDUR.INI").find("Inbound=\"" + stored + "\""), std::string::npos);
}
#endif

TEST(CheckTest, ADryRunChangesNothingAndTellsWhatTheImportWillDo) {
    TempDir dir;
    KALDURcfg cfg{};
    dir.writeSetup(cfg);
    dir.mkdir("IN");
    dir.write("K.INI", Crlf({"[Pathnames]", "Inbound=\"IN\\\"", "[Filenames]", "Log file=\"KALDUR.LOG\""}));
    auto before = dir.snapshot();
    RunResult dry = RunIn(dir, {"K.INI", "IMPORT", "CHECK"});
    EXPECT_EQ(dir.snapshot(), before);
    EXPECT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(dry.out,
              "SETUP.FIX: would be rewritten; sections changed: Filenames, Pathnames\n"
              "  ~ [Pathnames] Inbound: \"\" -> \"IN\\\"\n"
              "  ~ [Filenames] Log file: \"\" -> \"KALDUR.LOG\"\n");

    RunResult real = RunIn(dir, {"K.INI", "IMPORT"});
    EXPECT_EQ(real.code, dry.code);
    EXPECT_EQ(dir.readSetup().Inbound.view(), "IN\\");
    EXPECT_TRUE(dir.exists("SETUP.BIX"));

    // Importing the same text again changes no byte.
    EXPECT_EQ(RunIn(dir, {"K.INI", "IMPORT", "CHECK"}).out, "SETUP.FIX: unchanged\n");
}

TEST(CheckTest, ARejectedValueGivesTheSameMessageAndExitCode) {
    TempDir dir;
    dir.writeSetup(KALDURcfg{});
    dir.write("K.INI", Crlf({"[Pathnames]", "Tmp path=\"NOWHERE\\\""}));
    auto before = dir.snapshot();
    RunResult dry = RunIn(dir, {"K.INI", "IMPORT", "CHECK"});
    RunResult real = RunIn(dir, {"K.INI", "IMPORT"});
    EXPECT_EQ(dry.code, 4);
    EXPECT_EQ(dry.code, real.code);
    EXPECT_EQ(dry.err, real.err);
    EXPECT_EQ(dry.out, "SETUP.FIX: rejected, would be left unchanged\n");
    EXPECT_EQ(dir.snapshot(), before);
}

TEST(Utf8Test, ExportAndImportInUtf8GiveTheSameBytes) {
    TempDir dir;
    KALDURcfg cfg{};
    SetP(cfg.Sysop, "J\x94rg M\x81ller \xC3\xC4");
    dir.writeSetup(cfg);
    ASSERT_EQ(RunIn(dir, {"K.INI", "EXPORT:1", "UTF8"}).code, 0);
    std::string text = dir.read("K.INI");
    EXPECT_NE(text.find("J\xC3\xB6rg M\xC3\xBCller \xE2\x94\x9C\xE2\x94\x80"), std::string::npos);
    dir.writeSetup(KALDURcfg{});
    dir.write("K.INI", WithoutExportedLines(text));
    RunResult r = RunIn(dir, {"K.INI", "IMPORT", "UTF8"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(dir.readSetup().Sysop.view(), "J\x94rg M\x81ller \xC3\xC4");
}

TEST(Utf8Test, ACharacterOutsideCodePage437IsRejected) {
    TempDir dir;
    dir.writeSetup(KALDURcfg{});
    dir.write("K.INI", Crlf({"[Site information]", "SysOp=\"Euro \xE2\x82\xAC\"", "BBS name=\"Ok\""}));
    auto before = dir.snapshot();
    RunResult r = RunIn(dir, {"K.INI", "IMPORT", "UTF8"});
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("K.INI:2:"), std::string::npos) << r.err;
    EXPECT_EQ(dir.snapshot(), before);
}

}  // namespace
