// Shared by the file echo and group tests: a main configuration with a few
// addresses and archivers, database files built from records, the lines of
// one exported section, and random records within the import rules.
#pragma once

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "text/support.h"
#include "sections/databases/fechos.h"
#include "sections/databases/groups.h"
#include "tests/support/db_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/text_section.h"

namespace echo_fx {

// Addresses 0 (main), 1, 2 and 40; archiver 7 has the extension RAR.
inline KALDURcfg Cfg(std::uint8_t numSystems = 3) {
    KALDURcfg c{};
    c.FEnumSystems = numSystems;
    c.Aka[0] = Addr(2, 280, 1);
    c.Aka[1] = Addr(2, 280, 1, 1);
    c.Aka[2] = Addr(1, 105, 42);
    c.Aka[40] = Addr(3, 633, 260);
    SetP(c.ExternalDOS.Archivers[6].Ext, "RAR");
    c.Uplink[0].Aka = Addr(2, 280, 100);
    c.Uplink[2].Aka = Addr(2, 280, 300, 7);
    return c;
}

inline std::string Bytes(const void* p, std::size_t n) { return std::string(static_cast<const char*>(p), n); }

// Where two files of records of `size` bytes first differ ("" when equal),
// so that a failure names the record and the byte instead of dumping both.
inline std::string FirstDiff(const std::string& got, const std::string& want, std::size_t size) {
    if (got == want) return "";
    std::size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i]) ++i;
    return "sizes " + std::to_string(got.size()) + "/" + std::to_string(want.size()) + ", first difference in record " +
           std::to_string(i / size) + " at byte " + std::to_string(i % size);
}

// Record and index files from records and entries, each written as its
// first `recSize` / sizeof bytes.
template <class Rec, class Idx>
void WriteDb(const TempDir& dir, const std::string& base, const std::vector<Rec>& recs, std::size_t recSize,
             const std::vector<Idx>& idx) {
    std::string fix, ix;
    for (const Rec& r : recs) fix += Bytes(&r, recSize);
    for (const Idx& e : idx) ix += Bytes(&e, sizeof e);
    dir.write(base + ".FIX", fix);
    dir.write(base + ".IDX", ix);
}

inline FileMGRidx EchoIdx(const FileMGRrec& r, std::uint16_t offset) {
    FileMGRidx e{};
    std::memcpy(&e.Name, &r.Name, sizeof e.Name);
    e.Group = r.Group;
    e.Offset = offset;
    return e;
}

inline GrpFileMgrIdx GroupIdx(const GrpFileMgrRec& r, std::uint16_t offset) {
    GrpFileMgrIdx e{};
    e.Group = r.FMrec.Group;
    std::memcpy(&e.Spec, &r.FMrec.Name, sizeof e.Spec);
    std::memcpy(&e.Name, &r.Name, sizeof e.Name);
    e.UplinkNum = r.FMrec.UplinkNum;
    e.Offset = offset;
    return e;
}

// Record `i` of a record file of records of `recSize` bytes.
template <class Rec>
Rec RecordAt(const std::string& fix, std::size_t recSize, std::size_t i) {
    Rec r{};
    if ((i + 1) * recSize <= fix.size()) std::memcpy(&r, fix.data() + i * recSize, recSize);
    return r;
}

// The lines of the section whose title line is `title`, title included, up
// to the next title or export-group comment.
inline std::vector<std::string> Section(const std::string& text, const std::string& title) {
    return SectionWithTitle(text, title);
}

// --- Random records --------------------------------------------------------

class Gen {
public:
    explicit Gen(unsigned seed) : rng_(seed) {}

    unsigned below(unsigned n) { return n == 0 ? 0 : std::uniform_int_distribution<unsigned>(0, n - 1)(rng_); }
    bool coin() { return below(2) == 1; }
    std::uint8_t byte() { return static_cast<std::uint8_t>(below(256)); }
    std::uint16_t word() { return static_cast<std::uint16_t>(below(65536)); }

    // A text of up to `cap` characters that the text carries as it is: no
    // control character; blanks, quotes and code page 437 letters included,
    // no lower-case letter where the field is upper-cased. Bytes after the
    // text are left as garbage, which the import clears.
    template <std::size_t N>
    void text(PString<N>& f, std::size_t minLen = 0, bool upper = false) {
        for (std::size_t i = 0; i < N; ++i) f.s[i] = static_cast<char>(byte());
        std::size_t len = minLen + below(static_cast<unsigned>(N - minLen + 1));
        f.len = static_cast<std::uint8_t>(len);
        for (std::size_t i = 0; i < len; ++i) {
            unsigned c;
            do c = below(256);
            while (c < 0x20);
            // Mostly plain characters, so that ties and prefixes of tags occur.
            if (below(4) != 0) c = "ABCab \"=;"[below(9)];
            if (upper && c >= 'a' && c <= 'z') c -= 'a' - 'A';
            f.s[i] = static_cast<char>(c);
        }
    }
    Real6 money(unsigned maxCents) {
        Real6 r;
        DoubleToReal(below(maxCents + 1) / 100.0, r);
        return r;
    }
    NetAddress address() {
        return Addr(static_cast<std::uint16_t>(1 + below(65535)), word(), word(), coin() ? 0 : word());
    }

