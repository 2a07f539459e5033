#!/usr/bin/env bash
# Builds the fuzz targets with clang, makes seed corpora from the sample
# Kaldur directory, and runs every target for SECONDS seconds (default 5),
# or as long as a TARGET=SECONDS argument names for that target.
#   tests/fuzz/run_fuzzers.sh [SECONDS] [BUILD_DIR] [TARGET=SECONDS...] [--doc]
# Crashes are written to BUILD_DIR/fuzz-findings/<target>/ and make the
# script fail. With --doc it also writes doc/FUZZING.md: how the targets
# work and the rate each reached in this run.
set -euo pipefail
doc=0
args=()
declare -A own_seconds
for a in "$@"; do
  case $a in
    --doc) doc=1 ;;
    *=*) own_seconds[${a%%=*}]=${a#*=} ;;
    *) args+=("$a") ;;
  esac
done
seconds=${args[0]:-5}
build=${args[1]:-build-fuzz}
top=$(cd "$(dirname "$0")/../.." && pwd)
cd "$top"

CXX=${CXX:-clang++} cmake -S . -B "$build" -DTOVANIK_FUZZ=ON -DTOVANIK_TESTS=OFF \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j 4 >/dev/null
"$build/sample/mksample" "$top/sample" "$build/fuzz-sample" >/dev/null
(cd "$build/fuzz-sample" && "$top/$build/tovanik" FULL.INI EXPORT:-1 >/dev/null)

corpus="$build/fuzz-corpus"
rm -rf "$corpus"
mkdir -p "$corpus/import_text" "$corpus/setup"
# One seed per section of the sample's texts: small inputs run many times
# faster than the whole text, and crossover puts sections together again.
for text in FULL SAMPLE; do
  awk -v out="$corpus/import_text/$text-" '/^\[/ { n++ } n { print > (out n) }' "$build/fuzz-sample/$text.INI"
done
cp -r "$corpus/import_text" "$corpus/text_order"
cp -r "$corpus/import_text" "$corpus/line_scan"
{ printf '\0'; cat "$build/fuzz-sample/SETUP.FIX" "$build/fuzz-sample/FILEAREA.FIX"; } >"$corpus/setup/sample"
for db in FAREAS AREAS GRPFILE ALLFILES NODEFILE MGICFILE HATCH REPORTS NEWFILES; do
  lower=$(echo "$db" | tr 'A-Z' 'a-z')
  mkdir -p "$corpus/db_$lower"
  if [ -f "$build/fuzz-sample/$db.FIX" ]; then
    { cat "$build/fuzz-sample/$db.FIX"; printf '\n--IDX--\n'; cat "$build/fuzz-sample/$db.IDX"; } \
      >"$corpus/db_$lower/sample"
  else
    printf '\n--IDX--\n' >"$corpus/db_$lower/empty"
  fi
done

status=0
for target in import_text text_order line_scan setup db_fareas db_areas db_grpfile db_allfiles db_nodefile db_mgicfile \
              db_hatch db_reports db_newfiles; do
  findings="$build/fuzz-findings/$target"
  mkdir -p "$findings"
  run_seconds=${own_seconds[$target]:-$seconds}
  echo "fuzzing $target for ${run_seconds}s"
  # Inputs stay small, so that every run is short: the text up to the
  # largest section of the sample (a few KB), a database up to a few of its
  # largest records (the target reads only its first index entries).
  case $target in
    import_text|text_order|line_scan) max_len=8192 ;;
    setup) max_len=20000 ;;  # SETUP.FIX and a file area list of a few areas
    *) max_len=32768 ;;
  esac
  if ! "$build/tests/fuzz/fuzz_$target" -max_total_time="$run_seconds" -max_len=$max_len -timeout=20 \
       -artifact_prefix="$findings/" "$corpus/$target" >"$findings/log" 2>&1; then
    echo "fuzz_$target found a crash; see $findings/log"
    tail -40 "$findings/log"
    status=1
  fi
done
if [ "$doc" = 1 ]; then
  out="$top/doc/FUZZING.md"
  {
    cat "$top/tests/fuzz/FUZZING.head.md"
    echo
    echo "Executions a second as libFuzzer reported them at the end of a ${seconds}-second run from the seeds" \
      "(the last \`exec/s\` of each log), measured $(date -u +%Y-%m-%d) on commit" \
      "$(git -C "$top" rev-parse --short HEAD 2>/dev/null || echo unknown), one core of a $(nproc)-core machine" \
      "(load $(cut -d' ' -f1 /proc/loadavg 2>/dev/null)):"
    echo
    echo "| target | exec/s |"
    echo "|---|---:|"
    for log in "$build"/fuzz-findings/*/log; do
      target=$(basename "$(dirname "$log")")
      rate=$(grep -o 'exec/s: [0-9]*' "$log" | tail -1 | cut -d' ' -f2)
      echo "| \`fuzz_$target\` | ${rate:-?} |"
    done
  } >"$out"
  echo "wrote $out"
fi
exit $status
