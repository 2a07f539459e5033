// The listing of what an import changes, printed by CHECK (a dry run) and
// by VERBOSE before the files are put in place. One line per Kaldur file:
//
//   SETUP.FIX: unchanged | rejected, would be left unchanged |
//              would be rewritten; sections changed: T1, T2 |
//              would be rewritten; it is N bytes long, not 17884
//   X: unchanged | would be rewritten; records before: N, after: M |
//      rejected, would be left unchanged
//
// and below a file that would be rewritten, one line per change, each
// indented by two blanks:
//
//   + NAME                       a record added
//   - NAME                       a record removed
//   ~ NAME: KEY: OLD -> NEW      a key of a record changed
//   ~ NAME: KEY: + VALUE         a key line added to a record
//   ~ NAME: KEY: - VALUE         a key line removed from a record
//   ~ NAME: KEY: changed         a password changed (never printed)
//   ~ [TITLE] KEY: ...           the same for a section of SETUP.FIX
//
// NAME is the value of the key that starts the record, as the text writes
// it (a tag in quotes, an address, ...); records are matched by name, and
// records of the same name in their order. Values are written as in the
// text. Records come in the order of the new file, removed ones last.
#pragma once

#include <functional>
#include <span>

struct Run;
struct PendingDb;

// writeSetup: SETUP.FIX is to be rewritten; setupSame: its new bytes equal
// the file's. stale: whether a database's new files are refused because
// they depend on a SETUP.FIX that is not rewritten; same: whether they equal
// the database's files. order: the database names in the order they are put
// in place.
void ListChanges(Run& run, bool writeSetup, bool setupSame, std::span<const char* const> order,
                 const std::function<bool(const PendingDb&)>& stale,
                 const std::function<bool(const PendingDb&)>& same);
