// The "Magic filename" section: one block per magic filename of
// MGICFILE.FIX, in the order of MGICFILE.IDX. Which keys a block carries
// depends on its type.
#include "sections/databases/magic.h"

#include <array>
#include <cstring>
#include <string>
#include <string_view>

#include "driver/database.h"
#include "driver/dispatch.h"
#include "driver/keytable.h"
#include "driver/line_reader.h"
#include "driver/run.h"
#include "driver/support.h"
#include "driver/text_out.h"
#include "sections/databases/dayset.h"
#include "sections/sections.h"

namespace {

constexpr int kMagicTitle = 34;  // "Magic filename" in SectionKeys

const char* const Magic_file_typeKeys[] = {
    "None",        "AdoptFile",  "ExecCommand", "ForwardTo",    "MoveToArea", "NoForward",
    "OtherPath",   "UpdateAlias", "CopyFile",   "KeepNum",      "HatchNew",   "PickUpFile",
    "UnpackFile",  "PassThruFile", "DeleteFile", "ServiceReq",
};
const char* const New_taskKeys[] = {"None", "Foreground", "Background"};

// "Keep #" counts files to keep, -1 to 99: below -1 keeps none.
long long KeepNumRule(long long v) { return v < -1 ? 0 : v > 99 ? 99 : v; }

// Every key a block can carry. "File mask" and "Password" (the service
// password, stored in the same field) start a record; "Export System" and
// "Days" have codecs of their own, below.
enum MagicKey {
    kType, kAlias, kPassword, kCommand, kFromArea, kToArea, kExportSystem,
    kDirectory, kKeepNum, kDays, kFileMask, kNewTask, kExtra, kEnd
};
constexpr KeyDef Magic_fileKeys[] = {
    Option("Type", FIELD(MagicFileMgrRec, Attrib), Magic_file_typeKeys),
    Quoted("Alias", FIELD(MagicFileMgrRec, FromArea), kUpper),
    Quoted("Password", FIELD(MagicFileMgrRec, FileMask)),
    Quoted("Command", FIELD(MagicFileMgrRec, Command)),
    Quoted("From area", FIELD(MagicFileMgrRec, FromArea), kUpper),
    Quoted("To area", FIELD(MagicFileMgrRec, ToArea), kUpper),
    {"Export System", Codec::Ignore, FIELD(MagicFileMgrRec, Export)},
    Quoted("Directory", FIELD(MagicFileMgrRec, Directory), kValidatePath),
    NumberRule("Keep #", FIELD(MagicFileMgrRec, KeepNum), KeepNumRule, kSigned),
    {"Days", Codec::Ignore, FIELD(MagicFileMgrRec, Days)},
    Quoted("File mask", FIELD(MagicFileMgrRec, FileMask)),
    Option("New task", FIELD(MagicFileMgrRec, NewTask), New_taskKeys),
    Hex("Extra", FIELD(MagicFileMgrRec, Extra)),
};
static_assert(std::size(Magic_fileKeys) == kEnd);
static_assert(std::string_view(Magic_fileKeys[kExportSystem].key) == "Export System");
static_assert(std::string_view(Magic_fileKeys[kDays].key) == "Days");
static_assert(std::string_view(Magic_fileKeys[kExtra].key) == "Extra");
const KeyTable kMagic(Magic_fileKeys);

MagicKey KeyOf(const KeyDef* d) { return static_cast<MagicKey>(kMagic.indexOf(d)); }

// The keys of each type's block, in the order they are written; every block
// ends with "Extra". A service request keeps its password in the mask field
// and its alias in the source area field; a pick-up has no source area.
using Shape = std::array<MagicKey, 6>;
constexpr Shape kPlain = {kFileMask, kFromArea, kType, kEnd};
const Shape kShapes[] = {
    kPlain,                                                  //  0 None
    {kFileMask, kFromArea, kType, kToArea, kEnd},            //  1 AdoptFile
    {kFileMask, kFromArea, kType, kCommand, kNewTask, kEnd}, //  2 ExecCommand
    {kFileMask, kFromArea, kType, kExportSystem, kEnd},      //  3 ForwardTo
    {kFileMask, kFromArea, kType, kToArea, kEnd},            //  4 MoveToArea
    kPlain,                                                  //  5 NoForward
    {kFileMask, kFromArea, kType, kDirectory, kEnd},         //  6 OtherPath
    kPlain,                                                  //  7 UpdateAlias
    {kFileMask, kFromArea, kType, kDirectory, kEnd},         //  8 CopyFile
    {kFileMask, kFromArea, kType, kKeepNum, kEnd},           //  9 KeepNum
    {kFileMask, kFromArea, kType, kDays, kEnd},              // 10 HatchNew
    {kFileMask, kType, kDirectory, kExportSystem, kEnd},     // 11 PickUpFile
    {kFileMask, kFromArea, kType, kDirectory, kEnd},         // 12 UnpackFile
    kPlain,                                                  // 13 PassThruFile
    kPlain,                                                  // 14 DeleteFile
    {kPassword, kAlias, kCommand, kType, kDirectory, kEnd},  // 15 ServiceReq
};
static_assert(std::size(kShapes) == std::size(Magic_file_typeKeys));

// Of the status letters of a magic filename's export systems only the
// message status counts.
constexpr std::uint8_t kMailStatusMask = 0x70;

// The export systems in use: the first "Number of systems" entries, empty
// ones left out.
void WriteExportSystems(Run& run, TextOut& out, const MagicFileMgrRec& rec) {
    out.line(";{Begin export systems}");
    const int n = run.stAF_CFG.FEnumSystems;
    for (int i = 0; i < n && i < kMaxExportSystems; ++i)
        if (rec.Export[i].Address.Zone != 0) ExportSystemOut(out, rec.Export[i]);
    out.line(";{End export systems}");
}

}  // namespace

