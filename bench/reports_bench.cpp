// Export and import of the largest new file report and BBS new file report
// databases (65,535 records, every string full, all 255 export systems in
// use), each beside a plain copy of the same bytes.
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_db.h"
#include "sections/databases/areamask.h"
#include "sections/databases/bbsnfrpt.h"
#include "sections/databases/nfreport.h"

namespace {

using namespace bench;

const std::string kPath(60, 'p');  // a directory of the scratch directory: the path test passes

void MakeReports(const fs::path& dir) {
    fs::create_directories(dir / kPath);
    std::vector<ReportsMgrRec> recs(kRecords);
    std::vector<ReportsMgrIdx> idx(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        ReportsMgrRec& r = recs[i];
        std::memset(&r, 0, sizeof r);
        std::memset(r.Groups.bits, 0x55, sizeof r.Groups.bits);
        Full(r.Template, 'T');
        Full(r.From, 'f');
        Full(r.Too, 't');
        Full(r.Subject, 's', "Report " + std::to_string(i));
        r.MsgType = 4;  // Squish: carries the path and the echo tag
        Full(r.Name, 'E');
        std::memcpy(r.Path.s, kPath.data(), kPath.size());
        r.Path.len = static_cast<std::uint8_t>(kPath.size());
        for (int k = 0; k < kMaxExportSystems; ++k)
            r.Export[k] = {{2, static_cast<std::uint16_t>(280 + k / 100), static_cast<std::uint16_t>(k % 100 + 1), 0},
                           0x10};
        std::memset(&idx[i], 0, sizeof idx[i]);
        idx[i].Group = r.Groups;
        idx[i].Offset = static_cast<std::uint16_t>(i);
    }
    WritePair(dir, "REPORTS", recs, idx);
}

void MakeNewFiles(const fs::path& dir) {
    MakeAreaList(dir);
    std::vector<NewFileMgrRec> recs(kRecords);
    std::vector<NewFileMgrIdx> idx(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        NewFileMgrRec& r = recs[i];
        std::memset(&r, 0, sizeof r);
        Full(r.Comment, 'c', "New files " + std::to_string(i));
        r.Group = static_cast<std::uint8_t>(i % 256);
        r.FileBrd = static_cast<std::uint16_t>(i % kMaxFileAreas + 1);
        idx[i] = {r.FileBrd, static_cast<std::uint16_t>(i)};
    }
    WritePair(dir, "NEWFILES", recs, idx);
}

const int kRegistered = (Register({"REPORTS", "EXPORT:64", kRecords, {"REPORTS.FIX", "REPORTS.IDX"}, MakeReports,
                                   kMaxExportSystems}),
                         Register({"NEWFILES", "EXPORT:128", kRecords, {"NEWFILES.FIX", "NEWFILES.IDX", "FILEAREA.FIX"}, MakeNewFiles}),
                         0);

}  // namespace
