#include "engine/Resampler.h"
#include "engine/SimdDispatch.h"
#include "support/SineFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

using namespace zarquin;
using zarquin::test::SineFit;

namespace
{
    constexpr double engineRate = 625000.0 / 21.0;

    // Render buffer size the processor gives: room for 1024 host samples' worth of engine samples, plus 4.
    int renderFramesFor (double hostRate) { return static_cast<int> (std::ceil (30476190.476190478 / hostRate)) + 4; }

    // A deterministic engine stand-in: a sine on the left, another frequency plus a ramp on the right.
    struct TestSource
    {
        double leftFrequency = 1000.0;
        double amplitude = 0.5;
        int64_t frame = 0;
        int calls = 0;

        void operator() (float* left, float* right, int count)
        {
            ++calls;
            for (int k = 0; k < count; ++k, ++frame)
            {
                const double t = static_cast<double> (frame) / engineRate;
                left[k] = static_cast<float> (amplitude * std::sin (2.0 * std::numbers::pi * leftFrequency * t));
                right[k] = static_cast<float> (0.25 * std::sin (2.0 * std::numbers::pi * 3100.0 * t) + 1e-6 * static_cast<double> (frame % 977));
            }
        }
    };

    std::string thrownMessage (const std::function<void()>& f)
    {
        try
        {
            f();
        }
        catch (const std::invalid_argument& e)
        {
            return e.what();
        }
        return "no exception";
    }

    std::vector<float> resampleTone (double frequency, double hostRate, int outputs)
    {
        Resampler resampler;
        resampler.prepare (engineRate, hostRate, renderFramesFor (hostRate));
        TestSource source;
        source.leftFrequency = frequency;
        std::vector<float> left (static_cast<std::size_t> (outputs)), right (left.size());
        resampler.render (source, left.data(), right.data(), outputs);
        return left;
    }

    double db (double ratio) { return 20.0 * std::log10 (ratio); }
}

TEST (Resampler, FilterSizePerHostRate)
{
    // step = engine rate / host rate; scale = max (1.003 step, 1); h = ceil (48 scale); taps = 3h + 1;
    // N = smallest power of two >= 1024 taps.
    struct Case { double hostRate; double scale; int h; int taps; int n; };
    const Case cases[] = {
        { 44100.0, 1.0, 48, 145, 262144 },
        { 48000.0, 1.0, 48, 145, 262144 },
        { 96000.0, 1.0, 48, 145, 262144 },
        { 22050.0, 1.353795, 65, 196, 262144 },     // step 1.349746
        { 8000.0, 3.731399, 180, 541, 1048576 },    // step 3.720238
        { 29800.0, 1.001718, 49, 148, 262144 },     // step 0.998722, just above the engine rate
    };
    for (const auto& c : cases)
    {
        const auto s = Resampler::filterSize (engineRate / c.hostRate);
        EXPECT_NEAR (s.scale, c.scale, 1e-6) << c.hostRate;
        EXPECT_EQ (s.halfWidth, c.h) << c.hostRate;
        EXPECT_EQ (s.taps, c.taps) << c.hostRate;
        EXPECT_EQ (s.transformSize, c.n) << c.hostRate;
    }

    // Ratio 24: scale 24.072, h = ceil (1155.456) = 1156, taps 3469, N = 2^22.
    const auto s = Resampler::filterSize (24.0);
    EXPECT_EQ (s.taps, 3469);
    EXPECT_EQ (s.transformSize, 4194304);
}

