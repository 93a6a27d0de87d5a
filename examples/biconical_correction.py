#!/usr/bin/env python3
"""A 10 m validation with two biconicals: the correction this geometry needs
(the model NSA of the two wire models minus the classical NSA) over
frequency, by the moment method, and a plot of it beside the antenna drawn
from its wire model file.

    PYTHONPATH=build/python python3 examples/biconical_correction.py [out.png]

(after installing, without PYTHONPATH; the moment method needs Debian's
nec2c).  The same rows: sweepcalc nsa --tx-antenna examples/biconical.nec
--rx-antenna examples/biconical.nec --polarization h --distance 10
--source-height 2 --frequencies 30:300:10.  The plot needs matplotlib;
without it the script says so and skips it.
"""
import pathlib
import sys

import antenna_suite as a

here = pathlib.Path(__file__).resolve().parent
bicone = here / "biconical.nec"
rows = a.nsa("30:300:10", tx_antenna=bicone, rx_antenna=bicone, polarization="h", distance_m=10, source_height_m=2)
f = rows.frequency_MHz
print("  f_MHz  site_att_dB  AF_dB_per_m  model_NSA_dB  classical_dB  correction_dB")
for i in range(len(rows)):
    print(f"{f[i]:7.0f}  {rows.site_attenuation_dB[i]:11.2f}  "
          f"{rows.tx_model_antenna_factor_dB_per_m[i]:11.2f}  {rows.nsa_dB[i]:12.2f}  "
          f"{rows.classical_nsa_dB[i]:12.2f}  {rows.nsa_minus_classical_dB[i]:13.2f}")
c = rows.nsa_minus_classical_dB
print(f"correction from {c.min():.2f} dB to {c.max():.2f} dB")

try:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
except ImportError:
    print("matplotlib is not installed: no plot (install python3-matplotlib)")
    sys.exit(0)

out = sys.argv[1] if len(sys.argv) > 1 else "biconical_correction.png"
fig, (ax, wires) = plt.subplots(1, 2, figsize=(11, 4.5), gridspec_kw={"width_ratios": [2, 1]})
ax.plot(f, c, "o-", ms=3)
ax.axhline(0, color="grey", lw=0.8)
ax.set_xlabel("Frequency (MHz)")
ax.set_ylabel("Model NSA minus classical NSA (dB)")
ax.set_title("Two biconicals, 10 m, horizontal, source 2 m, receive 1-4 m")
w = a.read_wire_model(bicone)["wires"]
for i in range(len(w["tag"])):
    wires.plot([w["x1_m"][i], w["x2_m"][i]], [w["z1_m"][i], w["z2_m"][i]], "k-", lw=1)
wires.set_aspect("equal")
wires.set_xlabel("x (m), the elements")
wires.set_ylabel("z (m)")
wires.set_title("biconical.nec, seen from boresight")
fig.tight_layout()
fig.savefig(out, dpi=100)
print(f"plot: {out}")
