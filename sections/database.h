// What every database section shares: reading a record/index pair on
// export, and writing the new pair X.TMP / X.TDX on import with a sorted
// index. The rules here hold for all nine databases:
//  - export walks the index; every record buffer is cleared before it is
//    read, a record cut short by the end of its file is completed with
//    zeros and reported (exit status 4), an index entry whose record
//    lies wholly past the end of the record file is skipped with a warning
//    (exit status 4), a partial last index entry ends the index and an
//    entry naming a record an earlier one named is skipped (both reported,
//    exit status 4);
//  - a database of which only one file exists is damaged: reported, no
//    section written, exit status 4; neither file is a normal empty database;
//  - import writes records to X.TMP, then writes X.TDX from the records
//    (read back, or indexed as they were appended),
//    sorted with a stable sort; a record number that does not fit the
//    16-bit Offset, or any failure on the way, abandons the database: the
//    new files are deleted and the old ones stay in force.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "context/run.h"
#include "platform/fs.h"
#include "sections/db_files.h"
#include "sections/kept_fields.h"
#include "sections/merge_records.h"
#include "sections/pieces.h"
#include "sections/registry.h"
#include "sections/walk_steps.h"
#include "store/commit.h"
#include "text/keytable.h"
#include "text/line_reader.h"
#include "text/text_out.h"

// --- One description per database, one walk per direction -------------------

// What the export writes for a database of which neither file exists.
enum class WhenMissing : std::uint8_t { NoSection, TitleAlone };

// A database: its record type Rec and index entry type Idx, and what sets it
// apart from the others. ExportDatabase and ImportDatabase run every
// database from its description.
//
// The table's entries flagged kStartsRecord start a record; every other
// line belongs to the record started last. A line that cannot be stored -
// a key the table does not know, or a line before the first record -
// abandons the database: committing the rest would drop what the line
// meant to set.
//
// The descriptions, like the key tables, are alike in shape from one
// database to the next - a base name, a title, an index entry copying a
// few fields - each naming its own types and fields: that is what is left
// once the walks are shared, not repetition to fold further.
//
// The new files of a database depend on the main configuration when their
// records were read against it: on "Number of systems" when the record size
// follows it (recordSize), and on the address table when the reader looked
// an own address up in it (KeyState::lookedUpAka).
template <class Rec, class Idx>
struct Database {
    using Record = Rec;
    const char* base;               // "FAREAS": the files FAREAS.FIX and FAREAS.IDX
    const char* title;              // the section title, "File echo"
    const char* group;              // the title of its export group, "Fileecho areas"
    int bit;                        // the group's bit of the EXPORT mask: 2 for 4
    int commitRank;                 // its place in the order the commit puts the databases in place
    // The key whose line starts a record in the text and names it there
    // ("Tag"), or either of two (the second null when there is one).
    std::array<const char*, 2> startKey;
    const KeyTable& (*keys)();      // the keys of a record, in the order they are written
    // Fills the index entry of a record, all but its Offset (the record's
    // number, which the walk sets); false when the record gets none.
    bool (*entry)(const Rec& rec, Idx& e);
    // The index order, or null for record order; ties keep record order.
    bool (*less)(const Run& run, const Idx& a, const Idx& b) = nullptr;
    WhenMissing missing = WhenMissing::NoSection;
    // The record size on disk when it follows the main configuration; null
    // for sizeof(Rec).
    std::size_t (*recordSize)(const KALDURcfg& cfg) = nullptr;
    // What a new record holds besides zeros.
    void (*start)(const Run& run, Rec& rec) = nullptr;
    // What a record takes from its number n in the file, set as it is
    // written, so that a record read apart from those before it (in pieces
    // on several threads) gets it all the same.
    void (*numbered)(Rec& rec, std::uint32_t n) = nullptr;
    // Export: run before the title, to prepare what the codecs refer to.
    void (*prepare)(Run& run) = nullptr;
    // Export: whether a record carries an entry (null: every entry) ...
    bool (*shown)(const Rec& rec, const KeyDef& d) = nullptr;
    // ... or the entries a record carries, in the order written (null: the table's).
    std::span<const KeyDef* const> (*layout)(const Rec& rec) = nullptr;
    // Export: each record ends with an empty line, or (false) the section does.
    bool blankPerRecord = true;
    // Import: where records have no identity of their own (recordKey
    // null), the field the index lists them by, which pairs a record of the
    // text with one on disk all the same (PairKey); null: their order alone
    // pairs them.
    std::string_view (*pairKey)(const Rec& rec) = nullptr;
    // The identity of a record as Kaldur compares it when it looks one up
    // (a file echo's tag in any letter case, a system's address), or null
    // where records have none of their own; empty for a record without one
    // (an empty tag). Import: two records with one identity are warned.
    std::string (*recordKey)(const Rec& rec) = nullptr;
};

