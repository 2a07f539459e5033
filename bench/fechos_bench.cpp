// Export and import of the largest file echo and group databases: 65,535
// records with all 255 export systems each and every string full, each
// beside a plain copy of the same bytes.
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_db.h"
#include "sections/databases/fechos.h"
#include "sections/databases/groups.h"

namespace {

using namespace bench;

// A file echo with every string full and every export system in use; `i`
// makes the tag unique.
void FillEcho(FileMGRrec& r, int i) {
    std::memset(&r, 0, sizeof r);
    Full(r.Name, 'T', "ECHO" + std::to_string(100000 + i));
    Full(r.Message, 'm');
    Full(r.Comment, 'c');
    r.Group = static_cast<std::uint8_t>(i % 256);
    r.Attrib = 0x5555;
    r.KeepLate = 10;
    r.Convert = 2;
    Full(r.DestDir, 'd');
    r.UseAka = -1;
    Full(r.Banner, 'b');
    r.PurgeNum = 100;
    r.PurgeAge = 30;
    r.Raid.Level = 7;
    for (int k = 0; k < kMaxExportSystems; ++k)
        r.Export[k] = {{2, static_cast<std::uint16_t>(280 + k / 100), static_cast<std::uint16_t>(k % 100 + 1), 0},
                       0x10};
}

void MakeEchoes(const fs::path& dir) {
    std::vector<FileMGRrec> recs(kRecords);
    std::vector<FileMGRidx> idx(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        FillEcho(recs[i], i);
        idx[i] = {recs[i].Name, recs[i].Group, static_cast<std::uint16_t>(i)};
    }
    WritePair(dir, "FAREAS", recs, idx);
}

void MakeGroups(const fs::path& dir) {
    std::vector<GrpFileMgrRec> recs(kRecords);
    std::vector<GrpFileMgrIdx> idx(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        GrpFileMgrRec& r = recs[i];
        FillEcho(r.FMrec, i);
        Full(r.Name, 'g', "GROUP" + std::to_string(100000 + i));
        std::memset(&idx[i], 0, sizeof idx[i]);
        idx[i].Group = r.FMrec.Group;
        idx[i].Spec = r.FMrec.Name;
        idx[i].Name = r.Name;
        idx[i].UplinkNum = r.FMrec.UplinkNum;
        idx[i].Offset = static_cast<std::uint16_t>(i);
    }
    WritePair(dir, "GRPFILE", recs, idx);
}

const int kRegistered =
    (Register({"FAREAS", "EXPORT:4", kRecords, {"FAREAS.FIX", "FAREAS.IDX"}, MakeEchoes, kMaxExportSystems}),
     Register({"GRPFILE", "EXPORT:32", kRecords, {"GRPFILE.FIX", "GRPFILE.IDX"}, MakeGroups, kMaxExportSystems}), 0);

}  // namespace
