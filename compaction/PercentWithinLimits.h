#pragma once

// The regularised incomplete beta function I_x(a, b), for 0 <= x <= 1 and
// a, b > 0 (a continued fraction, good to about 1e-12).
double RegularizedIncompleteBeta(double x, double a, double b);

// The percent of a lot within one limit, estimated from n >= 3 samples and
// the quality index Q (Q_L = (mean - LSL) / s, or Q_U = (USL - mean) / s):
// PWL = 100 * I_w(a, a), a = (n - 2) / 2, w = clamp((1 + Q * sqrt(n) / (n - 1)) / 2, 0, 1).
// With both limits the lot's PWL is P_L + P_U - 100.
double PercentWithinLimit(int n, double q);
