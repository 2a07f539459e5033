// What the text carries of a record, and what an import keeps of the
// record on disk that the text does not carry.
//
// A record's bytes fall in three kinds: those some key of its table writes
// (carried: the text's value is stored), those the import sets by a rule
// of its own (the record's position in its file, Kaldur's _FBoard: the
// rule's value is stored), and the rest - Kaldur's statistics, reserved
// bytes, flag bits no key shows. A record of the text whose key names a
// record of the file on disk keeps the rest as the disk has it; a new
// record has them zero.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "text/keytable.h"

// One byte per byte of a record, with a bit set for each bit of it.
struct CarriedBits {
    std::vector<std::uint8_t> carried;  // written by a key of the table
    std::vector<std::uint8_t> ruled;    // set by the import's own rule
    // The bits an import keeps from the disk: carried by no key, set by no rule.
    bool kept(std::size_t at, std::uint8_t& bits) const {
        bits = static_cast<std::uint8_t>(~(carried[at] | ruled[at]));
        return bits != 0;
    }
};

// Marks in `mask` (one byte per record byte) the bits of entry d's field
// its lines carry: the bit of a Yes/No bit key, the whole field otherwise;
// none for a comment or a key never written.
void MarkCarried(const KeyDef& d, std::span<std::uint8_t> mask);
// The same for every entry of a table, into a mask of `size` bytes.
std::vector<std::uint8_t> CarriedMask(std::span<const KeyDef> defs, std::size_t size);

// Copies into `rec` the bits of `disk` that neither the text nor a rule
// sets, n bytes of both.
void KeepUncarried(const CarriedBits& bits, const std::uint8_t* disk, std::uint8_t* rec, std::size_t n);

// The records of a database's file on disk, held for the import: for each
// record its key and the bytes the text does not carry, and, where a
// record shows some keys only by its type, the fields of the keys it does
// not show that are not zero. A record of the text takes the next one of its key not taken
// yet: among records of one key, their order pairs them.
class KeptRecords {
public:
    explicit KeptRecords(const CarriedBits& bits);
    // Adds a record of the file; `hidden` are the entries of the table
    // (their indices) its export does not write, whose fields it keeps
    // too. `order` is its place in the index; records are paired in it.
    void add(std::string_view key, const std::uint8_t* rec, std::span<const KeyDef> defs,
             std::span<const std::uint16_t> hidden, std::uint32_t order);
    // Makes room for this many records, before the first add.
    void reserve(std::size_t records);
    // Orders each key's records by their place in the index; called once,
    // after the last add.
    void seal();
    // Gives `rec` what the file's record of the same key keeps: the bits
    // no key or rule sets, and the fields of the entries hidden both in
    // the file's record and in `rec` (`hiddenNow`). False when no record of
    // the key is left: the record is new.
    bool keep(std::string_view key, std::uint8_t* rec, std::span<const KeyDef> defs,
              std::span<const std::uint16_t> hiddenNow);
    std::size_t size() const { return records_.size(); }
    // Whether the file holds a record of the key.
    bool has(std::string_view key) const { return !heads_.empty() && heads_[slotOf(key)] != 0; }

private:
    static constexpr std::uint32_t kNone = ~std::uint32_t{0};
    struct Record {
        std::uint32_t bytes;   // where its kept bytes start in bytes_ (packed)
        std::uint32_t hidden;  // where its hidden entries start in hidden_
        std::uint32_t order;
        std::uint32_t keyAt;   // its key in keys_
        std::uint32_t keyLen;
        std::uint32_t nextSame = kNone;  // the next record of its key
        // Of the first record of a key: the last of the key, and the next
        // to be taken.
        std::uint32_t last = kNone;
        std::uint32_t take = kNone;
        std::uint16_t hiddenCount;
    };
    std::string_view keyOf(const Record& r) const { return {keys_.data() + r.keyAt, r.keyLen}; }
    // The slot of the key in heads_: its first record + 1, or 0 where free.
    std::size_t slotOf(std::string_view key) const;
    void grow();
    // Appends the kept bytes of `rec` to bytes_, zeros as counts.
    void pack(const std::uint8_t* rec);
    // Gives `rec` the kept bytes packed at p; returns the end of them.
    const std::uint8_t* unpack(const std::uint8_t* p, std::uint8_t* rec) const;

    const CarriedBits& bits_;
    std::vector<std::uint32_t> at_;  // the bytes with kept bits
    std::vector<Record> records_;
    std::vector<std::uint8_t> bytes_;
    std::vector<std::uint16_t> hidden_;
    std::string keys_;
    // An open-addressed table of each key's first record: a few bytes per
    // record, where a map of strings would take a hundred.
    std::vector<std::uint32_t> heads_;
    std::size_t keysHeld_ = 0;
};
