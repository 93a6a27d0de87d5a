"""The module's values are the programs': the recorded sweepcalc runs, the
dialogues' printed values, and numpy's broadcasting."""
import csv
import io
import math
import os
import re
import shlex
import shutil
import subprocess

import numpy as np
import pytest

import antenna_suite as a
from conftest import SOURCE, run

CASES = sorted(p for p in (SOURCE / "tests" / "sweep" / "cases").iterdir() if (p / "args").exists())

# sweepcalc's options as the module's keywords; values that are numbers go as floats.
KEYWORDS = {
    "--frequencies": ("f_mhz", str), "--polarization": ("polarization", str), "--distance": ("distance_m", float),
    "--source-height": ("source_height_m", float), "--radius": ("radius_m", float),
    "--half-length": ("half_length_m", float), "--fixed-below": ("fixed_below_mhz", float),
    "--impedance": ("impedance_ohm", float), "--receive-heights": ("receive_heights_m", str),
    "--clearance": ("clearance_m", float), "--tolerance": ("tolerance_db", float), "--jobs": ("jobs", int),
    "--height": ("height_m", float), "--ground": ("ground", str),
    "--measured": ("measured", str), "--positions": ("positions", str), "--through": ("through", str),
    "--site": ("site", str), "--tx-af": ("tx_af", str), "--rx-af": ("rx_af", str), "--coupling": ("coupling", str),
    "--reference": ("reference", str),
    "--pair12": ("pair12", str), "--pair13": ("pair13", str), "--pair23": ("pair23", str),
    "--correction": ("correction", str), "--uncertainty": ("uncertainty_db", float), "--check": ("check", str),
    "--check-pair": ("check_pair", str),
}
PATHS = {"measured", "positions", "through", "site", "tx_af", "rx_af", "reference", "pair12", "pair13", "pair23",
         "check"}
# Decimals of the edited numeric columns; the rest are texts or stored values.
DECIMALS = {"_m": 4, "_ohm": 4, "vswr": 4, "mismatch_loss_dB": 4, "_dB": 2, "_dB_per_m": 2, "_dBuV": 2, "_dBm": 2}
STORED = {"frequency_MHz", "distance_m", "source_height_m", "radius_m", "impedance_ohm", "tolerance_dB", "height_m",
          "conductivity_mS_per_m", "relative_permittivity", "reading_uncertainty_dB"}


def decimals(column):
    if column in DECIMALS:
        return DECIMALS[column]
    return next(d for suffix, d in sorted(DECIMALS.items(), key=lambda s: -len(s[0])) if column.endswith(suffix))


def recorded(case, work):
    """The case's subcommand, the module's keywords, and the CSV text the program wrote."""
    if (case / "setup").exists():
        subprocess.run(["bash", str(case / "setup")], cwd=work, check=True, env={"CASE_DIR": str(case), "PATH": "/bin:/usr/bin"})
    args = shlex.split((case / "args").read_text())
    sub, kw, csv_file, i = args[0], {}, None, 1
    while i < len(args):
        opt = args[i]
        if opt == "--monopole":
            kw["monopole"] = True
        elif opt == "--quiet":
            pass
        elif opt in ("--csv", "--plot", "--af-out"):
            i += 1
            csv_file = args[i] if opt == "--csv" else csv_file
        elif opt == "--report":
            i += 1
            kw["report"] = work / args[i]
        elif opt == "--meta":
            i += 1
            key, value = args[i].split("=", 1)
            kw.setdefault("meta", {})[key] = value
        else:
            i += 1
            name, kind = KEYWORDS[opt]
            # THROUGH,SITE: two files, each in the case's folder
            kw[name] = ",".join(str(work / p) for p in args[i].split(",")) if name in PATHS else kind(args[i])
        i += 1
    text = (case / "files" / csv_file).read_bytes().decode() if csv_file else (case / "stdout").read_bytes().decode()
    return sub, kw, text


@pytest.mark.parametrize("case", CASES, ids=[c.name for c in CASES])
def test_recorded_sweeps(case, tmp_path):
    sub, kw, expected = recorded(case, tmp_path)
    t = {"nsa": a.nsa, "af": a.af, "calibrate": a.calibrate}[sub](**kw)
    assert_table_is_the_csv(t, expected)


