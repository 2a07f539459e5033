// The BBS file area list: its header, the count of areas, the name lookup
// and the read-only listing of the areas in the text.
#include "formats/filearea.h"

#include <cstdio>
#include <cstring>

#include "app/dispatch.h"
#include "app/run.h"
#include "text/support.h"
#include "text/text_out.h"
#include "formats/kaldurcfg.h"
#include "sections/sections.h"

namespace {

constexpr std::size_t kHeaderSize = sizeof(FileAreaHeader);
bool IsWildCat(const Run& run) { return run.stFA_HEAD.BBStype == kWildCatBBS; }

// Reads the list record by record from its first record; `each` gets the
// record's bytes. False on a read error (the records read so far stand).
// The list is read 256 records at a time, or in one piece when the run
// counted fewer.
template <class Rec, class Fn>
bool ForEachArea(const Run& run, File& f, Fn each) {
    const std::size_t counted = run.iTotalFileAreas > 0 ? static_cast<std::size_t>(run.iTotalFileAreas) : 0;
    std::vector<std::uint8_t> buf(sizeof(Rec) * (counted < 256 ? counted + 1 : 256));
    std::size_t have = 0;
    for (;;) {
        long n = f.read(buf.data() + have, buf.size() - have);
        if (n < 0) return false;
        have += static_cast<std::size_t>(n);
        std::size_t whole = have / sizeof(Rec), i = 0;
        for (; i < whole; ++i) {
            Rec r;
            std::memcpy(&r, buf.data() + i * sizeof(Rec), sizeof r);
            each(r);
        }
        std::memmove(buf.data(), buf.data() + whole * sizeof(Rec), have - whole * sizeof(Rec));
        have -= whole * sizeof(Rec);
        if (n == 0) return true;  // a trailing part shorter than a record is not an area
    }
}

std::unique_ptr<File> OpenList(Run& run) {
    auto f = run.fs.open(FileAreaListName(run), OpenMode::Read);
    if (f && !IsWildCat(run) && !f->seek(kHeaderSize)) return nullptr;
    return f;
}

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
    if (!IsWildCat(run)) return run.kaldurFile("FILEAREA.FIX");
    // The stored path runs straight into the file name: it ends with its own backslash.
    std::string name(run.stAF_CFG.WcBBSpath.view());
    name += "FILEAREA.DAT";
    if (!kHostDosPaths)
        for (char& c : name)
            if (c == '\\') c = '/';
    // A relative path is relative to the Kaldur directory.
    bool absolute = name[0] == '/' || name[0] == '\\' || (kHostDosPaths && name.size() >= 2 && name[1] == ':');
    if (!run.kaldurDir.empty() && !absolute) name = run.kaldurDir + "/" + name;
    return name;
}

int total_areas(Run& run) {
    long long size = run.fs.size(FileAreaListName(run));
    if (size < 0) return 0;
    if (IsWildCat(run)) return static_cast<int>(size / static_cast<long long>(sizeof(FileAreaDat)));
    if (size < static_cast<long long>(kHeaderSize)) return 0;
    return static_cast<int>((size - static_cast<long long>(kHeaderSize)) / static_cast<long long>(sizeof(FileAreaRecord)));
}

std::string_view AreaName(Run& run, std::uint32_t n, bool* listOpened) {
    if (!run.areaNamesLoaded) {
        run.areaNamesLoaded = true;
        if (auto f = OpenList(run)) {
            run.areaListOpened = true;
            bool ok = IsWildCat(run)
                          ? ForEachArea<FileAreaDat>(run, *f, [&](const FileAreaDat& r) {
                                run.areaNames.emplace_back(r.AreaName.view());
                            })
                          : ForEachArea<FileAreaRecord>(run, *f, [&](const FileAreaRecord& r) {
                                run.areaNames.emplace_back(r.Name.view());
                            });
            if (!ok) run.failure("cannot read " + FileAreaListName(run) + run.reason() + "; later area names are left empty");
        }
    }
    if (listOpened) *listOpened = run.areaListOpened;
    if (n == 0 || n > run.areaNames.size()) return {};
    return run.areaNames[n - 1];
}

int FileAreasOut(Run& run) {
    auto f = OpenList(run);
    if (!f) return 1;  // no list: nothing to show
    TextOut& out = *run.fpOutput;
    char title[64];
    bool ok;
    if (IsWildCat(run)) {
        unsigned number = 0;
        ok = ForEachArea<FileAreaDat>(run, *f, [&](const FileAreaDat& r) {
            std::snprintf(title, sizeof title, "[%s %5u]", SectionKeys[42], ++number);
            out.line(title);
            PutKey(out, "Name", r.AreaName.view());
            PutKey(out, "Path", r.AreaPath.view());
            PutKey(out, "Files list", r.FileDatabase.view());
        });
    } else {
        ok = ForEachArea<FileAreaRecord>(run, *f, [&](const FileAreaRecord& r) {
            std::snprintf(title, sizeof title, "[%s %5u]", SectionKeys[42], static_cast<unsigned>(r.Fbrd));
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
        return 1;
    }
    return 0;
}
