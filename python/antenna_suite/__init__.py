"""Thin-wire dipole and monopole antenna numerics, vectorised over numpy arrays.

The functions compute with the routines the programs of the suite use, on
the single-precision values the programs store: every value equals the one
the programs print or write, to the last bit.

Units are in the keyword names, as in the CSV columns of sweepcalc:
f_mhz (MHz), distance_m, half_length_m, radius_m, height_m (m),
impedance_ohm (ohm), conductivity_mS_per_m (mS/m).

Elementwise functions: every numeric argument is a number or an array of
numbers; arrays broadcast against each other by numpy's rules and the result
has the broadcast shape (numpy scalars when every argument is a scalar).
Results are float32 or complex64.  A domain error (the logarithm of 0, ...)
gives nan, as the programs print ????? fields; nothing is printed.  A wrong
type raises TypeError, a bad value ValueError.  Large arrays are computed
without the interpreter lock on `jobs` threads (keyword; default all cores),
with the same values for any number; Ctrl-C raises KeyboardInterrupt within
0.1 s.  The geometry follows
sweepcalc's rules (the library's): a geometry given as numbers that sweepcalc
refuses (a length that is not positive, wires that overlap or lie in the
ground) raises ValueError with sweepcalc's message; an array element that
breaks such a rule gives nan, and so does a row rule (a half-length not below
half a wavelength leaves sweepcalc's row empty).

Tables: nsa() and af() give the rows of `sweepcalc nsa` and `sweepcalc af`,
field() the rows of fieldcalc, as a Table: one attribute per column (a
float32 array, nan where the CSV has an empty cell, or an array of str),
`columns`, `notes`, `to_csv()` (the program's text, byte for byte) and
`to_pandas()`.
"""

import inspect as _inspect
from os import PathLike as _PathLike, fspath as _fspath
from typing import Optional as _Optional, Sequence as _Sequence, Tuple as _Tuple, Union as _Union

from . import _core
from ._core import Table

__all__ = [
    "Table", "sici", "tuned_half_length", "input_impedance", "antenna_factor", "mutual_impedance",
    "site_attenuation", "classical_nsa", "measured_nsa", "nsa", "calibrate", "af", "field", "read_touchstone", "Network", "read_wire_model", "interpolate_table", "edited",
]

Table.__doc__ = """Rows of a table, column by column.

Attributes: one per column, named as the CSV's column (``t.nsa_dB``,
``t.frequency_MHz``): a float32 array with nan for an empty cell, a complex64
array, or an array of str (polarization, verdict, note, ...).
``t["nsa_dB"]`` is the same.

columns   the column names, in the program's order
notes     each row's note as a str ("" when the row has none): why a value
          is missing (no resonance, the model's breakdown, an arithmetic
          error), or what was not measured
kind      "nsa", "af" or "field"
metadata  what the preambles of an nsa or calibrate run's tables said ("Antenna: LPDA 1"
          lines above the header row): {file: [(key, value), ...]} for the
          files that have one, as sweepcalc lists them on standard error
len(t)    the number of rows
to_csv()  the CSV text as sweepcalc writes it (header row, CR LF; None for
          field tables)
to_pandas()  a pandas.DataFrame of the columns (pandas is imported then)
"""

_H = "horizontal"


def _dipole_defaults_dropped(radius_m, fixed_below_mhz, model):
    # With a wire model the tuned dipole's defaults ask for nothing: the
    # model has its own wires and takes the moment method.
    return (None if radius_m == 0.005 else radius_m, None if fixed_below_mhz == 80.0 else fixed_below_mhz,
            None if model == "closed-form" else model)


def _call_text(name, values):
    """The call as its report records it: the module's function and the
    keywords given other than their defaults, in the signature's order."""
    parameters = _inspect.signature(globals()[name]).parameters
    parts = []
    for key, value in values.items():
        default = parameters[key].default
        if value is default:
            continue
        try:
            if type(value) is type(default) and bool(value == default):
                continue
        except (TypeError, ValueError):
            pass
        if isinstance(value, _PathLike):
            value = _fspath(value)
        parts.append(f"{key}={value!r}")
    return f"antenna_suite.{name}(" + ", ".join(parts) + ")"


