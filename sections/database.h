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
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <system_error>
#ifdef TOVANIK_THREADS
#include <thread>
#endif
#include <type_traits>
#include <typeinfo>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/fs.h"
#include "sections/kept_fields.h"
#include "store/commit.h"
#include "text/keytable.h"
#include "text/line_reader.h"
#include "context/run.h"
#include "text/text_out.h"
#include "sections/registry.h"

// Export side.
class DbReader {
public:
    // base is the database name, "FAREAS"; idxSize the size of one index entry.
    DbReader(Run& run, std::string base, std::size_t idxSize);

    enum class State { Open, Missing, Damaged, Failed };
    // Opens X.FIX and X.IDX. Missing: neither exists (a normal, empty
    // database). Damaged: only one exists (reported). Failed: an open failed
    // (reported).
    State open();
    bool bothMissing();  // neither file exists; tested before the title is written
    bool damaged();      // exactly one file exists (reported when true)

    // Reads the next whole index entry; false at the end (a partial entry
    // counts as the end, reported) or on a read error (reported).
    bool nextIndex(void* idx);
    // Clears buf (bufSize bytes), then reads record `recno` of recordSize
    // bytes into it; a record cut short by the end of the file is reported
    // (exit status 4) and its missing bytes stay zero. False when the record lies wholly past the end of the
    // record file, when an earlier entry named it already (both reported,
    // exit status 4) or on a read error (reported): the caller then skips
    // the record.
    bool readRecord(std::uint32_t recno, std::size_t recordSize, void* buf, std::size_t bufSize);

    const std::string& base() const { return base_; }

private:
    // Whether X.FIX and X.IDX exist, looked up once: the export asks
    // several times before it opens them, and nothing changes them between.
    void look();
    bool looked_ = false, fixExists_ = false, idxExists_ = false;

    Run& run_;
    std::string base_;
    std::size_t idxSize_;
    std::string fixName_, idxName_;
    std::unique_ptr<File> fix_, idx_;
    long long fixSize_ = 0;
    // Read-ahead of the record file: fixBufLen_ bytes from fixBufStart_.
    static constexpr std::size_t kReadAhead = 1 << 17;
    static constexpr unsigned long long kUnknownPos = ~0ull;
    std::vector<char> fixBuf_;
    unsigned long long fixBufStart_ = 0;
    std::size_t fixBufLen_ = 0;
    unsigned long long filePos_ = kUnknownPos;  // where the next read starts, when known
    unsigned long long lastEnd_ = kUnknownPos;  // the end of the last record read
    std::vector<char> idxBuf_;
    std::size_t idxPos_ = 0, idxLen_ = 0;
    bool idxEnd_ = false;
    long long entryNo_ = 0;
    // The entry (from 1) that first named each record, 0 for none yet: as
    // many as the record file holds, up to the most a 16-bit Offset names.
    static constexpr std::size_t kMaxRecords = 65536;
    std::vector<std::uint32_t> firstEntry_;
};

// Import side.
class DbWriter {
public:
    DbWriter(Run& run, std::string base, std::size_t recordSize);
    ~DbWriter();  // deletes unfinished new files

    // Removes stale X.TMP / X.TDX and readies the writer; X.TMP itself is
    // made when the first records are written out. False when a stale file
    // cannot be removed (reported; the reader returns 2).
    bool create();
    // Throws away every record appended so far, for a section read again
    // from its start: X.TMP is made anew, the index entries are dropped.
    // False when X.TMP cannot be made again (reported, as by create).
    bool restart();
    // Appends one record of recordSize bytes. Records reach X.TMP in chunks,
    // so a failed write shows at a later append or at finish. False when a
    // write failed (reported, the database abandoned).
    bool append(const void* rec);
    // Appends n records of recordSize bytes each, lying one after the
    // other, whose index entries the caller makes (addEntries).
    bool appendMany(const void* recs, std::size_t n);
    // Adds index entries made apart from the appends, numbered already;
    // Idx must be the type given to indexOnAppend.
    template <class Idx>
    void addEntries(const Idx* e, std::size_t n) {
        if (!indexer_ || *entryType_ != typeid(Idx)) return;
        auto& entries = *static_cast<std::vector<Idx>*>(entries_.get());
        entries.insert(entries.end(), e, e + n);
    }
    // Abandons the section: deletes the new files, reports the line of the
    // first offending key and why; the old files stay in force.
    void abandon(long line, std::string_view why);
    // The same without a message, for reasons reported already.
    void reject();
    bool abandoned() const { return abandoned_; }
    std::uint32_t count() const { return count_; }

    // What the new files were resolved against, for the commit: records
    // that named addresses of the table, or whose size or export systems
    // follow "Number of systems", must not be committed beside an old SETUP.FIX.
    bool usesAka = false;
    bool usesNumSystems = false;

