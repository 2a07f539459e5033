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

With --against OTHER, a second build runs beside the first, each in its own
copy of the directory: every round times each step of the one and then of
the other, so that the load of a shared machine falls on both alike, and
the table has a column for each.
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
    p.add_argument("--against", help="another build of tovanik, timed round by round beside the first")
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


STEPS = ("start", "export", "import, same", "import, edit")


class Place:
    """A copy of the sample directory for one program, with the edited text
    and the SETUP.FIX that each edited import starts from."""

    def __init__(self, work, name, sample, prog):
        self.prog = prog
        self.kaldur = os.path.join(work, name)
        shutil.copytree(sample, self.kaldur)
        subprocess.run([prog, "SAMPLE.INI", "EXPORT:-1"], cwd=self.kaldur, check=True, capture_output=True)
        with open(os.path.join(self.kaldur, "SAMPLE.INI"), "rb") as f:
            text = f.read()
        edited = text.replace(b'BBS name="', b'BBS name="Edited ', 1)
        if edited == text:
            sys.exit("the sample's text has no \"BBS name\"")
        with open(os.path.join(self.kaldur, "EDIT.INI"), "wb") as f:
            f.write(edited)
        self.setup = os.path.join(self.kaldur, "SETUP.FIX")
        self.oldSetup = os.path.join(work, name + ".SETUP.FIX")
        shutil.copyfile(self.setup, self.oldSetup)
        self.rows = {step: [] for step in STEPS}

    def round(self):
        prog, kaldur, rows = self.prog, self.kaldur, self.rows
        rows["start"].append(timed([prog, "--version"], kaldur))
        rows["export"].append(timed([prog, "SAMPLE.INI", "EXPORT:-1"], kaldur))
        rows["import, same"].append(timed([prog, "SAMPLE.INI", "IMPORT"], kaldur))
        for name in os.listdir(kaldur):
            if name.upper().endswith((".BIX", ".BDX")):
                os.remove(os.path.join(kaldur, name))
        shutil.copyfile(self.oldSetup, self.setup)
        os.sync()
        rows["import, edit"].append(timed([prog, "EDIT.INI", "IMPORT"], kaldur))


def run_on(top, args, progs):
    work = tempfile.mkdtemp(prefix="tovanik-sample-", dir=top)
    try:
        places = [Place(work, "kaldur%d" % i, args.sample, os.path.abspath(p)) for i, p in enumerate(progs)]
        for _ in range(args.runs):
            for place in places:
                place.round()
        return [place.rows for place in places]
    finally:
        shutil.rmtree(work, ignore_errors=True)


def main():
    args = parse_args()
    progs = [args.program] + ([args.against] if args.against else [])
    places = []
    if args.fs in ("disk", "both"):
        places.append(os.environ.get("TMPDIR", "/tmp"))
    if args.fs in ("tmpfs", "both"):
        places.append(args.tmpfs)
    heads = " | ".join("ms: median (lowest-highest)" + (" of %s" % p if len(progs) > 1 else "") for p in progs)
    print("| sample directory, %d rounds | file system | %s |" % (args.runs, heads))
    print("|---|---|" + "---:|" * len(progs))
    for top in places:
        kind = fs_type(top)
        results = run_on(top, args, progs)
        for step in STEPS:
            cells = " | ".join(summary(rows[step]) for rows in results)
            print("| %s | %s (%s) | %s |" % (step, "tmpfs" if kind == "tmpfs" else "disk", kind, cells))


if __name__ == "__main__":
    main()
