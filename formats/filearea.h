// The BBS's list of file areas: FILEAREA.FIX (a 512-byte header, then one
// record per area) or, for WildCat!, FILEAREA.DAT in the WildCat! BBS
// directory. Only read, never written.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "formats/kaldurcfg.h"
#include "platform/fs.h"

// The list's form: FILEAREA.FIX, or WildCat!'s FILEAREA.DAT.
inline bool IsWildCatList(const FileAreaHeader& head) { return head.BBStype == kWildCatBBS; }

// The name of WildCat!'s FILEAREA.DAT in the BBS directory `wcPath` (as
// stored, running straight into the file name), relative to `kaldurDir`
// when not absolute.
std::string WildCatListName(std::string_view wcPath, const std::string& kaldurDir);
// The number of file areas in a list of `size` bytes (-1: not there): 0
// when there is none.
int FileAreaCount(const FileAreaHeader& head, long long size);
// Opens the list at its first record, or gives null.
std::unique_ptr<File> OpenFileAreaList(FileSystem& fs, const FileAreaHeader& head, const std::string& name);

// Reads an open list record by record from its first record; `each` gets
// the record (FileAreaRecord, or FileAreaDat for WildCat!). False on a read
// error (the records read so far stand). The list is read 256 records at a
// time, or in one piece when `counted` (the areas the run counted) is fewer.
template <class Rec, class Fn>
bool ForEachFileArea(File& f, std::size_t counted, Fn each) {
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
