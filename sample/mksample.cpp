// Makes the sample Kaldur directory from the readable sources beside this
// file: an empty main configuration, the file area list of fileareas.txt,
// the directories and files that dirs/*.txt name, and then everything in
// ini/*.ini imported by the program itself.
//
//   mksample SOURCE_DIR OUTPUT_DIR
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#if !defined(_WIN32)
#include <sys/stat.h>
#endif

#include "platform/fs.h"
#include "app/tovanik.h"
#include "formats/kaldurcfg.h"

namespace fs = std::filesystem;

namespace {

std::vector<fs::path> Sorted(const fs::path& dir, const std::string& ext) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(dir, ec))
        if (e.path().extension() == ext) files.push_back(e.path());
    std::sort(files.begin(), files.end());
    return files;
}

template <std::size_t N>
void Set(PString<N>& f, const std::string& s) {
    std::memset(&f, 0, sizeof f);
    f.len = static_cast<std::uint8_t>(std::min(s.size(), N));
    std::memcpy(f.s, s.data(), f.len);
}

// fileareas.txt: "number|name|path|files list|attributes" per area.
void WriteFileAreas(const fs::path& src, const fs::path& out) {
    std::ifstream in(src / "fileareas.txt");
    std::ofstream f(out / "FILEAREA.FIX", std::ios::binary);
    FileAreaHeader head{};
    f.write(reinterpret_cast<const char*>(&head), sizeof head);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> cols;
        std::stringstream ss(line);
        for (std::string c; std::getline(ss, c, '|');) cols.push_back(c);
        cols.resize(5);
        FileAreaRecord r{};
        r.Fbrd = static_cast<std::uint16_t>(std::stoi(cols[0]));
        Set(r.Name, cols[1]);
        Set(r.Path, cols[2]);
        Set(r.List, cols[3]);
        r.Attrib = static_cast<std::uint8_t>(cols[4].empty() ? 0 : std::stoi(cols[4]));
        f.write(reinterpret_cast<const char*>(&r), sizeof r);
    }
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: mksample SOURCE_DIR OUTPUT_DIR\n";
        return 2;
    }
    fs::path src = argv[1], out = argv[2];
#if !defined(_WIN32)
    // The sample holds passwords, as every Kaldur directory does: all that
    // is made in it, by this program and by the import it runs, is its
    // owner's only (files 0600, directories 0700) from the start.
    ::umask(077);
#endif
    std::error_code ec;
    fs::remove_all(out, ec);
    fs::create_directories(out);

    KALDURcfg cfg{};
    cfg.KALDURversion = 5 | (10 << 8);
    cfg.KALDURbuild = 3;
    std::ofstream(out / "SETUP.FIX", std::ios::binary).write(reinterpret_cast<const char*>(&cfg), sizeof cfg);
    WriteFileAreas(src, out);

    for (auto& list : Sorted(src / "dirs", ".txt")) {
        std::ifstream in(list);
        for (std::string line; std::getline(in, line);) {
            if (line.empty() || line[0] == '#') continue;
            if (line.back() == '/') fs::create_directories(out / line);
            else {
                fs::create_directories((out / line).parent_path());
                std::ofstream(out / line).flush();
            }
        }
    }

    // The source text, all fragments in name order.
    {
        std::ofstream text(out / "SAMPLE.INI", std::ios::binary);
        for (auto& frag : Sorted(src / "ini", ".ini")) {
            std::ifstream in(frag, std::ios::binary);
            text << in.rdbuf() << "\n";
        }
    }
    RealFs realFs(out.string());
    const char* args[] = {"tovanik", "SAMPLE.INI", "IMPORT"};
    int code = TovanikMain(3, args, realFs, std::cout, std::cerr);
    // Once more through the program's own export: the databases then stand
    // in the order of their indexes, as after any import of an exported text.
    if (code == 0) {
        const char* exportArgs[] = {"tovanik", "SORTED.INI", "EXPORT:-1"};
        std::ostringstream banner;
        code = TovanikMain(3, exportArgs, realFs, banner, std::cerr);
        const char* importArgs[] = {"tovanik", "SORTED.INI", "IMPORT"};
        if (code == 0) code = TovanikMain(3, importArgs, realFs, std::cout, std::cerr);
        fs::remove(out / "SORTED.INI", ec);
    }
    // A fresh directory keeps no backups of the empty start.
    for (auto& e : fs::directory_iterator(out)) {
        auto ext = e.path().extension().string();
        if (ext == ".BIX" || ext == ".BDX") fs::remove(e.path(), ec);
    }
    if (code != 0) {
        std::cerr << "mksample: the import of the sample text ended with exit code " << code << "\n";
        return 1;
    }
    std::cout << "Sample Kaldur directory: " << out.string() << "\n";
    return 0;
}
