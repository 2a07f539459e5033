// "Allfiles list": one block of keys per list, in the order of ALLFILES.IDX;
// the import writes ALLFILES.TMP and an index ALLFILES.TDX sorted by tag.
// A bad blob pair is reported and the list still reaches the file.
#include "sections/databases/allfiles.h"

#include "sections/database.h"
#include "text/keytable.h"
#include "context/run.h"
#include "text/support.h"
#include "sections/databases/shared_keys.h"

extern const char kAllFilesTitle[] = "Allfiles list";

namespace {

// The keys in the order they are written. "Tag" starts a list.
const KeyDef Allfiles_mgrKeys[] = {
    Quoted("Tag", FIELD(AllfilesMgrRec, Tag), kUpper | kStartsRecord),
    Quoted("Filename", FIELD(AllfilesMgrRec, Filename)),
    Quoted("Template", FIELD(AllfilesMgrRec, Template), kUpper),
    Number("Age", FIELD(AllfilesMgrRec, Age), 0, 0, kNoLimit),
    Comment(";{Begin file areas}"),
    Custom("Filearea", FIELD(AllfilesMgrRec, FileAreas), kFileAreasCodec),
    Comment(";{End file area}"),
    Custom("Extra", FIELD(AllfilesMgrRec, Extra), kHexOrWarn),
};

const KeyTable& AllfilesTable() {
    static const KeyTable t(Allfiles_mgrKeys);
    return t;
}

}  // namespace

const Database<AllfilesMgrRec, AllfilesMgrIdx> kAllFiles{
    .base = "ALLFILES",
    .title = kAllFilesTitle,
    .group = "ALLFILES lists",
    .bit = 8,
    .commitRank = 0,
    .startKey = {"Tag", nullptr},
    .keys = AllfilesTable,
    .entry = [](const AllfilesMgrRec& r, AllfilesMgrIdx& e) {
        if (r.Tag.len == 0) return false;  // stays in the file, unindexed
        e.Tag = r.Tag;
        return true;
    },
    .less = ByName<&AllfilesMgrIdx::Tag>,
    .prepare = [](Run& run) { run.areaBound = FileAreaBound(run, AreaBound::AreaCount); },
    .recordKey = [](const AllfilesMgrRec& r) { return NameKey(&r.Tag, r.Tag.capacity); },
};

void AllFilesOut(Run& run) { ExportDatabase(run, kAllFiles); }
void AllFilesIn(Run& run) { ImportDatabase(run, kAllFiles); }

extern const DatabaseEntry kAllFilesDatabase = EntryOf<kAllFiles>(AllFilesOut, AllFilesIn);
