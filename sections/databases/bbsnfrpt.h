// The BBS new file report database NEWFILES.FIX / NEWFILES.IDX: each record
// names one file area of the BBS whose new files Kaldur reports, with a
// description and a group number.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/types.h"

#pragma pack(push, 1)

struct NewFileMgrRec {
    PString<55> Comment;        // the description
    std::uint8_t Group;
    std::uint16_t FileBrd;      // file area number, counted from 1
    std::int32_t PathCrc;       // Kaldur's own; not carried by the text
};

// The index is not sorted: one entry per record, in record-file order.
struct NewFileMgrIdx {
    std::uint16_t FileBrd;      // copy of the record's FileBrd
    std::uint16_t Offset;       // record number in NEWFILES.FIX
};

#pragma pack(pop)

static_assert(sizeof(NewFileMgrRec) == 63);
static_assert(offsetof(NewFileMgrRec, Comment) == 0);
static_assert(offsetof(NewFileMgrRec, Group) == 56);
static_assert(offsetof(NewFileMgrRec, FileBrd) == 57);
static_assert(offsetof(NewFileMgrRec, PathCrc) == 59);

static_assert(sizeof(NewFileMgrIdx) == 4);
static_assert(offsetof(NewFileMgrIdx, FileBrd) == 0);
static_assert(offsetof(NewFileMgrIdx, Offset) == 2);
