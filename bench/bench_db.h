// What every database benchmark shares: filling records, writing a record
// file and its index, running the program in-process on a scratch
// directory, and the two in-process benchmarks of each database (export and
// import). The yardstick (a copy of the same bytes) is timed beside the
// program run as a process, by bench/process_bench.py.
#pragma once

#include <benchmark/benchmark.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#if defined(__unix__) || defined(__APPLE__)
#include <unistd.h>
#endif

#include "platform/fs.h"
#include "app/tovanik.h"
#include "formats/kaldurcfg.h"

namespace bench {

namespace fs = std::filesystem;

constexpr int kRecords = 65535;  // the most an index's 16-bit offset can address
constexpr std::uint32_t kFileAreas = 64000;  // the most areas a file-area mask selects

template <std::size_t N>
void Full(PString<N>& f, char fill) {
    f.len = N;
    std::memset(f.s, fill, N);
}

// A full string that starts with `head`, so that keys differ record by record.
template <std::size_t N>
void Full(PString<N>& f, char fill, const std::string& head) {
    Full(f, fill);
    std::memcpy(f.s, head.data(), std::min(head.size(), N));
}

template <class T>
void WriteFile(const fs::path& path, const T* data, std::size_t count) {
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(count * sizeof(T)));
}

template <class Rec, class Idx>
void WritePair(const fs::path& dir, const std::string& base, const std::vector<Rec>& recs,
               const std::vector<Idx>& idx) {
    WriteFile(dir / (base + ".FIX"), recs.data(), recs.size());
    WriteFile(dir / (base + ".IDX"), idx.data(), idx.size());
}

// A FILEAREA.FIX of the most areas a file-area mask can select.
inline void MakeAreaList(const fs::path& dir) {
    FileAreaHeader head;
    std::memset(&head, 0, sizeof head);
    std::vector<FileAreaRecord> areas(kFileAreas);
    for (std::uint32_t n = 1; n <= kFileAreas; ++n) {
        FileAreaRecord& a = areas[n - 1];
        std::memset(&a, 0, sizeof a);
        std::string name = "File area " + std::to_string(n);
        a.Name.len = static_cast<std::uint8_t>(name.size());
        std::memcpy(a.Name.s, name.data(), name.size());
        a.Fbrd = static_cast<std::uint16_t>(n);
    }
    std::ofstream f(dir / "FILEAREA.FIX", std::ios::binary);
    f.write(reinterpret_cast<const char*>(&head), sizeof head);
    f.write(reinterpret_cast<const char*>(areas.data()), static_cast<std::streamsize>(areas.size() * sizeof areas[0]));
}

struct Db {
    std::string base;                  // names the benchmarks and the scratch directory
    const char* mask;                  // the export group
    int records;
    std::vector<std::string> files;    // the Kaldur files the run reads and writes
    void (*make)(const fs::path&);     // writes them (SETUP.FIX is written before)
    std::uint8_t systems = 10;         // "Number of systems" in SETUP.FIX
};

inline int Tovanik(const fs::path& dir, const char* mode, const char* option = nullptr) {
    RealFs realFs(dir.string());
    std::ostringstream out, err;
    const char* argv[] = {"tovanik", "BENCH.INI", mode, option};
    return TovanikMain(option ? 4 : 3, argv, realFs, out, err);
}

// One scratch directory per database, made once: the database and its
// exported text.
inline const fs::path& Dir(const Db& db) {
    static std::map<std::string, fs::path> dirs;
    auto it = dirs.find(db.base);
    if (it != dirs.end()) return it->second;
    fs::path dir = fs::temp_directory_path() / ("tovanik-bench-" + db.base);
    fs::remove_all(dir);
    fs::create_directories(dir);
    KALDURcfg cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.FEnumSystems = db.systems;
    WriteFile(dir / "SETUP.FIX", &cfg, 1);
    db.make(dir);
    Tovanik(dir, db.mask);
    return dirs.emplace(db.base, dir).first->second;
}

inline std::uintmax_t DbBytes(const Db& db) {
    std::uintmax_t n = 0;
    for (const std::string& f : db.files) n += fs::file_size(Dir(db) / f);
    return n;
}

// Writes the dirty pages of the run before out to disk, outside the timed
// part, so that each timed run starts alike instead of sharing the machine
// with the write-back of the one before.
inline void Settle(benchmark::State& state) {
    state.PauseTiming();
#if defined(__unix__) || defined(__APPLE__)
    ::sync();
#endif
    state.ResumeTiming();
}

inline void Export(benchmark::State& state, const Db& db) {
    const fs::path& dir = Dir(db);
    for (auto _ : state) {
        Settle(state);
        if (Tovanik(dir, db.mask) != 0) state.SkipWithError("export failed");
    }
    state.counters["records"] = db.records;
    state.counters["db bytes"] = static_cast<double>(DbBytes(db));
    state.counters["text bytes"] = static_cast<double>(fs::file_size(dir / "BENCH.INI"));
}

// Gives each Kaldur file of the directory one byte more, outside the timed
// part, so that the import finds every file changed and replaces it, as
// after an edit: the text as exported would leave the files in place. The
// files then no longer match the text's Exported lines, so the import is
// told FORCE, which costs it the same comparison.
inline void MakeStale(benchmark::State& state, const Db& db) {
    state.PauseTiming();
    for (const std::string& f : db.files) {
        if (f == "FILEAREA.FIX") continue;  // only read
        std::ofstream(Dir(db) / f, std::ios::binary | std::ios::app).put('\0');
    }
    state.ResumeTiming();
}

inline void Import(benchmark::State& state, const Db& db) {
    const fs::path& dir = Dir(db);
    for (auto _ : state) {
        MakeStale(state, db);
        Settle(state);
        if (Tovanik(dir, "IMPORT", "FORCE") != 0) state.SkipWithError("import failed");
    }
}

// Every registered database, in the order of registration.
inline std::vector<Db>& All() {
    static std::vector<Db> all;
    return all;
}

inline int Register(const Db& db) {
    benchmark::RegisterBenchmark(("Export/" + db.base).c_str(), Export, db)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("Import/" + db.base).c_str(), Import, db)->Unit(benchmark::kMillisecond);
    All().push_back(db);
    return 0;
}

}  // namespace bench
