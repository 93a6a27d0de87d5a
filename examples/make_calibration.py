#!/usr/bin/env python3
"""Writes the calibration example: the readings of three antennas measured in
pairs on a 10 m site (horizontal, transmit antenna 2 m up, receive antenna
scanned from 1 m to 4 m), made from three known antenna factors and the
classical NSA that `sweepcalc nsa` prints for that geometry:

    A_ij = AF_i + AF_j + NSA_classical

The known factors (dB/m, f in MHz, x = log10(f / 30)):

    antenna 1: 20 log10(f) - 31.4
    antenna 2: 20 log10(f) - 30.6 + 0.5 x
    antenna 3: 20 log10(f) - 32.0 + 0.8 x^2

The documented error: pair 2-3 reads 0.30 dB high from 300 MHz up (as a
worn cable would make it), so antenna 1 comes out 0.15 dB low there and
antennas 2 and 3 0.15 dB high.  A fourth, independent measurement of pair
2-3 (network-analyser files) is free of it.

Files, in the forms the program reads:
    calibration-pair12.csv   site_attenuation_dB
    calibration-pair13.csv   v_direct_dBuV, v_site_dBuV (receiver readings)
    calibration-pair23.csv   site_attenuation_dB, with the error
    calibration-check-through.s2p, calibration-check-site.s1p
                             the check of pair 2-3: through and site |S21|
    calibration-known.csv    the three known factors, for comparison

    make_calibration.py BUILD_DIR [OUT_DIR]   (OUT_DIR: this folder)
"""
import csv
import io
import math
import os
import subprocess
import sys

build = sys.argv[1] if len(sys.argv) > 1 else "build"
out = sys.argv[2] if len(sys.argv) > 2 else os.path.dirname(os.path.abspath(__file__))
sweep = os.path.join(build, "sweepcalc", "sweepcalc")

nsa = subprocess.run([sweep, "nsa", "--polarization", "h", "--distance", "10", "--source-height", "2", "--quiet"],
                     capture_output=True, text=True, check=True).stdout
rows = [(r["frequency_MHz"], float(r["classical_nsa_dB"])) for r in csv.DictReader(io.StringIO(nsa))]


def known(f):
    x = math.log10(f / 30)
    base = 20 * math.log10(f)
    return base - 31.4, base - 30.6 + 0.5 * x, base - 32.0 + 0.8 * x * x


def write(name, lines):
    with open(os.path.join(out, name), "w", encoding="utf-8", newline="") as file:
        file.write("".join(line + "\r\n" for line in lines))


def touchstone(name, points, ports):
    # |S21| only matters; it is written in dB, the phase 0.
    lines = ["! " + name + ": written by make_calibration.py", "# MHz S DB R 50"]
    for f, dB in points:
        lines.append(f"{f} -25 0 {dB:.2f} 0 {dB:.2f} 0 -25 0" if ports == 2 else f"{f} {dB:.2f} 0")
    with open(os.path.join(out, name), "w", encoding="utf-8", newline="") as file:
        file.write("\n".join(lines) + "\n")


pair12, pair13, pair23, through, site, table = [], [], [], [], [], []
for text, classical in rows:
    f = float(text)
    af1, af2, af3 = known(f)
    error = 0.30 if f >= 300 else 0.0
    a12, a13, a23 = af1 + af2 + classical, af1 + af3 + classical, af2 + af3 + classical
    pair12.append(f"{text},{a12:.2f}")
    pair13.append(f"{text},100.00,{100 - a13:.2f}")
    pair23.append(f"{text},{a23 + error:.2f}")
    through.append((text, -1.5))
    site.append((text, -1.5 - a23))
    table.append(f"{text},{af1:.2f},{af2:.2f},{af3:.2f}")

write("calibration-pair12.csv", ["frequency_MHz,site_attenuation_dB", *pair12])
write("calibration-pair13.csv", ["frequency_MHz,v_direct_dBuV,v_site_dBuV", *pair13])
write("calibration-pair23.csv", ["frequency_MHz,site_attenuation_dB", *pair23])
write("calibration-known.csv", ["frequency_MHz,antenna_factor_1_dB_per_m,antenna_factor_2_dB_per_m,"
                                "antenna_factor_3_dB_per_m", *table])
touchstone("calibration-check-through.s2p", through, 2)
touchstone("calibration-check-site.s1p", site, 1)
