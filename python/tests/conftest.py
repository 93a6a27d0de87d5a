"""Where the tests find the source tree, the build tree and the programs."""
import os
import pathlib
import subprocess
import tempfile

import pytest

SOURCE = pathlib.Path(os.environ.get("SUITE_SOURCE", pathlib.Path(__file__).resolve().parents[2]))
BUILD = pathlib.Path(os.environ.get("SUITE_BUILD", SOURCE / "build")).resolve()


def program(name):
    path = BUILD / name / name
    if not path.exists():
        pytest.skip(f"{name} is not built in {BUILD}")
    return path


def run(name, args=(), stdin=None, cwd=None):
    """A program's run: (exit status, stdout, stderr) as text; in a folder of
    its own unless `cwd` names one, so that no file it leaves lands in the
    source tree."""
    with tempfile.TemporaryDirectory() as scratch:
        p = subprocess.run([str(program(name)), *args], input=None if stdin is None else stdin.encode(),
                           capture_output=True, cwd=cwd or scratch, timeout=120)
    return p.returncode, p.stdout.decode("utf-8", "replace"), p.stderr.decode("utf-8", "replace")