def sici(x, form: str = "direct", *, jobs: _Optional[int] = None):
    """Sine, cosine and entire cosine integrals Si(x), Ci(x), Cin(x) of x > 0.

    form: "direct" (power series up to x = 1, rational approximation beyond,
    as the antenna program and the sweep use) or "blended" (the two blended
    over 1 < x <= 2, as the site and the field programs use).

    Returns the tuple (si, ci, cin) of float32 arrays (or scalars).  x <= 0 has
    no logarithm: nan.
    """
    return _core.sici(x, form, jobs)


def tuned_half_length(f_mhz, radius_m=0.005, *, jobs: _Optional[int] = None):
    """Half-length (m) of the tuned dipole at f_mhz, as sweepcalc tunes it.

    The smallest half-length on the 0.1 mm grid between e times the radius and
    a quarter wavelength whose free-space input reactance is not negative;
    nan where there is none.  (sweepcalc also keeps the length tuned at 80 MHz
    below 80 MHz; this function tunes at every frequency given.)
    """
    return _core.tuned_half_length(f_mhz, radius_m, jobs)


def input_impedance(f_mhz, half_length_m, radius_m=0.005, tip_radius_m=None, *, monopole: bool = False,
                    height_m=None, polarization: str = _H, conductivity_mS_per_m=None, relative_permittivity=1.0, jobs: _Optional[int] = None):
    """Input impedance (ohm, complex64) of a dipole or monopole, as lobecalc prints it.

    f_mhz          frequency, MHz
    half_length_m  half-length (a monopole: its length), m
    radius_m       wire radius at the feed point, m (default 0.005; 0 is a
                   vanishing radius, as in the dialogue)
    tip_radius_m   wire radius at the tips, m (default: radius_m)
    monopole       a monopole on its ground plane (half of the dipole's value)
    height_m       feed-point height over the ground, m; None: free space
    polarization   over ground: "horizontal" or "vertical" ("h", "v")
    conductivity_mS_per_m, relative_permittivity
                   a lossy ground; conductivity None: a perfect ground

    Over a ground the image adds the mutual impedance of the dipole and its
    image, weighted with the ground's reflection coefficient at normal
    incidence.  A vertical dipole whose feed point is not above its
    half-length has no value here (nan; the dialogue would take it as
    horizontal).
    """
    return _core.input_impedance(f_mhz, half_length_m, radius_m, tip_radius_m, monopole, height_m, polarization,
                                 conductivity_mS_per_m, relative_permittivity, jobs)


def antenna_factor(f_mhz, half_length_m, radius_m=0.005, tip_radius_m=None, impedance_ohm=50.0, *,
                   monopole: bool = False, height_m=None, polarization: str = _H, conductivity_mS_per_m=None,
                   relative_permittivity=1.0, jobs: _Optional[int] = None):
    """Antenna factor (dB/m, float32) into a receiver of impedance_ohm, as lobecalc prints it.

    A 1:1 balun for a dipole, a line for a monopole.  The other arguments are
    those of input_impedance().
    """
    return _core.antenna_factor(f_mhz, half_length_m, radius_m, tip_radius_m, impedance_ohm, monopole, height_m,
                                polarization, conductivity_mS_per_m, relative_permittivity, jobs)


def mutual_impedance(f_mhz, half_length_m, height_m, *, polarization: str = _H, referred_to: str = "loop",
                     form: str = "direct", jobs: _Optional[int] = None):
    """Induced-EMF mutual impedance (ohm, complex64) of a dipole and its image.

    Two identical thin dipoles of half-length half_length_m, side by side
    2 * height_m apart ("horizontal") or collinear with centres 2 * height_m
    apart ("vertical"): a dipole height_m over a ground and its image.
    referred_to: "loop" (the current maxima) or "feed" (divided by
    sin^2(k h)); form: the sine and cosine integrals' form (see sici()).
    """
    return _core.mutual_impedance(f_mhz, half_length_m, height_m, polarization, referred_to, form, jobs)


