#!/usr/bin/env python3
"""Antenna calibration from three pairs, end to end.

Three alike tuned dipoles whose pairs read the model's own site attenuation
(one pair as a table, one as receiver readings, one as network-analyser
files), corrected by the model, give the free-space factor `sweepcalc af`
prints; the tables --af-out writes, fed back to `nsa --tx-af --rx-af`,
reproduce the readings' NSA; the shipped example gives its known factors,
shifted as its documented error says, and its check fails exactly where the
error is; the generator writes the shipped files; bad input is refused with
one line and nothing written.

    calibrate.py BUILD_DIR
"""
import csv
import filecmp
import io
import os
import subprocess
import sys
import tempfile

BUILD = os.path.abspath(sys.argv[1])
SWEEP = os.path.join(BUILD, "sweepcalc", "sweepcalc")
# A run that hangs fails in seconds, not at the suite's limit (a sanitizer
# build scales the deadline).
DEADLINE = 20 * float(os.environ.get("SUITE_TIME_SCALE", "1"))
EXAMPLES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
failures = []


def bad(text):
    failures.append(text)
    print("FAIL:", text)


def sweep(args, cwd, status=0):
    p = subprocess.run([SWEEP, *args, "--quiet"], cwd=cwd, capture_output=True, text=True, check=False,
                       timeout=DEADLINE)
    if p.returncode != status:
        bad(f"sweepcalc {' '.join(args)}: status {p.returncode}, {p.stderr!r}")
    return list(csv.DictReader(io.StringIO(p.stdout))), p.stderr, p.stdout


def write(path, text):
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write(text)


def near(a, b, within):
    return a != "" and b != "" and abs(float(a) - float(b)) <= within + 1e-9


def worst(rows, column, reference):
    return max(abs(float(r[column]) - reference[r["frequency_MHz"]]) for r in rows)


