// The archiver sections: ten slots ("ARC", "ARJ", ... "10") in each of the
// two program sets, every title carrying the set's suffix " (DOS)" or
// " (OS/2)".
//
// One table lists an archiver's keys in the order they are written. Three
// of them are sub-keys that belong to the line above: "├─Switches" and
// "└─Banner" to "Compression program", "├─Switches" and "└─TIC arc" to
// "Decompression program". The same name "├─Switches" therefore means a
// different field depending on where it stands, so the reader follows the
// lines' order instead of looking keys up alone: a sub-key counts only
// right after its program line (the switches may be left out), and one out
// of its place is reported and ignored.
#include <cstdint>
#include <string_view>

#include "driver/dispatch.h"
#include "driver/keytable.h"
#include "driver/line_reader.h"
#include "driver/run.h"
#include "driver/text_out.h"
#include "formats/kaldurcfg.h"
#include "sections/sections.h"

namespace {

constexpr int kFirstArchiverTitle = 8;  // "ARC" in SectionKeys; slots follow in order
constexpr int kSlots = 10;

// Positions in ArchiverKeys; the reader's order rules refer to them.
enum : std::size_t {
    kCompression, kArcSwitches, kBanner,
    kDecompression, kUnArcSwitches, kTicArc,
    kSignature, kOffset, kExtension,
};

const KeyDef ArchiverKeys[] = {
    Quoted("Compression program", FIELD(ArcRecord, Arc)),
    Quoted("\xC3\xC4" "Switches", FIELD(ArcRecord, ArcCmd)),
    Quoted("\xC0\xC4" "Banner", FIELD(ArcRecord, BannerCmd)),
    Quoted("Decompression program", FIELD(ArcRecord, UnArc)),
    Quoted("\xC3\xC4" "Switches", FIELD(ArcRecord, UnArcCmd)),
    Quoted("\xC0\xC4" "TIC arc", FIELD(ArcRecord, TICarc)),
    Quoted("Signature", FIELD(ArcRecord, Sig)),
    // Any number is taken; its low 16 bits are the offset.
    Number("\xC0\xC4" "Offset", FIELD(ArcRecord, SigOfs), 0, 0, kNoLimit),
    Quoted("Extension", FIELD(ArcRecord, Ext), kUpper),
};
const KeyTable kArchivers(ArchiverKeys);

int ArcOut(Run& run, const ExternalProgramRec& set, TitleForm form, const char* heading) {
    TextOut& out = *run.fpOutput;
    out.line(heading);
    char title[64];
    for (int slot = 0; slot < kSlots; ++slot) {
        out.line(TitleLine(kFirstArchiverTitle + slot, form, title));
        WriteKeys(run, out, kArchivers, &set.Archivers[slot]);
        out.endLine();
    }
    out.endLine();
    return 0;
}

// Where the current line stands relative to the program lines above it,
// which decides what a sub-key means.
enum class After { Other, Compression, ArcSwitches, Decompression, UnArcSwitches };

int ArcIn(Run& run, ExternalProgramRec& set, int slot) {
    LineReader& in = *run.fpInput;
    if (slot < 0 || slot >= kSlots) {
        in.SkipSection();
        return 0;
    }
    ArcRecord& arc = set.Archivers[slot];
    KeyState hex(kArchivers);
    const auto defs = kArchivers.defs();
    auto store = [&](std::size_t i) {
        ApplyKey(run, kArchivers, defs[i], &arc, hex);
        run.SetupChanged = true;
    };
    auto misplaced = [&](const char* belongsTo) {
        run.warn(in.szKey + ": read only right after " + belongsTo + ", ignored");
    };

    After after = After::Other;
    while (!in.atTitle()) {
        const KeyDef* d = kArchivers.find(in.szKey);
        // Both switches keys share one name; find() gives the first.
        const std::size_t i = d ? kArchivers.indexOf(d) : SIZE_MAX;
        After next = After::Other;
        switch (i) {
        case kCompression:
            store(kCompression);
            next = After::Compression;
            break;
        case kArcSwitches:
            if (after == After::Compression) {
                store(kArcSwitches);
                next = After::ArcSwitches;
            } else if (after == After::Decompression) {
                store(kUnArcSwitches);
                next = After::UnArcSwitches;
            } else {
                misplaced("Compression program or Decompression program");
            }
            break;
        case kBanner:
            if (after == After::Compression || after == After::ArcSwitches)
                store(kBanner);
            else
                misplaced("Compression program and its switches");
            break;
        case kDecompression:
            store(kDecompression);
            next = After::Decompression;
            break;
        case kTicArc:
            if (after == After::Decompression || after == After::UnArcSwitches)
                store(kTicArc);
            else
                misplaced("Decompression program and its switches");
            break;
        case kSignature:
        case kOffset:
        case kExtension:
            store(i);
            break;
        default:
            run.warn(in.szKey + ": unknown key, ignored");
            break;
        }
        after = next;
        in.GetLine();
    }
    return 0;
}

}  // namespace

int ArcOutDos(Run& run) {
    return ArcOut(run, run.stAF_CFG.ExternalDOS, TitleForm::Dos, ";{Archivers (DOS)}");
}
int ArcOutOS2(Run& run) {
    return ArcOut(run, run.stAF_CFG.ExternalOS2, TitleForm::Os2, ";{Archivers (OS/2)}");
}
int ArcInDos(Run& run, int slot) { return ArcIn(run, run.stAF_CFG.ExternalDOS, slot); }
int ArcInOS2(Run& run, int slot) { return ArcIn(run, run.stAF_CFG.ExternalOS2, slot); }
