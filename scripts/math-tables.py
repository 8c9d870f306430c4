#!/usr/bin/python3
"""The constant tables and polynomial coefficients of cfunction/math, printed as the C text that
the sources hold (CF_MATH_TABLE words, low word first). Coefficients interpolate the function at
Chebyshev nodes (near-minimax); each table says its largest approximation error.

    scripts/math-tables.py NAME    (exp, log, trig, atan, pio2, trigf, atanf, hyperbolic, powf;
                                     no NAME: all)
"""
import sys
import mpmath as mp

mp.mp.prec = 400


def fit(f, a, b, n, grid=600):
    xs = [(a + b) / 2 + (b - a) / 2 * mp.cos(mp.pi * (2 * k + 1) / (2 * (n + 1))) for k in range(n + 1)]
    A = mp.matrix([[x ** i for i in range(n + 1)] for x in xs])
    c = mp.lu_solve(A, mp.matrix([f(x) for x in xs]))
    c = [c[i] for i in range(n + 1)]
    err = max(abs(sum(c[i] * x ** i for i in range(n + 1)) - f(x)) for x in mp.linspace(a, b, grid))
    return c, err


def series(terms):
    """f(x) as a sum of terms(k) * x^k for small x, else None."""
    return lambda x: sum(terms(k) * x ** k for k in range(120))


def fixed(v, q, bits=64):
    """round(v * 2^q) as two's complement of the given width."""
    n = int(mp.nint(v * mp.mpf(2) ** q))
    assert -(1 << (bits - 1)) <= n < (1 << (bits - 1)) or (n >= 0 and n < (1 << bits)), (v, q)
    return n & ((1 << bits) - 1)


def words(n, count):
    return ["0x%08X" % ((n >> (32 * i)) & 0xFFFFFFFF) for i in range(count)]


def table(name, values, count, comment):
    out = ["/* %s */" % comment, "CF_MATH_TABLE(%s," % name]
    flat = []
    for v in values:
        flat += words(v, count)
    for i in range(0, len(flat), 6):
        out.append("              " + ", ".join(flat[i:i + 6]) + ("," if i + 6 < len(flat) else ")"))
    print("\n".join(out) + "\n")


def poly(name, f, a, b, n, q=63, what=""):
    c, err = fit(f, a, b, n)
    table(name, [fixed(x, q) for x in c], 2,
          "%s: degree %d on [%s, %s], Q%d, error 2^%.1f" % (what, n, mp.nstr(a, 6), mp.nstr(b, 6), q,
                                                         float(mp.log(err, 2))))


def exp_tables():
    table("cf_exp_powers", [fixed(mp.mpf(2) ** (mp.mpf(j) / 64), 63, 64) for j in range(64)], 2,
          "2^(j/64), Q63")
    r = mp.log(2) / 128 * 1.02
    poly("cf_exp_coefficients", series(lambda k: 1 / mp.factorial(k + 2)), -r, r, 4,
         what="(e^r - 1 - r) / r^2")
    print("ln2/64 Q116:", words(fixed(mp.log(2) / 64, 116, 128), 4))
    print("64/ln2 * 2^56:", hex(fixed(64 / mp.log(2), 56)))


def log_tables():
    entries = []
    for j in range(48, 97):
        c = int(mp.nint(mp.mpf(2) ** 9 * 64 / j))
        L = -mp.log(mp.mpf(c) / 2 ** 9)
        entries.append(c | (fixed(L, 116, 128) >> 32 << 32))
    table("cf_log_steps", entries, 4,
          "c = C / 2^9 near 64 / j for j = 48 .. 96 (word 0) and -log(c) as Q116 without its low 32 bits")
    r = mp.mpf(0.0121)
    poly("cf_log_coefficients", series(lambda k: (-1) ** (k + 1) / mp.mpf(k + 2)), -r, r, 7,
         what="(log(1 + r) - r) / r^2")
    print("ln2 Q116:", words(fixed(mp.log(2), 116, 128), 4))


def trig_tables():
    p = (mp.pi / 4) ** 2 * 1.001
    poly("cf_sin_coefficients", series(lambda k: (-1) ** (k + 1) / mp.factorial(2 * k + 3)), 0, p, 6,
         what="(sin(r) / r - 1) / r^2 in z = r^2")
    poly("cf_cos_coefficients", series(lambda k: (-1) ** k / mp.factorial(2 * k + 4)), 0, p, 6,
         what="(cos(r) - 1 + r^2 / 2) / r^4 in z = r^2")


