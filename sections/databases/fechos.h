// The file echo database FAREAS: one FileMGRrec per file echo in
// FAREAS.FIX, listed by tag (or by group, then tag) in FAREAS.IDX.
//
// The per-echo keys are described once (FileEchoBlock, in fechos.cpp) and
// shared with the group database, whose records embed a whole FileMGRrec
// (sections/databases/groups.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "text/keytable.h"
#include "formats/types.h"

struct KALDURcfg;

struct Run;

#pragma pack(push, 1)

struct RaidRec {
    std::uint16_t Level;           // 0..4096
    std::uint8_t Distrobution;     // DistributionKeys
    std::uint8_t Hatching;         // HatchingKeys
    std::uint8_t ReturnChannel;    // flag
};

struct FileMGRrec {
    PString<40> Name;              // the tag; the index key
    PString<12> Message;           // template file name
    PString<55> Comment;           // description
    std::uint8_t Group;
    std::uint16_t Attrib;          // flag bits, one key each
    std::int8_t KeepLate;          // files to keep: -1 or 0..99
    std::uint8_t Convert;          // 0 none, 1..10 archiver number
    std::uint8_t UplinkNum;        // groups: 0 anybody, n the n-th uplink
    PString<60> DestDir;
    std::uint16_t TotalFiles;      // statistics, not carried by the text
    std::uint16_t TotalKb;
    std::uint8_t Byear;
    std::uint8_t Bmonth;
    std::uint16_t FBoard;          // Kaldur's _FBoard: the record's position in the section
    std::int8_t UseAka;            // -1 aka matching, 0..40 index into the address table
    std::uint8_t LongDesc;         // LongDescKeys
    PString<8> Banner;
    Real6 UnitCost;
    std::uint8_t UnitSize;         // UnitSizeKeys
    std::uint8_t DivCost;          // CostShareModeKeys
    Real6 AddPercentage;
    std::uint8_t IncludeRcost;     // flag
    std::uint16_t Attrib2;         // flag bits; bits 1, 5 and 8..15 carried by no key
    std::uint16_t PurgeSize;
    std::uint16_t PurgeNum;        // 0..16383
    std::uint16_t PurgeAge;        // days, 0..1825
    std::uint16_t BBSmask;         // groups only
    RaidRec Raid;
    std::uint8_t Extra[14];        // reserved, carried as a hex blob
    ExportEntry Export[kMaxExportSystems];
};

struct FileMGRidx {
    PString<40> Name;              // copy of the record's Name
    std::uint8_t Group;            // copy of the record's Group
    std::uint16_t Offset;          // record number in FAREAS.FIX
};

#pragma pack(pop)

static_assert(sizeof(RaidRec) == 5);
static_assert(offsetof(RaidRec, Level) == 0);
static_assert(offsetof(RaidRec, Distrobution) == 2);
static_assert(offsetof(RaidRec, Hatching) == 3);
static_assert(offsetof(RaidRec, ReturnChannel) == 4);

