#!/usr/bin/env bash
# Builds Release and prints two tables:
#  1. the built program run as a whole process beside its yardstick (a cp of
#     the same bytes to fresh files, flushed where the program flushes, and
#     the strict limit of reading the text once and writing the output bytes
#     once), on the disk under $TMPDIR (or /tmp) and on a tmpfs, for every
#     database at its largest and for the whole configuration in one
#     directory; see bench/process_bench.py;
#  2. export and import run in-process (Google Benchmark), median of three.
# Before them, the bundled sample directory's export and imports as whole
# processes (bench/sample_bench.py; --filter=SAMPLE alone runs just that).
#
#   bench/run_bench.sh [--filter=REGEX] [--runs=N] [--fs=disk|tmpfs|both]
#                      [--tmpfs=DIR] [--flush=auto|on|off] [--no-inprocess]
#                      [other options go to the in-process benchmark]
#
# --filter picks cases by name (FAREAS, ..., SETUP, WHOLE) in both tables.
# --cores=1,2,all (the default) times every process case pinned to one core,
# two cores and all of them.
# A run without --filter also writes doc/PERFORMANCE.md: how it measures,
# the machine, and the tables it printed (--no-doc leaves the file alone).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build="$root/build-rel"
filter=""
inprocess=1
doc=1
proc_opts=""
sample_opts=""
bench_opts=""
for a in "$@"; do
  case "$a" in
    --filter=*) filter=${a#--filter=} ;;
    --no-doc) doc=0 ;;
    --runs=*|--fs=*|--tmpfs=*|--flush=*|--cores=*) proc_opts="$proc_opts $a"
      case "$a" in --fs=*|--tmpfs=*) sample_opts="$sample_opts $a" ;; esac ;;
    --no-inprocess) inprocess=0 ;;
    *) bench_opts="$bench_opts $a" ;;
  esac
done
[ -z "$filter" ] || doc=0
tables=$(mktemp)
json=$(mktemp)
trap 'rm -f "$tables" "$json"' EXIT
# Everything printed below goes to the terminal and into the tables of the
# document written at the end.
exec 3>&1 1> >(tee "$tables" >&3)
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j6 >/dev/null
[ -x "$build/bench/tovanik_bench" ] || { echo "Google Benchmark not found: no benchmark built" >&2; exit 1; }

# The bundled sample directory, as whole processes (a few seconds).
case "$filter" in
  ""|*SAMPLE*)
    cmake --build "$build" --target sample >/dev/null
    # shellcheck disable=SC2086
    python3 "$root/bench/sample_bench.py" --program "$build/tovanik" --sample "$build/sample-kaldur" $sample_opts
    [ "$filter" = SAMPLE ] && exit 0
    echo ;;
esac

# shellcheck disable=SC2086 # the option lists are meant to split
python3 "$root/bench/process_bench.py" --bench "$build/bench/tovanik_bench" --program "$build/tovanik" \
  --filter="$filter" $proc_opts

write_doc() {
  [ "$doc" = 1 ] || return 0
  exec 1>&3
  sleep 0.2  # the tee of the tables has written its last line
  out="$root/doc/PERFORMANCE.md"
  {
    cat "$root/bench/PERFORMANCE.head.md"
    echo
    echo "Measured $(date -u +%Y-%m-%d) on commit $(git -C "$root" rev-parse --short HEAD 2>/dev/null || echo unknown):" \
      "$(nproc) cores ($(grep -m1 'model name' /proc/cpuinfo 2>/dev/null | sed 's/.*: //' || echo unknown))," \
      "$(free -g 2>/dev/null | awk '/^Mem:/ {print $2}') GB of memory, load $(cut -d' ' -f1 /proc/loadavg 2>/dev/null)."
    echo
    awk '/^\|/ { if (gap && shown) print ""; print; shown = 1; gap = 0; next } { gap = 1 }' "$tables"
  } >"$out"
  echo "wrote $out"
}

if [ "$inprocess" != 1 ]; then write_doc; exit 0; fi
echo
# shellcheck disable=SC2086
"$build/bench/tovanik_bench" --benchmark_out="$json" --benchmark_out_format=json \
  --benchmark_repetitions=3 --benchmark_report_aggregates_only=true \
  --benchmark_filter="/${filter#^}" $bench_opts >&2
[ -s "$json" ] || { write_doc; exit 0; }  # no in-process case matched (WHOLE has none)

python3 - "$json" <<'PY'
import json, sys

ms = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
rows = {}
for b in json.load(open(sys.argv[1]))["benchmarks"]:
    if b.get("run_type") == "aggregate" and b.get("aggregate_name") != "median":
        continue
    kind, base = b.get("run_name", b["name"]).split("/", 1)
    r = rows.setdefault(base, {})
    r[kind] = b["real_time"] * ms[b["time_unit"]]
    for k in ("records", "db bytes", "text bytes"):
        if k in b: r[k] = b[k]

def ms_text(t):
    return "%.0f" % t if t >= 10 else "%.2f" % t

def size(n):
    return "%.0f MB" % (n / 1e6) if n >= 1e7 else "%.1f MB" % (n / 1e6) if n >= 1e6 else "%.0f KB" % (n / 1e3)

print("| in-process | records | db + text | export ms | import ms |")
print("|---|---:|---:|---:|---:|")
for base, r in rows.items():
    print("| %s | %d | %s + %s | %s | %s |" % (base, r.get("records", 0), size(r.get("db bytes", 0)),
          size(r.get("text bytes", 0)), ms_text(r["Export"]), ms_text(r["Import"])))
PY
write_doc
