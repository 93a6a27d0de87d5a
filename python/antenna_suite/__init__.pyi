from os import PathLike
from typing import Any, Dict, List, Optional, Sequence, Tuple, Union

import numpy as np
import numpy.typing as npt

_Num = Union[float, int, np.number, npt.ArrayLike]
_Path = Union[str, PathLike]
_F32 = Union[np.float32, npt.NDArray[np.float32]]
_C64 = Union[np.complex64, npt.NDArray[np.complex64]]

class Table:
    """Rows of a table: one attribute per CSV column."""
    kind: str
    @property
    def columns(self) -> List[str]: ...
    @property
    def notes(self) -> List[str]: ...
    @property
    def metadata(self) -> Dict[str, List[Tuple[str, str]]]: ...
    def __len__(self) -> int: ...
    def __getattr__(self, name: str) -> np.ndarray: ...
    def __getitem__(self, name: str) -> np.ndarray: ...
    def to_csv(self) -> Optional[str]: ...
    def to_pandas(self) -> Any: ...

def sici(x: _Num, form: str = "direct", *, jobs: Optional[int] = ...) -> Tuple[_F32, _F32, _F32]:
    """Si(x), Ci(x), Cin(x); form "direct" or "blended"."""
def tuned_half_length(f_mhz: _Num, radius_m: _Num = 0.005, *, jobs: Optional[int] = ...) -> _F32:
    """Half-length (m) of the tuned dipole; nan where there is none."""
def input_impedance(f_mhz: _Num, half_length_m: _Num, radius_m: _Num = 0.005, tip_radius_m: Optional[_Num] = None, *,
                    monopole: bool = False, height_m: Optional[_Num] = None, polarization: str = "horizontal",
                    conductivity_mS_per_m: Optional[_Num] = None, relative_permittivity: _Num = 1.0, jobs: Optional[int] = ...) -> _C64:
    """Input impedance (ohm) as lobecalc prints it."""
def antenna_factor(f_mhz: _Num, half_length_m: _Num, radius_m: _Num = 0.005, tip_radius_m: Optional[_Num] = None,
                   impedance_ohm: _Num = 50.0, *, monopole: bool = False, height_m: Optional[_Num] = None,
                   polarization: str = "horizontal", conductivity_mS_per_m: Optional[_Num] = None,
                   relative_permittivity: _Num = 1.0, jobs: Optional[int] = ...) -> _F32:
    """Antenna factor (dB/m) as lobecalc prints it."""
def mutual_impedance(f_mhz: _Num, half_length_m: _Num, height_m: _Num, *, polarization: str = "horizontal",
                     referred_to: str = "loop", form: str = "direct", jobs: Optional[int] = ...) -> _C64:
    """Mutual impedance (ohm) of a dipole and its image 2 * height_m away."""
def site_attenuation(f_mhz: _Num, distance_m: _Num, source_height_m: _Num, half_length_m: _Num, *,
                     receive_half_length_m: Optional[_Num] = None, radius_m: _Num = 0.005,
                     impedance_ohm: _Num = 50.0, polarization: str = "horizontal", scan_from_m: _Num = 1.0,
                     scan_to_m: _Num = 4.0, scan_step_m: float = 0.01, jobs: Optional[int] = ...) -> Tuple[_F32, _F32]:
    """(site_attenuation_dB, height_at_minimum_m) as sitecalc computes them."""
def classical_nsa(f_mhz: _Num, distance_m: _Num, source_height_m: _Num, *, polarization: str = "horizontal",
                  impedance_ohm: _Num = 50.0, scan_from_m: _Num = 1.0, scan_to_m: _Num = 4.0,
                  scan_step_m: _Num = 0.01, jobs: Optional[int] = ...) -> Tuple[_F32, _F32]:
    """(classical_nsa_dB, classical_height_m) as sweepcalc's columns."""
def measured_nsa(site_attenuation_db: Optional[_Num] = ..., *, direct_db: Optional[_Num] = ...,
                 site_db: Optional[_Num] = ..., tx_af_db: _Num, rx_af_db: _Num, coupling_db: _Num = ..., jobs: Optional[int] = ...) -> Any: ...
