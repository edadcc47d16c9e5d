#include "engine/Resampler.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

namespace zarquin
{
namespace
{
    // Dot product of a paired row (interpolated toward the next row by t) with interleaved frames, oldest first.
    // Eight independent sums (even lanes left, odd lanes right) so the loop vectorises.
    void filterFrame (const float* row0, float t, const float* frames, int length, float& left, float& right) noexcept
    {
        const float* row1 = row0 + length;
        float sums[8] = {};
        int k = 0;
        for (; k + 8 <= length; k += 8)
            for (int u = 0; u < 8; ++u)
                sums[u] += (row0[k + u] + (row1[k + u] - row0[k + u]) * t) * frames[k + u];
        for (; k < length; k += 2)
        {
            sums[0] += (row0[k] + (row1[k] - row0[k]) * t) * frames[k];
            sums[1] += (row0[k + 1] + (row1[k + 1] - row0[k + 1]) * t) * frames[k + 1];
        }
        left = (sums[0] + sums[4]) + (sums[2] + sums[6]);
        right = (sums[1] + sums[5]) + (sums[3] + sums[7]);
    }

    [[noreturn]] void rejectRatio() { throw std::invalid_argument ("SRC ratio"); }

    bool isRatioAccepted (double ratio) noexcept { return std::isfinite (ratio) && ratio > 0.0 && ratio <= Resampler::maxRatio; }

    // The 4-term Blackman-Harris window, centred: u runs from -1 to 1.
    double blackmanHarris (double u) noexcept
    {
        constexpr double pi = std::numbers::pi;
        return 0.35875 + 0.48829 * std::cos (pi * u) + 0.14128 * std::cos (2.0 * pi * u) + 0.01168 * std::cos (3.0 * pi * u);
    }

