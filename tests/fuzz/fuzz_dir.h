// The Kaldur directory a fuzz target works in: a small fixed system built
// once in memory and copied for every input, so that inputs do not see each
// other's files and no input touches the disk.
#pragma once

#include <cstdint>
#include <cstring>
#include <ostream>
#include <streambuf>
#include <string>

#include "app/tovanik.h"
#include "formats/kaldurcfg.h"
#include "tests/support/mem_fs.h"

namespace fuzz {

template <std::size_t N>
void Set(PString<N>& f, const char* s) {
    f.len = static_cast<std::uint8_t>(std::strlen(s));
    std::memcpy(f.s, s, f.len);
}

// A directory with only the path the fixed configuration names.
inline const MemFs& EmptyDir() {
    static const MemFs dir = [] {
        MemFs fs;
        fs.mkdir("IN");
        return fs;
    }();
    return dir;
}

// A main configuration with addresses, export systems and a path that
// exists, and a file area list of three areas.
inline const MemFs& FixedDir() {
    static const MemFs dir = [] {
        MemFs fs = EmptyDir();
        KALDURcfg c{};
        c.Aka[0] = NetAddress{2, 280, 1, 0};
        c.Aka[1] = NetAddress{2, 280, 1, 1};
        c.Aka[40] = NetAddress{21, 3, 141, 0};
        c.FEnumSystems = 3;
        Set(c.Inbound, "IN\\");
        fs.write("SETUP.FIX", &c, sizeof c);
        std::string areas(sizeof(FileAreaHeader), '\0');
        for (int n = 1; n <= 3; ++n) {
            FileAreaRecord r{};
            r.Fbrd = static_cast<std::uint16_t>(n);
            Set(r.Name, "Area");
            areas.append(reinterpret_cast<const char*>(&r), sizeof r);
        }
        fs.write("FILEAREA.FIX", areas);
        return fs;
    }();
    return dir;
}

// Standard output and error of the runs: a target judges a run by its exit
// code and its files, so what the run writes there is dropped as it comes,
// neither kept nor made anew for every input.
class Discard : public std::streambuf {
protected:
    int overflow(int c) override { return traits_type::not_eof(c); }
    std::streamsize xsputn(const char*, std::streamsize n) override { return n; }
};

inline int Run(FileSystem& fs, std::initializer_list<const char*> args) {
    static Discard discard;
    static std::ostream sink(&discard);
    const char* argv[8] = {"tovanik"};
    int argc = 1;
    for (const char* a : args) argv[argc++] = a;
    return TovanikMain(argc, argv, fs, sink, sink);
}

}  // namespace fuzz
