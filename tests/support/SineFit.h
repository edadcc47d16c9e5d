#pragma once

#include <cstddef>
#include <span>
#include <vector>

namespace zarquin::test
{

/**
    Least-squares fit of DC plus one sine and cosine pair per frequency to a
    stretch of samples: the amplitude of each frequency and the RMS of what
    the fit leaves (distortion and noise).
*/
struct SineFit
{
    std::vector<double> amplitudes;     ///< one per frequency, in the order given
    double residualRms = 0.0;

    /** Fits samples [from, from + count); frequencies in radians per sample. */
    static SineFit of (std::span<const float> samples, std::size_t from, std::size_t count, std::span<const double> omegas);

    /** THD+N of the first frequency in dB: the residual's RMS relative to that tone's RMS. */
    double thdPlusNoiseDb() const;
};

} // namespace zarquin::test
