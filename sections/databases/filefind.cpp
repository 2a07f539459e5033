// "Filefind message area": one block of keys per filefind area, in the order
// of AREAS.IDX; the import writes AREAS.TMP and an index AREAS.TDX sorted by
// comment.
#include "sections/databases/filefind.h"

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

const char* const MessageBaseTypeKeys[11] = {
    "Hudson", "Pkt", "*.MSG", "EzyCom", "Squish", "Jam",
    "PCBoard", "GoldBase", "WildCat", "Internet", "Netmail",
};

namespace {

constexpr int kTitle = 31;  // "Filefind message area"

// Entries whose codec is Ignore are written and read by the code below the
// table: the origin line's text, the address looked up in the address table,
// and the file-area mask.
constexpr KeyDef Custom(const char* key) { return Ignore(key); }

// The keys in the order they are written. A record starts at "Comment".
const KeyDef FilefindKeys[] = {
    Quoted("Comment", FIELD(AreaMgrRec, Comment)),
    Option("Scan Format", FIELD(AreaMgrRec, Btype), MessageBaseTypeKeys),
    Quoted("Scan Name", FIELD(AreaMgrRec, Path)),
    Number("Scan Board", FIELD(AreaMgrRec, Board), 0, 0, kNoLimit),
    Quoted("Scan Echo tag", FIELD(AreaMgrRec, Name), kUpper),
    Option("Reply Format", FIELD(AreaMgrRec, Rtype), MessageBaseTypeKeys),
    Quoted("Reply Name", FIELD(AreaMgrRec, Rpath)),
    Number("Reply Board", FIELD(AreaMgrRec, RBoard), 0, 0, kNoLimit),
    Quoted("Reply Echo tag", FIELD(AreaMgrRec, RName), kUpper),
    Custom("Origin"),
    Custom("Use aka"),
    Quoted("Template", FIELD(AreaMgrRec, Template), kUpper),
    Number("Files", FIELD(AreaMgrRec, MaxFilesInReply), 0, 0, kNoLimit),
    YesNo("InActive", FIELD(AreaMgrRec, Inactive)),
    Comment(";{Begin file areas}"),
    Custom("Filearea"),
    Comment(";{End file areas}"),
    Hex("Extra", FIELD(AreaMgrRec, Extra)),
};
enum : std::size_t {
    kComment, kScanFormat, kScanName, kScanBoard, kScanTag,
    kReplyFormat, kReplyName, kReplyBoard, kReplyTag,
    kOrigin, kUseAka, kTemplate, kFiles, kInActive,
    kBeginAreas, kFilearea, kEndAreas, kExtra,
};
static_assert(std::size(FilefindKeys) == kExtra + 1);

const KeyTable& Table() {
    static const KeyTable t(FilefindKeys);
    return t;
}

// Which location a message base type has: a path (Squish, Jam, PCBoard), a
// board number (Hudson, EzyCom, GoldBase), an echo tag (Pkt, Squish).
bool HasPath(unsigned t) { return t == 4 || t == 5 || t == 6; }
bool HasBoard(unsigned t) { return t == 0 || t == 3 || t == 7; }
bool HasTag(unsigned t) { return t == 1 || t == 4; }

// Only the location keys of each area's type are written, and the reply
// area only when it has a type or a board: a Hudson reply area on board 0
// stands for "no reply area".
bool Shown(const AreaMgrRec& r, std::size_t k) {
    switch (k) {
    case kScanName: return HasPath(r.Btype);
    case kScanBoard: return HasBoard(r.Btype);
    case kScanTag: return HasTag(r.Btype);
    case kReplyFormat: return r.Rtype != 0 || r.RBoard != 0;
    case kReplyName: return HasPath(r.Rtype);
    case kReplyBoard: return HasBoard(r.Rtype) && r.RBoard != 0;
    case kReplyTag: return HasTag(r.Rtype);
    default: return true;
    }
}

// "(0) Random Origin Line", or the number and the text of that origin line.
std::string OriginText(const Run& run, unsigned n) {
    std::string v = "(" + std::to_string(n) + ") ";
    if (n == 0) return v + "Random Origin Line";
    if (n > std::size(run.stAF_CFG.Origin)) return v + "Unknown";
    return v += run.stAF_CFG.Origin[n - 1].view();
}

void WriteArea(Run& run, const AreaMgrRec& r, std::uint32_t bound) {
    TextOut& out = *run.fpOutput;
    const KeyTable& t = Table();
    for (const KeyDef& d : t.defs()) {
        const std::size_t k = t.indexOf(&d);
        if (!Shown(r, k)) continue;
        switch (k) {
        case kOrigin: PutKey(out, d.key, OriginText(run, r.Origin)); break;
        case kUseAka:
            PutKey(out, d.key, r.Aka < std::size(run.stAF_CFG.Aka) ? OutputAddress(run.stAF_CFG.Aka[r.Aka]) : "");
            break;
        case kFilearea: WriteFileAreas(run, r.FileAreas, bound); break;
        default: WriteKey(run, out, d, &r);
        }
    }
    out.line("");
}

// The index of the first entry of the address table (main address and AKAs
// 1 to 40) equal to the value; the main address when none is.
std::uint8_t LookUpAka(Run& run, std::string_view value) {
    if (value.empty()) return 0;
    NetAddress a;
    ReadAddress(a, value);
    if (int i = FindAka(run.stAF_CFG, a); i >= 0) return static_cast<std::uint8_t>(i);
    run.warn("Use aka: " + std::string(value) + " is not an address of this system; the main address is used");
    return 0;
}

}  // namespace

