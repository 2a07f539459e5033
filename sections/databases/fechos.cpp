// The "File echo" section: FAREAS.FIX / FAREAS.IDX to text and back.
//
// The per-echo keys are one table, shared with the "Group" section
// (groups.cpp), whose records embed a FileMGRrec at their start.
#include "sections/databases/fechos.h"

#include <cstring>
#include <memory>
#include <string>

#include "driver/database.h"
#include "driver/dispatch.h"
#include "driver/line_reader.h"
#include "driver/run.h"
#include "driver/support.h"
#include "driver/text_out.h"
#include "sections/sections.h"

const char* const LongDescKeys[5] = {
    "Normal", "FILE_ID.DIZ/Normal", "LDESC/Normal", "FILE_ID.DIZ/LDESC", "LDESC/FILE_ID.DIZ",
};
const char* const UnitSizeKeys[3] = {"100kb", "1024kb", "File"};
const char* const CostShareModeKeys[3] = {"C/S nodes", "All nodes", "No"};
const char* const ConvertKeys[7] = {"None", "ARC", "ARJ", "LHA", "PAK", "ZIP", "SQZ"};
const char* const DistributionKeys[2] = {"FILEBONE", "Open distribution"};
const char* const HatchingKeys[2] = {"No hatching", "Anyone may hatch"};

