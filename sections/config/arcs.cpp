// The archiver sections: ten slots ("ARC", "ARJ", ... "10") in each of the
// two program sets, every title carrying the set's suffix " (DOS)" or
// " (OS/2)".
//
// One table lists an archiver's keys in the order they are written. Four
// of them are sub-keys that belong to the line above: "├─Switches" and
// "└─Banner" to "Compression program", "├─Switches" and "└─TIC arc" to
// "Decompression program". The same name "├─Switches" therefore means a
// different field depending on where it stands, so the sub-keys come with
// the lines they may follow (kSubKeys): a sub-key counts only right after
// one of them, the first entry of its name whose place fits wins, and one
// out of its place is reported and ignored.
#include <cstdint>
#include <string>
#include <string_view>

#include "text/title_line.h"
#include "text/keytable.h"
#include "text/line_reader.h"
#include "context/run.h"
#include "text/support.h"
#include "text/text_out.h"
#include "formats/kaldurcfg.h"
#include "sections/sections.h"

const char kArchiverTitles[10][4] = {"ARC", "ARJ", "LHA", "PAK", "ZIP", "SQZ", "7", "8", "9", "10"};

namespace {

constexpr int kSlots = 10;

// Positions in ArchiverKeys; the sub-key rules refer to them.
enum : std::size_t {
    kCompression, kArcSwitches, kBanner,
    kDecompression, kUnArcSwitches, kTicArc,
    kSignature, kOffset, kExtension,
};

constexpr KeyDef ArchiverKeys[] = {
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
static_assert(std::string_view(ArchiverKeys[kUnArcSwitches].key) == ArchiverKeys[kArcSwitches].key);

// A sub-key, the entries whose line it may follow, and how a message names them.
struct SubKey {
    std::size_t entry;
    std::size_t after[2];
    const char* place;
};
constexpr SubKey kSubKeys[] = {
    {kArcSwitches, {kCompression, kCompression}, "Compression program"},
    {kBanner, {kCompression, kArcSwitches}, "Compression program and its switches"},
    {kUnArcSwitches, {kDecompression, kDecompression}, "Decompression program"},
    {kTicArc, {kDecompression, kUnArcSwitches}, "Decompression program and its switches"},
};
constexpr std::size_t kNone = SIZE_MAX;

const SubKey* SubKeyOf(std::size_t entry) {
    for (const SubKey& k : kSubKeys)
        if (k.entry == entry) return &k;
    return nullptr;
}

void ArcOut(Run& run, const ExternalProgramRec& set, TitleForm form, const char* heading) {
    TextOut& out = *run.fpOutput;
    out.line(heading);
    char title[64];
    for (int slot = 0; slot < kSlots; ++slot) {
        out.line(TitleLine(kArchiverTitles[slot], form, title));
        WriteKeys(run, out, kArchivers, &set.Archivers[slot]);
        out.endLine();
    }
    out.endLine();
}

// The entry a line of the name of entry `first` stands for, when the line
// follows one of entry `prev` (kNone: any other line), or kNone when it
// stands out of every place of its name; `places` then names them.
std::size_t Placed(std::size_t first, std::size_t prev, std::string& places) {
    const auto defs = kArchivers.defs();
    for (std::size_t i = first; i < defs.size(); ++i) {
        if (i != first && !equalsNoCase(defs[i].key, defs[first].key)) continue;
        const SubKey* sub = SubKeyOf(i);
        if (!sub || (prev != kNone && (prev == sub->after[0] || prev == sub->after[1]))) return i;
        places += places.empty() ? sub->place : std::string(" or ") + sub->place;
    }
    return kNone;
}

void ArcIn(Run& run, ExternalProgramRec& set, int slot) {
    LineReader& in = *run.fpInput;
    if (slot < 0 || slot >= kSlots) {
        in.SkipSection();
        return;
    }
    ArcRecord& arc = set.Archivers[slot];
    KeyState st(kArchivers);
    std::size_t prev = kNone;  // the entry the previous line stored
    for (; !in.atTitle(); in.GetLine()) {
        const KeyDef* d = kArchivers.find(in.szKey);
        if (!d) {
            run.warn(std::string(in.szKey) + ": unknown key, ignored");
            prev = kNone;
            continue;
        }
        std::string places;
        prev = Placed(kArchivers.indexOf(d), prev, places);
        if (prev == kNone) {
            run.warn(std::string(in.szKey) + ": read only right after " + places + ", ignored");
            continue;
        }
        ApplyKey(run, kArchivers, kArchivers.defs()[prev], in.szOption, &arc, st);
        run.SetupChanged = true;
    }
}

}  // namespace

void ArcOutDos(Run& run) {
    ArcOut(run, run.stAF_CFG.ExternalDOS, TitleForm::Dos, ";{Archivers (DOS)}");
}
void ArcOutOS2(Run& run) {
    ArcOut(run, run.stAF_CFG.ExternalOS2, TitleForm::Os2, ";{Archivers (OS/2)}");
}
void ArcInDos(Run& run, int slot) { ArcIn(run, run.stAF_CFG.ExternalDOS, slot); }
void ArcInOS2(Run& run, int slot) { ArcIn(run, run.stAF_CFG.ExternalOS2, slot); }
