#include "engine/Resampler.h"

#include "engine/SimdDispatch.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <stdexcept>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    #include <immintrin.h>
    // AVX2 without FMA, so that the compiler cannot fuse a multiply and an add the portable code keeps apart.
    #define ZARQUIN_AVX2 __attribute__ ((target ("avx2")))
#endif

namespace zarquin
{
namespace
{
    // Every filter loop below computes, for each output, eight float sums over its taps, oldest frame
    // first: sum u takes every fourth tap of one channel (even u left, odd u right), and the output is
    // (sum 0 + sum 4) + (sum 2 + sum 6) on the left, the odd ones on the right. The portable loops and the
    // AVX2 kernels do the same multiplies and adds (none fused) in the same order, so the output does not
    // depend on the CPU.

    void addTree (const float* sums, float& left, float& right) noexcept
    {
        left = (sums[0] + sums[4]) + (sums[2] + sums[6]);
        right = (sums[1] + sums[5]) + (sums[3] + sums[7]);
    }

    /** What one output reads: its table row and steps, its fraction and its oldest interleaved frame. */
    struct FrameJob
    {
        const float* row;       // row r, reversed
        const float* steps;     // row r + 1 minus row r, reversed
        const float* frames;
        float t;
    };

    // Interpolated rows: coefficient = row + step x t.
    void filterInterpolated (const FrameJob& job, int taps, float& left, float& right) noexcept
    {
        float sums[8] = {};
        int m = 0;
        for (; m + 4 <= taps; m += 4)
            for (int u = 0; u < 8; ++u)
                sums[u] += (job.row[m + u / 2] + job.steps[m + u / 2] * job.t) * job.frames[2 * m + u];
        for (; m < taps; ++m)
        {
            const float c = job.row[m] + job.steps[m] * job.t;
            sums[0] += c * job.frames[2 * m];
            sums[1] += c * job.frames[2 * m + 1];
        }
        addTree (sums, left, right);
    }

#if defined(ZARQUIN_AVX2)
    // Four outputs at a time keep four independent sums in flight, where one would wait on its own adds.

    // Eight interpolated coefficients, each twice (left, right), times eight interleaved frames: two
    // four-tap halves, added in order.
    ZARQUIN_AVX2 inline __m256 addInterpolatedEight (__m256 sum, const FrameJob& job, __m256 t, int m) noexcept
    {
        const __m256i low = _mm256_setr_epi32 (0, 0, 1, 1, 2, 2, 3, 3);
        const __m256i high = _mm256_setr_epi32 (4, 4, 5, 5, 6, 6, 7, 7);
        const __m256 c = _mm256_add_ps (_mm256_loadu_ps (job.row + m), _mm256_mul_ps (_mm256_loadu_ps (job.steps + m), t));
        sum = _mm256_add_ps (sum, _mm256_mul_ps (_mm256_permutevar8x32_ps (c, low), _mm256_loadu_ps (job.frames + 2 * m)));
        return _mm256_add_ps (sum, _mm256_mul_ps (_mm256_permutevar8x32_ps (c, high), _mm256_loadu_ps (job.frames + 2 * m + 8)));
    }

    ZARQUIN_AVX2 inline __m256 addInterpolatedFour (__m256 sum, const FrameJob& job, int m) noexcept
    {
        const __m256i low = _mm256_setr_epi32 (0, 0, 1, 1, 2, 2, 3, 3);
        const __m128 c = _mm_add_ps (_mm_loadu_ps (job.row + m), _mm_mul_ps (_mm_loadu_ps (job.steps + m), _mm_set1_ps (job.t)));
        return _mm256_add_ps (sum, _mm256_mul_ps (_mm256_permutevar8x32_ps (_mm256_castps128_ps256 (c), low), _mm256_loadu_ps (job.frames + 2 * m)));
    }

