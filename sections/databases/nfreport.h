// The new file report database REPORTS.FIX / REPORTS.IDX: each record tells
// Kaldur to announce the newly received files of some groups as a message,
// in a given message base and area, from a given address and origin line,
// and to which export systems.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/types.h"

#pragma pack(push, 1)

struct ReportsMgrRec {
    GroupSet Groups;            // the groups whose new files are reported
    std::uint8_t Reserved;      // Kaldur's own; not carried by the text
    std::uint8_t Inactive;
    std::uint8_t Extra1[3];     // reserved, carried as a hex blob
    std::uint8_t Aka;           // entry of the address table: 0 main, 1..40 AKAs
    std::uint8_t Origin;        // 0 a random origin line, n origin line n
    PString<8> Template;        // upper case
    PString<35> From;
    PString<35> Too;
    PString<72> Subject;
    std::uint8_t MsgType;       // message base type, index into MessageBaseTypeKeys
    std::uint16_t Board;        // board number (Hudson, EzyCom, GoldBase)
    PString<40> Name;           // echo tag (Pkt, Squish), upper case
    PString<60> Path;           // message base path (Squish, Jam, PCBoard)
    ExportEntry Export[kMaxExportSystems];
    std::uint8_t Extra2[44];    // reserved, carried as a hex blob
};

// The index is not sorted: one entry per record, in record-file order.
struct ReportsMgrIdx {
    GroupSet Group;             // copy of the record's Groups
    std::uint8_t Inactive;      // copy of the record's Inactive
    std::uint16_t Offset;       // record number in REPORTS.FIX
};

#pragma pack(pop)

static_assert(sizeof(ReportsMgrRec) == 2637);
static_assert(offsetof(ReportsMgrRec, Groups) == 0);
static_assert(offsetof(ReportsMgrRec, Reserved) == 32);
static_assert(offsetof(ReportsMgrRec, Inactive) == 33);
static_assert(offsetof(ReportsMgrRec, Extra1) == 34);
static_assert(offsetof(ReportsMgrRec, Aka) == 37);
static_assert(offsetof(ReportsMgrRec, Origin) == 38);
static_assert(offsetof(ReportsMgrRec, Template) == 39);
static_assert(offsetof(ReportsMgrRec, From) == 48);
static_assert(offsetof(ReportsMgrRec, Too) == 84);
static_assert(offsetof(ReportsMgrRec, Subject) == 120);
static_assert(offsetof(ReportsMgrRec, MsgType) == 193);
static_assert(offsetof(ReportsMgrRec, Board) == 194);
static_assert(offsetof(ReportsMgrRec, Name) == 196);
static_assert(offsetof(ReportsMgrRec, Path) == 237);
static_assert(offsetof(ReportsMgrRec, Export) == 298);
static_assert(offsetof(ReportsMgrRec, Extra2) == 2593);

static_assert(sizeof(ReportsMgrIdx) == 35);
static_assert(offsetof(ReportsMgrIdx, Group) == 0);
static_assert(offsetof(ReportsMgrIdx, Inactive) == 32);
static_assert(offsetof(ReportsMgrIdx, Offset) == 33);
