// "New file report": every record of REPORTS.FIX, one block of lines each.
//
// The message-base location keys ("Name", "Board", "Echo tag") are written
// only for the formats that use them; the reader takes any of them in any
// block.
#include "sections/databases/nfreport.h"

#include <cstring>

#include "sections/database.h"
#include "text/keytable.h"
#include "text/support.h"
#include "sections/databases/filefind.h"  // MessageBaseTypeKeys
#include "sections/databases/shared_keys.h"

extern const char kNewFileReportTitle[] = "New file report";

namespace {

constexpr ExportSystemsCodec kReportExport(kMaxExportSystems, 0xFF);

// "Groups" starts a record.
constexpr KeyDef New_file_reportsKeys[] = {
    Groups("Groups", FIELD(ReportsMgrRec, Groups), kStartsRecord),
    Option("Format", FIELD(ReportsMgrRec, MsgType), MessageBaseTypeKeys),
    Quoted("Name", FIELD(ReportsMgrRec, Path), kValidatePath),
    Number("Board", FIELD(ReportsMgrRec, Board), 0, 0, kNoLimit),
    Quoted("Echo tag", FIELD(ReportsMgrRec, Name), kUpper),
    Custom("Use Aka", FIELD(ReportsMgrRec, Aka), kOwnAddressOrMain),
    Custom("Origin", FIELD(ReportsMgrRec, Origin), kOriginCodec),
    Quoted("Template", FIELD(ReportsMgrRec, Template), kUpper),
    Quoted("From", FIELD(ReportsMgrRec, From)),
    Quoted("To", FIELD(ReportsMgrRec, Too)),
    Quoted("Subject", FIELD(ReportsMgrRec, Subject)),
    YesNo("Inactive", FIELD(ReportsMgrRec, Inactive)),
    Comment(";{Begin export systems}"),
    Custom("Export System", FIELD(ReportsMgrRec, Export), kReportExport),
    Comment(";{End export systems}"),
    Hex("ExtraA", FIELD(ReportsMgrRec, Extra1)),
    Hex("ExtraB", FIELD(ReportsMgrRec, Extra2)),
};

const KeyTable& ReportTable() {
    static const KeyTable t(New_file_reportsKeys);
    return t;
}

}  // namespace

const Database<ReportsMgrRec, ReportsMgrIdx> kReports{
    .base = "REPORTS",
    .title = kNewFileReportTitle,
    .group = "New file reports",
    .bit = 6,
    .commitRank = 7,
    .startKey = {"Groups", nullptr},
    .keys = ReportTable,
    .entry = [](const ReportsMgrRec& r, ReportsMgrIdx& e) {
        e.Group = r.Groups;
        e.Inactive = r.Inactive;
        return true;
    },
    // Which location keys a message base type uses.
    .shown = [](const ReportsMgrRec& r, const KeyDef& d) {
        const unsigned format = r.MsgType;
        switch (d.off) {
        case offsetof(ReportsMgrRec, Path): return format == 4 || format == 5 || format == 6;   // Squish, Jam, PCBoard
        case offsetof(ReportsMgrRec, Board): return format == 0 || format == 3 || format == 7;  // Hudson, EzyCom, GoldBase
        case offsetof(ReportsMgrRec, Name): return format == 1 || format == 4;                  // Pkt, Squish
        default: return true;
        }
    },
};

void NewFileReportsOut(Run& run) { ExportDatabase(run, kReports); }
void NewFileReportsIn(Run& run) { ImportDatabase(run, kReports); }

extern const DatabaseEntry kReportDatabase = EntryOf<kReports>(NewFileReportsOut, NewFileReportsIn);
