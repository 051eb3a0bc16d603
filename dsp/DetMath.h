// exp, log, sin and cos in plain double arithmetic (argument reduction and
// polynomials, under 1 ulp), so that every build derives the analysis
// constants and filter designs from the same bits whatever its maths library.
#pragma once

namespace cadenz::dmath {

double Exp(double x);
double Log(double x);
double Sin(double x);
double Cos(double x);

}  // namespace cadenz::dmath
