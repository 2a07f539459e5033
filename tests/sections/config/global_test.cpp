// "Global options": the written lines, the limits of the import, the signed
// priorities, the drive letter, and a round trip of every field.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "tests/sections/config/program_sets_text.h"

using namespace program_sets;

namespace {

const char kTitle[] = "[Global options]";

// A setup with values that tell apart how each field is written and read: negative numbers, a
// number above 16 bits and flags of both kinds. The tests that import over it rely on some of
// them, such as the 14 in OldFilefind.
KALDURcfg Globals() {
    KALDURcfg cfg{};
    cfg.LogStyle = 4;
    cfg.MailerMode = 1;
    cfg.DateFormat = 0;
    cfg.messagecomp = 0;
    cfg.LocalRep = 1;
    cfg.ReplaceExt = 0;
    cfg.OldFilefind = 14;
    cfg.Os2Priority = -2;
    // This field is an unsigned byte that holds a signed number, so -5 is stored as 251.
    // Os2Priority is a signed byte and needs no cast.
    cfg.OS2RpPriority = static_cast<std::uint8_t>(-5);
    cfg.LastHD = 'E';
    cfg.KeepNet = 1;
    cfg.KeepDays = 30;
    cfg.StatSize = 256;
    cfg.UTCofs = -5;
    cfg.MaxMsgSize = 16;
    // Does not fit in 16 bits, so a number cut on the way to the text would show.
    cfg.InvoiceNr = 100000;
    cfg.SFImode = 0;
    cfg.AutoCleanUp = 1;
    cfg.__Wc_AddOrig = 1;
    return cfg;
}

TEST(GlobalTest, ExportWritesEveryKeyInOrder) {
    TempDir dir;
    EXPECT_EQ(SectionLines(Exported(dir, Globals()), kTitle),
              (std::vector<std::string>{
                  kTitle,
                  "Log style=(4) BinkleyTerm",
                  "Mailer mode=(1) BinkleyTerm",
                  "Date format=(0) European",
                  "MSG compatibility=(0) Fido",
                  "Process local requests=Yes",
                  "Replace extension=No",
                  "Max age of requests=14",
                  "KALDUR priority=-2",
                  "RP priority=-5",
                  "Last hard drive=E",
                  "Keep exported messages=Yes",
                  "Days to keep on hold=30",
                  "Size of stat file=256",
                  "UTC offset=-5",
                  "Max Msg Size=16",
                  "Next invoice number=100000",
                  "Speech friendly=No",
                  "Disable auto clean up=Yes",
                  "Add tear and origin=Yes",
                  "",
              }));
}

TEST(GlobalTest, OutOfTableOptionsAndNoDriveAreWrittenReadably) {
    TempDir dir;
    KALDURcfg cfg = Globals();
    cfg.LogStyle = 6;
    cfg.MailerMode = 255;
    // Zero stands for no drive. Written as a character it would put a NUL byte into the text, so
    // the value is left empty.
    cfg.LastHD = 0;
    const std::string text = Exported(dir, cfg);
    EXPECT_EQ(text.find('\0'), std::string::npos) << "no NUL byte in the text";
    std::vector<std::string> lines = SectionLines(text, kTitle);
    // The title, 19 keys and the closing empty line. The check also keeps the indexes below within
    // the vector.
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines[1], "Log style=(6) Unknown");
    EXPECT_EQ(lines[2], "Mailer mode=(255) Unknown");
    EXPECT_EQ(lines[10], "Last hard drive=");

    // A line break or blank stored as the drive cannot stand in a line.
    for (std::uint8_t c : {std::uint8_t{'\n'}, std::uint8_t{'\r'}, std::uint8_t{' '}}) {
        cfg.LastHD = c;
        lines = SectionLines(Exported(dir, cfg), kTitle);
        // A line feed written as itself would split the drive line and make the section longer.
        // The key after it must still be at index 11.
        ASSERT_EQ(lines.size(), 21u);
        EXPECT_EQ(lines[10], "Last hard drive=");
        EXPECT_EQ(lines[11], "Keep exported messages=Yes");
    }
}