def site_attenuation(f_mhz, distance_m, source_height_m, half_length_m, *, receive_half_length_m=None,
                     radius_m=0.005, impedance_ohm=50.0, polarization: str = _H, scan_from_m=1.0, scan_to_m=4.0,
                     scan_step_m=0.01, jobs: _Optional[int] = None):
    """Site attenuation (dB) of two coupled dipoles over a perfect ground, as sitecalc computes it.

    A source dipole (feed point at source_height_m, driven by a generator of
    impedance_ohm) and a receive dipole distance_m away (loaded by
    impedance_ohm), the receive height scanned from scan_from_m to scan_to_m
    by scan_step_m (single-precision steps, as the dialogue takes them; at
    most 100000 heights; scan_step_m a single number).  half_length_m of the
    source, receive_half_length_m of the receive antenna (default the same);
    radius_m at feed and tip of both.

    Returns (site_attenuation_dB, height_at_minimum_m): the smallest insertion
    loss over the scan (of equal minima the last) and the height where it is,
    float32; nan where the scan is empty.
    """
    return _core.site_attenuation(f_mhz, distance_m, source_height_m, half_length_m, receive_half_length_m,
                                  radius_m, impedance_ohm, polarization, scan_from_m, scan_to_m, scan_step_m, jobs)


def classical_nsa(f_mhz, distance_m, source_height_m, *, polarization: str = _H, impedance_ohm=50.0,
                  scan_from_m=1.0, scan_to_m=4.0, scan_step_m=0.01, jobs: _Optional[int] = None):
    """Classical NSA (dB) of the measurement standards, as sweepcalc's classical_nsa_dB column.

    Two small dipoles over a perfect ground, the strongest field over the
    receive heights scan_from_m + i * scan_step_m up to scan_to_m (whole
    tenths of a millimetre).  Returns (classical_nsa_dB, classical_height_m),
    float32; nan where it cannot be formed.
    """
    return _core.classical_nsa(f_mhz, distance_m, source_height_m, polarization, impedance_ohm, scan_from_m,
                               scan_to_m, scan_step_m, jobs)


_Path = _Union[str, _PathLike]


def measured_nsa(site_attenuation_db=None, *, direct_db=None, site_db=None, tx_af_db, rx_af_db, coupling_db=0.0, jobs: _Optional[int] = None):
    """The NSA a measurement gives, dB, as sweepcalc nsa forms its
    measured_nsa_dB column:

        NSA = site attenuation - AF_transmit - AF_receive - coupling correction

    with the site attenuation given (site_attenuation_db) or formed from the
    receiver's two readings (direct_db with the cables joined minus site_db,
    the largest over the height scan, both dBuV or both dBm).  tx_af_db and
    rx_af_db are the antennas' factors (dB/m), coupling_db the correction (0
    for broadband antennas).  Each term is taken as the CSV prints it (2
    decimals), so that the printed columns add up.  All arguments broadcast;
    nan where an input is nan or the result is not finite.
    """
    return _core.measured_nsa(site_attenuation_db, direct_db, site_db, tx_af_db, rx_af_db, coupling_db, jobs)


