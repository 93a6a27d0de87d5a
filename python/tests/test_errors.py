"""Bad values and types, empty and non-finite input, and the rows' notes."""
import math

import numpy as np
import pytest

import antenna_suite as a
from conftest import run

# Keywords of nsa/af and the command line that gives sweepcalc the same values.
BAD_VALUES = [
    (a.nsa, {"polarization": "h", "distance_m": -1, "source_height_m": 1}, "nsa --polarization h --distance -1 --source-height 1"),
    (a.nsa, {"polarization": "x", "distance_m": 3, "source_height_m": 1}, "nsa --polarization x --distance 3 --source-height 1"),
    (a.nsa, {"polarization": "h", "source_height_m": 1}, "nsa --polarization h --source-height 1"),
    (a.nsa, {"polarization": "h", "distance_m": 3, "source_height_m": 0.001}, "nsa --polarization h --distance 3 --source-height 0.001"),
    (a.nsa, {"polarization": "h", "distance_m": 3, "source_height_m": 1, "f_mhz": [30, 30]},
     "nsa --polarization h --distance 3 --source-height 1 --frequencies 30,30"),
    (a.nsa, {"polarization": "h", "distance_m": 3, "source_height_m": 1, "f_mhz": [30, float("inf")]},
     "nsa --polarization h --distance 3 --source-height 1 --frequencies 30,inf"),
    (a.nsa, {"polarization": "h", "distance_m": float("nan"), "source_height_m": 1}, "nsa --polarization h --distance nan --source-height 1"),
    (a.nsa, {"polarization": "h", "distance_m": 3, "source_height_m": 1, "receive_heights_m": "4:1:0.01"},
     "nsa --polarization h --distance 3 --source-height 1 --receive-heights 4:1:0.01"),
    (a.nsa, {"polarization": "h", "distance_m": 3, "source_height_m": 1, "clearance_m": 0.3},
     "nsa --polarization h --distance 3 --source-height 1 --clearance 0.3"),
    (a.nsa, {"polarization": "h", "distance_m": 3, "source_height_m": 1, "jobs": 0},
     "nsa --polarization h --distance 3 --source-height 1 --jobs 0"),
    (a.nsa, {"polarization": "h", "distance_m": 3, "source_height_m": 1, "measured": "no-such-file.csv"},
     "nsa --polarization h --distance 3 --source-height 1 --measured no-such-file.csv"),
    (a.nsa, {"polarization": "h", "distance_m": 3, "source_height_m": 1, "measured": "m.csv", "tx_af": "af.csv"},
     "nsa --polarization h --distance 3 --source-height 1 --measured m.csv --tx-af af.csv"),
    (a.af, {"ground": (0, 15), "height_m": 1}, "af --ground 0,15 --height 1"),
    (a.af, {"polarization": "v"}, "af --polarization v"),
    (a.af, {"monopole": True, "height_m": 2}, "af --monopole --height 2"),
    (a.af, {"radius_m": 0.01, "half_length_m": 0.005}, "af --radius 0.01 --half-length 0.005"),
]


@pytest.mark.parametrize("function,kw,command", BAD_VALUES, ids=[c for _, _, c in BAD_VALUES])
def test_bad_values_raise_sweepcalcs_message(function, kw, command):
    status, out, err = run("sweepcalc", command.split())
    assert status == 2 and out == ""
    with pytest.raises(ValueError) as e:
        function(**kw)
    assert "sweepcalc: " + str(e.value) + "\n" == err


