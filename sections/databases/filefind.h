// Filefind areas: AREAS.FIX (records of 8400 bytes) and AREAS.IDX (entries
// of 58 bytes, sorted by comment). Each record names the message area that
// Kaldur's filefind scans, the area its replies go to, and the BBS file
// areas that are searched.
#pragma once

#include <cstddef>
#include <cstdint>

#include "formats/types.h"
#include "sections/databases/areamask.h"

#pragma pack(push, 1)

struct AreaMgrRec {
    PString<55> Comment;       // description; the index key
    PString<40> Name;          // echo tag of the scanned area
    PString<40> RName;         // echo tag of the reply area
    std::uint8_t Origin;       // 0 random, n the n-th origin line
    std::uint16_t Board;       // board of the scanned area
    std::uint16_t RBoard;      // board of the reply area
    std::uint8_t Aka;          // index into the address table, 0 to 40
    PString<60> Path;          // path of the scanned area
    PString<60> Rpath;         // path of the reply area
    std::uint8_t Btype;        // message base type of the scanned area
    std::uint8_t Rtype;        // message base type of the reply area
    PString<8> _Sname;         // not carried by the text
    PString<8> _SRname;        // not carried by the text
    PString<8> Template;
    std::uint8_t Inactive;
    std::uint8_t MaxFilesInReply;
    FileAreaMask FileAreas;    // BBS file areas searched
    std::uint8_t Extra[103];   // reserved, carried unchanged
};

struct AreaMgrIdx {
    PString<55> Comment;
    std::uint16_t Offset;      // record number in AREAS.FIX
};

#pragma pack(pop)

static_assert(sizeof(AreaMgrRec) == 8400);
static_assert(offsetof(AreaMgrRec, Comment) == 0);
static_assert(offsetof(AreaMgrRec, Name) == 56);
static_assert(offsetof(AreaMgrRec, RName) == 97);
static_assert(offsetof(AreaMgrRec, Origin) == 138);
static_assert(offsetof(AreaMgrRec, Board) == 139);
static_assert(offsetof(AreaMgrRec, RBoard) == 141);
static_assert(offsetof(AreaMgrRec, Aka) == 143);
static_assert(offsetof(AreaMgrRec, Path) == 144);
static_assert(offsetof(AreaMgrRec, Rpath) == 205);
static_assert(offsetof(AreaMgrRec, Btype) == 266);
static_assert(offsetof(AreaMgrRec, Rtype) == 267);
static_assert(offsetof(AreaMgrRec, _Sname) == 268);
static_assert(offsetof(AreaMgrRec, _SRname) == 277);
static_assert(offsetof(AreaMgrRec, Template) == 286);
static_assert(offsetof(AreaMgrRec, Inactive) == 295);
static_assert(offsetof(AreaMgrRec, MaxFilesInReply) == 296);
static_assert(offsetof(AreaMgrRec, FileAreas) == 297);
static_assert(offsetof(AreaMgrRec, Extra) == 8297);

static_assert(sizeof(AreaMgrIdx) == 58);
static_assert(offsetof(AreaMgrIdx, Comment) == 0);
static_assert(offsetof(AreaMgrIdx, Offset) == 56);

// Names of the message base types, by number.
extern const char* const MessageBaseTypeKeys[11];
