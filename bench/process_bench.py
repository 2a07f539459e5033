#!/usr/bin/env python3
"""Times the built program as a whole process beside its yardstick.

For every case (one database at its largest, or the whole configuration in
one directory) and every file system asked for, each round runs, in turn:

  export        tovanik BENCH.INI <mask>, writing a fresh text
  import        tovanik BENCH.INI IMPORT, with no backup left from before and
                every record file and SETUP.FIX a byte longer than the text
                holds (made so before the export), so that it replaces each
  cp (export)   cp of the files the export reads and the text it writes to
                fresh files in an empty directory on the same file system
  cp (import)   the same without FILEAREA.FIX, which import only reads
  strict limit  cat of the text to /dev/null, then the bytes import writes
                written once as one fresh file

Where the program flushes its files to disk (fsync), each copy and the
strict limit are flushed too: sync of the copied files and their
directory, timed with the copy. Before each timed step everything is synced
outside the timing, so that no step pays for the write-back of the one
before. The files read sit in the page cache for every step alike.

Every case is timed once for each core count of --cores (default 1, 2 and
all): the program and its yardsticks alike run pinned with taskset to the
first N cores, so that a small host's figures are measured, not guessed.

The table shows the median of the rounds for each time and, for each ratio,
its median with the lowest and highest of the per-round ratios, and the
text an import parses per second of processor time (user and system, all
its threads together): its cost per core.
"""
import argparse
import os
import re
import resource
import shutil
import statistics
import subprocess
import sys
import time

WHOLE = "WHOLE"
WHOLE_MASK = "EXPORT:2047"  # SETUP.FIX and every database group
FILEAREA = "FILEAREA.FIX"
LEFTOVER = re.compile(r"\.(BIX|BDX|TMP|TDX)$", re.I)  # backups and temporary files of a run


def parse_args():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--bench", required=True, help="tovanik_bench, to make the directories")
    p.add_argument("--program", required=True, help="the built tovanik")
    p.add_argument("--filter", default="", help="regular expression on case names (WHOLE is the whole configuration)")
    p.add_argument("--runs", type=int, default=5)
    p.add_argument("--fs", choices=("disk", "tmpfs", "both"), default="both")
    p.add_argument("--tmpfs", default="/dev/shm", help="a directory on a tmpfs")
    p.add_argument("--flush", choices=("auto", "on", "off"), default="auto",
                   help="flush the copies: auto does so for a mode where the program calls fsync")
    p.add_argument("--cores", default="1,2,all",
                   help="comma-separated core counts to pin every command to (all: no pinning)")
    return p.parse_args()


def core_counts(asked):
    """The core counts asked for, each at most the machine's; "all" is 0."""
    have = os.cpu_count() or 1
    counts = []
    for word in asked.split(","):
        n = 0 if word.strip() == "all" else min(int(word), have)
        if n == have:
            n = 0
        if n not in counts:
            counts.append(n)
    return counts


def pinned(cores, cmd):
    """The command run on the first `cores` cores (0: wherever the system puts it)."""
    return cmd if cores == 0 else ["taskset", "-c", "0-%d" % (cores - 1)] + cmd


def fs_type(path):
    out = subprocess.run(["df", "--output=fstype", path], capture_output=True, text=True)
    return (out.stdout.split()[1:] or ["?"])[0]


def make_dirs(bench, pattern):
    """Runs the benchmark program's directory maker for the databases whose
    names match `pattern`; returns the cases."""
    out = subprocess.run([bench, "--make-dirs", pattern], check=True, capture_output=True, text=True).stdout
    cases = []
    for line in out.splitlines():
        name, mask, files, d = line.split("\t")
        cases.append({"name": name, "mask": mask, "files": files.split(","), "dir": d})
    return cases


def run(cmd, cwd=None, stdout=subprocess.DEVNULL):
    r = subprocess.run(cmd, cwd=cwd, stdout=stdout, stderr=subprocess.PIPE)
    if r.returncode != 0:
        sys.exit("%s failed (exit %d): %s" % (" ".join(cmd), r.returncode, r.stderr.decode(errors="replace")))


def settle():
    os.sync()


def timed(steps, cores=0, cpu=None):
    """Runs each command of `steps` in turn, pinned to `cores`, and returns
    the seconds taken; appends the processor seconds they took to `cpu`."""
    before = resource.getrusage(resource.RUSAGE_CHILDREN)
    t = time.perf_counter()
    for cmd, kw in steps:
        run(pinned(cores, cmd), **kw)
    elapsed = time.perf_counter() - t
    if cpu is not None:
        after = resource.getrusage(resource.RUSAGE_CHILDREN)
        cpu.append(after.ru_utime - before.ru_utime + after.ru_stime - before.ru_stime)
    return elapsed


