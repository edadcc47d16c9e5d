#include "engine/Resampler.h"

#include "engine/SimdDispatch.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>
#include <stdexcept>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    #include <immintrin.h>
    // AVX2 without FMA, so that the compiler cannot fuse a multiply and an add the portable code keeps apart.
    #define ZARQUIN_AVX2 __attribute__ ((target ("avx2")))
    #if defined(__SSE2__)
        #define ZARQUIN_SSE2
    #endif
#endif

namespace zarquin
{
namespace
{
    // Every filter loop below computes, for each output, eight float sums over its taps, oldest frame
    // first: sum u takes every fourth tap of one channel (even u left, odd u right), and the output is
    // (sum 0 + sum 4) + (sum 2 + sum 6) on the left, the odd ones on the right. Each coefficient is
    // row + step x t. The portable loops and the AVX2 kernels do the same multiplies and adds (none fused)
    // in the same order, whether they compute the coefficients or take them from the cache, so the output
    // does not depend on the CPU.

    constexpr int slotInGroup[8] = { 0, 1, 4, 5, 2, 3, 6, 7 };

    /** Where tap m of a row is stored, in the table and in the cache. */
    constexpr int slotOf (int m) noexcept { return (m & ~7) | slotInGroup[m & 7]; }

    /** The index of the first float of storage that lies on a 32-byte boundary (storage has 8 floats to spare). */
    std::size_t firstAligned (const std::vector<float>& storage) noexcept
    {
        const auto misalignment = reinterpret_cast<std::uintptr_t> (storage.data()) % 32;
        return misalignment == 0 ? 0 : (32 - misalignment) / sizeof (float);
    }

    /** The coefficients of one output, in the table's order: row + step x t (the steps follow the row). */
    void fillCoefficients (float* out, const float* row, float t, int groupedTaps) noexcept
    {
        for (int m = 0; m < groupedTaps; ++m)
            out[m] = row[m] + row[groupedTaps + m] * t;
    }

    /**
        One output, with its coefficients from the table (row + step x t, the steps following the row), or
        already computed (cached). A group of eight coefficients is stored in the order 0 1 4 5 2 3 6 7.
    */
    template <bool cached>
    void filterOne (const float* row, int groupedTaps, float t, const float* frames, int taps, float& left, float& right) noexcept
    {
        const auto coefficient = [&] (int s) { return cached ? row[s] : row[s] + row[groupedTaps + s] * t; };
        int m = 0;
#if defined(ZARQUIN_SSE2)
        // Baseline x86-64: sums 0-3 and 4-7 in two vectors. Duplicating the low and the high pair of each half
        // of a group gives the coefficients of taps 0-1, 2-3, 4-5 and 6-7 for interleaved frames.
        const auto four = [&] (int s)
        {
            const __m128 c = _mm_loadu_ps (row + s);
            return cached ? c : _mm_add_ps (c, _mm_mul_ps (_mm_loadu_ps (row + groupedTaps + s), _mm_set1_ps (t)));
        };
        __m128 low = _mm_setzero_ps(), high = _mm_setzero_ps();
        for (; m + 4 <= taps; m += 8)
        {
            const __m128 first = four (m), second = four (m + 4);
            low = _mm_add_ps (low, _mm_mul_ps (_mm_unpacklo_ps (first, first), _mm_loadu_ps (frames + 2 * m)));
            high = _mm_add_ps (high, _mm_mul_ps (_mm_unpacklo_ps (second, second), _mm_loadu_ps (frames + 2 * m + 4)));
            if (m + 8 > taps)
            {
                m += 4;
                break;
            }
            low = _mm_add_ps (low, _mm_mul_ps (_mm_unpackhi_ps (first, first), _mm_loadu_ps (frames + 2 * m + 8)));
            high = _mm_add_ps (high, _mm_mul_ps (_mm_unpackhi_ps (second, second), _mm_loadu_ps (frames + 2 * m + 12)));
        }
        for (; m < taps; ++m)
        {
            const __m128 frame = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (frames + 2 * m)));
            low = _mm_add_ps (low, _mm_mul_ps (_mm_set1_ps (coefficient (slotOf (m))), frame));
        }
        const __m128 pairs = _mm_add_ps (low, high);
        const __m128 sums = _mm_add_ps (pairs, _mm_movehl_ps (pairs, pairs));
        left = _mm_cvtss_f32 (sums);
        right = _mm_cvtss_f32 (_mm_shuffle_ps (sums, sums, 1));
#else
        constexpr int firstHalf[8] = { 0, 0, 1, 1, 4, 4, 5, 5 };
        constexpr int secondHalf[8] = { 2, 2, 3, 3, 6, 6, 7, 7 };
        float sums[8] = {};
        float c[8];
        for (; m + 4 <= taps; m += 8)
        {
            for (int s = 0; s < 8; ++s)
                c[s] = coefficient (m + s);
            for (int u = 0; u < 8; ++u)
                sums[u] += c[firstHalf[u]] * frames[2 * m + u];
            if (m + 8 > taps)
            {
                m += 4;
                break;
            }
            for (int u = 0; u < 8; ++u)
                sums[u] += c[secondHalf[u]] * frames[2 * m + 8 + u];
        }
        for (; m < taps; ++m)
        {
            const float k = coefficient (slotOf (m));
            sums[0] += k * frames[2 * m];
            sums[1] += k * frames[2 * m + 1];
        }
        left = (sums[0] + sums[4]) + (sums[2] + sums[6]);
        right = (sums[1] + sums[5]) + (sums[3] + sums[7]);
#endif
    }

