// The "Group" section: GRPFILE.FIX / GRPFILE.IDX to text and back.
//
// A group block is the group's own keys followed by the block of its
// embedded file echo record, written and read by the lines of the file
// echo table (fechos.cpp); the few lines a group reads otherwise replace
// those of the file echo below.
#include "sections/databases/groups.h"

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "sections/database.h"
#include "context/run.h"
#include "text/support.h"
#include "sections/databases/shared_keys.h"
#include "sections/sections.h"

extern const char kGroupTitle[] = "Group";

namespace {

// "Uplink": 0 is anybody; n names the n-th uplink of the main configuration
// by its address (an empty address beyond the table).
std::string UplinkName(const Run& run, unsigned n) {
    if (n == 0) return "Anybody";
    if (n <= std::size(run.stAF_CFG.Uplink)) return OutputAddress(run.stAF_CFG.Uplink[n - 1].Aka);
    return {};
}
constexpr NamedOptionCodec kUplink(UplinkName);

// An empty value leaves the fresh record's 0 (the main address); an address
// that is none of the system's abandons the section.
constexpr OwnAddressCodec kGroupUseAka("Aka Matching", AkaChoice::Keep, AkaChoice::Abandon);
// A group record holds all 255 export systems on disk.
constexpr ExportSystemsCodec kGroupExport(kMaxExportSystems, 0xFF);

#define G(f) FIELD(GrpFileMgrRec, f)

// The group's own keys, in the order they are written, before the file
// echo block. "Group" starts a record and stores its low 8 bits unlimited;
// it takes the place of the file echo's "Group".
const KeyDef GroupKeys[] = {
    Number("Group", G(FMrec.Group), 0, 255, kNoLimit | kStartsRecord),
    Quoted("Name", G(Name)),
    Quoted("Mask", G(FMrec.Name), kUpper),
    Bit("Unique", G(FMrec.Attrib2), kFm2Unique),
    Bit("Add BBS", G(FMrec.Attrib2), kFm2AddBBS),
    Number("BBS mask", G(FMrec.BBSmask), 0, 32000),
    Custom("Uplink", G(FMrec.UplinkNum), kUplink),
};

// The lines of the file echo block that a group reads otherwise. A group
// has no tag: "Mask" fills the field, and a "Tag" line is a key a group
// does not know.
const KeyDef GroupForms[] = {
    Custom("Use aka", G(FMrec.UseAka), kGroupUseAka),
    Custom("Export System", G(FMrec.Export), kGroupExport),
    // A pair that is not two hex digits abandons the section.
    Custom("Extra", G(FMrec.Extra), kHexOrAbandon),
};

#undef G

// The file echo record sits at the start of a group record, so the lines
// of the file echo table address the same fields here.
static_assert(offsetof(GrpFileMgrRec, FMrec) == 0);

std::vector<KeyDef> GroupLines() {
    std::vector<KeyDef> lines(std::begin(GroupKeys), std::end(GroupKeys));
    for (const KeyDef& e : FileEchoBlock()) {
        auto named = [&e](const KeyDef& g) { return std::string_view(g.key) == e.key; };
        if (auto f = std::find_if(std::begin(GroupForms), std::end(GroupForms), named); f != std::end(GroupForms))
            lines.push_back(*f);
        else if (std::none_of(std::begin(GroupKeys), std::end(GroupKeys), named) && !(e.flags & kStartsRecord))
            lines.push_back(e);
    }
    return lines;
}

const KeyTable& GroupTable() {
    static const std::vector<KeyDef> lines = GroupLines();
    static const KeyTable t(lines, false);
    return t;
}

}  // namespace

const Database<GrpFileMgrRec, GrpFileMgrIdx> kGroups{
    .base = "GRPFILE",
    .title = kGroupTitle,
    .group = "Groups configuration",
    .bit = 5,
    .commitRank = 4,
    .startKey = {"Group", nullptr},
    .keys = GroupTable,
    .entry = [](const GrpFileMgrRec& r, GrpFileMgrIdx& e) {
        if (r.Name.len == 0) return false;  // kept in the record file, not listed
        e.Group = r.FMrec.Group;
        e.Spec = r.FMrec.Name;
        e.Name = r.Name;
        e.UplinkNum = r.FMrec.UplinkNum;
        return true;
    },
    .less = [](const Run&, const GrpFileMgrIdx& a, const GrpFileMgrIdx& b) { return a.Group < b.Group; },
    // A group without a name is not listed, so not looked up either.
    .recordKey = [](const GrpFileMgrRec& r) { return r.Name.len == 0 ? std::string() : BytesKey(std::uint8_t{r.FMrec.Group}); },
};

void GroupsOut(Run& run) { ExportDatabase(run, kGroups); }
void GroupsIn(Run& run) { ImportDatabase(run, kGroups); }

extern const DatabaseEntry kGroupDatabase = EntryOf<kGroups>(GroupsOut, GroupsIn);
