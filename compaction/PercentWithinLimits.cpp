#include "compaction/PercentWithinLimits.h"

#include <algorithm>
#include <cmath>

namespace {

// The continued fraction of the incomplete beta function, evaluated by the
// modified Lentz method; converges fast for x < (a + 1) / (a + b + 2).
double BetaFraction(double x, double a, double b) {
    constexpr double Tiny = 1e-300;
    constexpr double Epsilon = 1e-15;
    // Keeps a denominator of the recurrence away from zero.
    const auto away = [](double v) { return std::fabs(v) < Tiny ? Tiny : v; };
    const double qab = a + b;
    const double qap = a + 1.0;
    const double qam = a - 1.0;
    double c = 1.0;
    double d = 1.0 / away(1.0 - qab * x / qap);
    double h = d;
    // One step of the fraction with the coefficient aa; its factor to h.
    const auto step = [&](double aa) {
        d = 1.0 / away(1.0 + aa * d);
        c = away(1.0 + aa / c);
        return d * c;
    };
    for (int m = 1; m <= 300; ++m) {
        const double m2 = 2.0 * m;
        h *= step(m * (b - m) * x / ((qam + m2) * (a + m2)));
        const double last = step(-(a + m) * (qab + m) * x / ((a + m2) * (qap + m2)));
        h *= last;
        if (std::fabs(last - 1.0) < Epsilon)
            break;
    }
    return h;
}

}  // namespace

double RegularizedIncompleteBeta(double x, double a, double b) {
    if (x <= 0.0)
        return 0.0;
    if (x >= 1.0)
        return 1.0;
    const double front =
        std::exp(std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x));
    // The fraction on the side where it converges; the symmetry
    // I_x(a, b) = 1 - I_(1-x)(b, a) gives the other.
    if (x < (a + 1.0) / (a + b + 2.0))
        return front * BetaFraction(x, a, b) / a;
    return 1.0 - front * BetaFraction(1.0 - x, b, a) / b;
}

double PercentWithinLimit(int n, double q) {
    const double a = (n - 2) / 2.0;
    const double w = std::clamp((1.0 + q * std::sqrt(static_cast<double>(n)) / (n - 1)) / 2.0, 0.0, 1.0);
    return 100.0 * RegularizedIncompleteBeta(w, a, a);
}
