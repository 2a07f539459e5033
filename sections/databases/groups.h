// The group database GRPFILE: one GrpFileMgrRec per group in GRPFILE.FIX,
// listed by group number in GRPFILE.IDX. A group record embeds a complete
// file echo record, whose settings new echoes of the group take.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sections/databases/fechos.h"

#pragma pack(push, 1)

struct GrpFileMgrRec {
    FileMGRrec FMrec;     // Name holds the tag mask, Group the group number
    PString<25> Name;     // the group's name
};

struct GrpFileMgrIdx {
    std::uint8_t Group;      // copy of FMrec.Group
    PString<40> Spec;        // copy of FMrec.Name, the tag mask
    PString<25> Name;        // copy of the group's Name
    std::uint8_t UplinkNum;  // copy of FMrec.UplinkNum
    std::uint16_t Offset;    // record number in GRPFILE.FIX
};

#pragma pack(pop)

static_assert(sizeof(GrpFileMgrRec) == 2561);
static_assert(offsetof(GrpFileMgrRec, FMrec) == 0);
static_assert(offsetof(GrpFileMgrRec, Name) == 2535);

static_assert(sizeof(GrpFileMgrIdx) == 71);
static_assert(offsetof(GrpFileMgrIdx, Group) == 0);
static_assert(offsetof(GrpFileMgrIdx, Spec) == 1);
static_assert(offsetof(GrpFileMgrIdx, Name) == 42);
static_assert(offsetof(GrpFileMgrIdx, UplinkNum) == 68);
static_assert(offsetof(GrpFileMgrIdx, Offset) == 69);

