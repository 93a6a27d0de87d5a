#!/usr/bin/env python3
"""A site validation from Python: the measured NSA of a 3 m horizontal site
(examples/measured-nsa.csv, read with pandas) against the classical NSA and
the coupled-dipole model of antenna_suite, the deviations, and a plot.

    PYTHONPATH=build/python python3 examples/python_validation.py [out.png]

(after installing, without PYTHONPATH).  The plot needs matplotlib; without
it the script says so and skips it.
"""
import pathlib
import sys

import numpy as np
import pandas as pd

import antenna_suite as a

here = pathlib.Path(__file__).resolve().parent
measured = pd.read_csv(here / "measured-nsa.csv")

# The model's rows at the measured frequencies, and the same rows judged by
# the library on the measured file (as sweepcalc nsa --measured writes them).
rows = a.nsa(measured["frequency_MHz"].to_numpy(), polarization="h", distance_m=3, source_height_m=1)
judged = a.nsa(polarization="h", distance_m=3, source_height_m=1, measured=here / "measured-nsa.csv").to_pandas()

table = pd.DataFrame({
    "f_MHz": rows.frequency_MHz,
    "measured_dB": measured["nsa_dB"].to_numpy(np.float32),
    "classical_dB": rows.classical_nsa_dB,
    "model_dB": rows.nsa_dB,
})
table["deviation_dB"] = judged["deviation_dB"].to_numpy()
table["verdict"] = judged["verdict"].to_numpy()
print(table.to_string(index=False, float_format=lambda v: f"{v:.2f}"))
outside = table[table["verdict"] == "fail"]
print(f"{len(outside)} of {len(table)} frequencies outside ±4 dB: "
      + ", ".join(f"{f:g} MHz" for f in outside["f_MHz"]))

try:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    print("matplotlib is not installed: no plot (install python3-matplotlib)")
    sys.exit(0)

out = sys.argv[1] if len(sys.argv) > 1 else "python_validation.png"
fig, ax = plt.subplots(figsize=(8, 4.5))
f = table["f_MHz"]
ax.fill_between(f, table["classical_dB"] - 4, table["classical_dB"] + 4, alpha=0.2, label="classical ±4 dB")
ax.plot(f, table["classical_dB"], label="classical NSA")
ax.plot(f, table["model_dB"], "--", label="model NSA (coupled dipoles)")
ax.plot(f, table["measured_dB"], "ko", ms=4, label="measured")
ax.plot(outside["f_MHz"], outside["measured_dB"], "o", color="tab:orange", ms=7, label="outside the band")
ax.set_xscale("log")
ax.set_xlabel("Frequency (MHz)")
ax.set_ylabel("NSA (dB)")
ax.set_title("3 m site, horizontal, source 1 m, receive 1-4 m")
ax.legend()
fig.tight_layout()
fig.savefig(out, dpi=100)
print(f"plot: {out}")
