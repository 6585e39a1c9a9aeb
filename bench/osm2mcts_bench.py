#!/usr/bin/python3
"""osm2mcts beside tilemaker on the same inputs: the CPU time and the peak resident set of
each, for the sample extract and for 1, 4 and 16 copies of it.

  osm2mcts_bench.py --osm2mcts BIN --input EXTRACT.osm.pbf --work DIR [--copies 1,4,16]
                    [--rounds 3]

Copy k of the extract has its ids renumbered from 1 and raised by k times a power of ten
above the extract's count of objects, and every position moved by whole steps of the
extract's box, in rows of four, so that the copies lie side by side and make as many tiles
as the extract each; the file is written nodes first, then ways, then relations, each in
order of id, with the copies' box in its header. The inputs are made once
(python3-pyosmium) and kept in DIR for the next run.

The two programs run in turn (ours, tilemaker, ours, ...) so that a change of the machine's
load falls on both; each run's CPU time (user + system) and peak resident set come from the
kernel's accounting of the finished process, as GNU time reports it. tilemaker runs the
OpenMapTiles example profile shipped with it, with its default threads; osm2mcts runs with
its defaults (zoom 14 data tiles, the sea from the coastline). Both outputs are removed
after each run. Needs tilemaker, python3-pyosmium and time (`scripts/setup bench`).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys

COLUMNS = 4
TILEMAKER_EXAMPLES = "/usr/share/doc/tilemaker/examples"
TIME = "/usr/bin/time"  # GNU time: the figures of the process it runs, and only those


def make_copies(source, copies, path):
    import osmium

    reader = osmium.io.Reader(source)
    box = reader.header().box()
    reader.close()
    west, south = box.bottom_left.lon, box.bottom_left.lat
    east, north = box.top_right.lon, box.top_right.lat
    # A little sea between copies keeps their coastlines apart.
    step_x, step_y = (east - west) * 1.05, (north - south) * 1.05
    rows = (copies + COLUMNS - 1) // COLUMNS
    header = osmium.io.Header()
    header.add_box(osmium.osm.Box(
        osmium.osm.Location(west, south),
        osmium.osm.Location(west + step_x * (min(copies, COLUMNS) - 1) + (east - west),
                            south + step_y * (rows - 1) + (north - south))))
    header.set("sorting", "Type_then_ID")
    partial = path[:-len(".osm.pbf")] + ".part.osm.pbf"
    if os.path.exists(partial):
        os.remove(partial)
    writer = osmium.SimpleWriter(partial, 64 * 1024 * 1024, header)

    # The extract's ids renumbered from 1 in each kind (the way an extract is renumbered
    # for compact stores), copy k's raised by k * step.
    numbers = {"n": {}, "w": {}, "r": {}}

    class Numbering(osmium.SimpleHandler):
        def node(self, n):
            numbers["n"][n.id] = len(numbers["n"]) + 1

        def way(self, w):
            numbers["w"][w.id] = len(numbers["w"]) + 1

        def relation(self, r):
            numbers["r"][r.id] = len(numbers["r"]) + 1

    Numbering().apply_file(source)
    step = 10 ** len(str(max(len(n) for n in numbers.values())))

    def renumbered(kind, ref, shift):
        # A member the extract lacks keeps a number of its own, above every copy's.
        number = numbers[kind].get(ref)
        return shift + number if number else step * (copies + 1) + ref

    class Copy(osmium.SimpleHandler):
        def __init__(self, k):
            super().__init__()
            self.shift = k * step
            self.dx = (k % COLUMNS) * step_x
            self.dy = (k // COLUMNS) * step_y

    class Nodes(Copy):
        def node(self, n):
            loc = n.location
            writer.add_node(n.replace(id=renumbered("n", n.id, self.shift),
                                      location=osmium.osm.Location(loc.lon + self.dx, loc.lat + self.dy)))

    class Ways(Copy):
        def way(self, w):
            writer.add_way(w.replace(id=renumbered("w", w.id, self.shift),
                                     nodes=[renumbered("n", r.ref, self.shift) for r in w.nodes]))

    class Relations(Copy):
        def relation(self, r):
            members = [(m.type, renumbered(m.type, m.ref, self.shift), m.role) for m in r.members]
            writer.add_relation(r.replace(id=renumbered("r", r.id, self.shift), members=members))

    try:
        for kind in (Nodes, Ways, Relations):
            for k in range(copies):
                kind(k).apply_file(source)
    finally:
        writer.close()
    os.replace(partial, path)


def measured(command, cwd):
    """(CPU seconds, peak resident MiB) of the command, from the kernel's accounting of
    that process alone; its messages go to a log in cwd, shown when it fails.

    The command runs under /usr/bin/time rather than as a fork of this script: a forked
    child's peak resident set starts from the Python process it was forked from (exec
    keeps the old image's high-water mark), which here holds the copies' numbering and
    would stand in for the program's own figure."""
    log_path = os.path.join(cwd, "run.log")
    figures_path = os.path.join(cwd, "run.time")
    with open(os.devnull, "wb") as null, open(log_path, "wb") as log:
        status = subprocess.call([TIME, "--format", "%U %S %M", "--output", figures_path] + command,
                                 cwd=cwd, stdout=null, stderr=log)
    if status != 0:
        with open(log_path, errors="replace") as log:
            sys.stderr.write(log.read()[-4000:])
        raise RuntimeError(" ".join(command) + " failed with status " + str(status))
    with open(figures_path) as figures:
        # time writes its own notes (a signal, a non-zero status) before the figures' line.
        user, system, peak_kib = figures.read().split()[-3:]
    return float(user) + float(system), int(peak_kib) / 1024.0


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--osm2mcts", required=True)
    parser.add_argument("--input", required=True)
    parser.add_argument("--work", required=True)
    parser.add_argument("--copies", default="1,4,16")
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()

    tilemaker = shutil.which("tilemaker")
    try:
        import osmium  # noqa: F401
    except ImportError:
        tilemaker = None
    if not tilemaker or not os.path.isdir(TILEMAKER_EXAMPLES) or not os.access(TIME, os.X_OK):
        print("osm2mcts_bench: skipped: tilemaker, python3-pyosmium or time is missing (run scripts/setup bench)")
        return 0
    os.makedirs(args.work, exist_ok=True)
    args.work = os.path.abspath(args.work)
    config = os.path.join(TILEMAKER_EXAMPLES, "config-openmaptiles.json")
    process = os.path.join(TILEMAKER_EXAMPLES, "process-openmaptiles.lua")
    print("osm2mcts_bench: osm2mcts beside tilemaker, median of %d interleaved runs; load average %.2f %.2f %.2f"
          % ((args.rounds,) + os.getloadavg()))
    print("%-9s %10s %10s %12s %12s %9s %9s" % ("input", "osm2mcts", "osm2mcts", "tilemaker", "tilemaker", "CPU", "memory"))
    print("%-9s %10s %10s %12s %12s %9s %9s" % ("", "CPU s", "peak MiB", "CPU s", "peak MiB", "ratio", "ratio"))
    # The extract itself first: tilemaker's memory depends on how the file is cut into
    # blocks (the extract as shipped holds its nodes in one block, written copies in
    # blocks of 8,000 objects), so the copies' figures are compared with copies' only.
    inputs = [("extract", os.path.abspath(args.input))]
    for copies in [int(c) for c in args.copies.split(",")]:
        path = os.path.join(args.work, "copies_%d.osm.pbf" % copies)
        if not os.path.exists(path):
            make_copies(os.path.abspath(args.input), copies, path)
        inputs.append(("%dx" % copies, path))
    for name, path in inputs:
        ours, theirs = [], []
        for _ in range(args.rounds):
            out = os.path.join(args.work, "out")
            ours.append(measured([os.path.abspath(args.osm2mcts), "--quiet", "--force", "--name", "bench", path, out],
                                 args.work))
            shutil.rmtree(out, ignore_errors=True)
            tiles = os.path.join(args.work, "bench.mbtiles")
            theirs.append(measured([tilemaker, "--input", path, "--output", tiles, "--config", config,
                                    "--process", process], args.work))
            if os.path.exists(tiles):
                os.remove(tiles)
        cpu = statistics.median(c for c, _ in ours)
        rss = statistics.median(m for _, m in ours)
        ref_cpu = statistics.median(c for c, _ in theirs)
        ref_rss = statistics.median(m for _, m in theirs)
        print("%-9s %10.2f %10.1f %12.2f %12.1f %8.2fx %8.2fx"
              % (name, cpu, rss, ref_cpu, ref_rss, cpu / ref_cpu, rss / ref_rss))
        sys.stdout.flush()
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())
    return 0


if __name__ == "__main__":
    sys.exit(main())
