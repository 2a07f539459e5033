// "Internet" through the program: export of a filled SETUP.FIX, the import
// limits, the queue directory test, and random round trips.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "formats/kaldurcfg.h"
#include "tests/support/db_fixture.h"
#include "tests/support/random_fields.h"
#include "tests/support/test_env.h"
#include "tests/support/text_section.h"

namespace {

// A Kaldur directory with the gateway's queue directories.
void MakeQueues(const TempDir& dir) {
    // The import rejects a queue key that names a missing directory, so a test that imports
    // FilledGateway() needs these three under MAIL first.
    dir.mkdir("MAIL");
    dir.mkdir("MAIL/IN");
    dir.mkdir("MAIL/OUT");
    dir.mkdir("MAIL/SENT");
}

// A gateway in which each field holds a non-zero value that the import accepts unchanged. The
// record starts zeroed, so the bytes behind each string are known when whole records are compared.
InternetRec FilledGateway() {
    InternetRec g{};
    SetP(g.Addrs, "uucp@gate.example.org");
    SetP(g.InBox, "MAIL\\IN\\");
    // No trailing backslash here, unlike the other two queues: both spellings must pass through
    // export and import as they stand.
    SetP(g.OutBox, "MAIL\\OUT");
    SetP(g.SentBox, "MAIL\\SENT\\");
    g.Style = 3;
    SetP(g.Ext, "IN");
    // No key carries the counter, so a test that compares whole records must put the loaded
    // record's counter into the expected one.
    g.NextSubMsgId = 123456;
    g.MessageSize = 12;
    g.ResendRate = 20;
    g.MaxRetry = 5;
    SetP(g.UUCP_sitename, "kaldur");
    SetP(g.UUCP_hostname, "Gate.Example.Org");
    g.SpoolAge = 21;
    SetP(g.OutExt, "OUT");
    g.RouteNetmail = 1;
    return g;
}

using Imported = SetupImport;

// Every call works in a fresh directory, so nothing of an earlier import can affect the next.
Imported Import(const KALDURcfg& before, const std::string& text) {
    TempDir dir;
    MakeQueues(dir);
    return ImportOverSetup(dir, before, text);
}

TEST(InternetTest, ExportWritesEveryKeyInItsOrder) {
    KALDURcfg cfg{};
    cfg.InternetRecord = FilledGateway();
    // The queue directories are not made here: the export writes the paths without needing them to
    // exist.
    TempDir dir;
    dir.writeSetup(cfg);
    ASSERT_EQ(RunIn(dir, {"KALDUR.INI", "EXPORT:1"}).code, 0);
    const std::string text = dir.read("KALDUR.INI");
    // The text follows the order of the keys, not that of the record's assignments above. The
    // last, empty string is the blank line that closes the section.
    EXPECT_EQ(SectionText(text, "[Internet]"),
              Crlf({"[Internet]",
                    "Address=\"uucp@gate.example.org\"",
                    "In Queue=\"MAIL\\IN\\\"",
                    "Out Queue=\"MAIL\\OUT\"",
                    "Sent Queue=\"MAIL\\SENT\\\"",
                    "In SMTP ext=\"IN\"",
                    "Out SMTP ext=\"OUT\"",
                    "Resend retry=5",
                    "Resend delay=20",
                    "Message Size=12",
                    "Age of Spool=21",
                    "Style=(3) PMMail",
                    "Route Netmail=Yes",
                    "UUCP Sitename=\"kaldur\"",
                    "UUCP Hostname=\"Gate.Example.Org\"",
                    ""}));

    // Read back over other values: every carried field returns, and the
    // message counter, which no key carries, keeps its loaded value.
    KALDURcfg before{};
    // These values differ from FilledGateway(), and the other fields are zero, so a key that the
    // import skipped would show in the comparison.
    before.InternetRecord.NextSubMsgId = 99;
    before.InternetRecord.Style = 8;
    before.InternetRecord.SpoolAge = 30;
    Imported got = Import(before, SectionText(text, "[Internet]"));
    ASSERT_EQ(got.run.code, 0) << got.run.err;
    EXPECT_EQ(got.run.err, "");
    InternetRec want = FilledGateway();
    want.NextSubMsgId = 99;
    EXPECT_TRUE(SameBytes(&got.cfg.InternetRecord, &want, sizeof want));
}

TEST(InternetTest, ImportLimitsEachValue) {
    // The member pointer lets one table check different fields, all of them single bytes.
    struct Case {
        const char* line;
        std::uint8_t InternetRec::*field;
        int want;
    };
    // The value is cut to a byte before its range is tested: 260 becomes 4, which lies within 1 to
    // 16 and is stored, while 17 is refused and gives 16. In the same way -2 becomes 254, the
    // highest retry count accepted.
    const Case cases[] = {
        {"Message Size=0", &InternetRec::MessageSize, 16},
        {"Message Size=17", &InternetRec::MessageSize, 16},
        {"Message Size=260", &InternetRec::MessageSize, 4},  // low byte
        {"Message Size=1", &InternetRec::MessageSize, 1},
        {"Resend delay=255", &InternetRec::ResendRate, 1},
        {"Resend delay=0", &InternetRec::ResendRate, 1},
        {"Resend delay=254", &InternetRec::ResendRate, 254},
        {"Resend retry=255", &InternetRec::MaxRetry, 3},
        {"Resend retry=0", &InternetRec::MaxRetry, 3},
        {"Resend retry=-2", &InternetRec::MaxRetry, 254},
        {"Age of Spool=4", &InternetRec::SpoolAge, 14},
        {"Age of Spool=5", &InternetRec::SpoolAge, 5},
        {"age of spool=31", &InternetRec::SpoolAge, 14},
        {"Style=(7) KA9Q", &InternetRec::Style, 7},
        {"Style=(12) Unknown", &InternetRec::Style, 12},  // stored as read
        {"Style=Eudora", &InternetRec::Style, 0},
        {"Route Netmail=YES", &InternetRec::RouteNetmail, 1},
        {"Route Netmail=2", &InternetRec::RouteNetmail, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        KALDURcfg before{};
        // The loaded values show where a refused value ends up: "Message Size=0" gives the default
        // 16, not the 12 already in the record, and "Style=Eudora" gives 0, not 3.
        before.InternetRecord = FilledGateway();
        Imported got = Import(before, Crlf({"[Internet]", c.line}));
        EXPECT_EQ(got.run.code, 0);
        EXPECT_TRUE(OnlyWarnings(got.run.err)) << got.run.err;
        EXPECT_EQ(got.cfg.InternetRecord.*c.field, c.want);
    }

    // Extensions are cut to three characters and put in upper case, quoted or not, while blanks
    // inside the quotes of a site name survive.
    KALDURcfg before{};
    Imported got = Import(before, Crlf({"[Internet]", "In SMTP ext=\"msgx\"", "Out SMTP ext=o",
                                        "UUCP Sitename=\" Blanks kept \"", "Adress=x"}));
    EXPECT_EQ(got.run.code, 0);
    EXPECT_EQ(got.cfg.InternetRecord.Ext.view(), "MSG");
    EXPECT_EQ(got.cfg.InternetRecord.OutExt.view(), "O");
    EXPECT_EQ(got.cfg.InternetRecord.UUCP_sitename.view(), " Blanks kept ");
    EXPECT_NE(got.run.err.find("KALDUR.INI:5: [Internet] warning: Adress"), std::string::npos) << got.run.err;
}

TEST(InternetTest, QueuesMustExistButTheAddressIsNotAPath) {
    // Existing queues, with and without a trailing backslash, and an empty
    // one pass; the address is never tested.
    Imported ok = Import(KALDURcfg{}, Crlf({"[Internet]", "Address=\"C:\\NOWHERE\\\"", "In Queue=\"MAIL\\IN\\\"",
                                            "Out Queue=\"MAIL\\OUT\"", "Sent Queue=\"\""}));
    EXPECT_EQ(ok.run.code, 0);
    EXPECT_EQ(ok.run.err, "");
    EXPECT_EQ(ok.cfg.InternetRecord.InBox.view(), "MAIL\\IN\\");

    for (const char* key : {"In Queue", "Out Queue", "Sent Queue"}) {
        SCOPED_TRACE(key);
        KALDURcfg before{};
        before.InternetRecord = FilledGateway();
        TempDir dir;
        MakeQueues(dir);
        dir.writeSetup(before);
        // The good lines around the bad one would change the loaded size 12 and the loaded Yes.
        // One missing queue must therefore hold back the whole section, not just its own key.
        dir.write("KALDUR.INI", Crlf({"[Internet]", "Message Size=3", std::string(key) + "=\"MAIL\\LOST\\\"",
                                     "Route Netmail=No"}));
        RunResult r = RunIn(dir, {"KALDUR.INI", "IMPORT"});
        EXPECT_EQ(r.code, 4);
        EXPECT_NE(r.err.find("KALDUR.INI:3: [Internet] " + std::string(key)), std::string::npos) << r.err;
        const KALDURcfg after = dir.readSetup();
        EXPECT_TRUE(SameBytes(&after, &before, sizeof before));
    }
}

// Random gateways within what the import accepts come back byte for byte.
TEST(InternetTest, RandomGatewaysRoundTrip) {
    RandomFields rnd(1994);
    auto byte = [&](int lo, int hi) { return static_cast<std::uint8_t>(rnd.between(lo, hi)); };
    // Every entry must be empty or a directory that MakeQueues creates, otherwise the import ends
    // with code 4.
    const char* const queues[] = {"", "MAIL\\IN\\", "MAIL\\OUT", "MAIL\\SENT\\", "MAIL"};
    auto queue = [&] { return std::string(queues[rnd.between(0, 4)]); };
    for (int round = 0; round < 25; ++round) {
        SCOPED_TRACE(round);
        KALDURcfg cfg{};
        InternetRec& g = cfg.InternetRecord;
        SetP(g.Addrs, rnd.lineText(60, false));
        SetP(g.InBox, queue());
        SetP(g.OutBox, queue());
        SetP(g.SentBox, queue());
        // Any byte will do, because the import stores the style number as read, even one it has no
        // name for.
        g.Style = byte(0, 255);
        // Longer or lower-case text would not come back, since the import shortens and upper-cases
        // it.
        SetP(g.Ext, rnd.lineText(3, true));
        g.NextSubMsgId = rnd.between(0, 1 << 30);
        g.MessageSize = byte(1, 16);
        // 0 and 255 are left out here and for the retries: the import replaces both with a
        // default.
        g.ResendRate = byte(1, 254);
        g.MaxRetry = byte(1, 254);
        SetP(g.UUCP_sitename, rnd.lineText(30, false));
        SetP(g.UUCP_hostname, rnd.lineText(30, false));
        g.SpoolAge = byte(5, 30);
        SetP(g.OutExt, rnd.lineText(3, true));
        g.RouteNetmail = byte(0, 1);

        TempDir dir;
        dir.writeSetup(cfg);
        ASSERT_EQ(RunIn(dir, {"KALDUR.INI", "EXPORT:1"}).code, 0);
        KALDURcfg before{};
        // Importing over a filled record proves that empty values are carried too: an empty queue
        // must clear the old path, and a short string must leave no bytes of a longer one behind.
        before.InternetRecord = FilledGateway();
        Imported back = Import(before, SectionText(dir.read("KALDUR.INI"), "[Internet]"));
        ASSERT_EQ(back.run.code, 0) << back.run.err;
        // With every value inside the limits, even a warning is a failure.
        EXPECT_EQ(back.run.err, "");
        InternetRec want = g;
        want.NextSubMsgId = before.InternetRecord.NextSubMsgId;
        EXPECT_TRUE(SameBytes(&back.cfg.InternetRecord, &want, sizeof want));
    }
}

}  // namespace
