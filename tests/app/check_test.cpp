// The listing of changes that CHECK prints instead of importing and VERBOSE
// prints before importing, on the sample directory after a set of edits.
#include <gtest/gtest.h>

#include "tests/support/test_env.h"

namespace {

// Replaces the first `from` at or after `after` in the text; fails the test
// when it is not there.
void Edit(std::string& text, const std::string& from, const std::string& to, const std::string& after = "") {
    // An empty `after` searches from the top. Otherwise the search starts at the first character
    // of the anchor, so `from` may lie on the anchor's own line.
    std::size_t start = after.empty() ? 0 : text.find(after);
    // A fatal assertion leaves only the function it stands in, so after a failure here the calling
    // test still runs on with its text unedited.
    ASSERT_NE(start, std::string::npos) << after;
    std::size_t at = text.find(from, start);
    ASSERT_NE(at, std::string::npos) << from;
    text.replace(at, from.size(), to);
}

// The block of lines from `start` up to and including the empty line that ends it.
std::string Block(const std::string& text, const std::string& start) {
    std::size_t at = text.find(start);
    // When `start` is not found, `at` is npos, this search also gives npos, and the result is an
    // empty string. The 4 added to `end` below is the length of the two line ends, so a returned
    // block can be cut out or pasted in without joining its neighbours.
    std::size_t end = text.find("\r\n\r\n", at);
    return at == std::string::npos || end == std::string::npos ? "" : text.substr(at, end + 4 - at);
}

TEST(ChangeListingTest, NamesEveryChangedRecordAndKeyAndHidesPasswords) {
    TempDir dir;
    ASSERT_TRUE(MakeSample(dir.file("k")));
    // The text will name TMP as the new Tmp path, and an import rejects a path that does not
    // exist, so the directory has to be there first.
    dir.mkdir("k/TMP");
    ASSERT_EQ(RunIn(dir, {"K.INI", "EXPORT:-1", "DIR:k"}).code, 0);
    std::string text = dir.read("K.INI");

    Edit(text, "Desc=\"FidoNews, the weekly newsletter of FidoNet\"", "Desc=\"FidoNews weekly\"");
    // Edit changes the first match, so the search is anchored at the NODEDIFF tag to keep it off
    // an equal line in an earlier record.
    Edit(text, "Export System=2:280/1412 S--H--", "Export System=2:280/1412 S--S--", "Tag=\"NODEDIFF\"");
    Edit(text, "Export System=2:280/1420 S--C--\r\n", "Export System=2:280/1420 S--C--\r\nExport System=2:280/1416 S--S--\r\n");
    const std::string dosutil = Block(text, "Tag=\"DOSUTIL\"");
    // `dosutil` is a copy of the record with its closing empty line, so replacing it with nothing
    // removes the record whole.
    Edit(text, dosutil, "");
    std::string added = Block(text, "Tag=\"OS2UTIL\"");
    Edit(added, "OS2UTIL\"", "NEWECHO\"");
    // The copied record goes in front of the one it was taken from: the tag is replaced by the
    // copy followed by the same tag. The empty line at the end of the copy keeps the two apart.
    Edit(text, "Tag=\"OS2UTIL\"", added + "Tag=\"OS2UTIL\"");
    Edit(text, "Tmp path=\"TEMP\\\"", "Tmp path=\"TMP\\\"");
    Edit(text, "\xC3\xC4Password=\"HARBOUR7\"", "\xC3\xC4Password=\"SEAGULL\"");
    Edit(text, "Fileecho password=\"TULIP42\"", "Fileecho password=\"CROCUS9\"");
    Edit(text, "Command=\"MAKELIST.CMD\"", "Command=\"LISTS.CMD\"");
    dir.write("K.INI", text);

    // The listing follows the program's order, not that of the edits: changed records first, then
    // added, then removed. FAREAS stays at 5 records because one came and one went, so the counts
    // alone would not show it. Both password lines say only that the value changed.
    const std::string expected =
        "SETUP.FIX: would be rewritten; sections changed: Pathnames, Uplink manager\n"
        "  ~ [Uplink manager] \xC3\xC4Password: changed\n"
        "  ~ [Pathnames] Tmp path: \"TEMP\\\" -> \"TMP\\\"\n"
        "ALLFILES: unchanged; records before: 1, after: 1\n"
        "NEWFILES: unchanged; records before: 2, after: 2\n"
        "FAREAS: would be rewritten; records before: 5, after: 5\n"
        "  ~ \"FNEWS\": Desc: \"FidoNews, the weekly newsletter of FidoNet\" -> \"FidoNews weekly\"\n"
        "  ~ \"FNEWS\": Export System: + 2:280/1416 S--S--\n"
        "  ~ \"NODEDIFF\": Export System: 2:280/1412 S--H-- -> 2:280/1412 S--S--\n"
        "  + \"NEWECHO\"\n"
        "  - \"DOSUTIL\"\n"
        "AREAS: unchanged; records before: 2, after: 2\n"
        "GRPFILE: unchanged; records before: 2, after: 2\n"
        "HATCH: unchanged; records before: 2, after: 2\n"
        "MGICFILE: would be rewritten; records before: 5, after: 5\n"
        "  ~ \"FILES\": Command: \"MAKELIST.CMD\" -> \"LISTS.CMD\"\n"
        "REPORTS: unchanged; records before: 2, after: 2\n"
        "NODEFILE: would be rewritten; records before: 3, after: 3\n"
        "  ~ 2:280/1411: Fileecho password: changed\n";

    // Taken once the edited text is in place, so a difference after the run can come only from
    // CHECK.
    auto before = dir.snapshot();
    RunResult dry = RunIn(dir, {"K.INI", "IMPORT", "CHECK", "DIR:k"});
    EXPECT_EQ(dry.code, 0) << dry.err;
    EXPECT_EQ(dry.out, expected);
    EXPECT_EQ(dir.snapshot(), before);

    // VERBOSE lists the same, then imports.
    RunResult real = RunIn(dir, {"K.INI", "IMPORT", "VERBOSE", "DIR:k"});
    EXPECT_EQ(real.code, 0) << real.err;
    // The wording stays "would be rewritten" even though this run does replace the files.
    EXPECT_EQ(real.out, expected);
    // The backup exists only if FAREAS.FIX was really replaced.
    EXPECT_TRUE(dir.exists("k/FAREAS.BIX"));
    RunResult again = RunIn(dir, {"K.INI", "IMPORT", "CHECK", "DIR:k"});
    // The stored files now hold what the text says. An edit lost or altered by the import would
    // show up here as another pending change.
    EXPECT_EQ(again.out.find("would be rewritten"), std::string::npos) << again.out;
}

TEST(ChangeListingTest, FollowsTheTextsEncodingAndListsAddedAndRemovedKeyLines) {
    TempDir dir;
    // The setup starts zeroed, so everything the text gives counts as new. That is why the one
    // uplink below is listed with all its key lines, including those the text leaves out, such as
    // "Unconditional: + No".
    dir.writeSetup(KALDURcfg{});
    dir.write("K.INI", Crlf({"[Exclude files]", "\"A.BAT\"", "[Uplink manager]", "Uplink system=2:280/1400",
                             "AreaFix program=\"FILEFIX\"", "\xE2\x94\x9C\xE2\x94\x80Password=\"P\""}));
    RunResult r = RunIn(dir, {"K.INI", "IMPORT", "CHECK", "UTF8"});
    EXPECT_EQ(r.code, 0) << r.err;
    // Some literals are split after \x80 because a hex escape takes in every hex digit that
    // follows, and the A of "Add" and the F of "File" are hex digits.
    EXPECT_EQ(r.out,
              "SETUP.FIX: would be rewritten; sections changed: Exclude files, Uplink manager\n"
              "  ~ [Uplink manager] Uplink system: + 2:280/1400\n"
              "  ~ [Uplink manager] AreaFix program: + \"FILEFIX\"\n"
              "  ~ [Uplink manager] \xE2\x94\x9C\xE2\x94\x80Password: changed\n"
              "  ~ [Uplink manager] \xE2\x94\x94\xE2\x94\x80" "Add '+' prefix: + No\n"
              "  ~ [Uplink manager] Authorized groups: + \n"
              "  ~ [Uplink manager] Unconditional: + No\n"
              "  ~ [Uplink manager] Areas filename: + \"\"\n"
              "  ~ [Uplink manager] \xE2\x94\x94\xE2\x94\x80" "File format: + Tag file : <Area> <Description>\n"
              "  ~ [Uplink manager] Origin address: + \n"
              "  ~ [Uplink manager] Direct: + No\n"
              "  ~ [Exclude files] + \"A.BAT\"\n");

    // A line taken out of a list is listed as removed.
    ASSERT_EQ(RunIn(dir, {"K.INI", "IMPORT", "UTF8"}).code, 0);
    // The title alone empties the list, while the absent [Uplink manager] section leaves the
    // stored uplink as it was. Only one section is therefore listed.
    dir.write("K.INI", Crlf({"[Exclude files]"}));
    r = RunIn(dir, {"K.INI", "IMPORT", "CHECK"});
    EXPECT_EQ(r.out, "SETUP.FIX: would be rewritten; sections changed: Exclude files\n"
                     "  ~ [Exclude files] - \"A.BAT\"\n");
}

// The listing is in the messages' character set: UTF-8 when the text is (as
// found, without UTF8) or the locale is, raw code page 437 otherwise; and a
// database whose section held a character code page 437 lacks is listed as
// rejected.
TEST(ChangeListingTest, IsInTheMessagesCharacterSetAndListsADatabaseRejectedForAnUnholdableCharacter) {
    TempDir dir;
    dir.writeSetup(KALDURcfg{});
    // The é exists in code page 437, but the snowman U+2603 does not, so one text holds both an
    // acceptable section and one that must be rejected.
    dir.write("U.INI", Crlf({"[Site information]", "BBS name=\"Caf\xC3\xA9\"", "[File echo]", "Tag=\"A\"",
                             "Desc=\"\xE2\x98\x83\""}));
    RunResult r = RunIn(dir, {"U.INI", "IMPORT", "CHECK"});
    // The exit code is 4 even under CHECK, and the accepted setup change is still listed beside
    // the rejected database.
    EXPECT_EQ(r.code, 4) << r.err;
    EXPECT_NE(r.out.find("  ~ [Site information] BBS name: \"\" -> \"Caf\xC3\xA9\"\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("FAREAS: rejected, would be left unchanged\n"), std::string::npos) << r.out;

    // The same é as the single code page 437 byte 0x82. That is not valid UTF-8, so here the
    // locale decides how the listing is written.
    dir.write("C.INI", Crlf({"[Site information]", "BBS name=\"Caf\x82\""}));
    for (const char* locale : {"C", "C.UTF-8"}) {
        SCOPED_TRACE(locale);
        // The object lasts to the end of the loop body, so the run below happens under this
        // locale.
        LocaleScope scope(locale);
        r = RunIn(dir, {"C.INI", "IMPORT", "CHECK"});
        EXPECT_EQ(r.code, 0) << r.err;
        const std::string shown = std::string(locale) == "C" ? "Caf\x82" : "Caf\xC3\xA9";
        EXPECT_NE(r.out.find("BBS name: \"\" -> \"" + shown + "\"\n"), std::string::npos) << r.out;
    }
}

}  // namespace
