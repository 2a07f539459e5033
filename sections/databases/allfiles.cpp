// "Allfiles list": one block of keys per list, in the order of ALLFILES.IDX;
// the import writes ALLFILES.TMP and an index ALLFILES.TDX sorted by tag.
// Unlike the other databases this section is never abandoned: a line it
// cannot use is reported and passed over, and every list reaches the file.
#include "sections/databases/allfiles.h"

#include <cstring>
#include <string>

#include "driver/database.h"
#include "driver/dispatch.h"
#include "driver/keytable.h"
#include "driver/line_reader.h"
#include "driver/run.h"
#include "driver/support.h"
#include "driver/text_out.h"
#include "sections/sections.h"

namespace {

constexpr int kTitle = 38;  // "Allfiles list"

// The keys in the order they are written. A list starts at "Tag"; the
// "Filearea" lines are the file-area mask, written and read by its own code.
const KeyDef Allfiles_mgrKeys[] = {
    Quoted("Tag", FIELD(AllfilesMgrRec, Tag), kUpper),
    Quoted("Filename", FIELD(AllfilesMgrRec, Filename)),
    Quoted("Template", FIELD(AllfilesMgrRec, Template), kUpper),
    Number("Age", FIELD(AllfilesMgrRec, Age), 0, 0, kNoLimit),
    Comment(";{Begin file areas}"),
    Ignore("Filearea"),
    Comment(";{End file area}"),
    Hex("Extra", FIELD(AllfilesMgrRec, Extra)),
};
enum : std::size_t { kTag, kFilename, kTemplate, kAge, kBeginAreas, kFilearea, kEndAreas, kExtra };
static_assert(std::size(Allfiles_mgrKeys) == kExtra + 1);

const KeyTable& Table() {
    static const KeyTable t(Allfiles_mgrKeys);
    return t;
}

void WriteList(Run& run, const AllfilesMgrRec& r, std::uint32_t bound) {
    TextOut& out = *run.fpOutput;
    const KeyTable& t = Table();
    for (const KeyDef& d : t.defs()) {
        if (t.indexOf(&d) == kFilearea)
            WriteFileAreas(run, r.FileAreas, bound);
        else
            WriteKey(run, out, d, &r);
    }
    out.line("");
}

}  // namespace

int AllFilesOut(Run& run) {
    run.section = SectionKeys[kTitle];  // names the section in the messages below
    DbReader db(run, "ALLFILES", sizeof(AllfilesMgrIdx));
    if (db.bothMissing() || db.damaged()) return 1;
    if (db.open() != DbReader::State::Open) return 1;
    const std::uint32_t bound = FileAreaBound(run, AreaBound::AreaCount);

    char title[64];
    run.fpOutput->line(TitleLine(kTitle, TitleForm::Plain, title));
    AllfilesMgrIdx idx;
    AllfilesMgrRec rec;
    while (db.nextIndex(&idx)) {
        if (!db.readRecord(idx.Offset, sizeof rec, &rec, sizeof rec)) continue;
        WriteList(run, rec, bound);
        if (run.fpOutput->failed()) return 2;  // the text is lost already
    }
    return 0;
}

int AllFilesIn(Run& run) {
    LineReader& in = *run.fpInput;
    const KeyTable& t = Table();
    DbWriter db(run, "ALLFILES", sizeof(AllfilesMgrRec));
    if (!db.create()) {
        in.SkipSection();
        return 2;
    }

    // The index entry of a record; made as each record is appended.
    const auto makeEntry = [](const std::uint8_t* p, std::uint32_t recno, AllfilesMgrIdx& e) {
        std::memcpy(&e.Tag, p + offsetof(AllfilesMgrRec, Tag), sizeof e.Tag);
        if (e.Tag.len == 0) return false;  // stays in the file, unindexed
        e.Offset = static_cast<std::uint16_t>(recno);
        return true;
    };
    db.indexOnAppend<AllfilesMgrIdx>(makeEntry);

    AllfilesMgrRec rec;
    std::memset(&rec, 0, sizeof rec);
    bool started = false;
    KeyState hex(t);
    auto flush = [&] { return !started || db.append(&rec); };

    const KeyDef* last = nullptr;  // the key of the line before
    for (; !in.atTitle(); in.GetLine()) {
        if (db.abandoned()) continue;  // only a failed write abandons
        const KeyDef* d = last = t.find(in.szKey, last);
        if (d == nullptr) {
            run.warn((in.szKey.empty() ? "\"" + in.szTempString + "\"" : in.szKey) + ": unknown key, ignored");
            continue;
        }
        const std::size_t k = t.indexOf(d);
        if (k == kTag) {
            if (!flush()) continue;
            std::memset(&rec, 0, sizeof rec);
            started = true;
            hex.reset();
        } else if (!started) {
            run.warn(std::string(d->key) + ": no Tag line started a list; ignored");
            continue;
        }
        switch (k) {
        case kFilearea: ReadFileArea(run, rec.FileAreas, in.szOption); break;
        case kExtra:
            if (!ReadHexLine(rec.Extra, sizeof rec.Extra, hex.at(k), in.szOption))
                run.warn("Extra: \"" + in.szOption +
                         "\" is not a run of hexadecimal digit pairs; the rest of the blob stays zero");
            break;
        default: ApplyKey(run, t, *d, &rec, hex);
        }
    }
    if (db.abandoned() || !flush()) return 3;

    const bool ok = db.finish<AllfilesMgrIdx>(
        makeEntry,
        [](const AllfilesMgrIdx& a, const AllfilesMgrIdx& b) {
            return PascalLess(&a.Tag, a.Tag.capacity, &b.Tag, b.Tag.capacity);
        });
    return ok ? 0 : 3;
}
