#!/usr/bin/env python3
"""The moment-method model end to end: without its engine the run stops with
one line (status 2, nothing written); a row the engine fails on keeps its
place with empty model cells and the reason in its note while the run goes
on; Ctrl-C, SIGTERM and SIGHUP end every engine process of the run and
remove every deck and output it wrote.

    moment.py BUILD_DIR
"""
import csv
import io
import os
import shutil
import signal
import stat
import subprocess
import sys
import tempfile
import time

SWEEP = os.path.join(os.path.abspath(sys.argv[1]), "sweepcalc", "sweepcalc")
DEADLINE = 30 * float(os.environ.get("SUITE_TIME_SCALE", "1"))
NEC = shutil.which("nec2c")
GEOMETRY = ["nsa", "--model", "nec", "--polarization", "h", "--distance", "3", "--source-height", "1", "--quiet"]
failures = []


def bad(text):
    failures.append(text)
    print("FAIL:", text)


def engine(folder, body):
    """A program named nec2c in `folder`, standing in for the engine."""
    path = os.path.join(folder, "nec2c")
    with open(path, "w") as f:
        f.write("#!/bin/sh\n" + body + "\n")
    os.chmod(path, stat.S_IRWXU)


def alive(pid):
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    return True


if NEC is None:
    print("cannot run: nec2c not found (Debian package nec2c)")
    sys.exit(1 if os.environ.get("CI") == "true" else 77)

with tempfile.TemporaryDirectory() as work:
    bin_dir, tmp = os.path.join(work, "bin"), os.path.join(work, "tmp")
    os.mkdir(bin_dir)
    os.mkdir(tmp)
    env = dict(os.environ, TMPDIR=tmp)

    # No engine: one line, status 2, no output file.
    for args in (GEOMETRY, ["af", "--model", "nec"], ["calibrate", "--pair12", "a.csv", "--pair13", "a.csv",
                                                      "--pair23", "a.csv", "--correction", "nec"]):
        p = subprocess.run([SWEEP, *args, "--csv", "out.csv"], cwd=work, capture_output=True, text=True,
                           env=dict(env, PATH=bin_dir), timeout=DEADLINE)
        option = "--correction" if "calibrate" in args else "--model"
        want = f"sweepcalc: {option}: the moment-method model needs the Debian package nec2c (nec2c: not found)\n"
        if (p.returncode, p.stderr) != (2, want) or os.path.exists(os.path.join(work, "out.csv")):
            bad(f"no engine, {args[0]}: status {p.returncode}, {p.stderr!r}")

    # The engine fails on the decks of 300 MHz only.
    engine(bin_dir, f'case "$(cat "${{1#-i}}")" in *"FR 0 1 0 0 300 "*) echo "  SEGMENT DATA ERROR" > "${{2#-o}}"; exit 255;; esac\n'
                    f'exec {NEC} "$@"')
    p = subprocess.run([SWEEP, *GEOMETRY, "--frequencies", "200,300,400"], cwd=work, capture_output=True,
                       text=True, env=dict(env, PATH=bin_dir + os.pathsep + env["PATH"]), timeout=DEADLINE)
    rows = list(csv.DictReader(io.StringIO(p.stdout)))
    if p.returncode != 0 or [r["frequency_MHz"] for r in rows] != ["200", "300", "400"]:
        bad(f"failed row: status {p.returncode}, {p.stderr!r}")
    else:
        failed = rows[1]
        if any(failed[c] for c in ("half_length_m", "site_attenuation_dB", "antenna_factor_dB_per_m", "nsa_dB")) or \
                failed["note"] != "moment method: nec2c failed (status 255): SEGMENT DATA ERROR" or \
                failed["classical_nsa_dB"] == "":
            bad(f"failed row: {failed}")
        if not all(r["site_attenuation_dB"] and not r["note"] for r in (rows[0], rows[2])):
            bad(f"rows beside the failed one: {rows[0]}, {rows[2]}")
    if os.listdir(tmp):
        bad(f"left behind: {os.listdir(tmp)}")

    # A signal in the middle of a run: the engine processes (which would run
    # for a minute) go with it, and so do their folders.
    pids = os.path.join(work, "pids")
    engine(bin_dir, f'echo $$ >> {pids}; exec sleep 60')
    for sig in (signal.SIGINT, signal.SIGTERM, signal.SIGHUP):
        open(pids, "w").close()
        out = os.path.join(work, "nsa.csv")
        run = subprocess.Popen([SWEEP, *GEOMETRY, "--frequencies", "100:400:50", "--jobs", "3", "--csv", out],
                               cwd=work, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                               env=dict(env, PATH=bin_dir + os.pathsep + env["PATH"]))
        started = time.monotonic()
        while len(open(pids).read().split()) < 3 and time.monotonic() - started < DEADLINE:
            time.sleep(0.02)
        run.send_signal(sig)
        _, err = run.communicate(timeout=DEADLINE)
        children = [int(p) for p in open(pids).read().split()]
        time.sleep(0.1)
        if run.returncode != 128 + sig or len(children) < 3:
            bad(f"{sig.name}: status {run.returncode}, {len(children)} engines, {err!r}")
        if any(alive(c) for c in children):
            bad(f"{sig.name}: engines still running: {[c for c in children if alive(c)]}")
            for c in children:
                if alive(c):
                    os.kill(c, signal.SIGKILL)
        if os.listdir(tmp) or os.path.exists(out):
            bad(f"{sig.name}: left behind: {os.listdir(tmp)}, {os.path.exists(out)}")

print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