namespace echo_keys {
namespace {

const char* const* const K = Fileecho_configurationKeys;

// "Keep #": the low 8 bits of the number as a signed byte; -1 (keep all)
// stays, anything else outside 0..99 stores 99.
long long KeepLimit(long long v) {
    const auto b = static_cast<std::int8_t>(static_cast<std::uint8_t>(v & 0xFF));
    if (b == -1) return -1;
    if (b < 0 || b > 99) return 99;
    return b;
}

#define F(f) FIELD(FileMGRrec, f)

// The block of one file echo, in the order it is written. A group writes
// the same block from "Desc" on, after its own keys (groups.cpp). How the
// shared keys differ in a group section:
//   - "Tag" is not a key of groups (ignored there); "Group" is the group's
//     own key, which starts a record and stores its low 8 bits unlimited;
//   - "Use aka": an empty value leaves the fresh record's 0 (the main
//     address) instead of -1, and an address that is none of the system's
//     addresses abandons the section instead of falling back to aka matching;
//   - "Extra": a pair that is not two hex digits abandons the section;
//   - "Export System": up to 255 per record are kept (a group record holds
//     them all on disk), not just "Number of systems";
//   - a key that is no name of the table is ignored instead of abandoning
//     the section.
const KeyDef EchoKeys[] = {
    Quoted(K[21], F(Name)),                                  // Tag
    Quoted(K[22], F(Comment)),                               // Desc
    Quoted(K[23], F(DestDir)),                               // Dest
    Number(K[24], F(Group), 0, 255),                         // Group
    Bit(K[25], F(Attrib), kFmUseFDB),                        // Use FDB
    Bit(K[26], F(Attrib2), kFm2UseFBBS),                     // Use FBBS
    NumberRule(K[27], F(KeepLate), KeepLimit, kSigned),      // Keep #
    Number(K[28], F(UseAka), -1, 40, kSigned),               // Use aka (quirk)
    Quoted(K[29], F(Message), kUpper),                       // Template
    Option(K[30], F(LongDesc), LongDescKeys),                // LongDesc
    Quoted(K[31], F(Banner), kUpper),                        // Banner
    Number(K[55], F(PurgeAge), 0, 1825),                     // Max days
    Number(K[56], F(PurgeSize), 0, 65535),                   // Max size
    Number(K[57], F(PurgeNum), 0, 16383),                    // Max file
    Comment(";{Cost}"),
    YesNo(K[50], F(IncludeRcost)),                           // Inc cost
    Money(K[51], F(UnitCost), 0, 9999999.99),                // Unit cost
    Option(K[52], F(UnitSize), UnitSizeKeys),                // Unit size
    Option(K[53], F(DivCost), CostShareModeKeys),            // Div cost
    Money(K[54], F(AddPercentage), 0, 5000),                 // Add %
    Comment(";{Advanced}"),
    Option(K[33], F(Convert), ConvertKeys),                  // Convert (quirk)
    Bit(K[34], F(Attrib), kFmConvertAll),                    // Convert all
    Bit(K[35], F(Attrib2), kFm2ConvertInc),                  // Convert inc
    Bit(K[36], F(Attrib2), kFm2CompUnknown),                 // Comp unknown
    Bit(K[32], F(Attrib), kFmPassThrough),                   // Pass through
    Bit(K[37], F(Attrib), kFmAllowReplace),                  // Allow replace
    Bit(K[38], F(Attrib), kFmAnnounce),                      // Announce
    Bit(K[39], F(Attrib), kFmAddFileId),                     // Add FILE_ID
    Bit(K[40], F(Attrib), kFmVirusScan),                     // Virus scan
    Bit(K[41], F(Attrib), kFmDupeCheck),                     // Dupe check
    Bit(K[42], F(Attrib), kFmVisible),                       // Visible
    Bit(K[43], F(Attrib), kFmTinySB),                        // Tiny SB
    Bit(K[44], F(Attrib), kFmNoTouch),                       // No touch
    Bit(K[45], F(Attrib), kFmSecurity),                      // Security
    Bit(K[46], F(Attrib), kFmSendOriginal),                  // Send original
    Bit(K[47], F(Attrib), kFmAddPicSpecs),                   // Add pic specs
    Bit(K[48], F(Attrib), kFmUpdateMagic),                   // Update magic
    Bit(K[49], F(Attrib), kFmTouchAV),                       // Touch AV
    Bit(K[76], F(Attrib2), kFm2NoHoldDir),                   // No hold dir
    Comment(";{RAID}"),
    Number(K[70], F(Raid.Level), 0, 4096),                   // Level
    Option(K[71], F(Raid.Distrobution), DistributionKeys),   // Distribution
    Option(K[72], F(Raid.Hatching), HatchingKeys),           // Hatching
    YesNo(K[73], F(Raid.ReturnChannel)),                     // Return Channel
    Comment(";{Begin export systems}"),
    {K[58], Codec::Ignore, F(Export)},                       // Export System (quirk)
    Comment(";{End export systems}"),
    Hex(K[69], F(Extra)),                                    // Extra (quirk in groups)
    Ignore(K[74]),                                           // Set uploader to
    Ignore(K[75]),                                           // └─Spaces after
};

#undef F

// Positions of the entries with a quirk.
enum : std::size_t { kTagAt = 0, kGroupAt = 3, kUseAkaAt = 7, kConvertAt = 21, kExportAt = 46, kExtraAt = 48 };

// "Convert": the six named archivers, then archivers 7 to 10 of the DOS
// archiver table by their extension.
std::string ConvertText(const Run& run, std::uint8_t n) {
    std::string text = "(" + std::to_string(n) + ") ";
    if (n < 7)
        text += ConvertKeys[n];
    else if (n <= 10)
        text += run.stAF_CFG.ExternalDOS.Archivers[n - 1].Ext.view();
    else
        text += "Unknown";
    return text;
}

// Whether a "Extra" value is valid as far as the blob still takes pairs
// (from `pos` of `len`): every pair two hex digits, no single digit left.
bool HexPairsValid(std::string_view value, std::size_t pos, std::size_t len) {
    for (std::size_t i = 0; pos < len && i < value.size(); i += 2, ++pos)
        if (i + 1 >= value.size() || get_hex_value(value.data() + i) < 0) return false;
    return true;
}

}  // namespace

const KeyTable& table() {
    static const KeyTable t(EchoKeys);
    return t;
}

Quirk quirk(const KeyDef* d) {
    switch (table().indexOf(d)) {
        case kTagAt: return Quirk::Tag;
        case kGroupAt: return Quirk::Group;
        case kUseAkaAt: return Quirk::UseAka;
        case kConvertAt: return Quirk::Convert;
        case kExportAt: return Quirk::ExportSystem;
        case kExtraAt: return Quirk::Extra;
        default: return Quirk::None;
    }
}

RecordState::RecordState() : hex(table()) {}

void RecordState::reset() {
    exportIdx = 0;
    exportWarned = false;
    hex.reset();
}

std::string UseAkaText(const Run& run, std::int8_t UseAka) {
    if (UseAka == -1) return "Aka Matching";
    if (UseAka < 0 || UseAka > 40) return "";
    return OutputAddress(run.stAF_CFG.Aka[UseAka]);
}

int FindAka(const Run& run, std::string_view text) {
    NetAddress a{};
    ReadAddress(a, text);
    if (a.Zone == 0) return -1;
    return FindAka(run.stAF_CFG, a);
}

std::string Apply(Run& run, Owner owner, const KeyDef& d, FileMGRrec& rec, RecordState& st) {
    const std::string& value = run.fpInput->szOption;
    switch (quirk(&d)) {
        case Quirk::UseAka: {
            if (value.empty() && owner == Owner::Group) return {};
            if (value.empty() || equalsNoCase(value, "Aka matching")) {
                rec.UseAka = -1;
                return {};
            }
            const int i = FindAka(run, value);
            if (i >= 0) {
                rec.UseAka = static_cast<std::int8_t>(i);
                return {};
            }
            if (owner == Owner::Group)
                return d.key + std::string(": ") + value + " is none of this system's addresses";
            rec.UseAka = -1;
            run.warn(d.key + std::string(": ") + value + " is none of this system's addresses; aka matching used");
            return {};
        }
        case Quirk::ExportSystem: {
            // A file echo record keeps "Number of systems" entries on disk;
            // a group record all 255.
            const std::size_t room = owner == Owner::FileEcho ? run.stAF_CFG.FEnumSystems : kMaxExportSystems;
            if (st.exportIdx < room) {
                ExportSystemIn(rec.Export[st.exportIdx++], value, 0xFF);
            } else if (!st.exportWarned) {
                st.exportWarned = true;
                run.warn(d.key + std::string(": more than ") +
                         (owner == Owner::FileEcho ? "\"Number of systems\" (" + std::to_string(room) + ")"
                                                   : std::to_string(room)) +
                         " export systems in this record; the rest ignored");
            }
            return {};
        }
        case Quirk::Extra:
            if (owner == Owner::Group) {
                const std::size_t at = table().indexOf(&d);
                if (!HexPairsValid(value, st.hex.at(at), d.size))
                    return d.key + std::string(": ") + value + " is not a run of hex digit pairs";
            }
            break;
        default:
            break;
    }
    ApplyKey(run, table(), d, &rec, st.hex);
    return {};
}

void WriteBlock(Run& run, Owner owner, const FileMGRrec& rec) {
    TextOut& out = *run.fpOutput;
    const KeyTable& t = table();
    for (const KeyDef& d : t.defs()) {
        switch (quirk(&d)) {
            case Quirk::Tag:
            case Quirk::Group:
                if (owner == Owner::Group) continue;  // the group keys come first
                WriteKey(run, out, d, &rec);
                break;
            case Quirk::UseAka:
                PutKey(out, d.key, UseAkaText(run, rec.UseAka));
                break;
            case Quirk::Convert:
                PutKey(out, d.key, ConvertText(run, rec.Convert));
                break;
            case Quirk::ExportSystem:
                for (std::size_t i = 0; i < run.stAF_CFG.FEnumSystems; ++i)
                    if (rec.Export[i].Address.Zone != 0) ExportSystemOut(out, rec.Export[i]);
                break;
            default:
                if (!(d.flags & kNoExport)) WriteKey(run, out, d, &rec);
                break;
        }
    }
    out.line("");
}

}  // namespace echo_keys