#if defined(ZARQUIN_AVX2)
    // Four outputs at a time keep four independent sums in flight, where one would wait on its own adds. The
    // sum vector of an output holds its eight sums in order; duplicating the pairs of a group of eight
    // coefficients (stored 0 1 4 5 2 3 6 7) gives the coefficients of taps 0-3 and 4-7 for interleaved frames.

    /** Eight coefficients of one output from the table (row + step x t; the steps follow the row), or from a cache slot. */
    template <bool cached>
    struct Coefficients
    {
        const float* row;
        int groupedTaps;
        float t;
        __m256 tv;

        ZARQUIN_AVX2 Coefficients (const float* c, int grouped, float fraction) noexcept
            : row (c), groupedTaps (grouped), t (fraction), tv (_mm256_set1_ps (fraction))
        {
        }

        ZARQUIN_AVX2 __m256 at (int m) const noexcept
        {
            if constexpr (cached)
                return _mm256_loadu_ps (row + m);
            else
                return _mm256_add_ps (_mm256_loadu_ps (row + m), _mm256_mul_ps (_mm256_loadu_ps (row + groupedTaps + m), tv));
        }

        float scalarAt (int s) const noexcept
        {
            if constexpr (cached)
                return row[s];
            else
                return row[s] + row[groupedTaps + s] * t;
        }
    };

    template <typename K>
    ZARQUIN_AVX2 inline __m256 addEightTaps (__m256 sum, const K& k, const float* frames, int m) noexcept
    {
        const __m256 c = k.at (m);
        sum = _mm256_add_ps (sum, _mm256_mul_ps (_mm256_unpacklo_ps (c, c), _mm256_loadu_ps (frames + 2 * m)));
        return _mm256_add_ps (sum, _mm256_mul_ps (_mm256_unpackhi_ps (c, c), _mm256_loadu_ps (frames + 2 * m + 8)));
    }

    template <typename K>
    ZARQUIN_AVX2 inline __m256 addFourTaps (__m256 sum, const K& k, const float* frames, int m) noexcept
    {
        const __m256 c = k.at (m);
        return _mm256_add_ps (sum, _mm256_mul_ps (_mm256_unpacklo_ps (c, c), _mm256_loadu_ps (frames + 2 * m)));
    }

    // The last taps after the groups of four go to sums 0 and 1 only; the other lanes add zero, which leaves
    // them as they are (a sum that starts at +0 is never -0).
    template <typename K>
    ZARQUIN_AVX2 inline __m256 addLastTaps (__m256 sum, const K& k, const float* frames, int m, int taps) noexcept
    {
        __m128 low = _mm256_castps256_ps128 (sum);
        for (; m < taps; ++m)
        {
            const __m128 frame = _mm_castpd_ps (_mm_load_sd (reinterpret_cast<const double*> (frames + 2 * m)));
            low = _mm_add_ps (low, _mm_mul_ps (_mm_set1_ps (k.scalarAt (slotOf (m))), frame));
        }
        return _mm256_insertf128_ps (sum, low, 0);
    }

    // Lane 0 (left) = (sum 0 + sum 4) + (sum 2 + sum 6), lane 1 (right) the odd ones.
    ZARQUIN_AVX2 inline __m128 addTreeOf (__m256 sum) noexcept
    {
        const __m128 a = _mm_add_ps (_mm256_castps256_ps128 (sum), _mm256_extractf128_ps (sum, 1));
        return _mm_add_ps (a, _mm_movehl_ps (a, a));
    }

    ZARQUIN_AVX2 void fillCoefficientsAvx2 (float* out, const float* row, float t, int groupedTaps) noexcept
    {
        const Coefficients<false> k { row, groupedTaps, t };
        for (int m = 0; m < groupedTaps; m += 8)
            _mm256_storeu_ps (out + m, k.at (m));
    }

    /** Four consecutive outputs. */
    template <bool cached, typename Job>
    ZARQUIN_AVX2 void filterFour (const Job* job, int groupedTaps, int taps, float* left, float* right) noexcept
    {
        const float *f0 = job[0].frames, *f1 = job[1].frames, *f2 = job[2].frames, *f3 = job[3].frames;
        const Coefficients<cached> k0 { job[0].coefficients, groupedTaps, job[0].t }, k1 { job[1].coefficients, groupedTaps, job[1].t },
                                   k2 { job[2].coefficients, groupedTaps, job[2].t }, k3 { job[3].coefficients, groupedTaps, job[3].t };
        __m256 s0 = _mm256_setzero_ps(), s1 = _mm256_setzero_ps(), s2 = _mm256_setzero_ps(), s3 = _mm256_setzero_ps();
        int m = 0;
        for (; m + 8 <= taps; m += 8)
        {
            s0 = addEightTaps (s0, k0, f0, m);
            s1 = addEightTaps (s1, k1, f1, m);
            s2 = addEightTaps (s2, k2, f2, m);
            s3 = addEightTaps (s3, k3, f3, m);
        }
        if (m + 4 <= taps)
        {
            s0 = addFourTaps (s0, k0, f0, m);
            s1 = addFourTaps (s1, k1, f1, m);
            s2 = addFourTaps (s2, k2, f2, m);
            s3 = addFourTaps (s3, k3, f3, m);
            m += 4;
        }
        if (m < taps)
        {
            s0 = addLastTaps (s0, k0, f0, m, taps);
            s1 = addLastTaps (s1, k1, f1, m, taps);
            s2 = addLastTaps (s2, k2, f2, m, taps);
            s3 = addLastTaps (s3, k3, f3, m, taps);
        }
        // [L0 L1 R0 R1] and [L2 L3 R2 R3], then the four lefts and the four rights.
        const __m128 low = _mm_unpacklo_ps (addTreeOf (s0), addTreeOf (s1));
        const __m128 high = _mm_unpacklo_ps (addTreeOf (s2), addTreeOf (s3));
        _mm_storeu_ps (left, _mm_movelh_ps (low, high));
        if (right != nullptr)
            _mm_storeu_ps (right, _mm_movehl_ps (high, low));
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

Resampler::InterpolationTable Resampler::makeInterpolationTable (const Filter& f)
{
    const int taps = f.size.taps;
    InterpolationTable table;
    table.groupedTaps = (taps + 7) & ~7;
    const auto grouped = static_cast<std::size_t> (table.groupedTaps);
    // Room to move the first row to a 32-byte boundary; every row is a whole number of 64-byte lines.
    table.storage.assign (static_cast<std::size_t> (phaseRows - 1) * 2 * grouped + 8, 0.0f);
    table.first = firstAligned (table.storage);
    for (int r = 0; r + 1 < phaseRows; ++r)
    {
        const float* row = f.row (r);
        const float* next = f.row (r + 1);
        auto* out = const_cast<float*> (table.row (r));
        for (int m = 0; m < taps; ++m)
        {
            const int s = slotOf (m);
            out[s] = row[taps - 1 - m];
            out[table.groupedTaps + s] = next[taps - 1 - m] - row[taps - 1 - m];
        }
    }
    return table;
}

Resampler::CoefficientCache Resampler::makeCoefficientCache (double ratio, int groupedTaps)
{
    // Memory a cache may take: it is read in output order, so it streams; but it should stay in a core's cache.
    constexpr std::size_t budgetBytes = 640 * 1024;
    const auto maxSlots = static_cast<int64_t> (budgetBytes / (sizeof (float) * static_cast<std::size_t> (groupedTaps)));
    constexpr int64_t minSlots = 64;

    // The convergents of the continued fraction of the ratio, up to the largest period allowed; a period counts
    // only where P/Q is the ratio to within rounding, so that the phases do not walk away from the slots.
    CoefficientCache cache;
    int64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0;
    double x = ratio;
    for (int term = 0; term < 64; ++term)
    {
        const double a = std::floor (x);
        if (a > 1e9)
            break;
        const auto ai = static_cast<int64_t> (a);
        const int64_t p2 = ai * p1 + p0, q2 = ai * q1 + q0;
        if (q2 > maxSlots)
            break;
        if (std::abs (ratio * static_cast<double> (q2) - static_cast<double> (p2)) < 1e-11)
        {
            // Several periods where one is short, so that a pass (one output per slot) still fills the kernels.
            const int64_t slots = q2 * ((minSlots + q2 - 1) / q2);
            if (slots <= maxSlots)
                cache.period = static_cast<int> (slots);
            break;
        }
        p0 = p1;
        q0 = q1;
        p1 = p2;
        q1 = q2;
        if (x - a <= 0.0)
            break;
        x = 1.0 / (x - a);
    }
    if (cache.period == 0)
        return cache;

    cache.groupedTaps = groupedTaps;
    cache.storage.assign (static_cast<std::size_t> (cache.period) * static_cast<std::size_t> (groupedTaps) + 8, 0.0f);
    cache.first = firstAligned (cache.storage);
    cache.keys.assign (static_cast<std::size_t> (cache.period), CoefficientCache::emptyKey);
    return cache;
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

    InterpolationTable newInterpolation;
    CoefficientCache newCache;
    if (! passThrough && ! reuse)
    {
        newInterpolation = makeInterpolationTable (newFilter);
        newCache = makeCoefficientCache (newStep, newInterpolation.groupedTaps);
    }
    const int newKeep = passThrough ? 0 : (reuse ? filter.size.taps : newFilter.size.taps) - 1;
    // Room for a whole pull on top of what a block can leave behind (keep plus up to three frames).
    const auto frames = static_cast<std::size_t> (maxBlock) + static_cast<std::size_t> (newKeep) + 4;
    std::vector<float> newHistory (2 * frames, 0.0f);
    std::vector<float> newLeft (static_cast<std::size_t> (maxBlock), 0.0f);
    std::vector<float> newRight (static_cast<std::size_t> (maxBlock), 0.0f);
    std::vector<OutputJob> newJobs (static_cast<std::size_t> (blockSize), OutputJob {});

    if (passThrough)
    {
        hasFilter = false;
        filter = Filter {};
        interpolation = {};
        cache = {};
    }
    else if (! reuse)
    {
        filter = std::move (newFilter);
        interpolation = std::move (newInterpolation);
        cache = std::move (newCache);
        hasFilter = true;
    }
    step = newStep;
    keep = newKeep;
    history = std::move (newHistory);
    heldFrames = newKeep;
    position = static_cast<double> (newKeep);
    cacheSlot = 0;
    renderLeft = std::move (newLeft);
    renderRight = std::move (newRight);
    jobs = std::move (newJobs);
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

int Resampler::planOutputs (int n, bool avx2, bool& wholeHistory) noexcept
{
    // An output whose newest frame is not in the history (the render buffers were too small) is 0, and the
    // position stays; so do all outputs after it, as nothing in the block can add frames.
    const int taps = filter.size.taps;
    const int grouped = interpolation.groupedTaps;
    const float* const frames = history.data();
    const int held = heldFrames;
    const double increment = step;
    const int period = cache.period;
    uint64_t* const keys = cache.keys.data();
    OutputJob* const out = jobs.data();
    double at = position;
    int slot = cacheSlot;
    bool whole = true;
    int k = 0;
    for (; k < n; ++k)
    {
        const auto i = static_cast<int64_t> (at);
        if (i >= held)
            break;
        const double p = (at - static_cast<double> (i)) * 256.0;
        const int r = std::min (static_cast<int> (p), 255);
        const auto t = static_cast<float> (p - r);
        const float* c = interpolation.row (r);
        if (period > 0)
        {
            float* cached = cache.slot (slot);
            const uint64_t key = static_cast<uint64_t> (r) << 32 | std::bit_cast<uint32_t> (t);
            if (keys[slot] != key)
            {
#if defined(ZARQUIN_AVX2)
                if (avx2)
                    fillCoefficientsAvx2 (cached, c, t, grouped);
                else
#endif
                    fillCoefficients (cached, c, t, grouped);
                keys[slot] = key;
            }
            c = cached;
            slot = slot + 1 == period ? 0 : slot + 1;
        }
        const bool full = i >= taps - 1;
        whole = whole && full;
        out[k] = OutputJob { full ? frames + 2 * (i - (taps - 1)) : nullptr, c, t, r, static_cast<int> (i) };
        at += increment;
    }
    position = at;
    cacheSlot = slot;
    wholeHistory = whole;
    return k;
}

void Resampler::renderFiltered (float* left, float* right, int n) noexcept
{
    // Every output of a pass gets its own cache slot, so a pass takes at most one period of outputs.
    for (int done = 0; done < n;)
    {
        const int count = cache.period > 0 ? std::min (n - done, cache.period) : n - done;
        const int ready = renderPass (left + done, right != nullptr ? right + done : nullptr, count);
        done += ready;
        if (ready < count)
        {
            for (int k = done; k < n; ++k)
            {
                left[k] = 0.0f;
                if (right != nullptr)
                    right[k] = 0.0f;
            }
            return;
        }
    }
}

int Resampler::renderPass (float* left, float* right, int n) noexcept
{
    const bool avx2 = SimdDispatch::activePath() == SimdPath::avx2;
    bool wholeHistory = true;
    const int ready = planOutputs (n, avx2, wholeHistory);
    const int taps = filter.size.taps;
    const int grouped = interpolation.groupedTaps;
    const bool cached = cache.period > 0;

    int k = 0;
#if defined(ZARQUIN_AVX2)
    if (avx2 && wholeHistory)
    {
        for (; k + 4 <= ready; k += 4)
        {
            float* r = right != nullptr ? right + k : nullptr;
            if (cached)
                filterFour<true> (jobs.data() + k, grouped, taps, left + k, r);
            else
                filterFour<false> (jobs.data() + k, grouped, taps, left + k, r);
        }
    }
#endif
    for (; k < ready; ++k)
    {
        const OutputJob& job = jobs[static_cast<std::size_t> (k)];
        float outLeft = 0.0f;
        float outRight = 0.0f;
        if (job.frames != nullptr && cached)
        {
            filterOne<true> (job.coefficients, grouped, job.t, job.frames, taps, outLeft, outRight);
        }
        else if (job.frames != nullptr)
        {
            filterOne<false> (job.coefficients, grouped, job.t, job.frames, taps, outLeft, outRight);
        }
        else
        {
            // Fewer frames than taps: only those that exist contribute.
            const float* row0 = filter.row (job.row);
            const float* row1 = filter.row (job.row + 1);
            const float* frame = history.data() + 2 * job.newestFrame;
            for (int j = 0; j <= job.newestFrame; ++j)
            {
                const float c = row0[j] + (row1[j] - row0[j]) * job.t;
                outLeft += c * frame[-2 * j];
                outRight += c * frame[-2 * j + 1];
            }
        }
        left[k] = outLeft;
        if (right != nullptr)
            right[k] = outRight;
    }
    return ready;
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
        // The history has room for them all (wanted is bounded by its storage).
        const auto frames = static_cast<int> (wanted);
        source (renderLeft.data(), renderRight.data(), frames);
        float* out = history.data() + 2 * static_cast<std::size_t> (heldFrames);
        const float* l = renderLeft.data();
        const float* r = renderRight.data();
        for (int k = 0; k < frames; ++k)
        {
            out[2 * k] = l[k];
            out[2 * k + 1] = r[k];
        }
        heldFrames += frames;
    }

    if (hasFilter)
    {
        renderFiltered (left, right, n);
    }
    else
    {
        const float* frames = history.data();
        for (int k = 0; k < n; ++k)
        {
            const auto i = static_cast<int64_t> (position);
            const bool held = i < heldFrames;
            left[k] = held ? frames[2 * i] : 0.0f;
            if (right != nullptr)
                right[k] = held ? frames[2 * i + 1] : 0.0f;
            if (held)
                position += 1.0;
        }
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
