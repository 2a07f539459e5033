// The "File echo" section: FAREAS.FIX / FAREAS.IDX to text and back.
//
// The per-echo keys are one table, whose lines the "Group" section
// (groups.cpp) reuses after its own keys: its records embed a FileMGRrec at
// their start.
#include "sections/databases/fechos.h"

#include <cstring>
#include <string>

#include "sections/database.h"
#include "context/run.h"
#include "text/support.h"
#include "text/text_out.h"
#include "sections/databases/shared_keys.h"
#include "sections/sections.h"

const char* const LongDescKeys[5] = {
    "Normal", "FILE_ID.DIZ/Normal", "LDESC/Normal", "FILE_ID.DIZ/LDESC", "LDESC/FILE_ID.DIZ",
};
const char* const UnitSizeKeys[3] = {"100kb", "1024kb", "File"};
const char* const CostShareModeKeys[3] = {"C/S nodes", "All nodes", "No"};
const char* const ConvertKeys[7] = {"None", "ARC", "ARJ", "LHA", "PAK", "ZIP", "SQZ"};
const char* const DistributionKeys[2] = {"FILEBONE", "Open distribution"};
const char* const HatchingKeys[2] = {"No hatching", "Anyone may hatch"};

extern const char kFileEchoTitle[] = "File echo";

namespace {

// "Keep #": the low 8 bits of the number as a signed byte; -1 (keep all)
// stays, anything else outside 0..99 stores 99.
long long KeepLimit(long long v) {
    const auto b = static_cast<std::int8_t>(static_cast<std::uint8_t>(v & 0xFF));
    if (b == -1) return -1;
    if (b < 0 || b > 99) return 99;
    return b;
}

// "Tag" starts a record. A record without a tag stays in the record file
// but gets no index entry, which the user is told.
class TagCodec final : public KeyCodec {
public:
    constexpr TagCodec() = default;
    void write(Run& run, TextOut& out, const KeyDef& d, const LineKey& key, const void* rec) const override {
        WriteCodec<Codec::Quoted>(run, out, d, key, rec);
    }
    std::string read(Run& run, const KeyDef& d, std::string_view value, void* rec, KeyState&) const override {
        auto* f = static_cast<std::uint8_t*>(rec) + d.off;
        ReadString(run, d.key, value, f, d.size - 1, false);
        if (f[0] == 0) run.warn(std::string(d.key) + ": empty tag; the record gets no index entry");
        return {};
    }
};
constexpr TagCodec kTag;

// "Convert": the six named archivers, then archivers 7 to 10 of the DOS
// archiver table by their extension.
std::string ConvertName(const Run& run, unsigned n) {
    if (n < std::size(ConvertKeys)) return ConvertKeys[n];
    if (n <= 10) return std::string(run.stAF_CFG.ExternalDOS.Archivers[n - 1].Ext.view());
    return "Unknown";
}
constexpr NamedOptionCodec kConvert(ConvertName);

// A file echo record keeps "Number of systems" export systems on disk.
constexpr ExportSystemsCodec kEchoExport(0, 0xFF);
// An address that is none of the system's falls back to aka matching.
constexpr OwnAddressCodec kEchoUseAka("Aka Matching", AkaChoice::AkaMatching, AkaChoice::AkaMatching);

#define F(f) FIELD(FileMGRrec, f)

// The block of one file echo, in the order it is written. A group writes
// the same block from "Desc" on, after its own keys, with the few lines
// that differ for a group replaced (groups.cpp).
const KeyDef EchoKeys[] = {
    Custom("Tag", F(Name), kTag, kStartsRecord),
    Quoted("Desc", F(Comment)),
    Quoted("Dest", F(DestDir)),
    Number("Group", F(Group), 0, 255),
    Bit("Use FDB", F(Attrib), kFmUseFDB),
    Bit("Use FBBS", F(Attrib2), kFm2UseFBBS),
    NumberRule("Keep #", F(KeepLate), KeepLimit, kSigned),
    Custom("Use aka", F(UseAka), kEchoUseAka),
    Quoted("Template", F(Message), kUpper),
    Option("LongDesc", F(LongDesc), LongDescKeys),
    Quoted("Banner", F(Banner), kUpper),
    Number("Max days", F(PurgeAge), 0, 1825),
    Number("Max size", F(PurgeSize), 0, 65535),
    Number("Max file", F(PurgeNum), 0, 16383),
    Comment(";{Cost}"),
    YesNo("Inc cost", F(IncludeRcost)),
    Money("Unit cost", F(UnitCost), 0, 9999999.99),
    Option("Unit size", F(UnitSize), UnitSizeKeys),
    Option("Div cost", F(DivCost), CostShareModeKeys),
    Money("Add %", F(AddPercentage), 0, 5000),
    Comment(";{Advanced}"),
    Custom("Convert", F(Convert), kConvert),
    Bit("Convert all", F(Attrib), kFmConvertAll),
    Bit("Convert inc", F(Attrib2), kFm2ConvertInc),
    Bit("Comp unknown", F(Attrib2), kFm2CompUnknown),
    Bit("Pass through", F(Attrib), kFmPassThrough),
    Bit("Allow replace", F(Attrib), kFmAllowReplace),
    Bit("Announce", F(Attrib), kFmAnnounce),
    Bit("Add FILE_ID", F(Attrib), kFmAddFileId),
    Bit("Virus scan", F(Attrib), kFmVirusScan),
    Bit("Dupe check", F(Attrib), kFmDupeCheck),
    Bit("Visible", F(Attrib), kFmVisible),
    Bit("Tiny SB", F(Attrib), kFmTinySB),
    Bit("No touch", F(Attrib), kFmNoTouch),
    Bit("Security", F(Attrib), kFmSecurity),
    Bit("Send original", F(Attrib), kFmSendOriginal),
    Bit("Add pic specs", F(Attrib), kFmAddPicSpecs),
    Bit("Update magic", F(Attrib), kFmUpdateMagic),
    Bit("Touch AV", F(Attrib), kFmTouchAV),
    Bit("No hold dir", F(Attrib2), kFm2NoHoldDir),
    Comment(";{RAID}"),
    Number("Level", F(Raid.Level), 0, 4096),
    Option("Distribution", F(Raid.Distrobution), DistributionKeys),
    Option("Hatching", F(Raid.Hatching), HatchingKeys),
    YesNo("Return Channel", F(Raid.ReturnChannel)),
    Comment(";{Begin export systems}"),
    Custom("Export System", F(Export), kEchoExport),
    Comment(";{End export systems}"),
    Hex("Extra", F(Extra)),
};

#undef F

const KeyTable& EchoTable() {
    static const KeyTable t(EchoKeys);
    return t;
}

}  // namespace

