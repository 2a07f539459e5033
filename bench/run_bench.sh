#!/bin/sh
# Builds Release, runs the benchmark (export, import and a plain copy of the
# same bytes for every database and SETUP.FIX, each three times, the median
# taken), then runs the built program once per mode on each generated
# directory as a child process to read its peak memory, and prints one table.
#
#   bench/run_bench.sh [benchmark options, e.g. --benchmark_filter=FAREAS]
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-rel"
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j6 >/dev/null
[ -x "$build/bench/tovanik_bench" ] || { echo "Google Benchmark not found: no benchmark built" >&2; exit 1; }

json=$(mktemp)
trap 'rm -f "$json"' EXIT
# Each benchmark runs three times; the table takes the median.
"$build/bench/tovanik_bench" --benchmark_out="$json" --benchmark_out_format=json \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true "$@" >&2

python3 - "$json" "$build/tovanik" "${TMPDIR:-/tmp}" <<'PY'
import json, os, subprocess, sys

results, program, tmp = json.load(open(sys.argv[1]))["benchmarks"], sys.argv[2], sys.argv[3]
masks = {"SETUP": "EXPORT:513", "NODEFILE": "EXPORT:1024", "MGICFILE": "EXPORT:16", "HATCH": "EXPORT:8",
         "FAREAS": "EXPORT:4", "GRPFILE": "EXPORT:32", "AREAS": "EXPORT:2", "ALLFILES": "EXPORT:256",
         "REPORTS": "EXPORT:64", "NEWFILES": "EXPORT:128"}
ms = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
rows = {}
for b in results:
    if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
        continue
    kind, base = b.get("run_name", b["name"]).split("/", 1)
    r = rows.setdefault(base, {})
    r[kind] = b["real_time"] * ms[b["time_unit"]]
    for k in ("records", "db bytes", "text bytes"):
        if k in b: r[k] = b[k]

def peak_mb(directory, mode):
    """Peak resident memory of one run of the program, in MB. /usr/bin/time
    forks from a small process; a child forked from this interpreter would
    count the interpreter's pages before exec."""
    cmd = [program, "BENCH.INI", mode]
    if os.path.exists("/usr/bin/time"):
        out = os.path.join(directory, "PEAK-RSS")
        subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out] + cmd, cwd=directory,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(open(out).read().split()[-1]) / 1024.0
    p = subprocess.Popen(cmd, cwd=directory, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    _, status, usage = os.wait4(p.pid, 0)
    return usage.ru_maxrss / 1024.0  # kilobytes on Linux

def ms_text(t):
    return "%.0f" % t if t >= 10 else "%.2f" % t

def size(n):
    return "%.1f MB" % (n / 1e6) if n >= 1e6 else "%.1f KB" % (n / 1e3)

print("| database | records | bytes (db + text) | export ms | import ms | copy ms | export/copy | import/copy | peak RSS export / import MB |")
print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
for base, r in rows.items():
    d = os.path.join(tmp, "tovanik-bench-" + base)
    mem = "%.1f / %.1f" % (peak_mb(d, masks[base]), peak_mb(d, "IMPORT")) if os.path.isdir(d) else "-"
    print("| %s | %d | %s + %s | %s | %s | %s | %.2f | %.2f | %s |" % (
        base, r.get("records", 0), size(r.get("db bytes", 0)), size(r.get("text bytes", 0)),
        ms_text(r["Export"]), ms_text(r["Import"]), ms_text(r["Copy"]), r["Export"] / r["Copy"], r["Import"] / r["Copy"], mem))
PY