TEST (Resampler, PreparedFilterHasThePartSizesAndUnityRows)
{
    for (const double hostRate : { 44100.0, 8000.0 })
    {
        Resampler resampler;
        resampler.prepare (engineRate, hostRate, renderFramesFor (hostRate));
        ASSERT_NE (resampler.getFilter(), nullptr);
        const auto& f = *resampler.getFilter();
        EXPECT_NEAR (resampler.getStep(), engineRate / hostRate, 1e-12);
        EXPECT_EQ (f.size.taps, hostRate == 44100.0 ? 145 : 541);
        EXPECT_EQ (resampler.getKeep(), f.size.taps - 1);
        EXPECT_EQ (resampler.getHistoryFrames(), f.size.taps - 1);
        EXPECT_EQ (f.table.size(), static_cast<std::size_t> (257 * f.size.taps));
        for (int r = 0; r < Resampler::phaseRows; ++r)
        {
            double sum = 0.0;
            for (int j = 0; j < f.size.taps; ++j)
                sum += f.row (r)[j];
            EXPECT_NEAR (sum, 1.0, 1e-6) << hostRate << " row " << r;
        }
        // Minimum phase: the energy sits at the start of each row.
        double early = 0.0, total = 0.0;
        for (int j = 0; j < f.size.taps; ++j)
        {
            const double e = static_cast<double> (f.row (128)[j]) * f.row (128)[j];
            total += e;
            if (j < f.size.taps / 3)
                early += e;
        }
        EXPECT_GT (early / total, 0.99) << hostRate;
    }
}

