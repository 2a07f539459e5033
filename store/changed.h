// Whether a Kaldur file changed after the export of the text being
// imported, and what the import then does with it.
//
// The text's "Exported" lines (run.exported) say what the export read of
// each file: its size and CRC-32, or, by having no line, that it was not
// there. A text without such lines says nothing, and imports as it is.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "context/run.h"

class FileSystem;

// The size and CRC-32 of a file as it is now, under `name`; nullopt when
// it is not a regular file or cannot be read whole (`unreadable` is then
// set for a file that is there).
std::optional<ExportedFile> Fingerprint(FileSystem& fs, const std::string& path, const std::string& name,
                                        bool* unreadable = nullptr);

// What the import does with the files of one unit of the commit (SETUP.FIX
// alone, or a database's .FIX and .IDX) that it is about to replace.
enum class MeanwhileAction {
    Replace,   // as read: unchanged since the export, or the text has no "Exported" lines
    Override,  // changed, and FORCE replaces them all the same (said)
    Refuse,    // changed: the unit is left unchanged (reported, exit status 4)
};

// Compares the files (upper-case names, "FAREAS.FIX") with the text's
// "Exported" lines and decides for the unit `unit` ("SETUP.FIX",
// "FAREAS"), saying why where it refuses or overrides. Called as late as
// possible before the commit, on the files as they stand, while the run
// holds them against other programs.
MeanwhileAction DecideChangedMeanwhile(Run& run, const std::string& unit, const std::vector<std::string>& files);
