// Export and import of the largest filefind area and allfiles list
// databases: 65,535 records of a few hundred selected BBS file areas each
// and one record with all 64,000 selected, over a file area list of 64,000
// areas; each beside a plain copy of the same bytes.
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_db.h"
#include "sections/databases/allfiles.h"
#include "sections/databases/areamask.h"
#include "sections/databases/filefind.h"

namespace {

using namespace bench;

constexpr int kSelected = 300;  // areas selected by every record but the first

// Record 0 selects every area, the others kSelected areas spread over the list.
void Select(FileAreaMask& m, int i) {
    if (i == 0) {
        std::memset(m.bits, 0xFF, sizeof m.bits);
        return;
    }
    for (int k = 0; k < kSelected; ++k) SelectArea(m, static_cast<std::uint32_t>((i * 7 + k * 211) % kMaxFileAreas + 1));
}

void MakeFileFind(const fs::path& dir) {
    MakeAreaList(dir);
    std::vector<AreaMgrRec> recs(kRecords);
    std::vector<AreaMgrIdx> idx(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        AreaMgrRec& r = recs[i];
        std::memset(&r, 0, sizeof r);
        Full(r.Comment, 'c', "Filefind " + std::to_string(100000 + i));
        Full(r.Name, 'N');
        Full(r.RName, 'R');
        Full(r.Path, 'p');
        Full(r.Rpath, 'q');
        r.Btype = 3;
        r.Rtype = 3;
        Full(r.Template, 'T');
        r.MaxFilesInReply = 50;
        Select(r.FileAreas, i);
        idx[i] = {r.Comment, static_cast<std::uint16_t>(i)};
    }
    WritePair(dir, "AREAS", recs, idx);
}

void MakeAllFiles(const fs::path& dir) {
    MakeAreaList(dir);
    std::vector<AllfilesMgrRec> recs(kRecords);
    std::vector<AllfilesMgrIdx> idx(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        AllfilesMgrRec& r = recs[i];
        std::memset(&r, 0, sizeof r);
        Full(r.Tag, 'T', "LIST" + std::to_string(100000 + i));
        Full(r.Template, 'M');
        r.Age = 30;
        Full(r.Filename, 'f');
        Select(r.FileAreas, i);
        idx[i] = {r.Tag, static_cast<std::uint16_t>(i)};
    }
    WritePair(dir, "ALLFILES", recs, idx);
}

const int kRegistered =
    (Register({"AREAS", "EXPORT:2", kRecords, {"AREAS.FIX", "AREAS.IDX", "FILEAREA.FIX"}, MakeFileFind}),
     Register({"ALLFILES", "EXPORT:256", kRecords, {"ALLFILES.FIX", "ALLFILES.IDX", "FILEAREA.FIX"}, MakeAllFiles}),
     0);

}  // namespace