TEST(GlobalTest, ImportLimitsEveryNumber) {
    struct Case {
        std::string line;
        // Makes the change that the line should cause to the setup it was imported over, so that
        // the rest of the setup is compared as well.
        void (*want)(KALDURcfg&);
    };
    // The small numbers are cut to 16 bits, read as signed and then limited, so an offset of 65535
    // is -1 and stays, while 13 becomes 12. The limit works on the number in the text and not on
    // the stored byte: "RP priority=-5" is stored as 251, but "RP priority=251" is above the limit
    // and gives 31. The invoice number has 32 bits and no limit: 4000000000 is kept as the bit
    // pattern of a negative number. The drive is the first character of its value, in the case
    // given.
    const Case cases[] = {
        {"UTC offset=-13", [](KALDURcfg& c) { c.UTCofs = -12; }},
        {"UTC offset=13", [](KALDURcfg& c) { c.UTCofs = 12; }},
        {"UTC offset=65535", [](KALDURcfg& c) { c.UTCofs = -1; }},  // low 16 bits, signed
        {"KALDUR priority=-40", [](KALDURcfg& c) { c.Os2Priority = -31; }},
        {"KALDUR priority=31", [](KALDURcfg& c) { c.Os2Priority = 31; }},
        {"RP priority=-5", [](KALDURcfg& c) { c.OS2RpPriority = 251; }},
        {"RP priority=251", [](KALDURcfg& c) { c.OS2RpPriority = 31; }},
        {"RP priority=-32", [](KALDURcfg& c) { c.OS2RpPriority = static_cast<std::uint8_t>(-31); }},
        {"Days to keep on hold=400", [](KALDURcfg& c) { c.KeepDays = 365; }},
        {"Days to keep on hold=-1", [](KALDURcfg& c) { c.KeepDays = 0; }},
        {"Size of stat file=600", [](KALDURcfg& c) { c.StatSize = 512; }},
        {"Max Msg Size=100", [](KALDURcfg& c) { c.MaxMsgSize = 64; }},
        {"Max age of requests=65536", [](KALDURcfg& c) { c.OldFilefind = 0; }},
        {"Max age of requests=300", [](KALDURcfg& c) { c.OldFilefind = 255; }},
        {"Next invoice number=4000000000", [](KALDURcfg& c) { c.InvoiceNr = static_cast<std::int32_t>(4000000000u); }},
        {"Next invoice number=-1", [](KALDURcfg& c) { c.InvoiceNr = -1; }},
        {"Next invoice number=70000", [](KALDURcfg& c) { c.InvoiceNr = 70000; }},
        {"log style=(9) Whatever", [](KALDURcfg& c) { c.LogStyle = 9; }},
        {"Date format=American", [](KALDURcfg& c) { c.DateFormat = 0; }},
        {"Replace extension=YES", [](KALDURcfg& c) { c.ReplaceExt = 1; }},
        {"Process local requests=Ja", [](KALDURcfg& c) { c.LocalRep = 0; }},
        {"Last hard drive=", [](KALDURcfg& c) { c.LastHD = 0; }},
        {"Last hard drive=d:", [](KALDURcfg& c) { c.LastHD = 'd'; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        TempDir dir;
        KALDURcfg cfg = Globals();
        RunResult r = Import(dir, cfg, Crlf({kTitle, c.line}));
        EXPECT_EQ(r.code, 0) << r.err;
        EXPECT_TRUE(OnlyWarnings(r.err)) << r.err;
        // Applied after the import, because until then cfg is the setup that the line was read
        // over.
        c.want(cfg);
        KALDURcfg got = dir.readSetup();
        EXPECT_EQ(std::memcmp(&got, &cfg, sizeof got), 0);
    }
}

TEST(GlobalTest, NegativePrioritiesAndLargeInvoiceNumbersComeBackUnchanged) {
    TempDir dir;
    KALDURcfg cfg = Globals();
    cfg.Os2Priority = -31;
    cfg.OS2RpPriority = static_cast<std::uint8_t>(-31);
    // As a signed number this is -1, but the text shows it unsigned, as 4294967295. The way back
    // must accept that form and give the same 32 bits.
    cfg.InvoiceNr = static_cast<std::int32_t>(0xFFFFFFFFu);
    const std::string text = OnlySections(Exported(dir, cfg), {kTitle});
    // The byte holds 225, and the export has to write it as -31. Written as 225 it would be
    // limited to 31 when read back.
    EXPECT_NE(text.find("RP priority=-31\r\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Next invoice number=4294967295\r\n"), std::string::npos) << text;
    // The import runs over an empty setup, so the values compared below can have come just from
    // the text.
    RunResult r = Import(dir, KALDURcfg{}, text);
    EXPECT_EQ(r.code, 0) << r.err;
    KALDURcfg got = dir.readSetup();
    EXPECT_EQ(got.OS2RpPriority, cfg.OS2RpPriority);
    EXPECT_EQ(got.Os2Priority, -31);
    // The braces make a plain copy of each number, so the check takes its reference to that copy
    // and not to the field itself.
    EXPECT_EQ(std::int32_t{got.InvoiceNr}, std::int32_t{cfg.InvoiceNr});
}

TEST(GlobalTest, UnknownKeyIsAWarning) {
    TempDir dir;
    KALDURcfg cfg = Globals();
    // The first key lacks the last letter of "requests". The second is correct and must still be
    // read after the line that was skipped.
    RunResult r = Import(dir, cfg, Crlf({kTitle, "Max age of request=5", "UTC offset=2"}));
    EXPECT_EQ(r.code, 0);
    const std::vector<std::string> err = Lines(r.err);
    // Exactly one line: the unknown key is reported and the valid offset is not.
    ASSERT_EQ(err.size(), 1u) << r.err;
    EXPECT_NE(err[0].find("[Global options]"), std::string::npos) << err[0];
    EXPECT_NE(err[0].find("Max age of request"), std::string::npos) << err[0];
    EXPECT_EQ(std::int16_t{dir.readSetup().UTCofs}, 2);
    // Still the value from Globals(), so the 5 of the misspelt line was not stored.
    EXPECT_EQ(dir.readSetup().OldFilefind, 14);
}

TEST(GlobalTest, EveryFieldRoundTrips) {
    for (unsigned seed = 1; seed <= 5; ++seed) {
        SCOPED_TRACE(seed);
        std::mt19937 rng(seed);
        // Both ends are included. The distribution works on int, as the standard does not allow it
        // for 8-bit types, and the results are cast on storing. A seed gives the same values with
        // the same standard library, but another library may draw others.
        auto in = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        auto fill = [&](KALDURcfg& c) {
            // Option numbers may be any byte: one without a name is written with its number and
            // "Unknown", and the number is read back.
            c.LogStyle = static_cast<std::uint8_t>(in(0, 255));
            c.MailerMode = static_cast<std::uint8_t>(in(0, 255));
            c.DateFormat = static_cast<std::uint8_t>(in(0, 255));
            c.messagecomp = static_cast<std::uint8_t>(in(0, 255));
            // Flags stay at 0 and 1, because Yes and No can bring back no other value.
            c.LocalRep = static_cast<std::uint8_t>(in(0, 1));
            c.ReplaceExt = static_cast<std::uint8_t>(in(0, 1));
            c.OldFilefind = static_cast<std::uint8_t>(in(0, 255));
            c.Os2Priority = static_cast<std::int8_t>(in(-31, 31));
            // The range is drawn as signed and then stored in the unsigned byte, so -31 becomes
            // 225. Drawing 0 to 255 would give numbers beyond the limit of 31.
            c.OS2RpPriority = static_cast<std::uint8_t>(in(-31, 31));
            // About one in four is 0, for no drive. The others start at '!', since a blank or a
            // control character is written as an empty value and would come back as 0.
            c.LastHD = in(0, 3) == 0 ? 0 : static_cast<std::uint8_t>(in('!', 255));
            c.KeepNet = static_cast<std::uint8_t>(in(0, 1));
            // This field and the four below it keep within the import's limits: 365 days, 512 for
            // the stat file, 12 either way for the offset and 64 for the message size. The invoice
            // number uses the full 32 bits.
            c.KeepDays = static_cast<std::uint16_t>(in(0, 365));
            c.StatSize = static_cast<std::uint16_t>(in(0, 512));
            c.UTCofs = static_cast<std::int16_t>(in(-12, 12));
            c.MaxMsgSize = static_cast<std::uint8_t>(in(0, 64));
            c.InvoiceNr = static_cast<std::int32_t>(rng());
            c.SFImode = static_cast<std::uint8_t>(in(0, 1));
            c.AutoCleanUp = static_cast<std::uint8_t>(in(0, 1));
            c.__Wc_AddOrig = static_cast<std::uint8_t>(in(0, 1));
        };
        ExpectSectionsRoundTrip(fill, {kTitle});
    }
}

}  // namespace
