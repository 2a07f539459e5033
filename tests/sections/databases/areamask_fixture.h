// Shared fixtures of the filefind and allfiles tests: a BBS file area list,
// whether a section was exported, and file area masks as hex.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include "formats/kaldurcfg.h"
#include "tests/support/db_fixture.h"
#include "tests/support/test_env.h"
#include "tests/support/text_section.h"

namespace areamask_test {

// FILEAREA.FIX: a header of the given BBS type, then one record per name.
inline void WriteAreaList(const TempDir& dir, const std::vector<std::string>& names, std::uint8_t bbsType = 0) {
    FileAreaHeader h;
    std::memset(&h, 0, sizeof h);
    h.BBStype = bbsType;
    std::string bytes(reinterpret_cast<const char*>(&h), sizeof h);
    for (const auto& n : names) {
        FileAreaRecord r;
        std::memset(&r, 0, sizeof r);
        SetP(r.Name, n);
        SetP(r.Path, "FILES\\" + n.substr(0, 8) + "\\");
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    dir.write("FILEAREA.FIX", bytes);
}

// A WildCat! FILEAREA.DAT, no header.
inline void WriteDatList(const TempDir& dir, const std::string& name, const std::vector<std::string>& names) {
    std::string bytes;
    for (const auto& n : names) {
        FileAreaDat r;
        std::memset(&r, 0, sizeof r);
        SetP(r.AreaName, n);
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    dir.write(name, bytes);
}

inline bool HasSection(const std::string& text, const std::string& title) {
    for (const auto& l : Lines(text))
        if (l == title) return true;
    return false;
}

inline std::string Hex(const std::uint8_t* p, std::size_t n) {
    static const char* d = "0123456789ABCDEF";
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        s += d[p[i] >> 4];
        s += d[p[i] & 15];
    }
    return s;
}

}  // namespace areamask_test
