// The one entry point of the benchmark program; each database's benchmarks
// live in a file of their own.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
