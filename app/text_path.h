// Where the text of a run is, judged before anything is written: by the
// object its name reaches (every link followed), not by the name as typed.
//
// A text is never one of the files the run reads or writes, nor a name of
// Kaldur's or the program's own in the Kaldur directory, in any letter
// case; its name as typed may not carry such a name anywhere. An export
// writes a regular file (or a new one) beside the file the name leads to
// and renames its new text over it, so that links stay; it writes into a
// FIFO or a device as a stream, never replacing it; it refuses a directory,
// and a link that a user other than the directory's owner and the one
// running the program planted in a directory anyone may write in (the
// sticky bit set), as the system's own rule for following such links would.
#pragma once

#include <string>

#include "platform/fs.h"

struct Run;

struct TextPlace {
    enum class How {
        Standard,  // "-": standard output or input
        Stream,    // a FIFO or device: written into as it is
        File,      // a regular file, or one to be made, at `target`
    };
    How how = How::File;
    // File: where the name finally leads, the file the new text replaces.
    std::string target;
    // What the text is now (kind Missing: no such file yet).
    FileInfo object;
    // The text is what standard output reaches ("-", /dev/stdout): the
    // banner goes to standard error then.
    bool onStandardOutput = false;
};

// The checks of the name alone, which touch no file: an empty name, and a
// name of one of Kaldur's files. 0, or the exit code (reported).
int CheckTextName(const Run& run);

// Judges the text's name of an export or import in the Kaldur directory
// (which exists): 0 with `place` set, or the exit code (reported).
int JudgeText(Run& run, TextPlace& place);

// Refuses the text when it is the file `name` the run reads (the WildCat!
// file area list, known once SETUP.FIX is loaded): 0, or the exit code
// (reported).
int RefuseTextAt(Run& run, const TextPlace& place, const std::string& name);