def assert_table_is_the_csv(t, expected, digits=None):
    """The table's text, and each column edited as the program edits it, are the CSV's
    (`digits`: columns edited to other decimals than the closed form's)."""
    assert t.to_csv() == expected
    rows = list(csv.reader(io.StringIO(expected, newline="")))
    assert t.columns == rows[0] and len(t) == len(rows) - 1
    for j, column in enumerate(t.columns):
        cells = [r[j] for r in rows[1:]]
        values = getattr(t, column)
        # A column with a unit holds numbers, never their text.
        numeric = column in STORED or any(column == k or column.endswith(k) for k in DECIMALS)
        assert (values.dtype == np.float32) == numeric, column
        if not numeric:
            assert values.dtype == object and list(values) == cells, column
        elif column in STORED:
            assert values.dtype == np.float32
            assert [float(np.float32(c)) for c in cells] == [float(v) for v in values], column
        else:
            assert values.dtype == np.float32
            assert list(a.edited(values, (digits or {}).get(column, decimals(column)))) == cells, column
            assert all(math.isnan(v) for v, c in zip(values, cells) if c == ""), column
    assert t.notes == [r[-1] for r in rows[1:]]


# Geometries of the antenna dialogue: keywords and the answers that type them.
LOBECALC = [
    ({"f_mhz": 100, "half_length_m": 0.7495}, "100\n0.7495\n0.005\n0.005\n1\n0\n50\n"),
    ({"f_mhz": 30, "half_length_m": 2.4983, "radius_m": 0.0001}, "30\n2.4983\n0.0001\n0.0001\n1\n0\n50\n"),
    ({"f_mhz": 300, "half_length_m": 0.2, "radius_m": 0.002, "tip_radius_m": 0.001, "impedance_ohm": 75},
     "300\n0.2\n0.002\n0.001\n1\n0\n75\n"),
    ({"f_mhz": 100, "half_length_m": 0.7495, "height_m": 1.0}, "100\n0.7495\n0.005\n0.005\n1\n1\n1\n1\n1\n50\n"),
    ({"f_mhz": 100, "half_length_m": 0.7495, "height_m": 0.05}, "100\n0.7495\n0.005\n0.005\n1\n1\n0.05\n1\n50\n"),
    ({"f_mhz": 100, "half_length_m": 0.7495, "height_m": 1.0, "polarization": "v"},
     "100\n0.7495\n0.005\n0.005\n1\n1\n1\n0\n1\n50\n"),
    ({"f_mhz": 299.79245, "half_length_m": 0.25, "radius_m": 0.001, "height_m": 0.5, "conductivity_mS_per_m": 10,
      "relative_permittivity": 15}, "299.79245\n0.25\n0.001\n0.001\n1\n1\n0.5\n1\n0\n10\n15\n50\n"),
    ({"f_mhz": 60, "half_length_m": 1.2, "height_m": 2.0, "polarization": "vertical", "conductivity_mS_per_m": 5,
      "relative_permittivity": 15}, "60\n1.2\n0.005\n0.005\n1\n1\n2\n0\n0\n5\n15\n50\n"),
    ({"f_mhz": 30, "half_length_m": 2.4, "radius_m": 0.01, "tip_radius_m": 0.004, "monopole": True},
     "30\n2.4\n0.01\n0.004\n0\n50\n"),
    ({"f_mhz": 1000, "half_length_m": 0.14, "radius_m": 0}, "1000\n0.14\n0\n0\n1\n0\n50\n"),
]


@pytest.mark.parametrize("kw,answers", LOBECALC)
def test_input_impedance_and_antenna_factor_as_lobecalc_prints_them(kw, answers):
    status, out, _ = run("lobecalc", stdin=answers + "0\n\n2\n10\n")
    assert status == 0
    z = re.search(r"INPUT IMPEDANCE =\s*(\S+)\+J\[\s*(\S+)\]OHMS", out)
    af = re.search(r"EMPLOYED =\s*(\S+) DB", out)
    imp = {k: v for k, v in kw.items() if k != "impedance_ohm"}
    value = a.input_impedance(**imp)
    assert value.dtype == np.complex64
    assert (a.edited(value.real, 4), a.edited(value.imag, 4)) == z.groups()
    factor = a.antenna_factor(**kw)
    assert factor.dtype == np.float32 and a.edited(factor, 2) == af.group(1)


