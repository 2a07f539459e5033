/*
 * Keeps stored references to the system's own addresses right when an import rearranges the
 * address table. Records hold only a place in that table, so an address that moves would otherwise
 * leave them naming whatever took its place. NewPlaces compares the table loaded at the start with
 * the new one, and RepointByPosition applies the result to the parts of the setup and the
 * databases that the text did not supply. Changed databases are written to new files and queued in
 * run.pending, so this has to run after the sections are read and before the pending files are
 * committed. One lost address or failed file marks the setup bad.
 */
#include "app/repoint.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/fs.h"
#include "sections/databases/fechos.h"
#include "sections/databases/filefind.h"
#include "sections/databases/groups.h"
#include "sections/databases/nfreport.h"
#include "sections/databases/nodemgr.h"
#include "sections/sections.h"
#include "text/support.h"

namespace {

// Must not exceed 41, the length of the arrays of places that are indexed with it.
constexpr std::size_t kTable = sizeof(KALDURcfg::Aka) / sizeof(NetAddress);
constexpr std::uint8_t kMatching = 0xFF;  // aka matching, where the field has it

// A database whose records name an own address by its place: where in a
// record, and how a record is named in messages.
struct PositionField {
    const char* base;
    // Takes the configuration because a FAREAS record grows with the number of systems; the others
    // have a fixed size.
    std::size_t (*recordSize)(const KALDURcfg& cfg);
    std::size_t offset;
    const char* key;  // the key that shows it in the text
    // May be null, as for REPORTS; messages then give the record's number.
    std::string (*name)(const std::uint8_t* rec, std::size_t size);
};

template <class T>
T FieldAt(const std::uint8_t* rec, std::size_t size, std::size_t off) {
    // A record cut short yields a zeroed value rather than a read past its end, and the copy
    // avoids depending on the field's alignment.
    T v{};
    if (off + sizeof v <= size) std::memcpy(&v, rec + off, sizeof v);
    return v;
}

std::string Quoted(const char* key, const std::uint8_t* field, std::size_t cap) {
    return std::string(key) + "=\"" + std::string(PascalView(field, cap)) + "\"";
}

// The base names are compared with those in run.pending to see which databases already have new
// files, so the spelling must agree. GRPFILE adds two offsets because its field sits in a
// FileMGRrec nested inside the record.
const PositionField kFields[] = {
    {"AREAS", [](const KALDURcfg&) { return sizeof(AreaMgrRec); }, offsetof(AreaMgrRec, Aka), "Use aka",
     [](const std::uint8_t* r, std::size_t) { return Quoted("Comment", r + offsetof(AreaMgrRec, Comment), 55); }},
    {"FAREAS", [](const KALDURcfg& cfg) { return FileEchoRecordSize(cfg.FEnumSystems); },
     offsetof(FileMGRrec, UseAka), "Use aka",
     [](const std::uint8_t* r, std::size_t) { return Quoted("Tag", r + offsetof(FileMGRrec, Name), 40); }},
    {"GRPFILE", [](const KALDURcfg&) { return sizeof(GrpFileMgrRec); },
     offsetof(GrpFileMgrRec, FMrec) + offsetof(FileMGRrec, UseAka), "Use aka",
     [](const std::uint8_t* r, std::size_t) {
         return "Group=" + std::to_string(r[offsetof(GrpFileMgrRec, FMrec) + offsetof(FileMGRrec, Group)]);
     }},
    {"REPORTS", [](const KALDURcfg&) { return sizeof(ReportsMgrRec); }, offsetof(ReportsMgrRec, Aka), "Use Aka",
     nullptr},
    {"NODEFILE", [](const KALDURcfg&) { return sizeof(NodeMGRrec); }, offsetof(NodeMGRrec, UseAka), "Use Aka",
     [](const std::uint8_t* r, std::size_t size) {
         return "System=" + OutputAddress(FieldAt<NetAddress>(r, size, offsetof(NodeMGRrec, Aka)));
     }},
};

// What a stored place becomes: itself (nothing to follow: aka matching, a
// place outside the table, an empty entry, an address that stayed), its
// new place, or kGone.
int Follow(const std::array<int, 41>& places, std::uint8_t v) {
    // With places[2] = 5, a stored 2 gives 5, while 0xFF comes back as 255. Callers test for an
    // unchanged value before kGone, which works only while kGone is no value a byte can hold.
    if (v == kMatching || v >= kTable) return v;
    return places[v];
}

// `cfg` has to be the configuration loaded at the start when a lost address is named, as the new
// table no longer holds it.
std::string Place(const KALDURcfg& cfg, int n) {
    const std::string a = OutputAddress(cfg.Aka[n]);
    return (n == 0 ? std::string("the main address") : "address " + std::to_string(n)) + " (" + a + ")";
}

bool WasRead(const Run& run, const char* title) {
    return std::find(run.sectionsRead.begin(), run.sectionsRead.end(), title) != run.sectionsRead.end();
}

// Follows one reference of the main configuration; false when its
// address is gone (reported).
bool FollowInSetup(Run& run, const std::array<int, 41>& places, std::uint8_t& ref, const std::string& what,
                   bool list) {
    const int to = Follow(places, ref);
    if (to == ref) return true;
    if (to == kGone) {
        run.error(what + " names " + Place(run.loadedCfg, ref) +
                  ", which the new address table lacks; SETUP.FIX left unchanged");
        // The reference keeps its old value; the false result is what makes the caller mark the
        // setup bad.
        return false;
    }
    if (list)
        run.noteAt(0, what + " follows " + OutputAddress(run.loadedCfg.Aka[ref]) + " from its place " +
                          std::to_string(ref) + " in the address table to " + std::to_string(to));
    ref = static_cast<std::uint8_t>(to);
    return true;
}

// Reads a whole file in chunks of whole records of `size` bytes (a last
// part record included), handing each to `each` with its number; false
// when a read fails.
template <class Each>
bool EachRecord(File& f, std::size_t size, Each each) {
    // Room for about 128 KiB of whole records, and for one at least: with 500-byte records that is
    // 262 of them, 131000 bytes. `size` must not be zero.
    std::vector<std::uint8_t> buf(size * std::max<std::size_t>(1, (std::size_t{1} << 17) / size));
    std::size_t have = 0;
    std::uint32_t n = 0;
    for (bool end = false; !end;) {
        // Less than one record is ever carried over, so there is always room to read into; a
        // request for no bytes would look like the end of the file.
        const long r = f.read(buf.data() + have, buf.size() - have);
        if (r < 0) return false;
        end = r == 0;
        have += static_cast<std::size_t>(r);
        std::size_t at = 0;
        // A part record waits for more bytes until the end is known. With records of 100 bytes and
        // a file of 250, records 0 and 1 are handed over, 50 bytes are carried along, and the next
        // read, returning 0, releases them as record 2.
        for (; have - at >= size || (end && have > at); ++n) {
            const std::size_t take = std::min(size, have - at);
            // A refusal by `each` ends the pass with the same result as a failed read.
            if (!each(buf.data() + at, take, n)) return false;
            at += take;
        }
        std::memmove(buf.data(), buf.data() + at, have - at);
        have -= at;
    }
    return true;
}

bool CopyWhole(Run& run, const std::string& from, const std::string& to) {
    // The source is opened first, so that a missing one does not leave an empty target behind.
    auto in = run.fs.open(from, OpenMode::Read);
    auto out = in ? run.fs.open(to, OpenMode::Create) : nullptr;
    if (!out) return false;
    std::vector<char> buf(1 << 16);
    for (;;) {
        const long r = in->read(buf.data(), buf.size());
        if (r < 0) return false;
        if (r == 0) break;
        if (!out->write(buf.data(), static_cast<std::size_t>(r))) return false;
    }
    // Closing is part of the result, since a write error may only show up then.
    return out->flush() && out->close();
}

// Follows the references of one database the run did not read. False when
// an address is gone (reported).
bool FollowInDatabase(Run& run, const std::array<int, 41>& places, const PositionField& pf, bool list) {
    const std::string base = pf.base;
    const std::string fix = run.kaldurFile(base + ".FIX"), idx = run.kaldurFile(base + ".IDX");
    // Without both files there is nothing to follow, which counts as success.
    if (run.fs.kind(fix) != FileKind::Regular || run.fs.kind(idx) != FileKind::Regular) return true;
    // The records on disk have the size of the configuration they were written with.
    const std::size_t size = pf.recordSize(run.loadedCfg);
    if (pf.offset >= size) return true;
    run.concerns = base;
    auto name = [&](const std::uint8_t* rec, std::size_t got, std::uint32_t n) {
        return base + " " + (pf.name ? pf.name(rec, got) : "record " + std::to_string(n));
    };
    // The first pass only looks: it counts the references that move and reports the lost ones, so
    // a database that needs no change is never rewritten.
    long changed = 0;
    bool gone = false;
    {
        auto in = run.fs.open(fix, OpenMode::Read);
        const bool read = in && EachRecord(*in, size, [&](const std::uint8_t* rec, std::size_t got, std::uint32_t n) {
            // A last record too short to hold the field has no reference in it.
            if (pf.offset >= got) return true;
            const std::uint8_t v = rec[pf.offset];
            const int to = Follow(places, v);
            if (to == v) return true;
            if (to == kGone) {
                gone = true;
                run.error(name(rec, got, n) + ": " + pf.key + " names " + Place(run.loadedCfg, v) +
                          ", which the new address table lacks; SETUP.FIX left unchanged");
            } else {
                ++changed;
                if (list)
                    run.noteAt(0, name(rec, got, n) + ": " + pf.key + " follows " +
                                      OutputAddress(run.loadedCfg.Aka[v]) + " from its place " + std::to_string(v) +
                                      " in the address table to " + std::to_string(to));
            }
            // Going on after a lost address lets a single run report them all.
            return true;
        });
        if (!read) {
            run.error("cannot read " + fix + run.reason() + " to let its " + pf.key +
                      " follow the address table; SETUP.FIX left unchanged");
            return false;
        }
    }
    // Tested before the count: one lost address stops the rewrite even if other records could
    // follow.
    if (gone) return false;
    if (changed == 0) return true;
    if (!list)
        run.noteAt(0, base + ": " + std::to_string(changed) + (changed == 1 ? " record names" : " records name") +
                          " its own address by its place in the address table; rewritten so that it keeps the address");
    PendingDb p;
    p.base = base;
    p.newFix = run.newFile(base + ".FIX");
    p.newIdx = run.newFile(base + ".IDX");
    p.usesAka = true;  // committed with SETUP.FIX, or not at all
    const long long idxSize = run.fs.size(idx);
    p.recordsBefore = p.recordsAfter = idxSize < 0 ? 0 : idxSize;
    // Leftovers under these names must go before the new files are made.
    for (const std::string& stale : {p.newFix, p.newIdx})
        if (run.fs.kind(stale) != FileKind::Missing) run.fs.remove(stale);
    bool ok = false;
    {
        auto in = run.fs.open(fix, OpenMode::Read);
        auto out = in ? run.fs.open(p.newFix, OpenMode::Create) : nullptr;
        // The second pass copies record for record, altering one byte at most, so the order and
        // length of the records stay as they were.
        ok = out && EachRecord(*in, size, [&](const std::uint8_t* rec, std::size_t got, std::uint32_t) {
            if (pf.offset >= got) return out->write(rec, got);
            std::vector<std::uint8_t> copy(rec, rec + got);
            // Lost addresses have already ended the function above, so this is the old place or a
            // new one within the table.
            const int to = Follow(places, copy[pf.offset]);
            copy[pf.offset] = static_cast<std::uint8_t>(to);
            return out->write(copy.data(), got);
        });
        ok = ok && out->flush() && out->close();
    }
    // The index can be copied byte for byte because no record was added, dropped, moved or
    // resized.
    ok = ok && CopyWhole(run, idx, p.newIdx);
    if (!ok) {
        run.error("cannot write the new files of " + base + run.reason() + "; SETUP.FIX left unchanged");
        // A half-made pair is removed, and nothing is queued for it.
        for (const std::string& made : {p.newFix, p.newIdx})
            if (run.fs.kind(made) != FileKind::Missing) run.fs.remove(made);
        return false;
    }
    run.pending.push_back(std::move(p));
    return true;
}

}  // namespace

