#!/usr/bin/env python3
"""Bad command lines and bad input: one line on standard error naming the
option or the line, exit status 2, nothing on standard output, no file left.

    usage.py BUILD_DIR
"""
import os
import subprocess
import sys
import tempfile

SWEEP = os.path.join(os.path.abspath(sys.argv[1]), "sweepcalc", "sweepcalc")
# A run that hangs fails in seconds, not at the suite's limit (a sanitizer
# build scales the deadline).
DEADLINE = 20 * float(os.environ.get("SUITE_TIME_SCALE", "1"))
NSA = "nsa --polarization h --distance 10 --source-height 1 --csv out.csv --plot out.png"

DIPOLE = "GW 1 41 -0.75 0 0 0.75 0 0 0.005\nGE\nEX 0 1 21\n"

# (arguments, the measured file's text or None, the expected message)
CASES = [
    ("", None, "a subcommand is required: nsa, af or calibrate (see sweepcalc --help)"),
    ("--distance 3 nsa", None, "expected the subcommand nsa, af or calibrate before the option '--distance' (see sweepcalc --help)"),
    ("site", None, "unknown subcommand 'site': expected nsa, af or calibrate (see sweepcalc --help)"),
    ("nsa --distance 10 --source-height 1", None, "--polarization is required (see sweepcalc nsa --help)"),
    (NSA + " --bogus", None, "unknown option --bogus (see sweepcalc nsa --help)"),
    # a misspelt option is named, with the nearest one, before any missing one
    ("nsa --polarisation h --distance 3 --source-height 1", None,
     "unknown option --polarisation; did you mean --polarization?"),
    ("nsa --distnce 3", None, "unknown option --distnce; did you mean --distance?"),
    ("af --monopol", None, "unknown option --monopol; did you mean --monopole?"),
    ("nsa --height 2", None, "unknown option --height (an option of sweepcalc af, not of nsa)"),
    (NSA + " --distance 3", None, "--distance: given more than once"),
    (NSA + " --quiet=yes", None, "--quiet: takes no value, got 'yes'"),
    (NSA + " 30", None, "unexpected argument '30' (see sweepcalc nsa --help)"),
    (NSA + " --jobs", None, "--jobs: expected a value"),
    # a value that is an option
    ("nsa --polarization h --distance 10 --source-height 1 --csv --quiet", None,
     "--csv: expected a file name, got the option '--quiet' (./--quiet names a file of that name)"),
    ("nsa --polarization h --distance 10 --source-height 1 --plot=--x.png", None,
     "--plot: expected a file name, got the option '--x.png' (./--x.png names a file of that name)"),
    ("nsa --polarization h --distance --source-height 1", None, "--distance: expected a value, got the option '--source-height'"),
    ("nsa --polarization x --distance 10 --source-height 1", None,
     "--polarization: expected horizontal, vertical, h or v, got 'x'"),
    # a control byte in an answer is shown escaped: the message stays one line
    ("nsa --polarization h\x01\rx --distance 10 --source-height 1", None,
     "--polarization: expected horizontal, vertical, h or v, got 'h\\x01\\x0dx'"),
    ("nsa --polarization h --distance 10 --source-height 1 --bad\rname", None,
     "unknown option --bad\\x0dname (see sweepcalc nsa --help)"),
    ("nsa --polarization h --distance ten --source-height 1", None,
     "--distance: expected a positive number of metres, got 'ten'"),
    ("nsa --polarization h --distance 0 --source-height 1", None,
     "--distance: expected a positive number of metres, got '0'"),
    ("nsa --polarization h --distance 10 --source-height -1", None,
     "--source-height: expected a positive number of metres, got '-1'"),
    (NSA + " --radius 0", None, "--radius: expected a positive number of metres, got '0'"),
    (NSA + " --half-length 0.004", None, "--radius: the radius must be below the half-length (0.0040 m)"),
    (NSA + " --frequencies 100:30:1", None, "--frequencies: FROM 100 is above TO 30"),
    (NSA + " --frequencies 30:100:0", None, None),
    (NSA + " --frequencies 1:2000000:1", None, "--frequencies: '1:2000000:1' gives more than 1000000 frequencies"),
    (NSA + " --receive-heights 4:1:0.01", None, None),
    (NSA + " --receive-heights 1:4000:0.01", None, "--receive-heights: '1:4000:0.01' gives more than 100000 heights"),
    (NSA + " --receive-heights 1:4:0", None, "--receive-heights: expected a positive number of metres, got '0'"),
    (NSA + " --tolerance inf", None, "--tolerance: expected a positive number of dB, got 'inf'"),
    (NSA + " --jobs 0", None, "--jobs: expected a positive number of threads, got '0'"),
    ("nsa --polarization h --distance 10 --source-height 1 --plot out.pdf", None, "--plot: expected a file name ending in .png or .svg, got 'out.pdf'"),
    ("nsa --polarization h --distance 10 --source-height 1 --csv same.png --plot same.png", None,
     "--plot: the same file as --csv"),
    ("af --monopole --height 2 --csv out.csv", None, "--monopole: a monopole stands on its ground plane; drop --height"),
    ("af --ground 5,15 --csv out.csv", None, "--ground: only over ground (with --height)"),
    ("af --height 1 --ground 5 --csv out.csv", None, "--ground: expected 'perfect' or SIGMA,EPSR, got '5'"),
    # impossible geometries, with the limit
    ("nsa --polarization h --distance 1e-9 --source-height 1", None,
     "--distance: the wires overlap: expected more than twice the radius (0.01 m), got 1e-09"),
    ("nsa --polarization h --distance 0.01 --source-height 1", None,
     "--distance: the wires overlap: expected more than twice the radius (0.01 m), got 0.01"),
    ("nsa --polarization h --distance 3 --source-height 0.005", None,
     "--source-height: the wire is in the ground: expected more than the radius (0.005 m), got 0.005"),
    ("nsa --polarization h --distance 3 --source-height 1 --receive-heights 0.001:4:0.01", None,
     "--receive-heights: the wire is in the ground: expected heights above the radius (0.005 m), got 0.0010"),
    ("nsa --polarization v --distance 3 --source-height 0.875", None,
     "--source-height: the source's lower tip is in the ground: expected more than its half-length at 30 MHz, "
     "0.8750 m, got 0.875"),
    ("nsa --polarization V --distance 3 --source-height 1 --half-length 1.2", None,
     "--source-height: the source's lower tip is in the ground: expected more than its half-length, 1.2000 m, got 1"),
    ("nsa --polarization h --distance 3 --source-height 1 --clearance 0.3", None,
     "--clearance: only for vertical polarization (a horizontal scan keeps the heights given)"),
    ("af --height 0.001", None, "--height: the wire is in the ground: expected more than the radius (0.005 m), got 0.001"),
    ("af --height 0.5 --polarization Vertical --frequencies 100:200:10", None,
     "--height: the lower tip is in the ground: expected more than its half-length at 100 MHz, 0.6957 m, got 0.5"),
    ("af --height 1 --ground 0,15", None,
     "--ground: expected a conductivity above 0 and a relative permittivity of 1 or more, got '0,15'"),
    (NSA + " --frequencies 30,40,30", None, "--frequencies: 30 MHz is in the list twice"),
    (NSA + " --measured missing.csv", None, "missing.csv: cannot read: No such file or directory"),
    # measured files that would judge nothing or misread a row
    (NSA + " --measured m.csv", "frequency_MHz,nsa_dB\n30,\n35,\n", "m.csv: no measured value at any frequency of the sweep"),
    (NSA + " --frequencies 40,50 --measured m.csv", "frequency_MHz,nsa_dB\n40,\n", "m.csv: no measured value at any frequency of the sweep"),
    (NSA + " --measured m.csv", "frequency_MHz,nsa_dB,receive_height_m\n30,16,6,2,91\n",
     "m.csv:2: 5 cells, but the header row has 3 (a decimal comma? then separate the cells by ';', the header row too)"),
    (NSA + " --measured m.csv", "frequency_MHz,nsa_dB,site_attenuation_dB\n30,1,2\n",
     "m.csv:1: both nsa_dB and site_attenuation_dB in the header row: keep the one that was measured"),
    # an output that is an input
    ("nsa --polarization h --distance 10 --source-height 1 --measured m.csv --csv m.csv", "frequency_MHz,nsa_dB\n30,12\n",
     "--csv: the same file as --measured (m.csv)"),
    ("nsa --polarization h --distance 10 --source-height 1 --measured m.csv --csv ./m.csv", "frequency_MHz,nsa_dB\n30,12\n",
     "--csv: the same file as --measured (m.csv)"),
    ("nsa --polarization h --distance 10 --source-height 1 --csv x.png --plot ./x.png", None, "--plot: the same file as --csv"),
    (NSA + " --measured m.csv", "frequency_MHz,nsa_dB\r\n30,12.5\r\n35,ten\r\n", None),
    (NSA + " --measured m.csv", "frequency_MHz,site_attenuation\n30,12.5\n", None),
    # a measured frequency the sweep does not run
    (NSA + " --frequencies 30,40 --measured m.csv", "frequency_MHz,nsa_dB\n30,12.5\n35,11\n",
     "m.csv:3: frequency 35 MHz is not one of the sweep's frequencies"),
]