# Geometries of the site dialogue's scan: keywords and the answers.
SITECALC = [
    ({"f_mhz": 30, "distance_m": 10, "source_height_m": 2, "half_length_m": 2.5, "scan_step_m": 0.25},
     "0\n1\n30\n10\n2.5\n0.005\n0.005\n50\n1\n4\n0.25\n2.5\n0.005\n0.005\n50\n2\n"),
    ({"f_mhz": 100, "distance_m": 3, "source_height_m": 1, "half_length_m": 0.7, "receive_half_length_m": 0.72,
      "radius_m": 0.003, "impedance_ohm": 75, "scan_from_m": 1.2, "scan_to_m": 3.9, "scan_step_m": 0.05},
     "0\n1\n100\n3\n0.72\n0.003\n0.003\n75\n1.2\n3.9\n0.05\n0.7\n0.003\n0.003\n75\n1\n"),
    ({"f_mhz": 200, "distance_m": 10, "source_height_m": 1.5, "half_length_m": 0.37, "polarization": "v",
      "scan_from_m": 1, "scan_to_m": 4, "scan_step_m": 0.01},
     "0\n0\n200\n10\n0.37\n0.005\n0.005\n50\n1\n4\n0.01\n0.37\n0.005\n0.005\n50\n1.5\n"),
]


@pytest.mark.parametrize("kw,answers", SITECALC)
def test_site_attenuation_as_sitecalc_prints_it(kw, answers, tmp_path):
    status, out, _ = run("sitecalc", stdin=answers, cwd=tmp_path)
    assert status == 0
    printed = re.search(r"SITE ATTENUATION IS\s*(\S+) DB", out).group(1)
    sa, at = a.site_attenuation(**kw)
    assert sa.dtype == np.float32 and a.edited(sa, 2) == printed
    # The height of the minimum is the scan height of the smallest loss in TAPE30.
    records = [line.split() for line in (tmp_path / "TAPE30").read_text().splitlines()[2:]]
    losses = np.array([float(r[1]) for r in records])
    assert float(records[int(np.flatnonzero(losses == losses.min())[-1])][0]) == pytest.approx(float(at), abs=1e-4)


def test_field_rows_as_fieldcalc_prints_them():
    answers = (SOURCE / "examples" / "fieldcalc-vertical.txt").read_text()
    status, out, _ = run("fieldcalc", stdin=answers)
    assert status == 0
    printed = [line.split() for line in out.replace("\r", "").splitlines() if re.match(r"^\s+\d+\.\d\s+\d", line)]
    d = np.float32(10) + np.cumsum([np.float32(0)] + [np.float32(10)] * 9, dtype=np.float32)
    t = a.field(100, 0.7, d, 2, 1.5, polarization="vertical", conductivity_mS_per_m=5, relative_permittivity=15)
    mine = [[a.edited(t.distance_m[i], 1)] + [a.edited(getattr(t, c)[i], 3) for c in t.columns[1:6]]
            for i in range(len(t))]
    assert mine == printed
    assert t.to_csv() is None and t.input_impedance_ohm.dtype == np.complex64


SHAPES = [((), ()), ((4,), ()), ((4, 1), (3,)), ((1, 3), (2, 1))]


@pytest.mark.parametrize("fs,hs", SHAPES)
def test_broadcasting_gives_the_elementwise_results(fs, hs):
    f = np.float32(30) + np.arange(int(np.prod(fs)), dtype=np.float32).reshape(fs) * 37
    h = np.float32(0.5) + np.arange(int(np.prod(hs)), dtype=np.float32).reshape(hs) * 0.25
    z = a.input_impedance(f, h, height_m=1.5)
    af = a.antenna_factor(f, h, 0.005, None, np.float32(75))
    shape = np.broadcast_shapes(fs, hs)
    assert np.shape(z) == shape and np.shape(af) == shape
    fb, hb = np.broadcast_arrays(f, h)
    for i in np.ndindex(shape):
        one = a.input_impedance(float(fb[i]), float(hb[i]), height_m=1.5)
        assert np.asarray(z)[i].tobytes() == np.complex64(one).tobytes()
        assert np.asarray(af)[i] == a.antenna_factor(float(fb[i]), float(hb[i]), impedance_ohm=75)
    sa, at = a.site_attenuation(f, 3, 1, h, scan_step_m=0.5)
    assert np.shape(sa) == shape and np.shape(at) == shape


def test_scalars_give_numpy_scalars_of_the_stored_type():
    assert type(a.input_impedance(100, 0.75)) is np.complex64
    assert type(a.tuned_half_length(100)) is np.float32
    si, ci, cin = a.sici(np.array([[0.5, 1.5, 30]]))
    assert si.shape == (1, 3) and si.dtype == np.float32
    assert a.sici(1.5, "blended")[0] != a.sici(1.5, "direct")[0]