TEST (Resampler, RenderBufferSizeForAHostRate)
{
    // ceil (1024 x engine rate / host rate) + 4.
    struct Case { double hostRate; int frames; };
    const Case cases[] = { { 44100.0, 696 }, { 48000.0, 639 }, { 8000.0, 3814 }, { 96000.0, 322 } };
    for (const auto& c : cases)
        EXPECT_EQ (Resampler::renderFramesFor (engineRate, c.hostRate), c.frames) << c.hostRate;
    for (const double hostRate : { 0.0, -1.0, 1000.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
        EXPECT_EQ (thrownMessage ([&] { Resampler::renderFramesFor (engineRate, hostRate); }), "SRC ratio") << hostRate;
}

TEST (Resampler, RatioLimits)
{
    EXPECT_NO_THROW (Resampler::designFilter (24.0));

    const double rejected[] = { 24.000001, 0.0, -1.0, std::numeric_limits<double>::infinity(),
                                -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() };
    for (const double ratio : rejected)
        EXPECT_EQ (thrownMessage ([&] { Resampler::designFilter (ratio); }), "SRC ratio") << ratio;

    // Host rates: zero, negative, not finite, or so low the ratio passes 24 (29761.9 / 1000).
    const double hostRates[] = { 0.0, -48000.0, std::numeric_limits<double>::infinity(),
                                 std::numeric_limits<double>::quiet_NaN(), 1000.0 };
    for (const double hostRate : hostRates)
    {
        Resampler resampler;
        EXPECT_EQ (thrownMessage ([&] { resampler.prepare (engineRate, hostRate, 1024); }), "SRC ratio") << hostRate;
        EXPECT_FALSE (resampler.isPrepared());
    }

    Resampler resampler;
    EXPECT_EQ (thrownMessage ([&] { resampler.prepare (engineRate, 48000.0, -5); }), "SRC block size");
    EXPECT_EQ (thrownMessage ([&] { resampler.prepare (engineRate, 48000.0, 0); }), "SRC block size");
    EXPECT_FALSE (resampler.isPrepared());
}

TEST (Resampler, FailedPrepareLeavesEverythingAsItWas)
{
    Resampler reference, tried;
    reference.prepare (engineRate, 48000.0, renderFramesFor (48000.0));
    tried.prepare (engineRate, 48000.0, renderFramesFor (48000.0));
    TestSource sourceA, sourceB;
    std::vector<float> a (700), b (700), ra (700), rb (700);
    reference.render (sourceA, a.data(), ra.data(), 700);
    tried.render (sourceB, b.data(), rb.data(), 700);

    const auto* filterBefore = tried.getFilter()->table.data();
    for (const double hostRate : { 0.0, -1.0, 1000.0, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_THROW (tried.prepare (engineRate, hostRate, 1024), std::invalid_argument);
    EXPECT_THROW (tried.prepare (engineRate, 44100.0, -1), std::invalid_argument);
    EXPECT_TRUE (tried.isPrepared());
    EXPECT_EQ (tried.getFilter()->table.data(), filterBefore);

    // The stream continues exactly where it was.
    reference.render (sourceA, a.data(), ra.data(), 700);
    tried.render (sourceB, b.data(), rb.data(), 700);
    EXPECT_EQ (a, b);
    EXPECT_EQ (ra, rb);
}

TEST (Resampler, SameRatioKeepsTheDesignedFilter)
{
    Resampler resampler;
    resampler.prepare (engineRate, 48000.0, 700);
    const auto* table = resampler.getFilter()->table.data();
    TestSource source;
    std::vector<float> out (100);
    resampler.render (source, out.data(), nullptr, 100);

    resampler.prepare (engineRate, 48000.0, 700);
    EXPECT_EQ (resampler.getFilter()->table.data(), table);
    EXPECT_EQ (resampler.getHistoryFrames(), 144);     // history reset all the same
    EXPECT_EQ (resampler.getPosition(), 144.0);

    resampler.prepare (engineRate, 44100.0, 700);
    EXPECT_NEAR (resampler.getFilter()->ratio, engineRate / 44100.0, 1e-15);
}

TEST (Resampler, PassThroughIsBitExact)
{
    Resampler resampler;
    resampler.prepare (engineRate, engineRate, renderFramesFor (engineRate));
    EXPECT_TRUE (resampler.isPassThrough());
    EXPECT_EQ (resampler.getStep(), 1.0);
    EXPECT_EQ (resampler.getKeep(), 0);
    EXPECT_EQ (resampler.getFilter(), nullptr);

    TestSource source, direct;
    std::vector<float> expectedLeft (5000), expectedRight (5000);
    direct (expectedLeft.data(), expectedRight.data(), 5000);

    std::vector<float> left (5000), right (5000);
    int done = 0;
    for (const int n : { 1, 17, 1024, 1500, 2458 })
    {
        resampler.render (source, left.data() + done, right.data() + done, n);
        done += n;
    }
    ASSERT_EQ (done, 5000);
    EXPECT_EQ (left, expectedLeft);
    EXPECT_EQ (right, expectedRight);
    EXPECT_LE (resampler.getHistoryFrames(), 2);
}

TEST (Resampler, LeftOnlyEqualsStereoLeft)
{
    Resampler stereo, mono;
    stereo.prepare (engineRate, 44100.0, renderFramesFor (44100.0));
    mono.prepare (engineRate, 44100.0, renderFramesFor (44100.0));
    TestSource a, b;
    std::vector<float> left (3000), right (3000), monoLeft (3000);
    stereo.render (a, left.data(), right.data(), 3000);
    mono.render (b, monoLeft.data(), nullptr, 3000);
    EXPECT_EQ (monoLeft, left);
    EXPECT_EQ (a.frame, b.frame);
    EXPECT_EQ (mono.getPosition(), stereo.getPosition());
}

TEST (Resampler, BlockSizesAgree)
{
    constexpr int total = 8192;
    for (const double hostRate : { 48000.0, 8000.0 })
    {
        std::vector<std::vector<float>> outputs;
        for (const int block : { 1, 7, 512, 4096 })
        {
            Resampler resampler;
            resampler.prepare (engineRate, hostRate, renderFramesFor (hostRate));
            TestSource source;
            std::vector<float> left (total), right (total);
            for (int done = 0; done < total; done += block)
            {
                const int n = std::min (block, total - done);
                resampler.render (source, left.data() + done, right.data() + done, n);
            }
            left.insert (left.end(), right.begin(), right.end());
            outputs.push_back (left);
        }
        for (std::size_t k = 1; k < outputs.size(); ++k)
            for (std::size_t i = 0; i < outputs[0].size(); ++i)
                ASSERT_NEAR (outputs[k][i], outputs[0][i], 1e-6) << hostRate << " block set " << k << " sample " << i;
    }
}

TEST (Resampler, RendersNothingBeforePrepare)
{
    Resampler resampler;
    TestSource source;
    std::vector<float> left (64, 7.0f);
    resampler.render (source, left.data(), nullptr, 64);
    EXPECT_EQ (source.calls, 0);
    EXPECT_EQ (left, std::vector<float> (64, 7.0f));
}

TEST (Resampler, TooSmallRenderBuffersGiveSilenceWithoutAdvancing)
{
    // A pull limited to 10 engine frames cannot feed 1024 outputs at 48 kHz: the outputs beyond the frames held
    // are 0, and every later call still renders without reading outside the history.
    Resampler resampler;
    resampler.prepare (engineRate, 48000.0, 10);
    TestSource source;
    std::vector<float> left (1024, 1.0f);
    resampler.render (source, left.data(), nullptr, 1024);
    EXPECT_EQ (source.frame, 10);
    EXPECT_EQ (left.back(), 0.0f);
    EXPECT_LE (resampler.getHistoryFrames(), resampler.getKeep() + 12);
}

TEST (Resampler, FftMatchesADirectTransform)
{
    constexpr std::size_t n = 16;
    std::vector<double> re (n), im (n);
    for (std::size_t k = 0; k < n; ++k)
    {
        re[k] = std::sin (0.7 * static_cast<double> (k)) + 0.1 * static_cast<double> (k);
        im[k] = std::cos (1.3 * static_cast<double> (k * k));
    }
    for (const bool inverse : { false, true })
    {
        std::vector<double> r = re, i = im;
        Resampler::fft (r, i, inverse);
        for (std::size_t k = 0; k < n; ++k)
        {
            std::complex<double> sum;
            for (std::size_t j = 0; j < n; ++j)
                sum += std::complex<double> (re[j], im[j])
                     * std::polar (1.0, (inverse ? 2.0 : -2.0) * std::numbers::pi * static_cast<double> (j * k) / n);
            EXPECT_NEAR (r[k], sum.real(), 1e-12);
            EXPECT_NEAR (i[k], sum.imag(), 1e-12);
        }
    }
    std::vector<double> three (3), other (3);
    EXPECT_THROW (Resampler::fft (three, other, false), std::invalid_argument);
}

namespace
{
    /** The resampler's paths on this machine: the portable code, and the AVX2 kernel where the CPU has it. */
    std::vector<bool> scalarSettings()
    {
        if (SimdDispatch::cpuHasAvx2())
            return { true, false };
        return { true };
    }

    class ScopedScalarPath
    {
    public:
        explicit ScopedScalarPath (bool scalar) : before (SimdDispatch::isScalarForced()) { SimdDispatch::forceScalar (scalar); }
        ~ScopedScalarPath() { SimdDispatch::forceScalar (before); }

    private:
        bool before;
    };

    const char* pathName (bool scalar) { return scalar ? "portable" : "AVX2"; }
}

TEST (Resampler, QualityAt48kHz)
{
    constexpr double hostRate = 48000.0;
    constexpr int outputs = 40000;
    constexpr std::size_t skip = 4000, count = 32768;
    const auto omega = [] (double f) { return 2.0 * std::numbers::pi * f / hostRate; };

    for (const bool scalar : scalarSettings())
    {
        SCOPED_TRACE (pathName (scalar));
        const ScopedScalarPath path (scalar);

        // Passband: gain within 0.01 dB up to 10 kHz.
        double worstGain = 0.0;
        for (const double f : { 100.0, 1000.0, 5000.0, 8000.0, 10000.0 })
        {
            const auto y = resampleTone (f, hostRate, outputs);
            const double w = omega (f);
            const auto fit = SineFit::of (y, skip, count, { &w, 1 });
            const double gain = db (fit.amplitudes[0] / 0.5);
            worstGain = std::max (worstGain, std::abs (gain));
            EXPECT_LE (std::abs (gain), 0.01) << f << " Hz: " << gain << " dB";
        }
        RecordProperty (std::string ("passbandDeviationDb.") + pathName (scalar), std::to_string (worstGain));

        // Images of 10 kHz: k x engine rate +- 10 kHz, folded into the 48 kHz band; no stronger than the
        // -140.29 dB of the earlier implementation.
        std::vector<double> omegas { omega (10000.0) };
        for (int k = 1; k <= 3; ++k)
            for (const double sign : { -1.0, 1.0 })
            {
                double image = std::fmod (k * engineRate + sign * 10000.0, hostRate);
                if (image > hostRate / 2)
                    image = hostRate - image;
                omegas.push_back (omega (image));
            }
        const auto y = resampleTone (10000.0, hostRate, outputs);
        const auto fit = SineFit::of (y, skip, count, omegas);
        double worst = -300.0;
        for (std::size_t k = 1; k < omegas.size(); ++k)
            worst = std::max (worst, db (fit.amplitudes[k] / fit.amplitudes[0]));
        RecordProperty (std::string ("image10kHzDb.") + pathName (scalar), std::to_string (worst));
        EXPECT_LE (worst, -140.28) << "worst image " << worst << " dB";
    }
}

// Both paths do the same float operations in the same order: the output does not depend on the CPU.
TEST (Resampler, BothPathsGiveTheSameOutput)
{
    if (! SimdDispatch::cpuHasAvx2())
        GTEST_SKIP() << "this CPU has no AVX2 and FMA: only the portable path can run here";

    for (const double hostRate : { 48000.0, 44100.0, 96000.0, 22050.0, 8000.0 })
    {
        std::vector<std::vector<float>> outputs;
        for (const bool scalar : { true, false })
        {
            const ScopedScalarPath path (scalar);
            Resampler resampler;
            resampler.prepare (engineRate, hostRate, renderFramesFor (hostRate));
            TestSource source;
            std::vector<float> left (6000), right (6000);
            for (int done = 0; done < 6000; done += 777)
                resampler.render (source, left.data() + done, right.data() + done, std::min (777, 6000 - done));
            left.insert (left.end(), right.begin(), right.end());
            outputs.push_back (left);
        }
        EXPECT_EQ (outputs[1], outputs[0]) << hostRate;
    }
}

// THD+N (everything but the tone and DC, relative to the tone) of a 0.5 sine on each path, no worse than the
// earlier implementation's figure (float dot products, four sums per channel) measured the same way.
TEST (Resampler, ThdPlusNoiseNoWorseThanBeforeAtAnyFrequency)
{
    struct Case { double hostRate; double frequency; double bound; };
    const Case cases[] = {
        { 48000.0, 100.0, -137.07 }, { 48000.0, 300.0, -142.39 }, { 48000.0, 1000.0, -138.88 },
        { 48000.0, 2000.0, -133.92 }, { 48000.0, 3000.0, -130.80 }, { 48000.0, 5000.0, -123.80 },
        { 48000.0, 8000.0, -115.76 }, { 48000.0, 10000.0, -111.89 }, { 48000.0, 12000.0, -108.65 },
        { 44100.0, 100.0, -137.12 }, { 44100.0, 300.0, -142.44 }, { 44100.0, 1000.0, -138.61 },
        { 44100.0, 2000.0, -133.90 }, { 44100.0, 3000.0, -130.71 }, { 44100.0, 5000.0, -123.79 },
        { 44100.0, 8000.0, -115.76 }, { 44100.0, 10000.0, -111.90 }, { 44100.0, 12000.0, -108.68 },
        { 22050.0, 100.0, -138.06 }, { 22050.0, 300.0, -139.25 }, { 22050.0, 1000.0, -138.08 },
        { 22050.0, 2000.0, -135.72 }, { 22050.0, 3000.0, -132.16 }, { 22050.0, 5000.0, -123.86 },
        { 22050.0, 8000.0, -115.78 },
    };
    for (const bool scalar : scalarSettings())
    {
        const ScopedScalarPath path (scalar);
        for (const auto& c : cases)
        {
            const auto y = resampleTone (c.frequency, c.hostRate, 40000);
            const double w = 2.0 * std::numbers::pi * c.frequency / c.hostRate;
            const double thdN = SineFit::of (y, 4000, 32768, { &w, 1 }).thdPlusNoiseDb();
            EXPECT_LE (thdN, c.bound) << pathName (scalar) << ", " << c.frequency << " Hz at " << c.hostRate << " Hz";
            if (c.frequency == 1000.0 && c.hostRate == 48000.0)
                RecordProperty (std::string ("thdPlusNoise1kHzDb.") + pathName (scalar), std::to_string (thdN));
            if (c.frequency == 10000.0 && c.hostRate == 48000.0)
                RecordProperty (std::string ("thdPlusNoise10kHzDb.") + pathName (scalar), std::to_string (thdN));
        }
    }
}