def nsa(f_mhz=None, *, polarization: _Optional[str] = None, distance_m=None, source_height_m=None, radius_m=0.005,
        half_length_m=None, fixed_below_mhz=80.0, impedance_ohm=50.0, receive_heights_m="1:4:0.01",
        clearance_m=None, tolerance_db=4.0, measured: _Optional[_Path] = None, positions: _Optional[_Path] = None,
        through: _Optional[_Path] = None, site: _Optional[_Path] = None, tx_af: _Optional[_Path] = None,
        rx_af: _Optional[_Path] = None, coupling: _Optional[_Path] = None, reference: _Optional[_Path] = None,
        jobs: _Optional[int] = None, model: str = "closed-form", report: _Optional[_Path] = None,
        meta: _Optional[dict] = None, tx_antenna: _Optional[_Path] = None,
        rx_antenna: _Optional[_Path] = None, s_parameter: _Optional[str] = None) -> Table:
    """Site validation: the rows of `sweepcalc nsa`, one per frequency, as a Table.

    The keywords are sweepcalc nsa's options, with the same defaults and the
    same checks:

    f_mhz            frequencies: numbers (an array), or a str as --frequencies
                     takes it: "FROM:TO:STEP", "30,50,100" or "table" (the 24
                     frequencies of the NSA tables).  Without f_mhz: those
                     24, or with measured data the measured frequencies.
    polarization     "horizontal" or "vertical" ("h", "v"); required unless
                     the positions file gives every row's
    distance_m       horizontal distance between the antennas, m; required
                     unless positions (there: for the rows that leave it out)
    source_height_m  feed-point height of the source, m; required unless
                     positions (as distance_m)
    radius_m         element radius at feed and tip, m (0.005)
    half_length_m    one half-length for every frequency, m (default: tuned)
    fixed_below_mhz  below this frequency the half-length tuned at it (80)
    impedance_ohm    generator, receiver and line impedance (50)
    receive_heights_m  receive scan "FROM:TO:STEP" or (from, to, step), m
    clearance_m      vertical only: the lowest tip stays this far above the
                     ground, m (default 0.25)
    tolerance_db     acceptance band around the classical NSA, dB (4)
    measured         CSV of a measured NSA (nsa_dB), site attenuation
                     (site_attenuation_dB) or receiver readings
    positions        CSV of several positions of a test volume, or the whole
                     matrix (a polarization and source height per row)
    through, site    network-analyser files (.s1p, .s2p, .s4p ..., .ts) of the direct and the
                     site reading
    s_parameter      the parameter of through and site read as the reading,
                     "21" (the default), "31", ...; a one-port file gives S11
    tx_af, rx_af     antenna-factor tables of the transmit and receive antenna:
                     both or neither (neither: the tuned dipole's factor);
                     "dipole" for one of them is the tuned dipole's factor
    coupling         coupling correction: a table, "model" or "nec"
    tx_antenna, rx_antenna  wire model files of the two antennas (both or
                     neither) instead of the tuned dipoles, by the moment method
    reference        a reference site's site attenuation (judged on measured
                     minus reference)
    jobs             worker threads (default: all cores); the rows are the
                     same for any number
    model            "closed-form" (the default) or "nec": the moment method,
                     run by Debian's nec2c, for the tuned dipoles' values
                     (then also the columns model, segments and kernel)
    report           write a report of the run to this .pdf file, as sweepcalc's
                     --report does: the outcome, the metadata, the method and
                     its equations, the geometry and this call, the inputs'
                     sizes and SHA-256, a summary, the plots, every row, the
                     version; written whole or not at all (OSError when it
                     cannot be), never over an input; dated by
                     SOURCE_DATE_EPOCH where it is set
    meta             the report's metadata: a dict of str to str ({"lab":
                     ..., "operator": ...}), in its order

    The columns are the CSV's (frequency_MHz, ..., site_attenuation_dB, nsa_dB,
    classical_nsa_dB, ..., measured_nsa_dB, deviation_dB, verdict, note).  A
    row whose value cannot be formed has nan there and says why in its note:
    no resonance, a half-length not below half a wavelength, the model's
    breakdown (an input resistance that is not positive), the clearance, a
    frequency that was not measured, an arithmetic error in a routine.

    A bad value raises ValueError with sweepcalc's message for it (naming the
    option: "--distance: expected a positive number of metres, got '-1'"); a
    wrong type TypeError.  The computation runs without the interpreter lock;
    Ctrl-C stops it with KeyboardInterrupt.
    """
    call = _call_text("nsa", locals()) if report is not None else None
    if tx_antenna is not None or rx_antenna is not None:
        radius_m, fixed_below_mhz, model = _dipole_defaults_dropped(radius_m, fixed_below_mhz, model)
    return _core.nsa(f_mhz, polarization, distance_m, source_height_m, radius_m, half_length_m, fixed_below_mhz,
                     impedance_ohm, receive_heights_m, clearance_m, tolerance_db, measured, positions, through, site,
                     tx_af, rx_af, coupling, reference, jobs, model, report, meta, call, tx_antenna, rx_antenna,
                     s_parameter)