def trigf_tables():
    p = (mp.pi / 4) ** 2 * 1.001
    poly("cf_sinf_coefficients", series(lambda k: (-1) ** (k + 1) / mp.factorial(2 * k + 3)), 0, p, 3,
         what="(sin(r) / r - 1) / r^2 in z = r^2")
    poly("cf_cosf_coefficients", series(lambda k: (-1) ** k / mp.factorial(2 * k + 4)), 0, p, 3,
         what="(cos(r) - 1 + r^2 / 2) / r^4 in z = r^2")


def atanf_tables():
    u = mp.mpf(1) / 32 * 1.1
    poly("cf_atanf_coefficients", series(lambda k: (-1) ** (k + 1) / mp.mpf(2 * k + 3)), 0, u ** 2, 2,
         what="(atan(u) / u - 1) / u^2 in z = u^2")
    table("cf_atanf_steps", [fixed(mp.atan(mp.mpf(j) / 16), 61) for j in range(17)], 2, "atan(j / 16), Q61")
    print("pi/2 Q61:", hex(fixed(mp.pi / 2, 61)))


def hyperbolic_tables():
    poly("cf_sinh_coefficients", series(lambda k: 1 / mp.factorial(2 * k + 3)), 0, mp.mpf(0.25) * 1.001, 5,
         what="(sinh(x) / x - 1) / x^2 in z = x^2")
    poly("cf_cosh_coefficients", series(lambda k: 1 / mp.factorial(2 * k + 4)), 0, mp.mpf(0.25) * 1.001, 5,
         what="(cosh(x) - 1 - x^2 / 2) / x^4 in z = x^2")
    print("1/log(10), bit 63 set, times 2^-65:", hex(fixed(1 / mp.log(10), 65, 65)))


def powf_tables():
    entries = []
    for j in range(24, 49):
        c = int(mp.nint(mp.mpf(2) ** 8 * 32 / j))
        entries.append(c | (fixed(-mp.log(mp.mpf(c) / 256, 2), 62) << 32))
    table("cf_powf_steps", entries, 3, "c = C / 2^8 near 32 / j for j = 24 .. 48 (word 0) and -log2(c) as Q62")
    r = mp.mpf(0.0215)
    poly("cf_powf_log_coefficients", series(lambda k: (-1) ** k / mp.mpf(k + 1) / mp.log(2) / 2), -r, r, 6,
         what="log2(1 + r) / (2 r)")
    table("cf_powf_powers", [fixed(mp.mpf(2) ** (mp.mpf(j) / 32), 63, 64) for j in range(32)], 2, "2^(j/32), Q63")
    poly("cf_powf_exp_coefficients", series(lambda k: mp.log(2) ** (k + 1) / mp.factorial(k + 1)), 0,
         mp.mpf(1) / 32, 4, what="(2^f - 1) / f")


def pio2_tables():
    with mp.workprec(1400):
        bits = int(mp.floor(2 / mp.pi * mp.mpf(2) ** 1248))
    table("cf_two_over_pi", [bits >> (1248 - 32 * (i + 1)) & 0xFFFFFFFF for i in range(39)], 1,
          "the bits of 2/pi, 32 to a word, the first word holding 2^-1 .. 2^-32")
    print("pi/2 Q63:", hex(fixed(mp.pi / 2, 63, 65)))


def atan_tables():
    u = mp.mpf(1) / 32 * 1.1
    poly("cf_atan_coefficients", series(lambda k: (-1) ** (k + 1) / mp.mpf(2 * k + 3)), 0, u ** 2, 4,
         what="(atan(u) / u - 1) / u^2 in z = u^2")
    table("cf_atan_steps", [fixed(mp.atan(mp.mpf(j) / 16), 116, 128) >> 32 for j in range(17)], 3,
          "atan(j / 16) as Q116 without its low 32 bits")
    print("pi/2 Q116:", words(fixed(mp.pi / 2, 116, 128), 4))


parts = {"exp": exp_tables, "log": log_tables, "trig": trig_tables, "pio2": pio2_tables,
         "atan": atan_tables, "trigf": trigf_tables, "atanf": atanf_tables,
         "hyperbolic": hyperbolic_tables, "powf": powf_tables}
for name in sys.argv[1:] or parts:
    parts[name]()