# The elementwise functions keep sweepcalc's geometry rules, the library's:
# its message for a geometry given as numbers, nan for an element of an
# array that breaks one; a row rule (a half-length not below half a
# wavelength) leaves the value nan.
GEOMETRY = [
    (lambda: a.classical_nsa(30, -3, 1), "nsa --polarization h --distance -3 --source-height 1"),
    (lambda: a.classical_nsa([30, 40], 3, -1), "nsa --polarization h --distance 3 --source-height -1"),
    (lambda: a.site_attenuation(30, -3, 1, 0.875), "nsa --polarization h --distance -3 --source-height 1"),
    (lambda: a.site_attenuation(30, 0.01, 1, 0.875), "nsa --polarization h --distance 0.01 --source-height 1"),
    (lambda: a.site_attenuation(30, 3, 0.8, 0.875, polarization="v"),
     "nsa --polarization v --distance 3 --source-height 0.8 --half-length 0.875"),
    (lambda: a.antenna_factor(100, 0.7, height_m=0.5, polarization="v"),
     "af --half-length 0.7 --height 0.5 --polarization v --frequencies 100"),
    (lambda: a.input_impedance(100, 0.7, height_m=0.001), "af --half-length 0.7 --height 0.001 --frequencies 100"),
]


@pytest.mark.parametrize("call,command", GEOMETRY, ids=[c for _, c in GEOMETRY])
def test_a_geometry_sweepcalc_refuses_raises_its_message(call, command):
    status, out, err = run("sweepcalc", command.split())
    assert status == 2 and out == ""
    with pytest.raises(ValueError) as e:
        call()
    assert "sweepcalc: " + str(e.value) + "\n" == err


def test_an_element_that_breaks_a_rule_is_nan():
    nsa, at = a.classical_nsa(30, np.float32([3, -3, 0]), 1)
    assert not np.isnan(nsa[0]) and np.isnan(nsa[1:]).all() and np.isnan(at[1:]).all()
    assert np.isnan(a.site_attenuation(30, [3, -3], 1, 0.875)[0][1])
    # sweepcalc af --half-length 2 --frequencies 100 leaves the row empty: not below half a wavelength
    assert np.isnan(a.antenna_factor(100, 2.0)) and np.isnan(a.input_impedance(100, 2.0))
    assert np.isnan(a.antenna_factor([100, 30], 2.0)[0]) and not np.isnan(a.antenna_factor([100, 30], 2.0)[1])
    f = a.antenna_factor(100, 0.7, height_m=np.float32([0.5, 1.0]), polarization="v")
    assert np.isnan(f[0]) and not np.isnan(f[1])


WRONG_TYPES = [
    (a.nsa, {"polarization": "h", "distance_m": "3", "source_height_m": 1}, "distance_m"),
    (a.nsa, {"polarization": 1, "distance_m": 3, "source_height_m": 1}, "polarization"),
    (a.nsa, {"polarization": "h", "distance_m": 3, "source_height_m": True}, "source_height_m"),
    (a.nsa, {"polarization": "h", "distance_m": 3, "source_height_m": 1, "measured": 5}, "measured"),
    (a.nsa, {"polarization": "h", "distance_m": 3, "source_height_m": 1, "f_mhz": ["30"]}, "f_mhz"),
    (a.af, {"monopole": 1}, "monopole"),
    (a.input_impedance, {"f_mhz": "100", "half_length_m": 0.7}, "f_mhz"),
    (a.input_impedance, {"f_mhz": 100, "half_length_m": [0.7, None]}, "half_length_m"),
    (a.antenna_factor, {"f_mhz": 100 + 1j, "half_length_m": 0.7}, "f_mhz"),
    (a.field, {"f_mhz": 100, "half_length_m": 0.7, "distance_m": "10", "height_m": 2, "field_height_m": 1},
     "distance_m"),
    (a.measured_nsa, {"site_attenuation_db": 60, "tx_af_db": "x", "rx_af_db": 1}, "tx_af_db"),
    (a.measured_nsa, {"site_attenuation_db": 60, "tx_af_db": 1, "rx_af_db": "x"}, "rx_af_db"),
    (a.measured_nsa, {"direct_db": 90, "site_db": "x", "tx_af_db": 1, "rx_af_db": 1}, "site_db"),
]


@pytest.mark.parametrize("function,kw,name", WRONG_TYPES, ids=[n for _, _, n in WRONG_TYPES])
def test_wrong_types_raise_type_error_naming_the_argument(function, kw, name):
    with pytest.raises(TypeError, match="^" + name + ":"):
        function(**kw)