// A length-prefixed name as a record identity: its characters in upper
// case, as Kaldur compares names. For Database::recordKey.
std::string NameKey(const void* field, std::size_t cap);
// The bytes of a field as a record identity (an address). Taken by value:
// the field may stand at an odd offset of a packed record, where no
// reference may be bound to it.
template <class T>
std::string BytesKey(T v) {
    return std::string(reinterpret_cast<const char*>(&v), sizeof v);
}

namespace db_walk {
template <auto Member>
struct MemberOf;
template <class C, class M, M C::*P>
struct MemberOf<P> {
    using Class = C;
};
}  // namespace db_walk

// A string field of a record as its Database::pairKey, as
// KeyOf<&AreaMgrRec::Comment>: the string's text.
template <auto Field, class Rec = typename db_walk::MemberOf<Field>::Class>
std::string_view KeyOf(const Rec& r) {
    return (r.*Field).view();
}

// What pairs a record of the text with one of the file on disk: a record
// whose key names a record on disk keeps what the text does not carry of
// it, records of one key paired in their order. Its identity (recordKey),
// else its pairKey, else nothing: the order alone.
template <class Rec, class Idx>
std::string PairKey(const Database<Rec, Idx>& db, const Rec& r) {
    if (db.recordKey) return db.recordKey(r);
    return db.pairKey ? std::string(db.pairKey(r)) : std::string();
}

// What the text carries of a record of db, and what the import sets by
// rule: the bytes db.numbered sets, found by running it on records of two
// fillings.
template <class Rec, class Idx>
CarriedBits CarriedBitsOf(const Database<Rec, Idx>& db) {
    CarriedBits b;
    b.carried = CarriedMask(db.keys().defs(), sizeof(Rec));
    b.ruled.assign(sizeof(Rec), 0);
    if (db.numbered) {
        auto r = std::make_unique<Rec>();
        auto* bytes = reinterpret_cast<std::uint8_t*>(r.get());
        for (const int fill : {0x00, 0xFF})
            for (const std::uint32_t n : {0x5AA5u, 0xA55Au}) {
                std::memset(bytes, fill, sizeof(Rec));
                db.numbered(*r, n);
                for (std::size_t i = 0; i < sizeof(Rec); ++i)
                    b.ruled[i] |= static_cast<std::uint8_t>(bytes[i] ^ fill);
            }
    }
    return b;
}

// The entries of db's table that its export does not write for record r
// (by db.shown or db.layout), as indices into the table.
template <class Rec, class Idx>
void HiddenEntries(const Database<Rec, Idx>& db, const Rec& r, std::vector<std::uint16_t>& out) {
    out.clear();
    if (!db.shown && !db.layout) return;
    const std::span<const KeyDef> defs = db.keys().defs();
    std::vector<bool> written(defs.size(), db.layout == nullptr);
    if (db.layout)
        for (const KeyDef* d : db.layout(r)) written[static_cast<std::size_t>(d - defs.data())] = true;
    for (std::size_t i = 0; i < defs.size(); ++i) {
        const KeyDef& d = defs[i];
        if (d.codec == Codec::Comment || (d.flags & kNoExport)) continue;
        if (!written[i] || (db.shown && !db.shown(r, d))) out.push_back(static_cast<std::uint16_t>(i));
    }
}

