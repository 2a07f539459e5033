// The bases an export keeps for the merge of a later import: what it read
// of each Kaldur file, found again by the files' names, sizes and CRC-32s.
//
// In the Kaldur directory, under names Kaldur does not use:
//   TOVBASE.LST   the list of bases, one line each, most recently used first:
//                 "SLOT TIME CRC NAME=SIZE:CRC [NAME=SIZE:CRC]"
//                 (the base's slot in hex, when an export last stored it, in
//                 seconds since 1970, the CRC-32 of its bytes, and the files
//                 it was read from);
//   TOVBASE.nnn   one base (nnn its slot, three hex digits), bytes of the
//                 caller's own form;
//   TOVBASE.TMP, TOVBASE.NEW   a new base and a new list being written.
// Every file is its owner's only, written whole under a new name and
// renamed into place; the list names a base only once it is whole, and a
// base is removed only once the list no longer names it.
//
// A base is addressed by the files it was read from: an export of files
// unchanged since the last one stores nothing new. Of the bases of one
// Kaldur file (SETUP.FIX, a database), the 16 used last and every one
// used within 30 days are kept.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "context/run.h"

class FileSystem;

inline constexpr const char* kBaseListName = "TOVBASE.LST";
inline constexpr const char* kBasePrefix = "TOVBASE.";

// True for a name (its last part, any letter case) of the base store.
bool IsBaseStoreName(const std::string& name);

// A regular file read whole, when it holds at most maxBytes; nullopt
// otherwise or when it cannot be read.
std::optional<std::string> ReadWholeFile(FileSystem& fs, const std::string& name, long long maxBytes);

struct BaseToStore {
    std::vector<ExportedFile> files;  // what it was read from (upper-case names)
    PiecedBytes bytes;
};

class BaseStore {
public:
    // dir: the Kaldur directory, empty for the current one.
    BaseStore(FileSystem& fs, std::string dir) : fs_(fs), dir_(std::move(dir)) {}

    // The base read from exactly these files, whole and as stored; nullopt
    // when none is kept (or it cannot be read, or is damaged).
    std::optional<std::string> find(std::span<const ExportedFile> files);

    // Stores the bases, each one unless kept already, and prunes. `now` is
    // the time in seconds since 1970. False when the store could not be
    // written (the list then stays as it was; error() says why).
    bool store(const std::vector<BaseToStore>& bases, std::int64_t now);
    // The system's reason for the last failure, when known.
    const std::string& error() const { return error_; }

    // The bases the list names, for tests and the pruning.
    struct Entry {
        unsigned slot = 0;
        std::int64_t time = 0;
        std::uint32_t crc = 0;
        std::vector<ExportedFile> files;
    };
    std::vector<Entry> list();

    static constexpr std::size_t kKeepLast = 16;
    static constexpr std::int64_t kKeepSeconds = 30LL * 24 * 3600;
    static constexpr unsigned kSlots = 4096;

private:
    std::string path(const std::string& name) const { return dir_.empty() ? name : dir_ + "/" + name; }
    std::string slotName(unsigned slot) const;
    // The same, `readable` false where the list is there but cannot be read.
    std::vector<Entry> list(bool& readable);
    bool writeWhole(const std::string& tmp, const std::string& target, const std::vector<std::string>& pieces);

    FileSystem& fs_;
    std::string dir_;
    std::string error_;
};