int MagicOut(Run& run) {
    run.section = SectionKeys[kMagicTitle];  // names the section in what is reported
    DbReader db(run, "MGICFILE", sizeof(MagicMGRidx));
    if (db.open() != DbReader::State::Open) return 1;

    TextOut& out = *run.fpOutput;
    char title[64];
    out.line(TitleLine(kMagicTitle, TitleForm::Plain, title));

    MagicMGRidx stMF_IDX;
    MagicFileMgrRec stMF_REC;
    while (db.nextIndex(&stMF_IDX)) {
        if (!db.readRecord(stMF_IDX.Offset, sizeof stMF_REC, &stMF_REC, sizeof stMF_REC)) continue;
        // A type the table does not know is written like type 0.
        const std::size_t type = stMF_REC.Attrib < std::size(kShapes) ? stMF_REC.Attrib : 0;
        for (MagicKey k : kShapes[type]) {
            if (k == kEnd) break;
            if (k == kExportSystem)
                WriteExportSystems(run, out, stMF_REC);
            else if (k == kDays)
                PutKey(out, Magic_fileKeys[k].key, DaySetText(stMF_REC.Days));
            else
                WriteKey(run, out, Magic_fileKeys[k], &stMF_REC);
        }
        WriteKey(run, out, Magic_fileKeys[kExtra], &stMF_REC);
        out.line("");
    }
    return 0;
}

int MagicIn(Run& run) {
    LineReader& in = *run.fpInput;
    DbWriter db(run, "MGICFILE", sizeof(MagicFileMgrRec));
    if (!db.create()) {
        in.SkipSection();
        return 2;
    }
    // The index entry of a record; made as each record is appended.
    const auto makeEntry = [](const std::uint8_t* rec, std::uint32_t recno, MagicMGRidx& e) {
        std::memcpy(&e.FileMask, rec + offsetof(MagicFileMgrRec, FileMask), sizeof e.FileMask);
        if (e.FileMask.view().empty()) return false;
        e.Attrib = rec[offsetof(MagicFileMgrRec, Attrib)];
        e.Offset = static_cast<std::uint16_t>(recno);
        return true;
    };
    db.indexOnAppend<MagicMGRidx>(makeEntry);

    MagicFileMgrRec stMF_REC;
    std::memset(&stMF_REC, 0, sizeof stMF_REC);
    bool started = false;
    int systems = 0;  // export systems of the record so far
    KeyState hex(kMagic);

    for (; !in.atTitle(); in.GetLine()) {
        const KeyDef* d = kMagic.find(in.szKey);
        if (!d) {
            run.warn(in.szKey + ": unknown key, ignored");
            continue;
        }
        const MagicKey k = KeyOf(d);
        if (k == kFileMask || k == kPassword) {
            if (started && !db.append(&stMF_REC)) {
                in.SkipSection();
                return 3;
            }
            std::memset(&stMF_REC, 0, sizeof stMF_REC);
            started = true;
            systems = 0;
            hex.reset();
        } else if (!started) {
            run.warn(in.szKey + ": before the first File mask or Password line, ignored");
            continue;
        }
        switch (k) {
        case kDays:
            stMF_REC.Days = ReadDaySet(in.szOption);
            break;
        case kExportSystem:
            // Each record's systems fill its entries from the first, in text order.
            if (systems < kMaxExportSystems)
                ExportSystemIn(stMF_REC.Export[systems++], in.szOption, kMailStatusMask);
            else
                run.warn(in.szKey + ": more than 255 export systems, ignored");
            break;
        default:
            if (ApplyKey(run, kMagic, *d, &stMF_REC, hex) == Applied::BadPath) {
                db.abandon(in.lineNo(), d->key + std::string(": ") +
                                            std::string(stMF_REC.Directory.view()) + " does not exist" + run.pathHint);
                in.SkipSection();
                return 3;
            }
        }
    }
    if (started && !db.append(&stMF_REC)) return 3;

    // The index lists every record with a mask by its mask, byte order
    // (letter case counts); equal masks keep the order of the record file.
    const bool ok = db.finish<MagicMGRidx>(
        makeEntry,
        [](const MagicMGRidx& a, const MagicMGRidx& b) {
            return PascalLess(&a.FileMask, decltype(a.FileMask)::capacity, &b.FileMask,
                              decltype(b.FileMask)::capacity);
        });
    return ok ? 0 : 3;
}