EX = SOURCE / "examples"
LAB_RUNS = [
    ({"measured": EX / "validation-center.csv", "tx_af": EX / "validation-af-tx.csv", "rx_af": EX / "validation-af-rx.csv"},
     ["--measured", "validation-center.csv", "--tx-af", "validation-af-tx.csv", "--rx-af", "validation-af-rx.csv"]),
    ({"through": EX / "validation-through.s2p", "site": EX / "validation-site.s2p", "coupling": "model"},
     ["--through", "validation-through.s2p", "--site", "validation-site.s2p", "--coupling", "model"]),
    ({"measured": EX / "validation-center.csv", "reference": EX / "validation-reference.csv"},
     ["--measured", "validation-center.csv", "--reference", "validation-reference.csv"]),
]


@pytest.mark.parametrize("kw,args", LAB_RUNS, ids=["readings", "network", "reference"])
def test_lab_validations_as_sweepcalc_writes_them(kw, args):
    geometry = ["--polarization", "h", "--distance", "3", "--source-height", "1"]
    status, out, _ = run("sweepcalc", ["nsa", *geometry, *args], cwd=EX)
    assert status in (0, 1)
    assert_table_is_the_csv(a.nsa(polarization="h", distance_m=3, source_height_m=1, **kw), out)


def test_numbers_reach_the_options_with_all_their_digits():
    args = ["--frequencies", "123.456", "--radius", "0.0012345678", "--impedance", "50.000001"]
    status, out, _ = run("sweepcalc", ["af", *args])
    assert status == 0
    assert_table_is_the_csv(a.af(123.456, radius_m=0.0012345678, impedance_ohm=50.000001), out)


def test_positions_of_a_volume_as_sweepcalc_writes_them():
    af = ["--tx-af", "validation-af-tx.csv", "--rx-af", "validation-af-rx.csv"]
    status, out, _ = run("sweepcalc", ["nsa", "--polarization", "h", "--positions", "validation-volume.csv", *af], cwd=EX)
    t = a.nsa(polarization="h", positions=EX / "validation-volume.csv", tx_af=EX / "validation-af-tx.csv",
              rx_af=EX / "validation-af-rx.csv")
    assert t.to_csv() == out and t.columns[0] == "position"
    # Each row at its own position's distance and source height, as the file gives them.
    with open(EX / "validation-volume.csv", encoding="utf-8") as f:
        where = {r["position"]: (float(r["distance_m"]), float(r["source_height_m"])) for r in csv.DictReader(f)}
    assert len(where) == 5 and len(set(where.values())) > 1 and set(t.position) == set(where)
    assert [(float(d), float(h)) for d, h in zip(t.distance_m, t.source_height_m)] == [where[p] for p in t.position]


def test_measured_frequencies_without_f_mhz(tmp_path):
    # Frequencies off the 24 of the tables: the rows are the measured file's, as sweepcalc gives them.
    (tmp_path / "m.csv").write_text("frequency_MHz,nsa_dB\n31,12\n47.5,11\n250,20\n")
    status, out, _ = run("sweepcalc", ["nsa", "--polarization", "h", "--distance", "3", "--source-height", "1",
                                       "--measured", "m.csv"], cwd=tmp_path)
    t = a.nsa(polarization="h", distance_m=3, source_height_m=1, measured=tmp_path / "m.csv")
    assert status in (0, 1) and t.frequency_MHz.tolist() == [31, 47.5, 250]
    assert_table_is_the_csv(t, out)
    assert len(a.nsa(polarization="h", distance_m=3, source_height_m=1)) == 24


