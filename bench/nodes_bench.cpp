// Export and import of the largest node manager, magic filename and hatch
// databases (65,535 records, every string full), each beside a plain copy
// of the same bytes: the record file, the index and the text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "driver/fs.h"
#include "driver/tovanik.h"
#include "formats/kaldurcfg.h"
#include "sections/databases/hatch.h"
#include "sections/databases/magic.h"
#include "sections/databases/nodemgr.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRecords = 65535;
constexpr int kSystems = 10;  // export systems per magic filename

template <std::size_t N>
void Full(PString<N>& f, char fill) {
    f.len = N;
    std::memset(f.s, fill, N);
}

template <class Rec, class Idx>
void WritePair(const fs::path& dir, const std::string& base, const std::vector<Rec>& recs,
               const std::vector<Idx>& idx) {
    std::ofstream(dir / (base + ".FIX"), std::ios::binary)
        .write(reinterpret_cast<const char*>(recs.data()), static_cast<std::streamsize>(recs.size() * sizeof(Rec)));
    std::ofstream(dir / (base + ".IDX"), std::ios::binary)
        .write(reinterpret_cast<const char*>(idx.data()), static_cast<std::streamsize>(idx.size() * sizeof(Idx)));
}

void MakeNodes(const fs::path& dir) {
    std::vector<NodeMGRrec> recs(kRecords);
    std::vector<NodeMGRidx> idx(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        NodeMGRrec& r = recs[i];
        std::memset(&r, 0, sizeof r);
        r.Aka = {2, static_cast<std::uint16_t>(200 + i / 1000), static_cast<std::uint16_t>(i % 1000), 0};
        Full(r.Sysop, 's');
        Full(r.Password, 'P');
        Full(r.MgrPassword, 'M');
        Full(r.PKTpassword, 'K');
        Full(r.SystemPath, 'h');
        Full(r.Internet, 'i');
        std::memset(r.Groups.bits, 0x55, 32);
        r.UseAka = -1;
        idx[i] = {r.Aka, static_cast<std::uint16_t>(i)};
    }
    std::stable_sort(idx.begin(), idx.end(), [](const NodeMGRidx& a, const NodeMGRidx& b) {
        return NodeIndexLess(a.Aka, b.Aka);
    });
    WritePair(dir, "NODEFILE", recs, idx);
}

void MakeMagic(const fs::path& dir) {
    std::vector<MagicFileMgrRec> recs(kRecords);
    std::vector<MagicMGRidx> idx(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        MagicFileMgrRec& r = recs[i];
        std::memset(&r, 0, sizeof r);
        r.Attrib = 3;  // forward to systems
        Full(r.FileMask, 'A');
        std::string n = std::to_string(100000 + i);
        std::memcpy(r.FileMask.s, n.data(), n.size());
        Full(r.FromArea, 'F');
        for (int k = 0; k < kSystems; ++k) r.Export[k] = {{2, 280, static_cast<std::uint16_t>(k + 1), 0}, 0x10};
        std::memset(&idx[i], 0, sizeof idx[i]);
        idx[i].FileMask = r.FileMask;
        idx[i].Attrib = r.Attrib;
        idx[i].Offset = static_cast<std::uint16_t>(i);
    }
    WritePair(dir, "MGICFILE", recs, idx);
}

void MakeHatch(const fs::path& dir) {
    std::vector<HatchMGRrec> recs(kRecords);
    std::vector<HatchMgrIdx> idx(kRecords);
    for (int i = 0; i < kRecords; ++i) {
        HatchMGRrec& r = recs[i];
        std::memset(&r, 0, sizeof r);
        Full(r.Name, 'N');
        std::string n = std::to_string(100000 + i);
        std::memcpy(r.Name.s, n.data(), n.size());
        Full(r.Spec, 's');
        Full(r.Replace, 'r');
        Full(r.Magic, 'm');
        Full(r.Desc, 'd');
        r.Days = 0x41;
        std::memset(&idx[i], 0, sizeof idx[i]);
        idx[i].Name = r.Name;
        idx[i].Offset = static_cast<std::uint16_t>(i);
    }
    WritePair(dir, "HATCH", recs, idx);
}

struct Db {
    std::string base;
    const char* mask;
    void (*make)(const fs::path&);
};
const Db kDbs[] = {
    {"NODEFILE", "EXPORT:1024", MakeNodes},
    {"MGICFILE", "EXPORT:16", MakeMagic},
    {"HATCH", "EXPORT:8", MakeHatch},
};

int Tovanik(const fs::path& dir, const char* mode) {
    RealFs realFs(dir.string());
    std::ostringstream out, err;
    const char* argv[] = {"tovanik", "BENCH.INI", mode};
    return TovanikMain(3, argv, realFs, out, err);
}

// One scratch directory per database, made once: the database and its
// exported text.
const fs::path& Dir(const Db& db) {
    static std::map<std::string, fs::path> dirs;
    auto it = dirs.find(db.base);
    if (it != dirs.end()) return it->second;
    fs::path dir = fs::temp_directory_path() / ("tovanik-bench-" + db.base);
    fs::remove_all(dir);
    fs::create_directories(dir);
    KALDURcfg cfg;
    std::memset(&cfg, 0, sizeof cfg);
    cfg.FEnumSystems = kSystems;
    std::ofstream(dir / "SETUP.FIX", std::ios::binary).write(reinterpret_cast<const char*>(&cfg), sizeof cfg);
    db.make(dir);
    Tovanik(dir, db.mask);
    return dirs.emplace(db.base, dir).first->second;
}

void Export(benchmark::State& state, const Db& db) {
    const fs::path& dir = Dir(db);
    for (auto _ : state)
        if (Tovanik(dir, db.mask) != 0) state.SkipWithError("export failed");
    state.counters["text MB"] = static_cast<double>(fs::file_size(dir / "BENCH.INI")) / 1e6;
}

void Import(benchmark::State& state, const Db& db) {
    const fs::path& dir = Dir(db);
    for (auto _ : state)
        if (Tovanik(dir, "IMPORT") != 0) state.SkipWithError("import failed");
}

// The yardstick: the same bytes copied file by file.
void Copy(benchmark::State& state, const Db& db) {
    const fs::path& dir = Dir(db);
    const std::string names[] = {db.base + ".FIX", db.base + ".IDX", "BENCH.INI"};
    for (auto _ : state)
        for (const std::string& n : names)
            fs::copy_file(dir / n, dir / ("COPY-" + n), fs::copy_options::overwrite_existing);
}

void Register() {
    for (const Db& db : kDbs) {
        benchmark::RegisterBenchmark(("Export/" + db.base).c_str(), Export, db)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Import/" + db.base).c_str(), Import, db)->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("Copy/" + db.base).c_str(), Copy, db)->Unit(benchmark::kMillisecond);
    }
}
const int kRegistered = (Register(), 0);

}  // namespace
