#!/usr/bin/env python3
"""The Python module against sweepcalc (a benchmark, not a test):

    PYTHONPATH=<build>/python /usr/bin/python3 bench/python_bench.py <build> [jobs ...]

1. nsa over 30-1000 MHz in 1 MHz steps, 1 cm receive scan: the module's call
   against a sweepcalc run with the same jobs (its table to /dev/null, the
   process start included); best of 5 each.
2. A scalar call of input_impedance, the call included (timeit, best of 7).
3. The elementwise functions over arrays: the cost per element on one thread
   and on all cores (best of 3).
"""
import subprocess
import sys
import time
import timeit

import antenna_suite as a

build = sys.argv[1] if len(sys.argv) > 1 else "build"
jobs_list = [int(j) for j in sys.argv[2:]] or [1, 2]
args = dict(f_mhz="30:1000:1", polarization="h", distance_m=3, source_height_m=1)


def best(f, n=5):
    times = []
    for _ in range(n):
        t0 = time.perf_counter()
        f()
        times.append(time.perf_counter() - t0)
    return min(times)


for jobs in jobs_list:
    module = best(lambda: a.nsa(**args, jobs=jobs))
    program = best(lambda: subprocess.run(
        [f"{build}/sweepcalc/sweepcalc", "nsa", "--polarization", "h", "--distance", "3", "--source-height", "1",
         "--frequencies", "30:1000:1", "--jobs", str(jobs), "--quiet", "--csv", "/dev/null"], check=True))
    print(f"nsa 30:1000:1, jobs {jobs}: module {module * 1e3:.1f} ms, sweepcalc {program * 1e3:.1f} ms, "
          f"ratio {module / program:.3f}")

n = 200000
per_call = min(timeit.repeat(lambda: a.input_impedance(100.0, 0.7495), number=n, repeat=7)) / n
print(f"input_impedance(100.0, 0.7495): {per_call * 1e6:.2f} us per call")
per_call = min(timeit.repeat(lambda: a.input_impedance(100.0, 0.7495, height_m=1.0), number=n, repeat=7)) / n
print(f"input_impedance(100.0, 0.7495, height_m=1.0): {per_call * 1e6:.2f} us per call")

import os
import numpy as np

F = np.random.default_rng(1).uniform(30, 1000, 20000).astype(np.float32)
ELEMENTWISE = {
    "classical_nsa(f, 3, 1)": lambda jobs: a.classical_nsa(F, 3, 1, jobs=jobs),
    "site_attenuation(f, 3, 1, 0.14)": lambda jobs: a.site_attenuation(F[:2000], 3, 1, 0.14, jobs=jobs),
    "input_impedance(f, 0.14, height_m=1)": lambda jobs: a.input_impedance(F, 0.14, height_m=1.0, jobs=jobs),
    "antenna_factor(f, 0.14)": lambda jobs: a.antenna_factor(F, 0.14, jobs=jobs),
    "mutual_impedance(f, 0.14, 1)": lambda jobs: a.mutual_impedance(F, 0.14, 1.0, jobs=jobs),
    "sici(f / 10)": lambda jobs: a.sici(F / 10, jobs=jobs),
    "tuned_half_length(f)": lambda jobs: a.tuned_half_length(F, jobs=jobs),
}
cores = os.cpu_count() or 1
for name, call in ELEMENTWISE.items():
    n = 2000 if name.startswith("site_attenuation") else F.size
    one = best(lambda: call(1), 3) / n
    many = best(lambda: call(cores), 3) / n
    print(f"{name}: {one * 1e6:.2f} us per element on one thread, {many * 1e6:.2f} us on {cores} threads")

