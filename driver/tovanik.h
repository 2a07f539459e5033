// The program's entry point, callable in-process: the command line, the
// mode, the commit and the exit code. main() calls it with the host file
// system rooted at the current directory; tests call it with their own.
#pragma once

#include <ostream>

class FileSystem;

int TovanikMain(int argc, const char* const* argv, FileSystem& fs, std::ostream& out, std::ostream& err);
