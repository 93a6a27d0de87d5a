#!/usr/bin/env python3
"""Reference values of erfc(z) for erfc_test.cpp.

erfc(z) = 1 - (2/sqrt(pi)) * sum_n (-1)^n z^(2n+1) / (n! (2n+1)), summed with
90 significant decimal digits (the terms reach exp(|z|^2) ~ 1e13 for
|z| < sqrt(30), so some 75 digits survive the cancellation).  Each argument is
taken at its exact single-precision value.  Standard library only.

    python3 erfc_reference.py              the grid, as C++ table rows
    python3 erfc_reference.py RE IM ...    the given points
"""
import sys
import struct
from decimal import Decimal as D, getcontext

getcontext().prec = 90


def f32(x):
    return struct.unpack('f', struct.pack('f', x))[0]


def pi():
    # Machin: pi = 16 atan(1/5) - 4 atan(1/239)
    def atan_inv(n):
        x = D(1) / n
        x2 = x * x
        term, total, k = x, x, 1
        while True:
            term *= -x2
            add = term / (2 * k + 1)
            if abs(add) < D(10) ** -95:
                return total
            total += add
            k += 1
    return 16 * atan_inv(5) - 4 * atan_inv(239)


def cmul(a, b):
    return (a[0] * b[0] - a[1] * b[1], a[0] * b[1] + a[1] * b[0])


def erfc(re, im):
    z = (D(re), D(im))
    z2 = cmul(z, z)
    power = z                      # z^(2n+1)
    fact = D(1)                    # n!
    total = (D(0), D(0))
    n = 0
    while True:
        c = (-1) ** n / (fact * (2 * n + 1))
        term = (power[0] * c, power[1] * c)
        total = (total[0] + term[0], total[1] + term[1])
        if n > 10 and abs(term[0]) + abs(term[1]) < D(10) ** -80:
            break
        n += 1
        fact *= n
        power = cmul(power, z2)
    k = 2 / pi().sqrt()
    return (1 - k * total[0], -k * total[1])


def grid():
    # Re(z) >= 0, |z| < sqrt(30), steps of 0.7 (so 3.5 lies on both axes).
    pts = []
    for i in range(0, 8):
        for j in range(-7, 8):
            re, im = round(0.7 * i, 1), round(0.7 * j, 1)
            if re * re + im * im < 30:
                pts.append((re, im))
    return pts


def main():
    args = [float(a) for a in sys.argv[1:]]
    points = list(zip(args[0::2], args[1::2])) if args else grid()
    for re, im in points:
        w = erfc(f32(re), f32(im))
        print('    {%sf, %sf, %.17g, %.17g},' % (repr(re), repr(im), float(w[0]) + 0.0, float(w[1]) + 0.0))


if __name__ == '__main__':
    main()