int FileFindOut(Run& run) {
    run.section = SectionKeys[kTitle];  // names the section in the messages below
    DbReader db(run, "AREAS", sizeof(AreaMgrIdx));
    if (db.bothMissing() || db.damaged()) return 1;
    if (db.open() != DbReader::State::Open) return 1;
    const std::uint32_t bound = FileAreaBound(run, AreaBound::AllOnWildCat);

    char title[64];
    run.fpOutput->line(TitleLine(kTitle, TitleForm::Plain, title));
    AreaMgrIdx idx;
    AreaMgrRec rec;
    while (db.nextIndex(&idx)) {
        if (!db.readRecord(idx.Offset, sizeof rec, &rec, sizeof rec)) continue;
        WriteArea(run, rec, bound);
    }
    return 0;
}

int FileFindIn(Run& run) {
    LineReader& in = *run.fpInput;
    const KeyTable& t = Table();
    DbWriter db(run, "AREAS", sizeof(AreaMgrRec));
    if (!db.create()) {
        in.SkipSection();
        return 2;
    }

    // The index entry of a record; made as each record is appended.
    const auto makeEntry = [](const std::uint8_t* p, std::uint32_t recno, AreaMgrIdx& e) {
        std::memcpy(&e.Comment, p + offsetof(AreaMgrRec, Comment), sizeof e.Comment);
        if (e.Comment.len == 0) return false;  // stays in the file, unindexed
        e.Offset = static_cast<std::uint16_t>(recno);
        return true;
    };
    db.indexOnAppend<AreaMgrIdx>(makeEntry);

    AreaMgrRec rec;
    std::memset(&rec, 0, sizeof rec);
    bool started = false;
    KeyState hex(t);
    auto flush = [&] { return !started || db.append(&rec); };

    const KeyDef* last = nullptr;  // the key of the line before
    for (; !in.atTitle(); in.GetLine()) {
        if (db.abandoned()) continue;  // the rest of the section is read past
        const KeyDef* d = last = t.find(in.szKey, last);
        if (d == nullptr) {
            // Any unknown key abandons the database, even before the first
            // area: committing what was read would silently drop areas.
            db.abandon(in.lineNo(), (in.szKey.empty() ? "\"" + in.szTempString + "\"" : in.szKey) + ": unknown key");
            continue;
        }
        const std::size_t k = t.indexOf(d);
        if (k == kComment) {
            if (!flush()) continue;
            std::memset(&rec, 0, sizeof rec);
            started = true;
            hex.reset();
            // An empty comment becomes one blank, so that the area is still
            // indexed; a value of "" stores the empty comment.
            if (in.szOption.empty())
                CtoPascal(" ", rec.Comment, false);
            else
                ApplyKey(run, t, *d, &rec, hex);
            continue;
        }
        if (!started) {
            run.warn(std::string(d->key) + ": no Comment line started an area; ignored");
            continue;
        }
        switch (k) {
        case kOrigin: rec.Origin = static_cast<std::uint8_t>(get_paren_option(in.szOption)); break;
        case kUseAka:
            rec.Aka = LookUpAka(run, in.szOption);
            db.usesAka = true;
            break;
        case kFilearea: ReadFileArea(run, rec.FileAreas, in.szOption); break;
        case kExtra:
            if (!ReadHexLine(rec.Extra, sizeof rec.Extra, hex.at(k), in.szOption))
                db.abandon(in.lineNo(), "Extra: \"" + in.szOption + "\" is not a run of hexadecimal digit pairs");
            break;
        default: ApplyKey(run, t, *d, &rec, hex);
        }
    }
    if (db.abandoned() || !flush()) return 3;

    const bool ok = db.finish<AreaMgrIdx>(
        makeEntry,
        [](const AreaMgrIdx& a, const AreaMgrIdx& b) {
            return PascalLess(&a.Comment, a.Comment.capacity, &b.Comment, b.Comment.capacity);
        });
    return ok ? 0 : 3;
}
