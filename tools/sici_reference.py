#!/usr/bin/env python3
"""Reference values of the sine and cosine integrals Si(x), Ci(x), Cin(x).

Prints the table used by shared/numerics/sci_test.cpp.  Each x is first rounded to
single precision, and the integrals are evaluated at that exact binary value
with the power series in decimal arithmetic, carrying enough digits to absorb
the cancellation of the alternating terms (about x/ln(10) digits):

  Si(x) = sum_{n>=0} (-1)^n x^(2n+1) / ((2n+1) (2n+1)!)
  Ci(x) = gamma + ln(x) + sum_{n>=1} (-1)^n x^(2n) / ((2n) (2n)!)
  Cin(x) = gamma + ln(x) - Ci(x) = - sum_{n>=1} (-1)^n x^(2n) / ((2n) (2n)!)

Euler's constant gamma is computed here too (Brent-McMillan).
Usage: python3 tools/sici_reference.py
"""
from decimal import Decimal, getcontext, localcontext
from fractions import Fraction
import math
import struct

GUARD = 40


def to_float32(x):
    return struct.unpack("<f", struct.pack("<f", x))[0]


def euler_gamma(digits):
    """gamma = U/V - ln(n), error about exp(-4n)."""
    with localcontext() as ctx:
        ctx.prec = digits + 20
        n = int(digits * math.log(10) / 4) + 2
        nn = Decimal(n) ** 2
        a = -Decimal(n).ln()
        b = Decimal(1)
        u, v = a, b
        k = 1
        while True:
            b = b * nn / (k * k)
            a = (a * nn / k + b) / k
            u += a
            v += b
            if b < Decimal(10) ** (-(digits + 10)) * v and k > n:
                break
            k += 1
        return +(u / v)


def sici(x32):
    """Si, Ci and Cin at the exact value of the single-precision number x32."""
    exact = Fraction(x32)
    with localcontext() as ctx:
        ctx.prec = int(float(x32) / math.log(10)) + GUARD
        x = Decimal(exact.numerator) / Decimal(exact.denominator)
        x2 = x * x
        eps = Decimal(10) ** (-(GUARD + 5))
        # Si
        term = x  # x^(2n+1)/(2n+1)! with sign
        si = x
        n = 0
        while True:
            n += 1
            term = -term * x2 / ((2 * n) * (2 * n + 1))
            contrib = term / (2 * n + 1)
            si += contrib
            if abs(contrib) < eps and n > x:
                break
        # Ci
        term = Decimal(1)  # x^(2n)/(2n)! with sign
        c = Decimal(0)
        n = 0
        while True:
            n += 1
            term = -term * x2 / ((2 * n - 1) * (2 * n))
            contrib = term / (2 * n)
            c += contrib
            if abs(contrib) < eps and n > x:
                break
        ci = GAMMA + x.ln() + c
        return si, ci, -c


getcontext().prec = 60
GAMMA = euler_gamma(50)

XS = [1e-4, 1e-3, 0.01, 0.1, 0.25, 0.5, 0.75, 0.9, 1.0,
      1.1, 1.25, 1.5, 1.75, 1.9, 2.0,
      2.5, 3.0, 4.0, 5.0, 7.5, 10.0, 15.0, 20.0, 30.0, 50.0, 100.0, 200.0, 500.0, 1000.0]

if __name__ == "__main__":
    print("// gamma =", str(GAMMA)[:42])
    for x in XS:
        x32 = to_float32(x)
        vals = sici(x32)
        print("    {%sf, %s}," % (repr(x), ", ".join(format(v, ".21e") + "L" for v in vals)))
