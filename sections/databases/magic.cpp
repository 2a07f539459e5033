// The "Magic filename" section: one block per magic filename of
// MGICFILE.FIX, in the order of MGICFILE.IDX. Which keys a block carries
// depends on its type.
#include "sections/databases/magic.h"

#include <array>
#include <cstring>
#include <string_view>
#include <vector>

#include "sections/database.h"
#include "text/keytable.h"
#include "text/support.h"
#include "sections/databases/dayset.h"
#include "sections/databases/shared_keys.h"

extern const char kMagicTitle[] = "Magic filename";

namespace {

const char* const Magic_file_typeKeys[] = {
    "None",        "AdoptFile",  "ExecCommand", "ForwardTo",    "MoveToArea", "NoForward",
    "OtherPath",   "UpdateAlias", "CopyFile",   "KeepNum",      "HatchNew",   "PickUpFile",
    "UnpackFile",  "PassThruFile", "DeleteFile", "ServiceReq",
};
const char* const New_taskKeys[] = {"None", "Foreground", "Background"};

// "Keep #" counts files to keep, -1 to 99: below -1 keeps none.
long long KeepNumRule(long long v) { return v < -1 ? 0 : v > 99 ? 99 : v; }

// Of the status letters of a magic filename's export systems only the
// message status counts; a record holds all 255.
constexpr ExportSystemsCodec kMagicExport(kMaxExportSystems, 0x70);

// Every key a block can carry. "File mask" and "Password" (the service
// password, stored in the same field) start a record.
constexpr KeyDef Magic_fileKeys[] = {
    Option("Type", FIELD(MagicFileMgrRec, Attrib), Magic_file_typeKeys),
    Quoted("Alias", FIELD(MagicFileMgrRec, FromArea), kUpper),
    Quoted("Password", FIELD(MagicFileMgrRec, FileMask), kStartsRecord),
    Quoted("Command", FIELD(MagicFileMgrRec, Command)),
    Quoted("From area", FIELD(MagicFileMgrRec, FromArea), kUpper),
    Quoted("To area", FIELD(MagicFileMgrRec, ToArea), kUpper),
    Comment(";{Begin export systems}"),
    Custom("Export System", FIELD(MagicFileMgrRec, Export), kMagicExport),
    Comment(";{End export systems}"),
    Quoted("Directory", FIELD(MagicFileMgrRec, Directory), kValidatePath),
    NumberRule("Keep #", FIELD(MagicFileMgrRec, KeepNum), KeepNumRule, kSigned),
    Custom("Days", FIELD(MagicFileMgrRec, Days), kDaySetCodec),
    Quoted("File mask", FIELD(MagicFileMgrRec, FileMask), kStartsRecord),
    Option("New task", FIELD(MagicFileMgrRec, NewTask), New_taskKeys),
    Hex("Extra", FIELD(MagicFileMgrRec, Extra)),
};

const KeyTable& MagicTable() {
    static const KeyTable t(Magic_fileKeys);
    return t;
}

// The keys of each type's block, in the order they are written; every block
// ends with "Extra". A service request keeps its password in the mask field
// and its alias in the source area field; a pick-up has no source area.
// "Export System" stands for the export systems between their comment lines.
using Shape = std::array<std::string_view, 5>;
constexpr Shape kPlain = {"File mask", "From area", "Type"};
constexpr Shape kShapes[] = {
    kPlain,                                                      //  0 None
    {"File mask", "From area", "Type", "To area"},               //  1 AdoptFile
    {"File mask", "From area", "Type", "Command", "New task"},   //  2 ExecCommand
    {"File mask", "From area", "Type", "Export System"},         //  3 ForwardTo
    {"File mask", "From area", "Type", "To area"},               //  4 MoveToArea
    kPlain,                                                      //  5 NoForward
    {"File mask", "From area", "Type", "Directory"},             //  6 OtherPath
    kPlain,                                                      //  7 UpdateAlias
    {"File mask", "From area", "Type", "Directory"},             //  8 CopyFile
    {"File mask", "From area", "Type", "Keep #"},                //  9 KeepNum
    {"File mask", "From area", "Type", "Days"},                  // 10 HatchNew
    {"File mask", "Type", "Directory", "Export System"},         // 11 PickUpFile
    {"File mask", "From area", "Type", "Directory"},             // 12 UnpackFile
    kPlain,                                                      // 13 PassThruFile
    kPlain,                                                      // 14 DeleteFile
    {"Password", "Alias", "Command", "Type", "Directory"},       // 15 ServiceReq
};
static_assert(std::size(kShapes) == std::size(Magic_file_typeKeys));

// The entries of each shape, resolved once.
std::vector<std::vector<const KeyDef*>> Layouts() {
    auto entry = [](std::string_view key) {
        for (const KeyDef& d : Magic_fileKeys)
            if (key == d.key) return &d;
        return static_cast<const KeyDef*>(nullptr);
    };
    std::vector<std::vector<const KeyDef*>> layouts;
    for (const Shape& shape : kShapes) {
        std::vector<const KeyDef*>& l = layouts.emplace_back();
        for (std::string_view key : shape) {
            if (key.empty()) break;
            if (key == "Export System") l.push_back(entry(";{Begin export systems}"));
            l.push_back(entry(key));
            if (key == "Export System") l.push_back(entry(";{End export systems}"));
        }
        l.push_back(entry("Extra"));
    }
    return layouts;
}

}  // namespace

const Database<MagicFileMgrRec, MagicMGRidx> kMagicFiles{
    .base = "MGICFILE",
    .title = kMagicTitle,
    .group = "Magic filenames",
    .bit = 4,
    .commitRank = 6,
    .startKey = {"File mask", "Password"},
    .keys = MagicTable,
    // The index lists every record with a mask by its mask, byte order
    // (letter case counts); equal masks keep the order of the record file.
    .entry = [](const MagicFileMgrRec& r, MagicMGRidx& e) {
        if (r.FileMask.view().empty()) return false;
        e.FileMask = r.FileMask;
        e.Attrib = r.Attrib;
        return true;
    },
    .less = ByName<&MagicMGRidx::FileMask>,
    // A type the table does not know is written like type 0.
    .layout = [](const MagicFileMgrRec& r) -> std::span<const KeyDef* const> {
        static const std::vector<std::vector<const KeyDef*>> layouts = Layouts();
        return layouts[r.Attrib < layouts.size() ? r.Attrib : 0];
    },
    .pairKey = KeyOf<&MagicFileMgrRec::FileMask>,
};

void MagicOut(Run& run) { ExportDatabase(run, kMagicFiles); }
void MagicIn(Run& run) { ImportDatabase(run, kMagicFiles); }

extern const DatabaseEntry kMagicDatabase = EntryOf<kMagicFiles>(MagicOut, MagicIn);