with tempfile.TemporaryDirectory() as work:
    # The default geometry of the method: horizontal, 10 m, source 2 m.
    model, _, _ = sweep(["nsa", "--polarization", "h", "--distance", "10", "--source-height", "2"], work)
    free, _, _ = sweep(["af"], work)
    free_af = {r["frequency_MHz"]: float(r["antenna_factor_dB_per_m"]) for r in free}
    sa = {r["frequency_MHz"]: r["site_attenuation_dB"] for r in model}
    write(f"{work}/sa.csv", "frequency_MHz,site_attenuation_dB\n" + "".join(f"{f},{v}\n" for f, v in sa.items()))
    write(f"{work}/readings.csv", "frequency_MHz;v_direct_dBuV;v_site_dBuV\n" +
          "".join(f"{f};95,00;{95 - float(v):.2f}".replace(".", ",") + "\n" for f, v in sa.items()))
    write(f"{work}/through.s2p", "# MHz S DB R 50\n" + "".join(f"{f} -30 0 -1 0 -1 0 -30 0\n" for f in sa))
    write(f"{work}/site.s1p", "# MHz S DB R 50\n" + "".join(f"{f} {-1 - float(v):.2f} 0\n" for f, v in sa.items()))
    forms = ["--pair12", "sa.csv", "--pair13", "readings.csv", "--pair23", "through.s2p,site.s1p"]
    rows, _, mixed = sweep(["calibrate", *forms, "--correction", "model", "--af-out", "dipole"], work)
    if len(rows) != 24:
        bad(f"model: {len(rows)} rows")
    for i in "123":
        w = worst(rows, f"corrected_antenna_factor_{i}_dB_per_m", free_af)
        if not w <= 0.01 + 1e-9:
            bad(f"model: antenna {i} {w:.3f} dB from the free-space factor")
    _, _, tables = sweep(["calibrate", "--pair12", "sa.csv", "--pair13", "sa.csv", "--pair23", "sa.csv",
                          "--correction", "model", "--jobs", "1"], work)
    if tables != mixed:
        bad("model: the reading forms (or --jobs) give another table than the site attenuations")

    # The check's tolerance is 1 dB unless given: 0.99 dB off passes, 1.01 dB fails.
    # Offsets from the site attenuation the pair should read, as the rows print
    # its terms.
    offsets = {f: (0.99 if i % 2 else -1.01) for i, f in enumerate(sa)}
    plain, _, _ = sweep(["calibrate", "--pair12", "sa.csv", "--pair13", "sa.csv", "--pair23", "sa.csv"], work)
    # A pair file's preamble is named on standard error; its rows are read as without it.
    with open(f"{work}/sa.csv", encoding="utf-8") as f:
        write(f"{work}/sa-cert.csv", "Pair: 1 and 2\n" + f.read())
    certified, err, _ = sweep(["calibrate", "--pair12", "sa-cert.csv", "--pair13", "sa.csv", "--pair23", "sa.csv"], work)
    if err != "sa-cert.csv: Pair: 1 and 2\n" or certified != plain:
        bad(f"a pair's preamble: {err!r}")
    predicted = {r["frequency_MHz"]: sum(float(r[k]) for k in ("antenna_factor_1_dB_per_m", "antenna_factor_2_dB_per_m",
                                                               "classical_nsa_dB")) for r in plain}
    write(f"{work}/check.csv", "frequency_MHz,site_attenuation_dB\n" +
          "".join(f"{f},{predicted[f] + offsets[f]:.2f}\n" for f in sa))
    checked, err, _ = sweep(["calibrate", "--pair12", "sa.csv", "--pair13", "sa.csv", "--pair23", "sa.csv",
                             "--check", "check.csv", "--check-pair", "12"], work, status=1)
    if [r["verdict"] for r in checked] != ["pass" if offsets[r["frequency_MHz"]] > 0 else "fail" for r in checked] \
            or err != "12 of 24 frequencies outside ±1.00 dB of the site attenuation pair 1-2 should read\n":
        bad(f"check's default tolerance: {err!r} {[(r['frequency_MHz'], r['check_deviation_dB']) for r in checked]}")

    # The tables read back: the pair's readings give the classical NSA, to
    # the rounding of the printed terms (two factors, the correction).
    for args in (["--measured", "readings.csv"], ["--through", "through.s2p", "--site", "site.s1p"]):
        back, _, _ = sweep(["nsa", "--polarization", "h", "--distance", "10", "--source-height", "2", *args,
                            "--tx-af", "dipole1.csv", "--rx-af", "dipole3.csv", "--coupling", "model"], work)
        if len(back) != 24 or not all(near(r["measured_nsa_dB"], r["classical_nsa_dB"], 0.02) for r in back):
            bad(f"loop {args}: {[(r['frequency_MHz'], r['measured_nsa_dB'], r['classical_nsa_dB']) for r in back]}")

    # The shipped example, as the README runs it.
    # The README's command, run from the top folder.
    e = "examples/calibration"
    example = ["calibrate", "--pair12", f"{e}-pair12.csv", "--pair13", f"{e}-pair13.csv", "--pair23", f"{e}-pair23.csv",
               "--uncertainty", "0.1", "--check", f"{e}-check-through.s2p,{e}-check-site.s1p", "--check-pair", "23",
               "--tolerance", "0.25", "--csv", os.path.join(work, "example.csv"), "--plot", os.path.join(work, "example.png"),
               "--af-out", os.path.join(work, "antenna")]
    _, err, _ = sweep(example, os.path.join(EXAMPLES, ".."), status=1)
    if err != "8 of 24 frequencies outside ±0.25 dB of the site attenuation pair 2-3 should read\n":
        bad(f"example summary: {err!r}")
    with open(os.path.join(EXAMPLES, "calibration-known.csv"), encoding="utf-8") as f:
        known = list(csv.DictReader(f))
    with open(os.path.join(work, "example.csv"), encoding="utf-8") as f:
        got = list(csv.DictReader(f))
    for k, r in zip(known, got):
        high = float(k["frequency_MHz"]) >= 300
        for i, shift in (("1", -0.15), ("2", 0.15), ("3", 0.15)):
            want = float(k[f"antenna_factor_{i}_dB_per_m"]) + (shift if high else 0)
            if not near(r[f"corrected_antenna_factor_{i}_dB_per_m"], want, 0.015):
                bad(f"example {r['frequency_MHz']} MHz antenna {i}: {r[f'corrected_antenna_factor_{i}_dB_per_m']}, "
                    f"expected {want:.3f}")
        if r["verdict"] != ("fail" if high else "pass") or r["expanded_uncertainty_dB"] != "0.17":
            bad(f"example {r['frequency_MHz']} MHz: {r['check_deviation_dB']} {r['verdict']}")
        # The printed columns add up, in hundredths of a dB.
        c = {k: round(float(v) * 100) for k, v in r.items() if k.endswith("dB") or k.endswith("dB_per_m")}
        sums = [(c["predicted_site_attenuation_dB"],
                 c["antenna_factor_2_dB_per_m"] + c["antenna_factor_3_dB_per_m"] + c["classical_nsa_dB"]),
                (c["check_deviation_dB"], c["check_site_attenuation_dB"] - c["predicted_site_attenuation_dB"])]
        sums += [(c[f"corrected_antenna_factor_{i}_dB_per_m"], c[f"antenna_factor_{i}_dB_per_m"] - c[f"correction_{i}_dB"])
                 for i in "123"]
        if any(a != b for a, b in sums):
            bad(f"example {r['frequency_MHz']} MHz: printed columns that do not add up {sums}")
    # Each antenna's table is its own column.
    for i in "123":
        with open(os.path.join(work, f"antenna{i}.csv"), encoding="utf-8") as f:
            table = [(r["frequency_MHz"], r["antenna_factor_dB_per_m"]) for r in csv.DictReader(f)]
        if table != [(r["frequency_MHz"], r[f"corrected_antenna_factor_{i}_dB_per_m"]) for r in got]:
            bad(f"antenna{i}.csv is not the column of antenna {i}")
    # Three correction tables, one per antenna, each subtracted from its own factor.
    for i, dB in (("1", 0.25), ("2", -0.5), ("3", 1.0)):
        write(f"{work}/c{i}.csv", f"frequency_MHz,correction_dB\n30,{dB}\n1000,{dB}\n")
    pairs = [a for p in ("12", "13", "23") for a in (f"--pair{p}", os.path.join(EXAMPLES, f"calibration-pair{p}.csv"))]
    corrected, _, _ = sweep(["calibrate", *pairs, "--correction", "c1.csv,c2.csv,c3.csv"], work)
    for r in corrected:
        for i, dB in (("1", 0.25), ("2", -0.5), ("3", 1.0)):
            if not (near(r[f"correction_{i}_dB"], dB, 0) and
                    near(r[f"corrected_antenna_factor_{i}_dB_per_m"], float(r[f"antenna_factor_{i}_dB_per_m"]) - dB, 0.011)):
                bad(f"correction tables at {r['frequency_MHz']} MHz, antenna {i}: {r[f'correction_{i}_dB']}, "
                    f"{r[f'antenna_factor_{i}_dB_per_m']} -> {r[f'corrected_antenna_factor_{i}_dB_per_m']}")
    # Without a correction the tables are this site's factors: the pair's
    # readings, with no coupling correction, give the classical NSA.
    back, _, _ = sweep(["nsa", "--polarization", "h", "--distance", "10", "--source-height", "2", "--measured",
                        os.path.join(EXAMPLES, "calibration-pair13.csv"), "--tx-af", "antenna1.csv",
                        "--rx-af", "antenna3.csv"], work)
    if len(back) != 24 or not all(near(r["deviation_dB"], 0, 0.01) for r in back):
        bad(f"example loop: {[(r['frequency_MHz'], r['deviation_dB']) for r in back]}")

    os.mkdir(f"{work}/generated")
    subprocess.run([sys.executable, os.path.join(EXAMPLES, "make_calibration.py"), BUILD, f"{work}/generated"], check=True,
                   timeout=4 * DEADLINE)
    for name in sorted(os.listdir(f"{work}/generated")):
        if not filecmp.cmp(f"{work}/generated/{name}", os.path.join(EXAMPLES, name), shallow=False):
            bad(f"examples/{name} is not what make_calibration.py writes")

