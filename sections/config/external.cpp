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
#include <cstring>

#include "driver/dispatch.h"
#include "driver/keytable.h"
#include "driver/line_reader.h"
#include "driver/run.h"
#include "driver/support.h"
#include "driver/text_out.h"
#include "formats/kaldurcfg.h"
#include "sections/sections.h"

namespace {

const char* const kProgram = "Program";
const char* const kSwitches = "\xC0\xC4" "Switches";
const char* const kExtra = "Extra";

// Where one section's values live in its set, and how much of each the
// import keeps. A section without switches has optsLimit 0; it is the
// editor's, which is where the export writes the blob.
struct ProgramSection {
    int number;        // the program number the driver passes: 10..13
    int title;         // index into SectionKeys
    std::uint32_t exeOff, exeSize;
    std::size_t exeLimit;
    std::uint32_t optsOff, optsSize;
    std::size_t optsLimit;
    bool hasSwitches() const { return optsLimit != 0; }
};

const ProgramSection kPrograms[] = {
    {10, 18 /* SCAN */, FIELD(ExternalProgramRec, Scan.Exe), 12, FIELD(ExternalProgramRec, Scan.Opts), 50},
    {11, 19 /* EAC */, FIELD(ExternalProgramRec, EAC.Exe), 12, FIELD(ExternalProgramRec, EAC.Opts), 128},
    {12, 20 /* GUS */, FIELD(ExternalProgramRec, GUS.Exe), 12, FIELD(ExternalProgramRec, GUS.Opts), 128},
    {13, 21 /* Editor */, FIELD(ExternalProgramRec, Editor), 60, 0, 0, 0},
};

const ProgramSection* Section(int number) {
    for (const ProgramSection& p : kPrograms)
        if (p.number == number) return &p;
    return nullptr;
}

std::string_view Stored(const ExternalProgramRec& set, std::uint32_t off, std::uint32_t size) {
    return PascalView(reinterpret_cast<const std::uint8_t*>(&set) + off, size - 1);
}

// Clears the whole field, then stores at most `limit` characters.
void Store(ExternalProgramRec& set, std::uint32_t off, std::uint32_t size, std::size_t limit,
           std::string_view value) {
    std::uint8_t* field = reinterpret_cast<std::uint8_t*>(&set) + off;
    std::memset(field, 0, size);
    CtoPascal(value, field, limit, false);
}

int OtherExternalOut(Run& run, const ExternalProgramRec& set, TitleForm form, const char* heading) {
    TextOut& out = *run.fpOutput;
    out.line(heading);
    char title[64];
    for (const ProgramSection& p : kPrograms) {
        out.line(TitleLine(p.title, form, title));
        PutQuoted(out, kProgram, Stored(set, p.exeOff, p.exeSize));
        if (p.hasSwitches()) {
            PutQuoted(out, kSwitches, Stored(set, p.optsOff, p.optsSize));
        } else {
            // The OS/2 set has always had an empty line before the editor's
            // blob; it keeps it so that texts compare with older exports.
            if (form == TitleForm::Os2) out.endLine();
            hex_out(out, set.Extra, sizeof set.Extra, kExtra);
        }
        out.endLine();
    }
    return 0;
}

int OtherExternIn(Run& run, ExternalProgramRec& set, int number) {
    LineReader& in = *run.fpInput;
    // A number that names no program stores nothing but the blob.
    const ProgramSection* p = Section(number);
    std::size_t extraPos = 0;
    while (!in.atTitle()) {
        if (equalsNoCase(in.szKey, kProgram) && p) {
            Store(set, p->exeOff, p->exeSize, p->exeLimit, in.szOption);
            run.SetupChanged = true;
        } else if (equalsNoCase(in.szKey, kSwitches) && p) {
            if (p->hasSwitches()) {
                Store(set, p->optsOff, p->optsSize, p->optsLimit, in.szOption);
                run.SetupChanged = true;
            } else {
                run.warn(in.szKey + ": this program takes no switches, ignored");
            }
        } else if (equalsNoCase(in.szKey, kExtra)) {
            ReadHexLine(set.Extra, sizeof set.Extra, extraPos, in.szOption);
            run.SetupChanged = true;
        } else {
            run.warn(in.szKey + ": unknown key, ignored");
        }
        in.GetLine();
    }
    return 0;
}

}  // namespace

int OtherExternalOutDos(Run& run) {
    return OtherExternalOut(run, run.stAF_CFG.ExternalDOS, TitleForm::Dos, ";{External programs (DOS)}");
}
int OtherExternalOutOS2(Run& run) {
    return OtherExternalOut(run, run.stAF_CFG.ExternalOS2, TitleForm::Os2, ";{External programs (OS/2)}");
}
int OtherExternInDos(Run& run, int program) { return OtherExternIn(run, run.stAF_CFG.ExternalDOS, program); }
int OtherExternInOS2(Run& run, int program) { return OtherExternIn(run, run.stAF_CFG.ExternalOS2, program); }
