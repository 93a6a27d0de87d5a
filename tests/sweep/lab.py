#!/usr/bin/env python3
"""Site validation from a lab's own readings, end to end.

Readings made from the model's own site attenuation, with the tuned dipoles'
antenna-factor tables as `sweepcalc af` writes them, give back the model NSA
(no coupling correction) and the classical NSA (the model's correction), the
same whether given as receiver readings, as site attenuations or as
network-analyser files; each antenna's table lands in its own column and a
coupling table is subtracted; a volume whose left position reads 5 dB low from
200 MHz up fails exactly there, and its plot marks those points; a reference
site's table judges the site attenuation instead; the generator writes the
shipped example files.

    lab.py BUILD_DIR
"""
import csv
import filecmp
import io
import os
import re
import subprocess
import sys
import tempfile

SWEEP = os.path.join(os.path.abspath(sys.argv[1]), "sweepcalc", "sweepcalc")
# A run that hangs fails in seconds, not at the suite's limit (a sanitizer
# build scales the deadline).
DEADLINE = 20 * float(os.environ.get("SUITE_TIME_SCALE", "1"))
GEOMETRY = ["--polarization", "h", "--distance", "3", "--source-height", "1"]
failures = []


def bad(text):
    failures.append(text)
    print("FAIL:", text)


def sweep(args, cwd, status=0):
    p = subprocess.run([SWEEP, *args, "--quiet"], cwd=cwd, capture_output=True, text=True, check=False,
                       timeout=DEADLINE)
    if p.returncode != status:
        bad(f"sweepcalc {' '.join(args)}: status {p.returncode}, {p.stderr!r}")
    return list(csv.DictReader(io.StringIO(p.stdout))), p.stderr


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def touchstone(path, rows, two_port):
    """rows: (MHz, |S21| dB); written in the RI format, S11 and S22 small."""
    lines = ["! written by the test", "# MHz S RI R 50"]
    for f, dB in rows:
        mag = 10 ** (dB / 20)
        s21 = f"{mag * 0.6:.12e} {mag * -0.8:.12e}"  # |0.6 - 0.8j| = 1
        lines.append(f"{f} 0.01 0.02 {s21} {s21} 0.03 0.01" if two_port else f"{f} {s21}")
    write(path, "\n".join(lines) + "\n")


def near(a, b, within):
    return a != "" and b != "" and abs(float(a) - float(b)) <= within + 1e-9


JUDGED = ["frequency_MHz", "measured_nsa_dB", "deviation_dB", "deviation_from_model_dB", "verdict"]

