// Export and import of the largest node manager, magic filename and hatch
// databases (65,535 records, every string full), each beside a plain copy
// of the same bytes: the record file, the index and the text.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_db.h"
#include "sections/databases/hatch.h"
#include "sections/databases/magic.h"
#include "sections/databases/nodemgr.h"

namespace {

using namespace bench;

// Matches the default of Db::systems, the count Dir writes to SETUP.FIX, since the registrations
// below pass no count of their own; change the two together.
constexpr int kSystems = 10;  // export systems per magic filename

// Every record gets its own address: i = 0 gives 2:200/0, i = 1000 gives 2:201/0 and the last,
// 65534, gives 2:265/534.
void MakeNodes(const fs::path& dir) {
    std::vector<NodeMGRrec> recs(kRecords);
    std::vector<NodeMGRidx> idx(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        NodeMGRrec& r = recs[i];
        std::memset(&r, 0, sizeof r);
        r.Aka = {2, static_cast<std::uint16_t>(200 + i / 1000), static_cast<std::uint16_t>(i % 1000), 0};
        Full(r.Sysop, 's');
        Full(r.Password, 'P');
        Full(r.MgrPassword, 'M');
        Full(r.PKTpassword, 'K');
        Full(r.SystemPath, 'h');
        Full(r.Internet, 'i');
        // 0x55 has every other bit set, so 128 of the 256 bits in these 32 bytes are on.
        std::memset(r.Groups.bits, 0x55, 32);
        r.UseAka = -1;
        // The offset is the record's position in recs, not a byte position; the highest, 65534,
        // still fits 16 bits.
        idx[i] = {r.Aka, static_cast<std::uint16_t>(i)};
    }
    // Only the index is put in order. The records stay where they are, and each entry still
    // reaches its own through the offset set above, so recs must not be reordered after this.
    std::stable_sort(idx.begin(), idx.end(), [](const NodeMGRidx& a, const NodeMGRidx& b) {
        return NodeIndexLess(a.Aka, b.Aka);
    });
    WritePair(dir, "NODEFILE", recs, idx);
}

void MakeMagic(const fs::path& dir) {
    std::vector<MagicFileMgrRec> recs(kRecords);
    std::vector<MagicMGRidx> idx(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        MagicFileMgrRec& r = recs[i];
        std::memset(&r, 0, sizeof r);
        r.Attrib = 3;  // forward to systems
        Full(r.FileMask, 'A');
        // The number has six digits for every i (100000 to 165534), so the masks differ within the
        // same leading bytes while the length stays full. This copy isn't clamped as in the
        // three-argument Full: the field must hold at least six characters.
        std::string n = std::to_string(100000 + i);
        std::memcpy(r.FileMask.s, n.data(), n.size());
        Full(r.FromArea, 'F');
        for (int k = 0; k < kSystems; ++k) r.Export[k] = {{2, 280, static_cast<std::uint16_t>(k + 1), 0}, 0x10};
        std::memset(&idx[i], 0, sizeof idx[i]);
        // Copied only after the number is in place, so that index and record carry the same mask.
        idx[i].FileMask = r.FileMask;
        idx[i].Attrib = r.Attrib;
        idx[i].Offset = static_cast<std::uint16_t>(i);
    }
    WritePair(dir, "MGICFILE", recs, idx);
}

void MakeHatch(const fs::path& dir) {
    std::vector<HatchMGRrec> recs(kRecords);
    std::vector<HatchMgrIdx> idx(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        HatchMGRrec& r = recs[i];
        std::memset(&r, 0, sizeof r);
        Full(r.Name, 'N');
        std::string n = std::to_string(100000 + i);
        std::memcpy(r.Name.s, n.data(), n.size());
        Full(r.Spec, 's');
        Full(r.Replace, 'r');
        Full(r.Magic, 'm');
        Full(r.Desc, 'd');
        r.Days = 0x41;
        std::memset(&idx[i], 0, sizeof idx[i]);
        idx[i].Name = r.Name;
        idx[i].Offset = static_cast<std::uint16_t>(i);
    }
    WritePair(dir, "HATCH", recs, idx);
}

// The comma operator runs the calls left to right during static initialization, so main finds the
// databases in All(). Registering only stores the make functions; Dir calls one when its database
// is first needed.
const int kRegistered = (Register({"NODEFILE", "EXPORT:1024", kRecords, {"NODEFILE.FIX", "NODEFILE.IDX"}, MakeNodes}),
                         Register({"MGICFILE", "EXPORT:16", kRecords, {"MGICFILE.FIX", "MGICFILE.IDX"}, MakeMagic}),
                         Register({"HATCH", "EXPORT:8", kRecords, {"HATCH.FIX", "HATCH.IDX"}, MakeHatch}), 0);

}  // namespace
