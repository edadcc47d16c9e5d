/*
 * Fits a constant and a set of sinusoids to samples by solving the normal equations of linear
 * least squares. One pass over the stretch sums the products of each basis row, elimination turns
 * the sums into coefficients, and a second pass measures what the model leaves over. The
 * distortion figure is then taken from that residual and the first amplitude.
 */
#include "support/SineFit.h"

#include <cmath>
#include <stdexcept>

namespace zarquin::test
{

SineFit SineFit::of (std::span<const float> y, std::size_t from, std::size_t count, std::span<const double> omegas)
{
    // The subtraction comes after the test of from, so it cannot wrap, and from + count below
    // stays within the samples.
    if (from > y.size() || count > y.size() - from || count == 0 || omegas.empty())
        throw std::invalid_argument ("sine fit: stretch outside the samples");

    // Two frequencies give m = 5: column 0 for DC, 1 and 2 for the first sine and cosine, 3 and 4
    // for the second.
    const std::size_t m = 1 + 2 * omegas.size();
    std::vector<double> ata (m * m, 0.0), aty (m, 0.0), row (m);
    const auto basis = [&] (std::size_t n)
    {
        row[0] = 1.0;
        for (std::size_t f = 0; f < omegas.size(); ++f)
        {
            row[1 + 2 * f] = std::sin (omegas[f] * static_cast<double> (n));
            row[2 + 2 * f] = std::cos (omegas[f] * static_cast<double> (n));
        }
    };
    for (std::size_t n = from; n < from + count; ++n)
    {
        basis (n);
        for (std::size_t a = 0; a < m; ++a)
        {
            aty[a] += row[a] * y[n];
            for (std::size_t b = 0; b < m; ++b)
                ata[a * m + b] += row[a] * row[b];
        }
    }
    // Gaussian elimination with partial pivoting.
    std::vector<double> x = aty;
    for (std::size_t c = 0; c < m; ++c)
    {
        std::size_t p = c;
        for (std::size_t r = c + 1; r < m; ++r)
            if (std::abs (ata[r * m + c]) > std::abs (ata[p * m + c]))
                p = r;
        for (std::size_t k = 0; k < m; ++k)
            std::swap (ata[c * m + k], ata[p * m + k]);
        std::swap (x[c], x[p]);
        // Clears the column above the pivot as well as below it, so no back substitution is needed
        // and one division per row finishes the solution.
        for (std::size_t r = 0; r < m; ++r)
        {
            if (r == c)
                continue;
            const double factor = ata[r * m + c] / ata[c * m + c];
            for (std::size_t k = 0; k < m; ++k)
                ata[r * m + k] -= factor * ata[c * m + k];
            x[r] -= factor * x[c];
        }
    }
    for (std::size_t c = 0; c < m; ++c)
        x[c] /= ata[c * m + c];

    SineFit fit;
    // The hypotenuse makes the amplitude independent of phase: coefficients 3 and 4 give 5.
    for (std::size_t f = 0; f < omegas.size(); ++f)
        fit.amplitudes.push_back (std::hypot (x[1 + 2 * f], x[2 + 2 * f]));
    double sumSquares = 0.0;
    for (std::size_t n = from; n < from + count; ++n)
    {
        basis (n);
        double model = 0.0;
        for (std::size_t a = 0; a < m; ++a)
            model += row[a] * x[a];
        sumSquares += (y[n] - model) * (y[n] - model);
    }
    fit.residualRms = std::sqrt (sumSquares / static_cast<double> (count));
    return fit;
}

double SineFit::thdPlusNoiseDb() const
{
    // A sine of amplitude 1 has an RMS of 0.7071, so a residual of 0.007071 is a ratio of 0.01, or
    // -40 dB.
    return 20.0 * std::log10 (residualRms / (amplitudes.at (0) / std::sqrt (2.0)));
}

} // namespace zarquin::test
