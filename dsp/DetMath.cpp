/*
 * Computes exponential, logarithm, sine and cosine from plain double arithmetic and bit patterns,
 * with no call to the maths library. Each public function settles special arguments first, reduces
 * the rest to a short interval, evaluates a fixed polynomial there and then puts back the power of
 * two or the quadrant. Reductions carry a small second part beside the main value, so rounding
 * lost in one step is added back in a later one. That works only if the compiler keeps the written
 * order of operations. No state is shared between calls.
 */
#include "dsp/DetMath.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace cadenz::dmath {
namespace {

uint64_t Bits(double x)
{
    uint64_t u;
    std::memcpy(&u, &x, sizeof u);
    return u;
}

double FromBits(uint64_t u)
{
    double x;
    std::memcpy(&x, &u, sizeof x);
    return x;
}

// The biased exponent with the sign masked off: 0 for zeros and subnormals, 1023 for 1.0, 0x7ff
// for infinities and NaN.
int Exponent(double x)
{
    return static_cast<int>((Bits(x) >> 52) & 0x7ff);
}

// x * 2^k, exact while the result is a normal number.
double Scale(double x, int k)
{
    // The factor's exponent field 1023 + k must stay within 1..2046. With k = 1024 it would be
    // 2047, the pattern of infinity, so 1000 is taken off first and 24 is left.
    while (k > 1000) {
        x *= FromBits(uint64_t(1023 + 1000) << 52);
        k -= 1000;
    }
    while (k < -1000) {
        x *= FromBits(uint64_t(1023 - 1000) << 52);
        k += 1000;
    }
    return x * FromBits(uint64_t(1023 + k) << 52);
}

// Round to nearest integer (ties to even) for |x| < 2^51.
double RoundNearest(double x)
{
    // At this size neighbouring doubles lie 1 apart, so the addition rounds the fraction away and
    // the subtraction gives back the integer: 2.5 becomes 2. The half above 2^52 keeps the sum in
    // that range for negative x too.
    const double shifter = 6755399441055744.0;  // 1.5 * 2^52
    return (x + shifter) - shifter;
}

// ln 2 in two parts: the high one ends in zero bits, so its product with any exponent k used here
// is exact.
constexpr double kLn2Hi = 6.93147180369123816490e-01;
constexpr double kLn2Lo = 1.90821492927058770002e-10;

// Remainder of x modulo pi/2 as hi + lo, returning the quadrant.
int ReducePiOver2(double x, double& hi, double& lo)
{
    constexpr double invPio2 = 6.36619772367581382433e-01;
    constexpr double pio2_1 = 1.57079632673412561417e+00;
    constexpr double pio2_1t = 6.07710050650619224932e-11;
    constexpr double pio2_2 = 6.07710050630396597660e-11;
    constexpr double pio2_2t = 2.02226624879595063368e-21;
    constexpr double pio2_3 = 2.02226624871116645580e-21;
    constexpr double pio2_3t = 8.47842766036889956997e-32;

    const double fn = RoundNearest(x * invPio2);
    double r = x - fn * pio2_1;
    double w = fn * pio2_1t;
    hi = r - w;
    const int ex = Exponent(x);
    // A large drop in exponent means x lies close to a multiple of pi/2 and leading bits
    // cancelled, so the next part of pi/2 is brought in to refill hi.
    if (ex - Exponent(hi) > 16) {
        double t = r;
        w = fn * pio2_2;
        r = t - w;
        w = fn * pio2_2t - ((t - r) - w);
        hi = r - w;
        if (ex - Exponent(hi) > 49) {
            t = r;
            w = fn * pio2_3;
            r = t - w;
            w = fn * pio2_3t - ((t - r) - w);
            hi = r - w;
        }
    }
    lo = (r - hi) - w;
    // The mask gives the quadrant modulo 4 for negative counts as well: fn = -1 yields 3.
    return static_cast<int>(static_cast<int64_t>(fn) & 3);
}

// sin(x + y) on [-pi/4, pi/4], y the tail of x.
double KernelSin(double x, double y)
{
    constexpr double S1 = -1.66666666666666324348e-01;
    constexpr double S2 = 8.33333333332248946124e-03;
    constexpr double S3 = -1.98412698298579493134e-04;
    constexpr double S4 = 2.75573137070700676789e-06;
    constexpr double S5 = -2.50507602534068634195e-08;
    constexpr double S6 = 1.58969099521155010221e-10;
    const double z = x * x;
    const double v = z * x;
    const double r = S2 + z * (S3 + z * (S4 + z * (S5 + z * S6)));
    // The tail enters to first order as y * (1 - z / 2), close to y * cos(x).
    return x - ((z * (0.5 * y - v * r) - y) - v * S1);
}

// cos(x + y) on [-pi/4, pi/4].
double KernelCos(double x, double y)
{
    constexpr double C1 = 4.16666666666666019037e-02;
    constexpr double C2 = -1.38888888888741095749e-03;
    constexpr double C3 = 2.48015872894767294178e-05;
    constexpr double C4 = -2.75573143513906633035e-07;
    constexpr double C5 = 2.08757232129817482790e-09;
    constexpr double C6 = -1.13596475577881948265e-11;
    const double z = x * x;
    double w = z * z;
    const double r = z * (C1 + z * (C2 + z * C3)) + w * w * (C4 + z * (C5 + z * C6));
    const double hz = 0.5 * z;
    w = 1.0 - hz;
    // (1.0 - w) - hz recovers what rounding 1 - hz lost; x * y is the first-order effect of the
    // tail.
    return w + (((1.0 - w) - hz) + (z * r - x * y));
}

bool Finite(double x)
{
    return Exponent(x) != 0x7ff;
}

// Beyond this the quadrant count no longer fits the rounding trick; such
// arguments never occur in the designs and get NaN.
constexpr double kMaxTrigArgument = 1.0e15;

}  // namespace