def nsa(f_mhz: Union[None, str, _Num] = None, *, polarization: Optional[str] = None, distance_m: Optional[float] = None,
        source_height_m: Optional[float] = None, radius_m: float = 0.005, half_length_m: Optional[float] = None,
        fixed_below_mhz: float = 80.0, impedance_ohm: float = 50.0,
        receive_heights_m: Union[str, Tuple[float, float, float]] = "1:4:0.01", clearance_m: Optional[float] = None,
        tolerance_db: float = 4.0, measured: Optional[_Path] = None, positions: Optional[_Path] = None,
        through: Optional[_Path] = None, site: Optional[_Path] = None, tx_af: Optional[_Path] = None,
        rx_af: Optional[_Path] = None, coupling: Optional[_Path] = None, reference: Optional[_Path] = None,
        jobs: Optional[int] = None, model: str = "closed-form",
        report: Optional[_Path] = None, meta: Optional[Dict[str, str]] = None, tx_antenna: Optional[_Path] = None,
        rx_antenna: Optional[_Path] = None, s_parameter: Optional[str] = None) -> Table:
    """The rows of `sweepcalc nsa`."""
def calibrate(f_mhz: Union[str, _Num, None] = ..., *, pair12: _Path, pair13: _Path, pair23: _Path, polarization: str = ...,
              distance_m: float = ..., source_height_m: float = ..., radius_m: float | None = ...,
              half_length_m: float | None = ..., fixed_below_mhz: float | None = ..., impedance_ohm: float = ...,
              receive_heights_m: str | tuple[float, float, float] = ..., clearance_m: float | None = ...,
              correction: str | None = ..., uncertainty_db: float | None = ..., check: _Path | None = ...,
              check_pair: str | None = ..., tolerance_db: float | None = ..., jobs: int | None = ...,
              report: _Path | None = ..., meta: Dict[str, str] | None = ...,
              antennas: Sequence[_Path] | None = ..., s_parameter: str | None = ...) -> Table: ...
def af(f_mhz: Union[str, _Num] = "table", *, radius_m: float = 0.005, half_length_m: Optional[float] = None,
       fixed_below_mhz: float = 80.0, impedance_ohm: float = 50.0, height_m: Optional[float] = None,
       polarization: Optional[str] = None, ground: Union[None, str, Tuple[float, float]] = None,
       monopole: bool = False, jobs: Optional[int] = None, model: str = "closed-form",
        report: Optional[_Path] = None, meta: Optional[Dict[str, str]] = None, antenna: Optional[_Path] = None,
        balun_ratio: Optional[float] = None) -> Table:
    """The rows of `sweepcalc af`."""
def field(f_mhz: _Num, half_length_m: _Num, distance_m: _Num, height_m: _Num, field_height_m: _Num, *,
          radius_m: _Num = 0.005, tip_radius_m: Optional[_Num] = None, polarization: str = "horizontal",
          conductivity_mS_per_m: Optional[_Num] = None, relative_permittivity: _Num = 1.0,
          impedance_ohm: float = 50.0, jobs: Optional[int] = ...) -> Table:
    """The rows of fieldcalc."""
class Network:
    """A network analyser's file: frequencies, S matrices, reference impedances, the reading the sweeps use."""
    f_mhz: npt.NDArray[np.float64]
    s: npt.NDArray[np.complex128]
    reference_impedance_ohm: npt.NDArray[np.float64]
    ports: int
    version: int
    parameter: str
    reading_dB: npt.NDArray[np.float32]
    def __len__(self) -> int: ...
def read_touchstone(path: _Path, *, s_parameter: Optional[str] = None) -> Network:
    """The network of a .s1p, .s2p, .s4p ... file (version 1 or 2)."""
def read_wire_model(path: _Path) -> Dict[str, Any]:
    """The wires, feed and lines of a wire model file."""
def interpolate_table(path: _Path, column: str, f_mhz: _Num, *, jobs: Optional[int] = ...) -> _F32:
    """A dB table read between its points (nan outside)."""
def edited(values: _Num, decimals: int) -> Any:
    """Values edited as the programs edit them ("" for nan)."""
