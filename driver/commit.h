// The end of an import: the rewritten files are put in place, each replaced
// file kept as its backup (X.FIX becomes X.BIX, X.IDX becomes X.BDX).
#pragma once

#include <cstddef>
#include <string>

struct Run;

// Puts in place SETUP.FIX (when the import changed it and no value failed)
// and every database whose new files this run wrote. Each database ends
// wholly old or wholly new; a failed step restores what it was replacing.
// Returns 0, or 4 when something could not be put in place (reported).
int CleanUp(Run& run);

// SETUP.FIX gives SETUP.BIX, FAREAS.IDX gives FAREAS.BDX.
std::string BackupName(const std::string& name);

// Forgets the databases registered from position `from` on and deletes their new files.
void DiscardPending(Run& run, std::size_t from);