// Calls listed(n) with the number of index entries (at most the records
// an index can name), then each(rec, recno, place) for every record the
// index of db's files on disk lists (at its first entry there), in
// record-file order: rec the record, recno its number in the record file,
// place its entry's place in the index. Missing files hold none. False when a file is there but
// cannot be read (reported: `why` says what for, "keep what the text does
// not carry").
template <class Rec, class Idx, class Listed, class Each>
bool ReadDiskRecords(Run& run, const Database<Rec, Idx>& db, const char* why, Listed&& listed, Each&& each) {
    const std::string fixName = run.kaldurFile(std::string(db.base) + ".FIX");
    const std::string idxName = run.kaldurFile(std::string(db.base) + ".IDX");
    if (run.fs.kind(fixName) != FileKind::Regular || run.fs.kind(idxName) != FileKind::Regular) return true;
    auto fail = [&](const std::string& name) {
        run.failure("cannot read " + name + run.reason() + " to " + why + "; " + db.base + " left unchanged");
        return false;
    };
    auto readAll = [](File& f, auto&& one, std::size_t unit) {
        std::vector<char> buf(std::max<std::size_t>(unit, std::size_t{1} << 17) / unit * unit);
        std::size_t have = 0;
        for (;;) {
            const long n = f.read(buf.data() + have, buf.size() - have);
            if (n < 0) return false;
            have += static_cast<std::size_t>(n);
            std::size_t at = 0;
            for (; have - at >= unit; at += unit)
                if (!one(buf.data() + at)) return true;
            std::memmove(buf.data(), buf.data() + at, have - at);
            have -= at;
            if (n == 0) return true;  // a partial last unit is not read
        }
    };
    // The index: the place in it of each record it lists (its first).
    std::vector<std::int32_t> placeOf(kMaxOffset + 1, -1);
    {
        auto f = run.fs.open(idxName, OpenMode::Read);
        if (!f) return fail(idxName);
        std::int32_t place = 0;
        const bool ok = readAll(*f, [&](const char* p) {
            Idx e;
            std::memcpy(&e, p, sizeof e);
            if (placeOf[e.Offset] < 0) placeOf[e.Offset] = place;
            ++place;
            return true;
        }, sizeof(Idx));
        f->close();
        if (!ok) return fail(idxName);
        listed(static_cast<std::size_t>(std::min<std::int32_t>(place, kMaxOffset + 1)));
    }
    const std::size_t size = db.recordSize ? db.recordSize(run.loadedCfg) : sizeof(Rec);
    if (size == 0) return true;
    auto f = run.fs.open(fixName, OpenMode::Read);
    if (!f) return fail(fixName);
    auto rec = std::make_unique<Rec>();
    std::uint32_t recno = 0;
    // Bytes past a shorter record on disk stay zero.
    std::memset(static_cast<void*>(rec.get()), 0, sizeof(Rec));
    const bool ok = readAll(*f, [&](const char* p) {
        if (const std::int32_t place = placeOf[recno]; place >= 0) {
            std::memcpy(static_cast<void*>(rec.get()), p, std::min(size, sizeof(Rec)));
            each(*rec, recno, static_cast<std::uint32_t>(place));
        }
        return ++recno <= kMaxOffset;
    }, size);
    f->close();
    if (!ok) return fail(fixName);
    return true;
}

// Reads the records the index of db's files on disk lists into `kept`.
// Missing files hold none. False when a file is there but cannot be read
// (reported).
template <class Rec, class Idx>
bool LoadKept(Run& run, const Database<Rec, Idx>& db, KeptRecords& kept) {
    const std::span<const KeyDef> defs = db.keys().defs();
    std::vector<std::uint16_t> hidden;
    const bool ok = ReadDiskRecords(run, db, "keep what the text does not carry",
                                    [&](std::size_t n) { kept.reserve(n); },
                                    [&](const Rec& rec, std::uint32_t, std::uint32_t place) {
        HiddenEntries(db, rec, hidden);
        kept.add(PairKey(db, rec), reinterpret_cast<const std::uint8_t*>(&rec), defs, hidden, place);
    });
    if (ok) kept.seal();
    return ok;
}

