// sin and cos for the page, in place of the C library's: the program's path lengths (400 to 500
// pixel units) take the library's own medium-range argument reduction, written here so that its
// remainder stays in locals rather than on the WebAssembly stack, and done once for a sin(x) and
// the cos(x) that follows it. The results are the library's (musl's) bit for bit: the same
// operations in the same order, built without contraction; every other argument takes the
// library's own reduction, as its sin and cos do. The page runs on one thread, so one remembered
// reduction needs no lock.
//
// The reduction and the kernels are musl's, from FreeBSD's msun (e_rem_pio2.c, k_sin.c, k_cos.c):
// ====================================================
// Copyright (C) 1993 by Sun Microsystems, Inc. All rights reserved.
//
// Developed at SunSoft, a Sun Microsystems, Inc. business.
// Permission to use, copy, modify, and distribute this
// software is freely granted, provided that this notice
// is preserved.
// ====================================================
// Optimized by Bruce D. Evans.
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

// The names these take: the library's own in the page; others where a check compares them with
// the library's.
#ifndef PAGE_SIN
#define PAGE_SIN sin
#define PAGE_COS cos
#endif

// The C library's own, for the arguments the medium reduction does not take.
extern "C" int    __rem_pio2(double x, double* y);
extern "C" double __sin(double x, double y, int iy);
extern "C" double __cos(double x, double y);

namespace {

constexpr double toint   = 1.5 / DBL_EPSILON;
constexpr double pio4    = 0x1.921fb54442d18p-1;
constexpr double invpio2 = 6.36619772367581382433e-01;
constexpr double pio2_1  = 1.57079632673412561417e+00;
constexpr double pio2_1t = 6.07710050650619224932e-11;
constexpr double pio2_2  = 6.07710050630396597660e-11;
constexpr double pio2_2t = 2.02226624879595063154e-21;
constexpr double pio2_3  = 2.02226624871116645580e-21;
constexpr double pio2_3t = 8.47842766036889956997e-32;

constexpr double S1 = -1.66666666666666324348e-01;
constexpr double S2 = 8.33333333332248946124e-03;
constexpr double S3 = -1.98412698298579493134e-04;
constexpr double S4 = 2.75573137070700676789e-06;
constexpr double S5 = -2.50507602534068634195e-08;
constexpr double S6 = 1.58969099521155010221e-10;

constexpr double C1 = 4.16666666666666019037e-02;
constexpr double C2 = -1.38888888888741095749e-03;
constexpr double C3 = 2.48015872894767294178e-05;
constexpr double C4 = -2.75573143513906633035e-07;
constexpr double C5 = 2.08757232129817482790e-09;
constexpr double C6 = -1.13596475577881948265e-11;

std::uint64_t bits(double x) {
    std::uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

// The kernels on [-pi/4, pi/4], x + y the reduced argument (musl's __sin with iy = 1, __cos).
double kernel_sin(double x, double y) {
    const double z = x * x;
    const double w = z * z;
    const double r = S2 + z * (S3 + z * S4) + z * w * (S5 + z * S6);
    const double v = z * x;
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

double kernel_cos(double x, double y) {
    const double z  = x * x;
    double       w  = z * z;
    const double r  = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    const double hz = 0.5 * z;
    w               = 1.0 - hz;
    return w + (((1.0 - w) - hz) + (z * r - x * y));
}

// The last argument reduced in the medium range, and its sine and cosine; NaN equals nothing.
double last_x = std::numeric_limits<double>::quiet_NaN();
double last_sin;
double last_cos;

// 9pi/4 < |x| < 2^20 pi/2: the library's medium reduction, then both kernels.
bool medium(double x) {
    const auto ix = static_cast<std::uint32_t>(bits(x) >> 32) & 0x7fffffffU;
    if (ix <= 0x401c463bU || ix >= 0x413921fbU) return false;
    double fn = x * invpio2 + toint - toint;
    auto   n  = static_cast<std::int32_t>(fn);
    double r  = x - fn * pio2_1;
    double w  = fn * pio2_1t;
    if (r - w < -pio4) {
        n--;
        fn--;
        r = x - fn * pio2_1;
        w = fn * pio2_1t;
    } else if (r - w > pio4) {
        n++;
        fn++;
        r = x - fn * pio2_1;
        w = fn * pio2_1t;
    }
    double    y0 = r - w;
    const int ex = static_cast<int>(ix >> 20);
    int       ey = static_cast<int>(bits(y0) >> 52 & 0x7ff);
    if (ex - ey > 16) {
        double t = r;
        w        = fn * pio2_2;
        r        = t - w;
        w        = fn * pio2_2t - ((t - r) - w);
        y0       = r - w;
        ey       = static_cast<int>(bits(y0) >> 52 & 0x7ff);
        if (ex - ey > 49) {
            t  = r;
            w  = fn * pio2_3;
            r  = t - w;
            w  = fn * pio2_3t - ((t - r) - w);
            y0 = r - w;
        }
    }
    const double y1 = (r - y0) - w;
    const double s  = kernel_sin(y0, y1);
    const double c  = kernel_cos(y0, y1);
    switch (n & 3) {
        case 0:
            last_sin = s;
            last_cos = c;
            break;
        case 1:
            last_sin = c;
            last_cos = -s;
            break;
        case 2:
            last_sin = -s;
            last_cos = -c;
            break;
        default:
            last_sin = -c;
            last_cos = s;
            break;
    }
    last_x = x;
    return true;
}

}  // namespace

// The library's sin and cos (sin.c, cos.c) for every argument outside the medium range.
extern "C" double PAGE_SIN(double x) {
    if (x == last_x || medium(x)) return last_sin;
    const auto ix = static_cast<std::uint32_t>(bits(x) >> 32) & 0x7fffffffU;
    // WebAssembly keeps no floating-point flags: the library's raising of them has no effect.
    if (ix <= 0x3fe921fbU) return ix < 0x3e500000U ? x : __sin(x, 0.0, 0);
    if (ix >= 0x7ff00000U) return x - x;
    double     y[2];
    const auto n = static_cast<unsigned>(__rem_pio2(x, y));
    switch (n & 3) {
        case 0:
            return __sin(y[0], y[1], 1);
        case 1:
            return __cos(y[0], y[1]);
        case 2:
            return -__sin(y[0], y[1], 1);
        default:
            return -__cos(y[0], y[1]);
    }
}

extern "C" double PAGE_COS(double x) {
    if (x == last_x || medium(x)) return last_cos;
    const auto ix = static_cast<std::uint32_t>(bits(x) >> 32) & 0x7fffffffU;
    if (ix <= 0x3fe921fbU) return ix < 0x3e46a09eU ? 1.0 : __cos(x, 0);
    if (ix >= 0x7ff00000U) return x - x;
    double     y[2];
    const auto n = static_cast<unsigned>(__rem_pio2(x, y));
    switch (n & 3) {
        case 0:
            return __cos(y[0], y[1]);
        case 1:
            return -__sin(y[0], y[1], 1);
        case 2:
            return -__cos(y[0], y[1]);
        default:
            return __sin(y[0], y[1], 1);
    }
}