    // Every byte of a file echo record random, except that every carried
    // field holds a value the import reads back as it is.
    void echo(FileMGRrec& r) {
        auto* p = reinterpret_cast<std::uint8_t*>(&r);
        for (std::size_t i = 0; i < sizeof r; ++i) p[i] = byte();
        text(r.Name, 1);
        text(r.Message, 0, true);
        text(r.Comment);
        text(r.DestDir);
        text(r.Banner, 0, true);
        r.KeepLate = static_cast<std::int8_t>(static_cast<int>(below(101)) - 1);
        r.UseAka = static_cast<std::int8_t>(byte());  // any: out of the table, empty or duplicate slots included
        r.UnitCost = money(999999999);
        r.AddPercentage = money(500000);
        r.IncludeRcost = coin();
        r.PurgeSize = word();
        r.PurgeNum = static_cast<std::uint16_t>(below(16384));
        r.PurgeAge = static_cast<std::uint16_t>(below(1826));
        r.Raid.Level = static_cast<std::uint16_t>(below(4097));
        r.Raid.ReturnChannel = coin();
        // Some empty slots among the systems, which the export skips.
        for (ExportEntry& e : r.Export) e.Address = below(3) == 0 ? NetAddress{} : address();
    }

private:
    std::mt19937 rng_;
};

// The main configuration for random records: addresses with an empty slot
// (3) and a duplicate (5 equals 1) among them.
inline KALDURcfg RandomCfg(Gen& g, std::uint8_t numSystems) {
    KALDURcfg c = Cfg(numSystems);
    c.Aka[4] = Addr(2, 5020, 52);
    c.Aka[5] = c.Aka[1];
    for (int i = 6; i < 12; ++i) c.Aka[i] = g.address();
    c.SortByGroup = g.coin();
    for (auto& u : c.Uplink) u.Aka = g.address();
    return c;
}

// What the import makes of a string: the text kept, the rest cleared,
// optionally upper-cased.
template <std::size_t N>
void NormalText(PString<N>& f, bool upper) {
    std::string_view v = f.view();
    std::string s(v);
    if (upper)
        for (char& c : s)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    SetP(f, s);
}

// The index of the first address table entry equal to entry `i`, or -1 for
// aka matching: what "Use aka" reads back.
inline std::int8_t NormalAka(const KALDURcfg& c, std::int8_t i, std::int8_t whenNone) {
    if (i == -1) return -1;
    if (i < 0 || i > 40 || c.Aka[i].Zone == 0) return whenNone;
    for (int j = 0; j <= 40; ++j)
        if (SameAddress(c.Aka[j], c.Aka[i])) return static_cast<std::int8_t>(j);
    return whenNone;
}

// A status byte as it reads back: one message status, the first of N, H, C.
inline std::uint8_t NormalStatus(std::uint8_t s) {
    std::uint8_t msg = (s & 0x10) ? 0x10 : (s & 0x20) ? 0x20 : (s & 0x40) ? 0x40 : 0;
    return static_cast<std::uint8_t>((s & ~0x70) | msg);
}

// The per-echo fields of a record as an export and import leave them; the
// owner's own fields (position, uplink, BBS mask, the group bits of
// Attrib2) are set by the caller.
inline void NormalEcho(const KALDURcfg& c, FileMGRrec& r, std::size_t keptSystems, std::int8_t akaWhenNone) {
    NormalText(r.Name, false);
    NormalText(r.Message, true);
    NormalText(r.Comment, false);
    NormalText(r.DestDir, false);
    NormalText(r.Banner, true);
    r.TotalFiles = r.TotalKb = 0;
    r.Byear = r.Bmonth = 0;
    r.UseAka = NormalAka(c, r.UseAka, akaWhenNone);
    r.Attrib2 &= kFm2ConvertInc | kFm2CompUnknown | kFm2UseFBBS | kFm2NoHoldDir;
    // Export systems packed from entry 0, those beyond the count dropped.
    ExportEntry packed[kMaxExportSystems]{};
    std::size_t n = 0;
    for (std::size_t i = 0; i < keptSystems; ++i)
        if (r.Export[i].Address.Zone != 0) {
            packed[n] = r.Export[i];
            packed[n].Status = NormalStatus(packed[n].Status);
            ++n;
        }
    std::memcpy(r.Export, packed, sizeof packed);
}

}  // namespace echo_fx