// The merge of a database whose files changed since the export of the
// text (sections/merge_records.h): its records as the base, the disk and
// the text give them, and the disk's record file to take records from.
template <class Rec, class Idx>
class DbMerge {
public:
    DbMerge(Run& run, const Database<Rec, Idx>& db, const CarriedBits& bits) : run_(run), db_(db), bits_(bits) {}

    // Null where the database is imported as the text has it: the text has
    // no "Exported" lines, FORCE, its files did not change since the
    // export, or no base of them is kept (then the commit refuses). `failed`
    // is set where the merge is due but cannot be made (reported).
    static std::unique_ptr<DbMerge> Start(Run& run, const Database<Rec, Idx>& db, const CarriedBits& bits,
                                          bool& failed) {
        failed = false;
        if (!run.mergeBaseOf) return nullptr;
        MergeBase mb = run.mergeBaseOf(run, db.base);
        if (!mb.merge) return nullptr;
        auto m = std::make_unique<DbMerge>(run, db, bits);
        if (!m->merge_.loadBase(std::move(mb.base))) return nullptr;  // no base of ours: the commit refuses
        const bool read = ReadDiskRecords(
            run, db, "merge it with the text", [&](std::size_t n) { m->merge_.reserve(n); },
            [&](const Rec& rec, std::uint32_t recno, std::uint32_t) {
            m->merge_.addDisk(PairKey(db, rec), CarriedSum(bits.carried, &rec), recno);
        });
        if (!read) {
            failed = true;
            return nullptr;
        }
        m->merge_.seal();
        m->now_ = std::move(mb.now);
        return m;
    }

    // Merges the record the text gave (rec, read from line `line`, with
    // what it keeps from the disk): false when it is not to be written.
    bool text(Rec& rec, long line) {
        const std::string key = PairKey(db_, rec);
        const RecordMerge::Outcome o = merge_.text(key, CarriedSum(bits_.carried, &rec));
        switch (o.take) {
        case RecordMerge::Take::Text: return true;
        case RecordMerge::Take::Disk:
            if (!readDisk(o.recno, rec)) return false;
            run_.noteAt(line, Named(key) + o.what);
            return true;
        case RecordMerge::Take::Drop: run_.noteAt(line, Named(key) + o.what); return false;
        case RecordMerge::Take::Conflict:
            ++conflicts_;
            run_.errorAt(line, Named(key) + o.what);
            return false;
        }
        return true;
    }

    // After the text's last record: appends (through `append`) the records
    // added on disk meanwhile, and reports those the text removed that
    // changed on disk. False when the database is to be left unchanged:
    // a conflict (every one reported) or a failure.
    template <class Append>
    bool finish(Append&& append) {
        if (failed_) return false;
        for (const RecordMerge::Left& l : merge_.left()) {
            if (l.conflict) {
                ++conflicts_;
                run_.errorAt(0, Named(l.key) + "removed in the text, but changed on disk since the export");
                continue;
            }
            auto rec = std::make_unique<Rec>();
            if (!readDisk(l.recno, *rec)) return false;
            run_.noteAt(0, Named(l.key) + "added on disk since the export: kept");
            if (!append(*rec)) return false;
        }
        if (conflicts_ != 0) {
            run_.failure(ConflictOutcome(db_.base, static_cast<std::size_t>(conflicts_), run_.opt.check));
            return false;
        }
        // The files as merged over: the commit replaces them only as they are now.
        for (const ExportedFile& f : now_)
            for (ExportedFile& e : run_.exported)
                if (e.name == f.name) e = f;
        return true;
    }

private:
    std::string Named(std::string_view key) const {
        return std::string(db_.title) + " " + ShownKey(key) + ": ";
    }
    bool readDisk(std::uint32_t recno, Rec& rec) {
        const std::size_t size = db_.recordSize ? db_.recordSize(run_.loadedCfg) : sizeof(Rec);
        const std::string name = run_.kaldurFile(std::string(db_.base) + ".FIX");
        if (!fix_) fix_ = run_.fs.open(name, OpenMode::Read);
        std::memset(static_cast<void*>(&rec), 0, sizeof(Rec));
        const std::size_t n = std::min(size, sizeof(Rec));
        std::size_t have = 0;
        bool ok = fix_ && fix_->seek(std::uint64_t{recno} * size);
        for (long got = 1; ok && have < n && got > 0; have += static_cast<std::size_t>(got)) {
            got = fix_->read(reinterpret_cast<char*>(&rec) + have, n - have);
            ok = got > 0;
        }
        if (!ok) {
            run_.failure("cannot read " + name + run_.reason() + " to merge it with the text; " + db_.base +
                         " left unchanged");
            failed_ = true;
            return false;
        }
        return true;
    }