static_assert(sizeof(FileMGRrec) == 2535);
static_assert(offsetof(FileMGRrec, Name) == 0);
static_assert(offsetof(FileMGRrec, Message) == 41);
static_assert(offsetof(FileMGRrec, Comment) == 54);
static_assert(offsetof(FileMGRrec, Group) == 110);
static_assert(offsetof(FileMGRrec, Attrib) == 111);
static_assert(offsetof(FileMGRrec, KeepLate) == 113);
static_assert(offsetof(FileMGRrec, Convert) == 114);
static_assert(offsetof(FileMGRrec, UplinkNum) == 115);
static_assert(offsetof(FileMGRrec, DestDir) == 116);
static_assert(offsetof(FileMGRrec, TotalFiles) == 177);
static_assert(offsetof(FileMGRrec, TotalKb) == 179);
static_assert(offsetof(FileMGRrec, Byear) == 181);
static_assert(offsetof(FileMGRrec, Bmonth) == 182);
static_assert(offsetof(FileMGRrec, FBoard) == 183);
static_assert(offsetof(FileMGRrec, UseAka) == 185);
static_assert(offsetof(FileMGRrec, LongDesc) == 186);
static_assert(offsetof(FileMGRrec, Banner) == 187);
static_assert(offsetof(FileMGRrec, UnitCost) == 196);
static_assert(offsetof(FileMGRrec, UnitSize) == 202);
static_assert(offsetof(FileMGRrec, DivCost) == 203);
static_assert(offsetof(FileMGRrec, AddPercentage) == 204);
static_assert(offsetof(FileMGRrec, IncludeRcost) == 210);
static_assert(offsetof(FileMGRrec, Attrib2) == 211);
static_assert(offsetof(FileMGRrec, PurgeSize) == 213);
static_assert(offsetof(FileMGRrec, PurgeNum) == 215);
static_assert(offsetof(FileMGRrec, PurgeAge) == 217);
static_assert(offsetof(FileMGRrec, BBSmask) == 219);
static_assert(offsetof(FileMGRrec, Raid) == 221);
static_assert(offsetof(FileMGRrec, Raid.Level) == 221);
static_assert(offsetof(FileMGRrec, Raid.Distrobution) == 223);
static_assert(offsetof(FileMGRrec, Raid.Hatching) == 224);
static_assert(offsetof(FileMGRrec, Raid.ReturnChannel) == 225);
static_assert(offsetof(FileMGRrec, Extra) == 226);
static_assert(offsetof(FileMGRrec, Export) == 240);

static_assert(sizeof(FileMGRidx) == 44);
static_assert(offsetof(FileMGRidx, Name) == 0);
static_assert(offsetof(FileMGRidx, Group) == 41);
static_assert(offsetof(FileMGRidx, Offset) == 42);

// Attrib bits.
enum : std::uint16_t {
    kFmAnnounce = 0x0001, kFmAllowReplace = 0x0002, kFmConvertAll = 0x0004, kFmPassThrough = 0x0008,
    kFmDupeCheck = 0x0010, kFmAddFileId = 0x0020, kFmVisible = 0x0040, kFmTinySB = 0x0080,
    kFmSecurity = 0x0100, kFmNoTouch = 0x0200, kFmSendOriginal = 0x0400, kFmAddPicSpecs = 0x0800,
    kFmVirusScan = 0x1000, kFmUpdateMagic = 0x2000, kFmUseFDB = 0x4000, kFmTouchAV = 0x8000,
};
// Attrib2 bits; Unique and Add BBS are keys of groups only.
enum : std::uint16_t {
    kFm2Unique = 0x0001, kFm2ConvertInc = 0x0004, kFm2CompUnknown = 0x0008, kFm2AddBBS = 0x0010,
    kFm2UseFBBS = 0x0040, kFm2NoHoldDir = 0x0080,
};

// On disk a file echo record keeps only the first "Number of systems"
// export systems.
inline constexpr std::size_t kFileMGRrecBase = offsetof(FileMGRrec, Export);
constexpr std::size_t FileEchoRecordSize(std::uint8_t FEnumSystems) {
    return kFileMGRrecBase + sizeof(ExportEntry) * FEnumSystems;
}

// What sizes the file echo records, as messages name it.
inline constexpr char kFileEchoesSizedBy[] = "\"Number of systems\"";
// Why SETUP.FIX `now` may not replace `was` while FAREAS.FIX stays as it is:
// its records would be read at another size. Empty when it may.
std::string FileEchoesMisreadUnder(const KALDURcfg& now, const KALDURcfg& was);

// The option name tables of the per-echo keys.
extern const char* const LongDescKeys[5];
extern const char* const UnitSizeKeys[3];
extern const char* const CostShareModeKeys[3];
extern const char* const ConvertKeys[7];
extern const char* const DistributionKeys[2];
extern const char* const HatchingKeys[2];

// The lines of a file echo's block, in the order they are written; the
// group section reads and writes the same lines after its own keys.
std::span<const KeyDef> FileEchoBlock();
