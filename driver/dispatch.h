// The two dispatch tables: the export groups with their writers in calling
// order, and the import searches in their fixed order.
#pragma once

#include <cstdint>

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

// The 45 section titles; writers and readers take their titles from here.
extern const char* const SectionKeys[45];

enum class TitleForm : std::uint8_t { Plain = 0, Dos = 1, Os2 = 2 };

struct ImportSearch {
    int title;          // index into SectionKeys
    TitleForm form;
    SectionReader reader;  // or
    SlotReader slotReader; // with its slot or program number
    int slot;
    const char* database = nullptr;  // the database the section carries ("FAREAS"), or none
};
extern const ImportSearch import_searches[58];

// "[title]", "[title (DOS)]" or "[title (OS/2)]".
const char* TitleLine(int title, TitleForm form, char (&buf)[64]);

int Export(Run& run);
int Import(Run& run);
