// "New file report": every record of REPORTS.FIX, one block of lines each.
//
// The keys of a block are one table that drives both directions. Three keys
// are handled beside it, because their values are not a field's plain codec:
// "Use Aka" names an entry of the address table by its address, "Origin"
// writes the text of the origin line it points at, and "Export system" fills
// the record's export systems one line at a time. The message-base location
// keys ("Name", "Board", "Echo tag") are written only for the formats that
// use them; the reader takes any of them in any block.
#include "sections/databases/nfreport.h"

#include <cstring>
#include <string>

#include "driver/database.h"
#include "driver/dispatch.h"
#include "driver/keytable.h"
#include "driver/line_reader.h"
#include "driver/run.h"
#include "driver/support.h"
#include "driver/text_out.h"
#include "sections/databases/filefind.h"  // MessageBaseTypeKeys
#include "sections/sections.h"

namespace {

constexpr KeyDef New_file_reportsKeys[] = {
    Groups("Groups", FIELD(ReportsMgrRec, Groups)),
    Option("Format", FIELD(ReportsMgrRec, MsgType), MessageBaseTypeKeys),
    Quoted("Name", FIELD(ReportsMgrRec, Path), kValidatePath),
    Number("Board", FIELD(ReportsMgrRec, Board), 0, 0, kNoLimit),
    Quoted("Echo tag", FIELD(ReportsMgrRec, Name), kUpper),
    Ignore("Use Aka"),          // by hand: ReadAka / AkaText
    Ignore("Origin"),           // by hand: the number, then the origin line
    Quoted("Template", FIELD(ReportsMgrRec, Template), kUpper),
    Quoted("From", FIELD(ReportsMgrRec, From)),
    Quoted("To", FIELD(ReportsMgrRec, Too)),
    Quoted("Subject", FIELD(ReportsMgrRec, Subject)),
    YesNo("Inactive", FIELD(ReportsMgrRec, Inactive)),
    Comment(";{Begin export systems}"),
    Ignore("Export system"),    // by hand: one entry of Export per line
    Comment(";{End export systems}"),
    Hex("ExtraA", FIELD(ReportsMgrRec, Extra1)),
    Hex("ExtraB", FIELD(ReportsMgrRec, Extra2)),
};

// Positions of the keys that the code below treats apart.
enum : std::size_t { kGroups = 0, kFormat, kName, kBoard, kEchoTag, kUseAka, kOrigin, kExport = 13 };
static_assert(std::string_view(New_file_reportsKeys[kName].key) == "Name");
static_assert(std::string_view(New_file_reportsKeys[kEchoTag].key) == "Echo tag");
static_assert(std::string_view(New_file_reportsKeys[kUseAka].key) == "Use Aka");
static_assert(std::string_view(New_file_reportsKeys[kOrigin].key) == "Origin");
static_assert(std::string_view(New_file_reportsKeys[kExport].key) == "Export system");

const KeyTable kReports(New_file_reportsKeys);

constexpr int kTitle = 36;  // "New file report" in SectionKeys
constexpr std::size_t kAddressTable = sizeof(KALDURcfg::Aka) / sizeof(NetAddress);

// Which location keys a message base type uses.
bool Carries(std::size_t key, unsigned format) {
    switch (key) {
    case kName: return format == 4 || format == 5 || format == 6;     // Squish, Jam, PCBoard
    case kBoard: return format == 0 || format == 3 || format == 7;    // Hudson, EzyCom, GoldBase
    case kEchoTag: return format == 1 || format == 4;                 // Pkt, Squish
    default: return true;
    }
}

// The address of table entry n; an entry outside the table has none.
std::string AkaText(const Run& run, unsigned n) {
    return n < kAddressTable ? OutputAddress(run.stAF_CFG.Aka[n]) : std::string();
}

std::string OriginText(const Run& run, unsigned n) {
    std::string text = "(" + std::to_string(n) + ") ";
    if (n == 0) return text + "Random Origin Line";
    if (n <= 20) return text + std::string(run.stAF_CFG.Origin[n - 1].view());
    return text + "Unknown";
}

// The table entry whose address the value names: the main address and every
// AKA, 1 to 40, are searched; the first equal entry wins. An empty value is
// the main address; an address the table lacks falls back to it, with a warning.
std::uint8_t ReadAka(Run& run, std::string_view value) {
    if (value.empty()) return 0;
    NetAddress a;
    ReadAddress(a, value);
    if (int i = FindAka(run.stAF_CFG, a); i >= 0) return static_cast<std::uint8_t>(i);
    run.warn("Use Aka: " + std::string(value) + " is not an address of this system; the main address is used");
    return 0;
}

}  // namespace

