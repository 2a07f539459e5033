// The built program itself, run as a user runs it, in its Kaldur directory.
#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace {

TEST(BinaryTest, ExportImportAndARejectionAsTheUserSeesThem) {
    TempDir dir;
    KALDURcfg cfg{};
    SetP(cfg.Sysop, "Sam");
    cfg.Aka[0] = Addr(2, 280, 1);
    dir.writeSetup(cfg);

    RunResult r = RunBinary(dir, {"KALDUR.INI", "EXPORT:1"});
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(Lines(r.out).front(), " TOVANIK V 5.10 build 03, subbuild 01.");
    EXPECT_EQ(r.err, "");
    std::string text = dir.read("KALDUR.INI");
    // The line ends on both sides make this match a whole line, so an address written with a
    // point, such as 2:280/1.0, would fail.
    EXPECT_NE(text.find("\r\nMain=2:280/1\r\n"), std::string::npos);

    // The unchanged text imports without a word.
    r = RunBinary(dir, {"KALDUR.INI", "IMPORT"});
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    // Compared byte for byte over the whole struct, so cfg must stay as writeSetup received it.
    EXPECT_EQ(dir.read("SETUP.BIX"), std::string(reinterpret_cast<const char*>(&cfg), sizeof cfg));

    // The key stands on the second line, hence "BAD.INI:2:" in the message; the lower-case command
    // is accepted too.
    dir.write("BAD.INI", Crlf({"[Pathnames]", "Tmp path=\"NO\\SUCH\\\""}));
    r = RunBinary(dir, {"BAD.INI", "import"});
    EXPECT_EQ(r.code, 4);
    EXPECT_EQ(r.err, "BAD.INI:2: [Pathnames] Tmp path: NO\\SUCH\\ does not exist; SETUP.FIX left unchanged\n");

    // Without a command the run ends with 3 and the usage text, distinct from the 4 of a rejected
    // text.
    r = RunBinary(dir, {"KALDUR.INI"});
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("Exit codes"), std::string::npos);
}

}  // namespace
