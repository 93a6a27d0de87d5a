#!/usr/bin/env python3
"""Output files appear whole or not at all: failed writes (missing folder,
full device, closed pipe), devices and named pipes written in place (also
through links such as /dev/stdout), symbolic links followed, an output that is
the measured file refused, Ctrl-C, a hang-up ignored since the start, the status of a
write failure winning over a failed verdict, and the same bytes for any number of threads.

    outputs.py BUILD_DIR
"""
import os
import signal
import stat
import subprocess
import sys
import tempfile
import threading
import time

SWEEP = os.path.join(os.path.abspath(sys.argv[1]), "sweepcalc", "sweepcalc")
# A run that hangs fails in seconds, not at the suite's limit (a sanitizer
# build scales the deadline).
DEADLINE = 20 * float(os.environ.get("SUITE_TIME_SCALE", "1"))
MEASURED = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "examples", "measured-nsa.csv")
NSA = ["nsa", "--polarization", "h", "--distance", "10", "--source-height", "1", "--quiet"]
FAILING = ["nsa", "--polarization", "h", "--distance", "3", "--source-height", "1", "--quiet", "--measured", MEASURED]
failures = []


def bad(text):
    failures.append(text)
    print("FAIL:", text)


def run(args, cwd, **kw):
    return subprocess.run([SWEEP, *args], cwd=cwd, capture_output=True, check=False, timeout=DEADLINE, **kw)


def closed_pipe(args, cwd):
    """Runs with standard output on a pipe whose reading end is already closed."""
    r, w = os.pipe()
    os.close(r)
    start = time.monotonic()
    p = subprocess.run([SWEEP, *args], cwd=cwd, stdout=w, stderr=subprocess.PIPE, check=False,
                       timeout=DEADLINE)
    os.close(w)
    return p, time.monotonic() - start


def listing(folder, *keep):
    return sorted(set(os.listdir(folder)) - set(keep))


