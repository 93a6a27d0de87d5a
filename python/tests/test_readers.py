"""The lab's files as the module reads them: an analyser file's whole network
and a table's preamble, checked against the text the test writes."""
import numpy as np
import pytest

import antenna_suite as a


def test_read_touchstone_gives_the_whole_network(tmp_path):
    # A four-port file in RI: S_ij = i + j/10 + 1j*(i - j) at each frequency, rows of four pairs.
    lines = ["# MHz S RI R 75"]
    for f in (30, 40):
        rows = [" ".join(f"{i + j / 10 + f / 1000!r} {float(i - j)!r}" for j in range(1, 5)) for i in range(1, 5)]
        lines += [f"{f} {rows[0]}", *rows[1:]]
    path = tmp_path / "four.s4p"
    path.write_text("\n".join(lines) + "\n")
    net = a.read_touchstone(path, s_parameter="31")
    assert net.ports == 4 and net.parameter == "S31" and net.f_mhz.tolist() == [30.0, 40.0]
    assert net.reference_impedance_ohm.tolist() == [75.0] * 4
    want = np.array([[[i + j / 10 + f / 1000 + 1j * (i - j) for j in range(1, 5)] for i in range(1, 5)] for f in (30, 40)])
    assert np.array_equal(net.s, want)
    assert np.allclose(net.reading_dB, 20 * np.log10(np.abs(want[:, 2, 0])), atol=1e-5)
    assert a.read_touchstone(path).parameter == "S21"
    with pytest.raises(ValueError, match="no S51 in a four-port file"):
        a.read_touchstone(path, s_parameter="51")
    with pytest.raises(ValueError, match="--s-parameter: expected two port numbers"):
        a.read_touchstone(path, s_parameter="3")


def test_a_tables_preamble_is_the_tables_metadata(tmp_path):
    measured = tmp_path / "m.csv"
    measured.write_text("Antenna: LPDA 1\nSerial;4711\nFrequency (MHz);NSA (dB)\n30;16,6\n35;15\n")
    t = a.nsa(polarization="h", distance_m=3, source_height_m=1, measured=measured)
    assert t.metadata == {str(measured): [("Antenna", "LPDA 1"), ("Serial", "4711")]}
    assert t.measured_nsa_dB.tolist() == [np.float32(16.6), 15.0]
    assert a.nsa(polarization="h", distance_m=3, source_height_m=1, f_mhz=[30]).metadata == {}
    # a calibration's pairs, file by file, in the order of the pairs
    pair = "frequency_MHz,site_attenuation_dB\n30,20\n35,21\n"
    files = []
    for k, head in enumerate(["Pair: 1-2\n", "", "Pair: 2-3\nCable: C4\n"]):
        files.append(tmp_path / f"p{k}.csv")
        files[-1].write_text(head + pair)
    c = a.calibrate(pair12=files[0], pair13=files[1], pair23=files[2])
    assert c.metadata == {str(files[0]): [("Pair", "1-2")], str(files[2]): [("Pair", "2-3"), ("Cable", "C4")]}


def test_nsa_reads_the_parameter_it_is_told_to(tmp_path):
    # Four-port files whose S31 holds the readings the two-port files' S21 do; their S21 is a decoy.
    def write(name, rows, ports):
        lines = ["# MHz S DB R 50"]
        for f, dB in rows:
            if ports == 2:
                lines.append(f"{f} -30 0 {dB} 0 {dB} 0 -30 0")
            else:
                m = [["-40 0"] * 4 for _ in range(4)]
                m[1][0], m[2][0] = "-99 0", f"{dB} 0"
                lines += [f"{f} " + " ".join(m[0])] + [" ".join(r) for r in m[1:]]
        (tmp_path / name).write_text("\n".join(lines) + "\n")
    write("through.s2p", [(30, -0.5), (100, -0.7)], 2)
    write("site.s2p", [(30, -40.25), (100, -30.5)], 2)
    write("through.s4p", [(30, -0.5), (100, -0.7)], 4)
    write("site.s4p", [(30, -40.25), (100, -30.5)], 4)
    geometry = dict(polarization="h", distance_m=3, source_height_m=1)
    two = a.nsa(through=tmp_path / "through.s2p", site=tmp_path / "site.s2p", **geometry)
    four = a.nsa(through=tmp_path / "through.s4p", site=tmp_path / "site.s4p", s_parameter="31", **geometry)
    assert four.site_s31_dB.tolist() == [-40.25, -30.5]
    assert four.measured_nsa_dB.tobytes() == two.measured_nsa_dB.tobytes()
    with pytest.raises(ValueError, match=r"^--s-parameter: only with network-analyser files"):
        a.nsa(f_mhz=[30], s_parameter="31", **geometry)