namespace {

using echo_keys::Owner;
using echo_keys::Quirk;

constexpr int kTitle = 32;  // "File echo"

// The index numbers records with 16 bits: a section of more records cannot
// be indexed, and is refused where the first record too many starts.
const std::string TooMany = "more than 65536 records; record numbers above 65535 do not fit the index";

}  // namespace

int FileEchoOut(Run& run) {
    run.section = SectionKeys[kTitle];  // names the section in the messages below
    DbReader db(run, "FAREAS", sizeof(FileMGRidx));
    // A database of which one file is missing would export as an empty
    // section, and the next import would wipe the records still there.
    if (db.damaged()) return 1;
    char title[64];
    run.fpOutput->line(TitleLine(kTitle, TitleForm::Plain, title));
    if (db.bothMissing()) return 1;  // no file echoes: the title alone
    if (db.open() != DbReader::State::Open) return 1;

    const std::size_t recordSize = FileEchoRecordSize(run.stAF_CFG.FEnumSystems);
    auto rec = std::make_unique<FileMGRrec>();
    FileMGRidx idx;
    while (db.nextIndex(&idx)) {
        if (!db.readRecord(idx.Offset, recordSize, rec.get(), sizeof *rec)) continue;
        echo_keys::WriteBlock(run, Owner::FileEcho, *rec);
    }
    return 0;
}

