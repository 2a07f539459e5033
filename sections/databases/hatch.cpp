// The "Hatch" section: one block per hatch entry of HATCH.FIX, in the order
// of HATCH.IDX.
#include "sections/databases/hatch.h"

#include "sections/database.h"
#include "text/keytable.h"
#include "text/support.h"
#include "sections/databases/dayset.h"
#include "sections/sections.h"

extern const char kHatchTitle[] = "Hatch";

namespace {

// The keys of a block, in the order they are written. "Name" starts a record.
constexpr KeyDef Hatch_mgrKeys[] = {
    Quoted("Name", FIELD(HatchMGRrec, Name), kUpper | kStartsRecord),
    Quoted("Spec", FIELD(HatchMGRrec, Spec)),
    Quoted("Desc", FIELD(HatchMGRrec, Desc)),
    Custom("Days", FIELD(HatchMGRrec, Days), kDaySetCodec),
    Quoted("Replace", FIELD(HatchMGRrec, Replace)),
    Quoted("Magic", FIELD(HatchMGRrec, Magic)),
    YesNo("Always", FIELD(HatchMGRrec, AlwaysHatch)),
    Hex("Extra", FIELD(HatchMGRrec, Extra)),
};

const KeyTable& HatchTable() {
    static const KeyTable t(Hatch_mgrKeys);
    return t;
}

}  // namespace

// The index lists every named entry by name, byte order; entries of the
// same name keep the order of the record file.
const Database<HatchMGRrec, HatchMgrIdx> kHatches{
    .base = "HATCH",
    .title = kHatchTitle,
    .group = "Hatch configuration",
    .bit = 3,
    .commitRank = 5,
    .startKey = {"Name", nullptr},
    .keys = HatchTable,
    .entry = [](const HatchMGRrec& r, HatchMgrIdx& e) {
        if (r.Name.view().empty()) return false;
        e.Name = r.Name;
        return true;
    },
    .less = ByName<&HatchMgrIdx::Name>,
    .recordKey = [](const HatchMGRrec& r) { return NameKey(&r.Name, r.Name.capacity); },
};

void HatchOut(Run& run) { ExportDatabase(run, kHatches); }
void HatchIn(Run& run) { ImportDatabase(run, kHatches); }

extern const DatabaseEntry kHatchDatabase = EntryOf<kHatches>(HatchOut, HatchIn);
