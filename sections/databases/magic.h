// The magic filename database MGICFILE: what to do with files whose names
// match a mask, in MGICFILE.FIX, indexed by mask in MGICFILE.IDX.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/types.h"

#pragma pack(push, 1)

struct MagicFileMgrRec {
    std::uint8_t Attrib;         // magic type
    PString<12> FileMask;        // the mask; the service password for a service request
    PString<40> FromArea;        // the source area; the service alias for a service request
    PString<40> ToArea;
    PString<60> Directory;
    PString<60> Command;
    std::int8_t KeepNum;         // -1..99 files to keep
    std::uint8_t Days;           // day set
    std::uint8_t NewTask;        // how a command is started
    std::uint8_t Extra[40];      // reserved
    ExportEntry Export[kMaxExportSystems];
};

struct MagicMGRidx {
    PString<12> FileMask;
    std::uint8_t Attrib;
    std::uint16_t Offset;        // record number in MGICFILE.FIX
};

#pragma pack(pop)

// The magic types that change the shape of a block.
enum : std::uint8_t {
    kMagicAdoptFile = 1,
    kMagicExecCommand = 2,
    kMagicForwardTo = 3,
    kMagicMoveToArea = 4,
    kMagicOtherPath = 6,
    kMagicCopyFile = 8,
    kMagicKeepNum = 9,
    kMagicHatchNew = 10,
    kMagicPickUpFile = 11,
    kMagicUnpackFile = 12,
    kMagicServiceReq = 15,
};

static_assert(sizeof(MagicFileMgrRec) == 2556);
static_assert(offsetof(MagicFileMgrRec, Attrib) == 0);
static_assert(offsetof(MagicFileMgrRec, FileMask) == 1);
static_assert(offsetof(MagicFileMgrRec, FromArea) == 14);
static_assert(offsetof(MagicFileMgrRec, ToArea) == 55);
static_assert(offsetof(MagicFileMgrRec, Directory) == 96);
static_assert(offsetof(MagicFileMgrRec, Command) == 157);
static_assert(offsetof(MagicFileMgrRec, KeepNum) == 218);
static_assert(offsetof(MagicFileMgrRec, Days) == 219);
static_assert(offsetof(MagicFileMgrRec, NewTask) == 220);
static_assert(offsetof(MagicFileMgrRec, Extra) == 221);
static_assert(offsetof(MagicFileMgrRec, Export) == 261);

static_assert(sizeof(MagicMGRidx) == 16);
static_assert(offsetof(MagicMGRidx, FileMask) == 0);
static_assert(offsetof(MagicMGRidx, Attrib) == 13);
static_assert(offsetof(MagicMGRidx, Offset) == 14);