// Writes x as k * ln 2 + r with r at most about half of ln 2 in size, and scales exp(r) by 2^k.
// For x = 1, k is 1, r is 0.3069, exp(r) is 1.3591 and the result 2.7183.
double Exp(double x)
{
    constexpr double invLn2 = 1.44269504088896338700e+00;
    constexpr double P1 = 1.66666666666666019037e-01;
    constexpr double P2 = -2.77777777770155933842e-03;
    constexpr double P3 = 6.61375632143793436117e-05;
    constexpr double P4 = -1.65339022054652515390e-06;
    constexpr double P5 = 4.13813679705723846039e-08;

    if (x != x)
        return x;
    // These two limits also bound k, which keeps the cast to int and the scaling in range.
    if (x > 709.782712893383973096)
        return std::numeric_limits<double>::infinity();
    if (x < -745.13321910194110842)
        return 0.0;

    const double ax = x < 0 ? -x : x;
    double hi = x;
    double lo = 0.0;
    int k = 0;
    if (ax > 0.5 * 0.6931471805599453) {
        k = static_cast<int>(RoundNearest(x * invLn2));
        hi = x - k * kLn2Hi;
        lo = k * kLn2Lo;
        x = hi - lo;
    } else if (ax < 3.7252902984e-09) {
        return 1.0 + x;
    }
    const double t = x * x;
    const double c = x - t * (P1 + t * (P2 + t * (P3 + t * (P4 + t * P5))));
    if (k == 0)
        return 1.0 - ((x * c) / (c - 2.0) - x);
    const double y = 1.0 - ((lo - (x * c) / (2.0 - c)) - hi);
    if (k < -1021) {
        // Keep the intermediate normal; one rounding into the subnormals.
        return Scale(y, k + 54) * FromBits(uint64_t(1023 - 54) << 52);
    }
    return Scale(y, k);
}

double Log(double x)
{
    constexpr double Lg1 = 6.666666666666735130e-01;
    constexpr double Lg2 = 3.999999999940941908e-01;
    constexpr double Lg3 = 2.857142874366239149e-01;
    constexpr double Lg4 = 2.222219843214978396e-01;
    constexpr double Lg5 = 1.818357216161805012e-01;
    constexpr double Lg6 = 1.531383769920937332e-01;
    constexpr double Lg7 = 1.479819860511658591e-01;
    constexpr double sqrt2 = 1.41421356237309504880;

    if (x != x)
        return x;
    if (x < 0.0)
        return std::numeric_limits<double>::quiet_NaN();
    if (x == 0.0)
        return -std::numeric_limits<double>::infinity();
    if (!Finite(x))
        return x;

    int k = 0;
    // A subnormal has no implicit leading bit, so it is multiplied by 2^54 to become normal and k
    // starts at -54 to make up for it.
    if (Exponent(x) == 0) {
        x *= FromBits(uint64_t(1023 + 54) << 52);
        k = -54;
    }
    const uint64_t u = Bits(x);
    k += static_cast<int>((u >> 52) & 0x7ff) - 1023;
    double m = FromBits((u & 0x000fffffffffffffULL) | (uint64_t(1023) << 52));
    // Centres m around 1. For x = 0.99, m = 1.98 and k = -1 become 0.99 and 0, so no large terms
    // cancel near 1.
    if (m > sqrt2) {
        m *= 0.5;
        ++k;
    }
    const double f = m - 1.0;
    const double dk = k;
    if (f == 0.0)
        return dk * kLn2Hi + dk * kLn2Lo;
    const double hfsq = 0.5 * f * f;
    // With this s, log(1 + f) is a series in odd powers of s, so the polynomials need only z = s *
    // s.
    const double s = f / (2.0 + f);
    const double z = s * s;
    const double w = z * z;
    const double t1 = w * (Lg2 + w * (Lg4 + w * Lg6));
    const double t2 = z * (Lg1 + w * (Lg3 + w * (Lg5 + w * Lg7)));
    const double r = t2 + t1;
    return dk * kLn2Hi - ((hfsq - (s * (hfsq + r) + dk * kLn2Lo)) - f);
}

double Sin(double x)
{
    const double ax = x < 0 ? -x : x;
    // Tiny arguments come back unchanged, which also keeps the sign of -0.0.
    if (ax <= 0.7853981633974483)
        return ax < 7.450580596923828e-09 ? x : KernelSin(x, 0.0);
    if (!Finite(x) || ax > kMaxTrigArgument)
        return std::numeric_limits<double>::quiet_NaN();
    double hi, lo;
    // Sin(2) has quadrant 1 and hi = 0.4292, so it is the cosine of that, 0.9093.
    switch (ReducePiOver2(x, hi, lo)) {
    case 0: return KernelSin(hi, lo);
    case 1: return KernelCos(hi, lo);
    case 2: return -KernelSin(hi, lo);
    default: return -KernelCos(hi, lo);
    }
}

double Cos(double x)
{
    const double ax = x < 0 ? -x : x;
    if (ax <= 0.7853981633974483)
        return ax < 7.450580596923828e-09 ? 1.0 : KernelCos(x, 0.0);
    if (!Finite(x) || ax > kMaxTrigArgument)
        return std::numeric_limits<double>::quiet_NaN();
    double hi, lo;
    // The same reduction a quarter turn on: Cos(2) is -sin(0.4292), or -0.4161.
    switch (ReducePiOver2(x, hi, lo)) {
    case 0: return KernelCos(hi, lo);
    case 1: return -KernelSin(hi, lo);
    case 2: return -KernelCos(hi, lo);
    default: return KernelSin(hi, lo);
    }
}

}  // namespace cadenz::dmath
