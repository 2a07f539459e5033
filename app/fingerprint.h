// What an export read, and whether it still lies on disk: the "Exported"
// lines of the information block,
//
//   Exported SETUP.FIX=17884 bytes, CRC-32 1A2B3C4D
//
// one per Kaldur file the export read (SETUP.FIX, then the .FIX and the
// .IDX of each database of the mask, in the order of the export groups),
// and the check an import makes of each file it is about to replace.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "context/run.h"

class FileSystem;

// The Kaldur files an export of `mask` reads, in the order of their lines.
std::vector<std::string> ExportedFileNames(std::int32_t mask);

// Writes the lines of the files of `mask` that are there (export), and
// notes them in run.exported.
void WriteExportedLines(Run& run, std::int32_t mask);

// The line's form, and the reading of one: false for a line of another form.
std::string ExportedLine(const ExportedFile& f);
bool ParseExportedLine(std::string_view key, std::string_view value, ExportedFile& f);

// Reads the information block the reader stands in (on its first line
// after the title) into run.exported, up to the next title. A line
// "Exported ..." of another form is warned and read as none.
void ReadInformationBlock(Run& run);

// The line of run.exported for a file, or null.
const ExportedFile* ExportedLineOf(const Run& run, std::string_view name);