    Run& run_;
    const Database<Rec, Idx>& db_;
    const CarriedBits& bits_;
    RecordMerge merge_;
    std::vector<ExportedFile> now_;
    std::unique_ptr<File> fix_;
    long conflicts_ = 0;
    bool failed_ = false;
};

// The index order of the databases listed by a name: the length-prefixed
// field Name of their entries in byte order (PascalLess). For
// Database::less, as ByName<&HatchMgrIdx::Name>.
template <auto Name, class Idx = typename db_walk::MemberOf<Name>::Class>
bool ByName(const Run&, const Idx& a, const Idx& b) {
    return PascalLess(&(a.*Name), (a.*Name).capacity, &(b.*Name), (b.*Name).capacity);
}

template <class Rec, class Idx>
std::size_t RecordSizeOf(const Run& run, const Database<Rec, Idx>& db) {
    return db.recordSize ? db.recordSize(run.stAF_CFG) : sizeof(Rec);
}

// Writes the section of a database: its title, then each record the index
// lists, in index order. A database that is missing or cannot be read
// writes no records (reported where that is not plain).
template <class Rec, class Idx>
void ExportDatabase(Run& run, const Database<Rec, Idx>& db) {
    run.section = db.title;  // names the section in what is reported
    DbReader r(run, db.base, sizeof(Idx));
    // A database of which one file is missing would export as an empty
    // section, and the next import would wipe the records still there.
    if (r.damaged()) return;
    if (r.bothMissing()) {
        if (db.missing == WhenMissing::TitleAlone) db_walk::Title(run, db.title);
        return;
    }
    if (r.open() != DbReader::State::Open) return;
    if (db.prepare) db.prepare(run);
    db_walk::Title(run, db.title);

    TextOut& out = *run.fpOutput;
    const KeyTable& t = db.keys();
    const std::size_t size = RecordSizeOf(run, db);
    auto rec = std::make_unique<Rec>();
    // The base keeps each record's key and the sum of what the text carries of it.
    PiecedBytes* base = run.baseRecords ? &(*run.baseRecords)[db.base] : nullptr;
    const std::vector<std::uint8_t> carried = base ? CarriedBitsOf(db).carried : std::vector<std::uint8_t>();
    Idx idx;
    while (r.nextIndex(&idx)) {
        if (!r.readRecord(idx.Offset, size, rec.get(), sizeof(Rec))) continue;
        if (base) AppendBaseRecord(*base, PairKey(db, *rec), CarriedSum(carried, rec.get()));
        if (db.layout) {
            for (const KeyDef* d : db.layout(*rec)) WriteKey(run, out, t, *d, rec.get());
        } else {
            for (const KeyDef& d : t.defs())
                if (!(d.flags & kNoExport) && (!db.shown || db.shown(*rec, d))) WriteKey(run, out, t, d, rec.get());
        }
        if (db.blankPerRecord) out.line("");
        if (out.failed()) return;  // the text is lost already
    }
    if (!db.blankPerRecord) out.line("");
}