    // Low-pass at 0.9 of the lower Nyquist frequency, 256 sub-samples per input sample, scaled by 1/256.
    double prototypeSinc (double x, double scale) noexcept
    {
        if (std::abs (x) < 1e-12)
            return 0.003515625 / scale;
        return std::sin (0.9 * std::numbers::pi * x / scale) * 0.0012433979929054324 / x;
    }
}

Resampler::FilterSize Resampler::filterSize (double ratio)
{
    if (! isRatioAccepted (ratio))
        rejectRatio();

    FilterSize s;
    s.scale = std::max (1.003 * ratio, 1.0);
    s.halfWidth = static_cast<int> (std::ceil (48.0 * s.scale));
    s.taps = 3 * s.halfWidth + 1;
    s.transformSize = 2;
    while (s.transformSize < s.taps * 1024)
        s.transformSize *= 2;
    return s;
}

void Resampler::fft (std::span<double> re, std::span<double> im, bool inverse)
{
    const std::size_t n = re.size();
    if (im.size() != n || n == 0 || (n & (n - 1)) != 0)
        throw std::invalid_argument ("fft size");

    for (std::size_t i = 1, j = 0; i < n; ++i)
    {
        std::size_t bit = n >> 1;
        for (; (j & bit) != 0; bit >>= 1)
            j ^= bit;
        j |= bit;
        if (i < j)
        {
            std::swap (re[i], re[j]);
            std::swap (im[i], im[j]);
        }
    }

    // Twiddles of the largest stage, computed directly (not by recurrence) to keep the transform accurate.
    const double sign = inverse ? 1.0 : -1.0;
    std::vector<double> cosTable (n / 2), sinTable (n / 2);
    for (std::size_t k = 0; k < n / 2; ++k)
    {
        const double angle = 2.0 * std::numbers::pi * static_cast<double> (k) / static_cast<double> (n);
        cosTable[k] = std::cos (angle);
        sinTable[k] = sign * std::sin (angle);
    }

    for (std::size_t length = 2; length <= n; length <<= 1)
    {
        const std::size_t half = length / 2;
        const std::size_t stride = n / length;
        for (std::size_t start = 0; start < n; start += length)
        {
            for (std::size_t k = 0; k < half; ++k)
            {
                const double wr = cosTable[k * stride];
                const double wi = sinTable[k * stride];
                const std::size_t a = start + k;
                const std::size_t b = a + half;
                const double tr = re[b] * wr - im[b] * wi;
                const double ti = re[b] * wi + im[b] * wr;
                re[b] = re[a] - tr;
                im[b] = im[a] - ti;
                re[a] += tr;
                im[a] += ti;
            }
        }
    }
}

Resampler::Filter Resampler::designFilter (double ratio)
{
    const FilterSize size = filterSize (ratio);
    const int h = size.halfWidth;
    const auto n = static_cast<std::size_t> (size.transformSize);

    std::vector<double> re (n, 0.0), im (n, 0.0);
    for (int i = 0; i <= 512 * h; ++i)
    {
        const double x = static_cast<double> (i) / 256.0 - static_cast<double> (h);
        re[static_cast<std::size_t> (i)] = prototypeSinc (x, size.scale) * blackmanHarris (x / static_cast<double> (h));
    }

    // Minimum phase by the real cepstrum.
    fft (re, im, false);
    for (std::size_t k = 0; k < n; ++k)
    {
        re[k] = std::log (std::max (std::sqrt (re[k] * re[k] + im[k] * im[k]), 1e-12));
        im[k] = 0.0;
    }
    fft (re, im, true);
    const double invN = 1.0 / static_cast<double> (n);
    for (std::size_t k = 0; k < n; ++k)
    {
        const double fold = (k == 0 || k == n / 2) ? 1.0 : (k < n / 2 ? 2.0 : 0.0);
        re[k] *= fold * invN;
        im[k] = 0.0;
    }
    fft (re, im, false);
    for (std::size_t k = 0; k < n; ++k)
    {
        const double magnitude = std::exp (re[k]);
        const double phase = im[k];
        re[k] = magnitude * std::cos (phase);
        im[k] = magnitude * std::sin (phase);
    }
    fft (re, im, true);

    Filter f;
    f.ratio = ratio;
    f.size = size;
    const auto taps = static_cast<std::size_t> (size.taps);
    f.table.resize (static_cast<std::size_t> (phaseRows) * taps);
    for (std::size_t r = 0; r < static_cast<std::size_t> (phaseRows); ++r)
    {
        float* row = f.table.data() + r * taps;
        double sum = 0.0;
        for (std::size_t j = 0; j < taps; ++j)
        {
            row[j] = static_cast<float> (re[256 * j + r] * 256.0 * invN);
            sum += row[j];
        }
        // Unity gain at DC for every phase.
        const auto reciprocal = static_cast<float> (1.0 / sum);
        for (std::size_t j = 0; j < taps; ++j)
            row[j] *= reciprocal;
    }
    return f;
}

std::vector<float> Resampler::makePairedTable (const Filter& f)
{
    const auto taps = static_cast<std::size_t> (f.size.taps);
    std::vector<float> paired (static_cast<std::size_t> (phaseRows) * 2 * taps);
    for (std::size_t r = 0; r < static_cast<std::size_t> (phaseRows); ++r)
    {
        const float* row = f.row (static_cast<int> (r));
        float* out = paired.data() + r * 2 * taps;
        for (std::size_t m = 0; m < taps; ++m)
            out[2 * m] = out[2 * m + 1] = row[taps - 1 - m];
    }
    return paired;
}

namespace
{
    double checkedStep (double engineRate, double hostRate)
    {
        if (! std::isfinite (engineRate) || ! std::isfinite (hostRate) || engineRate <= 0.0 || hostRate <= 0.0)
            rejectRatio();
        const double step = engineRate / hostRate;
        if (! isRatioAccepted (step))
            rejectRatio();
        return step;
    }
}

int Resampler::renderFramesFor (double engineRate, double hostRate)
{
    const double step = checkedStep (engineRate, hostRate);
    return static_cast<int> (std::ceil (step * blockSize)) + 4;
}

void Resampler::prepare (double engineRate, double hostRate, int maxBlock)
{
    // Everything is checked and computed into locals first; members change only once nothing can fail.
    double newStep = checkedStep (engineRate, hostRate);
    if (maxBlock < 1 || maxBlock > maxRenderFrames)
        throw std::invalid_argument ("SRC block size");

    const bool passThrough = std::abs (newStep - 1.0) < 1e-9;
    Filter newFilter;
    const bool reuse = ! passThrough && hasFilter && filter.ratio == newStep;
    if (passThrough)
        newStep = 1.0;
    else if (! reuse)
        newFilter = designFilter (newStep);

    std::vector<float> newPaired;
    if (! passThrough && ! reuse)
        newPaired = makePairedTable (newFilter);

    const int newKeep = passThrough ? 0 : (reuse ? filter.size.taps : newFilter.size.taps) - 1;
    // Room for a whole pull on top of what a block can leave behind (keep plus up to three frames).
    const auto frames = static_cast<std::size_t> (maxBlock) + static_cast<std::size_t> (newKeep) + 4;
    std::vector<float> newHistory (2 * frames, 0.0f);
    std::vector<float> newLeft (static_cast<std::size_t> (maxBlock), 0.0f);
    std::vector<float> newRight (static_cast<std::size_t> (maxBlock), 0.0f);

    if (passThrough)
    {
        hasFilter = false;
        filter = Filter {};
        pairedTable = {};
    }
    else if (! reuse)
    {
        filter = std::move (newFilter);
        pairedTable = std::move (newPaired);
        hasFilter = true;
    }
    step = newStep;
    keep = newKeep;
    history = std::move (newHistory);
    heldFrames = newKeep;
    position = static_cast<double> (newKeep);
    renderLeft = std::move (newLeft);
    renderRight = std::move (newRight);
    prepared = true;
}

void Resampler::append (float left, float right) noexcept
{
    if (static_cast<std::size_t> (heldFrames) * 2 + 2 > history.size())
        return;
    history[static_cast<std::size_t> (heldFrames) * 2] = left;
    history[static_cast<std::size_t> (heldFrames) * 2 + 1] = right;
    ++heldFrames;
}

void Resampler::render (Source source, float* left, float* right, int count) noexcept
{
    if (! prepared || left == nullptr)
        return;
    for (int done = 0; done < count;)
    {
        const int n = std::min (count - done, blockSize);
        renderBlock (source, left + done, right != nullptr ? right + done : nullptr, n);
        done += n;
    }
}

void Resampler::renderBlock (Source& source, float* left, float* right, int n) noexcept
{
    const auto needed = static_cast<int64_t> (static_cast<double> (n - 1) * step + position) + 2;
    const auto storageFrames = static_cast<int64_t> (history.size() / 2);
    const int64_t wanted = std::min ({ needed - heldFrames,
                                       static_cast<int64_t> (renderLeft.size()),
                                       storageFrames - heldFrames });
    if (wanted > 0)
    {
        const auto frames = static_cast<int> (wanted);
        source (renderLeft.data(), renderRight.data(), frames);
        for (int k = 0; k < frames; ++k)
            append (renderLeft[static_cast<std::size_t> (k)], renderRight[static_cast<std::size_t> (k)]);
    }

    const float* frames = history.data();
    for (int k = 0; k < n; ++k)
    {
        const auto i = static_cast<int64_t> (position);
        float outLeft = 0.0f;
        float outRight = 0.0f;
        if (i < heldFrames)
        {
            if (hasFilter)
            {
                const double p = (position - static_cast<double> (i)) * 256.0;
                const int r = std::min (static_cast<int> (p), 255);
                const auto t = static_cast<float> (p - r);
                const int taps = filter.size.taps;
                if (i >= taps - 1)
                    filterFrame (pairedTable.data() + 2 * r * taps, t, frames + 2 * (i - (taps - 1)), 2 * taps, outLeft, outRight);
                else
                {
                    // Fewer frames than taps: only those that exist contribute.
                    const float* row0 = filter.row (r);
                    const float* row1 = filter.row (r + 1);
                    const float* frame = frames + 2 * i;
                    for (int64_t j = 0; j <= i; ++j)
                    {
                        const float c = row0[j] + (row1[j] - row0[j]) * t;
                        outLeft += c * frame[-2 * j];
                        outRight += c * frame[-2 * j + 1];
                    }
                }
            }
            else
            {
                outLeft = frames[2 * i];
                outRight = frames[2 * i + 1];
            }
            position += step;
        }
        left[k] = outLeft;
        if (right != nullptr)
            right[k] = outRight;
    }

    const auto i = static_cast<int64_t> (position);
    const auto drop = std::min (std::max (i - keep, int64_t { 0 }), static_cast<int64_t> (heldFrames));
    if (drop > 0)
    {
        std::copy (history.begin() + 2 * drop, history.begin() + 2 * heldFrames, history.begin());
        heldFrames -= static_cast<int> (drop);
        position -= static_cast<double> (drop);
    }
}

} // namespace zarquin