with tempfile.TemporaryDirectory() as work:
    reference = run(NSA, work).stdout

    # A missing folder: status 3, one line naming the file, nothing left.
    p = run(NSA + ["--csv", "missing/out.csv"], work)
    lines = p.stderr.decode().splitlines()
    if p.returncode != 3 or len(lines) != 1 or not lines[0].startswith("sweepcalc: missing/out.csv: "):
        bad(f"missing folder: status {p.returncode}, {p.stderr!r}")
    if listing(work):
        bad(f"missing folder left {listing(work)}")

    # An existing file stays untouched when the run fails (the plot's folder
    # is missing), and no temporary file remains; a run that succeeds
    # replaces it whole with what standard output shows.
    kept = os.path.join(work, "kept.csv")
    with open(kept, "w") as f:
        f.write("old\n")
    p = run(NSA + ["--csv", "kept.csv", "--plot", "missing/p.png"], work)
    if p.returncode != 3 or open(kept).read() != "old\n" or listing(work, "kept.csv"):
        bad(f"a failed run touched kept.csv or left files (status {p.returncode}, {listing(work)})")
    p = run(NSA + ["--csv", "kept.csv", "--plot", "p.png"], work)
    if p.returncode != 0 or open(kept, "rb").read() != reference or os.path.getsize(os.path.join(work, "p.png")) == 0:
        bad(f"a run did not replace kept.csv whole (status {p.returncode})")
    if listing(work, "kept.csv", "p.png"):
        bad(f"a run left {listing(work)}")
    os.remove(kept)
    os.remove(os.path.join(work, "p.png"))

    # A symbolic link is followed: the link stays, its target is replaced.
    with open(os.path.join(work, "real.csv"), "w") as f:
        f.write("old\n")
    os.symlink("real.csv", os.path.join(work, "link.csv"))
    p = run(NSA + ["--csv", "link.csv"], work)
    if p.returncode != 0 or not os.path.islink(os.path.join(work, "link.csv")) or \
            open(os.path.join(work, "real.csv"), "rb").read() != reference:
        bad(f"symbolic link not followed (status {p.returncode})")
    os.remove(os.path.join(work, "link.csv"))
    os.remove(os.path.join(work, "real.csv"))

    # A named pipe is written in place and stays a pipe.
    fifo = os.path.join(work, "fifo")
    os.mkfifo(fifo)
    got = []
    reader = threading.Thread(target=lambda: got.append(open(fifo, "rb").read()))
    reader.start()
    p = run(NSA + ["--csv", "fifo"], work)
    reader.join()
    if p.returncode != 0 or not stat.S_ISFIFO(os.stat(fifo).st_mode) or got != [reference]:
        bad(f"named pipe (status {p.returncode})")
    os.remove(fifo)

    # Links to a pipe (standard output through the system's links) are
    # written in place, not beside and renamed.
    for link in ("/dev/stdout", "/proc/self/fd/1"):
        p = run(NSA + ["--csv", link], work)
        if p.returncode != 0 or p.stdout != reference or listing(work):
            bad(f"--csv {link} on a pipe: status {p.returncode}, {p.stderr!r}, left {listing(work)}")

    # An output is never an input, through any path or link: refused before
    # anything is written.
    with open(MEASURED, "rb") as f:
        measured = f.read()
    with open(os.path.join(work, "site.csv"), "wb") as f:
        f.write(measured)
    os.symlink("site.csv", os.path.join(work, "soft.csv"))
    os.link(os.path.join(work, "site.csv"), os.path.join(work, "hard.csv"))
    for out in (["--csv", "soft.csv"], ["--csv", "hard.csv"], ["--plot", "soft.csv.png"], ["--csv", "-"]):
        if out[0] == "--plot":
            os.symlink("site.csv", os.path.join(work, "soft.csv.png"))
        if out[1] == "-":
            with open(os.path.join(work, "site.csv"), "ab") as append:
                p = subprocess.run([SWEEP, *FAILING[:-1], "site.csv"], cwd=work, stdout=append,
                                   stderr=subprocess.PIPE, check=False, timeout=DEADLINE)
        else:
            p = run(FAILING[:-1] + ["site.csv"] + out, work)
        if p.returncode != 2 or b"the same file as --measured" not in p.stderr or \
                open(os.path.join(work, "site.csv"), "rb").read() != measured:
            bad(f"{' '.join(out)} on the measured file: status {p.returncode}, {p.stderr!r}")
    for name in ("site.csv", "soft.csv", "hard.csv", "soft.csv.png"):
        os.remove(os.path.join(work, name))

    # A full device: a node of our own with the numbers of the machine's.
    full = os.path.join(work, "full")
    try:
        os.mknod(full, stat.S_IFCHR | 0o666, os.makedev(1, 7))
    except OSError as e:
        # Visibly skipped; in CI, where it runs as root, a failure.
        print(f"SKIPPED: the full-device cases need mknod ({e.strerror})")
        if os.environ.get("CI") == "true":
            bad("mknod is refused under CI")
    else:
        p = run(NSA + ["--csv", "full"], work)
        if p.returncode != 3 or not stat.S_ISCHR(os.stat(full).st_mode) or b"sweepcalc: full: " not in p.stderr:
            bad(f"full device: status {p.returncode}, {p.stderr!r}")
        p = run(FAILING + ["--csv", "full"], work)
        if p.returncode != 3:
            bad(f"full device with failed verdicts: status {p.returncode} (3 wins over 1)")
        os.remove(full)

    # A closed pipe on standard output ends the run promptly with status 3,
    # also when verdicts failed.
    p, took = closed_pipe(NSA + ["--frequencies", "30:1000:0.05", "--receive-heights", "1:4:0.5"], work)
    if p.returncode != 3 or took > 10:
        bad(f"closed pipe: status {p.returncode} after {took:.1f} s")
    p, took = closed_pipe(FAILING, work)
    if p.returncode != 3:
        bad(f"closed pipe with failed verdicts: status {p.returncode} (3 wins over 1)")
    p, took = closed_pipe(["nsa", "--help"], work)
    if p.returncode != 3 or not p.stderr.startswith(b"sweepcalc: standard output: cannot write: "):
        bad(f"closed pipe for --help: status {p.returncode}, {p.stderr!r}")

    # Ctrl-C: status 130, no file under the name and no temporary file.
    proc = subprocess.Popen([SWEEP, *NSA, "--frequencies", "30:1000:0.01", "--jobs", "2", "--csv", "long.csv",
                             "--plot", "long.svg"], cwd=work, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not any(n.startswith(".long.csv") for n in os.listdir(work)):
        time.sleep(0.02)
    if not any(n.startswith(".long.csv") for n in os.listdir(work)):
        bad("Ctrl-C: the run never started writing")
    time.sleep(0.2)
    proc.send_signal(signal.SIGINT)
    try:
        status = proc.wait(timeout=10)
    except subprocess.TimeoutExpired:
        proc.kill()
        status = "no end"
    said = proc.stderr.read()
    if status != 130 or listing(work) or said != b"sweepcalc: interrupted\n":
        bad(f"Ctrl-C: status {status}, left {listing(work)}, said {said!r}")

    # A hang-up ignored when the run started (as under nohup) stays ignored:
    # the run goes on to its end and leaves its files whole.
    proc = subprocess.Popen([SWEEP, *NSA, "--frequencies", "30:1000:1", "--jobs", "2", "--csv", "hangup.csv"],
                            cwd=work, stderr=subprocess.PIPE, preexec_fn=lambda: signal.signal(signal.SIGHUP, signal.SIG_IGN))
    deadline = time.monotonic() + 10
    while time.monotonic() < deadline and not any(n.startswith(".hangup.csv") for n in os.listdir(work)):
        time.sleep(0.02)
    proc.send_signal(signal.SIGHUP)
    try:
        status = proc.wait(timeout=DEADLINE)
    except subprocess.TimeoutExpired:
        proc.kill()
        status = "no end"
    said = proc.stderr.read()
    if status != 0 or said or listing(work) != ["hangup.csv"] or \
            open(os.path.join(work, "hangup.csv"), "rb").read().count(b"\r\n") != 972:
        bad(f"SIGHUP ignored at the start: status {status}, said {said!r}, left {listing(work)}")
    for name in listing(work):
        os.remove(os.path.join(work, name))

    # The bytes do not depend on the number of threads.
    for args in (["nsa", "--polarization", "h", "--distance", "3", "--source-height", "1.5"],
                 ["nsa", "--polarization", "v", "--distance", "3", "--source-height", "1.5"]):
        common = args + ["--frequencies", "30:1000:7", "--quiet"]
        run(common + ["--jobs", "1", "--csv", "one.csv", "--plot", "one.svg"], work)
        run(common + ["--jobs", "8", "--csv", "eight.csv", "--plot", "eight.svg"], work)
        for a, b in (("one.csv", "eight.csv"), ("one.svg", "eight.svg")):
            if open(os.path.join(work, a), "rb").read() != open(os.path.join(work, b), "rb").read():
                bad(f"--jobs 1 and --jobs 8 differ: {' '.join(args)} {a}")
    af = ["af", "--frequencies", "30:1000:3", "--height", "2", "--ground", "10,20", "--quiet"]
    if run(af + ["--jobs", "1"], work).stdout != run(af + ["--jobs", "8"], work).stdout:
        bad("--jobs 1 and --jobs 8 differ: af")

sys.exit(1 if failures else 0)
