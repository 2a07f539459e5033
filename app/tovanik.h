// The program's entry point, callable in-process: the command line, the
// mode, the commit and the exit code. main() calls it with the host file
// system rooted at the current directory; tests call it with their own.
#pragma once

#include <atomic>
#include <ostream>

class FileSystem;
struct Run;

// An import reads the text once, in its own order, unless tests turn that
// off to compare it with the reading in the import's fixed order; and how
// many imports found they had to read the text again that way.
extern std::atomic<bool> importInTextOrder;
extern std::atomic<long> importsReadAgain;

// The two runs: the export writes the groups of the run's mask in the order
// of their bits; the import reads the text's sections into new files.
int Export(Run& run);
int Import(Run& run);

int TovanikMain(int argc, const char* const* argv, FileSystem& fs, std::ostream& out, std::ostream& err);
