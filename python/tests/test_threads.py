"""Threads: the rows do not depend on the number of workers, nor on another
call running at the same time; Ctrl-C stops a long call."""
import os
import signal
import subprocess
import sys
import textwrap
import threading
import time

import numpy as np
import pytest

import antenna_suite as a

SETUPS = [
    {"f_mhz": "30:300:1", "polarization": "h", "distance_m": 3, "source_height_m": 1},
    {"f_mhz": "30:300:1", "polarization": "v", "distance_m": 10, "source_height_m": 1.5, "receive_heights_m": "1:4:0.05"},
]


def test_jobs_do_not_change_the_rows():
    for kw in SETUPS:
        assert a.nsa(**kw, jobs=1).to_csv() == a.nsa(**kw, jobs=8).to_csv()
    assert a.af("30:1000:5", height_m=2, jobs=1).to_csv() == a.af("30:1000:5", height_m=2, jobs=8).to_csv()


# The elementwise functions on many threads: the same bytes as on one.
F = np.linspace(30, 1000, 3001, dtype=np.float32)
ELEMENTWISE = [
    lambda jobs: a.classical_nsa(F, 3, np.float32([[1], [2]]), jobs=jobs),
    lambda jobs: a.site_attenuation(F[:300], 3, 1, 0.7, scan_step_m=0.1, jobs=jobs),
    lambda jobs: a.input_impedance(F, 0.25, height_m=1.0, jobs=jobs),
    lambda jobs: a.antenna_factor(F, 0.25, jobs=jobs),
    lambda jobs: a.mutual_impedance(F, 0.25, 1.0, jobs=jobs),
    lambda jobs: a.sici(F / 10, jobs=jobs),
    lambda jobs: a.tuned_half_length(F, jobs=jobs),
    lambda jobs: a.measured_nsa(F, tx_af_db=F / 100, rx_af_db=1.5, jobs=jobs),
    lambda jobs: a.field(100, 0.7, np.linspace(10, 1000, 2000), 2, 1, jobs=jobs).total_field_mV_per_m,
]


def test_jobs_do_not_change_the_elements():
    def as_bytes(r):
        return b"".join(np.asarray(x).tobytes() for x in (r if isinstance(r, tuple) else (r,)))
    for i, call in enumerate(ELEMENTWISE):
        assert as_bytes(call(1)) == as_bytes(call(7)), i
    with pytest.raises(ValueError, match="--jobs: expected a positive number of threads, got '0'"):
        a.classical_nsa(F, 3, 1, jobs=0)


def test_two_threads_get_what_each_gets_alone():
    alone = [a.nsa(**kw, jobs=2).to_csv() for kw in SETUPS]
    together = [None, None]

    def call(i):
        together[i] = a.nsa(**SETUPS[i], jobs=2).to_csv()

    threads = [threading.Thread(target=call, args=(i,)) for i in range(2)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    assert together == alone


def test_the_computation_releases_the_interpreter():
    ticks = []
    stop = threading.Event()

    def tick():
        while not stop.is_set():
            ticks.append(time.monotonic())
            time.sleep(0.005)

    t = threading.Thread(target=tick)
    t.start()
    a.nsa("30:200:1", polarization="h", distance_m=3, source_height_m=1, jobs=1)
    a.site_attenuation(np.linspace(30, 300, 200), 3, 1, 0.7)
    stop.set()
    t.join()
    assert max(np.diff(ticks)) < 0.1


LONG_CALLS = [
    'a.nsa("30:1000:0.01", polarization="h", distance_m=3, source_height_m=1, jobs=2)',
    'a.classical_nsa(np.random.uniform(30, 1000, 10**7), 3, 1, jobs=1)',
    'a.site_attenuation(np.random.uniform(30, 200, 10**5), 3, 1, 0.7, jobs=2)',
]


@pytest.mark.parametrize("call", LONG_CALLS)
def test_ctrl_c_interrupts_a_long_call_and_the_interpreter_goes_on(call):
    script = textwrap.dedent("""
        import sys, time, numpy as np, antenna_suite as a
        print("ready", flush=True)
        t0 = time.monotonic()
        try:
            CALL
            print("finished")
        except KeyboardInterrupt:
            print("interrupted", flush=True)
        sys.stdout.write(repr(float(a.input_impedance(100, 0.7495).real)) + "\\n")
    """).replace("CALL", call)
    # Unbuffered, so that a line read here leaves the next one in the pipe
    # for communicate() (which reads the pipe, not a reader's buffer).
    p = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE, bufsize=0,
                         env=dict(os.environ))
    assert p.stdout.readline() == b"ready\n"
    time.sleep(1.0)
    sent = time.monotonic()
    p.send_signal(signal.SIGINT)
    line = p.stdout.readline()
    seen = time.monotonic() - sent
    rest, err = (out.decode() for out in p.communicate(timeout=30))
    assert line == b"interrupted\n", err
    assert seen < 0.2
    assert float(rest) == float(a.input_impedance(100, 0.7495).real)
    assert p.returncode == 0