std::array<int, 41> NewPlaces(const KALDURcfg& was, const KALDURcfg& now) {
    std::array<int, 41> places{};
    for (std::size_t i = 0; i < kTable; ++i) {
        const NetAddress& a = was.Aka[i];
        places[i] = static_cast<int>(i);
        // An empty entry, with zone 0, and an address still in its place both keep their number,
        // even if the same address also stands elsewhere.
        if (a.Zone == 0 || std::memcmp(&now.Aka[i], &a, sizeof a) == 0) continue;
        // An address that moved is followed to its new place; one edited
        // where it stands (the system renumbered) keeps its place; one
        // whose place is emptied and that is nowhere else is gone.
        places[i] = now.Aka[i].Zone == 0 ? kGone : static_cast<int>(i);
        // A find overrides the value set above, and the first match wins. If entries 1 and 2 trade
        // addresses, places[1] is 2 and places[2] is 1; if entry 3 is emptied and its address is
        // nowhere else, places[3] stays kGone.
        for (std::size_t j = 0; j < kTable; ++j)
            if (std::memcmp(&now.Aka[j], &a, sizeof a) == 0) {
                places[i] = static_cast<int>(j);
                break;
            }
    }
    return places;
}

void RepointByPosition(Run& run) {
    if (!run.SetupChanged || run.BadSetup) return;
    if (std::memcmp(run.loadedCfg.Aka, run.stAF_CFG.Aka, sizeof run.stAF_CFG.Aka) == 0) return;
    const std::array<int, 41> places = NewPlaces(run.loadedCfg, run.stAF_CFG);
    // The table can differ with nothing to follow, for instance when an address was only edited
    // where it stands.
    if (std::all_of(places.begin(), places.end(), [i = 0](int p) mutable { return p == i++; })) return;
    // Under check or verbose each moved reference gets its own note; otherwise a database gets one
    // note with the count.
    const bool list = run.opt.check || run.opt.verbose;
    const std::string concerns = run.concerns;
    bool ok = true;
    run.concerns = "SETUP.FIX";
    KALDURcfg& cfg = run.stAF_CFG;
    // A section the text supplied was read against the new table, so following it again would
    // shift correct places a second time. Entries with zone 0 are unused and skipped. The call
    // stands left of && so that it runs even after an earlier failure and reports its own.
    if (!WasRead(run, kAkaMatchingTitle))
        for (std::size_t k = 0; k < std::size(cfg.AkaMatch); ++k)
            if (cfg.AkaMatch[k].Zn.Zone != 0)
                ok = FollowInSetup(run, places, cfg.AkaMatch[k].Aka, "AKA matching entry " + std::to_string(k + 1),
                                   list) && ok;
    if (!WasRead(run, kUplinkManagerTitle))
        for (std::size_t k = 0; k < std::size(cfg.Uplink); ++k)
            if (cfg.Uplink[k].Aka.Zone != 0)
                ok = FollowInSetup(run, places, cfg.Uplink[k].UseAka,
                                   "the origin address of uplink " + std::to_string(k + 1), list) && ok;
    if (!WasRead(run, kNodeDefaultsTitle))
        ok = FollowInSetup(run, places, cfg.NodesDef.UseAka, "the node defaults' Use Aka", list) && ok;
    for (const PositionField& pf : kFields) {
        const bool read = std::any_of(run.pending.begin(), run.pending.end(),
                                      [&](const PendingDb& p) { return p.base == pf.base; });
        // Databases with new files already queued are passed over for the same reason as sections
        // that were read.
        if (!read) ok = FollowInDatabase(run, places, pf, list) && ok;
        // FollowInDatabase leaves its own name in concerns, so it is set back before the next
        // message.
        run.concerns = "SETUP.FIX";
    }
    // Databases queued before the failure carry usesAka, which ties them to the fate of the setup
    // file.
    if (!ok) run.BadSetup = true;
    run.concerns = concerns;
}
