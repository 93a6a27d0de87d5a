#!/usr/bin/env python3
"""The printed impedances and the coupled NSA model against the moment method (nec2c).

First, the input impedances the programs print, each from a real run of the
program (lobecalc's INPUT IMPEDANCE, sweepcalc af's input_resistance_ohm and
input_reactance_ohm, sitecalc's input impedances and its mutual impedance
referred to the bases), beside nec2c's impedance at the same feed point:
dipoles in free space at radii 0.1 mm and 5 mm, dipoles over a perfect
ground, and the coupled pair of sitecalc's example.  nec2c's mutual
impedance is Z12 of the two-port, from the admittances of two runs (one
dipole driven, the other's centre segment shorted).

Then, for horizontal polarization, 10 m distance, source feed point 1 m above a
perfect ground and the receive antenna scanned from 1 m to 4 m, this script
runs `sweepcalc nsa` at a handful of frequencies, reads the tuned half-lengths
from its CSV and builds nec2c decks of the same antennas (radius 0.005 m):

- site attenuation: the two parallel horizontal dipoles over the perfect
  ground, the source driven by a voltage source behind a 50-ohm series load
  in its centre segment, the receive dipole loaded with 50 ohms in its centre
  segment; one structure per receive height (feed-point heights above the
  ground).  The insertion loss is 10 log10(P_incident / P_load), where
  P_incident = |V|^2 / (8 Rg) is the power the generator (EMF V, internal
  resistance Rg) delivers into a matched load, and P_load = |I|^2 R_L / 2 the
  power in the receive load (peak phasors); the site attenuation is the
  smallest insertion loss of the scan;
- antenna factor: the dipole alone in free space, loaded with 50 ohms at its
  centre, in a plane wave of 1 V/m polarized along the wire and arriving
  broadside; AF = 20 log10(1 / V_load), V_load = |I_load| * 50;
- model NSA = site attenuation - 2 * antenna factor, beside the classical NSA
  that sweepcalc prints.

It prints Markdown tables of both methods and their differences, and the
cost of one geometry in each program.  Nothing is
written outside a temporary folder.

Run by hand (not part of the tests), after building sweepcalc; the runs take
a few seconds:

    python3 tools/nec_compare.py
    python3 tools/nec_compare.py --impedances-only
    python3 tools/nec_compare.py --sweepcalc build-x/sweepcalc/sweepcalc \
        --frequencies 30,100,300 --receive-heights 1:4:0.05

--sweepcalc, --lobecalc and --sitecalc name the programs (default: those of
build/ in this tree).  Needs nec2c on PATH (Debian package nec2c).
"""
import argparse
import concurrent.futures
import csv
import io
import itertools
import math
import os
import re
import struct
import subprocess
import sys
import tempfile
import time

DISTANCE = 10.0
SOURCE_HEIGHT = 1.0
RADIUS = 0.005
IMPEDANCE = 50.0
LIGHT = 299.792458  # metres * MHz
DEFAULT_FREQUENCIES = "30,50,80,100,200,300,500,1000"


def numeric_row(line, values):
    """Two integers (segment and tag numbers) and then `values` numbers, or None."""
    fields = line.split()
    if len(fields) != 2 + values or not (fields[0].isdigit() and fields[1].isdigit()):
        return None
    try:
        return int(fields[0]), int(fields[1]), [float(v) for v in fields[2:]]
    except ValueError:
        return None


def f32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def scan_count(start, stop, step):
    """The number of heights of a scan as the site dialogue counts them."""
    span = f32(f32(stop) - f32(start))
    steps = f32(span / f32(step))
    return int(f32(steps + f32(1.0001)))


def scan_heights(text):
    start, stop, step = (float(v) for v in text.split(":"))
    return [round(start + i * step, 4) for i in range(scan_count(start, stop, step))]


def segments_for(half_length, radius=RADIUS):
    """Odd, at most 41, segments no shorter than 8 radii where that leaves
    at least 21 (thin-wire kernel); thicker antennas take the extended kernel
    with segments no shorter than 2 radii (at least 7)."""
    def largest_odd(ratio):
        n = int(2 * half_length / (ratio * radius))
        n = min(n, 41)
        return n if n % 2 else n - 1
    n = largest_odd(8)
    if n >= 21:
        return n, False
    return max(largest_odd(2), 7), True