def calibrate(f_mhz=None, *, pair12: _Path, pair13: _Path, pair23: _Path, polarization: str = _H,
              distance_m=10.0, source_height_m=2.0, radius_m=None, half_length_m=None, fixed_below_mhz=None,
              impedance_ohm=50.0, receive_heights_m="1:4:0.01", clearance_m=None, correction=None,
              uncertainty_db=None, check: _Optional[_Path] = None, check_pair: _Optional[str] = None,
              tolerance_db=None, jobs: _Optional[int] = None, report: _Optional[_Path] = None,
              meta: _Optional[dict] = None, antennas: _Optional[_Sequence[_Path]] = None,
              s_parameter: _Optional[str] = None) -> Table:
    """Antenna calibration by the standard site method: the rows of
    `sweepcalc calibrate`, one per frequency, as a Table.

    Three antennas measured in pairs give their factors: each pair's site
    attenuation is the sum of its two antenna factors and the classical NSA,
    A_ij = AF_i + AF_j + NSA, so AF_1 = (A_12 + A_13 - A_23 - NSA) / 2 and so
    on.  The keywords are sweepcalc calibrate's options, with the same
    defaults and checks:

    f_mhz            frequencies (numbers or a str as --frequencies takes it);
                     default: those the three pairs have in common
    pair12, pair13, pair23  each pair's reading: a CSV (site_attenuation_dB,
                     or v_direct_dBuV with v_site_dBuV), or "THROUGH,SITE", two
                     network-analyser files
    polarization     "horizontal" (default) or "vertical"
    distance_m, source_height_m  the geometry, m (10, 2)
    receive_heights_m  receive scan "FROM:TO:STEP" or (from, to, step), m
    correction       to free space: None or "none", "model" (the coupled
                     model's, for tuned dipoles), "nec" (the same by the moment
                     method, run by nec2c), or "A1,A2,A3" (three tables
                     of correction_dB, one per antenna)
    antennas         with correction="nec": the three antennas' wire model
                     files (a tuple), each corrected by its own model
    radius_m, half_length_m, fixed_below_mhz, clearance_m  the model's
                     dipoles, only with correction="model" or "nec"
    uncertainty_db   standard uncertainty of one pair's reading, dB: adds the
                     factors' combined (sqrt(3)/2 of it) and expanded (k = 2)
                     uncertainty
    s_parameter      the parameter of network-analyser files read, as for nsa
    check, check_pair  a fourth measurement of one pair ("12", "13", "23"):
                     measured minus predicted site attenuation per row
    tolerance_db     of the check, dB (1)
    jobs             worker threads (default: all cores)
    report           write a report of the run to this .pdf file, as sweepcalc's
                     --report does: the outcome, the metadata, the method and
                     its equations, the geometry and this call, the inputs'
                     sizes and SHA-256, a summary, the plots, every row, the
                     version; written whole or not at all (OSError when it
                     cannot be), never over an input; dated by
                     SOURCE_DATE_EPOCH where it is set
    meta             the report's metadata: a dict of str to str ({"lab":
                     ..., "operator": ...}), in its order

    The columns are the CSV's (site_attenuation_12_dB, ..., classical_nsa_dB,
    antenna_factor_1_dB_per_m, ..., corrected_antenna_factor_3_dB_per_m,
    uncertainties, check columns, verdict, note); nan where a value cannot be
    formed, with the reason in the row's note.  A bad value raises ValueError
    with sweepcalc's message.
    """
    call = _call_text("calibrate", locals()) if report is not None else None
    if antennas is not None:
        radius_m, fixed_below_mhz, _ = _dipole_defaults_dropped(radius_m, fixed_below_mhz, None)
    return _core.calibrate(f_mhz, pair12, pair13, pair23, polarization, distance_m, source_height_m, radius_m,
                           half_length_m, fixed_below_mhz, impedance_ohm, receive_heights_m, clearance_m,
                           correction, uncertainty_db, check, check_pair, tolerance_db, jobs, report, meta, call,
                           antennas, s_parameter)