def test_other_bad_arguments():
    with pytest.raises(ValueError, match="polarization: expected horizontal, vertical, h or v, got 'x'"):
        a.input_impedance(100, 0.7, height_m=1, polarization="x")
    with pytest.raises(ValueError, match="broadcast"):
        a.input_impedance(np.ones(3) * 100, np.ones(2))
    with pytest.raises(ValueError, match="monopole"):
        a.antenna_factor(100, 0.7, monopole=True, height_m=1)
    with pytest.raises(ValueError, match="form"):
        a.sici(1, "other")
    for kw in ({"direct_db": 90.0}, {"site_db": 30.0}, {}, {"site_attenuation_db": 60.0, "site_db": 30.0},
               {"site_attenuation_db": 60.0, "direct_db": 90.0, "site_db": 30.0}):
        with pytest.raises(ValueError, match=r"^measured_nsa: expected site_attenuation_db, or direct_db with site_db$"):
            a.measured_nsa(**kw, tx_af_db=1.0, rx_af_db=1.0)


def test_empty_arrays_give_empty_results():
    assert a.input_impedance(np.array([]), 0.7).shape == (0,)
    assert a.site_attenuation(np.zeros((0, 3)), 3, 1, 0.7)[0].shape == (0, 3)
    t = a.nsa([], polarization="h", distance_m=3, source_height_m=1)
    assert len(t) == 0 and t.nsa_dB.shape == (0,) and t.notes == []
    assert t.to_csv().count("\r\n") == 1
    assert len(a.af(np.array([]))) == 0


def test_non_finite_input_gives_nan_and_prints_nothing(capfd):
    z = a.input_impedance(np.array([np.nan, np.inf, 100]), 0.75)
    assert np.isnan(z[0]) and np.isnan(z[1]) and not np.isnan(z[2])
    assert np.isnan(a.tuned_half_length(np.nan))
    assert np.isnan(a.sici(0.0)[1])  # Ci(0) has no logarithm
    assert np.isnan(a.site_attenuation(30, 10, 2, 2.5, scan_from_m=[np.inf])[0]).all()
    assert capfd.readouterr() == ("", "")


def test_a_vertical_dipole_needs_its_feed_point_above_its_half_length():
    z = a.input_impedance(100, 0.7, height_m=np.float32([0.6, 0.7, 0.7001]), polarization="v")
    assert np.isnan(z[:2]).all() and not np.isnan(z[2])
    t = a.field(100, 0.7, 10, np.float32([0.6, 0.7, 0.7001]), 1, polarization="v")
    assert np.isnan(t.total_field_mV_per_m[:2]).all() and not np.isnan(t.total_field_mV_per_m[2])


def test_a_row_without_a_value_says_why():
    t = a.nsa([100, 1000], polarization="h", distance_m=3, source_height_m=2, radius_m=0.03,
              receive_heights_m=(1, 2, 0.5))
    assert not math.isnan(t.nsa_dB[0]) and math.isnan(t.nsa_dB[1]) and math.isnan(t.half_length_m[1])
    assert t.notes == ["", "no resonance between e times the radius and a quarter wavelength"]
    assert list(t.note) == t.notes
    # The model's breakdown low over the ground: nan model cells, the resistance in the note.
    t = a.af([20, 26.561, 30], height_m=1, polarization="h")
    assert np.isnan(t.input_resistance_ohm[:2]).all() and not np.isnan(t.input_resistance_ohm[2])
    assert "-0.2948 ohm" in t.notes[0] and "0.0000 ohm" in t.notes[1] and t.notes[2] == ""


def test_to_pandas_has_the_columns_in_order():
    pd = pytest.importorskip("pandas")
    t = a.af([100, 200])
    df = t.to_pandas()
    assert isinstance(df, pd.DataFrame) and list(df.columns) == t.columns
    assert df["antenna_factor_dB_per_m"].dtype == np.float32
