// The "Group" section: GRPFILE.FIX / GRPFILE.IDX to text and back.
//
// A group block is the group's own keys followed by the per-echo block of
// its embedded file echo record, written and read by the one table of
// per-echo keys (fechos.cpp), which also states how its rules differ here.
#include "sections/databases/groups.h"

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

const char* const Group_mgrKeys[6] = {"Unique", "Add BBS", "BBS mask", "Mask", "Uplink", "Name"};

namespace {

using echo_keys::Owner;
using echo_keys::Quirk;

constexpr int kTitle = 35;  // "Group"

const char* const kAnybody[] = {"Anybody"};

#define G(f) FIELD(GrpFileMgrRec, f)

// The group's own keys, in the order they are written, before the per-echo
// block. They are looked up before the per-echo keys, so this "Group" (the
// per-echo name) is the one that starts a group record.
const KeyDef GroupKeys[] = {
    Number(Fileecho_configurationKeys[24], G(FMrec.Group), 0, 255, kNoLimit),  // Group: low 8 bits
    Quoted(Group_mgrKeys[5], G(Name)),                                          // Name
    Quoted(Group_mgrKeys[3], G(FMrec.Name), kUpper),                            // Mask
    Bit(Group_mgrKeys[0], G(FMrec.Attrib2), kFm2Unique),                        // Unique
    Bit(Group_mgrKeys[1], G(FMrec.Attrib2), kFm2AddBBS),                        // Add BBS
    Number(Group_mgrKeys[2], G(FMrec.BBSmask), 0, 32000),                       // BBS mask
    Option(Group_mgrKeys[4], G(FMrec.UplinkNum), kAnybody),                     // Uplink (written below)
};

#undef G

enum : std::size_t { kGroupAt = 0, kUplinkAt = 6 };

const KeyTable& GroupTable() {
    static const KeyTable t(GroupKeys);
    return t;
}

// "Uplink": 0 is anybody; n names the n-th uplink of the main configuration
// by its address (an empty address beyond the table).
std::string UplinkText(const Run& run, std::uint8_t n) {
    std::string text = "(" + std::to_string(n) + ") ";
    if (n == 0)
        text += kAnybody[0];
    else if (n <= 20)
        text += OutputAddress(run.stAF_CFG.Uplink[n - 1].Aka);
    return text;
}

// An entry that is accepted and changes nothing ("Set uploader to").
bool Inert(const KeyDef* d) { return d->codec == Codec::Ignore && echo_keys::quirk(d) == Quirk::None; }

}  // namespace

int GroupsOut(Run& run) {
    run.section = SectionKeys[kTitle];  // names the section in the messages below
    DbReader db(run, "GRPFILE", sizeof(GrpFileMgrIdx));
    if (db.damaged() || db.bothMissing()) return 1;
    if (db.open() != DbReader::State::Open) return 1;
    char title[64];
    run.fpOutput->line(TitleLine(kTitle, TitleForm::Plain, title));

    TextOut& out = *run.fpOutput;
    auto rec = std::make_unique<GrpFileMgrRec>();
    GrpFileMgrIdx idx;
    while (db.nextIndex(&idx)) {
        if (!db.readRecord(idx.Offset, sizeof *rec, rec.get(), sizeof *rec)) continue;
        for (const KeyDef& d : GroupTable().defs()) {
            if (GroupTable().indexOf(&d) == kUplinkAt)
                PutKey(out, d.key, UplinkText(run, rec->FMrec.UplinkNum));
            else
                WriteKey(run, out, d, rec.get());
        }
        echo_keys::WriteBlock(run, Owner::Group, rec->FMrec);
    }
    return 0;
}

int GroupsIn(Run& run) {
    LineReader& in = *run.fpInput;
    DbWriter db(run, "GRPFILE", sizeof(GrpFileMgrRec));
    db.usesAka = true;
    if (!db.create()) {
        in.SkipSection();
        return 2;
    }
    // The index entry of a record; made as each record is appended.
    const auto makeEntry = [](const std::uint8_t* r, std::uint32_t recno, GrpFileMgrIdx& e) {
        std::memcpy(&e.Name, r + offsetof(GrpFileMgrRec, Name), sizeof e.Name);
        if (e.Name.len == 0) return false;  // kept in the record file, not listed
        e.Group = r[offsetof(FileMGRrec, Group)];
        std::memcpy(&e.Spec, r + offsetof(FileMGRrec, Name), sizeof e.Spec);
        e.UplinkNum = r[offsetof(FileMGRrec, UplinkNum)];
        e.Offset = static_cast<std::uint16_t>(recno);
        return true;
    };
    db.indexOnAppend<GrpFileMgrIdx>(makeEntry);

    const KeyTable& gt = GroupTable();
    auto rec = std::make_unique<GrpFileMgrRec>();
    echo_keys::RecordState st;
    KeyState groupHex(gt);
    bool started = false;

    while (!in.atTitle()) {
        const std::string& key = in.szKey;
        if (const KeyDef* d = gt.find(key)) {
            if (gt.indexOf(d) == kGroupAt) {
                if (started && !db.append(rec.get())) {  // reported by the writer
                    in.SkipSection();
                    return 3;
                }
                if (db.count() > kMaxOffset) {  // the 16-bit Offset numbers 65536 records
                    db.abandon(in.lineNo(),
                               key + ": more than 65536 records; record numbers above 65535 do not fit the index");
                    in.SkipSection();
                    return 3;
                }
                std::memset(rec.get(), 0, sizeof *rec);
                st.reset();
                started = true;
                ApplyKey(run, gt, *d, rec.get(), groupHex);
            } else if (!started) {
                run.warn(key + ": before the first Group, ignored");
            } else {
                ApplyKey(run, gt, *d, rec.get(), groupHex);
            }
        } else if (const KeyDef* e = echo_keys::table().find(key)) {
            if (echo_keys::quirk(e) == Quirk::Tag) {
                run.warn(key + ": not a key of groups, ignored");
            } else if (Inert(e)) {
                // accepted, changes nothing
            } else if (!started) {
                run.warn(key + ": before the first Group, ignored");
            } else {
                const std::string why = echo_keys::Apply(run, Owner::Group, *e, rec->FMrec, st);
                if (!why.empty()) {
                    db.abandon(in.lineNo(), why);
                    in.SkipSection();
                    return 3;
                }
            }
        } else {
            run.warn(key + ": unknown key, ignored");
        }
        in.GetLine();
    }
    if (started && !db.append(rec.get())) return 3;

    const bool ok = db.finish<GrpFileMgrIdx>(
        makeEntry,
        [](const GrpFileMgrIdx& a, const GrpFileMgrIdx& b) { return a.Group < b.Group; });
    return ok ? 0 : 3;
}