    ZARQUIN_AVX2 void filterFourInterpolated (const FrameJob* jobs, int taps, float* left, float* right) noexcept
    {
        const __m256 t0 = _mm256_set1_ps (jobs[0].t), t1 = _mm256_set1_ps (jobs[1].t);
        const __m256 t2 = _mm256_set1_ps (jobs[2].t), t3 = _mm256_set1_ps (jobs[3].t);
        __m256 sum0 = _mm256_setzero_ps(), sum1 = _mm256_setzero_ps(), sum2 = _mm256_setzero_ps(), sum3 = _mm256_setzero_ps();
        int m = 0;
        for (; m + 8 <= taps; m += 8)
        {
            sum0 = addInterpolatedEight (sum0, jobs[0], t0, m);
            sum1 = addInterpolatedEight (sum1, jobs[1], t1, m);
            sum2 = addInterpolatedEight (sum2, jobs[2], t2, m);
            sum3 = addInterpolatedEight (sum3, jobs[3], t3, m);
        }
        if (m + 4 <= taps)
        {
            sum0 = addInterpolatedFour (sum0, jobs[0], m);
            sum1 = addInterpolatedFour (sum1, jobs[1], m);
            sum2 = addInterpolatedFour (sum2, jobs[2], m);
            sum3 = addInterpolatedFour (sum3, jobs[3], m);
            m += 4;
        }
        alignas (32) float sums[4][8];
        _mm256_store_ps (sums[0], sum0);
        _mm256_store_ps (sums[1], sum1);
        _mm256_store_ps (sums[2], sum2);
        _mm256_store_ps (sums[3], sum3);
        for (int j = 0; j < 4; ++j)
        {
            for (int n = m; n < taps; ++n)
            {
                const float c = jobs[j].row[n] + jobs[j].steps[n] * jobs[j].t;
                sums[j][0] += c * jobs[j].frames[2 * n];
                sums[j][1] += c * jobs[j].frames[2 * n + 1];
            }
            addTree (sums[j], left[j], right[j]);
        }
    }
#endif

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

std::vector<float> Resampler::makeInterpolationTable (const Filter& f)
{
    const auto taps = static_cast<std::size_t> (f.size.taps);
    std::vector<float> table (static_cast<std::size_t> (phaseRows - 1) * 2 * taps);
    for (std::size_t r = 0; r + 1 < static_cast<std::size_t> (phaseRows); ++r)
    {
        const float* row = f.row (static_cast<int> (r));
        const float* next = f.row (static_cast<int> (r + 1));
        float* out = table.data() + r * 2 * taps;
        for (std::size_t m = 0; m < taps; ++m)
        {
            out[m] = row[taps - 1 - m];
            out[taps + m] = next[taps - 1 - m] - row[taps - 1 - m];
        }
    }
    return table;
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

    std::vector<float> newInterpolation;
    if (! passThrough && ! reuse)
        newInterpolation = makeInterpolationTable (newFilter);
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
        interpolationTable = {};
    }
    else if (! reuse)
    {
        filter = std::move (newFilter);
        interpolationTable = std::move (newInterpolation);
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
    const int taps = filter.size.taps;
#if defined(ZARQUIN_AVX2)
    // Outputs that use the whole row wait here until there are four for the AVX2 kernel.
    const bool avx2 = hasFilter && SimdDispatch::activePath() == SimdPath::avx2;
    FrameJob jobs[4];
    int firstJob = 0;
    int pending = 0;
#endif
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
                if (i >= taps - 1)
                {
                    const float* row = interpolationTable.data() + 2 * static_cast<std::size_t> (r) * static_cast<std::size_t> (taps);
                    const FrameJob job { row, row + taps, frames + 2 * (i - (taps - 1)), t };
#if defined(ZARQUIN_AVX2)
                    if (avx2)
                    {
                        // Consecutive outputs only, so that the kernel writes them in place.
                        if (pending == 0)
                            firstJob = k;
                        jobs[pending++] = job;
                        position += step;
                        if (pending == 4)
                        {
                            float l[4], r4[4];
                            filterFourInterpolated (jobs, taps, l, r4);
                            std::copy_n (l, 4, left + firstJob);
                            if (right != nullptr)
                                std::copy_n (r4, 4, right + firstJob);
                            pending = 0;
                        }
                        continue;
                    }
#endif
                    filterInterpolated (job, taps, outLeft, outRight);
                }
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
#if defined(ZARQUIN_AVX2)
        // An output that does not go to the kernel ends the run of waiting ones.
        for (int j = 0; j < pending; ++j)
        {
            float l = 0.0f, r = 0.0f;
            filterInterpolated (jobs[j], taps, l, r);
            left[firstJob + j] = l;
            if (right != nullptr)
                right[firstJob + j] = r;
        }
        pending = 0;
#endif
        left[k] = outLeft;
        if (right != nullptr)
            right[k] = outRight;
    }
#if defined(ZARQUIN_AVX2)
    for (int j = 0; j < pending; ++j)
    {
        float l = 0.0f, r = 0.0f;
        filterInterpolated (jobs[j], taps, l, r);
        left[firstJob + j] = l;
        if (right != nullptr)
            right[firstJob + j] = r;
    }
#endif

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
