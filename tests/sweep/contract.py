#!/usr/bin/env python3
"""The rows of sweepcalc agree with the dialogues, and every empty cell has a
reason in its row's note.

For a table of geometries, every row that sweepcalc prints is typed into the
dialogue programs, value by value as the row prints it: sitecalc's
site-attenuation mode must print the row's site attenuation, and lobecalc
must print the row's input impedance, antenna factor, image term, VSWR and
mismatch loss.

    contract.py BUILD_DIR
"""
import csv
import io
import os
import re
import subprocess
import sys
import tempfile

build = os.path.abspath(sys.argv[1])
SWEEP = f"{build}/sweepcalc/sweepcalc"
# A run that hangs fails in seconds, not at the suite's limit (a sanitizer
# build scales the deadline).
DEADLINE = 20 * float(os.environ.get("SUITE_TIME_SCALE", "1"))
SITE = f"{build}/sitecalc/sitecalc"
LOBE = f"{build}/lobecalc/lobecalc"

NSA_CASES = [
    # horizontal 10 m, the classical tuning, a coarse scan
    "--polarization h --distance 10 --source-height 1 --receive-heights 1:4:0.25 --frequencies 30,45,80,150,300,1000",
    # vertical 3 m: the clearance moves the scan's start
    "--polarization v --distance 3 --source-height 1.5 --receive-heights 1:4:0.1 --frequencies 30,100,200,500",
    # another line impedance and radius, a fixed half-length
    "--polarization horizontal --distance 3 --source-height 2 --receive-heights 1:2:0.3 --half-length 0.7 "
    "--radius 0.003 --impedance 75 --frequencies 60:140:40",
    # a range that does not divide evenly, fine steps
    "--polarization vertical --distance 10 --source-height 1.5 --receive-heights 1.05:2.37:0.033 "
    "--fixed-below 120 --frequencies 90:130:20.5",
    # the clearance met exactly by the source and by the first receive height
    "--polarization v --distance 3 --source-height 1.13 --clearance 0.255 --frequencies 80,90",
    # low over the ground below 30 MHz: where the closed form gives no positive resistance, no model values
    "--polarization h --distance 10 --source-height 1 --receive-heights 1:4:0.5 --frequencies 26.2,26.6,30",
]
AF_CASES = [
    "--frequencies 30,100,300,1000",
    "--frequencies 50,200 --height 2 --polarization h --ground perfect",
    "--frequencies 50,200 --height 3 --polarization v --ground 5,15 --impedance 75",
    "--frequencies 40,400 --monopole --radius 0.002",
    "--frequencies 100 --height 0.01 --half-length 0.7",  # the near-ground substitute
    "--frequencies 20,26.561,30 --height 1 --polarization h",  # no positive resistance at 20 and 26.561 MHz
]

failures = []


def sweep(sub, args):
    out = subprocess.run([SWEEP, sub, "--quiet", *args.split()], capture_output=True, text=True, check=False,
                         timeout=DEADLINE)
    if out.returncode != 0:
        failures.append(f"sweepcalc {sub} {args}: status {out.returncode}: {out.stderr}")
        return []
    rows = list(csv.DictReader(io.StringIO(out.stdout)))
    # Every empty cell has its reason in the row's note.
    for row in rows:
        empty = [k for k, v in row.items() if k != "note" and not v]
        if empty and not row["note"]:
            failures.append(f"sweepcalc {sub} {args}: {row['frequency_MHz']} MHz: {', '.join(empty)} empty without a note")
    return rows


def dialogue(program, answers):
    with tempfile.TemporaryDirectory() as work:
        out = subprocess.run([program], input="\n".join(answers) + "\n", capture_output=True, text=True,
                             cwd=work, check=False, env={"PATH": "/usr/bin:/bin"}, timeout=DEADLINE)
    return out.stdout.replace("\r", "")


def field(text, pattern):
    m = re.search(pattern, text)
    return m.groups() if m else None


def option(args, name, default):
    parts = args.split()
    return parts[parts.index(name) + 1] if name in parts else default


def check(what, row, expected, got):
    if expected != got:
        failures.append(f"{what} at {row['frequency_MHz']} MHz: row {expected}, dialogue {got}")


rows_checked = 0
for args in NSA_CASES:
    p = "0" if option(args, "--polarization", "h")[0] == "v" else "1"
    D, HS = option(args, "--distance", ""), option(args, "--source-height", "")
    radius, Z = option(args, "--radius", "0.005"), option(args, "--impedance", "50")
    for row in sweep("nsa", args):
        if not row["site_attenuation_dB"]:
            continue
        h = row["half_length_m"]
        out = dialogue(SITE, ["0", p, row["frequency_MHz"], D, h, radius, radius, Z, row["scan_from_m"],
                              row["scan_to_m"], row["scan_step_m"], h, radius, radius, Z, HS])
        got = field(out, r"SITE ATTENUATION IS *(\S+) DB")
        check(f"nsa {args}: site attenuation", row, row["site_attenuation_dB"], got and got[0])
        out = dialogue(LOBE, [row["frequency_MHz"], h, radius, radius, "1", "0", Z, "0", "", "10", "80", ""])
        got = field(out, r"BALUN ARE EMPLOYED = *(\S+) DB")
        check(f"nsa {args}: antenna factor", row, row["antenna_factor_dB_per_m"], got and got[0])
        rows_checked += 1

for args in AF_CASES:
    radius, Z = option(args, "--radius", "0.005"), option(args, "--impedance", "50")
    height = option(args, "--height", None)
    for row in sweep("af", args):
        if not row["antenna_factor_dB_per_m"]:
            continue
        answers = [row["frequency_MHz"], row["half_length_m"], radius, radius]
        if "--monopole" in args:
            answers += ["0"]
        elif height is None:
            answers += ["1", "0"]
        else:
            answers += ["1", "1", height]
            if float(height) > float(row["half_length_m"]):
                answers += ["0" if option(args, "--polarization", "h")[0] == "v" else "1"]
            ground = option(args, "--ground", "perfect")
            answers += ["1"] if ground == "perfect" else ["0", *ground.split(",")]
        answers += [Z, "0", "", "10", "80", ""]
        out = dialogue(LOBE, answers)
        z = field(out, r"INPUT IMPEDANCE = *(\S+)\+J\[ *(\S+)\]OHMS")
        check(f"af {args}: input impedance", row, (row["input_resistance_ohm"], row["input_reactance_ohm"]), z)
        got = field(out, r"EMPLOYED = *(\S+) DB")
        check(f"af {args}: antenna factor", row, row["antenna_factor_dB_per_m"], got and got[0])
        if row.get("image_resistance_ohm"):
            got = field(out, r"IN THE GROUND = *(\S+)\+J\[ *(\S+)\]OHMS")
            check(f"af {args}: image term", row, (row["image_resistance_ohm"], row["image_reactance_ohm"]), got)
        got = field(out, r"VSWR = *(\S+)")
        check(f"af {args}: VSWR", row, row["vswr"], got and got[0])
        got = field(out, r"MISMATCH LOSS = *(\S+) DB")
        check(f"af {args}: mismatch loss", row, row["mismatch_loss_dB"], got and got[0])
        rows_checked += 1

for f in failures:
    print(f)
print(f"{rows_checked} rows checked against the dialogues, {len(failures)} disagreements")
sys.exit(1 if failures or rows_checked == 0 else 0)
