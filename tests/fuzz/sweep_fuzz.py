#!/usr/bin/env python3
"""Fuzzes the whole sweepcalc program: random command lines from its own
vocabulary (with interesting and broken values), random and mutated measured
files, outputs into missing folders, devices and pipes.  Every run must end
with status 0, 1, 2 or 3 within its time limit, without a sanitizer report,
and leave no temporary file behind.

    sweep_fuzz.py BUILD_DIR SECONDS [SEED]
"""
import os
import random
import subprocess
import sys
import tempfile
import time

build, seconds = os.path.abspath(sys.argv[1]), float(sys.argv[2])
seed = int(sys.argv[3]) if len(sys.argv) > 3 else int(time.time())
rng = random.Random(seed)
SWEEP = os.path.join(build, "sweepcalc", "sweepcalc")

NUMBERS = ["0", "-1", "1", "2.5", "10", "1e-3", "1e30", "-0", "nan", "inf", "1e", ".", "", " 3", "3 ",
           "0x10", "1,5", "7" * 40, "1e-45", "3.4e38", "0.00004", "ten", "\u00b5", "\x01"]
SMALL_FREQ = ["table", "30", "30,100,1000", "30:1000:97", "0.001", "1e6", "100:30:1", "30:30:1", "30:31:0.3",
              "5000,30", "30,,40", "1:2:0", "1e-9:1:0.5"]
HEIGHTS = ["1:4:0.25", "1:4:0.5", "4:1:0.1", "1:1:0.01", "0:4:1", "1:4", "1:4:0.00001", "0.3:0.5:0.0001", "a:b:c"]


def value(pool):
    return rng.choice(pool) if rng.random() < 0.8 else rng.choice(NUMBERS)


def command_line(work):
    sub = rng.choice(["nsa", "nsa", "af", "", "both", "--version", "--help"])
    args = [sub] if sub else []
    if sub == "nsa" or rng.random() < 0.1:
        for opt, pool in (("--polarization", ["h", "v", "horizontal", "vertical", "x"]), ("--distance", ["3", "10"]),
                          ("--source-height", ["1", "1.5", "2"])):
            if rng.random() < 0.92:
                args += [opt, value(pool)]
        if rng.random() < 0.6:
            args += ["--receive-heights", value(HEIGHTS)]
        if rng.random() < 0.3:
            args += ["--clearance", value(["0", "0.25", "1", "5"])]
        if rng.random() < 0.3:
            args += ["--tolerance", value(["4", "0.5", "100"])]
        form = rng.random()
        if form < 0.4:
            args += ["--measured", measured_file(work)]
        elif form < 0.55:
            args += ["--positions", positions_file(work)]
            if rng.random() < 0.8:  # the file gives the geometry
                args = [a for i, a in enumerate(args) if a not in ("--distance", "--source-height")
                        and (i == 0 or args[i - 1] not in ("--distance", "--source-height"))]
        elif form < 0.7:
            args += ["--through", touchstone_file(work, "t"), "--site", touchstone_file(work, "s")]
        for opt, column in (("--tx-af", "antenna_factor_dB_per_m"), ("--rx-af", "antenna_factor_dB_per_m"),
                            ("--coupling", "correction_dB")):
            if rng.random() < 0.25:
                args += [opt, table_file(work, opt[2:], column)]
        if rng.random() < 0.1:
            args += ["--coupling", rng.choice(["model", "MODEL", "none"])]
        if rng.random() < 0.15:
            args += ["--reference", table_file(work, "ref", "site_attenuation_dB")]
    if sub == "af" or rng.random() < 0.1:
        if rng.random() < 0.6:
            args += ["--height", value(["0.01", "1", "2", "30"])]
        if rng.random() < 0.4:
            args += ["--polarization", value(["h", "v"])]
        if rng.random() < 0.4:
            args += ["--ground", value(["perfect", "5,15", "0,1", "1e30,1", "5", ",", "5,0.5"])]
        if rng.random() < 0.2:
            args += ["--monopole"]
    for opt, pool, p in (("--frequencies", SMALL_FREQ, 0.9), ("--radius", ["0.005", "0.001", "0.5", "2"], 0.3),
                         ("--half-length", ["0.7", "0.25", "3", "0.0001"], 0.3),
                         ("--fixed-below", ["80", "30", "1000"], 0.2), ("--impedance", ["50", "75", "1e-3"], 0.2),
                         ("--jobs", ["1", "2", "8", "0", "99999"], 0.4)):
        if rng.random() < p:
            args += [opt, value(pool)]
    if rng.random() < 0.5:
        args += ["--csv", rng.choice(["out.csv", "-", "missing/out.csv", "fifo", "dir", "out.csv"])]
    if rng.random() < 0.3:
        args += ["--plot", rng.choice(["out.png", "out.svg", "out.PNG", "out.pdf", "missing/p.png", "dir/p.svg"])]
    if rng.random() < 0.15:
        args += ["--report", rng.choice(["r.pdf", "R.PDF", "r.png", "missing/r.pdf", "dir/r.pdf", "out.csv"])]
        for _ in range(rng.randrange(3)):
            args += ["--meta", rng.choice(["lab=x", "k=", "=v", "novalue", "a=b=c", "t=\x01", "s=\u00b5"])]
    if rng.random() < 0.1:
        args.insert(rng.randrange(len(args) + 1), rng.choice(["--bogus", "-x", "--", "--quiet", "--quiet=1"]))
    if rng.random() < 0.1 and args:
        del args[rng.randrange(len(args))]
    return args


