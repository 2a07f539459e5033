// The program's entry point, callable in-process: the command line, the
// mode, the commit and the exit code. main() calls it with the host file
// system rooted at the current directory; tests call it with their own.
#pragma once

#include <ostream>

class FileSystem;
struct Run;
struct ReadingSeam;

// The two runs: the export writes the groups of the run's mask in the order
// of their bits; the import reads the text's sections into new files.
int Export(Run& run);
int Import(Run& run);

// `seam` (tests) chooses how the text is read and learns how it was.
int TovanikMain(int argc, const char* const* argv, FileSystem& fs, std::ostream& out, std::ostream& err,
                ReadingSeam* seam = nullptr);
