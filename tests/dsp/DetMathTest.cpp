/*
 * Checks the project's own Exp, Log, Sin and Cos in two ways. A table pairs each function with a
 * long double reference and a range; the sweep evaluates both at the same points, measures the gap
 * with UlpDistance and reports the worst point of each range. The sine and cosine references share
 * one argument reduction. A second test pins exact results and limits that a sweep would not
 * isolate: infinities, NaN, overflow, underflow and subnormals.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "dsp/DetMath.h"
#include "support/UnderValgrind.h"

namespace {

using namespace cadenz::dmath;

// Distance in units in the last place between two finite doubles.
int64_t UlpDistance(double a, double b)
{
    int64_t ia, ib;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    if (ia < 0)
        ia = std::numeric_limits<int64_t>::min() - ia;
    // Negative doubles order backwards as integers. Subtracting from the minimum puts both signs
    // on one rising line, where -0.0 and 0.0 both map to 0 and the smallest negative subnormal to
    // -1.
    if (ib < 0)
        ib = std::numeric_limits<int64_t>::min() - ib;
    return ia > ib ? ia - ib : ib - ia;
}

struct Function {
    const char* name;
    double (*ours)(double);
    double (*reference)(double);
    double from, to;
};

// Extended-precision references rounded once to double.
double RefExp(double x) { return static_cast<double>(std::exp(static_cast<long double>(x))); }
double RefLog(double x) { return static_cast<double>(std::log(static_cast<long double>(x))); }
// The x87 sine loses accuracy far from zero, so the references reduce the
// argument themselves (pi/2 in three parts) and evaluate within pi/4.
long double Reduce(double x, long long& quadrant)
{
    // p1 and p2 carry at most 40 significant bits, so their products with a small k are exact in a
    // 64-bit significand; for |x| up to 100, |k| is at most 64.
    const long double p1 = 0x1.921fb54442p+0L;
    const long double p2 = 0x1.a308d31318p-41L;
    const long double p3 = 0x1.8a2e03707344ap-81L;
    const long double k = std::nearbyint(static_cast<long double>(x) / (p1 + p2));
    // The mask also works for negative k: x = -1.6 gives k = -1 and quadrant 3, so RefSin returns
    // -cos(-0.0292), about -0.9996.
    quadrant = static_cast<long long>(k) & 3;
    return ((static_cast<long double>(x) - k * p1) - k * p2) - k * p3;
}
double RefSin(double x)
{
    long long q;
    const long double r = Reduce(x, q);
    const long double v = q == 0 ? std::sin(r) : q == 1 ? std::cos(r) : q == 2 ? -std::sin(r) : -std::cos(r);
    return static_cast<double>(v);
}
double RefCos(double x)
{
    long long q;
    const long double r = Reduce(x, q);
    const long double v = q == 0 ? std::cos(r) : q == 1 ? -std::sin(r) : q == 2 ? -std::cos(r) : std::sin(r);
    return static_cast<double>(v);
}

// Within one ulp of the correctly rounded value across the ranges the
// designs use and well beyond.
TEST(DetMath, WithinOneUlpOfTheLibrary)
{
    if (UnderValgrind())
        GTEST_SKIP() << "valgrind computes long double in double precision, so the "
                        "references lose their extra bits";
    const Function functions[] = {
        {"Exp", Exp, RefExp, -700.0, 700.0},
        {"Exp", Exp, RefExp, -2.0, 2.0},
        {"Log", Log, RefLog, 1e-300, 1e300},
        {"Log", Log, RefLog, 0.01, 3.0},
        {"Sin", Sin, RefSin, -100.0, 100.0},
        {"Sin", Sin, RefSin, 0.0, 3.2},
        {"Cos", Cos, RefCos, -100.0, 100.0},
        {"Cos", Cos, RefCos, 0.0, 3.2},
    };
    for (const Function& f : functions) {
        const bool geometric = f.from > 0 && f.to / f.from > 1e6;
        const int steps = 20000;
        int64_t worst = 0;
        double worstAt = 0;
        for (int i = 0; i <= steps; ++i) {
            const double u = static_cast<double>(i) / steps;
            const double x = geometric ? f.from * std::pow(f.to / f.from, u)
                                       : f.from + (f.to - f.from) * u;
            const double got = f.ours(x);
            const double want = f.reference(x);
            // Near a zero of sin/cos the relative measure is meaningless.
            const int64_t d = std::fabs(want) < 1e-8 ? (std::fabs(got - want) < 1e-22 ? 0 : 99)
                                                     : UlpDistance(got, want);
            // The 99 from the near-zero branch is no real distance, only a value large enough to
            // fail the limit of 1.
            if (d > worst) {
                worst = d;
                worstAt = x;
            }
        }
        EXPECT_LE(worst, 1) << f.name << " at " << worstAt;
    }
}

TEST(DetMath, SpecialValues)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Exp(0.0), 1.0);
    EXPECT_EQ(Exp(-inf), 0.0);
    EXPECT_EQ(Exp(inf), inf);
    EXPECT_EQ(Exp(1000.0), inf);
    EXPECT_EQ(Exp(-1000.0), 0.0);
    EXPECT_GT(Exp(-740.0), 0.0);  // subnormal result
    // The result is only about 85 of the smallest subnormal steps, so one step off would be over 1
    // percent: this tolerance demands the identical value.
    EXPECT_NEAR(Exp(-740.0) / std::exp(-740.0), 1.0, 1e-9);
    EXPECT_TRUE(std::isnan(Exp(std::nan(""))));

    EXPECT_EQ(Log(1.0), 0.0);
    EXPECT_EQ(Log(0.0), -inf);
    EXPECT_EQ(Log(inf), inf);
    EXPECT_TRUE(std::isnan(Log(-1.0)));
    // The argument is the smallest subnormal, 2^-1074, whose exponent field is zero; its logarithm
    // is about -744.44.
    EXPECT_DOUBLE_EQ(Log(4.9e-324), std::log(4.9e-324));
    EXPECT_DOUBLE_EQ(Log(0.5), -0.6931471805599453);

    EXPECT_EQ(Sin(0.0), 0.0);
    EXPECT_EQ(Cos(0.0), 1.0);
    EXPECT_TRUE(std::isnan(Sin(inf)));
    EXPECT_TRUE(std::isnan(Cos(std::nan(""))));
    // Far outside the swept ranges: the reduction has to remove about 636620 quarter turns.
    EXPECT_DOUBLE_EQ(Sin(1e6), std::sin(1e6));
    EXPECT_DOUBLE_EQ(Cos(1e6), std::cos(1e6));
}

}  // namespace