# Bad input: one line naming the option or the file's line, status 2, nothing
# written.  (arguments after the three pairs or instead of them, files, message)
GOOD = "frequency_MHz,site_attenuation_dB\n30,20\n35,19.5\n"
PAIRS = "--pair12 a.csv --pair13 a.csv --pair23 a.csv"
CASES = [
    ("--pair12 a.csv --pair13 a.csv", {}, "--pair23 is required (see sweepcalc calibrate --help)"),
    ("--pair12 a.csv --pair13 a.csv --pair23 b.csv", {"b.csv": "frequency_MHz,site_attenuation_dB\n40,20\n"},
     "--pair23: b.csv has no frequency in common with --pair12 and --pair13"),
    ("--pair12 a.csv --pair13 b.csv --pair23 a.csv", {"b.csv": "frequency_MHz,site_attenuation_dB\n40,20\n"},
     "--pair13: b.csv has no frequency in common with --pair12"),
    (PAIRS + " --frequencies 30,40", {}, "a.csv: no site attenuation at 40 MHz, one of --frequencies "
     "(--pair12; readings are not interpolated)"),
    ("--pair12 a.csv --pair13 b.csv --pair23 a.csv", {"b.csv": "frequency_MHz,site_attenuation_dB\n30,20\n35,-0.5\n"},
     "b.csv:3: the site attenuation at 35 MHz is -0.5 dB: expected 0 dB or more"),
    ("--pair12 a.csv --pair13 b.csv --pair23 a.csv", {"b.csv": "frequency_MHz;v_direct_dBuV;v_site_dBuV\n30;90;90,5\n"},
     "b.csv:2: the site attenuation v_direct_dBuV - v_site_dBuV is -0.5 dB, not positive: are the direct and the site "
     "readings swapped?"),
    ("--pair12 a.csv --pair13 b.csv --pair23 a.csv", {"b.csv": "frequency_MHz,v_direct_dBuV,v_site_dBuV\n30,3e38,-3e38\n"},
     "b.csv:2: the site attenuation at 30 MHz is not a finite number (the direct minus the site reading)"),
    ("--pair12 a.csv --pair13 b.csv --pair23 a.csv", {"b.csv": "frequency_MHz,site_attenuation_dB\n30,inf\n"},
     "b.csv:2: site_attenuation_dB: expected a number, got 'inf'"),
    # a pair measured at another geometry than the run's (10 m by default)
    ("--pair12 a.csv --pair13 b.csv --pair23 a.csv", {"b.csv": "frequency_MHz,site_attenuation_dB,distance_m\n30,20,3\n"},
     "b.csv:2: distance_m: the measurement is at 3 m, the run at 10 m"),
    ("--pair12 a.csv --pair13 b.csv --pair23 a.csv", {"b.csv": "frequency_MHz,nsa_dB\n30,12\n"},
     "--pair13: b.csv holds an NSA (nsa_dB); a pair is read as its site attenuation (site_attenuation_dB) or its two readings"),
    ("--pair12 a.csv --pair13 b.csv --pair23 a.csv", {"b.csv": "frequency_MHz,site_attenuation_dB\n30,\n"},
     "b.csv: no site attenuation at any frequency (--pair13)"),
    ("--pair12 a.csv --pair13 a.csv --pair23 t.s2p", {},
     "--pair23: expected THROUGH,SITE, the through and the site network-analyser files separated by a comma, got 't.s2p'"),
    ("--pair12 a.csv --pair13 a.csv --pair23 t.s2p,s.s1p", {"t.s2p": "# MHz S DB R 50\n30 0 0 -1 0 -1 0 0 0\n",
                                                             "s.s1p": "# MHz S DB R 50\n30 -21 0\n35 -21 0\n"},
     "t.s2p: no reading at 35 MHz (readings are not interpolated)"),
    (PAIRS + " --correction c.csv,c.csv", {"c.csv": "frequency_MHz,correction_dB\n30,0.1\n"},
     "--correction: expected 'none', 'model', 'nec' or three tables separated by commas, one per antenna, got 'c.csv,c.csv'"),
    (PAIRS + " --correction c.csv,c.csv,d.csv", {"c.csv": "frequency_MHz,correction_dB\n30,0.1\n35,0.1\n",
                                                 "d.csv": "frequency_MHz,correction_dB\n30,0.1\n"},
     "d.csv: no correction at 35 MHz, outside the table (30 MHz to 30 MHz)"),
    (PAIRS + " --radius 0.01", {}, "--radius: only with --correction model or nec (it describes the model's dipoles)"),
    (PAIRS + " --check a.csv", {}, "--check: needs --check-pair, the pair it measured (12, 13 or 23)"),
    (PAIRS + " --check a.csv --check-pair 32", {}, "--check-pair: expected 12, 13 or 23, got '32'"),
    (PAIRS + " --check b.csv --check-pair 12", {"b.csv": "frequency_MHz,site_attenuation_dB\n45,20\n"},
     "b.csv: no site attenuation at any frequency of the run (--check)"),
    (PAIRS + " --tolerance 2", {}, "--tolerance: only with --check (the tolerance of the check)"),
    (PAIRS + " --uncertainty -0.1", {}, "--uncertainty: expected a positive number of dB, got '-0.1'"),
    (PAIRS + " --measured a.csv", {}, "unknown option --measured (an option of sweepcalc nsa, not of calibrate)"),
    ("nsa --pair12 a.csv", {}, "unknown option --pair12 (an option of sweepcalc calibrate, not of nsa)"),
    (PAIRS + " --af-out a --csv a1.csv", {}, "--af-out (a1.csv): the same file as --csv"),
    ("--pair12 a.csv --pair13 a.csv --pair23 a1.csv --af-out ./a", {"a1.csv": GOOD},
     "--af-out (./a1.csv): the same file as --pair23 (a1.csv)"),
    (PAIRS + " --csv ./a.csv", {}, "--csv: the same file as --pair12 (a.csv)"),
    (PAIRS + " --check b.csv --check-pair 12 --csv b.csv", {"b.csv": GOOD}, "--csv: the same file as --check (b.csv)"),
    (PAIRS + " --correction c.csv,c.csv,c.csv --csv c.csv", {"c.csv": "frequency_MHz,correction_dB\n30,0.1\n35,0.1\n"},
     "--csv: the same file as --correction (c.csv)"),
    (PAIRS + " --correction c.csv,c.csv,c.csv,c.csv", {"c.csv": "frequency_MHz,correction_dB\n30,0.1\n35,0.1\n"},
     "--correction: expected 'none', 'model', 'nec' or three tables separated by commas, one per antenna, got 'c.csv,c.csv,c.csv,c.csv'"),
    (PAIRS + " --correction c.csv,,c.csv", {"c.csv": "frequency_MHz,correction_dB\n30,0.1\n35,0.1\n"},
     "--correction: expected 'none', 'model', 'nec' or three tables separated by commas, one per antenna, got 'c.csv,,c.csv'"),
    ("--pair12 a.csv --pair13 a.csv --pair23 t.s2p,", {"t.s2p": "# MHz S DB R 50\n30 0 0 -1 0 -1 0 0 0\n"},
     "--pair23: expected THROUGH,SITE, the through and the site network-analyser files separated by a comma, got 't.s2p,'"),
    (PAIRS + " --check t.s2p, --check-pair 12", {"t.s2p": "# MHz S DB R 50\n30 0 0 -1 0 -1 0 0 0\n"},
     "--check: expected THROUGH,SITE, the through and the site network-analyser files separated by a comma, got 't.s2p,'"),
    (PAIRS + " --check ,s.s1p --check-pair 12", {"s.s1p": "# MHz S DB R 50\n30 -21 0\n"},
     "--check: expected THROUGH,SITE, the through and the site network-analyser files separated by a comma, got ',s.s1p'"),
    (PAIRS + " --clearance 0.3", {}, "--clearance: only with --correction model or nec (it describes the model's dipoles)"),
    (PAIRS + " --correction model --clearance 0.3", {},
     "--clearance: only for vertical polarization (a horizontal scan keeps the heights given)"),
    (PAIRS + " --correction model --polarization v --source-height 0.5", {},
     "--source-height: the source's lower tip is in the ground: expected more than its half-length at 30 MHz, 0.8750 m, got 0.5"),
    (PAIRS + " --af-out -", {}, "--af-out: expected the prefix of three file names, got '-'"),
    (PAIRS + " --jobs 100000", {}, "--jobs: expected a whole number of threads from 1 to 1024, got '100000'"),
    ("--pair12 a.csv --pair13 b.csv --pair23 a.csv", {"b.csv": "frequency_MHz,site_attenuation_dB\n30,20\n30.00001,19\n"},
     "b.csv:3: frequency 30 MHz prints as the frequency on line 2 (rows print 6 significant digits)"),
]
for args, files, message in CASES:
    with tempfile.TemporaryDirectory() as work:
        write(f"{work}/a.csv", GOOD)
        for name, text in files.items():
            write(f"{work}/{name}", text)
        before = set(os.listdir(work))
        full = args.split(" ") if args.startswith("nsa") else ["calibrate", *args.split(" ")]
        p = subprocess.run([SWEEP, *full, "--csv", "out.csv", "--plot", "out.png", "--af-out", "af"] if "--csv" not in args
                           and "--plot" not in args and "--af-out" not in args else [SWEEP, *full],
                           cwd=work, capture_output=True, text=True, check=False, timeout=DEADLINE)
        left = sorted(set(os.listdir(work)) - before)
    if p.returncode != 2 or p.stdout or p.stderr != f"sweepcalc: {message}\n" or left:
        bad(f"{args}: status {p.returncode}, {p.stderr!r}, left {left}")

print(f"{len(CASES)} bad inputs, {len(failures)} failures")
sys.exit(1 if failures else 0)
