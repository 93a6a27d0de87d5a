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

import antenna_suite as a

SETUPS = [
    {"f_mhz": "30:300:1", "polarization": "h", "distance_m": 3, "source_height_m": 1},
    {"f_mhz": "30:300:1", "polarization": "v", "distance_m": 10, "source_height_m": 1.5, "receive_heights_m": "1:4:0.05"},
]


def test_jobs_do_not_change_the_rows():
    for kw in SETUPS:
        assert a.nsa(**kw, jobs=1).to_csv() == a.nsa(**kw, jobs=8).to_csv()
    assert a.af("30:1000:5", height_m=2, jobs=1).to_csv() == a.af("30:1000:5", height_m=2, jobs=8).to_csv()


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


def test_ctrl_c_interrupts_a_long_call_and_the_interpreter_goes_on():
    script = textwrap.dedent("""
        import sys, time, antenna_suite as a
        print("ready", flush=True)
        t0 = time.monotonic()
        try:
            a.nsa("30:1000:0.01", polarization="h", distance_m=3, source_height_m=1, jobs=2)
            print("finished")
        except KeyboardInterrupt:
            print("interrupted", flush=True)
        sys.stdout.write(repr(float(a.input_impedance(100, 0.7495).real)) + "\\n")
    """)
    p = subprocess.Popen([sys.executable, "-c", script], stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                         env=dict(os.environ))
    assert p.stdout.readline() == "ready\n"
    time.sleep(1.0)
    sent = time.monotonic()
    p.send_signal(signal.SIGINT)
    line = p.stdout.readline()
    seen = time.monotonic() - sent
    rest, err = p.communicate(timeout=30)
    assert line == "interrupted\n", err
    assert seen < 0.2
    assert float(rest) == float(a.input_impedance(100, 0.7495).real)
    assert p.returncode == 0
