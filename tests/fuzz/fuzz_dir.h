// The Kaldur directory a fuzz target works in: a small fixed system made
// once, and put back before every input so that inputs do not see each
// other's files.
#pragma once

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

#include "driver/fs.h"
#include "driver/tovanik.h"
#include "formats/kaldurcfg.h"

namespace fuzz {

inline const std::filesystem::path& Dir() {
    static const std::filesystem::path dir = [] {
        auto d = std::filesystem::temp_directory_path() / ("tovanik-fuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(d / "IN");
        return d;
    }();
    return dir;
}

inline void WriteFile(const std::string& name, const void* p, std::size_t n) {
    std::ofstream f(Dir() / name, std::ios::binary | std::ios::trunc);
    f.write(static_cast<const char*>(p), static_cast<std::streamsize>(n));
}

template <std::size_t N>
void Set(PString<N>& f, const char* s) {
    f.len = static_cast<std::uint8_t>(std::strlen(s));
    std::memcpy(f.s, s, f.len);
}

// A main configuration with addresses, export systems and a path that exists.
inline KALDURcfg FixedCfg() {
    KALDURcfg c{};
    c.Aka[0] = NetAddress{2, 280, 1, 0};
    c.Aka[1] = NetAddress{2, 280, 1, 1};
    c.Aka[40] = NetAddress{21, 3, 141, 0};
    c.FEnumSystems = 3;
    Set(c.Inbound, "IN\\");
    return c;
}

inline void FixedFileAreas() {
    std::string bytes(sizeof(FileAreaHeader), '\0');
    for (int n = 1; n <= 3; ++n) {
        FileAreaRecord r{};
        r.Fbrd = static_cast<std::uint16_t>(n);
        Set(r.Name, "Area");
        bytes.append(reinterpret_cast<const char*>(&r), sizeof r);
    }
    WriteFile("FILEAREA.FIX", bytes.data(), bytes.size());
}

// Removes every file of the directory but its subdirectories.
inline void Clear() {
    std::error_code ec;
    for (auto& e : std::filesystem::directory_iterator(Dir(), ec))
        if (e.is_regular_file()) std::filesystem::remove(e.path(), ec);
}

inline int Run(std::initializer_list<const char*> args) {
    const char* argv[8] = {"tovanik"};
    int argc = 1;
    for (const char* a : args) argv[argc++] = a;
    RealFs fs(Dir().string());
    std::ostringstream out, err;
    return TovanikMain(argc, argv, fs, out, err);
}

}  // namespace fuzz