# The lab's files: a measured file, tables, positions, network-analyser files
# (a dict of file name and text where a case needs more than m.csv).
M = "frequency_MHz,site_attenuation_dB\n30,60\n35,55\n"
AF = "frequency_MHz,antenna_factor_dB_per_m\n30,20\n40,21\n"
S2P = "# MHz S DB R 50\n30 0 0 -1 0 -1 0 0 0\n35 0 0 -1 0 -1 0 0 0\n"
REF = "frequency_MHz,site_attenuation_dB"
POS = "position,distance_m,source_height_m,frequency_MHz,site_attenuation_dB\n"
VOL = "nsa --polarization h --positions p.csv --csv out.csv"
CASES += [
    # a table in any order is sorted, and a frequency twice stays an error
    (NSA + " --measured m.csv --tx-af af.csv --rx-af dipole",
     {"m.csv": M, "af.csv": "frequency_MHz,antenna_factor_dB_per_m\n40,20\n30,21\n40,22\n"},
     "af.csv:4: frequency 40 MHz again (first on line 2)"),
    (NSA + " --measured m.csv --tx-af af.csv --rx-af dipole", {"m.csv": M, "af.csv": "frequency_MHz,antenna_factor_dB_per_m\n30,20\n30,21\n"},
     "af.csv:3: frequency 30 MHz again (first on line 2)"),
    (NSA + " --measured m.csv --tx-af dipole --rx-af af.csv", {"m.csv": M, "af.csv": "frequency_MHz;antenna_factor_dB_per_m\n30;20\n40;inf\n"},
     "af.csv:3: antenna_factor_dB_per_m: expected a number, got 'inf'"),
    (NSA + " --measured m.csv --tx-af dipole --rx-af af.csv", {"m.csv": M, "af.csv": "frequency_MHz,antenna_factor_dB_per_m\n30,20\n40,\n"},
     "af.csv:3: antenna_factor_dB_per_m: no value (a table needs one in every row)"),
    (NSA + " --measured m.csv --tx-af af.csv --rx-af dipole", {"m.csv": M, "af.csv": "frequency_MHz,AF_dB\n30,20\n"},
     "af.csv:1: column 'AF_dB': an antenna factor is read in dB/m (also written dB_per_m or dB(1/m))"),
    (NSA + " --measured m.csv --tx-af af.csv --rx-af dipole", {"m.csv": M, "af.csv": "frequency_MHz,gain_dBi\n30,20\n"},
     "af.csv:1: no column antenna_factor_dB_per_m in the header row"),
    (NSA + " --measured m.csv --tx-af af.csv --rx-af dipole", {"m.csv": "frequency_MHz,site_attenuation_dB\n30,60\n50,55\n", "af.csv": AF},
     "af.csv: no antenna factor at 50 MHz, outside the table (30 MHz to 40 MHz)"),
    (NSA + " --measured m.csv --coupling c.csv", {"m.csv": M, "c.csv": "frequency_MHz,correction_dB\n31,0.5\n40,0.4\n"},
     "c.csv: no correction at 30 MHz, outside the table (31 MHz to 40 MHz)"),
    (NSA + " --measured m.csv --tx-af af.csv --rx-af dipole", {"m.csv": "frequency_MHz,nsa_dB\n30,12\n", "af.csv": AF},
     "--tx-af: only with a measured site attenuation or readings; m.csv holds an NSA"),
    (NSA + " --tx-af af.csv", {"af.csv": AF}, "--tx-af: only with measured data (--measured, --through and --site, or --positions)"),
    # one antenna's table alone: the other is given too, a table or 'dipole'
    (NSA + " --measured m.csv --tx-af af.csv", {"m.csv": M, "af.csv": AF},
     "--tx-af: needs --rx-af too, the receive antenna's table (or 'dipole', the tuned dipole's factor)"),
    (NSA + " --measured m.csv --rx-af af.csv", {"m.csv": M, "af.csv": AF},
     "--rx-af: needs --tx-af too, the transmit antenna's table (or 'dipole', the tuned dipole's factor)"),
    (NSA + " --measured m.csv --reference r.csv", {"m.csv": M, "r.csv": "frequency_MHz,site_attenuation_dB\n30,59\n"},
     "r.csv: no site attenuation at 35 MHz"),
    (NSA + " --measured m.csv --reference r.csv",
     {"m.csv": M, "r.csv": "frequency_MHz,site_attenuation_dB,distance_m\n30,59,3\n35,54,3\n"},
     "r.csv:2: distance_m: the reference is at 3 m, the run at 10 m"),
    # geometry columns of any file but a positions file must be the run's
    (NSA + " --measured m.csv", {"m.csv": "frequency_MHz,site_attenuation_dB,polarization,distance_m,source_height_m\n"
                                          "30,60,horizontal,10,1\n35,55,vertical,10,1.5\n"},
     "m.csv:3: polarization: the measurement is vertical, the run horizontal"),
    (NSA + " --measured m.csv", {"m.csv": "frequency_MHz,nsa_dB,distance_m,source_height_m\n30,12,10,1\n35,11,10.0,1.5\n"},
     "m.csv:3: source_height_m: the measurement is at 1.5 m, the run at 1 m"),
    (NSA + " --measured m.csv --tx-af af.csv --rx-af dipole",
     {"m.csv": M, "af.csv": "frequency_MHz,polarization,antenna_factor_dB_per_m\n30,vertical,20\n40,vertical,21\n"},
     "af.csv:2: polarization: the table is vertical, the run horizontal"),
    # network-analyser files
    (NSA + " --through t.s2p", {"t.s2p": S2P}, "--through: needs --site, the reading over the site"),
    (NSA + " --measured m.csv --through t.s2p --site s.s2p", {"m.csv": M, "t.s2p": S2P, "s.s2p": S2P},
     "--through: the readings are in --measured; drop one of them"),
    (NSA + " --through t.s2p --site s.s2p", {"t.s2p": "# MHz S DB R 50\n30 0 0 -1 0 -1 0 0 0\n", "s.s2p": S2P},
     "t.s2p: no reading at 35 MHz (readings are not interpolated)"),
    (NSA + " --frequencies 30,40 --through t.s2p --site s.s2p", {"t.s2p": S2P, "s.s2p": S2P},
     "s.s2p: no reading at 40 MHz (readings are not interpolated)"),
    (NSA + " --through t.s2p --site s.s2p", {"t.s2p": S2P, "s.s2p": "30 0 0 -1 0 -1 0 0 0\n"},
     None),
    (NSA + " --through t.s2p --site s.s2p", {"t.s2p": S2P, "s.s2p": "# MHz S DB R 50\n30 0 0 -1 0 -1 0 0\n"},
     None),
    (NSA + " --through t.s2p --site s.s2p", {"t.s2p": S2P, "s.s2p": "# THz S DB R 50\n30 0 0 -1 0 -1 0 0 0\n"},
     None),
    (NSA + " --through t.s2p --site s.s2p", {"t.s2p": S2P, "s.s2p": "# MHz S DB R 50\n30,0,0,-1,0,-1,0,0,0\n"},
     None),
    # the files' reference impedance is the run's; the parameter read
    (NSA + " --through t.s2p --site s.s2p", {"t.s2p": S2P.replace("R 50", "R 75"), "s.s2p": S2P},
     "t.s2p: the file's reference impedance is 75 ohms, the run's 50 ohms (give --impedance 75 to use it)"),
    (NSA + " --impedance 75 --through t.s2p --site s.s2p", {"t.s2p": S2P.replace("R 50", "R 75"), "s.s2p": S2P},
     "s.s2p: the file's reference impedance is 50 ohms, the run's 75 ohms (give --impedance 50 to use it)"),
    (NSA + " --through t.s2p --site s.s2p --s-parameter 31", {"t.s2p": S2P, "s.s2p": S2P}, "t.s2p: no S31 in a two-port file"),
    (NSA + " --through t.s2p --site s.s2p --s-parameter 3", {"t.s2p": S2P, "s.s2p": S2P},
     "--s-parameter: expected two port numbers such as 21 or 31, got '3'"),
    (NSA + " --measured m.csv --s-parameter 21", {"m.csv": M},
     "--s-parameter: only with network-analyser files (THROUGH and SITE)"),
    ("calibrate --pair12 m.csv --pair13 m.csv --pair23 t.s2p,s.s2p", {"m.csv": M, "t.s2p": S2P, "s.s2p": S2P.replace("R 50", "R 60")},
     "s.s2p: the file's reference impedance is 60 ohms, the run's 50 ohms (give --impedance 60 to use it)"),
    # positions
    (VOL, {"p.csv": POS + "center,3,1,30,60\ncenter,10,1,35,55\n"},
     "p.csv:3: position 'center' at another distance than on line 2 (at the same polarization and source height)"),
    (VOL, {"p.csv": "position,distance_m,source_height_m,frequency_MHz,site_attenuation_dB,nsa_dB\nc,3,1,30,60,\n"},
     "p.csv:1: both nsa_dB and site_attenuation_dB in the header row: keep the one that was measured"),
    (VOL, {"p.csv": POS + "center,3,1,30,60\nleft,3,1,30,\n"}, "p.csv: no measured value at any frequency of the sweep at position 'left'"),
    # the command line fills in what the file leaves out, and nothing else does
    (VOL, {"p.csv": POS + "center,,1,30,60\n"}, "p.csv:2: no distance_m for position 'center' (give it in the file or --distance)"),
    ("nsa --positions p.csv --csv out.csv", {"p.csv": POS + "center,3,1,30,60\n"},
     "p.csv:2: no polarization for position 'center' (give it in the file or --polarization)"),
    (VOL, {"p.csv": "position,polarization,distance_m,frequency_MHz,nsa_dB\nc,x,3,30,1\n"},
     "p.csv:2: polarization: expected horizontal, vertical, h or v, got 'x'"),
    (VOL, {"p.csv": "position,polarization,distance_m,source_height_m,frequency_MHz,nsa_dB\nc,,3,1,30,1\nc,h,3,1,35,1\n"},
     "p.csv:3: position 'c' at the polarization and source height of line 2 (an empty cell takes the command line's value)"),
    (VOL + " --measured m.csv", {"p.csv": POS, "m.csv": M}, "--positions: the readings are in the positions file; drop --measured"),
    (VOL, {"p.csv": POS + "center,3,0.001,30,60\n"},
     "--source-height: the wire is in the ground: expected more than the radius (0.005 m), got 0.001"),
    # no output replaces an input of any kind
    (NSA.replace("out.csv", "af.csv") + " --measured m.csv --tx-af af.csv --rx-af dipole", {"m.csv": M, "af.csv": AF},
     "--csv: the same file as --tx-af (af.csv)"),
    (NSA.replace("out.csv", "c.csv") + " --measured m.csv --coupling c.csv",
     {"m.csv": M, "c.csv": "frequency_MHz,correction_dB\n30,0.5\n40,0.4\n"}, "--csv: the same file as --coupling (c.csv)"),
    # a reference site's table that describes another site or misreads a row
    (NSA + " --measured m.csv --reference r.csv",
     {"m.csv": M, "r.csv": REF + ",polarization\n30,59,vertical\n35,54,vertical\n"},
     "r.csv:2: polarization: the reference is vertical, the run horizontal"),
    (NSA + " --measured m.csv --reference r.csv", {"m.csv": M, "r.csv": REF + ",polarization\n30,59,sideways\n35,54,h\n"},
     "r.csv:2: polarization: expected horizontal or vertical, got 'sideways'"),
    (NSA + " --measured m.csv --reference r.csv", {"m.csv": M, "r.csv": REF + ",source_height_m\n30,59,2\n35,54,2\n"},
     "r.csv:2: source_height_m: the reference is at 2 m, the run at 1 m"),
    (NSA + " --measured m.csv --reference r.csv", {"m.csv": M, "r.csv": REF + "\n30,59\n30,54\n35,54\n"},
     "r.csv:3: frequency 30 MHz again (first on line 2)"),
    (NSA + " --measured m.csv --reference r.csv", {"m.csv": M, "r.csv": "frequency_MHz,nsa_dB\n30,59\n35,54\n"},
     "r.csv:1: no column site_attenuation_dB in the header row"),
    (NSA + " --measured m.csv --reference r.csv", {"m.csv": "frequency_MHz,nsa_dB\n30,12\n35,12\n", "r.csv": REF + "\n30,59\n35,54\n"},
     "--reference: only with a measured site attenuation or readings; m.csv holds an NSA"),
    # readings that cannot form a site attenuation; rows that would print alike
    (NSA + " --measured m.csv", "frequency_MHz,v_direct_dBuV,v_site_dBuV\n30,90,30\n35,,30\n",
     "m.csv:3: v_direct_dBuV is empty but v_site_dBuV is not: give both readings or neither"),
    (NSA + " --measured m.csv", "frequency_MHz,v_site_dBuV\n30,30\n35,30\n", "m.csv:1: v_site_dBuV without v_direct_dBuV"),
    (NSA + " --measured m.csv", REF + "\n30,60\n30.00001,55\n",
     "m.csv:3: frequency 30 MHz prints as the frequency on line 2 (rows print 6 significant digits)"),
    (NSA + " --jobs 100000", None, "--jobs: expected a whole number of threads from 1 to 1024, got '100000'"),
    # a wire model file: each fault named by its line, before the engine is looked for
    ("af --antenna a.nec", {"a.nec": DIPOLE.replace("0.75 0 0 0.005", "-0.75 0 0 0.005")}, "a.nec:1: GW: a wire of zero length"),
    ("af --antenna a.nec", {"a.nec": "GW 2 21 0.1 -0.5 0 0.1 0.5 0 0.005\n" + DIPOLE},
     "a.nec:2: GW: this wire crosses the wire of line 1"),
    ("af --antenna a.nec", {"a.nec": DIPOLE.replace("EX 0 1 21", "EX 0 1 42")},
     "a.nec:3: EX: no segment 42 on the wire with tag 1 (41 segments)"),
    ("af --antenna a.nec", {"a.nec": DIPOLE.replace("0.005", "0.05")},
     "a.nec:1: GW: the radius 0.05 m is larger than a segment (0.036585364 m)"),
    ("af --antenna a.nec", {"a.nec": DIPOLE + "GN 1\n"},
     "a.nec:4: GN: not a card of a wire model (it holds CM, CE, GW, GM, GR, GS, GE, TL, EX and EN; the run gives "
     "the ground, the frequencies and the loads)"),
    ("af --antenna a.nec --radius 0.01", {"a.nec": DIPOLE},
     "--radius: describes the tuned dipole; the wire model of --antenna has its own"),
    ("af --balun 4", None, "--balun: only with --antenna (the tuned dipole has its 1:1 balun)"),
    ("af --antenna a.nec --csv a.nec", {"a.nec": DIPOLE}, "--csv: the same file as --antenna (a.nec)"),
    ("nsa --polarization h --distance 10 --source-height 1 --tx-antenna a.nec", {"a.nec": DIPOLE},
     "--tx-antenna: needs --rx-antenna too (the same file for a pair of one kind)"),
    ("calibrate --pair12 a.csv --pair13 a.csv --pair23 a.csv --correction nec --antennas a.nec,a.nec",
     {"a.csv": "frequency_MHz,site_attenuation_dB\n30,60\n", "a.nec": DIPOLE},
     "--antennas: expected three wire model files separated by commas, one per antenna, got 'a.nec,a.nec'"),
    ("calibrate --pair12 a.csv --pair13 a.csv --pair23 a.csv --correction model --antennas a.nec,a.nec,a.nec",
     {"a.csv": "frequency_MHz,site_attenuation_dB\n30,60\n", "a.nec": DIPOLE},
     "--antennas: the wire models need --correction nec"),
    (VOL + " --site s.s2p", {"p.csv": POS + "center,3,1,30,60\n", "s.s2p": S2P},
     "--positions: the readings are in the positions file; drop --site"),
]

