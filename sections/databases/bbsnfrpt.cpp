// "BBS new file report": every record of NEWFILES.FIX, three lines each.
//
// "File area" carries the area's number and, for the reader of the text,
// the area's name from the BBS's file area list; the import reads only the
// number. It is handled beside the table for that reason, and because it
// starts a record.
#include "sections/databases/bbsnfrpt.h"

#include <cstring>
#include <string>

#include "driver/database.h"
#include "driver/dispatch.h"
#include "driver/keytable.h"
#include "driver/line_reader.h"
#include "driver/run.h"
#include "driver/support.h"
#include "driver/text_out.h"
#include "formats/filearea.h"
#include "sections/sections.h"

namespace {

constexpr KeyDef BBS_new_file_reportsKeys[] = {
    Ignore("File area"),  // by hand: "(n) area name", starts a record
    Quoted("Desc", FIELD(NewFileMgrRec, Comment)),
    Number("Group", FIELD(NewFileMgrRec, Group), 0, 0, kNoLimit),
};
enum : std::size_t { kFileArea = 0 };

const KeyTable kNewFiles(BBS_new_file_reportsKeys);

constexpr int kTitle = 37;  // "BBS new file report" in SectionKeys

}  // namespace

int BbsNewFileReportsOut(Run& run) {
    run.section = SectionKeys[kTitle];  // names the section in what is reported
    DbReader db(run, "NEWFILES", sizeof(NewFileMgrIdx));
    if (db.open() != DbReader::State::Open) return 1;

    TextOut& out = *run.fpOutput;
    char title[64];
    out.line(TitleLine(kTitle, TitleForm::Plain, title));

    // Without the file area list the records are still written, with empty
    // area names: a text without them could not restore the database.
    bool warned = false;
    NewFileMgrIdx stNF_IDX;
    NewFileMgrRec stNF_REC;
    while (db.nextIndex(&stNF_IDX)) {
        if (!db.readRecord(stNF_IDX.Offset, sizeof stNF_REC, &stNF_REC, sizeof stNF_REC)) continue;
        bool listOpened = true;
        const std::string_view name = AreaName(run, stNF_REC.FileBrd, &listOpened);
        if (!listOpened && !warned) {
            run.warn(FileAreaListName(run) + " cannot be opened; file area names left empty");
            warned = true;
        }
        const std::string value = "(" + std::to_string(stNF_REC.FileBrd) + ") " + std::string(name);
        for (const KeyDef& d : kNewFiles.defs()) {
            if (kNewFiles.indexOf(&d) == kFileArea)
                PutKey(out, d.key, value);
            else
                WriteKey(run, out, d, &stNF_REC);
        }
    }
    out.line("");
    return 0;
}

int BbsNewFileReportsIn(Run& run) {
    LineReader& in = *run.fpInput;
    DbWriter db(run, "NEWFILES", sizeof(NewFileMgrRec));
    if (!db.create()) {
        in.SkipSection();
        return 2;
    }
    // The index entry of a record; made as each record is appended.
    const auto makeEntry = [](const std::uint8_t* rec, std::uint32_t recno, NewFileMgrIdx& e) {
        std::memcpy(&e.FileBrd, rec + offsetof(NewFileMgrRec, FileBrd), sizeof e.FileBrd);
        e.Offset = static_cast<std::uint16_t>(recno);
        return true;
    };
    db.indexOnAppend<NewFileMgrIdx>(makeEntry);

    NewFileMgrRec stNF_REC;
    std::memset(&stNF_REC, 0, sizeof stNF_REC);
    bool started = false;
    KeyState hex(kNewFiles);

    for (; !in.atTitle(); in.GetLine()) {
        const KeyDef* d = kNewFiles.find(in.szKey);
        if (!d) {
            run.warn(in.szKey + ": unknown key, ignored");
            continue;
        }
        if (kNewFiles.indexOf(d) == kFileArea) {
            if (started && !db.append(&stNF_REC)) {
                in.SkipSection();
                return 3;
            }
            std::memset(&stNF_REC, 0, sizeof stNF_REC);
            started = true;
            stNF_REC.FileBrd = get_paren_option(in.szOption);
            continue;
        }
        if (!started) {
            // Nothing to store it in: a record starts with its "File area" line.
            run.warn(in.szKey + ": before the first File area line, ignored");
            continue;
        }
        ApplyKey(run, kNewFiles, *d, &stNF_REC, hex);
    }
    if (started && !db.append(&stNF_REC)) return 3;

    const bool done = db.finish<NewFileMgrIdx>(
        makeEntry,
        {});
    return done ? 0 : 3;
}
