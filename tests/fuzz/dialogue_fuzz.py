#!/usr/bin/env python3
"""Random and mutated answer files (and pattern files) through the real programs.

Every run must end by itself (within 20 s, or within 300 s when run once more
after passing the 20 s), with exit status 0, 254 or 255, and without a
sanitizer report.  Findings are copied to the output folder
so they can be kept as regression cases.

    dialogue_fuzz.py BUILD_DIR SECONDS [SEED] [FINDINGS_DIR]
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXAMPLES = os.path.join(ROOT, "examples")
PROGRAMS = ["lobecalc", "sitecalc", "fieldcalc"]
INTERESTING = ["0", "-0", "1", "-1", "2", "0.5", "1e30", "-1e30", "1e-30", "1E38", "1e39", "-1e39",
               "3.4e38", "1e-45", "1e-40", "0.0001", "99999", "100000", "1000", "1001", "10.1",
               "90", "89.99", ",", "/", "", "  ", "3*", "2*5", "abc", "1.5+3", "1d300", "-", ".",
               "5.", ".5", "\x1a", "+7", "1e", "0.1", "0.3", "-5", "5", "12", "20", "1.0001",
               "2147483648", "-2147483649", "1" * 60, "0." + "0" * 50 + "1"]


def examples(prog):
    out = []
    for name in sorted(os.listdir(EXAMPLES)):
        if name.startswith(prog + "-") and name.endswith(".txt"):
            with open(os.path.join(EXAMPLES, name)) as f:
                out.append([line.split(" ")[0].rstrip("\n") for line in f])
    return out


def random_number(rng):
    if rng.random() < 0.6:
        return rng.choice(INTERESTING)
    mag = 10 ** rng.uniform(-6, 6)
    return repr(round(rng.choice([-1, 1, 1, 1]) * mag, rng.randint(0, 6)))


def mutate(rng, lines):
    lines = list(lines)
    for _ in range(rng.randint(1, 4)):
        op = rng.random()
        i = rng.randrange(len(lines) + 1)
        if op < 0.5 and lines:
            lines[min(i, len(lines) - 1)] = random_number(rng)
        elif op < 0.7:
            lines.insert(i, random_number(rng))
        elif op < 0.85 and lines:
            del lines[min(i, len(lines) - 1)]
        else:
            lines = lines[:i]
    return lines


def tape50_variant(rng):
    with open(os.path.join(EXAMPLES, "TAPE50.sample"), "rb") as f:
        data = bytearray(f.read())
    for _ in range(rng.randint(1, 6)):
        op = rng.random()
        i = rng.randrange(len(data) + 1)
        if op < 0.4 and data:
            data[min(i, len(data) - 1)] = rng.choice(b"0123456789 .-+*E\r\n\x00x")
        elif op < 0.6:
            data[i:i] = rng.choice([b"  300\r\n", b"-99999", b"\r", b"\n", b"*****", b"9" * 12, b" " * 1100])
        elif op < 0.8:
            del data[i:i + rng.randint(1, 30)]
        else:
            data = data[:i]
    return bytes(data)


def run(cmd, cwd, stdin_bytes, timeout):
    env = dict(os.environ, COMSPEC="/bin/true", LOBEPLOT_COPY=os.path.join(cwd, "copy.png"),
               ASAN_OPTIONS="detect_leaks=0", UBSAN_OPTIONS="print_stacktrace=1")
    for attempt in range(50):
        try:
            p = subprocess.run(cmd, cwd=cwd, input=stdin_bytes, stdout=subprocess.DEVNULL,
                               stderr=subprocess.PIPE, timeout=timeout, env=env)
            return p.returncode, p.stderr
        except subprocess.TimeoutExpired:
            return "timeout", b""
        except OSError:
            time.sleep(1)  # the binary is being rebuilt
    raise RuntimeError("cannot start " + cmd[0])


def main():
    build = os.path.abspath(sys.argv[1])
    seconds = float(sys.argv[2])
    seed = int(sys.argv[3]) if len(sys.argv) > 3 else int(time.time())
    findings = sys.argv[4] if len(sys.argv) > 4 else None
    rng = random.Random(seed)
    corpora = {p: examples(p) for p in PROGRAMS}
    deadline = time.time() + seconds
    runs = bad = 0
    while time.time() < deadline:
        prog = rng.choice(PROGRAMS + ["lobeplot"])
        work = tempfile.mkdtemp()
        try:
            if prog == "lobeplot":
                with open(os.path.join(work, "TAPE50"), "wb") as f:
                    f.write(tape50_variant(rng))
                stdin = b""
            elif rng.random() < 0.8 and corpora[prog]:
                stdin = ("\n".join(mutate(rng, rng.choice(corpora[prog]))) + "\n").encode()
            else:
                stdin = ("\n".join(random_number(rng) for _ in range(rng.randint(0, 40))) + "\n").encode()
            status, err = run([os.path.join(build, prog, prog)], work, stdin, 20)
            if status == "timeout":
                # A table of the largest size the dialogues allow can outlast the limit under
                # the sanitizers on a loaded machine; only a run that does not end at all is
                # a finding.
                started = time.time()
                status, err = run([os.path.join(build, prog, prog)], work, stdin, 300)
                if status != "timeout":
                    print("slow run: %s ended after %.0f s (seed %d, run %d)"
                          % (prog, time.time() - started, seed, runs + 1), flush=True)
            runs += 1
            if runs % 20000 == 0:
                print("%d runs, %d findings" % (runs, bad), flush=True)
            sanitizer = b"runtime error" in err or b"AddressSanitizer" in err or b"LeakSanitizer" in err
            if status not in (0, 254, 255) or sanitizer:
                bad += 1
                print("FINDING %s status=%s seed=%d run=%d" % (prog, status, seed, runs))
                print(err.decode(errors="replace")[-2000:])
                if findings:
                    os.makedirs(findings, exist_ok=True)
                    name = os.path.join(findings, "%s-%d-%d" % (prog, seed, runs))
                    if prog == "lobeplot":
                        shutil.copy(os.path.join(work, "TAPE50"), name + ".TAPE50")
                    else:
                        with open(name + ".txt", "wb") as f:
                            f.write(stdin)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    print("%d runs in %.0f s, %d findings (seed %d)" % (runs, seconds, bad, seed))
    return 1 if bad else 0


if __name__ == "__main__":
    sys.exit(main())
