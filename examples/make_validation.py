#!/usr/bin/env python3
"""Writes the volumetric site-validation examples from the model itself.

    examples/make_validation.py BUILD_DIR [OUTPUT_DIR]

A horizontal 3 m validation at five positions of a test volume (the
receive antenna 3 m from the centre; 2.25 m and 3.75 m where the transmit
antenna stands at the volume's front and back), source 1 m up, the receive
antenna scanned from 1 m to 4 m, at the 24 frequencies of the NSA tables:

- validation-af-tx.csv, validation-af-rx.csv: the antenna factors of the two
  antennas: tuned dipoles, as `sweepcalc af` gives their factor, each with a
  balun of its own, whose loss adds to the factor (the transmit antenna's a
  flat 0.40 dB, the receive antenna's rising from 0.20 dB at 30 MHz to 1.50 dB
  at 1000 MHz);
- validation-volume.csv: the receiver's readings at each position: the
  generator's level with the cables joined (v_direct_dBuV, 95 dBuV) and the
  largest reading over the scan (v_site_dBuV), made from the model's own site
  attenuation and the two baluns' losses with a normally distributed error of
  0.3 dB (seeded, so the files are the same each time), rounded to 0.01 dB as a
  receiver shows them;
- validation-center.csv: the centre position's readings alone;
- validation-through.s2p, validation-site.s2p: the centre position as a
  network analyser records it (two-port files in dB, frequencies in Hz): the
  cables joined (a flat 1.2 dB cable loss) and the site;
- validation-reference.csv: the same pair on a reference site at the centre
  position's geometry: the model's site attenuation with an error of 0.2 dB;
- validation-matrix.csv: the whole matrix of a 3 m validation in one file,
  the five positions with each row's polarization and source height
  (horizontal 1 m and 2 m, vertical 1 m and 1.5 m), readings as in
  validation-volume.csv (an error of 0.3 dB, its own seed).  Vertically at
  1 m the tuned dipoles' lower tips would come below the 0.25 m clearance up
  to 90 MHz: those rows are left unmeasured (empty readings).  One documented
  fault: at the back position, vertical with the source at 1.5 m, the site
  reading is 5 dB high from 500 MHz up (a connector not tightened), so that
  group fails there.
"""
import csv
import io
import os
import random
import subprocess
import sys

build = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else "build")
SWEEP = os.path.join(build, "sweepcalc", "sweepcalc")
here = os.path.abspath(sys.argv[2]) if len(sys.argv) > 2 else os.path.dirname(os.path.abspath(__file__))
POSITIONS = [("center", 3.0), ("left", 3.0), ("right", 3.0), ("front", 2.25), ("back", 3.75)]
SOURCE = 1.0
DIRECT = 95.0  # dBuV with the cables joined
CABLE = 1.2    # dB, the network analyser's through reading below 0 dB
random.seed(20261225)


def sweep(*args):
    out = subprocess.run([SWEEP, *args, "--quiet"], capture_output=True, text=True, check=True).stdout
    return list(csv.DictReader(io.StringIO(out)))


def write(name, text):
    with open(os.path.join(here, name), "w", encoding="utf-8", newline="") as f:
        f.write(text)




def tx_balun(f):
    return 0.40


def rx_balun(f):
    return round(0.20 + 1.30 * (float(f) - 30) / 970, 2)


af = sweep("af")
for name, balun in (("validation-af-tx.csv", tx_balun), ("validation-af-rx.csv", rx_balun)):
    write(name, "frequency_MHz,antenna_factor_dB_per_m\n" +
          "".join(f"{r['frequency_MHz']},{float(r['antenna_factor_dB_per_m']) + balun(r['frequency_MHz']):.2f}\n"
                  for r in af))

volume = ["position,distance_m,source_height_m,frequency_MHz,v_direct_dBuV,v_site_dBuV"]
center = ["frequency_MHz,v_direct_dBuV,v_site_dBuV"]
through = ["! The cables joined, as a network analyser records them", "# Hz S DB R 50"]
site = ["! The centre position, largest |S21| over the receive scan", "# Hz S DB R 50"]
reference = ["frequency_MHz,site_attenuation_dB,distance_m,source_height_m,polarization"]
for name, distance in POSITIONS:
    rows = sweep("nsa", "--polarization", "h", "--distance", str(distance), "--source-height", str(SOURCE))
    for r in rows:
        f, sa = r["frequency_MHz"], float(r["site_attenuation_dB"])
        # The baluns' losses are in the readings as in the factors.
        lossy = sa + tx_balun(f) + rx_balun(f)
        v_site = DIRECT - lossy + random.gauss(0, 0.3)
        volume.append(f"{name},{distance},{SOURCE},{f},{DIRECT:.2f},{v_site:.2f}")
        if name != "center":
            continue
        center.append(f"{f},{DIRECT:.2f},{v_site:.2f}")
        hz = round(float(f) * 1e6)
        s21 = -CABLE - lossy + random.gauss(0, 0.3)
        through.append(f"{hz} -30.00 0 {-CABLE:.2f} 0 {-CABLE:.2f} 0 -30.00 0")
        site.append(f"{hz} -12.00 0 {s21:.2f} 0 {s21:.2f} 0 -12.00 0")
        reference.append(f"{f},{lossy + random.gauss(0, 0.2):.2f},{distance},{SOURCE},horizontal")
write("validation-volume.csv", "\n".join(volume) + "\n")
write("validation-center.csv", "\n".join(center) + "\n")
write("validation-through.s2p", "\n".join(through) + "\n")
write("validation-site.s2p", "\n".join(site) + "\n")
write("validation-reference.csv", "\n".join(reference) + "\n")

# The whole matrix: positions x polarizations x source heights, its own
# random numbers so that the files above stay as they are.
matrix_random = random.Random(20261226)
MATRIX = [("horizontal", 1.0), ("horizontal", 2.0), ("vertical", 1.0), ("vertical", 1.5)]
matrix = ["position,polarization,distance_m,source_height_m,frequency_MHz,v_direct_dBuV,v_site_dBuV"]
for name, distance in POSITIONS:
    for pol, height in MATRIX:
        rows = sweep("nsa", "--polarization", pol, "--distance", str(distance), "--source-height", str(height))
        for r in rows:
            f = r["frequency_MHz"]
            if not r["site_attenuation_dB"]:
                matrix.append(f"{name},{pol},{distance},{height},{f},,")
                continue
            fault = 5.0 if (name, pol, height) == ("back", "vertical", 1.5) and float(f) >= 500 else 0.0
            lossy = float(r["site_attenuation_dB"]) + tx_balun(f) + rx_balun(f)
            v_site = DIRECT - lossy + matrix_random.gauss(0, 0.3) + fault
            matrix.append(f"{name},{pol},{distance},{height},{f},{DIRECT:.2f},{v_site:.2f}")
write("validation-matrix.csv", "\n".join(matrix) + "\n")
