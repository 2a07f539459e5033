// The steps of the database walks that the reading in order and the
// reading in pieces share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "context/run.h"
#include "sections/db_files.h"
#include "sections/kept_fields.h"
#include "text/keytable.h"
#include "text/line_reader.h"

template <class Rec, class Idx>
struct Database;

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

// The line of entry d as the export writes it from rec, without its line
// end (the first line of a blob, with "..." after it).
std::string KeyLineOf(Run& run, const KeyTable& t, const KeyDef& d, const void* rec);

// Names the keys `missing` of a record that ended: warned for a record that
// exists on disk (a text cut short, a line moved to another record), under
// VERBOSE a note for a new one.
void MissingKeys(Run& run, const KeyTable& t, std::span<const KeyDef* const> missing, const void* rec, bool existing,
                 long recordLine, const std::string& startLine);

// The identities of the records read so far, each with the line that
// started its first record: the keys in one block, found through an
// open-addressed table, a few bytes per record besides its key where a
// map of strings would take some fifty.
class SeenIdentities {
public:
    // The line of the first record of `key`, or 0 where the key is new
    // (it is then noted at `line`).
    long note(std::string_view key, long line);
    void clear();

private:
    struct Entry {
        std::uint32_t keyAt, keyLen;
        long line;
    };
    std::string_view keyOf(const Entry& e) const { return std::string_view(keys_).substr(e.keyAt, e.keyLen); }
    std::string keys_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> slots_;  // an entry + 1, or 0 where free
};

// What ImportDatabase knows across the records of a section.
struct RecordChecks {
    const KeptRecords* onDisk = nullptr;  // the records of the file on disk, by their key
    SeenIdentities seen;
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
    if (!missing.empty()) {
        // A record paired by its order alone has no key to find on disk: new.
        const std::string pairKey = checks.onDisk ? PairKey(db, rec) : std::string();
        const bool existing = !pairKey.empty() && checks.onDisk->has(pairKey);
        MissingKeys(run, t, missing, &rec, existing, st.recordLine, startLine);
    }
    const std::string key = db.recordKey ? db.recordKey(rec) : std::string();
    if (!checkTwice || key.empty()) return;
    if (const long first = SameIdentity(checks, std::move(key), st.recordLine)) SayTwice(run, st.recordLine, first);
}

// What one Key=value line of a database's section came to.
enum class LineIs {
    Stored,       // its value is stored in the record being read
    NotStored,    // ApplyKey did not store it as read (`how` says why)
    Unknown,      // the table does not know its key
    BeforeFirst,  // a known key before the first record
    Stopped,      // the walk ended the record before or refused the next
};

// The records of a section read line by line: the one step per line that
// the reading in order and the reading of a piece share. Both say what
// becomes of each outcome.
template <class Rec, class Idx>
struct RecordLines {
    RecordLines(const Database<Rec, Idx>& d, const KeyTable& table) : db(d), t(table), st(table) {}

    // Reads the line `in` stands on. A key that starts a record first hands
    // the record before to `ended` (false: stop), then takes the room of the
    // next from `next` (nullptr: stop) and makes it a new record.
    template <class Ended, class Next>
    LineIs read(Run& run, const LineReader& in, Ended&& ended, Next&& next) {
        const KeyDef* d = key = last = t.find(in.szKey, last);
        if (!d) return LineIs::Unknown;
        if (d->flags & kStartsRecord) {
            if (rec && !ended(*rec)) return LineIs::Stopped;
            Rec* r = next();
            if (!r) return LineIs::Stopped;
            rec = r;
            std::memset(static_cast<void*>(rec), 0, sizeof(Rec));
            if (db.start) db.start(run, *rec);
            st.reset();
            st.recordLine = in.lineNo();
        } else if (!rec) {
            return LineIs::BeforeFirst;
        }
        how = ApplyKey(run, t, *d, in.szOption, rec, st);
        return how == Applied::Stored ? LineIs::Stored : LineIs::NotStored;
    }

    const Database<Rec, Idx>& db;
    const KeyTable& t;
    KeyState st;
    Rec* rec = nullptr;             // the record being read (none before the first)
    const KeyDef* key = nullptr;    // the entry of the line read last
    const KeyDef* last = nullptr;   // the key of the line before: lines come mostly in table order
    Applied how = Applied::Stored;  // what ApplyKey made of the line read last
};

}  // namespace db_walk