def measured_file(work):
    path = os.path.join(work, "m.csv")
    rows = [rng.choice(["frequency_MHz,nsa_dB", "frequency_MHz,site_attenuation_dB", "nsa_dB,frequency_MHz,x",
                        "\ufefffrequency_MHz,nsa_dB", "frequency,nsa", ""])]
    for _ in range(rng.randrange(30)):
        f = rng.choice(["30", "35", "100", "1000", "30.000", "0", "-5", "abc", "", "\"30\"", "1e400"])
        v = rng.choice(["12.5", "-3", "", "x", "1e39", "\"1,5\"", "\"unterminated"])
        rows.append(rng.choice([f"{f},{v}", f"{f},{v},extra", f, f"{v},{f}"]))
    text = rng.choice(["\n", "\r\n", "\r"]).join(rows)
    data = text.encode("utf-8", "surrogateescape")
    if rng.random() < 0.2 and data:
        b = bytearray(data)
        for _ in range(rng.randrange(1, 5)):
            b[rng.randrange(len(b))] = rng.randrange(256)
        data = bytes(b)
    with open(path, "wb") as f:
        f.write(data)
    return path


def mutated(data):
    if rng.random() < 0.2 and data:
        b = bytearray(data)
        for _ in range(rng.randrange(1, 5)):
            b[rng.randrange(len(b))] = rng.randrange(256)
        data = bytes(b)
    return data


def table_file(work, name, column):
    """An antenna-factor, correction or reference table, sorted or not."""
    path = os.path.join(work, name + ".csv")
    sep = rng.choice([",", ";"])
    rows = [sep.join(["frequency_MHz", column] + (["distance_m"] if rng.random() < 0.2 else []))]
    f = 20.0
    for _ in range(rng.randrange(12)):
        f = f * rng.choice([1.5, 2, 0.5, 1]) + rng.choice([0, 10, 0.001])
        v = rng.choice(["12.5", "-3", "", "x", "inf", "0,5", "1e39"])
        rows.append(sep.join([f"{f:g}", v] + (["3"] if "distance_m" in rows[0] else [])))
    with open(path, "wb") as out:
        out.write(mutated("\n".join(rows).encode()))
    return path


def touchstone_file(work, name):
    ports = rng.choice([1, 2])
    path = os.path.join(work, f"{name}.s{ports}p" if rng.random() < 0.9 else f"{name}.txt")
    lines = [rng.choice(["# MHz S DB R 50", "# Hz S RI R 75", "# GHz S MA", "#", "# THz S DB", "! no option line"])]
    for f in rng.sample([30, 35, 100, 1000, 0, 30000000, 1e400], rng.randrange(6)):
        values = " ".join(rng.choice(["-1", "0", "0.5", "x", "1e39"]) for _ in range(2 if ports == 1 else 8))
        lines.append(rng.choice([f"{f} {values}", f"{f},{values}", f"{f}", f"{f} {values} ! c"]))
    with open(path, "wb") as out:
        out.write(mutated("\n".join(lines).encode()))
    return path


def positions_file(work):
    path = os.path.join(work, "p.csv")
    form = rng.choice(["nsa_dB", "site_attenuation_dB", "v_direct_dBuV,v_site_dBuV", "nsa_dB,site_attenuation_dB"])
    rows = ["position,distance_m,source_height_m,frequency_MHz," + form]
    for _ in range(rng.randrange(20)):
        who = rng.choice(["center", "left", "", "right"])
        D, H = rng.choice([("3", "1"), ("10", "1"), ("3", "2"), ("0", "1"), ("3", "0.001")])
        f = rng.choice(["30", "35", "100", "1000", "abc", ""])
        vals = ",".join(rng.choice(["12.5", "", "90", "x"]) for _ in form.split(","))
        rows.append(f"{who},{D},{H},{f},{vals}")
    with open(path, "wb") as out:
        out.write(mutated("\n".join(rows).encode()))
    return path


runs = failures = 0
deadline = time.monotonic() + seconds
env = dict(os.environ, ASAN_OPTIONS="detect_leaks=0", UBSAN_OPTIONS="print_stacktrace=1")
while time.monotonic() < deadline:
    with tempfile.TemporaryDirectory() as work:
        os.mkdir(os.path.join(work, "dir"))
        os.mkfifo(os.path.join(work, "fifo"))
        args = command_line(work)
        reader = None
        if "fifo" in args:
            reader = subprocess.Popen(["cat", os.path.join(work, "fifo")], stdout=subprocess.DEVNULL)
        # a reader that is never needed is ended after 1 s
        try:
            p = subprocess.run([SWEEP, *args], cwd=work, capture_output=True, timeout=60, env=env, check=False)
            status, err = p.returncode, p.stderr.decode("utf-8", "replace")
        except subprocess.TimeoutExpired:
            status, err = "timeout", ""
        if reader:
            try:
                reader.wait(timeout=1)
            except subprocess.TimeoutExpired:
                reader.kill()  # the run ended before it opened the pipe (a usage error, --help)
                reader.wait()
        left = [n for n in os.listdir(work) if n.startswith(".")]
        runs += 1
        if status not in (0, 1, 2, 3) or "Sanitizer" in err or "runtime error" in err or left:
            failures += 1
            print(f"FAIL (status {status}, left {left}): sweepcalc {' '.join(repr(a) for a in args)}\n{err[:2000]}")
print(f"sweep fuzz: {runs} runs, {failures} failures, seed {seed}")
sys.exit(1 if failures else 0)