def make_whole(cases, root):
    """One directory with every database and the full SETUP.FIX, and its text."""
    d = os.path.join(root, "tovanik-bench-" + WHOLE)
    shutil.rmtree(d, ignore_errors=True)
    os.makedirs(d)
    files = []
    for c in cases:
        for f in os.listdir(c["dir"]):  # directories the configuration names
            src = os.path.join(c["dir"], f)
            if os.path.isdir(src) and not os.path.exists(os.path.join(d, f)):
                run(["cp", "-r", src, d])
        for f in c["files"]:
            if f not in files:
                run(["cp", os.path.join(c["dir"], f), d])
                files.append(f)
    return {"name": WHOLE, "mask": WHOLE_MASK, "files": files, "dir": d}


def detect_flush(program, case, mode):
    """Whether the program calls fsync (or a relative) in `mode`, traced on a
    copy of the small case; without strace, whether it links fsync at all."""
    if shutil.which("strace"):
        out = subprocess.run(["strace", "-f", "-qq", "-o", "/dev/stdout",
                              "-e", "trace=fsync,fdatasync,syncfs,sync,sync_file_range",
                              program, "BENCH.INI", mode], cwd=case["dir"], capture_output=True, text=True)
        return bool(re.search(r"\b(fsync|fdatasync|syncfs|sync|sync_file_range)\(", out.stdout))
    out = subprocess.run(["nm", "-D", "--undefined-only", program], capture_output=True, text=True).stdout
    return bool(re.search(r"\b(fsync|fdatasync)\b", out))


def peak_mb(program, d, mode):
    """Peak resident memory of one run, in MB, read by /usr/bin/time: a child
    started from this interpreter would count the interpreter's pages."""
    out = os.path.join(d, "PEAK-RSS")
    run(["/usr/bin/time", "-f", "%M", "-o", out, program, "BENCH.INI", mode], cwd=d)
    kb = int(open(out).read().split()[-1])
    os.remove(out)
    remove_leftovers(d)
    return kb / 1024.0


def remove_leftovers(d):
    for f in os.listdir(d):
        if LEFTOVER.search(f):
            os.remove(os.path.join(d, f))


def make_stale(names):
    """Gives each record file and SETUP.FIX one byte more before the export,
    past every record it reads, so that the import that follows writes every
    file anew without it and replaces each, as after an edit: an import of
    the text as exported would find the files equal and leave them in place.
    The files then stand as the export read them, so the import compares
    each with its "Exported" line, CRC-32 and all, as after an edit of the
    text; an index keeps its size, as a byte more would cut an entry."""
    for f in names:
        if not f.upper().endswith(".IDX"):
            with open(f, "ab") as out:
                out.write(b"\0")


