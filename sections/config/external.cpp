// The program sections of each set: the virus scanner "SCAN", the second
// scanner "EAC", the program slot "GUS" and the "Editor", with the titles'
// suffix " (DOS)" or " (OS/2)".
//
// Each section has a "Program" and (but for the editor) its "└─Switches".
// The import keeps fewer characters of some values than their fields hold:
// 12 of a program name and 50 of the scanner's switches, the limits Kaldur
// itself sets. A longer stored value is still written whole, so the text
// shows what the configuration holds. The set's reserved bytes travel as the
// hex blob "Extra", written in the editor's section; any of the four
// sections may carry it, and each section fills it from its first byte.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/title_line.h"
#include "text/keytable.h"
#include "context/run.h"
#include "text/support.h"
#include "text/text_out.h"
#include "formats/kaldurcfg.h"
#include "sections/config/numbered.h"
#include "sections/sections.h"

const char kProgramTitles[4][7] = {"SCAN", "EAC", "GUS", "Editor"};

namespace {

// A quoted string of which the import keeps at most `keep` characters. The
// store fills, as every string store does, the length byte and those `keep`
// characters; the rest of the field, which the import can never fill, keeps
// what it held.
class KeptStringCodec final : public KeyCodec {
public:
    explicit constexpr KeptStringCodec(std::size_t keep) : keep_(keep) {}
    void write(Run&, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const override {
        PutQuoted(out, key, PascalView(static_cast<const std::uint8_t*>(rec) + d.off, d.size - 1));
    }
    std::string read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState&) const override {
        auto* f = static_cast<std::uint8_t*>(rec) + d.off;
        const std::size_t keep = keep_ < d.size ? keep_ : d.size - 1;
        // A longer value the field held is what an export wrote of it: cut
        // by the rule without a word, like every unchanged line.
        std::string_view text = value;
        if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
        if (text == PascalView(f, d.size - 1))
            CtoPascal(value, f, keep, false);
        else
            ReadString(run, d.key, value, f, keep, false);
        return {};
    }

private:
    std::size_t keep_;
};
constexpr KeptStringCodec kProgramName(12);
constexpr KeptStringCodec kScanSwitches(50);

#define PROGRAM(f) FIELD(ExternalProgramRec, f)
constexpr const char* kSwitches = "\xC0\xC4" "Switches";

// The set's reserved bytes: read in any of the sections, written only by
// the editor's.
constexpr KeyDef kReadExtra = {"Extra", Codec::Hex, PROGRAM(Extra), kNoExport};

const KeyDef ScanKeys[] = {
    Custom("Program", PROGRAM(Scan.Exe), kProgramName),
    Custom(kSwitches, PROGRAM(Scan.Opts), kScanSwitches),
    kReadExtra,
};
const KeyDef EacKeys[] = {
    Custom("Program", PROGRAM(EAC.Exe), kProgramName),
    Quoted(kSwitches, PROGRAM(EAC.Opts)),
    kReadExtra,
};
const KeyDef GusKeys[] = {
    Custom("Program", PROGRAM(GUS.Exe), kProgramName),
    Quoted(kSwitches, PROGRAM(GUS.Opts)),
    kReadExtra,
};
// The editor takes no switches: a "└─Switches" line in its section is
// accepted and reported rather than called unknown.
constexpr NotStoredCodec kNoSwitches("this program takes no switches");

// The OS/2 set has always had an empty line before the editor's blob; it
// keeps it so that texts compare with older exports.
const KeyDef EditorDosKeys[] = {
    Quoted("Program", PROGRAM(Editor)),
    Custom(kSwitches, 0, 0, kNoSwitches, kNoExport),
    Hex("Extra", PROGRAM(Extra)),
};
const KeyDef EditorOs2Keys[] = {
    Quoted("Program", PROGRAM(Editor)),
    Custom(kSwitches, 0, 0, kNoSwitches, kNoExport),
    Comment(""),
    Hex("Extra", PROGRAM(Extra)),
};
// What a program number outside 10 to 13 reads: the blob alone.
const KeyDef ExtraOnlyKeys[] = {kReadExtra};
#undef PROGRAM

const KeyTable kScan(ScanKeys), kEac(EacKeys), kGus(GusKeys), kEditorDos(EditorDosKeys), kEditorOs2(EditorOs2Keys),
    kExtraOnly(ExtraOnlyKeys);

// The table of program n (10 "SCAN" to 13 "Editor") in one set.
const KeyTable& ProgramTable(int number, TitleForm form) {
    switch (number) {
    case 10: return kScan;
    case 11: return kEac;
    case 12: return kGus;
    case 13: return form == TitleForm::Os2 ? kEditorOs2 : kEditorDos;
    default: return kExtraOnly;
    }
}

void OtherExternalOut(Run& run, const ExternalProgramRec& set, TitleForm form, const char* heading) {
    TextOut& out = *run.fpOutput;
    out.line(heading);
    char title[64];
    for (int number = 10; number <= 13; ++number) {
        out.line(TitleLine(kProgramTitles[number - 10], form, title));
        WriteKeys(run, out, ProgramTable(number, form), &set);
        out.endLine();
    }
}

void OtherExternIn(Run& run, ExternalProgramRec& set, int number, TitleForm form) {
    ReadTableSection(run, ProgramTable(number, form), &set);
}

}  // namespace

void OtherExternalOutDos(Run& run) {
    OtherExternalOut(run, run.stAF_CFG.ExternalDOS, TitleForm::Dos, ";{External programs (DOS)}");
}
void OtherExternalOutOS2(Run& run) {
    OtherExternalOut(run, run.stAF_CFG.ExternalOS2, TitleForm::Os2, ";{External programs (OS/2)}");
}
void OtherExternInDos(Run& run, int program) {
    OtherExternIn(run, run.stAF_CFG.ExternalDOS, program, TitleForm::Dos);
}
void OtherExternInOS2(Run& run, int program) {
    OtherExternIn(run, run.stAF_CFG.ExternalOS2, program, TitleForm::Os2);
}
