// "BBS new file report": every record of NEWFILES.FIX, three lines each.
#include "sections/databases/bbsnfrpt.h"

#include <cstring>
#include <string>

#include "sections/database.h"
#include "text/keytable.h"
#include "context/run.h"
#include "text/support.h"
#include "sections/filearea_list.h"

extern const char kBbsNewFilesTitle[] = "BBS new file report";

namespace {

// "File area" carries the area's number and, for the reader of the text,
// the area's name from the BBS's file area list; the import reads only the
// number.
class FileAreaCodec final : public KeyCodec {
public:
    constexpr FileAreaCodec() = default;
    void write(Run& run, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const override {
        std::uint16_t n;
        std::memcpy(&n, static_cast<const std::uint8_t*>(rec) + d.off, sizeof n);
        PutKey(out, key, "(" + std::to_string(n) + ") " + std::string(AreaName(run, n)));
    }
    std::string read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState&) const override {
        ReadOptionNumber(run, d, value, rec);
        return {};
    }
};
constexpr FileAreaCodec kFileArea;

// "File area" starts a record.
constexpr KeyDef BBS_new_file_reportsKeys[] = {
    Custom("File area", FIELD(NewFileMgrRec, FileBrd), kFileArea, kStartsRecord),
    Quoted("Desc", FIELD(NewFileMgrRec, Comment)),
    Number("Group", FIELD(NewFileMgrRec, Group), 0, 0, kNoLimit),
};

const KeyTable& NewFilesTable() {
    static const KeyTable t(BBS_new_file_reportsKeys);
    return t;
}

}  // namespace

const Database<NewFileMgrRec, NewFileMgrIdx> kBbsNewFiles{
    .base = "NEWFILES",
    .title = kBbsNewFilesTitle,
    .group = "BBS New file directories",
    .bit = 7,
    .commitRank = 1,
    .startKey = {"File area", nullptr},
    .keys = NewFilesTable,
    .entry = [](const NewFileMgrRec& r, NewFileMgrIdx& e) {
        e.FileBrd = r.FileBrd;
        return true;
    },
    // Without the file area list the records are still written, with empty
    // area names: a text without them could not restore the database.
    .prepare = [](Run& run) {
        if (!FileAreaListOpens(run)) run.warn(FileAreaListName(run) + " cannot be opened; file area names left empty");
    },
    .blankPerRecord = false,
    .recordKey = [](const NewFileMgrRec& r) { return BytesKey(r.FileBrd); },
};

void BbsNewFileReportsOut(Run& run) { ExportDatabase(run, kBbsNewFiles); }
void BbsNewFileReportsIn(Run& run) { ImportDatabase(run, kBbsNewFiles); }

extern const DatabaseEntry kBbsNewFileDatabase = EntryOf<kBbsNewFiles>(BbsNewFileReportsOut, BbsNewFileReportsIn);
