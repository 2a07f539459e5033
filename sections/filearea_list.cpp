#include "sections/filearea_list.h"

#include <cstdio>
#include <cstring>

#include "context/run.h"
#include "formats/filearea.h"
#include "text/support.h"
#include "text/text_out.h"

extern const char kFileAreaTitle[] = "File area";

namespace {

constexpr std::size_t kHeaderSize = sizeof(FileAreaHeader);

std::size_t Counted(const Run& run) {
    return run.iTotalFileAreas > 0 ? static_cast<std::size_t>(run.iTotalFileAreas) : 0;
}

std::unique_ptr<File> OpenList(Run& run) { return OpenFileAreaList(run.fs, run.stFA_HEAD, FileAreaListName(run)); }

}  // namespace

void LoadFileAreaHeader(Run& run) {
    std::memset(&run.stFA_HEAD, 0, sizeof run.stFA_HEAD);
    auto f = run.fs.open(run.kaldurFile("FILEAREA.FIX"), OpenMode::Read);
    if (!f) return;
    long n = f->read(&run.stFA_HEAD, kHeaderSize);
    if (n < 0) {
        std::memset(&run.stFA_HEAD, 0, sizeof run.stFA_HEAD);
        run.failure("cannot read FILEAREA.FIX" + run.reason() + "; taken as no file area list");
    }
    f->close();
}

std::string FileAreaListName(const Run& run) {
    if (!IsWildCatList(run.stFA_HEAD)) return run.kaldurFile("FILEAREA.FIX");
    return WildCatListName(run.stAF_CFG.WcBBSpath.view(), run.kaldurDir);
}

int total_areas(Run& run) { return FileAreaCount(run.stFA_HEAD, run.fs.size(FileAreaListName(run))); }

std::string_view AreaName(Run& run, std::uint32_t n, bool* listOpened) {
    if (!run.areaNamesLoaded) {
        run.areaNamesLoaded = true;
        run.areaListOpened = false;
        if (auto f = OpenList(run)) {
            run.areaListOpened = true;
            auto add = [&run](std::string_view name) {
                run.areaNameBytes.append(name);
                run.areaNameEnd.push_back(static_cast<std::uint32_t>(run.areaNameBytes.size()));
            };
            bool ok = IsWildCatList(run.stFA_HEAD)
                          ? ForEachFileArea<FileAreaDat>(*f, Counted(run), [&](const FileAreaDat& r) {
                                add(r.AreaName.view());
                            })
                          : ForEachFileArea<FileAreaRecord>(*f, Counted(run), [&](const FileAreaRecord& r) {
                                add(r.Name.view());
                            });
            if (!ok)
                run.failure("cannot read " + FileAreaListName(run) + run.reason() + "; later area names are left empty");
        }
    }
    if (listOpened) *listOpened = run.areaListOpened;
    if (n == 0 || n > run.areaNameEnd.size()) return {};
    const std::uint32_t from = n == 1 ? 0 : run.areaNameEnd[n - 2];
    return std::string_view(run.areaNameBytes).substr(from, run.areaNameEnd[n - 1] - from);
}

bool FileAreaListOpens(Run& run) {
    if (!run.areaNamesLoaded && !run.areaListLooked) {
        run.areaListLooked = true;
        if (auto f = OpenList(run)) {
            run.areaListOpened = true;
            f->close();
        }
    }
    return run.areaListOpened;
}

void FileAreasOut(Run& run) {
    auto f = OpenList(run);
    if (!f) return;  // no list: nothing to show
    TextOut& out = *run.fpOutput;
    char title[64];
    bool ok;
    if (IsWildCatList(run.stFA_HEAD)) {
        unsigned number = 0;
        ok = ForEachFileArea<FileAreaDat>(*f, Counted(run), [&](const FileAreaDat& r) {
            std::snprintf(title, sizeof title, "[%s %5u]", kFileAreaTitle, ++number);
            out.line(title);
            PutKey(out, "Name", r.AreaName.view());
            PutKey(out, "Path", r.AreaPath.view());
            PutKey(out, "Files list", r.FileDatabase.view());
        });
    } else {
        ok = ForEachFileArea<FileAreaRecord>(*f, Counted(run), [&](const FileAreaRecord& r) {
            std::snprintf(title, sizeof title, "[%s %5u]", kFileAreaTitle, static_cast<unsigned>(r.Fbrd));
            out.line(title);
            PutKey(out, "Name", r.Name.view());
            PutKey(out, "Path", r.Path.view());
            PutKey(out, "Files list", r.List.view());
            PutYesNo(out, "CDROM area", r.Attrib & 0x01);
            PutYesNo(out, "Force FILES.BBS", r.Attrib & 0x02);
            out.endLine();
        });
    }
    f->close();
    if (!ok) {
        run.errorAt(0, "cannot read " + FileAreaListName(run) + run.reason() + "; the listing is incomplete");
        return;
    }
}
