#!/usr/bin/env python3
"""The report of a run, read back with poppler's tools: its text holds the
outcome, the metadata, the summary's figures, the inputs' SHA-256 and every
row; each page says "page N of M"; every font is embedded; the same run and
SOURCE_DATE_EPOCH give the same bytes, and the date is the one it gives;
calibrate and af write theirs; a report that cannot be written leaves nothing,
and one that would replace an input is refused.

    report.py BUILD_DIR
"""
import csv
import datetime
import hashlib
import io
import os
import re
import shutil
import subprocess
import sys
import tempfile

SWEEP = os.path.join(os.path.abspath(sys.argv[1]), "sweepcalc", "sweepcalc")
DEADLINE = 60 * float(os.environ.get("SUITE_TIME_SCALE", "1"))
EX = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples")
MEASURED = os.path.join(EX, "measured-nsa.csv")
FAILING = ["nsa", "--polarization", "h", "--distance", "3", "--source-height", "1", "--measured", MEASURED, "--quiet"]
EPOCH = 1766743200  # 2025-12-26 10:00:00 UTC
failures = []

for tool in ("pdftotext", "pdfinfo", "pdffonts"):
    if not shutil.which(tool):
        print(f"{tool} not found (poppler-utils): the report cannot be read back here")
        sys.exit(1 if os.environ.get("CI") == "true" else 77)


def bad(text):
    failures.append(text)
    print("FAIL:", text)


def run(args, cwd, epoch=EPOCH, status=None):
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch)) if epoch is not None else \
        {k: v for k, v in os.environ.items() if k != "SOURCE_DATE_EPOCH"}
    p = subprocess.run([SWEEP, *args], cwd=cwd, capture_output=True, text=True, env=env, timeout=DEADLINE)
    if status is not None and p.returncode != status:
        bad(f"{' '.join(args)}: status {p.returncode}, expected {status}: {p.stderr.strip()}")
    return p


def tool(name, *args):
    return subprocess.run([name, *args], capture_output=True, text=True, check=True, timeout=DEADLINE).stdout


def read_pdf(path):
    return tool("pdftotext", "-layout", path, "-")


def pages_and_fonts(path, where):
    info = tool("pdfinfo", path)
    pages = int(next(l.split()[-1] for l in info.splitlines() if l.startswith("Pages:")))
    text = read_pdf(path)
    for k in range(1, pages + 1):
        if f"page {k} of {pages}" not in text:
            bad(f"{where}: no 'page {k} of {pages}'")
    if text.count(f" of {pages}\n") < pages:
        bad(f"{where}: a page without its number")
    fonts = tool("pdffonts", path).splitlines()[2:]
    if not fonts or any(f.split()[-5] != "yes" for f in fonts):
        bad(f"{where}: a font not embedded: {fonts}")
    return info, text


FOOTER = re.compile(r"page \d+ of \d+$")
GROUP_HEADING = re.compile(r"\((vertical|horizontal), R = \S+ m, source \S+ m\)$")


def no_lone_heading(text, where):
    """A group's heading shares its page with the start of the group's rows."""
    for k, page in enumerate(text.split("\f"), 1):
        lines = [l.strip() for l in page.splitlines() if l.strip() and not FOOTER.search(l)]
        if lines and GROUP_HEADING.search(lines[-1]):
            bad(f"{where}: page {k} ends with the heading {lines[-1]!r}")