std::span<const KeyDef> FileEchoBlock() { return EchoKeys; }

const Database<FileMGRrec, FileMGRidx> kFileEchoes{
    .base = "FAREAS",
    .title = kFileEchoTitle,
    .group = "Fileecho areas",
    .bit = 2,
    .commitRank = 2,
    .startKey = {"Tag", nullptr},
    .keys = EchoTable,
    .entry = [](const FileMGRrec& r, FileMGRidx& e) {
        if (r.Name.len == 0) return false;
        e.Name = r.Name;
        e.Group = r.Group;
        return true;
    },
    // By tag, or by group and then tag when "Sort by groups" is set.
    .less = [](const Run& run, const FileMGRidx& a, const FileMGRidx& b) {
        if (run.stAF_CFG.SortByGroup != 0 && a.Group != b.Group) return a.Group < b.Group;
        return ByName<&FileMGRidx::Name>(run, a, b);
    },
    // No file echoes: the title alone.
    .missing = WhenMissing::TitleAlone,
    // "Fileecho options" is read before this section, so the size follows
    // "Number of systems" as this run leaves it.
    .recordSize = [](const KALDURcfg& cfg) { return FileEchoRecordSize(cfg.FEnumSystems); },
    // Kaldur's _FBoard: the record's position in the section.
    .numbered = [](FileMGRrec& r, std::uint32_t n) { r.FBoard = static_cast<std::uint16_t>(n); },
    .recordKey = [](const FileMGRrec& r) { return NameKey(&r.Name, r.Name.capacity); },
};

std::string FileEchoesMisreadUnder(const KALDURcfg& now, const KALDURcfg& was) {
    if (now.FEnumSystems == was.FEnumSystems) return {};
    return "\"Number of systems\" changed from " + std::to_string(was.FEnumSystems) + " to " +
           std::to_string(now.FEnumSystems) + " but the file echoes are not rewritten in this run";
}

void FileEchoOut(Run& run) { ExportDatabase(run, kFileEchoes); }
void FileEchoIn(Run& run) { ImportDatabase(run, kFileEchoes); }

extern const DatabaseEntry kFileEchoDatabase = EntryOf<kFileEchoes>(FileEchoOut, FileEchoIn);