def test_touchstone_and_tables_as_sweepcalc_reads_them():
    net = a.read_touchstone(EX / "validation-site.s2p")
    f, dB = net.f_mhz, net.reading_dB
    # The file's own lines: Hz and |S21| in dB, the fourth number of a two-port row.
    lines = (EX / "validation-site.s2p").read_text().splitlines()
    assert "# Hz S DB R 50" in lines
    rows = [line.split() for line in lines if line and line[0] not in "!#"]
    assert f.dtype == np.float64 and f.tolist() == [float(r[0]) / 1e6 for r in rows]
    assert dB.dtype == np.float32 and dB.tolist() == [float(np.float32(r[3])) for r in rows]
    assert net.ports == 2 and net.parameter == "S21" and net.s.shape == (len(f), 2, 2) and net.s.dtype == np.complex128
    assert net.reference_impedance_ohm.tolist() == [50.0, 50.0]
    # The reading is the magnitude of the matrices' S21 in dB.
    assert np.allclose(20 * np.log10(np.abs(net.s[:, 1, 0])), dB, atol=1e-5)
    t = a.nsa(f, polarization="h", distance_m=3, source_height_m=1, through=EX / "validation-through.s2p",
              site=EX / "validation-site.s2p", tx_af=EX / "validation-af-tx.csv", rx_af=EX / "validation-af-rx.csv")
    assert t.site_s21_dB.tobytes() == dB.tobytes()
    af = a.interpolate_table(EX / "validation-af-tx.csv", "antenna_factor_dB_per_m", t.frequency_MHz)
    assert af.tobytes() == t.tx_antenna_factor_dB_per_m.tobytes()
    # Never extrapolated: outside the table nan, at its ends its own values.
    with open(EX / "validation-af-tx.csv", encoding="utf-8") as fh:
        table = [(float(r["frequency_MHz"]), float(r["antenna_factor_dB_per_m"])) for r in csv.DictReader(fh)]
    (lo, at_lo), (hi, at_hi) = table[0], table[-1]
    ends = a.interpolate_table(EX / "validation-af-tx.csv", "antenna_factor_dB_per_m", [lo * 0.99, lo, hi, hi * 1.01])
    assert np.isnan(ends[[0, 3]]).all() and ends[1:3].tolist() == [float(np.float32(at_lo)), float(np.float32(at_hi))]
    status, _, err = run("sweepcalc", ["nsa", "--polarization", "h", "--distance", "3", "--source-height", "1",
                                       "--through", "readme.txt", "--site", "readme.txt"])
    with pytest.raises(ValueError) as e:
        a.read_touchstone("readme.txt")
    assert status == 2 and err == "sweepcalc: " + str(e.value) + "\n"


def test_wire_models_as_the_file_gives_them(tmp_path):
    # The array is GW and TL cards only: its lines are the oracle.
    path = EX / "log-periodic.nec"
    cards = [(n, line.split()) for n, line in enumerate(path.read_text().splitlines(), 1)]
    gw = [(n, f) for n, f in cards if f[0] == "GW"]
    tl = [(n, f) for n, f in cards if f[0] == "TL"]
    m = a.read_wire_model(path)
    assert m["name"] == "log-periodic.nec" and m["feed"] == (1, 3)
    w = m["wires"]
    assert w["x1_m"].dtype == np.float32 and w["tag"].dtype == np.int32
    assert list(w["line"]) == [n for n, _ in gw]
    for k, key in enumerate(["tag", "segments", "x1_m", "y1_m", "z1_m", "x2_m", "y2_m", "z2_m", "radius_m"]):
        assert w[key].tolist() == [np.float32(f[1 + k]) for _, f in gw], key
    lines = m["lines"]
    for k, key in enumerate(["tag1", "segment1", "tag2", "segment2", "z0_ohm", "length_m"]):
        assert lines[key].tolist() == [np.float32(f[1 + k]) for _, f in tl], key
    assert len(a.read_wire_model(EX / "biconical.nec")["wires"]["tag"]) == 25
    bad = tmp_path / "bad.nec"
    bad.write_text("GW 1 41 -0.75 0 0 0.75 0 0 0.005\nGE\nEX 0 2 21\n")
    with pytest.raises(ValueError, match=r"^" + re.escape(str(bad)) + r":3: EX: no wire with tag 2$"):
        a.read_wire_model(bad)


# Moves, copies, rotations and a scaling of the reader's cards, each where
# the engine's own reading of them would differ from a plausible misreading.
ENGINE_GEOMETRY = """CE
GW 2 1 0.5 0 1 1 0 1 0.01
GR 1 4
GW 1 1 -0.1 0 0 0.1 0 0 0.01
GW 6 3 0.3 -1 0.2 0.1 -2 0.4 0.01
GM 10 0 30 45 60 0 0 5 6
GW 0 1 -0.5 -1 0 0.5 -1 0 0.01
GW 30 1 -0.5 -2 0 0.5 -2 0 0.01
GM 3 2 0 0 0 0 0 1 30
GS 0 0 2
GE
EX 0 1 1
"""


