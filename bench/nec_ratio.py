#!/usr/bin/env python3
"""One coupled geometry: the library against the moment method, in one run.

The geometry of the site scan: two horizontal half-wave dipoles (tuned at
30 MHz, 2.3781 m, 5 mm radius) 10 m apart over the perfect ground, the source
at 1 m, the receive antenna at heights from 1 m to 4 m, both loaded with
50 ohms.  The engine gets one deck of N such structures (NX between them,
21 segments a wire) and its time per structure is the deck's wall time over
N; the library's is sweep_bench's CoupledGeometryInAScan (one receive height
of a scan, one core).  The two are measured in turn, R times each, and the
medians compared.

    python3 bench/nec_ratio.py [BUILD] [--structures N] [--rounds R]

Needs nec2c on PATH (Debian package nec2c); prints nothing else when it is
missing but a line saying so.
"""
import argparse
import json
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HALF_LENGTH = 2.3781
RADIUS = 0.005
LOAD = 50.0


def structure(receive_height, segments):
    mid = segments // 2 + 1
    return [
        "CM two horizontal dipoles over a perfect ground", "CE",
        "GW 1 %d 0 %.6f 1 0 %.6f 1 %.6f" % (segments, -HALF_LENGTH, HALF_LENGTH, RADIUS),
        "GW 2 %d 10 %.6f %.6f 10 %.6f %.6f %.6f" % (segments, -HALF_LENGTH, receive_height, HALF_LENGTH,
                                                   receive_height, RADIUS),
        "GE 1", "GN 1",
        "LD 4 1 %d %d %.6f 0" % (mid, mid, LOAD),
        "LD 4 2 %d %d %.6f 0" % (mid, mid, LOAD),
        "EX 0 1 %d 0 1 0" % mid,
        "FR 0 1 0 0 30 0", "XQ",
    ]


def deck(n, segments=21):
    cards = []
    for i in range(n):
        if i > 0:
            cards.append("NX")
        cards += structure(1 + 3 * i / max(n - 1, 1), segments)
    return "\n".join(cards) + "\nEN\n"


def engine_seconds(nec2c, folder, n):
    path = os.path.join(folder, "scan.nec")
    with open(path, "w") as f:
        f.write(deck(n))
    out = os.path.join(folder, "scan.out")
    t = time.perf_counter()
    subprocess.run([nec2c, "-i", path, "-o", out], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=True)
    elapsed = time.perf_counter() - t
    with open(out) as f:
        runs = f.read().count("ANTENNA INPUT PARAMETERS")
    if runs != n:
        sys.exit("nec_ratio: nec2c gave %d structures of %d" % (runs, n))
    return elapsed


def library_seconds(bench):
    done = subprocess.run([bench, "--benchmark_filter=CoupledGeometryInAScan", "--benchmark_min_time=0.3",
                           "--benchmark_format=json"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                          text=True, check=True)
    b = json.loads(done.stdout)["benchmarks"][0]
    scale = {"ns": 1e-9, "us": 1e-6, "ms": 1e-3}[b["time_unit"]]
    return b["cpu_time"] * scale


def main():
    p = argparse.ArgumentParser()
    p.add_argument("build", nargs="?", default="build")
    p.add_argument("--structures", type=int, default=100)
    p.add_argument("--rounds", type=int, default=7)
    a = p.parse_args()
    nec2c = shutil.which("nec2c")
    if nec2c is None:
        print("nec_ratio: nec2c is not installed (apt-get install nec2c); no comparison")
        return
    bench = os.path.join(a.build, "sweepcalc", "sweep_bench")
    engine, library = [], []
    with tempfile.TemporaryDirectory(prefix="nec_ratio.") as folder:
        for _ in range(a.rounds):
            engine.append(engine_seconds(nec2c, folder, a.structures) / a.structures)
            library.append(library_seconds(bench))
    e, l = statistics.median(engine), statistics.median(library)
    print("nec2c: %.3f ms per structure (%d in one deck; %d rounds, %.3f to %.3f ms)" % (
        e * 1e3, a.structures, a.rounds, min(engine) * 1e3, max(engine) * 1e3))
    print("library: %.3f us per coupled geometry (CoupledGeometryInAScan; %.3f to %.3f us)" % (
        l * 1e6, min(library) * 1e6, max(library) * 1e6))
    print("ratio: %.0f" % (e / l))


if __name__ == "__main__":
    main()