    // Builds the index entries while the records are appended, with the
    // `make` later given to finish, so that finish need not read X.TMP back.
    // Called before the first append; `make` must depend on the record and
    // its number alone.
    template <class Idx>
    void indexOnAppend(std::function<bool(const std::uint8_t* rec, std::uint32_t recno, Idx& entry)> make) {
        static_assert(std::is_trivially_copyable_v<Idx>);
        auto entries = std::make_shared<std::vector<Idx>>();
        entries_ = entries;
        entryType_ = &typeid(Idx);
        clearEntries_ = [entries] { entries->clear(); };
        indexer_ = [entries, make = std::move(make)](const std::uint8_t* rec, std::uint32_t recno) {
            Idx e;
            std::memset(&e, 0, sizeof e);
            if (make(rec, recno, e)) entries->push_back(e);
        };
    }

    // Closes X.TMP, reads it back (unless indexOnAppend built the entries
    // already) and writes X.TDX. `make` fills the index
    // entry of one record (its number in the file is `recno`) and returns
    // false when the record gets no entry; `less` orders entries (a stable
    // sort keeps ties in record order), or is empty for an unsorted index.
    // Returns true when both files are complete and the database waits for
    // the commit; false when it was abandoned (reported).
    template <class Idx>
    bool finish(const std::function<bool(const std::uint8_t* rec, std::uint32_t recno, Idx& entry)>& make,
                const std::function<bool(const Idx&, const Idx&)>& less) {
        static_assert(std::is_trivially_copyable_v<Idx>);
        std::vector<Idx> entries;
        if (indexer_ && *entryType_ == typeid(Idx)) {
            if (!closeTmp(true)) return false;
            entries = std::move(*static_cast<std::vector<Idx>*>(entries_.get()));
            SortEntries(entries, less);
            return writeIndex(entries.data(), sizeof(Idx), entries.size());
        }
        auto collect = [&](const std::uint8_t* rec, std::uint32_t recno) -> bool {
            Idx e;
            std::memset(&e, 0, sizeof e);
            if (make(rec, recno, e)) entries.push_back(e);
            return true;
        };
        if (!readBack(collect)) return false;
        SortEntries(entries, less);
        return writeIndex(entries.data(), sizeof(Idx), entries.size());
    }

private:
    // Sorts the entries stably. A text as exported lists the records in
    // index order already: a sorted list is only checked, which costs one
    // comparison per entry instead of a sort's many.
    template <class Idx>
    static void SortEntries(std::vector<Idx>& entries, const std::function<bool(const Idx&, const Idx&)>& less) {
        if (less && !std::is_sorted(entries.begin(), entries.end(), less))
            std::stable_sort(entries.begin(), entries.end(), less);
    }
    bool writePending();
    // Creates X.TMP for records held in memory so far; false when it cannot
    // be (reported, the database abandoned).
    bool openTmp(long line);
    // Writes out and closes X.TMP. With mayHold, records still held in
    // memory stay there, for writeIndex to compare with the old file first.
    bool closeTmp(bool mayHold);
    bool readBack(const std::function<bool(const std::uint8_t*, std::uint32_t)>& each);
    bool writeIndex(const void* entries, std::size_t entrySize, std::size_t n);
    void discard();

    Run& run_;
    std::string base_;
    std::size_t recordSize_;
    std::string tmpName_, tdxName_;
    std::unique_ptr<File> tmp_;
    // Every record appended so far is in pending_, and X.TMP is not made yet.
    bool held_ = false;
    std::uint32_t count_ = 0;
    // Appended records not yet written to X.TMP.
    static constexpr std::size_t kWriteChunk = 1 << 18;
    std::vector<std::uint8_t> pending_;
    // The index entries made on append (indexOnAppend): a std::vector of
    // the index type entryType_.
    std::function<void(const std::uint8_t*, std::uint32_t)> indexer_;
    std::function<void()> clearEntries_;
    std::shared_ptr<void> entries_;
    const std::type_info* entryType_ = nullptr;
    bool abandoned_ = false;
    bool done_ = false;
};

// The largest record number an index's 16-bit Offset can hold.
inline constexpr std::uint32_t kMaxOffset = 65535;

// Orders length-prefixed names as byte strings of their characters: byte
// order, case-sensitive, a prefix first.
bool PascalLess(const void* a, std::size_t capA, const void* b, std::size_t capB);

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
    // The record's identity: the bytes of its key (a tag, an address, ...),
    // not what an index also sorts by. A record of the text whose key names
    // a record of the file on disk keeps what the text does not carry of it;
    // records of one key pair by their order. Null: the order alone pairs
    // them.
    std::string_view (*key)(const Rec& rec) = nullptr;
    // The identity of a record as Kaldur compares it when it looks one up
    // (a file echo's tag in any letter case, a system's address), or null
    // where records have none of their own; empty for a record without one
    // (an empty tag). Import: two records with one identity are warned, and
    // a record whose identity names one in the file on disk must give every
    // key the export writes for it.
    std::string (*recordKey)(const Rec& rec) = nullptr;
};

// What the registry (sections/registry.h) knows of a database: its
// description's names, with the section's writer and reader.
template <class Rec, class Idx>
DatabaseEntry EntryOf(const Database<Rec, Idx>& d, SectionWriter out, SectionReader in, PairCheck pairIsOne) {
    return {d.base, d.title, d.group, d.bit, d.commitRank, d.startKey, out, in, pairIsOne};
}