def af(f_mhz="table", *, radius_m=0.005, half_length_m=None, fixed_below_mhz=80.0, impedance_ohm=50.0,
       height_m=None, polarization: _Optional[str] = None,
       ground: _Union[None, str, _Tuple[float, float]] = None, monopole: bool = False,
       jobs: _Optional[int] = None, model: str = "closed-form", report: _Optional[_Path] = None,
       meta: _Optional[dict] = None, antenna: _Optional[_Path] = None, balun_ratio=None) -> Table:
    """Antenna-factor table: the rows of `sweepcalc af`, one per frequency, as a Table.

    The keywords are sweepcalc af's options, with the same defaults and checks:
    f_mhz, radius_m, half_length_m, fixed_below_mhz, impedance_ohm and jobs
    as for nsa(); height_m the feed point over the ground, m (default: free
    space); polarization over ground "horizontal" (default) or "vertical";
    ground "perfect" (default) or (conductivity_mS_per_m,
    relative_permittivity), or "SIGMA,EPSR"; monopole a monopole on its
    ground plane; model "closed-form" (the default) or "nec" (the moment
    method, run by Debian's nec2c; dipoles only); report and meta as for nsa();
    antenna a wire model file of a lab's antenna instead of the tuned dipole
    (the moment method; the dipole's radius_m and fixed_below_mhz then stay
    at their defaults), balun_ratio an ideal balun's impedance ratio, feed to
    receiver, with antenna.  read_wire_model() gives the file's wires.

    Columns: frequency_MHz, antenna, [height_m, polarization, ground,
    conductivity_mS_per_m, relative_permittivity,] radius_m, impedance_ohm,
    half_length_m, input_resistance_ohm, input_reactance_ohm,
    antenna_factor_dB_per_m, [image_resistance_ohm, image_reactance_ohm,]
    vswr, mismatch_loss_dB, [height_correction_dB,] note.  A row without a
    model value (no resonance, an input resistance that is not positive, a
    reflection of magnitude 1 or more) has nan there and says why in its note.
    """
    call = _call_text("af", locals()) if report is not None else None
    if antenna is not None:
        radius_m, fixed_below_mhz, model = _dipole_defaults_dropped(radius_m, fixed_below_mhz, model)
    return _core.af(f_mhz, radius_m, half_length_m, fixed_below_mhz, impedance_ohm, height_m, polarization, ground,
                    monopole, jobs, model, report, meta, call, antenna, balun_ratio)


def field(f_mhz, half_length_m, distance_m, height_m, field_height_m, *, radius_m=0.005, tip_radius_m=None,
          polarization: str = _H, conductivity_mS_per_m=None, relative_permittivity=1.0,
          impedance_ohm=50.0, jobs: _Optional[int] = None) -> Table:
    """Field strength of a dipole over ground: the rows of fieldcalc, as a Table.

    A dipole of half_length_m (radii radius_m at the feed, tip_radius_m at the
    tips), its feed point height_m over the ground, on a line of
    impedance_ohm (one number) with 1 W incident; the field point at
    horizontal distance_m and height field_height_m.  Ground: perfect when
    conductivity_mS_per_m is None, else lossy (mS/m, relative_permittivity).
    Numeric arguments broadcast (a row per element).

    Columns: distance_m, space_wave_mV_per_m, surface_wave_mV_per_m,
    near_field_mV_per_m, total_field_mV_per_m, total_field_dBuV_per_m, and
    the feed point's input_impedance_ohm (complex64) and vswr.  A vertical
    dipole whose feed point is not above its half-length has nan (the
    dialogue would take it as horizontal).
    """
    return _core.field(f_mhz, half_length_m, distance_m, height_m, field_height_m, radius_m, tip_radius_m,
                       polarization, conductivity_mS_per_m, relative_permittivity, impedance_ohm, jobs)