// Closes the new files of a database whose records are all appended.
// A writer that cannot finish reports it and gives the database up.
template <class Rec, class Idx>
void Finish(Run& run, const Database<Rec, Idx>& db, DbWriter& w) {
    if (db.less)
        w.finish<Idx>({}, [&run, &db](const Idx& a, const Idx& b) { return db.less(run, a, b); });
    else
        w.finish<Idx>({}, {});
}

// Reads the section of a database into its new files X.TMP and X.TDX. A
// database whose new files cannot be created, or that is abandoned, keeps
// its old files (reported).
template <class Rec, class Idx>
void ImportDatabase(Run& run, const Database<Rec, Idx>& db) {
    LineReader& in = *run.fpInput;
    const KeyTable& t = db.keys();
    DbWriter w(run, db.base, RecordSizeOf(run, db));
    w.usesNumSystems = db.recordSize != nullptr;
    if (!w.create()) {
        in.SkipSection();
        return;
    }
    // Records reach the writer as Rec objects: the entry is made from them.
    const auto entry = db.entry;
    w.indexOnAppend<Idx>([entry](const std::uint8_t* p, std::uint32_t recno, Idx& e) {
        if (!entry(*reinterpret_cast<const Rec*>(p), e)) return false;
        e.Offset = static_cast<std::uint16_t>(recno);
        return true;
    });

    // What the records on disk keep that the text does not carry.
    const CarriedBits bits = CarriedBitsOf(db);
    KeptRecords kept(bits);
    if (!LoadKept(run, db, kept)) {
        w.reject();
        in.SkipSection();
        return;
    }
    // Where the files changed since the export: the merge with them.
    bool mergeFailed = false;
    const auto merge = DbMerge<Rec, Idx>::Start(run, db, bits, mergeFailed);
    if (mergeFailed) {
        w.reject();
        in.SkipSection();
        return;
    }
    std::vector<std::uint16_t> hiddenNow;
    std::function<bool(Rec&)> keep;
    if (kept.size() != 0)
        keep = [&](Rec& r) {
            HiddenEntries(db, r, hiddenNow);
            return kept.keep(PairKey(db, r), reinterpret_cast<std::uint8_t*>(&r),
                             t.defs(), hiddenNow);
        };

    db_walk::RecordChecks checks;
    checks.onDisk = &kept;
    const long strictBefore = run.strictRejections;  // STRICT: warnings reject the database
    // A merge reads the section in order, on this thread: where a record
    // goes depends on those before it.
    switch (merge ? db_walk::InPieces::Single : db_walk::ReadInPieces(run, db, t, w, keep, checks)) {
    case db_walk::InPieces::Single: break;
    case db_walk::InPieces::Abandoned: return;
    case db_walk::InPieces::Done:
        if (run.strictRejections != strictBefore) {
            w.reject();  // STRICT: a warning of two records with one identity
            return;
        }
        Finish(run, db, w);
        return;
    }
    auto rec = std::make_unique<Rec>();
    db_walk::RecordLines<Rec, Idx> lines(db, t);
    std::string startLine;  // the text of the line that started the record, for messages
    long recordLine = 0;    // the line that started the record read last
    // Appends the record read last, with what it takes from its number.
    auto append = [&](Rec& r) {
        db_walk::RecordEnded(run, db, t, lines.st, r, checks, true, startLine);
        if (db.numbered) db.numbered(r, w.count());
        if (keep) keep(r);
        if (merge) {
            if (!merge->text(r, recordLine)) return !w.abandoned();
            if (db.numbered) db.numbered(r, w.count());  // a record taken from the disk
        }
        return w.append(&r);  // a failure is reported by the writer
    };
    auto next = [&]() -> Rec* {
        if (w.count() > kMaxOffset) {
            db_walk::TooMany(run, w);
            return nullptr;
        }
        startLine = std::string(in.szKey) + "=" +
                    (IsPasswordKey(in.szKey) ? std::string("(a password, not shown)") : std::string(in.szOption));
        recordLine = in.lineNo();
        return rec.get();
    };
    for (; !in.atTitle(); in.GetLine()) {
        const db_walk::LineIs line = lines.read(run, in, append, next);
        switch (line) {
        case db_walk::LineIs::Stored:
        case db_walk::LineIs::Stopped: break;
        case db_walk::LineIs::NotStored: db_walk::Rejected(run, w, *lines.key, rec.get(), lines.st, lines.how); break;
        case db_walk::LineIs::Unknown: db_walk::Unknown(run, w); break;
        case db_walk::LineIs::BeforeFirst: db_walk::BeforeFirst(run, w, t, *lines.key); break;
        }
        if (line == db_walk::LineIs::Stopped || w.abandoned()) break;
    }
    if (w.abandoned()) {
        in.SkipSection();
        return;
    }
    if (lines.rec && !append(*lines.rec)) return;
    if (run.strictRejections != strictBefore) {
        w.reject();  // each warning said so
        return;
    }
    if (merge) {
        const bool merged = merge->finish([&](const Rec& r) {
            *rec = r;
            if (db.numbered) db.numbered(*rec, w.count());
            return w.append(rec.get());
        });
        if (!merged) {
            w.reject();  // reported
            return;
        }
    }
    w.usesAka = lines.st.lookedUpAka;
    Finish(run, db, w);
}

