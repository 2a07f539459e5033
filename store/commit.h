// The end of an import: the rewritten files are put in place, each replaced
// file kept as its backup (X.FIX becomes X.BIX, X.IDX becomes X.BDX).
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

class File;
class FileSystem;
class Lock;
struct Run;
struct PendingDb;
struct KALDURcfg;

// Lists what an import changes (CHECK, VERBOSE), before anything is put in
// place. writeSetup: SETUP.FIX is to be rewritten; setupSame: its new bytes
// equal the file's. stale: whether a database's new files are refused
// because they depend on a SETUP.FIX that is not rewritten; same: whether
// they equal the database's files. order: the database names in the order
// they are put in place.
using ChangeListing = void (*)(Run& run, bool writeSetup, bool setupSame, std::span<const char* const> order,
                               const std::function<bool(const PendingDb&)>& stale,
                               const std::function<bool(const PendingDb&)>& same);

// Whether a database's record file and index are one pair: every index
// entry names a record whose key fields it holds.
enum class Pair { One, Mixed, Unreadable };

// What the store is told of the Kaldur databases by the descriptions of
// them: which there are, and the one whose records SETUP.FIX sizes.
struct CommitRules {
    // The databases ("FAREAS"), in the order the commit puts them in place.
    std::span<const char* const> order;
    // The database whose record size follows the main configuration, or null ...
    const char* sized = nullptr;
    // ... the size of its records under a main configuration ...
    std::size_t (*recordSize)(const KALDURcfg& cfg) = nullptr;
    // ... the setting that sizes them, as messages name it ...
    const char* sizedBy = nullptr;
    // ... and why a new main configuration `now` may not replace `was` beside
    // the database's files as they stand; empty when it may.
    std::string (*setupRefusal)(const KALDURcfg& now, const KALDURcfg& was) = nullptr;
    // Whether the files `fix` and `idx` of the database `base` are one pair
    // (backups may come from two imports), the records read at the size
    // `cfg` gives; null: every pair is taken as one.
    Pair (*pairIsOne)(Run& run, const char* base, const KALDURcfg& cfg, const std::string& fix,
                      const std::string& idx) = nullptr;
};

// Puts in place SETUP.FIX (when the import changed it and no value failed)
// and every database whose new files this run wrote. Each database ends
// wholly old or wholly new; a failed step restores what it was replacing.
// Returns 0, or 4 when something could not be put in place (reported).
// `list` (or null) lists the changes first under CHECK or VERBOSE.
int CommitImport(Run& run, const CommitRules& rules, ChangeListing list);

// The RESTORE mode: every Kaldur file that has a backup (found in any
// letter case) is exchanged with it, all in one group of the journal, so
// that a second restore undoes the first; a file that is missing gets a
// copy of its backup. A database is restored as a pair or not at all: one
// with a single backup is reported and left. With CHECK only says what it
// would do. Lists each restored file on standard output; returns the exit
// code.
int Restore(Run& run, const CommitRules& rules);

// True when the two files hold the same bytes; read a chunk at a time.
bool SameContent(FileSystem& fs, const std::string& a, const std::string& b);
// True when the file `name` holds exactly the n bytes given.
bool HoldsBytes(FileSystem& fs, const std::string& name, const void* bytes, std::size_t n);

// SETUP.FIX gives SETUP.BIX, FAREAS.IDX gives FAREAS.BDX.
std::string BackupName(const std::string& name);

// What every run does first, holding the run lock: finishes or undoes the
// commit of an interrupted import (journal.h) and removes the new files a
// killed run left, saying so. False when the directory cannot be brought to
// a whole state (reported): the run must stop.
bool Recover(Run& run, const CommitRules& rules);

// Forgets the databases registered from position `from` on and deletes their new files.
void DiscardPending(Run& run, std::size_t from);

// Every file the commit replaces, upper-case: SETUP.FIX and each database's
// .FIX and .IDX.
std::vector<std::string> CommitTargets(const CommitRules& rules);

// True when a file of this name (its last part, in any letter case) is one
// of Kaldur's files or one of the run's own: SETUP.FIX and its new file and
// backup, every database's six, the file area lists, the lock and journal,
// the base store (TOVBASE.*).
bool IsKaldurFileName(const std::string& name, const CommitRules& rules);
// Those names, upper-case.
std::set<std::string> KaldurFileNames(const CommitRules& rules);

// The start of every run: takes the run lock of the Kaldur directory, held
// in `lock` until the run ends, then recovers (Recover). Returns 0 to go on,
// or the exit code (reported): kExitBusy when another run holds the lock.
int EnterDirectory(Run& run, std::unique_ptr<Lock>& lock, const CommitRules& rules);

// The text of an export: written as a private new file beside `target`,
// the regular file the text's name leads to (app/text_path.h), and renamed
// over it only when whole, with the old text's mode and owner. Until then
// the old text stays as it was; a new file not put in place is removed.
class NewText {
public:
    NewText(Run& run, std::string target) : run_(run), target_(std::move(target)) {}
    ~NewText();
    // The new file to write, or null (reported).
    std::unique_ptr<File> create();
    // Puts the whole, synced new file in place. False when it fails (reported).
    bool replace();

private:
    Run& run_;
    std::string target_, tmp_;
    bool made_ = false, placed_ = false;
};
