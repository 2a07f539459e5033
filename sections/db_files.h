// The record and index files of a database: reading a pair on export, and
// writing the new pair X.TMP / X.TDX on import with a sorted index.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "context/run.h"
#include "platform/fs.h"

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