@pytest.mark.parametrize("model", ["biconical.nec", "log-periodic.nec", "cards"])
def test_wire_models_are_the_engines_reading_of_the_file(model, tmp_path):
    # nec2c reads the same cards; its segment table (centres, radii, tags) is
    # the oracle of the module's wires.
    nec2c = shutil.which("nec2c")
    if nec2c is None:
        if os.environ.get("CI") == "true":
            pytest.fail("nec2c is not installed")
        pytest.skip("nec2c is not installed")
    path = EX / model if model != "cards" else tmp_path / "cards.nec"
    if model == "cards":
        path.write_text(ENGINE_GEOMETRY)
    text = path.read_text().replace("\nEN\n", "\n")
    (tmp_path / "deck").write_text(text + "FR 0 1 0 0 100 0\nXQ\nEN\n")
    subprocess.run([nec2c, "-i", "deck", "-o", "out"], cwd=tmp_path, check=True, timeout=60, capture_output=True)
    out = (tmp_path / "out").read_text().splitlines()
    start = next(i for i, line in enumerate(out) if "SEGMENTATION DATA" in line)
    assert out[start + 4].split()[:3] == ["SEG", "COORDINATES", "OF"] and out[start + 5].split()[-2:] == ["I+", "No:"]
    engine = []
    for line in out[start + 6:]:
        if not line.strip():
            break
        f = line.split()
        engine.append((int(f[-1]), float(f[1]), float(f[2]), float(f[3]), float(f[7])))
    w = a.read_wire_model(path)["wires"]
    ours = []
    for i in range(len(w["tag"])):
        n = int(w["segments"][i])
        a_end = np.array([w["x1_m"][i], w["y1_m"][i], w["z1_m"][i]], dtype=np.float64)
        b_end = np.array([w["x2_m"][i], w["y2_m"][i], w["z2_m"][i]], dtype=np.float64)
        for k in range(n):
            c = a_end + (b_end - a_end) * (k + 0.5) / n
            ours.append((int(w["tag"][i]), *c, float(w["radius_m"][i])))
    assert len(ours) == len(engine)
    for k, (mine, theirs) in enumerate(zip(ours, engine)):
        assert mine[0] == theirs[0], f"segment {k + 1}: tag"
        assert np.allclose(mine[1:], theirs[1:], rtol=0, atol=6e-5), f"segment {k + 1}: {mine} against {theirs}"


def _nec2c():
    nec2c = shutil.which("nec2c")
    if nec2c is None:
        if os.environ.get("CI") == "true":
            pytest.fail("nec2c is not installed")
        pytest.skip("nec2c is not installed")
    return nec2c


@pytest.mark.parametrize("kw,args", [
    ({"antenna": "biconical.nec", "balun_ratio": 4, "f_mhz": "30:300:90"},
     ["af", "--antenna", "biconical.nec", "--balun", "4", "--frequencies", "30:300:90"]),
    ({"antenna": "log-periodic.nec", "f_mhz": [300], "height_m": 2, "polarization": "v"},
     ["af", "--antenna", "log-periodic.nec", "--frequencies", "300", "--height", "2", "--polarization", "v"]),
], ids=["biconical", "array"])
def test_wire_model_rows_as_sweepcalc_writes_them(kw, args, monkeypatch):
    _nec2c()
    monkeypatch.chdir(EX)
    status, out, err = run("sweepcalc", args, cwd=str(EX))
    assert status == 0, err
    assert a.af(**kw).to_csv() == out


def test_a_pair_of_wire_models_as_sweepcalc_writes_it(monkeypatch):
    _nec2c()
    monkeypatch.chdir(EX)
    status, out, err = run("sweepcalc", ["nsa", "--tx-antenna", "biconical.nec", "--rx-antenna", "log-periodic.nec",
                                         "--polarization", "h", "--distance", "10", "--source-height", "2",
                                         "--frequencies", "300", "--receive-heights", "1:4:0.1"], cwd=str(EX))
    assert status == 0, err
    t = a.nsa([300], tx_antenna="biconical.nec", rx_antenna="log-periodic.nec", polarization="h", distance_m=10,
              source_height_m=2, receive_heights_m="1:4:0.1")
    assert t.to_csv() == out


def _input_row(out):
    # The engine's report read here on its own: the source row under its title.
    lines = out.splitlines()
    i = next(k for k, line in enumerate(lines) if "ANTENNA INPUT PARAMETERS" in line)
    assert lines[i + 1].split()[:2] == ["TAG", "SEG"] and "IMPEDANCE (OHMS)" in lines[i + 1]
    return [float(v) for v in lines[i + 3].split()]


def _current_at(out, tag, segment):
    lines = out.splitlines()
    i = next(k for k, line in enumerate(lines) if "CURRENTS AND LOCATION" in line)
    seen = 0
    for line in lines[i + 1:]:
        f = line.split()
        if not f or not f[0].isdigit():
            continue
        if int(f[1]) == tag:
            seen += 1
            if seen == segment:
                return complex(float(f[6]), float(f[7]))
    raise AssertionError("no current at the feed")


