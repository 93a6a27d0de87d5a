#!/usr/bin/env python3
"""Bad command lines and bad input: one line on standard error naming the
option or the line, exit status 2, nothing on standard output, no file left.

    usage.py BUILD_DIR
"""
import os
import subprocess
import sys
import tempfile

SWEEP = os.path.join(os.path.abspath(sys.argv[1]), "sweepcalc", "sweepcalc")
NSA = "nsa --polarization h --distance 10 --source-height 1 --csv out.csv --plot out.png"

# (arguments, the measured file's text or None, the expected message)
CASES = [
    ("", None, "A subcommand is required (see sweepcalc --help)"),
    ("site", None, "unknown subcommand 'site': expected nsa or af (see sweepcalc --help)"),
    ("nsa --distance 10 --source-height 1", None, "--polarization is required (see sweepcalc --help)"),
    (NSA + " --bogus", None, "The following argument was not expected: --bogus (see sweepcalc --help)"),
    ("nsa --polarization x --distance 10 --source-height 1", None,
     "--polarization: expected horizontal, vertical, h or v, got 'x'"),
    # a control byte in an answer is shown escaped: the message stays one line
    ("nsa --polarization h\x01\rx --distance 10 --source-height 1", None,
     "--polarization: expected horizontal, vertical, h or v, got 'h\\x01\\x0dx'"),
    ("nsa --polarization h --distance 10 --source-height 1 --bad\rname", None,
     "The following argument was not expected: --bad\\x0dname (see sweepcalc --help)"),
    ("nsa --polarization h --distance ten --source-height 1", None,
     "--distance: expected a positive number of metres, got 'ten'"),
    ("nsa --polarization h --distance 0 --source-height 1", None,
     "--distance: expected a positive number of metres, got '0'"),
    ("nsa --polarization h --distance 10 --source-height -1", None,
     "--source-height: expected a positive number of metres, got '-1'"),
    (NSA + " --radius 0", None, "--radius: expected a positive number of metres, got '0'"),
    (NSA + " --half-length 0.004", None, "--radius: the radius must be below the half-length (0.0040 m)"),
    (NSA + " --frequencies 100:30:1", None, "--frequencies: FROM 100 is above TO 30"),
    (NSA + " --frequencies 30:100:0", None, None),
    (NSA + " --frequencies 1:2000000:1", None, "--frequencies: '1:2000000:1' gives more than 1000000 frequencies"),
    (NSA + " --receive-heights 4:1:0.01", None, None),
    (NSA + " --receive-heights 1:4000:0.01", None, "--receive-heights: '1:4000:0.01' gives more than 100000 heights"),
    (NSA + " --receive-heights 1:4:0", None, "--receive-heights: expected a positive number of metres, got '0'"),
    (NSA + " --tolerance inf", None, "--tolerance: expected a positive number of dB, got 'inf'"),
    (NSA + " --jobs 0", None, "--jobs: expected a positive number of threads, got '0'"),
    ("nsa --polarization h --distance 10 --source-height 1 --plot out.pdf", None, "--plot: expected a file name ending in .png or .svg, got 'out.pdf'"),
    ("nsa --polarization h --distance 10 --source-height 1 --csv same.png --plot same.png", None,
     "--plot: the same file as --csv"),
    ("af --monopole --height 2 --csv out.csv", None, "--monopole: a monopole stands on its ground plane; drop --height"),
    ("af --ground 5,15 --csv out.csv", None, "--ground: only over ground (with --height)"),
    ("af --height 1 --ground 5 --csv out.csv", None, "--ground: expected 'perfect' or SIGMA,EPSR, got '5'"),
    (NSA + " --measured missing.csv", None, "missing.csv: cannot read: No such file or directory"),
    (NSA + " --measured m.csv", "frequency_MHz,nsa_dB\r\n30,12.5\r\n35,ten\r\n", None),
    (NSA + " --measured m.csv", "frequency_MHz,site_attenuation\n30,12.5\n", None),
    # a measured frequency the sweep does not run
    (NSA + " --frequencies 30,40 --measured m.csv", "frequency_MHz,nsa_dB\n30,12.5\n35,11\n",
     "m.csv:3: frequency 35 MHz is not one of the sweep's frequencies"),
]

failures = 0
for args, measured, message in CASES:
    with tempfile.TemporaryDirectory() as work:
        if measured is not None:
            with open(os.path.join(work, "m.csv"), "w", encoding="utf-8", newline="") as f:
                f.write(measured)
        run = subprocess.run([SWEEP, *(args.split(" ") if args else [])], cwd=work, capture_output=True, text=True, check=False)
        left = sorted(set(os.listdir(work)) - {"m.csv"})
    lines = run.stderr.splitlines()
    problems = []
    if run.returncode != 2:
        problems.append(f"status {run.returncode}")
    if run.stdout:
        problems.append(f"standard output {run.stdout[:60]!r}")
    if len(lines) != 1 or not lines[0].startswith("sweepcalc: "):
        problems.append(f"standard error {run.stderr!r}")
    elif message is not None and lines[0] != "sweepcalc: " + message:
        problems.append(f"message {lines[0]!r}, expected {message!r}")
    elif message is None and not (("m.csv:" in lines[0]) if measured else lines[0].count(":") >= 2):
        problems.append(f"message {lines[0]!r} names no option or line")
    if left:
        problems.append(f"left {left}")
    if problems:
        failures += 1
        print(f"sweepcalc {args}: " + "; ".join(problems))
print(f"{len(CASES)} bad command lines, {failures} failures")
sys.exit(1 if failures else 0)
