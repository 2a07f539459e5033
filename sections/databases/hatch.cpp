// The "Hatch" section: one block per hatch entry of HATCH.FIX, in the order
// of HATCH.IDX.
#include "sections/databases/hatch.h"

#include <cstring>
#include <string>
#include <string_view>

#include "driver/database.h"
#include "driver/dispatch.h"
#include "driver/keytable.h"
#include "driver/line_reader.h"
#include "driver/run.h"
#include "driver/support.h"
#include "driver/text_out.h"
#include "sections/databases/dayset.h"
#include "sections/sections.h"

namespace {

constexpr int kHatchTitle = 33;  // "Hatch" in SectionKeys

// The keys of a block, in the order they are written. "Name" starts a
// record; "Days" is a day set, which has its own codec.
enum HatchKey { kName, kSpec, kDesc, kDays, kReplace, kMagic, kAlways, kExtra };
constexpr KeyDef Hatch_mgrKeys[] = {
    Quoted("Name", FIELD(HatchMGRrec, Name), kUpper),
    Quoted("Spec", FIELD(HatchMGRrec, Spec)),
    Quoted("Desc", FIELD(HatchMGRrec, Desc)),
    {"Days", Codec::Ignore, FIELD(HatchMGRrec, Days)},
    Quoted("Replace", FIELD(HatchMGRrec, Replace)),
    Quoted("Magic", FIELD(HatchMGRrec, Magic)),
    YesNo("Always", FIELD(HatchMGRrec, AlwaysHatch)),
    Hex("Extra", FIELD(HatchMGRrec, Extra)),
};
static_assert(std::size(Hatch_mgrKeys) == kExtra + 1);
static_assert(std::string_view(Hatch_mgrKeys[kDays].key) == "Days");
const KeyTable kHatch(Hatch_mgrKeys);

HatchKey KeyOf(const KeyDef* d) { return static_cast<HatchKey>(kHatch.indexOf(d)); }

}  // namespace

int HatchOut(Run& run) {
    run.section = SectionKeys[kHatchTitle];  // names the section in what is reported
    DbReader db(run, "HATCH", sizeof(HatchMgrIdx));
    if (db.open() != DbReader::State::Open) return 1;

    TextOut& out = *run.fpOutput;
    char title[64];
    out.line(TitleLine(kHatchTitle, TitleForm::Plain, title));

    HatchMgrIdx stHM_IDX;
    HatchMGRrec stHM_REC;
    while (db.nextIndex(&stHM_IDX)) {
        if (!db.readRecord(stHM_IDX.Offset, sizeof stHM_REC, &stHM_REC, sizeof stHM_REC)) continue;
        for (const KeyDef& d : kHatch.defs()) {
            if (KeyOf(&d) == kDays)
                PutKey(out, d.key, DaySetText(stHM_REC.Days));
            else
                WriteKey(run, out, d, &stHM_REC);
        }
        out.line("");
    }
    return 0;
}

int HatchIn(Run& run) {
    LineReader& in = *run.fpInput;
    DbWriter db(run, "HATCH", sizeof(HatchMGRrec));
    if (!db.create()) {
        in.SkipSection();
        return 2;
    }
    // The index entry of a record; made as each record is appended.
    const auto makeEntry = [](const std::uint8_t* rec, std::uint32_t recno, HatchMgrIdx& e) {
        std::memcpy(&e.Name, rec + offsetof(HatchMGRrec, Name), sizeof e.Name);
        if (e.Name.view().empty()) return false;
        e.Offset = static_cast<std::uint16_t>(recno);
        return true;
    };
    db.indexOnAppend<HatchMgrIdx>(makeEntry);

    HatchMGRrec stHM_REC;
    std::memset(&stHM_REC, 0, sizeof stHM_REC);
    bool started = false;
    KeyState hex(kHatch);

    for (; !in.atTitle(); in.GetLine()) {
        const KeyDef* d = kHatch.find(in.szKey);
        if (!d) {
            run.warn(in.szKey + ": unknown key, ignored");
            continue;
        }
        if (KeyOf(d) == kName) {
            if (started && !db.append(&stHM_REC)) {
                in.SkipSection();
                return 3;
            }
            std::memset(&stHM_REC, 0, sizeof stHM_REC);
            started = true;
            hex.reset();
        } else if (!started) {
            run.warn(in.szKey + ": before the first Name line, ignored");
            continue;
        }
        if (KeyOf(d) == kDays)
            stHM_REC.Days = ReadDaySet(in.szOption);
        else
            ApplyKey(run, kHatch, *d, &stHM_REC, hex);
    }
    if (started && !db.append(&stHM_REC)) return 3;

    // The index lists every named entry by name, byte order; entries of the
    // same name keep the order of the record file.
    const bool ok = db.finish<HatchMgrIdx>(
        makeEntry,
        [](const HatchMgrIdx& a, const HatchMgrIdx& b) {
            return PascalLess(&a.Name, decltype(a.Name)::capacity, &b.Name, decltype(b.Name)::capacity);
        });
    return ok ? 0 : 3;
}
