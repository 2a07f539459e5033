// The three-way merge of a database's records: the base (what the export
// read, kept in the base store), the file on disk now, and the text.
//
// A record is known by its key, and among records of one key by their
// order. What the merge compares of a record is a sum of the bytes the
// text carries: "changed in the text" means the text's record sums
// otherwise than the base's, "changed on disk" the same for the disk's.
//  - changed on one side only: that side's record (the disk's whole);
//  - changed on both sides: a conflict, unless both sum alike;
//  - removed on one side, unchanged on the other: removed;
//  - removed on one side, changed on the other: a conflict;
//  - added on disk meanwhile: kept; added in the text: added (a conflict
//    when the disk added one of the key with other values).
//
// The base of a database is, in index order, each record's key and sum:
//   [key length: 2 bytes, little-endian][key][sum: 8 bytes, little-endian]
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "context/run.h"

// The sum of the bits of `rec` that `carried` marks (one byte of mask per
// record byte).
std::uint64_t CarriedSum(std::span<const std::uint8_t> carried, const void* rec);

// Appends one record to a database's base.
void AppendBaseRecord(PiecedBytes& base, std::string_view key, std::uint64_t sum);

// A key as messages show it: a name in quotes, an address as
// zone:net/node.point, a number, or its bytes in hex.
std::string ShownKey(std::string_view key);

// What a unit's conflicts ("FAREAS", 3 of them) do to it, for the message
// that follows them: left unchanged, or under CHECK would be.
std::string ConflictOutcome(const std::string& unit, std::size_t conflicts, bool check);

class RecordMerge {
public:
    // False when `base` is not of the form above.
    bool loadBase(std::string base);
    // Readies room for n records of the file on disk.
    void reserve(std::size_t n) { disk_.reserve(n); }
    // Adds a record of the file on disk, in index order; recno is its
    // number in the record file.
    void addDisk(std::string_view key, std::uint64_t sum, std::uint32_t recno);
    // Orders what was added for the look-ups; called once, after the last addDisk.
    void seal();

    enum class Take {
        Text,      // the text's record, as read
        Disk,      // the disk's record `recno` in its place (changed on disk only)
        Drop,      // none: removed on disk, unchanged in the text
        Conflict,  // reported through `conflict`
    };
    struct Outcome {
        Take take = Take::Text;
        std::uint32_t recno = 0;
        std::string what;  // for Disk, Drop, Conflict: what happened, for the message
    };
    // The next record of the text, of key `key` and sum `sum`.
    Outcome text(std::string_view key, std::uint64_t sum);

    // After the last record of the text: the records the text lacks.
    struct Left {
        std::string_view key;
        std::uint32_t recno;  // on disk
        bool conflict;        // removed in the text, changed on disk
    };
    // Records added on disk meanwhile (conflict false, to be appended) and
    // removed in the text though changed on disk (conflict true), in index order.
    std::vector<Left> left() const;

    std::size_t diskRecords() const { return disk_.size(); }

private:
    struct Entry {
        std::uint32_t keyAt;
        std::uint16_t keyLen;
        std::uint16_t taken;  // in the first entry of a key: the text's records of it so far
        std::uint64_t sum;
        std::uint32_t order;  // place in the index
        std::uint32_t recno;  // disk only
    };
    std::string_view keyOf(const std::string& arena, const Entry& e) const {
        return std::string_view(arena).substr(e.keyAt, e.keyLen);
    }
    // The entries of `key` in v (sorted by key, then order): [first, end).
    std::pair<std::size_t, std::size_t> run(const std::vector<Entry>& v, const std::string& arena,
                                            std::string_view key) const;
    static void sortByKey(std::vector<Entry>& v, const std::string& arena);

    std::string baseBytes_, diskKeys_;
    std::vector<Entry> base_, disk_;
};