with tempfile.TemporaryDirectory() as work:
    model, _ = sweep(["nsa", *GEOMETRY], work)
    sweep(["af", "--csv", "af.csv"], work)
    sa = {r["frequency_MHz"]: float(r["site_attenuation_dB"]) for r in model}
    write(f"{work}/readings.csv", "frequency_MHz,v_direct_dBuV,v_site_dBuV\n" +
          "".join(f"{f},90.00,{90 - v:.2f}\n" for f, v in sa.items()))
    write(f"{work}/sa.csv", "frequency_MHz,site_attenuation_dB\n" + "".join(f"{f},{v:.2f}\n" for f, v in sa.items()))
    touchstone(f"{work}/through.s2p", [(f, -0.5) for f in sa], True)
    touchstone(f"{work}/site.s1p", [(f, -0.5 - v) for f, v in sa.items()], False)
    tables = ["--tx-af", "af.csv", "--rx-af", "af.csv"]
    forms = {
        "readings": ["--measured", "readings.csv"],
        "site attenuations": ["--measured", "sa.csv"],
        "network-analyser files": ["--through", "through.s2p", "--site", "site.s1p"],
    }
    for coupling, target in (([], "nsa_dB"), (["--coupling", "model"], "classical_nsa_dB")):
        first = None
        for name, form in forms.items():
            rows, _ = sweep(["nsa", *GEOMETRY, *form, *tables, *coupling], work)
            if len(rows) != 24:
                bad(f"{name} {coupling}: {len(rows)} rows")
            for r in rows:
                if not near(r["measured_nsa_dB"], r[target], 0.01):
                    bad(f"{name} {coupling} at {r['frequency_MHz']} MHz: measured {r['measured_nsa_dB']}, {target} {r[target]}")
            judged = [[r[k] for k in JUDGED] for r in rows]
            if first is None:
                first = judged
            elif judged != first:
                bad(f"{name} {coupling}: another table than the readings give")

    # Each antenna its own table, a coupling table subtracted: the transmit
    # antenna's factor 0.5 dB above the model's, the receive antenna's 1.5 dB
    # (also when it is the only table given: the transmit antenna then keeps
    # the model's), and a coupling correction of 0.25 dB.
    with open(f"{work}/af.csv", encoding="utf-8") as f:
        af = {r["frequency_MHz"]: float(r["antenna_factor_dB_per_m"]) for r in csv.DictReader(f)}
    for name, shift in (("tx.csv", 0.5), ("rx.csv", 1.5)):
        write(f"{work}/{name}", "frequency_MHz,antenna_factor_dB_per_m\n" +
              "".join(f"{f},{v + shift:.2f}\n" for f, v in af.items()))
    write(f"{work}/coupling.csv", "frequency_MHz,correction_dB\n30,0.25\n1000,0.25\n")
    plain, _ = sweep(["nsa", *GEOMETRY, "--measured", "sa.csv"], work)
    for args, tx, rx, coupling in ((["--tx-af", "tx.csv", "--rx-af", "rx.csv"], 0.5, 1.5, 0),
                                   (["--tx-af", "dipole", "--rx-af", "rx.csv"], 0, 1.5, 0),
                                   (["--tx-af", "tx.csv", "--rx-af", "Dipole"], 0.5, 0, 0),
                                   (["--coupling", "coupling.csv"], 0, 0, 0.25)):
        rows, _ = sweep(["nsa", *GEOMETRY, "--measured", "sa.csv", *args], work)
        for r, p in zip(rows, plain):
            f = r["frequency_MHz"]
            cells = [(r.get("tx_antenna_factor_dB_per_m"), af[f] + tx), (r.get("rx_antenna_factor_dB_per_m"), af[f] + rx),
                     (r["measured_nsa_dB"], float(p["measured_nsa_dB"]) - tx - rx - coupling)]
            if coupling:
                cells[:2] = [(r["coupling_correction_dB"], coupling)]
            if len(rows) != 24 or not all(c is not None and near(c, want, 0.011) for c, want in cells):
                bad(f"{' '.join(args)} at {f} MHz: {cells}")
                break

    # The column names say which parameter each file gave; a frequency whose
    # magnitude is 0 has no reading, and one the run does not use is no fault.
    network = ["--through", "through.s2p", "--site", "site.s1p", *tables]
    rows, _ = sweep(["nsa", *GEOMETRY, *network], work)
    if not rows or "through_s21_dB" not in rows[0] or "site_s11_dB" not in rows[0]:
        bad(f"network columns: {list(rows[0]) if rows else None}")
    with open(f"{work}/site.s1p", encoding="utf-8") as f:
        site_lines = f.read().splitlines()
    zero = site_lines[:2] + ["30 0 0"] + site_lines[3:] + ["1001 0 0"]
    write(f"{work}/zero.s1p", "\n".join(zero) + "\n")
    zero_rows, _ = sweep(["nsa", *GEOMETRY, "--frequencies", "table", "--through", "through.s2p", "--site", "zero.s1p",
                          *tables], work)
    if not zero_rows or zero_rows[0]["measured_nsa_dB"] != "" or \
            zero_rows[0]["note"] != "zero.s1p:3: S11: magnitude 0, which has no value in dB" or \
            [r["measured_nsa_dB"] for r in zero_rows[1:]] != [r["measured_nsa_dB"] for r in rows[1:]]:
        bad(f"a magnitude of 0: {[(r['frequency_MHz'], r['measured_nsa_dB'], r['note']) for r in zero_rows[:2]]}")
    # Four ports: the run reads the parameter it is told to.
    for name, dB in (("through", -0.5), ("site", None)):
        lines = ["# MHz S DB R 50"]
        for f, v in sa.items():
            s31 = f"{dB if dB is not None else -0.5 - v:.12f} 0"
            pairs = [["-40 0"] * 4 for _ in range(4)]
            pairs[1][0] = "-99 0"  # S21, which the run must not read
            pairs[2][0] = s31
            lines += [f"{f} " + " ".join(pairs[0])] + [" ".join(p) for p in pairs[1:]]
        write(f"{work}/{name}.s4p", "\n".join(lines) + "\n")
    four, _ = sweep(["nsa", *GEOMETRY, "--through", "through.s4p", "--site", "site.s4p", "--s-parameter", "31",
                     *tables], work)
    if [r["measured_nsa_dB"] for r in four] != [r["measured_nsa_dB"] for r in rows] or \
            (four and "site_s31_dB" not in four[0]):
        bad(f"four ports: {[(r['frequency_MHz'], r['measured_nsa_dB']) for r in four[:3]]}")

    # A measured frequency prints as its text reads (30.00005 in single
    # precision would print as 30); a row whose model fails has no coupling
    # correction, and its note says so beside the model's own reason.
    write(f"{work}/odd.csv", "frequency_MHz,site_attenuation_dB\n30.00005,60\n100,25\n1000,45\n")
    rows, _ = sweep(["nsa", *GEOMETRY, "--measured", "odd.csv", "--coupling", "model", "--radius", "0.03"], work, status=1)
    no_model = ("no resonance between e times the radius and a quarter wavelength; "
                "no coupling correction: the model NSA cannot be formed here")
    if [r["frequency_MHz"] for r in rows] != ["30.0001", "100", "1000"] or rows[2]["note"] != no_model or \
            rows[2]["measured_nsa_dB"] != "" or rows[1]["coupling_correction_dB"] == "":
        bad(f"odd frequencies: {[(r['frequency_MHz'], r['coupling_correction_dB'], r['note']) for r in rows]}")

    # A volume: five positions, the left one 5 dB low from 200 MHz up.
    positions = {"center": (3, 1), "left": (3, 1), "right": (3, 1), "front": (2.5, 1), "back": (3.5, 1.5)}
    lines = ["position,distance_m,source_height_m,frequency_MHz,v_direct_dBuV,v_site_dBuV"]
    for name, (D, HS) in positions.items():
        rows, _ = sweep(["nsa", "--polarization", "h", "--distance", str(D), "--source-height", str(HS)], work)
        for r in rows:
            low = 5 if name == "left" and float(r["frequency_MHz"]) >= 200 else 0
            lines.append(f"{name},{D},{HS},{r['frequency_MHz']},90.00,{90 - float(r['site_attenuation_dB']) + low:.2f}")
    write(f"{work}/volume.csv", "\n".join(lines) + "\n")
    rows, err = sweep(["nsa", "--polarization", "h", "--positions", "volume.csv", *tables, "--coupling", "model",
                       "--plot", "volume.svg"], work, status=1)
    failing = [(r["position"], r["frequency_MHz"]) for r in rows if r["verdict"] == "fail"]
    expected = [("left", r["frequency_MHz"]) for r in model if float(r["frequency_MHz"]) >= 200]
    if len(rows) != 5 * 24 or failing != expected:
        bad(f"volume: {len(rows)} rows, failing {failing}")
    if any(r["distance_m"] != str(positions[r["position"]][0]) for r in rows):
        bad("volume: a row without its position's distance")
    low = len(expected)  # 200 ... 1000 MHz: 10 frequencies
    want = [f"{n}: {low if n == 'left' else 0} of 24 frequencies outside ±4.00 dB" for n in positions]
    want.append(f"all positions: {low} of 120 rows outside ±4.00 dB, 1 of 5 positions failed")
    if err.splitlines() != want:
        bad(f"volume summary: {err!r}")
    # The plot marks each failing point (and its legend entry) in the colour of
    # a failure, #e67e22, and nothing else in it.
    with open(f"{work}/volume.svg", encoding="utf-8") as f:
        svg = f.read()
    failing_colour = r"rgb\(\s*90\.196\d*%,\s*49\.411\d*%,\s*13\.333\d*%\)"
    if len(re.findall(failing_colour, svg)) != len(expected) + 1:
        bad(f"volume plot: {len(re.findall(failing_colour, svg))} marks in the failing colour, "
            f"expected {len(expected)} points and the legend's")

    # A matrix in one file: each row's polarization and source height, the
    # distance from the command line; the vertical centre reads 5 dB low from
    # 200 MHz up.  A group's name adds what tells it from another of its
    # position.
    groups = [("center", "horizontal", 1), ("center", "horizontal", 2), ("center", "vertical", 1.5),
              ("left", "horizontal", 1), ("left", "vertical", 1.5)]
    lines = ["position,polarization,source_height_m,frequency_MHz,v_direct_dBuV,v_site_dBuV"]
    for name, pol, HS in groups:
        rows, _ = sweep(["nsa", "--polarization", pol, "--distance", "3", "--source-height", str(HS)], work)
        for r in rows:
            off = 5 if (name, pol) == ("center", "vertical") and float(r["frequency_MHz"]) >= 200 else 0
            lines.append(f"{name},{pol},{HS},{r['frequency_MHz']},90.00,{90 - float(r['site_attenuation_dB']) + off:.2f}")
    write(f"{work}/matrix.csv", "\n".join(lines) + "\n")
    rows, err = sweep(["nsa", "--distance", "3", "--positions", "matrix.csv", *tables, "--coupling", "model"], work,
                      status=1)
    seen = [(r["position"], r["polarization"], float(r["source_height_m"])) for r in rows[::24]]
    failing = {(r["position"], r["polarization"]) for r in rows if r["verdict"] == "fail"}
    if len(rows) != 5 * 24 or seen != groups or failing != {("center", "vertical")} or \
            {r["distance_m"] for r in rows} != {"3"}:
        bad(f"matrix: {len(rows)} rows, groups {seen}, failing {failing}")
    labels = ["center, horizontal, source 1 m", "center, horizontal, source 2 m", "center, vertical",
              "left, horizontal", "left, vertical"]
    want = [f"{n}: {low if n == 'center, vertical' else 0} of 24 frequencies outside ±4.00 dB" for n in labels]
    want.append(f"all groups: {low} of 120 rows outside ±4.00 dB, 1 of 5 groups failed")
    if err.splitlines() != want:
        bad(f"matrix summary: {err!r}")

    # A reference site: judged on measured minus reference site attenuation.
    ref = {f: v + (5 if f == "300" else 0.5) for f, v in sa.items()}
    write(f"{work}/reference.csv", "frequency_MHz,site_attenuation_dB,distance_m,polarization\n" +
          "".join(f"{f},{v:.2f},3,horizontal\n" for f, v in ref.items()))
    rows, err = sweep(["nsa", *GEOMETRY, "--measured", "sa.csv", "--reference", "reference.csv", "--tolerance", "4"],
                      work, status=1)
    if [r["frequency_MHz"] for r in rows if r["verdict"] == "fail"] != ["300"] or \
            {r["site_attenuation_minus_reference_dB"] for r in rows} != {"-0.50", "-5.00"}:
        bad(f"reference: {[(r['frequency_MHz'], r['site_attenuation_minus_reference_dB'], r['verdict']) for r in rows]}")
    if err != "1 of 24 frequencies outside ±4.00 dB of the reference site's site attenuation\n":
        bad(f"reference summary: {err!r}")

    # Printed columns add up, in whole hundredths of a dB, in every row of a
    # dense run; the verdict follows the printed deviation.
    dense = ["--frequencies", "30:1000:0.60625"]
    model_rows, _ = sweep(["nsa", *GEOMETRY, *dense], work)
    write(f"{work}/dense.csv", "frequency_MHz,v_direct_dBuV,v_site_dBuV\n" + "".join(
        f"{r['frequency_MHz']},{90 + (i % 7) * 0.013:.3f},{90 - float(r['site_attenuation_dB']) + (i % 11) * 0.37 - 2:.3f}\n"
        for i, r in enumerate(model_rows)))
    write(f"{work}/dense-ref.csv", "frequency_MHz,site_attenuation_dB\n" + "".join(
        f"{r['frequency_MHz']},{float(r['site_attenuation_dB']) + (i % 13) * 0.21 - 1.3:.3f}\n"
        for i, r in enumerate(model_rows)))

    def cents(r, column):
        return round(float(r[column]) * 100)

    sums = [("measured_site_attenuation_dB", ["v_direct_dBuV"], ["v_site_dBuV"]),
            ("measured_nsa_dB", ["measured_site_attenuation_dB"],
             ["tx_antenna_factor_dB_per_m", "rx_antenna_factor_dB_per_m", "coupling_correction_dB"]),
            ("deviation_dB", ["measured_nsa_dB"], ["classical_nsa_dB"]),
            ("deviation_from_model_dB", ["measured_nsa_dB"], ["nsa_dB"]),
            ("nsa_minus_classical_dB", ["nsa_dB"], ["classical_nsa_dB"]),
            ("nsa_dB", ["site_attenuation_dB"], ["antenna_factor_dB_per_m", "antenna_factor_dB_per_m"]),
            ("site_attenuation_minus_reference_dB", ["measured_site_attenuation_dB"], ["reference_site_attenuation_dB"])]
    for extra, judged_on in (([], "deviation_dB"), (["--reference", "dense-ref.csv"], "site_attenuation_minus_reference_dB")):
        rows, _ = sweep(["nsa", *GEOMETRY, *dense, "--measured", "dense.csv", *tables, "--coupling", "model",
                         "--tolerance", "1", *extra], work, status=1)
        off = []
        for r in rows:
            for total, plus, minus in sums:
                if total not in r or not r[total]:
                    continue
                if cents(r, total) != sum(cents(r, c) for c in plus) - sum(cents(r, c) for c in minus):
                    off.append((r["frequency_MHz"], total))
            if r["verdict"] != ("pass" if abs(cents(r, judged_on)) <= 100 else "fail"):
                off.append((r["frequency_MHz"], "verdict"))
        if len(rows) != 1601 or off:
            bad(f"dense run {extra}: {len(rows)} rows, {len(off)} cells that do not add up: {off[:5]}")

    # A vendor's files as they come: a certificate's preamble, names with units,
    # a units row, semicolons and decimal commas, the table descending, GHz.
    with open(f"{work}/af.csv", encoding="utf-8") as f:
        af_rows = list(csv.DictReader(f))
    write(f"{work}/vendor-af.csv", "Antenna: Dipole set\r\nSerial;4711\r\n! exported\r\nFrequency;AF\r\nGHz;dB/m\r\n" +
          "".join(f"{float(r['frequency_MHz']) / 1000:g};{r['antenna_factor_dB_per_m']}\r\n".replace(".", ",")
                  for r in reversed(af_rows)))
    write(f"{work}/vendor-sa.csv", "# site 3\nLab: Hall 2\nFreq [MHz]\tSite Attenuation (dB)\n" +
          "".join(f"{f}\t{v:.2f}\n" for f, v in sa.items()))
    plain, _ = sweep(["nsa", *GEOMETRY, "--measured", "sa.csv", *tables], work)
    vendor, err = sweep(["nsa", *GEOMETRY, "--measured", "vendor-sa.csv", "--tx-af", "vendor-af.csv",
                         "--rx-af", "vendor-af.csv"], work)
    if [[r[k] for k in JUDGED] for r in vendor] != [[r[k] for k in JUDGED] for r in plain]:
        bad("vendor files: another table than the plain ones give")
    if err.splitlines()[:3] != ["vendor-sa.csv: Lab: Hall 2", "vendor-af.csv: Antenna: Dipole set",
                                "vendor-af.csv: Serial: 4711"]:
        bad(f"vendor files' preambles: {err!r}")

# The generator writes the shipped example files.
with tempfile.TemporaryDirectory() as work:
    examples = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
    subprocess.run([sys.executable, os.path.join(examples, "make_validation.py"), sys.argv[1], work], check=True,
                   timeout=4 * DEADLINE)
    for name in sorted(os.listdir(work)):
        if not filecmp.cmp(os.path.join(work, name), os.path.join(examples, name), shallow=False):
            bad(f"examples/{name} is not what make_validation.py writes")
    if len(os.listdir(work)) != 8:
        bad(f"make_validation.py wrote {sorted(os.listdir(work))}")

print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
