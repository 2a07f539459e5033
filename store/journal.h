// The commit journal: how a group of files is put in place all or none,
// whatever interrupts it, a failed operation, kill -9 or a power loss.
//
// Every new file is written whole and synced before the group starts. Then
// each old file gets a second name (a hard link, so the old file itself
// never moves), the journal TOVANIK.JNL naming every rename of the group is
// written and synced, and each new file is renamed over its target; only
// then does each old file's second name replace its old backup. The
// journal goes when the renames are on the disk. A run that finds a journal
// finishes its renames (every new file it names is whole); a journal marked
// as being undone is undone instead: each target gets its old file back.
// Both are safe to repeat, so a crash while finishing or undoing is finished
// by the run after. A restore's swaps (Replacement::swap) go through the
// same journal.
#pragma once

#include <string>
#include <vector>

class FileSystem;
struct Run;

// The run lock, the journal and the journal's temporary name (also used to
// probe whether the directory can be written): names Kaldur does not use.
inline constexpr const char* kLockName = "TOVANIK.LCK";
inline constexpr const char* kJournalName = "TOVANIK.JNL";
inline constexpr const char* kJournalTmpName = "TOVANIK.TMP";

// One file of a group: `fresh` becomes `target`, the old target `backup`.
// Until every target of the group is new, the old target is kept under a
// name of its own, `keep` (a hard link made before the journal), and the
// old backup stays as it was: only when the group's renames are done does
// `keep` take the name `backup`, so that a group undone or never finished
// leaves every backup it had.
//
// A swap exchanges a file and its backup: `fresh` is the backup to put back,
// `backup` a new name under which the current `target` is kept (a hard
// link) until it takes the backup's name. Its steps are: link target to
// backup, rename fresh over target, rename backup to fresh. The target
// exists at every instant, holding one of the two.
struct Replacement {
    std::string fresh, target, backup;
    std::string keep = {};  // the old target's name until the group is done; empty for a swap
    std::string variant = {};  // the old backup where stored in another letter case, removed at the end
    bool hadTarget = false;  // there is an old target (and so a backup)
    bool swap = false;
};

// The name under which the old target is kept while its group is put in
// place: SETUP.FIX gives SETUP.KIX, FAREAS.IDX gives FAREAS.KDX (in the
// name's letter case).
std::string KeptName(const std::string& target);

// True when both names exist and are one file (a hard link, or one name
// twice), by the system's identity of the file.
bool SameFile(FileSystem& fs, const std::string& a, const std::string& b);

// Puts every file of the group in place (or exchanges it with its backup,
// for a swap), or none of them. `what` names the
// group in messages ("FAREAS"). False on failure (reported; the new files are
// deleted, or left for the next run to finish when the directory could not
// be brought back at once). `placed`, where given, tells whether every
// target holds its new file, as it may after a failure past the last
// rename (the next run then finishes the rest).
bool ReplaceGroup(Run& run, std::vector<Replacement>& group, const std::string& what, bool* placed = nullptr);

// Finishes or undoes the group of an unfinished journal, saying so on
// standard error. False when the journal cannot be read or its group cannot
// be brought to a whole state (reported: the run must stop).
bool RecoverJournal(Run& run);
