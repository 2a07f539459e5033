// The registry of Kaldur's databases and of the export groups: every list
// of them the program keeps (the EXPORT mask's groups and names, the
// import's searches, the commit's order, the change listing's records) is
// made from it. A database is described once, in its own file
// (sections/databases/), and named here by one line of registry.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "sections/kept_fields.h"
#include "store/commit.h"
#include "text/title_line.h"

struct Run;

using SectionWriter = void (*)(Run&);
using SectionReader = void (*)(Run&);
using SlotReader = void (*)(Run&, int);
// Whether the record file `fix` and index `idx` of one database are one
// pair, the records read at the size `cfg` gives (store/commit.h).
using PairCheck = Pair (*)(Run& run, const KALDURcfg& cfg, const std::string& fix, const std::string& idx);

// Lists what differs between a database's old pair and its new one record
// by record where their texts are alike (values the text shows rounded,
// bits no key shows, bytes the text does not carry), each line through
// `say`; returns the lines said.
using HiddenLister = long (*)(Run& run, const KALDURcfg& oldCfg, const std::string& oldFix, const std::string& oldIdx,
                              const KALDURcfg& newCfg, const std::string& newFix, const std::string& newIdx,
                              void (*say)(Run&, std::string_view));

// A database as its description gives it to the rest of the program.
struct DatabaseEntry {
    const char* base;   // "FAREAS": the files FAREAS.FIX and FAREAS.IDX
    const char* title;  // its section's title, "File echo"
    const char* group;  // the title of its export group, "Fileecho areas"
    int bit;            // the group's bit of the EXPORT mask: 2 for 4
    int commitRank;     // its place in the order the commit puts the databases in place
    // The key whose line starts a record in the text and names it there
    // ("Tag"), or either of two; the second is null when there is one.
    std::array<const char*, 2> startKey;
    SectionWriter out;
    SectionReader in;
    PairCheck pairIsOne;
    HiddenLister hidden;
    // What pairs a record with one of another file (its identity, or the
    // field its index lists it by; records of one key go by their order),
    // `rec` holding a whole record of the database's type ...
    std::string (*pairKey)(const void* rec);
    // ... and which bits of a record the text carries, and which the import
    // sets by rule.
    CarriedBits (*carried)();
};

// A section the import looks for, in the fixed order of the searches.
struct ImportSearch {
    const char* title;  // as the section that owns it spells it
    TitleForm form;
    SectionReader reader;  // or
    SlotReader slotReader; // with its slot or program number
    int slot;
    const char* database = nullptr;  // the database the section carries ("FAREAS"), or none
};

// An export group: one bit of the EXPORT mask.
struct ExportGroup {
    const char* name;   // as EXPORT: names it ("SETUP", "FAREAS")
    const char* title;  // written as the comment line ";[title]"
    std::span<const SectionWriter> writers;  // in calling order
    // The sections of SETUP.FIX the group reads, in the import's order,
    // before its database's.
    std::span<const ImportSearch> searches;
    const DatabaseEntry* database;  // the database the group writes, or null
};

// The databases, in the order of their groups' bits.
std::span<const DatabaseEntry* const> Databases();
// The database of that name ("FAREAS"), or null.
const DatabaseEntry* FindDatabase(std::string_view base);
// The export groups, by their bits.
const std::vector<ExportGroup>& ExportGroups();
// The mask of every export group (EXPORT:-1).
std::int32_t AllGroupsMask();
// The import's searches in their fixed order: the groups' by their bits,
// each group's sections of SETUP.FIX before its database. Later searches
// see what earlier ones did to stAF_CFG: the address table of "Network
// addresses" is the one "AKA matching", "Uplink manager" and the databases
// look addresses up in, and "Number of systems" of "Fileecho options"
// sizes the databases.
const std::vector<ImportSearch>& ImportSearches();

// What the commit needs to know of the databases: their order, and the
// file echoes' records sized by "Number of systems".
const CommitRules& DatabaseCommitRules();
