"""report=: the program's report of the same run, from the module's call."""
import os
import re
import shutil
import subprocess

import pytest

import antenna_suite as a
from conftest import SOURCE, run

EX = SOURCE / "examples"
EPOCH = "1766743200"


def text_of(path):
    if not shutil.which("pdftotext"):
        if os.environ.get("CI") == "true":
            pytest.fail("pdftotext (poppler-utils) not found")
        pytest.skip("pdftotext (poppler-utils) not found")
    return subprocess.run(["pdftotext", "-layout", str(path), "-"], capture_output=True, text=True, check=True).stdout


def content(text):
    """The report's lines without what names the caller: the program, the
    command line, the page numbers and breaks."""
    cut = re.sub(r"The command line of the run, every option as given:.*?\n(?=\f?Inputs\n)", "", text, flags=re.S)
    lines = [l.rstrip() for l in cut.replace("\f", "\n").splitlines()]
    return [l for l in lines if l and not re.search(r"page \d+ of \d+$|^Program ", l)]


@pytest.fixture
def epoch(monkeypatch):
    monkeypatch.setenv("SOURCE_DATE_EPOCH", EPOCH)


def test_the_module_writes_the_programs_report(tmp_path, epoch):
    geometry = {"polarization": "h", "distance_m": 3, "source_height_m": 1}
    meta = {"lab": "Test lab", "operator": "A. N. Other"}
    a.nsa(**geometry, measured=EX / "measured-nsa.csv", report=tmp_path / "m.pdf", meta=meta)
    status, _, _ = run("sweepcalc", ["nsa", "--polarization", "h", "--distance", "3", "--source-height", "1",
                                     "--measured", str(EX / "measured-nsa.csv"), "--csv", str(tmp_path / "p.csv"),
                                     "--report", str(tmp_path / "p.pdf"), "--meta", "lab=Test lab",
                                     "--meta", "operator=A. N. Other", "--quiet"])
    assert status == 1
    module, program = text_of(tmp_path / "m.pdf"), text_of(tmp_path / "p.pdf")
    assert "\n".join(content(module)) == "\n".join(content(program))
    assert "antenna_suite.nsa(polarization='h', distance_m=3, source_height_m=1, measured=" in " ".join(module.split())


def test_calibrate_and_af_write_theirs(tmp_path, epoch):
    c = str(EX / "calibration")
    a.calibrate(pair12=c + "-pair12.csv", pair13=c + "-pair13.csv", pair23=c + "-pair23.csv", uncertainty_db=0.1,
                report=tmp_path / "c.pdf")
    assert "Expanded uncertainty of each factor ±0.17 dB (k = 2)" in " ".join(text_of(tmp_path / "c.pdf").split())
    a.af("30:300:30", height_m=2, report=str(tmp_path / "af.pdf"))
    assert "at 10 frequencies from 30 to 300 MHz" in " ".join(text_of(tmp_path / "af.pdf").split())


@pytest.mark.parametrize("kw,error,message", [
    ({"report": "r.txt"}, ValueError, "report: expected a file name ending in .pdf, got 'r.txt'"),
    ({"meta": {"lab": "x"}}, ValueError, "meta: only with report= (a line of the report's metadata)"),
    ({"report": "r.pdf", "meta": {"lab": 1}}, TypeError, "meta"),
    ({"report": "missing/r.pdf"}, OSError, "missing/r.pdf: cannot create"),
])
def test_a_report_that_cannot_be_written_raises(tmp_path, monkeypatch, kw, error, message):
    monkeypatch.chdir(tmp_path)
    with pytest.raises(error) as e:
        a.af("30,100", **kw)
    assert message in str(e.value)
    assert os.listdir(tmp_path) == []


def test_a_report_never_replaces_an_input(tmp_path):
    measured = tmp_path / "m.pdf"
    shutil.copy(EX / "measured-nsa.csv", measured)
    with pytest.raises(ValueError) as e:
        a.nsa(polarization="h", distance_m=3, source_height_m=1, measured=measured, report=tmp_path / "." / "m.pdf")
    assert str(e.value) == f"report: the same file as measured ({measured})"
    assert measured.read_bytes() == (EX / "measured-nsa.csv").read_bytes()