def clear(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(path)


def measure(program, case, runs, flush_export, flush_import, cores):
    d, text = case["dir"], os.path.join(case["dir"], "BENCH.INI")
    copy_dir = os.path.join(d, "COPY")
    read_files = [os.path.join(d, f) for f in case["files"]]
    written = [f for f in read_files if os.path.basename(f) != FILEAREA]
    out_bytes = sum(os.path.getsize(f) for f in written)
    copied = lambda names: [os.path.join(copy_dir, os.path.basename(f)) for f in names]

    def copy(names, flush):
        steps = [(["cp"] + names + [text, copy_dir], {})]
        if flush:
            steps.append((["sync"] + copied(names + [text]) + [copy_dir], {}))
        return steps

    strict = [(["cat", text], {})]
    strict.append((["dd", "if=/dev/zero", "of=" + os.path.join(copy_dir, "OUT"), "bs=1M",
                    "count=%d" % out_bytes, "iflag=count_bytes", "status=none"], {}))
    if flush_import:
        strict.append((["sync", os.path.join(copy_dir, "OUT"), copy_dir], {}))

    t = {k: [] for k in ("export", "import", "cp_export", "cp_import", "strict", "import_cpu")}
    for _ in range(runs):
        os.remove(text)
        make_stale(written)
        settle()
        t["export"].append(timed([([program, "BENCH.INI", case["mask"]], {"cwd": d})], cores))
        remove_leftovers(d)
        settle()
        t["import"].append(timed([([program, "BENCH.INI", "IMPORT"], {"cwd": d})], cores, t["import_cpu"]))
        for k, names, flush in (("cp_export", read_files, flush_export), ("cp_import", written, flush_import)):
            clear(copy_dir)
            settle()
            t[k].append(timed(copy(names, flush), cores))
        clear(copy_dir)
        settle()
        t["strict"].append(timed(strict, cores))
    shutil.rmtree(copy_dir, ignore_errors=True)
    t["text bytes"] = os.path.getsize(text)
    t["db bytes"] = sum(os.path.getsize(f) for f in read_files)
    return t


def ratio(t, a, b):
    rs = [x / y for x, y in zip(t[a], t[b])]
    return "%.2f (%.2f-%.2f)" % (statistics.median(rs), min(rs), max(rs))


def ms(xs):
    return "%.0f" % (statistics.median(xs) * 1e3) if statistics.median(xs) >= 0.01 else "%.1f" % (statistics.median(xs) * 1e3)


def per_core(t):
    """MB of text an import parses per processor second."""
    return "%.0f" % (t["text bytes"] / 1e6 / max(statistics.median(t["import_cpu"]), 1e-6))


def size(n):
    return "%.0f MB" % (n / 1e6) if n >= 1e7 else "%.1f MB" % (n / 1e6) if n >= 1e6 else "%.0f KB" % (n / 1e3)


def main():
    a = parse_args()
    wanted = re.compile(a.filter)
    # The whole configuration needs every database; the fsync detection the
    # small SETUP case.
    cases = make_dirs(a.bench, "" if wanted.search(WHOLE) else "^SETUP$|" + (a.filter or "^$"))
    disk_root = os.path.dirname(cases[0]["dir"])
    chosen = [c for c in cases if wanted.search(c["name"])]
    if wanted.search(WHOLE):
        chosen.append(make_whole(cases, disk_root))
        run([a.program, "BENCH.INI", WHOLE_MASK], cwd=chosen[-1]["dir"])
    if not chosen:
        sys.exit("no case matches %r" % a.filter)

    small = next(c for c in cases if c["name"] == "SETUP")
    if a.flush == "auto":
        flush_export = detect_flush(a.program, small, small["mask"])
        flush_import = detect_flush(a.program, small, "IMPORT")
    else:
        flush_export = flush_import = a.flush == "on"

    systems = []
    if a.fs in ("disk", "both"):
        systems.append(("disk", disk_root))
    if a.fs in ("tmpfs", "both"):
        if fs_type(a.tmpfs) != "tmpfs":
            sys.exit("%s is not on a tmpfs (%s); give one with --tmpfs" % (a.tmpfs, fs_type(a.tmpfs)))
        systems.append(("tmpfs", os.path.join(a.tmpfs, "tovanik-bench-proc")))

    print("disk: %s (%s); tmpfs: %s; %d runs; copies flushed: export %s, import %s"
          % (disk_root, fs_type(disk_root), a.tmpfs, a.runs, "yes" if flush_export else "no",
             "yes" if flush_import else "no"), file=sys.stderr, flush=True)
    rows = []
    counts = core_counts(a.cores)
    for c in chosen:
        mem = "%.1f / %.1f" % (peak_mb(a.program, c["dir"], c["mask"]), peak_mb(a.program, c["dir"], "IMPORT"))
        for label, root in systems:
            case = c
            if label == "tmpfs":  # a copy on the tmpfs for this case only, to spare memory
                clear(root)
                d = os.path.join(root, os.path.basename(c["dir"]))
                run(["cp", "-r", c["dir"], d])
                case = dict(c, dir=d)
            for cores in counts:
                shown = str(cores) if cores else "all (%d)" % (os.cpu_count() or 1)
                print("%s on %s, %s cores ..." % (c["name"], label, shown), file=sys.stderr, flush=True)
                t = measure(a.program, case, a.runs, flush_export, flush_import, cores)
                rows.append((c["name"], "%s (%s)" % (label, fs_type(root if label == "disk" else a.tmpfs)),
                             shown, t, mem))
            if label == "tmpfs":
                shutil.rmtree(root)
        if c["name"] == WHOLE:  # as large as all the others together; made anew every run
            shutil.rmtree(c["dir"])

    print("| case | file system | cores | db + text | export ms | import ms | cp ms (export / import) "
          "| strict limit ms | export/cp | import/cp | import/strict limit | import MB text per core-s "
          "| peak RSS export / import MB |")
    print("|---|---|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    for name, fs, cores, t, mem in rows:
        print("| %s | %s | %s | %s + %s | %s | %s | %s / %s | %s | %s | %s | %s | %s | %s |" % (
            name, fs, cores, size(t["db bytes"]), size(t["text bytes"]), ms(t["export"]), ms(t["import"]),
            ms(t["cp_export"]), ms(t["cp_import"]), ms(t["strict"]),
            ratio(t, "export", "cp_export"), ratio(t, "import", "cp_import"), ratio(t, "import", "strict"),
            per_core(t), mem))


if __name__ == "__main__":
    main()
