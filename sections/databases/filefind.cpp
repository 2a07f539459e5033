// "Filefind message area": one block of keys per filefind area, in the order
// of AREAS.IDX; the import writes AREAS.TMP and an index AREAS.TDX sorted by
// comment.
#include "sections/databases/filefind.h"

#include <cstring>

#include "sections/database.h"
#include "text/keytable.h"
#include "context/run.h"
#include "text/support.h"
#include "sections/databases/shared_keys.h"

const char* const MessageBaseTypeKeys[11] = {
    "Hudson", "Pkt", "*.MSG", "EzyCom", "Squish", "Jam",
    "PCBoard", "GoldBase", "WildCat", "Internet", "Netmail",
};

extern const char kFileFindTitle[] = "Filefind message area";

namespace {

// "Comment" starts a record. An empty comment becomes one blank, so that
// the area is still indexed; a value of "" stores the empty comment.
class CommentCodec final : public KeyCodec {
public:
    constexpr CommentCodec() = default;
    void write(Run& run, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const override {
        WriteCodec<Codec::Quoted>(run, out, d, key, rec);
    }
    std::string read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState&) const override {
        ReadString(run, d.key, value.empty() ? " " : value, static_cast<std::uint8_t*>(rec) + d.off, d.size - 1, false);
        return {};
    }
};
constexpr CommentCodec kComment;

#define A(f) FIELD(AreaMgrRec, f)

// The keys in the order they are written.
const KeyDef FilefindKeys[] = {
    Custom("Comment", A(Comment), kComment, kStartsRecord),
    Option("Scan Format", A(Btype), MessageBaseTypeKeys),
    Quoted("Scan Name", A(Path)),
    Number("Scan Board", A(Board), 0, 0, kNoLimit),
    Quoted("Scan Echo tag", A(Name), kUpper),
    Option("Reply Format", A(Rtype), MessageBaseTypeKeys),
    Quoted("Reply Name", A(Rpath)),
    Number("Reply Board", A(RBoard), 0, 0, kNoLimit),
    Quoted("Reply Echo tag", A(RName), kUpper),
    Custom("Origin", A(Origin), kOriginCodec),
    Custom("Use aka", A(Aka), kOwnAddressOrMain),
    Quoted("Template", A(Template), kUpper),
    Number("Files", A(MaxFilesInReply), 0, 0, kNoLimit),
    YesNo("InActive", A(Inactive)),
    Comment(";{Begin file areas}"),
    Custom("Filearea", A(FileAreas), kFileAreasOnWildCat),
    Comment(";{End file areas}"),
    Custom("Extra", A(Extra), kHexOrAbandon),
};

#undef A

const KeyTable& FilefindTable() {
    static const KeyTable t(FilefindKeys);
    return t;
}

// Which location a message base type has: a path (Squish, Jam, PCBoard), a
// board number (Hudson, EzyCom, GoldBase), an echo tag (Pkt, Squish).
bool HasPath(unsigned t) { return t == 4 || t == 5 || t == 6; }
bool HasBoard(unsigned t) { return t == 0 || t == 3 || t == 7; }
bool HasTag(unsigned t) { return t == 1 || t == 4; }

}  // namespace

const Database<AreaMgrRec, AreaMgrIdx> kFileFindAreas{
    .base = "AREAS",
    .title = kFileFindTitle,
    .group = "FileFind areas",
    .bit = 1,
    .commitRank = 3,
    .startKey = {"Comment", nullptr},
    .keys = FilefindTable,
    .entry = [](const AreaMgrRec& r, AreaMgrIdx& e) {
        if (r.Comment.len == 0) return false;  // stays in the file, unindexed
        e.Comment = r.Comment;
        return true;
    },
    .less = ByName<&AreaMgrIdx::Comment>,
    .prepare = [](Run& run) { run.areaBound = FileAreaBound(run, AreaBound::AllOnWildCat); },
    // Only the location keys of each area's type are written, and the reply
    // area only when it has a type or a board: a Hudson reply area on board
    // 0 stands for "no reply area".
    .shown = [](const AreaMgrRec& r, const KeyDef& d) {
        switch (d.off) {
        case offsetof(AreaMgrRec, Path): return HasPath(r.Btype);
        case offsetof(AreaMgrRec, Board): return HasBoard(r.Btype);
        case offsetof(AreaMgrRec, Name): return HasTag(r.Btype);
        case offsetof(AreaMgrRec, Rtype): return r.Rtype != 0 || r.RBoard != 0;
        case offsetof(AreaMgrRec, Rpath): return HasPath(r.Rtype);
        case offsetof(AreaMgrRec, RBoard): return HasBoard(r.Rtype) && r.RBoard != 0;
        case offsetof(AreaMgrRec, RName): return HasTag(r.Rtype);
        default: return true;
        }
    },
    .pairKey = KeyOf<&AreaMgrRec::Comment>,
};

void FileFindOut(Run& run) { ExportDatabase(run, kFileFindAreas); }
void FileFindIn(Run& run) { ImportDatabase(run, kFileFindAreas); }

extern const DatabaseEntry kFileFindDatabase = EntryOf<kFileFindAreas>(FileFindOut, FileFindIn);