// Whether the index file `idx` belongs to the record file `fix`, as one
// pair (a pair of backups may come from two different imports): every
// entry's fields are those the record at its Offset gives, the record read
// at the size `cfg` says. An entry whose record lies past the end of the
// file, or gets no entry, or a file that cannot be read, is no pair; a
// record file that `cfg` does not size is not judged here. The
// index is read in chunks; each record is read where an entry names it.
// Unreadable when a file cannot be opened or read.
template <class Rec, class Idx>
Pair PairIsOne(Run& run, const Database<Rec, Idx>& db, const KALDURcfg& cfg, const std::string& fix,
               const std::string& idx) {
    const std::size_t size = db.recordSize ? db.recordSize(cfg) : sizeof(Rec);
    const long long fixSize = run.fs.size(fix);
    auto records = run.fs.open(fix, OpenMode::Read);
    auto entries = run.fs.open(idx, OpenMode::Read);
    if (!records || !entries || fixSize < 0 || size == 0) return Pair::Unreadable;
    // Records sized by the main configuration that do not fit the one given
    // are a mismatch of the configuration, not of the pair: the caller's
    // check of the sizes tells that one.
    if (db.recordSize && fixSize % static_cast<long long>(size) != 0) return Pair::One;
    bool failed = false;  // a read error: no pair that can be shown
    auto readWhole = [&failed](File& f, char* to, std::size_t n) {
        std::size_t got = 0;
        for (long r; got < n && (r = f.read(to + got, n - got)) != 0; got += static_cast<std::size_t>(r))
            if (r < 0) return failed = true, got;
        return got;
    };
    auto rec = std::make_unique<Rec>();
    std::vector<Idx> chunk(4096);
    bool one = true;
    for (;;) {
        const std::size_t got = readWhole(*entries, reinterpret_cast<char*>(chunk.data()), chunk.size() * sizeof(Idx));
        for (std::size_t i = 0; one && i < got / sizeof(Idx); ++i) {
            const Idx& e = chunk[i];
            const std::uint64_t at = std::uint64_t{e.Offset} * size;
            if (at + size > static_cast<std::uint64_t>(fixSize)) {
                one = false;
                break;
            }
            if (!records->seek(at)) {
                failed = true;
                break;
            }
            std::memset(static_cast<void*>(rec.get()), 0, sizeof(Rec));
            const std::size_t want = std::min(size, sizeof(Rec));
            Idx made;
            std::memset(static_cast<void*>(&made), 0, sizeof made);
            if (readWhole(*records, reinterpret_cast<char*>(rec.get()), want) != want) {
                failed = true;  // the size was checked: a short read is an error
                break;
            }
            one = db.entry(*rec, made);
            made.Offset = e.Offset;
            // The fields compared by the index's own order where it has
            // one (bytes past a name's length do not count), else whole.
            one = one && (std::memcmp(&made, &e, sizeof e) == 0 ||
                          (db.less && !db.less(run, made, e) && !db.less(run, e, made)));
        }
        if (!one || failed || got < chunk.size() * sizeof(Idx)) break;
    }
    records->close();
    entries->close();
    return failed ? Pair::Unreadable : one ? Pair::One : Pair::Mixed;
}