with tempfile.TemporaryDirectory() as work:
    # A 3 m site with two frequencies outside the tolerance.
    meta = ["--meta", "lab=Test lab, hall 2", "--meta", "operator=A. Pr\u00fcfer", "--meta", "antenna tx=dipole s/n 0815"]
    p = run([*FAILING, "--csv", "rows.csv", "--report", "r.pdf", *meta], work, status=1)
    rows = list(csv.DictReader(open(os.path.join(work, "rows.csv"), encoding="utf-8")))
    info, text = pages_and_fonts(os.path.join(work, "r.pdf"), "nsa")
    flat = " ".join(text.split())
    failing = [r["frequency_MHz"] for r in rows if r["verdict"] == "fail"]
    judged = [r for r in rows if r["verdict"] in ("pass", "fail")]
    if len(failing) != 2 or f"The site fails at 2 of {len(judged)} judged frequencies" not in flat or \
            f"At {failing[0]} and {failing[1]} MHz." not in flat:
        bad(f"nsa: outcome not stated for {failing}: {flat[:400]!r}")
    for key, value in (("lab", "Test lab, hall 2"), ("operator", "A. Pr\u00fcfer"), ("antenna tx", "dipole s/n 0815")):
        if not any(l.split() == [*key.split(), *value.split()] for l in text.splitlines()):
            bad(f"nsa: metadata {key}={value} not on a line of its own")
    digest = hashlib.sha256(open(MEASURED, "rb").read()).hexdigest()
    if digest not in text or str(os.path.getsize(MEASURED)) not in text:
        bad("nsa: the input's size and SHA-256 are not listed")
    # The summary line: judged, outside, the worst deviation and where.
    worst = max(judged, key=lambda r: abs(float(r["deviation_dB"])))
    summary = ["the", "run", "horizontal", "3", "1", "30-1000", str(len(judged)), "2", worst["deviation_dB"],
               worst["frequency_MHz"], "fail"]
    if not any(l.split() == summary for l in text.splitlines()):
        bad(f"nsa: no summary line {summary}")
    # Every row, with its judged values, on a line of its own.
    lines = [l.split() for l in text.splitlines()]
    for r in rows:
        want = [r["frequency_MHz"], r["measured_nsa_dB"], r["classical_nsa_dB"], r["deviation_dB"], r["verdict"]]
        if not any(l[:len(want)] == want for l in lines):
            bad(f"nsa: no row {want}")
    when = datetime.datetime.fromtimestamp(EPOCH, datetime.timezone.utc)
    if when.strftime("%Y-%m-%d %H:%M:%S UTC") not in text or \
            when.strftime("%a %b %d %H:%M:%S %Y UTC") not in info:
        bad("nsa: the run's date is not SOURCE_DATE_EPOCH's")
    if "sweepcalc nsa --polarization h --distance 3" not in flat:
        bad("nsa: the command line is not recorded")

    # A table's preamble comes after --meta, under the file's name.
    with open(os.path.join(work, "pre.csv"), "w", encoding="utf-8") as f:
        f.write("lab: Hall 3\nreceiver: s/n 101\n" + open(MEASURED, encoding="utf-8").read())
    run(["nsa", "--polarization", "h", "--distance", "3", "--source-height", "1", "--measured", "pre.csv",
         "--csv", "pre-rows.csv", "--report", "pre.pdf", "--meta", "operator=me", "--quiet"], work, status=1)
    lines = [l.split() for l in read_pdf(os.path.join(work, "pre.pdf")).splitlines() if l.strip()]
    at = lines.index(["Metadata"]) if ["Metadata"] in lines else -1
    if lines[at + 1:at + 5] != [["operator", "me"], ["From", "the", "preamble", "of", "pre.csv", "(--measured):"],
                                ["lab", "Hall", "3"], ["receiver", "s/n", "101"]]:
        bad(f"preamble: {lines[at:at + 5]}")

    # The same run, the same bytes; another date, other bytes.
    first = open(os.path.join(work, "r.pdf"), "rb").read()
    os.remove(os.path.join(work, "r.pdf"))
    run([*FAILING, "--csv", "rows.csv", "--report", "r.pdf", *meta], work, status=1)
    if open(os.path.join(work, "r.pdf"), "rb").read() != first:
        bad("nsa: the same run wrote other bytes")
    run([*FAILING, "--csv", "rows.csv", "--report", "later.pdf", *meta], work, epoch=EPOCH + 86400, status=1)
    if "2025-12-27 10:00:00 UTC" not in read_pdf(os.path.join(work, "later.pdf")):
        bad("nsa: another SOURCE_DATE_EPOCH, not its date")

    # A passing run says so, and names every position of a volume.
    vol = ["nsa", "--polarization", "h", "--positions", os.path.join(EX, "validation-volume.csv"), "--tx-af",
           os.path.join(EX, "validation-af-tx.csv"), "--rx-af", os.path.join(EX, "validation-af-rx.csv"),
           "--coupling", "model", "--csv", "v.csv", "--report", "v.pdf", "--quiet"]
    run(vol, work, status=0)
    _, text = pages_and_fonts(os.path.join(work, "v.pdf"), "volume")
    flat = " ".join(text.split())
    if "The site passes: all 120 judged frequencies are within ±4.00 dB of the classical NSA" not in flat:
        bad(f"volume: outcome {flat[:300]!r}")
    for name in ("center", "left", "right", "front", "back"):
        if f"Position {['center', 'left', 'right', 'front', 'back'].index(name) + 1} of 5: {name}" not in flat:
            bad(f"volume: no plot of {name}")
    if "None was given" not in flat:
        bad("volume: no word on the missing metadata")
    no_lone_heading(text, "volume")

    # The whole matrix: twenty groups, whose headings fall at every height of a page.
    run(["nsa", "--positions", os.path.join(EX, "validation-matrix.csv"), "--tx-af",
         os.path.join(EX, "validation-af-tx.csv"), "--rx-af", os.path.join(EX, "validation-af-rx.csv"),
         "--coupling", "model", "--csv", "m.csv", "--report", "m.pdf", "--quiet"], work, status=1)
    _, text = pages_and_fonts(os.path.join(work, "m.pdf"), "matrix")
    no_lone_heading(text, "matrix")

    # calibrate and af write theirs.
    c = os.path.join(EX, "calibration")
    run(["calibrate", "--pair12", c + "-pair12.csv", "--pair13", c + "-pair13.csv", "--pair23", c + "-pair23.csv",
         "--uncertainty", "0.1", "--check", c + "-check-through.s2p," + c + "-check-site.s1p", "--check-pair", "23",
         "--tolerance", "0.25", "--csv", "cal.csv", "--report", "cal.pdf", "--quiet"], work, status=1)
    _, text = pages_and_fonts(os.path.join(work, "cal.pdf"), "calibrate")
    flat = " ".join(text.split())
    if "The check of pair 2-3 fails at 8 of 24 frequencies" not in flat or "±0.17 dB (k = 2)" not in flat:
        bad(f"calibrate: outcome {flat[:500]!r}")
    cal_rows = list(csv.DictReader(open(os.path.join(work, "cal.csv"), encoding="utf-8")))
    lines = [l.split() for l in text.splitlines()]
    for r in cal_rows:
        want = [r["frequency_MHz"], r["site_attenuation_12_dB"], r["site_attenuation_13_dB"], r["site_attenuation_23_dB"]]
        if not any(l[:4] == want for l in lines):
            bad(f"calibrate: no row {want}")
    run(["af", "--frequencies", "30:300:30", "--height", "2", "--csv", "af.csv", "--report", "af.pdf", "--quiet"],
        work, status=0)
    _, text = pages_and_fonts(os.path.join(work, "af.pdf"), "af")
    if "at 10 frequencies from 30 to 300 MHz" not in " ".join(text.split()):
        bad("af: outcome not stated")

    # Faults: nothing written, the status of each.
    for args, status, message in [
        ([*FAILING, "--csv", "x.csv", "--report", "missing/r.pdf"], 3, "missing/"),
        ([*FAILING, "--csv", "x.csv", "--report", "r.txt"], 2, "--report: expected a file name ending in .pdf, got 'r.txt'"),
        ([*FAILING, "--csv", "x.csv", "--meta", "lab=x"], 2, "--meta: only with --report (a line of the report's metadata)"),
        ([*FAILING, "--csv", "x.csv", "--report", "x.pdf", "--meta", "lab"], 2, "--meta: expected KEY=VALUE, got 'lab'"),
    ]:
        p = run(args, work, status=status)
        if message not in p.stderr or os.path.exists(os.path.join(work, "x.csv")) or \
                os.path.exists(os.path.join(work, "x.pdf")):
            bad(f"{args[-2:]}: {p.stderr.strip()!r}, or a file left")
    p = run([*FAILING, "--csv", "x.csv", "--report", "x.pdf"], work, epoch="soon", status=2)
    if p.stderr != "sweepcalc: SOURCE_DATE_EPOCH: expected a whole number of seconds since 1970, got 'soon'\n" or \
            os.path.exists(os.path.join(work, "x.pdf")):
        bad(f"SOURCE_DATE_EPOCH: {p.stderr!r}")
    shutil.copy(MEASURED, os.path.join(work, "m.pdf"))
    p = run(["nsa", "--polarization", "h", "--distance", "3", "--source-height", "1", "--measured", "m.pdf",
             "--csv", "x.csv", "--report", "./m.pdf"], work, status=2)
    if p.stderr != "sweepcalc: --report: the same file as --measured (m.pdf)\n" or \
            open(os.path.join(work, "m.pdf"), "rb").read() != open(MEASURED, "rb").read():
        bad(f"--report over an input: {p.stderr!r}")

print(f"{len(failures)} failures")
sys.exit(1 if failures else 0)