int NewFileReportsOut(Run& run) {
    run.section = SectionKeys[kTitle];  // names the section in what is reported
    DbReader db(run, "REPORTS", sizeof(ReportsMgrIdx));
    if (db.open() != DbReader::State::Open) return 1;

    TextOut& out = *run.fpOutput;
    char title[64];
    out.line(TitleLine(kTitle, TitleForm::Plain, title));

    const unsigned systems = run.stAF_CFG.FEnumSystems;
    ReportsMgrIdx stRM_IDX;
    ReportsMgrRec stRM_REC;
    while (db.nextIndex(&stRM_IDX)) {
        if (!db.readRecord(stRM_IDX.Offset, sizeof stRM_REC, &stRM_REC, sizeof stRM_REC)) continue;
        for (const KeyDef& d : kReports.defs()) {
            const std::size_t k = kReports.indexOf(&d);
            switch (k) {
            case kUseAka: PutKey(out, d.key, AkaText(run, stRM_REC.Aka)); break;
            case kOrigin: PutKey(out, d.key, OriginText(run, stRM_REC.Origin)); break;
            case kExport:
                for (unsigned i = 0; i < systems && i < kMaxExportSystems; ++i)
                    if (stRM_REC.Export[i].Address.Zone != 0) ExportSystemOut(out, stRM_REC.Export[i]);
                break;
            default:
                if (Carries(k, stRM_REC.MsgType)) WriteKey(run, out, d, &stRM_REC);
            }
        }
        out.line("");
    }
    return 0;
}

int NewFileReportsIn(Run& run) {
    LineReader& in = *run.fpInput;
    DbWriter db(run, "REPORTS", sizeof(ReportsMgrRec));
    if (!db.create()) {
        in.SkipSection();
        return 2;
    }
    // The index entry of a record; made as each record is appended.
    const auto makeEntry = [](const std::uint8_t* rec, std::uint32_t recno, ReportsMgrIdx& e) {
        std::memcpy(&e.Group, rec + offsetof(ReportsMgrRec, Groups), sizeof e.Group);
        e.Inactive = rec[offsetof(ReportsMgrRec, Inactive)];
        e.Offset = static_cast<std::uint16_t>(recno);
        return true;
    };
    db.indexOnAppend<ReportsMgrIdx>(makeEntry);
    db.usesAka = true;

    ReportsMgrRec stRM_REC;
    std::memset(&stRM_REC, 0, sizeof stRM_REC);
    bool started = false;
    std::size_t systems = 0;  // export systems of the record so far
    KeyState hex(kReports);

    for (; !in.atTitle(); in.GetLine()) {
        const KeyDef* d = kReports.find(in.szKey);
        if (!d) {
            run.warn(in.szKey + ": unknown key, ignored");
            continue;
        }
        const std::size_t k = kReports.indexOf(d);
        if (k == kGroups) {
            if (started && !db.append(&stRM_REC)) {
                in.SkipSection();
                return 3;
            }
            std::memset(&stRM_REC, 0, sizeof stRM_REC);
            started = true;
            systems = 0;
            hex.reset();
        } else if (!started) {
            // Nothing to store it in: a block starts with its "Groups" line.
            run.warn(in.szKey + ": before the first Groups line, ignored");
            continue;
        }

        switch (k) {
        case kUseAka: stRM_REC.Aka = ReadAka(run, in.szOption); break;
        case kOrigin: stRM_REC.Origin = static_cast<std::uint8_t>(get_paren_option(in.szOption)); break;
        case kExport:
            if (systems < kMaxExportSystems)
                ExportSystemIn(stRM_REC.Export[systems++], in.szOption, 0xFF);
            else
                run.warn(in.szKey + ": more than 255 export systems, ignored");
            break;
        default:
            if (ApplyKey(run, kReports, *d, &stRM_REC, hex) == Applied::BadPath) {
                db.abandon(in.lineNo(), "Name: " + std::string(stRM_REC.Path.view()) + " does not exist");
                in.SkipSection();
                return 3;
            }
        }
    }
    if (started && !db.append(&stRM_REC)) return 3;

    const bool done = db.finish<ReportsMgrIdx>(
        makeEntry,
        {});
    return done ? 0 : 3;
}