failures = 0
for args, measured, message in CASES:
    with tempfile.TemporaryDirectory() as work:
        files = {"m.csv": measured} if isinstance(measured, str) else (measured or {})
        for name, text in files.items():
            with open(os.path.join(work, name), "w", encoding="utf-8", newline="") as f:
                f.write(text)
        run = subprocess.run([SWEEP, *(args.split(" ") if args else [])], cwd=work, capture_output=True, text=True, check=False,
                             timeout=DEADLINE)
        left = sorted(set(os.listdir(work)) - set(files))
        changed = [n for n, t in files.items() if open(os.path.join(work, n), encoding="utf-8", newline="").read() != t]
    lines = run.stderr.splitlines()
    problems = []
    if run.returncode != 2:
        problems.append(f"status {run.returncode}")
    if run.stdout:
        problems.append(f"standard output {run.stdout[:60]!r}")
    if len(lines) != 1 or not lines[0].startswith("sweepcalc: "):
        problems.append(f"standard error {run.stderr!r}")
    elif message is not None and lines[0] != "sweepcalc: " + message:
        problems.append(f"message {lines[0]!r}, expected {message!r}")
    elif message is None and not (any(f"{n}:" in lines[0] for n in files) if files else lines[0].count(":") >= 2):
        problems.append(f"message {lines[0]!r} names no option or line")
    if left:
        problems.append(f"left {left}")
    if changed:
        problems.append(f"changed {changed}")
    if problems:
        failures += 1
        print(f"sweepcalc {args}: " + "; ".join(problems))
# Help: the usage line names the program; only nsa has a verdict to fail.
for sub, status_one in (("nsa", True), ("af", False)):
    text = subprocess.run([SWEEP, sub, "--help"], capture_output=True, text=True, check=False,
                          timeout=DEADLINE).stdout
    if not text.splitlines()[1:2] == [f"Usage: sweepcalc {sub} [OPTIONS]"] or ("1 a frequency failed" in text) != status_one:
        failures += 1
        print(f"sweepcalc {sub} --help: {text[:300]!r}")
print(f"{len(CASES)} bad command lines, {failures} failures")
sys.exit(1 if failures else 0)