int FileEchoIn(Run& run) {
    LineReader& in = *run.fpInput;
    const KALDURcfg& cfg = run.stAF_CFG;
    // The record size follows "Number of systems" as this run leaves it:
    // "Fileecho options" is read before this section.
    DbWriter db(run, "FAREAS", FileEchoRecordSize(cfg.FEnumSystems));
    db.usesAka = true;
    db.usesNumSystems = true;
    if (!db.create()) {
        in.SkipSection();
        return 2;
    }
    // The index entry of a record; made as each record is appended.
    const auto makeEntry = [](const std::uint8_t* r, std::uint32_t recno, FileMGRidx& e) {
        std::memcpy(&e.Name, r + offsetof(FileMGRrec, Name), sizeof e.Name);
        if (e.Name.len == 0) return false;
        e.Group = r[offsetof(FileMGRrec, Group)];
        e.Offset = static_cast<std::uint16_t>(recno);
        return true;
    };
    db.indexOnAppend<FileMGRidx>(makeEntry);

    auto rec = std::make_unique<FileMGRrec>();
    echo_keys::RecordState st;
    bool started = false;
    std::uint32_t iOffset = 0;

    auto abandon = [&](std::string_view why) {
        db.abandon(in.lineNo(), why);
        in.SkipSection();
        return 3;
    };

    while (!in.atTitle()) {
        const KeyDef* d = echo_keys::table().find(in.szKey);
        // One misspelt key abandons the whole section, even before the first
        // "Tag": committing the rest would silently drop what it meant to set.
        if (!d) return abandon(in.szKey + ": unknown key");
        if (echo_keys::quirk(d) == Quirk::Tag) {
            if (started && !db.append(rec.get())) {  // reported by the writer
                in.SkipSection();
                return 3;
            }
            if (iOffset > kMaxOffset) return abandon(std::string(d->key) + ": " + TooMany);
            std::memset(rec.get(), 0, sizeof *rec);
            st.reset();
            started = true;
            rec->FBoard = static_cast<std::uint16_t>(iOffset++);
            CtoPascal(in.szOption, rec->Name, false);
            if (rec->Name.len == 0) run.warn(std::string(d->key) + ": empty tag; the record gets no index entry");
        } else if (!started) {
            if (d->codec != Codec::Ignore || echo_keys::quirk(d) != Quirk::None)
                run.warn(std::string(d->key) + ": before the first Tag, ignored");
        } else {
            const std::string why = echo_keys::Apply(run, Owner::FileEcho, *d, *rec, st);
            if (!why.empty()) return abandon(why);
        }
        in.GetLine();
    }
    if (started && !db.append(rec.get())) return 3;

    const bool byGroup = cfg.SortByGroup != 0;
    const bool ok = db.finish<FileMGRidx>(
        makeEntry,
        [byGroup](const FileMGRidx& a, const FileMGRidx& b) {
            if (byGroup && a.Group != b.Group) return a.Group < b.Group;
            return PascalLess(&a.Name, 40, &b.Name, 40);
        });
    return ok ? 0 : 3;
}