class Network:
    """A network analyser's file, read as sweepcalc reads it.

    Attributes: f_mhz (the frequencies as written, in MHz, float64), s (the S
    matrices, frequencies x ports x ports, complex128: s[k, i-1, j-1] is S_ij
    at f_mhz[k]), reference_impedance_ohm (one per port, float64), ports,
    version (1 or 2), parameter (the one the sweeps read: "S21", "S11" for a
    one-port file, or the one asked for) and reading_dB (20 log10 of its
    magnitude, float32, nan where the magnitude is 0, as sweepcalc's rows
    leave those frequencies without a reading).  A 0 Hz point is skipped and
    noise parameters are not read.
    """

    __slots__ = ("f_mhz", "s", "reference_impedance_ohm", "ports", "version", "parameter", "reading_dB")

    def __init__(self, fields):
        for name in self.__slots__:
            setattr(self, name, fields[name])

    def __len__(self):
        return len(self.f_mhz)

    def __repr__(self):
        return (f"Network({self.ports} port{'s' if self.ports != 1 else ''}, {len(self)} frequencies, "
                f"reading {self.parameter})")


def read_touchstone(path: _Path, *, s_parameter: _Optional[str] = None) -> Network:
    """A network analyser's file (.s1p, .s2p, .s4p ...; version 1 or 2; .ts, version 2) as sweepcalc reads it.

    Returns a Network: the frequencies, the complex S matrices, the reference
    impedances, the port count and the reading in dB of the parameter the
    sweeps use (S21; S11 for a one-port file; `s_parameter` such as "31" as
    --s-parameter gives it).  A file that cannot be used raises ValueError
    with sweepcalc's message ("<path>:<line>: ...").

    Changed: this used to return the tuple (f_mhz, reading_dB); those are now
    the attributes of the same names.
    """
    return Network(_core.read_touchstone(path, s_parameter))


def read_wire_model(path: _Path):
    """An antenna's wire model file as sweepcalc reads it (--antenna and the like).

    Returns a dict: "name" (the file's name), "wires" (a dict of columns, one
    entry per wire: "tag", "segments", the ends "x1_m" ... "z2_m" in the
    antenna's frame, "radius_m", and "line", the file's line the wire comes
    from), "feed" (tag, segment) and "lines" (the transmission lines' columns:
    "tag1", "segment1", "tag2", "segment2", "z0_ohm", "length_m", "line").
    ``pandas.DataFrame(m["wires"])`` is the wire table; each row's two ends
    draw the antenna.  A file that cannot be used raises ValueError with
    sweepcalc's message ("<path>:<line>: ...").
    """
    return _core.read_wire_model(path)


def interpolate_table(path: _Path, column: str, f_mhz, *, jobs: _Optional[int] = None):
    """A dB table over frequency (antenna factors, corrections) read between its points.

    The file as sweepcalc reads --tx-af, --rx-af or --coupling: the column
    frequency_MHz and `column` ("antenna_factor_dB_per_m", "correction_dB").
    Linear in dB over the logarithm of frequency, never extrapolated: nan
    outside the table.  Returns float32.
    """
    return _core.interpolate_table(path, column, f_mhz, jobs)


def edited(values, decimals: int):
    """Values as the programs edit them: fixed point with `decimals`, no leading blanks.

    "" for nan (an empty cell).  A str for a scalar, else an array of str of
    the same shape.  A float32 column edited with the CSV's decimals (4 for
    lengths, heights, impedances, the VSWR and the mismatch loss; 2 for dB
    values) is the CSV's cell.
    """
    return _core.edited(values, decimals)