def test_the_biconicals_impedance_and_factor_are_the_engines(tmp_path):
    # The shipped file as the engine takes it, with a source, then with a
    # 50-ohm load and a plane wave from boresight along the elements: the
    # rows' impedance and free-space factor read back from its own report.
    nec2c = _nec2c()
    text = (EX / "biconical.nec").read_text().replace("\nEN\n", "\n")
    geometry = text[:text.index("GE 0")] + "GE 0\n"
    for F in (30.0, 100.0, 250.0):
        (tmp_path / "z").write_text(geometry + f"EX 0 1 1 0 1 0\nFR 0 1 0 0 {F} 0\nXQ\nEN\n")
        (tmp_path / "af").write_text(geometry + f"LD 4 1 1 1 50 0\nEX 1 1 1 0 90 90 90 0 0 0\nFR 0 1 0 0 {F} 0\nXQ\nEN\n")
        for deck in ("z", "af"):
            subprocess.run([nec2c, "-i", deck, "-o", deck + ".out"], cwd=tmp_path, check=True, timeout=60,
                           capture_output=True)
        row = _input_row((tmp_path / "z.out").read_text())
        I = _current_at((tmp_path / "af.out").read_text(), 1, 1)
        t = a.af([F], antenna=EX / "biconical.nec")
        assert abs(t.input_resistance_ohm[0] - row[6]) <= 1e-4 * abs(row[6]) + 1e-4
        assert abs(t.input_reactance_ohm[0] - row[7]) <= 1e-4 * abs(row[7]) + 1e-4
        assert abs(t.antenna_factor_dB_per_m[0] - (-20 * math.log10(50 * abs(I)))) <= 0.006


CALIBRATIONS = [
    # the shipped example with its check and uncertainty
    ({"uncertainty_db": 0.1, "check": "calibration-check-through.s2p,calibration-check-site.s1p", "check_pair": "23",
      "tolerance_db": 0.25},
     ["--uncertainty", "0.1", "--check", "calibration-check-through.s2p,calibration-check-site.s1p", "--check-pair",
      "23", "--tolerance", "0.25"]),
    # the model's correction to free space, at a few frequencies
    ({"correction": "model", "f_mhz": [30, 100, 300]}, ["--correction", "model", "--frequencies", "30,100,300"]),
]


@pytest.mark.parametrize("kw,args", CALIBRATIONS, ids=["check", "model"])
def test_calibrations_as_sweepcalc_writes_them(kw, args, monkeypatch):
    monkeypatch.chdir(EX)  # the check's two files are named relative to the examples
    pairs = {f"pair{p}": f"calibration-pair{p}.csv" for p in ("12", "13", "23")}
    status, out, _ = run("sweepcalc", ["calibrate", *sum(([f"--{k}", v] for k, v in pairs.items()), []), *args], cwd=EX)
    assert status in (0, 1)
    assert_table_is_the_csv(a.calibrate(**pairs, **kw), out)


def test_calibration_errors_are_sweepcalc_s():
    status, _, err = run("sweepcalc", ["calibrate", "--pair12", "x.csv", "--pair13", "x.csv", "--pair23", "x.csv",
                                       "--check-pair", "12"])
    with pytest.raises(ValueError) as e:
        a.calibrate(pair12="x.csv", pair13="x.csv", pair23="x.csv", check_pair="12")
    assert status == 2 and err == "sweepcalc: " + str(e.value) + "\n"


def test_measured_nsa_from_arrays_is_the_rows():
    t = a.nsa(polarization="h", distance_m=3, source_height_m=1, measured=EX / "validation-center.csv",
              tx_af=EX / "validation-af-tx.csv", rx_af=EX / "validation-af-rx.csv", coupling="model")
    got = a.measured_nsa(direct_db=t.v_direct_dBuV, site_db=t.v_site_dBuV, tx_af_db=t.tx_antenna_factor_dB_per_m,
                         rx_af_db=t.rx_antenna_factor_dB_per_m, coupling_db=t.coupling_correction_dB)
    assert got.dtype == np.float32 and got.tobytes() == t.measured_nsa_dB.tobytes()
    via_sa = a.measured_nsa(t.measured_site_attenuation_dB, tx_af_db=t.tx_antenna_factor_dB_per_m,
                            rx_af_db=t.rx_antenna_factor_dB_per_m, coupling_db=t.coupling_correction_dB)
    assert via_sa.tobytes() == got.tobytes()
    # The formula itself, in double from the terms as the row prints them: the
    # site attenuation (direct - site) - AF_tx - AF_rx - coupling.
    def printed(x):
        return np.array([float(v) for v in a.edited(x, 2)], dtype=np.float32).astype(np.float64)
    sa = (printed(t.v_direct_dBuV) - printed(t.v_site_dBuV)).astype(np.float32)
    assert sa.tobytes() == t.measured_site_attenuation_dB.tobytes()
    want = (printed(sa) - printed(t.tx_antenna_factor_dB_per_m) - printed(t.rx_antenna_factor_dB_per_m)
            - printed(t.coupling_correction_dB)).astype(np.float32)
    assert got.tobytes() == want.tobytes()


