// The export's base and the import's use of it: what an export keeps of
// the files it read (store/base_store.h), and what an import merges a
// file that changed since the export against.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "context/run.h"

// Export: keeps the base of the export that wrote run.exported - SETUP.FIX
// whole, and `records` (by database) - for each unit whose files are still
// as the "Exported" lines say. Where the store cannot be written, says that
// an import of the text will only detect changes; the exit code stays.
void KeepBase(Run& run, std::map<std::string, PiecedBytes>& records);

// Import: for the unit ("SETUP.FIX", "FAREAS") about to be rewritten, the
// base to merge against, where its files changed since the export and the
// base is kept; no merge without "Exported" lines, under FORCE, where the
// files are unchanged or where no base is kept (then the commit refuses).
MergeBase MergeBaseOf(Run& run, const std::string& unit);

// Import, once the text is read: where SETUP.FIX is to be rewritten and
// changed since the export, merges the changes made on disk into what the
// text gives, field by field (sections/setup_merge.h), saying what it kept
// from the disk; a conflict leaves SETUP.FIX unchanged (each one reported).
void MergeSetupWithDisk(Run& run);
