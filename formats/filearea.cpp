// The BBS file area list: where it is, how many areas it holds, and its
// first record.
#include "formats/filearea.h"

namespace {

constexpr std::size_t kHeaderSize = sizeof(FileAreaHeader);

}  // namespace

std::string WildCatListName(std::string_view wcPath, const std::string& kaldurDir) {
    // The stored path runs straight into the file name: it ends with its own backslash.
    std::string name(wcPath);
    name += "FILEAREA.DAT";
    if (!kHostDosPaths)
        for (char& c : name)
            if (c == '\\') c = '/';
    // A relative path is relative to the Kaldur directory.
    bool absolute = name[0] == '/' || name[0] == '\\' || (kHostDosPaths && name.size() >= 2 && name[1] == ':');
    if (!kaldurDir.empty() && !absolute) name = kaldurDir + "/" + name;
    return name;
}

int FileAreaCount(const FileAreaHeader& head, long long size) {
    if (size < 0) return 0;
    if (IsWildCatList(head)) return static_cast<int>(size / static_cast<long long>(sizeof(FileAreaDat)));
    if (size < static_cast<long long>(kHeaderSize)) return 0;
    return static_cast<int>((size - static_cast<long long>(kHeaderSize)) / static_cast<long long>(sizeof(FileAreaRecord)));
}

std::unique_ptr<File> OpenFileAreaList(FileSystem& fs, const FileAreaHeader& head, const std::string& name) {
    auto f = fs.open(name, OpenMode::Read);
    if (f && !IsWildCatList(head) && !f->seek(kHeaderSize)) return nullptr;
    return f;
}