class Nec:
    def __init__(self, program, folder):
        self.program = program
        self.folder = folder
        self.serial = itertools.count()  # safe to share between threads

    def run(self, cards):
        """Runs one deck; returns {tag: [segment currents]} and the source rows."""
        base = os.path.join(self.folder, "deck%06d" % next(self.serial))
        with open(base + ".nec", "w") as deck:
            deck.write("\n".join(cards) + "\nEN\n")
        done = subprocess.run([self.program, "-i", base + ".nec", "-o", base + ".out"],
                              stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
        text = open(base + ".out").read() if os.path.exists(base + ".out") else ""
        currents, inputs = parse_output(text)
        if done.returncode != 0 or not currents:
            raise RuntimeError("nec2c failed on %s.nec (status %d): %s" %
                               (base, done.returncode, (done.stdout + text[-2000:]).strip()))
        os.remove(base + ".nec")
        os.remove(base + ".out")
        return currents, inputs


def parse_output(text):
    """The segment currents (by tag, in segment order) and the source rows
    ({(tag, segment): V, I, Z}) of one nec2c output."""
    currents, inputs = {}, {}
    section = None
    for line in text.splitlines():
        if "ANTENNA INPUT PARAMETERS" in line:
            section = "input"
            continue
        if "CURRENTS AND LOCATION" in line:
            section = "currents"
            continue
        if "POWER BUDGET" in line or "DATA CARD" in line:
            section = None
            continue
        if section == "currents":
            row = numeric_row(line, 8)
            if row:
                _, tag, v = row
                currents.setdefault(tag, []).append(complex(v[4], v[5]))
        elif section == "input":
            row = numeric_row(line, 9)
            if row:
                tag, seg, v = row
                inputs[(tag, seg)] = {
                    "V": complex(v[0], v[1]), "I": complex(v[2], v[3]), "Z": complex(v[4], v[5])}
    return currents, inputs


def wire(tag, n, x, h, z, radius=RADIUS):
    """A dipole of half-length h along y, centred at (x, 0, z)."""
    return "GW %d %d %.6f %.6f %.6f %.6f %.6f %.6f %.6f" % (tag, n, x, -h, z, x, h, z, radius)


def pair_deck(f, h, receive_height, n, extended):
    mid = n // 2 + 1
    cards = ["CM two horizontal dipoles over a perfect ground", "CE",
             wire(1, n, 0.0, h, SOURCE_HEIGHT), wire(2, n, DISTANCE, h, receive_height), "GE 1"]
    if extended:
        cards.append("EK")
    cards += ["GN 1",
              "LD 4 1 %d %d %.6f 0" % (mid, mid, IMPEDANCE),
              "LD 4 2 %d %d %.6f 0" % (mid, mid, IMPEDANCE),
              "EX 0 1 %d 0 1 0" % mid,
              "FR 0 1 0 0 %.6f 0" % f, "XQ"]
    return cards, mid


def insertion_loss_dB(nec, f, h, receive_height, n, extended):
    cards, mid = pair_deck(f, h, receive_height, n, extended)
    currents, _ = nec.run(cards)
    emf = 1.0
    incident = emf * emf / (8 * IMPEDANCE)
    load = abs(currents[2][mid - 1]) ** 2 * IMPEDANCE / 2
    return 10 * math.log10(incident / load)


def antenna_factor_dB(nec, f, h, n, extended):
    mid = n // 2 + 1
    # The wire lies along y; a wave arriving from +x (theta 90, phi 0)
    # with eta 90 has its field along phi-hat = +y.
    cards = ["CM loaded dipole in a plane wave", "CE", wire(1, n, 0.0, h, 0.0), "GE 0"]
    if extended:
        cards.append("EK")
    cards += ["LD 4 1 %d %d %.6f 0" % (mid, mid, IMPEDANCE),
              "EX 1 1 1 0 90 0 90 0 0 0",
              "FR 0 1 0 0 %.6f 0" % f, "XQ"]
    currents, _ = nec.run(cards)
    return 20 * math.log10(1 / (abs(currents[1][mid - 1]) * IMPEDANCE))


def free_space_impedance(nec, f, h, radius, n, extended=False):
    mid = n // 2 + 1
    cards = ["CM dipole in free space", "CE", wire(1, n, 0.0, h, 0.0, radius), "GE 0"]
    if extended:
        cards.append("EK")
    cards += ["EX 0 1 %d 0 1 0" % mid, "FR 0 1 0 0 %.6f 0" % f, "XQ"]
    _, inputs = nec.run(cards)
    return inputs[(1, mid)]["Z"]


def vertical_wire(tag, n, x, h, z, radius):
    """A dipole of half-length h along z, centred at (x, 0, z)."""
    return "GW %d %d %.6f 0 %.6f %.6f 0 %.6f %.6f" % (tag, n, x, z - h, x, z + h, radius)


def ground_impedance(nec, f, h, radius, height, vertical, n, extended):
    """The input impedance of one dipole, feed point `height` over a perfect ground."""
    mid = n // 2 + 1
    geometry = vertical_wire(1, n, 0.0, h, height, radius) if vertical else wire(1, n, 0.0, h, height, radius)
    cards = ["CM dipole over a perfect ground", "CE", geometry, "GE 1"]
    if extended:
        cards.append("EK")
    cards += ["GN 1", "EX 0 1 %d 0 1 0" % mid, "FR 0 1 0 0 %.6f 0" % f, "XQ"]
    _, inputs = nec.run(cards)
    return inputs[(1, mid)]["Z"]


def pair_mutual_impedance(nec, f, h, radius, height, distance, n, extended):
    """Z12 of two parallel horizontal dipoles `distance` apart, both with the feed
    point `height` over a perfect ground: the two-port's admittances from one
    run per driven dipole (1 V, the other's centre segment shorted), inverted."""
    mid = n // 2 + 1
    y = {}
    for driven in (1, 2):
        cards = ["CM two dipoles over a perfect ground", "CE", wire(1, n, 0.0, h, height, radius),
                 wire(2, n, distance, h, height, radius), "GE 1"]
        if extended:
            cards.append("EK")
        cards += ["GN 1", "EX 0 %d %d 0 1 0" % (driven, mid), "FR 0 1 0 0 %.6f 0" % f, "XQ"]
        currents, _ = nec.run(cards)
        for tag in (1, 2):
            y[(tag, driven)] = currents[tag][mid - 1]
    det = y[(1, 1)] * y[(2, 2)] - y[(1, 2)] * y[(2, 1)]
    return -y[(1, 2)] / det


def dialogue_values(program, answers, pattern):
    """Runs a dialogue program on its answers (one per line) in a scratch folder
    and returns every complex value that `pattern` (real, imaginary) finds."""
    with tempfile.TemporaryDirectory(prefix="nec_compare.") as folder:
        env = {k: v for k, v in os.environ.items() if k != "COMSPEC"}
        done = subprocess.run([os.path.abspath(program)], input="\n".join(answers) + "\n",
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, cwd=folder, env=env)
    values = [complex(float(r), float(x)) for r, x in re.findall(pattern, done.stdout)]
    if done.returncode != 0 or not values:
        sys.exit("nec_compare: %s ended with status %d: %s" % (program, done.returncode, done.stderr.strip()[-300:]))
    return values


def lobecalc_impedance(program, f, h, radius, height=None, vertical=False):
    """The INPUT IMPEDANCE lobecalc prints: free space, or over a perfect ground."""
    answers = ["%g" % f, "%.4f" % h, "%g" % radius, "%g" % radius, "1"]
    if height is None:
        answers += ["0"]
    else:
        answers += ["1", "%g" % height]
        if height > h:  # else lobecalc takes the dipole as horizontal without asking
            answers += ["0" if vertical else "1"]
        answers += ["1"]
    answers += ["%g" % IMPEDANCE, "0", "", "30", "30", ""]
    return dialogue_values(program, answers, r"INPUT IMPEDANCE =\s*(\S+)\+J\[\s*(\S+)\]")[0]


def sitecalc_impedances(program, f, h, radius, height, distance):
    """sitecalc's single set for two equal horizontal dipoles at the same height:
    the source's and the receive antenna's input impedance and the mutual
    impedance referred to the bases."""
    dipole = ["%.4f" % h, "%g" % radius, "%g" % radius, "%g" % IMPEDANCE, "%g" % height]
    answers = ["1", "1", "%g" % f, "%g" % distance] + dipole + dipole + ["0"]
    out = dialogue_values(program, answers, r"INPUT IMPEDANCE OF\s*(\S+)\+J\[\s*(\S+)\]")
    mutual = dialogue_values(program, answers, r"MUTUAL IMPEDANCE IS\s*(\S+)\+J\[\s*(\S+)\]")
    return out[0], out[1], mutual[0]


def ohms(z):
    return "%.1f %s j%.1f" % (z.real, "-" if z.imag < 0 else "+", abs(z.imag))


def impedance_table(args, engine):
    """The printed input impedances (and sitecalc's mutual impedance) beside nec2c's."""
    rows = []
    # Free space: half-lengths of 0.2, 0.25 and 0.3 wavelengths at 100 MHz,
    # a quarter wavelength at 30 and 300 MHz; radii 0.1 mm and 5 mm.
    for radius in (1e-4, RADIUS):
        for f, share in ((30, 0.25), (100, 0.2), (100, 0.25), (100, 0.3), (300, 0.25)):
            h = round(LIGHT / f * share, 4)
            rows.append(("lobecalc, free space", f, h, radius, None, False))
    # Over a perfect ground: horizontal at 1 m and 0.05 m (below a tenth of the
    # half-length), vertical with the feed point 1 m up.
    h = round(LIGHT / 100 / 4, 4)
    for height, vertical in ((1.0, False), (0.05, False), (1.0, True)):
        rows.append(("lobecalc, perfect ground", 100, h, RADIUS, height, vertical))

    print("Input impedance as printed (lobecalc's INPUT IMPEDANCE) against the moment method (nec2c, "
          "delta-gap source in the centre segment; segments per dipole as given, * = extended thin-wire "
          "kernel; the same dipole with about twice the segments in the last column where the 8-radii "
          "rule allows it).")
    print()
    print("| geometry | f (MHz) | half-length (m) | h/λ | radius (m) | printed (ohm) | moment method (ohm) "
          "| Δ (ohm) | moment method, finer (ohm) |")
    print("|---|---:|---:|---:|---:|---:|---:|---:|---:|")
    same_as_sweep = True
    for what, f, h, radius, height, vertical in rows:
        printed = lobecalc_impedance(args.lobecalc, f, h, radius, height, vertical)
        n, extended = segments_for(h, radius)
        if height is None:
            z = free_space_impedance(engine, f, h, radius, n, extended)
            sweep = free_space_row(args.sweepcalc, f, h, radius)
            same_as_sweep &= (float(sweep["input_resistance_ohm"]), float(sweep["input_reactance_ohm"])) == \
                (round(printed.real, 4), round(printed.imag, 4))
        else:
            z = ground_impedance(engine, f, h, radius, height, vertical, n, extended)
        finer = ""
        n2 = 2 * n + 1
        if not extended and 2 * h / n2 >= 8 * radius:
            z2 = (free_space_impedance(engine, f, h, radius, n2) if height is None else
                  ground_impedance(engine, f, h, radius, height, vertical, n2, False))
            finer = "%s (%d)" % (ohms(z2), n2)
        where = what if height is None else "%s, %s, feed %g m" % (what, "vertical" if vertical else "horizontal",
                                                                    height)
        print("| %s | %g | %.4f | %.3f | %g | %s | %s (%d%s) | %s | %s |" % (
            where, f, h, h * f / LIGHT, radius, ohms(printed), ohms(z), n, "*" if extended else "",
            ohms(printed - z), finer))
    print()
    print("sweepcalc af prints the same free-space input impedance as lobecalc in every row: %s." %
          ("yes" if same_as_sweep else "NO"))

    # sitecalc's example: two dipoles of half-length 2.5 m, radius 5 mm, both
    # 2 m over the perfect ground, 10 m apart, at 30 MHz.
    f, h, height, distance = 30.0, 2.5, 2.0, 10.0
    z_s, z_r, z_m = sitecalc_impedances(args.sitecalc, f, h, RADIUS, height, distance)
    n, extended = segments_for(h, RADIUS)
    z_in = ground_impedance(engine, f, h, RADIUS, height, False, n, extended)
    z_12 = pair_mutual_impedance(engine, f, h, RADIUS, height, distance, n, extended)
    print()
    print("sitecalc, two horizontal dipoles at %g MHz, half-length %g m, radius %g m, feed points %g m over "
          "the perfect ground, %g m apart (nec2c: %d segments per dipole):" % (
              f, h, RADIUS, height, distance, n))
    print()
    print("| value | printed (ohm) | moment method (ohm) | Δ (ohm) |")
    print("|---|---:|---:|---:|")
    print("| source input impedance | %s | %s | %s |" % (ohms(z_s), ohms(z_in), ohms(z_s - z_in)))
    print("| receive input impedance | %s | %s | %s |" % (ohms(z_r), ohms(z_in), ohms(z_r - z_in)))
    print("| mutual impedance, referred to the bases | %s | %s | %s |" % (ohms(z_m), ohms(z_12), ohms(z_m - z_12)))
    print()


def nsa_command(program, frequencies, heights):
    return [program, "nsa", "--polarization", "h", "--distance", "%g" % DISTANCE,
            "--source-height", "%g" % SOURCE_HEIGHT, "--radius", "%g" % RADIUS,
            "--impedance", "%g" % IMPEDANCE, "--frequencies", frequencies,
            "--receive-heights", heights, "--quiet"]


def csv_rows(cmd):
    done = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit("nec_compare: %s failed: %s" % (" ".join(cmd), done.stderr.strip()))
    return list(csv.DictReader(io.StringIO(done.stdout)))


def free_space_row(program, f, half_length, radius):
    return csv_rows([program, "af", "--frequencies", "%g" % f, "--half-length", "%.4f" % half_length,
                     "--radius", "%g" % radius, "--impedance", "%g" % IMPEDANCE, "--quiet"])[0]


def best_time(cmd, repeats):
    best = math.inf
    for _ in range(repeats):
        t = time.perf_counter()
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        best = min(best, time.perf_counter() - t)
    return best


def cell(a, b, digits=2):
    return "%.*f / %.*f" % (digits, a, digits, b)


def impedances(a, b):
    return "%.1f%+.1fj / %.1f%+.1fj" % (a.real, a.imag, b.real, b.imag)


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--sweepcalc", default=os.path.join(here, "..", "build", "sweepcalc", "sweepcalc"),
                        help="the sweepcalc program")
    parser.add_argument("--lobecalc", default=os.path.join(here, "..", "build", "lobecalc", "lobecalc"),
                        help="the lobecalc program")
    parser.add_argument("--sitecalc", default=os.path.join(here, "..", "build", "sitecalc", "sitecalc"),
                        help="the sitecalc program")
    parser.add_argument("--nec2c", default="nec2c", help="the moment-method engine")
    parser.add_argument("--impedances-only", action="store_true",
                        help="print the impedance tables only (no NSA table, no cost)")
    parser.add_argument("--frequencies", default=DEFAULT_FREQUENCIES, help="MHz, a comma list")
    parser.add_argument("--receive-heights", default="1:4:0.01", help="FROM:TO:STEP in metres")
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1, help="nec2c runs at once")
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="nec_compare.") as folder:
        engine = Nec(args.nec2c, folder)

        impedance_table(args, engine)
        if args.impedances_only:
            return

        rows = csv_rows(nsa_command(args.sweepcalc, args.frequencies, args.receive_heights))
        heights = scan_heights(args.receive_heights)
        table = []
        with concurrent.futures.ThreadPoolExecutor(args.jobs) as pool:
            for row in rows:
                f = float(row["frequency_MHz"])
                if not row["site_attenuation_dB"]:
                    print("- %g MHz: sweepcalc gives no site attenuation (%s); skipped" % (f, row["note"]))
                    continue
                h = float(row["half_length_m"])
                n, extended = segments_for(h)
                losses = list(pool.map(lambda hr: insertion_loss_dB(engine, f, h, hr, n, extended), heights))
                k = min(range(len(losses)), key=lambda i: (losses[i], -i))
                af = antenna_factor_dB(engine, f, h, n, extended)
                z = free_space_impedance(engine, f, h, RADIUS, n, extended)
                closed = free_space_row(args.sweepcalc, f, h, RADIUS)
                z_c = complex(float(closed["input_resistance_ohm"]), float(closed["input_reactance_ohm"]))
                table.append((row, f, h, n, extended, losses[k], heights[k], af, z_c, z))

    print("Horizontal dipoles, R = %g m, source feed point %g m over a perfect ground, receive scan %s m "
          "(%d heights, the same to 0.1 mm in both methods), radius %g m, %g-ohm generator and receiver; "
          "half-lengths as sweepcalc tunes them. Each pair of values: closed form (sweepcalc) / "
          "moment method (nec2c, segments per dipole as given, * = extended thin-wire kernel). "
          "NSA = site attenuation - 2 AF; classical = the closed form of the measurement standards." %
          (DISTANCE, SOURCE_HEIGHT, args.receive_heights, len(heights), RADIUS, IMPEDANCE))
    print()
    print("| f (MHz) | half-length (m) | segments | site attenuation (dB) | height at minimum (m) "
          "| free-space Z_in (ohm) | AF (dB/m) | NSA closed form / moment method / classical (dB) "
          "| Δ site attenuation (dB) | Δ AF (dB/m) | Δ NSA (dB) |")
    print("|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|---:|")
    step = args.receive_heights.split(":")[2]
    height_digits = max(2, len(step.split(".")[1]) if "." in step else 0)
    af_100 = None
    for row, f, h, n, extended, sa, at, af, z_c, z in table:
        sa_c = float(row["site_attenuation_dB"])
        af_c = float(row["antenna_factor_dB_per_m"])
        nsa_c = float(row["nsa_dB"])
        nsa_m = sa - 2 * af
        classical = float(row["classical_nsa_dB"])
        print("| %g | %.4f | %d%s | %s | %s | %s | %s | %.2f / %.2f / %.2f | %+.2f | %+.2f | %+.2f |" % (
            f, h, n, "*" if extended else "", cell(sa_c, sa),
            cell(float(row["height_at_minimum_m"]), at, height_digits), impedances(z_c, z), cell(af_c, af),
            nsa_c, nsa_m, classical, sa_c - sa, af_c - af, nsa_c - nsa_m))
        if f == 100:
            af_100 = af_c - af
    print()
    print("Δ = closed form - moment method.")
    if af_100 is not None:
        print("Antenna factor at 100 MHz: the methods differ by %.2f dB (%s 0.5 dB)." % (
            af_100, "within" if abs(af_100) <= 0.5 else "NOT within"))

    # Cost of one geometry.
    print()
    with tempfile.TemporaryDirectory(prefix="nec_compare.") as folder:
        f30 = 30.0
        h30 = float(csv_rows(nsa_command(args.sweepcalc, "30", "1:1:0.01") + ["--fixed-below", "30"])[0]
                    ["half_length_m"])
        cards, _ = pair_deck(f30, h30, 2.0, 21, False)
        deck = os.path.join(folder, "pair.nec")
        with open(deck, "w") as d:
            d.write("\n".join(cards) + "\nEN\n")
        repeats = 200
        t = time.perf_counter()
        for _ in range(repeats):
            subprocess.run([args.nec2c, "-i", deck, "-o", os.path.join(folder, "pair.out")],
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        nec_each = (time.perf_counter() - t) / repeats

    long_scan, short_scan = "1:4:0.001", "1:1:0.01"
    t_long = best_time(nsa_command(args.sweepcalc, "30", long_scan) + ["--jobs", "1"], 20)
    t_short = best_time(nsa_command(args.sweepcalc, "30", short_scan) + ["--jobs", "1"], 20)
    n_long = scan_count(*(float(v) for v in long_scan.split(":")))
    per_geometry = (t_long - t_short) / (n_long - 1)
    print("Cost of one geometry (this machine):")
    print("- nec2c: %.2f ms per structure (two tuned dipoles, half-length %.4f m, 21 segments each, 30 MHz, "
          "10 m apart over the perfect ground; one process per structure, mean of %d runs)" %
          (nec_each * 1e3, h30, repeats))
    print("- sweepcalc: %.2f us per coupled geometry ((%.1f ms for --receive-heights %s, %d heights, "
          "- %.1f ms for one height) / %d; 30 MHz, one job, best of 20 runs each)" %
          (per_geometry * 1e6, t_long * 1e3, long_scan, n_long, t_short * 1e3, n_long - 1))
    print("- ratio: %.0f" % (nec_each / per_geometry))


if __name__ == "__main__":
    main()