NEC = shutil.which("nec2c")
MOMENT_METHOD = [
    ("nsa", {"polarization": "v", "distance_m": 3, "source_height_m": 1.5, "f_mhz": "100,700", "model": "nec"},
     ["--polarization", "v", "--distance", "3", "--source-height", "1.5", "--frequencies", "100,700", "--model", "nec"]),
    ("af", {"f_mhz": "60,300", "height_m": 2, "ground": (5, 15), "model": "nec"},
     ["--frequencies", "60,300", "--height", "2", "--ground", "5,15", "--model", "nec"]),
]


@pytest.mark.parametrize("what,kw,args", MOMENT_METHOD, ids=["nsa", "af"])
def test_moment_method_rows_as_sweepcalc_writes_them(what, kw, args):
    if NEC is None:
        if os.environ.get("CI") == "true":
            pytest.fail("nec2c is not installed (Debian package nec2c)")
        pytest.skip("nec2c is not installed (Debian package nec2c)")
    status, out, _ = run("sweepcalc", [what, *args, "--quiet"])
    assert status == 0
    t = getattr(a, what)(**kw)
    # the moment method's half-length is tuned to a micrometre
    assert_table_is_the_csv(t, out, {"half_length_m": 6})
    assert list(t.model) == ["nec2c", "nec2c"] and all(t.segments)


def test_moment_method_without_its_engine(monkeypatch):
    monkeypatch.setenv("PATH", "/nonexistent")
    with pytest.raises(ValueError) as e:
        a.af("100", model="nec")
    assert str(e.value) == "--model: the moment-method model needs the Debian package nec2c (nec2c: not found)"
    with pytest.raises(ValueError):
        a.nsa("100", polarization="h", distance_m=3, source_height_m=1, model="finite elements")


@pytest.mark.parametrize("polarization,distance_m,source_height_m",
                         [("h", 3, 1), ("h", 10, 2), ("v", 3, 1.5), ("v", 10, 1)])
def test_classical_nsa_is_the_two_waves_sum(polarization, distance_m, source_height_m):
    # Written apart from the library: the phasors of the direct and the
    # ground-reflected wave (reflection -1 horizontally, +1 vertically, the
    # vertical field R^2/d^2 of each), the largest over the 1 m to 4 m scan.
    f = np.array([30, 47, 100, 230, 512, 1000], dtype=np.float64)
    h2 = 1 + 0.01 * np.arange(301)
    d1 = np.hypot(distance_m, source_height_m - h2)
    d2 = np.hypot(distance_m, source_height_m + h2)
    beta = 2 * np.pi * f[:, None] / 299.79245
    direct, reflected = np.exp(-1j * beta * d1) / d1, np.exp(-1j * beta * d2) / d2
    if polarization == "v":
        e = np.abs(direct * distance_m ** 2 / d1 ** 2 + reflected * distance_m ** 2 / d2 ** 2)
    else:
        e = np.abs(direct - reflected)
    e_max = np.sqrt(49.2) * e.max(axis=1)
    want = 20 * np.log10(279.1) - 20 * np.log10(f) - 20 * np.log10(e_max)
    got, at = a.classical_nsa(f, distance_m, source_height_m, polarization=polarization)
    assert got.dtype == np.float32 and np.abs(got - want).max() < 5e-4
    assert np.array_equal(at, np.float32(h2[e.argmax(axis=1)]))


def test_moment_method_correction_as_sweepcalc_writes_it():
    if NEC is None:
        if os.environ.get("CI") == "true":
            pytest.fail("nec2c is not installed (Debian package nec2c)")
        pytest.skip("nec2c is not installed (Debian package nec2c)")
    pairs = {f"pair{p}": str(EX / f"calibration-pair{p}.csv") for p in ("12", "13", "23")}
    status, out, _ = run("sweepcalc", ["calibrate", *sum(([f"--{k}", v] for k, v in pairs.items()), []),
                                       "--correction", "nec", "--frequencies", "30,300", "--quiet"])
    assert status == 0
    t = a.calibrate(**pairs, correction="nec", f_mhz="30,300")
    assert_table_is_the_csv(t, out, {"half_length_m": 6})
    assert list(t.correction) == ["nec", "nec"]
