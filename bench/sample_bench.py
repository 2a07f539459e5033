#!/usr/bin/env python3
"""Times the program as a whole process on the bundled sample directory.

A copy of the sample Kaldur directory is made on each file system asked
for; then, for N rounds each:

  start         tovanik --version: the cost of starting the process at all
  export        tovanik SAMPLE.INI EXPORT:-1, writing a fresh text over the
                last one
  import, same  tovanik SAMPLE.INI IMPORT of that text: nothing changes
  import, edit  the text with "BBS name" changed, imported; before each
                round the backups are removed and the old SETUP.FIX put back
                outside the timing, so that every round replaces it

Each process is started with posix_spawn and waited for; the time is from
just before the spawn to just after the wait. The table shows the median
with the lowest and highest round.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def parse_args():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--program", required=True, help="the built tovanik")
    p.add_argument("--sample", required=True, help="the sample Kaldur directory the build made")
    p.add_argument("--runs", type=int, default=50)
    p.add_argument("--fs", choices=("disk", "tmpfs", "both"), default="both")
    p.add_argument("--tmpfs", default="/dev/shm", help="a directory on a tmpfs")
    return p.parse_args()


def fs_type(path):
    out = subprocess.run(["df", "--output=fstype", path], capture_output=True, text=True)
    return (out.stdout.split()[1:] or ["?"])[0]


def timed(argv, cwd):
    """Milliseconds from the spawn of argv in cwd to its end."""
    null = os.open(os.devnull, os.O_WRONLY)
    try:
        here = os.getcwd()
        os.chdir(cwd)
        try:
            start = time.perf_counter()
            pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=[
                (os.POSIX_SPAWN_DUP2, null, 1), (os.POSIX_SPAWN_DUP2, null, 2)])
            _, status = os.waitpid(pid, 0)
            elapsed = (time.perf_counter() - start) * 1000
        finally:
            os.chdir(here)
    finally:
        os.close(null)
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit("%s failed in %s" % (" ".join(argv), cwd))
    return elapsed


def summary(times):
    return "%.2f (%.2f-%.2f)" % (statistics.median(times), min(times), max(times))


def run_on(top, args):
    work = tempfile.mkdtemp(prefix="tovanik-sample-", dir=top)
    try:
        kaldur = os.path.join(work, "kaldur")
        shutil.copytree(args.sample, kaldur)
        prog = os.path.abspath(args.program)
        subprocess.run([prog, "SAMPLE.INI", "EXPORT:-1"], cwd=kaldur, check=True, capture_output=True)
        with open(os.path.join(kaldur, "SAMPLE.INI"), "rb") as f:
            text = f.read()
        edited = text.replace(b'BBS name="', b'BBS name="Edited ', 1)
        if edited == text:
            sys.exit("the sample's text has no \"BBS name\"")
        with open(os.path.join(kaldur, "EDIT.INI"), "wb") as f:
            f.write(edited)
        setup = os.path.join(kaldur, "SETUP.FIX")
        shutil.copyfile(setup, os.path.join(work, "SETUP.FIX"))

        rows = {"start": [], "export": [], "import, same": [], "import, edit": []}
        for _ in range(args.runs):
            rows["start"].append(timed([prog, "--version"], kaldur))
            rows["export"].append(timed([prog, "SAMPLE.INI", "EXPORT:-1"], kaldur))
            rows["import, same"].append(timed([prog, "SAMPLE.INI", "IMPORT"], kaldur))
            for name in os.listdir(kaldur):
                if name.upper().endswith((".BIX", ".BDX")):
                    os.remove(os.path.join(kaldur, name))
            shutil.copyfile(os.path.join(work, "SETUP.FIX"), setup)
            os.sync()
            rows["import, edit"].append(timed([prog, "EDIT.INI", "IMPORT"], kaldur))
        return rows
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    args = parse_args()
    places = []
    if args.fs in ("disk", "both"):
        places.append(os.environ.get("TMPDIR", "/tmp"))
    if args.fs in ("tmpfs", "both"):
        places.append(args.tmpfs)
    print("| sample directory, %d rounds | file system | ms: median (lowest-highest) |" % args.runs)
    print("|---|---|---:|")
    for top in places:
        kind = fs_type(top)
        for what, times in run_on(top, args).items():
            print("| %s | %s (%s) | %s |" % (what, "tmpfs" if kind == "tmpfs" else "disk", kind, summary(times)))


if __name__ == "__main__":
    main()
