// The one entry point of the benchmark program; each database's benchmarks
// live in a file of their own.
//
//   tovanik_bench --make-dirs [REGEX]   writes the scratch directory of
//       every database whose name matches (all without REGEX): its files
//       and exported text; prints one line per database:
//       name TAB export mode TAB files (comma) TAB dir
//   tovanik_bench [benchmark options]   runs the in-process benchmarks
#include <benchmark/benchmark.h>

#include <cstring>
#include <iostream>
#include <regex>

#include "bench/bench_db.h"

int main(int argc, char** argv) {
    if (argc >= 2 && argc <= 3 && std::strcmp(argv[1], "--make-dirs") == 0) {
        const std::regex wanted(argc == 3 ? argv[2] : "");
        for (const bench::Db& db : bench::All()) {
            if (!std::regex_search(db.base, wanted)) continue;
            std::cout << db.base << '\t' << db.mask << '\t';
            for (std::size_t i = 0; i < db.files.size(); ++i) std::cout << (i ? "," : "") << db.files[i];
            std::cout << '\t' << bench::Dir(db).string() << '\n';
        }
        return 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