// A length-prefixed name as a record identity: its characters in upper
// case, as Kaldur compares names. For Database::recordKey.
std::string NameKey(const void* field, std::size_t cap);
// The bytes of a field as a record identity (an address).
template <class T>
std::string BytesKey(const T& v) {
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

// The key of a record that is one of its fields (Database::key), as
// KeyOf<&FileMGRrec::Name>: a string's text, or any other field's bytes.
template <auto Field, class Rec = typename db_walk::MemberOf<Field>::Class>
std::string_view KeyOf(const Rec& r) {
    // The field may stand at an odd offset of the packed record: no
    // reference to it is bound, only its address taken as bytes.
    using F = std::remove_cvref_t<decltype(r.*Field)>;
    if constexpr (requires(const F& f) { f.view(); })
        return (r.*Field).view();
    else
        return {reinterpret_cast<const char*>(&(r.*Field)), sizeof(F)};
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

// Reads the records the index of db's files on disk lists into `kept`.
// Missing files hold none. False when a file is there but cannot be read
// (reported).
template <class Rec, class Idx>
bool LoadKept(Run& run, const Database<Rec, Idx>& db, KeptRecords& kept) {
    const std::string fixName = run.kaldurFile(std::string(db.base) + ".FIX");
    const std::string idxName = run.kaldurFile(std::string(db.base) + ".IDX");
    if (run.fs.kind(fixName) != FileKind::Regular || run.fs.kind(idxName) != FileKind::Regular) return true;
    auto fail = [&](const std::string& name) {
        run.failure("cannot read " + name + run.reason() + " to keep what the text does not carry; " + db.base +
                    " left unchanged");
        return false;
    };
    auto readAll = [](File& f, auto&& each, std::size_t unit) {
        std::vector<char> buf(std::max<std::size_t>(unit, std::size_t{1} << 17) / unit * unit);
        std::size_t have = 0;
        for (;;) {
            const long n = f.read(buf.data() + have, buf.size() - have);
            if (n < 0) return false;
            have += static_cast<std::size_t>(n);
            std::size_t at = 0;
            for (; have - at >= unit; at += unit)
                if (!each(buf.data() + at)) return true;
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
    }
    const std::size_t size = db.recordSize ? db.recordSize(run.loadedCfg) : sizeof(Rec);
    if (size == 0) return true;
    auto f = run.fs.open(fixName, OpenMode::Read);
    if (!f) return fail(fixName);
    const std::span<const KeyDef> defs = db.keys().defs();
    auto rec = std::make_unique<Rec>();
    std::vector<std::uint16_t> hidden;
    std::uint32_t recno = 0;
    // Bytes past a shorter record on disk stay zero.
    std::memset(static_cast<void*>(rec.get()), 0, sizeof(Rec));
    const bool ok = readAll(*f, [&](const char* p) {
        if (const std::int32_t place = placeOf[recno]; place >= 0) {
            std::memcpy(static_cast<void*>(rec.get()), p, std::min(size, sizeof(Rec)));
            HiddenEntries(db, *rec, hidden);
            kept.add(db.key ? db.key(*rec) : std::string_view(), reinterpret_cast<const std::uint8_t*>(rec.get()),
                     defs, hidden, static_cast<std::uint32_t>(place));
        }
        return ++recno <= kMaxOffset;
    }, size);
    f->close();
    if (!ok) return fail(fixName);
    kept.seal();
    return true;
}

// The index order of the databases listed by a name: the length-prefixed
// field Name of their entries in byte order (PascalLess). For
// Database::less, as ByName<&HatchMgrIdx::Name>.
template <auto Name, class Idx = typename db_walk::MemberOf<Name>::Class>
bool ByName(const Run&, const Idx& a, const Idx& b) {
    return PascalLess(&(a.*Name), (a.*Name).capacity, &(b.*Name), (b.*Name).capacity);
}

// The parts of the walks that do not depend on the record type.
namespace db_walk {

void Title(Run& run, const char* title);
// Abandons for a line whose key the table does not know.
void Unknown(Run& run, DbWriter& w);
// Abandons for a line before the first record.
void BeforeFirst(Run& run, DbWriter& w, const KeyTable& t, const KeyDef& d);
// Abandons for a record past the last one the index can number.
void TooMany(Run& run, DbWriter& w);
// Abandons the database for a value that ApplyKey did not store as read
// (how: BadPath or Refused).
void Rejected(Run& run, DbWriter& w, const KeyDef& d, const void* rec, const KeyState& st, Applied how);

// The identities of the records the index on disk lists, by the
// description's recordKey; empty where it has none or the files cannot be
// read (every record is then new).
// `key` is given each record completed with zeros to bufSize bytes.
std::unordered_set<std::string> ReadKeysOnDisk(Run& run, const char* base, std::size_t recordSize, std::size_t bufSize,
                                               std::size_t idxSize, std::size_t offsetAt,
                                               const std::function<std::string(const std::uint8_t*)>& key);

// The line of entry d as the export writes it from rec, without its line
// end (the first line of a blob, with "..." after it).
std::string KeyLineOf(Run& run, const KeyTable& t, const KeyDef& d, const void* rec);

// Names the keys `missing` of a record that ended: warned for a record that
// exists on disk (a text cut short, a line moved to another record), under
// VERBOSE a note for a new one.
void MissingKeys(Run& run, const KeyTable& t, std::span<const KeyDef* const> missing, const void* rec, bool existing,
                 long recordLine, const std::string& startLine);

// What ImportDatabase knows across the records of a section.
struct RecordChecks {
    std::unordered_set<std::string> onDisk;
    std::unordered_map<std::string, long> seen;  // identity: the line that started its first record
};

// The line of the first record with identity `key`, or 0 when the record
// of line `line` is the first; and the warning of a second one.
long SameIdentity(RecordChecks& checks, std::string key, long line);
void SayTwice(Run& run, long line, long first);

// The checks made when a record is complete: the keys the export would
// write for it and the text lacks, and (where `checks` holds the records
// read so far) a second record with the identity of one before.
template <class Rec, class Idx>
void RecordEnded(Run& run, const Database<Rec, Idx>& db, const KeyTable& t, KeyState& st, const Rec& rec,
                 RecordChecks& checks, bool checkTwice, const std::string& startLine) {
    std::vector<const KeyDef*> missing;
    auto consider = [&](const KeyDef& d) {
        if (d.flags & kNoExport) return;
        if (d.codec == Codec::Comment || d.codec == Codec::Ignore) return;
        if (d.codec == Codec::Custom && d.custom->repeats()) return;  // a list: its lines may all be gone
        if (st.at(d) == 0) missing.push_back(&d);
    };
    if (db.layout) {
        for (const KeyDef* d : db.layout(rec)) consider(*d);
    } else {
        for (const KeyDef& d : t.defs())
            if (!db.shown || db.shown(rec, d)) consider(d);
    }
    const std::string key = db.recordKey ? db.recordKey(rec) : std::string();
    if (!missing.empty())
        MissingKeys(run, t, missing, &rec, !key.empty() && checks.onDisk.count(key) != 0, st.recordLine, startLine);
    if (!checkTwice || key.empty()) return;
    if (const long first = SameIdentity(checks, std::move(key), st.recordLine)) SayTwice(run, st.recordLine, first);
}

// Reading a large section in pieces on several threads. The section is
// cut at lines that start a record; each piece is parsed into records on
// a thread of its own, by a quiet copy of the run; the records are then
// written and indexed in text order. A piece in which anything would be
// reported - an unknown key, a value not stored as read, a line that cannot
// be read, a warning of a codec - is no piece to take on trust: the whole
// section is then read again in order on one thread, so that the messages,
// their order and the files are those of a reading in order.

// Sections shorter than this are read on one thread.
inline constexpr std::uint64_t kPiecesFrom = std::uint64_t{1} << 20;
// The threads that parse pieces: 0 where one thread is all there is;
// `forced` (0 or more) where a test chose.
unsigned PieceThreads(int forced);
// The stretch of text a piece starts from: at most kPieceSize, and less
// where its records take more room than its text, so that the pieces in
// flight (one per thread and one more) hold about kInFlight bytes, text
// and records. The first pieces take kFirstPiece, until one shows what its
// records take.
inline constexpr std::size_t kPieceSize = std::size_t{1} << 19;
inline constexpr std::size_t kFirstPiece = std::size_t{1} << 17;
inline constexpr std::size_t kSmallestPiece = std::size_t{1} << 15;
inline constexpr std::size_t kInFlight = std::size_t{4} << 20;

// Bytes held without being set first.
class ByteBuffer {
public:
    char* data() { return data_.get(); }
    const char* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return cap_; }
    std::string_view view() const { return {data_.get(), size_}; }
    // Room for n bytes; the bytes held stay.
    void reserve(std::size_t n);
    // To at most the room there is; bytes added are undefined.
    void resize(std::size_t n) { size_ = n; }
    void swap(ByteBuffer& o) noexcept {
        std::swap(data_, o.data_);
        std::swap(size_, o.size_);
        std::swap(cap_, o.cap_);
    }
    void release();

private:
    std::unique_ptr<char[]> data_;
    std::size_t size_ = 0, cap_ = 0;
};

// The bytes of a section as the reading thread reads them on from its
// first line, each byte once, cut into pieces at lines that start a record
// (a line start is taken only after an LF, which always ends a line). The
// section ends at its first title line - a line whose first byte after
// blanks is "[", no longer than the reader reads - or at the end of the
// text.
class SectionText {
public:
    SectionText(LineReader& in, const KeyTable& t);
    enum class Took {
        Piece,   // a piece, and more of the section after it
        Last,    // the section's last piece (perhaps empty)
        Failed,  // a read error, the text turned out to be UTF-8, or no
                 // record starts within many pieces' length: the section
                 // is then read in order
    };
    // Moves the bytes from where the last piece ended to the first line
    // that starts a record at or after `size` bytes into `piece`, reading
    // on as needed.
    Took take(ByteBuffer& piece, std::size_t size);
    // Reads on until at least `size` bytes are held or the section ends;
    // false as take fails.
    bool readAhead(std::size_t size);
    bool ended() const { return ended_; }
    // Where the bytes held start in the text, and the bytes held from
    // there: after the last piece, the section's end and what was read
    // past it.
    std::uint64_t heldAt() const { return heldAt_; }
    std::string_view held() const { return held_.view(); }

private:
    bool readOn(std::size_t n);
    LineReader& in_;
    const KeyTable& t_;
    ByteBuffer held_;
    std::uint64_t heldAt_;
    bool ended_ = false;      // the section's end is among the bytes held
    std::size_t end_ = 0;     // ... there
    std::size_t titleFrom_ = 0;  // where the search for the end goes on
};

// The threads that parse the pieces of one section. Jobs run in the order
// posted; each piece learns the number of its first record from the
// piece before it (numberFrom), so that a thread can number and index its
// records without waiting for the reading thread. Without threads, or
// where none can be started, a job runs as it is posted.
class PiecePool {
public:
    PiecePool(unsigned threads, std::uint32_t firstNumber);
    ~PiecePool();  // waits for every job posted
    PiecePool(const PiecePool&) = delete;
    PiecePool& operator=(const PiecePool&) = delete;
    void post(std::function<void()> job);
    // Called by the job of piece `k` (counted from 0 in the order posted)
    // holding n records: waits until the pieces before it have counted
    // theirs and returns the number of its first record.
    std::uint32_t numberFrom(std::size_t k, std::uint32_t n);
    // Marks `flag` set and wakes the waiter; waits until it is set.
    void finished(bool& flag);
    void waitFor(const bool& flag);
    // Set when the pieces are given up: the jobs left stop early.
    std::atomic<bool> stopping{false};

private:
    void work();
    std::mutex m_;
    std::condition_variable work_;   // a job posted, or stop_
    std::condition_variable chain_;  // a piece counted its records
    std::condition_variable done_;   // a piece is done
    std::deque<std::function<void()>> jobs_;
#ifdef TOVANIK_THREADS
    std::vector<std::thread> threads_;
#endif
    bool stop_ = false;
    std::size_t chainPiece_ = 0;
    std::uint64_t chainNumber_;
};

template <class Rec, class Idx>
struct Piece {
    std::size_t k = 0;         // its place in the section
    ByteBuffer text;
    std::unique_ptr<Run> run;  // the quiet copy that parses it
    std::vector<Rec> records;
    std::vector<std::uint8_t> bytes;  // the records as written, where their size differs from sizeof(Rec)
    std::vector<Idx> entries;  // their index entries, numbered
    std::vector<long> starts;  // the line starting each record, counted from the piece's start
    RecordChecks* checks = nullptr;  // onDisk only is read, by every piece
    std::uint32_t first = 0;   // the number of its first record in the file
    bool readFailed = false;
    bool clean = false;        // nothing would have been reported
    bool lookedUpAka = false;
    long lastLine = 0;         // the line of its last line read, counted from the piece's start (0: none)
    long lines = 0;            // the lines it holds
    bool done = false;
};

// Parses a piece into its records, as the walk of ImportDatabase would.
template <class Rec, class Idx>
void ParsePiece(const Database<Rec, Idx>& db, const KeyTable& t, Piece<Rec, Idx>& p) {
    const std::string_view text = p.text.view();
    TextPiece file(text);
    LineReader in(file, false);
    bool unreadable = false;
    in.onBadEncoding = in.onLongLine = [&unreadable](long) { unreadable = true; };
    Run& run = *p.run;
    run.quietReports = 0;
    run.fpInput = &in;
    in.GetLine();
    KeyState st(t);
    Rec* rec = nullptr;
    const KeyDef* last = nullptr;
    // A piece that starts with a byte-order mark reads apart differently.
    bool clean = text.compare(0, 3, "\xEF\xBB\xBF") != 0;
    // Whether a record lacks a key is seen here; a second record with one
    // identity is seen by the reading thread, across the pieces.
    auto ended = [&] {
        if (rec) RecordEnded(run, db, t, st, *rec, *p.checks, false, std::string());
    };
    for (; clean && !in.atTitle(); in.GetLine()) {
        const KeyDef* d = last = t.find(in.szKey, last);
        if (!d) {
            clean = false;
        } else if (d->flags & kStartsRecord) {
            ended();
            st.recordLine = in.lineNo();
            p.starts.push_back(st.recordLine);
            rec = &p.records.emplace_back();
            std::memset(static_cast<void*>(rec), 0, sizeof(Rec));
            if (db.start) db.start(run, *rec);
            st.reset();
            clean = ApplyKey(run, t, *d, in.szOption, rec, st) == Applied::Stored;
        } else if (!rec) {
            clean = d->codec == Codec::Ignore;  // stores nothing; anything else is reported
        } else {
            clean = ApplyKey(run, t, *d, in.szOption, rec, st) == Applied::Stored;
        }
        clean = clean && !unreadable && run.quietReports == 0;
    }
    if (clean) ended();
    p.clean = clean && !unreadable && run.quietReports == 0 && !in.readError();
    p.lookedUpAka = st.lookedUpAka;
    p.lastLine = in.lineNo();
    p.lines = in.linesRead();
    run.fpInput = nullptr;
}

// Gives the parsed records of a piece their numbers, and makes their index
// entries and the bytes written, as the walk in order does on append.
template <class Rec, class Idx>
void NumberPiece(const Database<Rec, Idx>& db, std::size_t recordSize, Piece<Rec, Idx>& p) {
    const std::size_t n = p.records.size();
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint64_t recno = std::uint64_t{p.first} + i;
        if (recno > kMaxOffset) break;  // past what an index can number: the section is read in order
        Rec& r = p.records[i];
        if (db.numbered) db.numbered(r, static_cast<std::uint32_t>(recno));
        Idx e;
        std::memset(&e, 0, sizeof e);
        if (db.entry(r, e)) {
            e.Offset = static_cast<std::uint16_t>(recno);
            p.entries.push_back(e);
        }
    }
    if (recordSize == sizeof(Rec)) return;  // written as they lie
    p.bytes.resize(n * recordSize);
    for (std::size_t i = 0; i < n; ++i) std::memcpy(p.bytes.data() + i * recordSize, &p.records[i], recordSize);
}

// What reading a section in pieces came to.
enum class InPieces {
    Single,     // not tried, or given up: the section is read on one thread from its first line
    Done,       // every record appended; the reader stands on the line after the section
    Abandoned,  // a write failed (reported); the reader stands on the section's first line
};

// Reads the section the reader stands in in pieces, if it is large and
// there are threads for it. The reading thread reads the section on, cuts
// it and writes what the pieces hold, in order; the threads of the pool
// parse, number and index them.
template <class Rec, class Idx>
InPieces ReadInPieces(Run& run, const Database<Rec, Idx>& db, const KeyTable& t, DbWriter& w,
                      const std::function<bool(Rec&)>& keep, RecordChecks& checks) {
    LineReader& in = *run.fpInput;
    const unsigned threads = PieceThreads(run.seam->pieceThreads);
    // Pieces are cut in the text as it is stored, which is how the reader
    // reads a text that is not UTF-8.
    if (threads == 0 || in.utf8() || in.atTitle()) return InPieces::Single;
    const std::uint64_t begin = in.lineStart();
    const long firstLine = in.lineNo();
    // Where the rest of the text is shorter, so is the section.
    if (in.knownSize != 0 && (in.knownSize < begin || in.knownSize - begin < kPiecesFrom)) return InPieces::Single;
    // The bytes handed out are looked at for the encoding without their
    // lines' numbers; read again in order, they are looked at again.
    const LineReader::ScanMark mark = in.scanMark();
    auto inOrder = [&] {
        in.rewindScan(mark);
        in.resumeAt(begin, firstLine - 1);
        return InPieces::Single;
    };
    SectionText section(in, t);
    if (!section.readAhead(kFirstPiece)) return inOrder();
    // Pieces in flight, oldest first, and those done with, kept for reuse:
    // the quiet copy of the run is made once per piece kept, and the room
    // for its text and records is not allocated again.
    std::deque<std::unique_ptr<Piece<Rec, Idx>>> flight;
    std::vector<std::unique_ptr<Piece<Rec, Idx>>> spare;
    // The first pieces are cut before any thread starts, until the section
    // proves long enough to be worth them; a shorter one is read on this
    // thread, from the bytes read so far. Pieces cut wait here until there
    // is room in flight for them.
    std::deque<std::unique_ptr<Piece<Rec, Idx>>> cut;
    std::size_t taken = 0;
    bool lastOut = section.ended();  // the section's last piece is cut
    while (!lastOut && taken < kPiecesFrom) {
        auto p = std::make_unique<Piece<Rec, Idx>>();
        const SectionText::Took took = section.take(p->text, kFirstPiece);
        if (took == SectionText::Took::Failed) return inOrder();
        lastOut = took == SectionText::Took::Last;
        taken += p->text.size();
        cut.push_back(std::move(p));
    }
    if (lastOut) {
        std::string read;
        read.reserve(taken + section.held().size());
        for (const auto& p : cut) read.append(p->text.view());
        read.append(section.held());
        in.giveBack(begin, firstLine - 1, read);
        return InPieces::Single;
    }

    const std::size_t recordSize = RecordSizeOf(run, db);
    std::vector<std::pair<long, long>> sameAs;  // a record's line, and the line of the first with its identity
    bool lookedUpAka = false;
    long lastLine = firstLine, linesBefore = firstLine - 1;
    InPieces outcome = InPieces::Done;
    bool again = false;  // the section is read again in order
    {
        PiecePool pool(threads, w.count());
        std::size_t next = 0;  // the next piece to post
        std::size_t pieceSize = kFirstPiece;
        double recordsPerMB = 0;  // in the pieces so far
        // A second record with the identity of one before is warned here,
        // at its line, as the reading in order warns it.
        // They are said once every piece is kept.
        auto twice = [&](const Piece<Rec, Idx>& p, long linesBefore) {
            if (!db.recordKey) return;
            for (std::size_t i = 0; i < p.records.size() && i < p.starts.size(); ++i) {
                std::string key = db.recordKey(p.records[i]);
                if (key.empty()) continue;
                const long line = linesBefore + p.starts[i];
                if (const long first = SameIdentity(checks, std::move(key), line)) sameAs.emplace_back(line, first);
            }
        };
        auto post = [&](Piece<Rec, Idx>& p) {
            p.checks = &checks;
            if (!p.run) {
                p.run = std::make_unique<Run>(run);
                p.run->quiet = true;
            }
            p.k = next++;
            p.done = false;
            Piece<Rec, Idx>* q = &p;
            pool.post([&db, &t, &pool, recordSize, q] {
                q->readFailed = pool.stopping.load();
                if (!q->readFailed) ParsePiece(db, t, *q);
                q->first = pool.numberFrom(q->k, q->readFailed ? 0 : static_cast<std::uint32_t>(q->records.size()));
                if (!q->readFailed && q->clean) NumberPiece(db, recordSize, *q);
                pool.finished(q->done);
            });
        };
        auto launch = [&] {
            std::unique_ptr<Piece<Rec, Idx>> p;
            if (!cut.empty()) {
                p = std::move(cut.front());
                cut.pop_front();
                post(*p);
                flight.push_back(std::move(p));
                return;
            }
            if (spare.empty()) {
                p = std::make_unique<Piece<Rec, Idx>>();
            } else {
                p = std::move(spare.back());
                spare.pop_back();
                p->records.clear();
                p->bytes.clear();
                p->entries.clear();
                p->starts.clear();
            }
            const SectionText::Took took = section.take(p->text, pieceSize);
            if (took == SectionText::Took::Failed) {
                again = true;
                spare.push_back(std::move(p));
                return;
            }
            lastOut = took == SectionText::Took::Last;
            const auto expected =
                static_cast<std::size_t>(recordsPerMB * static_cast<double>(p->text.size()) / 1e6) + 2;
            p->records.reserve(expected);
            p->entries.reserve(expected);
            if (recordSize != sizeof(Rec)) p->bytes.reserve(expected * recordSize);
            post(*p);
            flight.push_back(std::move(p));
        };
        // One more in flight than there are threads, so that a thread
        // finds the next piece waiting while its last one is written.
        const std::size_t inFlight = std::size_t{threads} + 1;
        for (;;) {
            while ((!lastOut || !cut.empty()) && !again && flight.size() < inFlight) launch();
            if (again) pool.stopping = true;
            if (flight.empty()) break;
            Piece<Rec, Idx>& p = *flight.front();
            pool.waitFor(p.done);
            if (again) {
                flight.pop_front();
                continue;
            }
            if (p.readFailed || !p.clean || std::uint64_t{p.first} + p.records.size() > kMaxOffset + 1) {
                // Read the section again, in order, from its first line:
                // there a line to report or a record past the last one an
                // index can number is met where it lies.
                again = true;
                continue;
            }
            // What the file on disk keeps is given in text order, here,
            // where every record before is paired already; the index
            // entries are made again from the records it changed.
            if (keep) {
                bool changed = false;
                for (std::size_t i = 0; i < p.records.size(); ++i) {
                    if (!keep(p.records[i])) continue;
                    changed = true;
                    if (recordSize != sizeof(Rec)) std::memcpy(p.bytes.data() + i * recordSize, &p.records[i], recordSize);
                }
                if (changed) {
                    p.entries.clear();
                    for (std::size_t i = 0; i < p.records.size(); ++i) {
                        Idx e;
                        std::memset(&e, 0, sizeof e);
                        if (db.entry(p.records[i], e)) {
                            e.Offset = static_cast<std::uint16_t>(p.first + i);
                            p.entries.push_back(e);
                        }
                    }
                }
            }
            const void* recs = recordSize == sizeof(Rec) ? static_cast<const void*>(p.records.data())
                                                         : static_cast<const void*>(p.bytes.data());
            if (!w.appendMany(recs, p.records.size())) {
                outcome = InPieces::Abandoned;  // reported by the writer
                pool.stopping = true;
                break;
            }
            w.addEntries(p.entries.data(), p.entries.size());
            twice(p, linesBefore);
            lookedUpAka = lookedUpAka || p.lookedUpAka;
            if (p.lastLine > 0) lastLine = linesBefore + p.lastLine;
            linesBefore += p.lines;
            // What a piece of this section took for each byte of its text
            // sets the size of the next ones.
            const std::size_t len = p.text.size();
            const std::size_t held = len + p.records.size() * sizeof(Rec) + p.bytes.size() + p.entries.size() * sizeof(Idx);
            if (len > 0) {
                recordsPerMB = std::max(recordsPerMB, static_cast<double>(p.records.size()) * 1e6 / static_cast<double>(len));
                const double perByte = static_cast<double>(held) / static_cast<double>(len);
                const auto fits = static_cast<std::size_t>(static_cast<double>(kInFlight / inFlight) / perByte);
                pieceSize = std::clamp<std::size_t>(fits / kSmallestPiece * kSmallestPiece, kSmallestPiece, kPieceSize);
            }
            ++run.seam->piecesKept;
            if (p.text.capacity() > 2 * kPieceSize) p.text.release();
            if (p.records.capacity() * sizeof(Rec) > kInFlight / inFlight) std::vector<Rec>().swap(p.records);
            // As many kept as can be in flight: the pieces cut before the
            // threads started are let go.
            if (spare.size() < inFlight) spare.push_back(std::move(flight.front()));
            flight.pop_front();
        }
    }  // every job has ended
    if (again) {
        checks.seen.clear();  // the reading in order sees every record again
        if (w.restart()) return inOrder();
        outcome = InPieces::Abandoned;
    }
    if (outcome == InPieces::Abandoned) {
        // Where the pieces still in flight end is not known: the reader
        // goes back to the section's first line, and the caller leaves the
        // section there.
        inOrder();
        return outcome;
    }
    w.usesAka = w.usesAka || lookedUpAka;
    for (const auto& [line, first] : sameAs) SayTwice(run, line, first);
    // On from the section's end: its title line, or the end of the text.
    if (section.held().empty())
        in.giveBack(section.heldAt(), lastLine, {});
    else
        in.giveBack(section.heldAt(), linesBefore, section.held());
    return outcome;
}

}  // namespace db_walk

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
    Idx idx;
    while (r.nextIndex(&idx)) {
        if (!r.readRecord(idx.Offset, size, rec.get(), sizeof(Rec))) continue;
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
    std::vector<std::uint16_t> hiddenNow;
    std::function<bool(Rec&)> keep;
    if (kept.size() != 0)
        keep = [&](Rec& r) {
            HiddenEntries(db, r, hiddenNow);
            return kept.keep(db.key ? db.key(r) : std::string_view(), reinterpret_cast<std::uint8_t*>(&r),
                             t.defs(), hiddenNow);
        };

    db_walk::RecordChecks checks;
    if (db.recordKey) {
        const auto key = db.recordKey;
        // The records on disk have the size the loaded configuration gives.
        const std::size_t size = db.recordSize ? db.recordSize(run.loadedCfg) : sizeof(Rec);
        auto whole = std::make_shared<Rec>();
        checks.onDisk = db_walk::ReadKeysOnDisk(run, db.base, size, sizeof(Rec), sizeof(Idx), offsetof(Idx, Offset),
                                       [key, whole](const std::uint8_t* r) {
                                           std::memcpy(static_cast<void*>(whole.get()), r, sizeof(Rec));
                                           return key(*whole);
                                       });
    }
    auto rec = std::make_unique<Rec>();
    KeyState st(t);
    std::string startLine;  // the text of the line that started the record, for messages
    auto apply = [&](const KeyDef& d) {
        if (const Applied how = ApplyKey(run, t, d, in.szOption, rec.get(), st); how != Applied::Stored)
            db_walk::Rejected(run, w, d, rec.get(), st, how);
    };
    // Appends the record read last, with what it takes from its number.
    auto append = [&] {
        db_walk::RecordEnded(run, db, t, st, *rec, checks, true, startLine);
        if (db.numbered) db.numbered(*rec, w.count());
        if (keep) keep(*rec);
        return w.append(rec.get());
    };
    const long strictBefore = run.strictRejections;  // STRICT: warnings reject the database
    switch (db_walk::ReadInPieces(run, db, t, w, keep, checks)) {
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
    bool started = false;
    const KeyDef* last = nullptr;  // the key of the line before: lines come mostly in table order
    for (; !in.atTitle(); in.GetLine()) {
        const KeyDef* d = last = t.find(in.szKey, last);
        if (!d) {
            db_walk::Unknown(run, w);
        } else if (d->flags & kStartsRecord) {
            if (started && !append()) break;  // reported by the writer
            if (w.count() > kMaxOffset) {
                db_walk::TooMany(run, w);
                break;
            }
            std::memset(static_cast<void*>(rec.get()), 0, sizeof(Rec));
            if (db.start) db.start(run, *rec);
            st.reset();
            st.recordLine = in.lineNo();
            startLine = std::string(in.szKey) + "=" + std::string(in.szOption);
            started = true;
            apply(*d);
        } else if (!started) {
            db_walk::BeforeFirst(run, w, t, *d);
        } else {
            apply(*d);
        }
        if (w.abandoned()) break;
    }
    if (w.abandoned()) {
        in.SkipSection();
        return;
    }
    if (started && !append()) return;
    if (run.strictRejections != strictBefore) {
        w.reject();  // each warning said so
        return;
    }
    w.usesAka = st.lookedUpAka;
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

// The check of PairIsOne for the database `Db`, as its registry entry holds it.
template <const auto& Db>
Pair PairIsOneOf(Run& run, const KALDURcfg& cfg, const std::string& fix, const std::string& idx) {
    return PairIsOne(run, Db, cfg, fix, idx);
}
