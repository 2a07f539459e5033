// The two dispatch tables: the export groups with their writers in calling
// order, and the import searches in their fixed order.
#pragma once

#include <cstdint>

#include "text/title_line.h"

struct Run;

using SectionWriter = int (*)(Run&);
using SectionReader = int (*)(Run&);
using SlotReader = int (*)(Run&, int);

struct ExportGroup {
    const char* title;            // written as the comment line ";[title]"
    const SectionWriter* writers; // in calling order
    int count;
};
extern const ExportGroup export_strings[12];

// The 45 section titles, each the one its section owns, for code that names
// a section by its number (the node manager's archiver n is title 7 + n).
extern const char* const SectionKeys[45];

struct ImportSearch {
    const char* title;  // as the section that owns it spells it
    TitleForm form;
    SectionReader reader;  // or
    SlotReader slotReader; // with its slot or program number
    int slot;
    const char* database = nullptr;  // the database the section carries ("FAREAS"), or none
};
extern const ImportSearch import_searches[58];

// The title line of the title at `index` in SectionKeys.
const char* TitleLine(int index, TitleForm form, char (&buf)[64]);

int Export(Run& run);
int Import(Run& run);
