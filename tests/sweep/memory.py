#!/usr/bin/env python3
"""Memory stays flat with the number of frequencies: rows stream out, the
plot keeps a bounded number of points.

    memory.py BUILD_DIR
"""
import os
import subprocess
import sys
import tempfile
import threading

SWEEP = os.path.join(os.path.abspath(sys.argv[1]), "sweepcalc", "sweepcalc")
# A run that hangs is ended in seconds, not at the suite's limit.
DEADLINE = 20 * float(os.environ.get("SUITE_TIME_SCALE", "1"))
# A sanitizer's shadow memory says nothing about the program's own.
with open(os.path.join(sys.argv[1], "CMakeCache.txt"), encoding="utf-8") as cache:
    if any(line.strip() in ("SUITE_SANITIZE:BOOL=ON", "SUITE_FUZZ:BOOL=ON") for line in cache):
        print("skipped: a sanitizer build")
        sys.exit(77)


def peak_kib(frequencies, work):
    args = [SWEEP, "nsa", "--polarization", "v", "--distance", "3", "--source-height", "2", "--half-length", "0.7",
            "--receive-heights", "1.5:1.7:0.1", "--frequencies", frequencies, "--quiet", "--csv", "out.csv",
            "--plot", "out.png"]
    proc = subprocess.Popen(args, cwd=work)
    timer = threading.Timer(DEADLINE, proc.kill)
    timer.start()
    _, status, usage = os.wait4(proc.pid, 0)
    timer.cancel()
    if os.waitstatus_to_exitcode(status) != 0:
        sys.exit(f"{' '.join(args)}: status {os.waitstatus_to_exitcode(status)}")
    return usage.ru_maxrss


with tempfile.TemporaryDirectory() as work:
    small = peak_kib("30:1000:1", work)       # 971 frequencies
    large = peak_kib("30:1000:0.005", work)   # 194,001 frequencies
print(f"peak resident memory: {small} KiB for 971 frequencies, {large} KiB for 194,001")
# Flat: a fraction of what the rows or the plot's points would need if they
# were kept (about 194,001 rows of at least 100 bytes, 20 MB).
if large > 20 * 1024 or large - small > 4 * 1024:
    sys.exit("memory grows with the number of frequencies")
