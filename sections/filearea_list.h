// The run's view of the BBS file area list (formats/filearea.h): its header,
// the count of areas, the name lookup and the read-only listing of the
// areas in the text.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

struct Run;

// The title of the listing's sections ("[File area     1]").
extern const char kFileAreaTitle[];

// Reads the header of FILEAREA.FIX into stFA_HEAD (all zero when it cannot
// be opened). Called at start-up unless the BBS type is forced to WildCat!.
void LoadFileAreaHeader(Run& run);
// The name of the file area list the run uses.
std::string FileAreaListName(const Run& run);
// The number of file areas in the list; 0 when it cannot be opened.
int total_areas(Run& run);

// The name of file area n (counted from 1). The names are read from the
// list once per run; an area without a record (0, or past the end), or a
// list that cannot be opened, gives an empty name. `listOpened` (optional)
// tells whether the list could be opened.
std::string_view AreaName(Run& run, std::uint32_t n, bool* listOpened = nullptr);

// Whether the file area list can be opened, without reading its names:
// an import needs no more.
bool FileAreaListOpens(Run& run);

// The listing of the BBS file areas (export only).
void FileAreasOut(Run& run);