namespace db_walk {
// The part of ListHiddenOf that does not depend on the record type: the
// records of two pairs, `oldSize` and `newSize` bytes each, read through
// their indexes (entries of idxSize bytes, the record number at offsetAt)
// into buffers of bufSize bytes, compared byte by byte and the differences
// named by the entries of t that cover them; a record named by its line of
// entry `name`.
long ListHidden(Run& run, const KeyTable& t, const KeyDef& name, std::size_t bufSize, std::size_t idxSize,
                std::size_t offsetAt, const std::string& oldFix, const std::string& oldIdx, std::size_t oldSize,
                const std::string& newFix, const std::string& newIdx, std::size_t newSize,
                void (*say)(Run&, std::string_view));
}  // namespace db_walk

// What differs between two pairs of database db where the text shows the
// records alike (HiddenLister).
template <class Rec, class Idx>
long ListHiddenIn(const Database<Rec, Idx>& db, Run& run, const KALDURcfg& oldCfg, const std::string& oldFix,
                  const std::string& oldIdx, const KALDURcfg& newCfg, const std::string& newFix,
                  const std::string& newIdx, void (*say)(Run&, std::string_view)) {
    const KeyTable& t = db.keys();
    const KeyDef* name = nullptr;
    for (const KeyDef& d : t.defs())
        if (!name && (d.flags & kStartsRecord)) name = &d;
    if (!name) return 0;
    auto size = [&db](const KALDURcfg& cfg) { return db.recordSize ? db.recordSize(cfg) : sizeof(Rec); };
    return db_walk::ListHidden(run, t, *name, sizeof(Rec), sizeof(Idx), offsetof(Idx, Offset), oldFix, oldIdx,
                               size(oldCfg), newFix, newIdx, size(newCfg), say);
}

// The HiddenLister of the database `Db`, as its registry entry holds it.
template <const auto& Db>
long ListHiddenOf(Run& run, const KALDURcfg& oldCfg, const std::string& oldFix, const std::string& oldIdx,
                  const KALDURcfg& newCfg, const std::string& newFix, const std::string& newIdx,
                  void (*say)(Run&, std::string_view)) {
    return ListHiddenIn(Db, run, oldCfg, oldFix, oldIdx, newCfg, newFix, newIdx, say);
}

// The check of PairIsOne for the database `Db`, as its registry entry holds it.
template <const auto& Db>
Pair PairIsOneOf(Run& run, const KALDURcfg& cfg, const std::string& fix, const std::string& idx) {
    return PairIsOne(run, Db, cfg, fix, idx);
}

// PairKey of a record of the database `Db`, for code that holds records
// as bytes: `rec` holds a whole record of its type.
template <const auto& Db>
std::string PairKeyOf(const void* rec) {
    using Rec = typename std::remove_cvref_t<decltype(Db)>::Record;
    return PairKey(Db, *static_cast<const Rec*>(rec));
}

// What the registry (sections/registry.h) knows of the database `Db`: its
// description's names, with the section's writer and reader.
template <const auto& Db>
DatabaseEntry EntryOf(SectionWriter out, SectionReader in) {
    return {Db.base, Db.title, Db.group, Db.bit, Db.commitRank, Db.startKey, out, in, PairIsOneOf<Db>,
            ListHiddenOf<Db>, PairKeyOf<Db>, [] { return CarriedBitsOf(Db); }};
}
