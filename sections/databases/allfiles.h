// Allfiles lists: ALLFILES.FIX (records of 8192 bytes) and ALLFILES.IDX
// (entries of 43 bytes, sorted by tag). Each record describes one list of
// all files of chosen BBS file areas.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/types.h"
#include "sections/databases/areamask.h"

#pragma pack(push, 1)

struct AllfilesMgrRec {
    PString<40> Tag;           // the index key
    PString<8> Template;
    std::uint16_t Age;
    PString<60> Filename;      // the list file
    FileAreaMask FileAreas;    // BBS file areas covered
    std::uint8_t Extra[79];    // reserved, carried unchanged
};

struct AllfilesMgrIdx {
    PString<40> Tag;
    std::uint16_t Offset;      // record number in ALLFILES.FIX
};

#pragma pack(pop)

static_assert(sizeof(AllfilesMgrRec) == 8192);
static_assert(offsetof(AllfilesMgrRec, Tag) == 0);
static_assert(offsetof(AllfilesMgrRec, Template) == 41);
static_assert(offsetof(AllfilesMgrRec, Age) == 50);
static_assert(offsetof(AllfilesMgrRec, Filename) == 52);
static_assert(offsetof(AllfilesMgrRec, FileAreas) == 113);
static_assert(offsetof(AllfilesMgrRec, Extra) == 8113);

static_assert(sizeof(AllfilesMgrIdx) == 43);
static_assert(offsetof(AllfilesMgrIdx, Tag) == 0);
static_assert(offsetof(AllfilesMgrIdx, Offset) == 41);
