// The hatch database HATCH: files Kaldur hatches by itself, in HATCH.FIX,
// indexed by name in HATCH.IDX.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/types.h"

#pragma pack(push, 1)

struct HatchMGRrec {
    PString<40> Name;            // upper case; the index key
    PString<79> Spec;            // the files to hatch: a path with wildcards
    PString<12> Replace;         // the file to replace
    PString<20> Magic;           // the magic name
    PString<80> Desc;
    std::uint8_t Days;           // day set
    std::uint8_t AlwaysHatch;
    std::uint8_t Extra[4];       // reserved
};

struct HatchMgrIdx {
    PString<40> Name;
    std::uint16_t Offset;        // record number in HATCH.FIX
};

#pragma pack(pop)

static_assert(sizeof(HatchMGRrec) == 242);
static_assert(offsetof(HatchMGRrec, Name) == 0);
static_assert(offsetof(HatchMGRrec, Spec) == 41);
static_assert(offsetof(HatchMGRrec, Replace) == 121);
static_assert(offsetof(HatchMGRrec, Magic) == 134);
static_assert(offsetof(HatchMGRrec, Desc) == 155);
static_assert(offsetof(HatchMGRrec, Days) == 236);
static_assert(offsetof(HatchMGRrec, AlwaysHatch) == 237);
static_assert(offsetof(HatchMGRrec, Extra) == 238);

static_assert(sizeof(HatchMgrIdx) == 43);
static_assert(offsetof(HatchMgrIdx, Name) == 0);
static_assert(offsetof(HatchMgrIdx, Offset) == 41);
