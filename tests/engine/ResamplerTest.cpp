/*
 * Tests a stereo sample-rate converter that pulls engine frames from a callback and writes output
 * at the host's rate. A generated sine source feeds it. The results are judged by exact numbers
 * for filter sizes, limits and stream state, by sine fits for gain, images and noise, and by bit
 * equality with an older render loop kept here as the reference. render() gives output only after
 * prepare(), and a repeated prepare() starts the stream over. Tests that compare code paths hold a
 * ScopedScalarPath while they prepare and render, so the portable and AVX2 kernels face the same
 * checks.
 */
#include "engine/Resampler.h"
#include "engine/SimdDispatch.h"
#include "support/SineFit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <functional>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace zarquin;
using zarquin::test::SineFit;

namespace
{
    // About 29761.905 Hz. Against 48000 Hz the step is 625/1008 of an engine frame per output, so
    // the fractional positions repeat after 1008 outputs. Against 44100 Hz it is 6250/9261, and
    // they repeat only after 9261.
    constexpr double engineRate = 625000.0 / 21.0;

    // Render buffer size the processor gives: room for 1024 host samples' worth of engine samples, plus 4.
    int renderFramesFor (double hostRate) { return static_cast<int> (std::ceil (30476190.476190478 / hostRate)) + 4; }

    // A deterministic engine stand-in: a sine on the left, another frequency plus a ramp on the right.
    struct TestSource
    {
        double leftFrequency = 1000.0;
        double amplitude = 0.5;
        // Counts frames over all calls. For given settings the signal depends on this index alone,
        // so the stream is the same however the resampler splits its pulls, and equal counts in
        // two sources mean that equal numbers of frames were taken.
        int64_t frame = 0;
        // Tells no call at all from a call that asked for zero frames, which the frame count
        // cannot.
        int calls = 0;

        // Writes both channels without a null check, so the caller has to supply two buffers even
        // when only the left output is wanted.
        void operator() (float* left, float* right, int count)
        {
            ++calls;
            for (int k = 0; k < count; ++k, ++frame)
            {
                const double t = static_cast<double> (frame) / engineRate;
                left[k] = static_cast<float> (amplitude * std::sin (2.0 * std::numbers::pi * leftFrequency * t));
                // The ramp restarts every 977 frames and stays below 0.001. It makes the right
                // channel differ from a plain sine, so a shifted or swapped channel shows in the
                // exact comparisons.
                right[k] = static_cast<float> (0.25 * std::sin (2.0 * std::numbers::pi * 3100.0 * t) + 1e-6 * static_cast<double> (frame % 977));
            }
        }
    };

    // Returns the message so that a test can tell which check refused the input. Only
    // std::invalid_argument is caught: any other exception leaves this function and fails the
    // test, and a call that does not throw gives a text that matches no expected message.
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

    // Renders in one call from a fresh resampler, so the result begins with the filter's run-in.
    // Callers measure only from sample 4000 on.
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

    // Takes an amplitude ratio, hence the factor 20: 1e-7 gives -140 dB. A ratio of 0 gives minus
    // infinity, which std::max passes over in favour of the starting value.
    double db (double ratio) { return 20.0 * std::log10 (ratio); }
}

TEST (Resampler, FilterSizePerHostRate)
{
    // step = engine rate / host rate; scale = max (1.003 step, 1); h = ceil (48 scale); taps = 3h + 1;
    // N = smallest power of two >= 1024 taps.
    struct Case { double hostRate; double scale; int h; int taps; int n; };
    // At 8000 Hz, 541 taps x 1024 = 553984, which is past 2^19 = 524288, so N goes up to 1048576.
    // The 29800 Hz row shows the effect of the 1.003 margin: the step is below 1, but 0.998722 x
    // 1.003 = 1.001718 already widens the filter from 48 to 49.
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
    // 3 x 1156 + 1 = 3469 taps, and 3469 x 1024 = 3552256 lies between 2^21 and 2^22. Ratio 24 is
    // the largest one accepted, so these are the largest sizes a design can reach.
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
        // Interpolation reads row r and row r + 1 with r up to 255, so 256 phase steps need a
        // 257th row at the end.
        EXPECT_EQ (f.table.size(), static_cast<std::size_t> (257 * f.size.taps));
        // Each row is the filter at one fractional position. Its sum is the gain for a constant
        // input, so rows with different sums would make a steady level ripple as the position
        // moves.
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
            // With 145 taps this takes taps 0 to 47. A symmetric low-pass of the same length would
            // be centred on tap 72 and have most of its energy outside this third, so the 0.99
            // bound tells the two shapes apart.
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
    // At 48000 Hz, 1024 outputs span 634.92 engine frames, which rounds up to 635, and 4 more make
    // 639.
    const Case cases[] = { { 44100.0, 696 }, { 48000.0, 639 }, { 8000.0, 3814 }, { 96000.0, 322 } };
    for (const auto& c : cases)
        EXPECT_EQ (Resampler::renderFramesFor (engineRate, c.hostRate), c.frames) << c.hostRate;
    // 1000 Hz is a usable number but gives a ratio of 29.76, above 24. Infinity gives a ratio of
    // 0, and NaN makes every ordered comparison false, so the range check has to reject when a
    // comparison fails, not only when one succeeds.
    for (const double hostRate : { 0.0, -1.0, 1000.0, std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN() })
        EXPECT_EQ (thrownMessage ([&] { Resampler::renderFramesFor (engineRate, hostRate); }), "SRC ratio") << hostRate;
}

TEST (Resampler, RatioLimits)
{
    // The limit itself is accepted; the first rejected value below is just past it.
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
        // A fresh object for each rate, so that isPrepared() can be false only if this one failed
        // call left nothing behind.
        Resampler resampler;
        EXPECT_EQ (thrownMessage ([&] { resampler.prepare (engineRate, hostRate, 1024); }), "SRC ratio") << hostRate;
        EXPECT_FALSE (resampler.isPrepared());
    }

    Resampler resampler;
    // The rate is valid here, so the message must come from the block size check. Zero is refused
    // as well as negative sizes.
    EXPECT_EQ (thrownMessage ([&] { resampler.prepare (engineRate, 48000.0, -5); }), "SRC block size");
    EXPECT_EQ (thrownMessage ([&] { resampler.prepare (engineRate, 48000.0, 0); }), "SRC block size");
    EXPECT_FALSE (resampler.isPrepared());
}

TEST (Resampler, FailedPrepareLeavesEverythingAsItWas)
{
    // Both objects get the same rate, buffer size and input, but only one of them sees the failing
    // calls. Anything those calls change in its history, position or filter would show as a
    // difference in the second render.
    Resampler reference, tried;
    reference.prepare (engineRate, 48000.0, renderFramesFor (48000.0));
    tried.prepare (engineRate, 48000.0, renderFramesFor (48000.0));
    TestSource sourceA, sourceB;
    std::vector<float> a (700), b (700), ra (700), rb (700);
    reference.render (sourceA, a.data(), ra.data(), 700);
    tried.render (sourceB, b.data(), rb.data(), 700);

    // The address of the coefficients identifies the filter: if a failed call had replaced the
    // table, the pointer would normally have moved.
    const auto* filterBefore = tried.getFilter()->table.data();
    for (const double hostRate : { 0.0, -1.0, 1000.0, std::numeric_limits<double>::quiet_NaN() })
        EXPECT_THROW (tried.prepare (engineRate, hostRate, 1024), std::invalid_argument);
    // 44100 Hz is valid and differs from the current rate, so the bad block size has to be refused
    // before a new filter takes the place of the old one.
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
    // Moves the stream on, so that the values checked after the next prepare() show a real reset
    // and not an object that was never used.
    resampler.render (source, out.data(), nullptr, 100);

    resampler.prepare (engineRate, 48000.0, 700);
    EXPECT_EQ (resampler.getFilter()->table.data(), table);
    EXPECT_EQ (resampler.getHistoryFrames(), 144);     // history reset all the same
    // The 145-tap filter keeps 144 frames, numbered 0 to 143. Position 144 is therefore the first
    // frame still to be pulled, which is where a new stream begins.
    EXPECT_EQ (resampler.getPosition(), 144.0);

    resampler.prepare (engineRate, 44100.0, 700);
    // A changed rate is checked by the ratio and not by the address, because a new table may be
    // allocated where the old one was freed.
    EXPECT_NEAR (resampler.getFilter()->ratio, engineRate / 44100.0, 1e-15);
}

TEST (Resampler, PassThroughIsBitExact)
{
    Resampler resampler;
    resampler.prepare (engineRate, engineRate, renderFramesFor (engineRate));
    EXPECT_TRUE (resampler.isPassThrough());
    // A rate divided by itself is exactly 1.0, so no tolerance is needed. Without a filter no
    // earlier frames are needed either, hence a keep of 0 and a null filter.
    EXPECT_EQ (resampler.getStep(), 1.0);
    EXPECT_EQ (resampler.getKeep(), 0);
    EXPECT_EQ (resampler.getFilter(), nullptr);

    TestSource source, direct;
    std::vector<float> expectedLeft (5000), expectedRight (5000);
    // The expected signal is made in one call, while the resampler pulls the same frames in
    // pieces. Both are equal to the bit because the source computes each sample from its frame
    // index.
    direct (expectedLeft.data(), expectedRight.data(), 5000);

    std::vector<float> left (5000), right (5000);
    int done = 0;
    // The sizes add up to 5000. The last two are longer than the 1024 host samples that the render
    // buffers are sized for.
    for (const int n : { 1, 17, 1024, 1500, 2458 })
    {
        resampler.render (source, left.data() + done, right.data() + done, n);
        done += n;
    }
    ASSERT_EQ (done, 5000);
    EXPECT_EQ (left, expectedLeft);
    EXPECT_EQ (right, expectedRight);
    // Holds the history to a small constant after 5000 frames: with nothing to filter, it must not
    // grow from call to call.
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
    // A null right pointer means that only the left output is written. The source still fills two
    // channels, so the resampler has to give it a right buffer of its own.
    mono.render (b, monoLeft.data(), nullptr, 3000);
    EXPECT_EQ (monoLeft, left);
    // Mono must take as many frames and stop at the same position as stereo, not just produce the
    // same samples.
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
                // The last block may be shorter: 8192 is 1170 blocks of 7 and one of 2.
                const int n = std::min (block, total - done);
                resampler.render (source, left.data() + done, right.data() + done, n);
            }
            // Appending the right channel lets one loop compare both, so in a failure message
            // sample 8192 is the first one of the right channel.
            left.insert (left.end(), right.begin(), right.end());
            outputs.push_back (left);
        }
        // A tolerance is used here because the position is a running double sum from which dropped
        // frames are subtracted after each block. Other block sizes subtract at other moments, so
        // its rounding, and with it the last bits of the output, can differ.
        for (std::size_t k = 1; k < outputs.size(); ++k)
            for (std::size_t i = 0; i < outputs[0].size(); ++i)
                ASSERT_NEAR (outputs[k][i], outputs[0][i], 1e-6) << hostRate << " block set " << k << " sample " << i;
    }
}

TEST (Resampler, RendersNothingBeforePrepare)
{
    Resampler resampler;
    TestSource source;
    // Filled with 7 so that any write would show. Before prepare() the output is left as it was,
    // unlike the case of too few frames, where zeros are written.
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
    // The history starts with 144 frames and the pull adds 10. From position 144 in steps of
    // 0.62004, the 17th output lies at 153.92 and the 18th would need frame 154, which is not
    // held. From there on the output is 0 and the position stands still.
    resampler.prepare (engineRate, 48000.0, 10);
    TestSource source;
    // Starts at 1, so the zero checked at the end must have been written by render().
    std::vector<float> left (1024, 1.0f);
    resampler.render (source, left.data(), nullptr, 1024);
    EXPECT_EQ (source.frame, 10);
    EXPECT_EQ (left.back(), 0.0f);
    // Bounds the memory used: the kept frames, the 10 pulled and 2 more.
    EXPECT_LE (resampler.getHistoryFrames(), resampler.getKeep() + 12);
}

TEST (Resampler, FftMatchesADirectTransform)
{
    constexpr std::size_t n = 16;
    std::vector<double> re (n), im (n);
    for (std::size_t k = 0; k < n; ++k)
    {
        // Both parts are nonzero and have no symmetry, so a swapped part or a wrong sign in the
        // exponent changes the result.
        re[k] = std::sin (0.7 * static_cast<double> (k)) + 0.1 * static_cast<double> (k);
        im[k] = std::cos (1.3 * static_cast<double> (k * k));
    }
    for (const bool inverse : { false, true })
    {
        // The transform works in place, so it gets copies, and the direct sum below reads the
        // untouched input.
        std::vector<double> r = re, i = im;
        Resampler::fft (r, i, inverse);
        for (std::size_t k = 0; k < n; ++k)
        {
            // The sum is not divided by n in either direction. The inverse is therefore unscaled,
            // and a forward transform followed by an inverse one returns 16 times the input for n
            // = 16.
            std::complex<double> sum;
            for (std::size_t j = 0; j < n; ++j)
                sum += std::complex<double> (re[j], im[j])
                     * std::polar (1.0, (inverse ? 2.0 : -2.0) * std::numbers::pi * static_cast<double> (j * k) / n);
            EXPECT_NEAR (r[k], sum.real(), 1e-12);
            EXPECT_NEAR (i[k], sum.imag(), 1e-12);
        }
    }
    // A length of 3 is not a power of two and must be refused.
    std::vector<double> three (3), other (3);
    EXPECT_THROW (Resampler::fft (three, other, false), std::invalid_argument);
}

namespace
{
    /** The resampler's paths on this machine: the portable code, and the AVX2 kernel where the CPU has it. */
    std::vector<bool> scalarSettings()
    {
        // Without AVX2 the list holds only the portable path, so the tests that loop over it still
        // run and check one path instead of two.
        if (SimdDispatch::cpuHasAvx2())
            return { true, false };
        return { true };
    }

    const char* pathName (bool scalar) { return scalar ? "portable" : "AVX2"; }

    // The tones of the sweep: 20 Hz to 13 kHz, and 14.5 kHz in the transition band; below the engine rate,
    // only tones under the host's Nyquist frequency.
    std::vector<double> sweepTones (double hostRate)
    {
        const double tones[] = { 20.0, 31.5, 50.0, 80.0, 125.0, 200.0, 315.0, 500.0, 800.0, 1000.0, 1250.0, 1600.0, 2000.0,
                                 2500.0, 3150.0, 4000.0, 5000.0, 6300.0, 8000.0, 9000.0, 10000.0, 11000.0, 12000.0,
                                 12500.0, 13000.0, 14500.0 };
        // The order of the tones must match the rows of the bounds tables, which are compared by
        // index. At 22050 Hz the limit is 10804.5 Hz, which leaves 21 tones up to 10 kHz; at 8000
        // Hz it is 3920 Hz, which leaves 15 up to 3150 Hz.
        std::vector<double> kept;
        for (const double f : tones)
            if (hostRate > engineRate || f < 0.49 * hostRate)
                kept.push_back (f);
        return kept;
    }

    // The images of a tone (k x engine rate +- the tone, k = 1..3) as they land in the host band, leaving out
    // those too close to the tone, to each other, to DC or to the Nyquist frequency for the fit to tell apart.
    std::vector<double> imagesOf (double frequency, double hostRate)
    {
        // Six times the frequency spacing of a 32768-sample window, the length used by the fits:
        // about 8.8 Hz at 48 kHz. It has to change along with that length.
        const double apart = 6.0 * hostRate / 32768.0;
        std::vector<double> images;
        for (int k = 1; k <= 3; ++k)
            for (const double sign : { -1.0, 1.0 })
            {
                // Wraps the image into one period of the host rate and then mirrors the upper half
                // down. For 10 kHz at 48 kHz with k = 1, 39761.9 Hz lies above 24000 Hz and lands
                // at 8238.1 Hz.
                double image = std::fmod (k * engineRate + sign * frequency, hostRate);
                if (image < 0.0)
                    image += hostRate;
                if (image > hostRate / 2)
                    image = hostRate - image;
                // Two nearly equal frequencies in one fit could trade amplitude between them and
                // give meaningless figures. An image is therefore taken only if it is clear of the
                // band edges, of the tone and of the images already kept.
                bool distinct = image >= apart && image <= hostRate / 2 - apart && std::abs (image - frequency) >= apart;
                for (const double other : images)
                    distinct = distinct && std::abs (image - other) >= apart;
                if (distinct)
                    images.push_back (image);
            }
        return images;
    }

    struct ToneFigures
    {
        double frequency = 0.0;
        double thdPlusNoiseDb = 0.0;
        double worstImageDb = -400.0;       // -400 where no image can be told apart
    };

    // THD+N (everything but the tone and DC) and the strongest image, relative to the tone, of a 0.5 sine on
    // the left, for every tone of the sweep at one host rate. The tones share one designed filter.
    std::vector<ToneFigures> sweepFigures (double hostRate)
    {
        constexpr int outputs = 40000;
        // Skipping 4000 outputs leaves out the run-in, which even the 541 taps at 8 kHz finish in
        // about 146 outputs. 4000 + 32768 stays within the 40000 rendered.
        constexpr std::size_t skip = 4000, count = 32768;
        std::vector<ToneFigures> figures;
        Resampler resampler;
        for (const double f : sweepTones (hostRate))
        {
            // Called again for each tone: the same rate keeps the filter, so it is designed once,
            // but the history and position start over and no tone leaks into the next.
            resampler.prepare (engineRate, hostRate, renderFramesFor (hostRate));
            TestSource source;
            source.leftFrequency = f;
            std::vector<float> left (outputs), right (outputs);
            resampler.render (source, left.data(), right.data(), outputs);

            ToneFigures figure;
            figure.frequency = f;
            std::vector<double> omegas { 2.0 * std::numbers::pi * f / hostRate };
            // This fit knows only the tone, so the images stay in the remainder and count as
            // noise. The second fit below adds them as unknowns of their own to measure each one.
            figure.thdPlusNoiseDb = SineFit::of (left, skip, count, { omegas.data(), 1 }).thdPlusNoiseDb();
            for (const double image : imagesOf (f, hostRate))
                omegas.push_back (2.0 * std::numbers::pi * image / hostRate);
            if (omegas.size() > 1)
            {
                const auto fit = SineFit::of (left, skip, count, omegas);
                // Index 0 is the tone itself, so the images start at 1 and are taken relative to
                // it.
                for (std::size_t k = 1; k < omegas.size(); ++k)
                    figure.worstImageDb = std::max (figure.worstImageDb, db (fit.amplitudes[k] / fit.amplitudes[0]));
            }
            figures.push_back (figure);
        }
        return figures;
    }
}

TEST (Resampler, QualityAt48kHz)
{
    constexpr double hostRate = 48000.0;
    constexpr int outputs = 40000;
    constexpr std::size_t skip = 4000, count = 32768;
    // Radians per output sample, the unit in which the fit takes its frequencies.
    const auto omega = [] (double f) { return 2.0 * std::numbers::pi * f / hostRate; };

    for (const bool scalar : scalarSettings())
    {
        SCOPED_TRACE (pathName (scalar));
        // Set before the resampler is created and held to the end of the loop body, so the design
        // and every render of this round run under the same setting.
        const ScopedScalarPath path (scalar);

        // Passband: gain within 0.01 dB up to 10 kHz.
        double worstGain = 0.0;
        for (const double f : { 100.0, 1000.0, 5000.0, 8000.0, 10000.0 })
        {
            const auto y = resampleTone (f, hostRate, outputs);
            const double w = omega (f);
            const auto fit = SineFit::of (y, skip, count, { &w, 1 });
            // The source has amplitude 0.5, so this is the gain of the resampler. 0.01 dB is about
            // 0.12 %, which allows amplitudes from 0.49942 to 0.50058.
            const double gain = db (fit.amplitudes[0] / 0.5);
            worstGain = std::max (worstGain, std::abs (gain));
            EXPECT_LE (std::abs (gain), 0.01) << f << " Hz: " << gain << " dB";
        }
        RecordProperty (std::string ("passbandDeviationDb.") + pathName (scalar), std::to_string (worstGain));

        // Images of 10 kHz: k x engine rate +- 10 kHz, folded into the 48 kHz band; no stronger than the
        // -140.29 dB of the earlier implementation.
        std::vector<double> omegas { omega (10000.0) };
        // The six images land at 19761.9, 8238.1, 1523.8, 21523.8, 16714.3 and 3285.7 Hz. They are
        // far from each other and from the tone, so all of them can go into one fit without the
        // spacing test of imagesOf().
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
        // Recorded before the check, so the measured figure reaches the test report whether or not
        // the bound holds.
        RecordProperty (std::string ("image10kHzDb.") + pathName (scalar), std::to_string (worst));
        EXPECT_LE (worst, -140.28) << "worst image " << worst << " dB";
    }
}

namespace
{
    /**
        The render loop as it was written before its kernels: one output at a time, the coefficients
        row + (next row - row) x t computed per tap, eight float sums (every fourth tap of one channel), oldest
        frame first. The resampler must give exactly its output on every path.
    */
    class EarlierResampler
    {
    public:
        // The members are initialised in the order of their declaration: taps needs filter, keep
        // needs taps, and the history size needs keep. The history is interleaved and starts with
        // keep frames of silence, so the first output already has a full row of frames behind it.
        // At 48 kHz it has 2 x (639 + 144 + 4) = 1574 floats.
        EarlierResampler (const Resampler::Filter& designed, double hostRate, int maxBlock)
            : step (engineRate / hostRate), filter (designed), taps (filter.size.taps), keep (taps - 1),
              history (2 * static_cast<std::size_t> (maxBlock + keep + 4), 0.0f), heldFrames (keep), position (keep),
              renderLeft (static_cast<std::size_t> (maxBlock)), renderRight (static_cast<std::size_t> (maxBlock))
        {
        }

        // Cuts the request at Resampler::blockSize. The split matters for bit equality: frames are
        // dropped and the position is reduced after each piece, and doing so after other outputs
        // would round the position differently.
        void render (TestSource& source, float* left, float* right, int count)
        {
            for (int done = 0; done < count;)
            {
                const int n = std::min (count - done, Resampler::blockSize);
                renderBlock (source, left + done, right != nullptr ? right + done : nullptr, n);
                done += n;
            }
        }

    private:
        void renderBlock (TestSource& source, float* left, float* right, int n)
        {
            // Frames that must be held for the last output of the block. At 48 kHz from position
            // 144 with n = 1024, the last position is 778.30, so 780 frames are needed. With 144
            // held, 636 are wanted.
            const auto needed = static_cast<int64_t> (static_cast<double> (n - 1) * step + position) + 2;
            // Limited by the render buffers and by the free room in the history. If that cuts the
            // pull short, the outputs past the held frames become silence below.
            const auto wanted = std::min ({ needed - heldFrames, static_cast<int64_t> (renderLeft.size()),
                                            static_cast<int64_t> (history.size() / 2) - heldFrames });
            if (wanted > 0)
            {
                source (renderLeft.data(), renderRight.data(), static_cast<int> (wanted));
                for (int64_t k = 0; k < wanted; ++k, ++heldFrames)
                {
                    // Left and right are stored in turn, so frame f lies at 2f and 2f + 1.
                    history[static_cast<std::size_t> (2 * heldFrames)] = renderLeft[static_cast<std::size_t> (k)];
                    history[static_cast<std::size_t> (2 * heldFrames + 1)] = renderRight[static_cast<std::size_t> (k)];
                }
            }
            for (int k = 0; k < n; ++k)
            {
                // The position is never negative, so the cast rounds down and gives the newest
                // frame this output uses. If that frame is not held, the output is 0 and the
                // position does not move, so the next call resumes at the same place.
                const auto i = static_cast<int64_t> (position);
                float outLeft = 0.0f, outRight = 0.0f;
                if (i < heldFrames)
                {
                    // Splits the fraction into a table row and a rest for the interpolation. For
                    // position 144.62004, p is 158.73, so r is 158 and t is 0.73. The limit of 255
                    // keeps r + 1 inside the table.
                    const double p = (position - static_cast<double> (i)) * 256.0;
                    const int r = std::min (static_cast<int> (p), 255);
                    const auto t = static_cast<float> (p - r);
                    const float* row = filter.row (r);
                    const float* next = filter.row (r + 1);
                    if (i >= taps - 1)
                    {
                        // Tap m counts from the oldest frame used.
                        const float* frames = history.data() + 2 * (i - (taps - 1));
                        // Row entry 0 belongs to the newest frame, while m counts from the oldest,
                        // so the index runs backwards. The difference is taken first and scaled
                        // afterwards; the same formula in another order would round differently.
                        const auto coefficient = [&] (int m)
                        {
                            const float stepToNext = next[taps - 1 - m] - row[taps - 1 - m];
                            return row[taps - 1 - m] + stepToNext * t;
                        };
                        // Even sums belong to the left channel and odd ones to the right. Each
                        // takes every fourth tap: sums[0] gets taps 0, 4, 8 and so on, and sums[2]
                        // gets taps 1, 5, 9.
                        float sums[8] = {};
                        int m = 0;
                        for (; m + 4 <= taps; m += 4)
                            for (int u = 0; u < 8; ++u)
                                sums[u] += coefficient (m + u / 2) * frames[2 * m + u];
                        // Taps left over after the groups of four all go into the first left and
                        // right sums. Of 145 taps, 36 groups take 144 and tap 144 is added here.
                        for (; m < taps; ++m)
                        {
                            sums[0] += coefficient (m) * frames[2 * m];
                            sums[1] += coefficient (m) * frames[2 * m + 1];
                        }
                        // Float addition depends on the grouping, so a kernel must join its sums
                        // in exactly these pairs to give the same bits.
                        outLeft = (sums[0] + sums[4]) + (sums[2] + sums[6]);
                        outRight = (sums[1] + sums[5]) + (sums[3] + sums[7]);
                    }
                    else
                    {
                        for (int64_t j = 0; j <= i; ++j)
                        {
                            const float c = row[j] + (next[j] - row[j]) * t;
                            outLeft += c * history[static_cast<std::size_t> (2 * (i - j))];
                            outRight += c * history[static_cast<std::size_t> (2 * (i - j) + 1)];
                        }
                    }
                    position += step;
                }
                left[k] = outLeft;
                if (right != nullptr)
                    right[k] = outRight;
            }
            const auto i = static_cast<int64_t> (position);
            // Keeps the frames that the next output reaches back to. After 1024 outputs at 48 kHz
            // the position is 778.92, so 634 frames go, and it becomes 144.92 with 146 frames
            // held. The upper limit covers a position that has run past the held frames.
            const auto drop = std::min (std::max (i - keep, int64_t { 0 }), heldFrames);
            if (drop > 0)
            {
                // Source and destination may overlap. Copying from the front is valid here because
                // the frames move toward the beginning.
                std::copy (history.begin() + 2 * drop, history.begin() + 2 * heldFrames, history.begin());
                heldFrames -= drop;
                position -= static_cast<double> (drop);
            }
        }

        double step;
        // A reference and not a copy: the designed filter has to outlive this object and must not
        // be replaced while it is in use.
        const Resampler::Filter& filter;
        int taps, keep;
        std::vector<float> history;
        // Frames held now, which may be fewer than the history has room for.
        int64_t heldFrames;
        // Place of the next output, counted in frames from the start of the history, not from the
        // start of the stream. It must be reduced by the same number whenever frames are dropped.
        double position;
        std::vector<float> renderLeft, renderRight;
    };
}

// The kernels, the coefficient cache of rates with a short period (48, 32, 24, 16 and 8 kHz, and the exact
// multiples and fractions of the engine rate) and the plain loops all give the earlier output to the bit,
// stereo and mono, over blocks longer and shorter than a period, and after prepare() again with the same rate
// (which keeps the filter and its cache but starts the stream over).
TEST (Resampler, GivesTheEarlierOutputToTheBitOnEveryPath)
{
    // The periods differ widely: 168 outputs at 8 kHz, 1008 at 48 kHz and 9261 at 44.1 kHz. The
    // last three rates give steps of 2, 3 and 0.5, which stay exact in a double.
    const double hostRates[] = { 48000.0, 44100.0, 96000.0, 8000.0, 32000.0, 24000.0, 22050.0, 29800.0,
                                 engineRate / 2.0, engineRate / 3.0, engineRate * 2.0 };
    // Used in turn until at least 40000 outputs are done. One round is 7473 outputs, so a run
    // takes 40 blocks and 40409 outputs, and each size meets several starting positions.
    const int blocks[] = { 1, 7, 512, 1024, 1500, 4096, 333 };
    for (const double hostRate : hostRates)
    {
        // One design for both: a prepare() with the same rate keeps the filter it has.
        Resampler resampler;
        resampler.prepare (engineRate, hostRate, renderFramesFor (hostRate));
        // Stays valid through the prepare() calls below only because they repeat the same rate and
        // so keep the filter. Another rate in the inner loops would break this reference.
        const Resampler::Filter& filter = *resampler.getFilter();
        for (const bool scalar : scalarSettings())
            for (const bool mono : { false, true })
            {
                SCOPED_TRACE (testing::Message() << pathName (scalar) << ", " << hostRate << " Hz" << (mono ? ", mono" : ""));
                const ScopedScalarPath path (scalar);
                // Starts the resampler's stream over to match the new reference object and the two
                // new sources. The path is already set at this point, so it applies to prepare()
                // as well as to render().
                resampler.prepare (engineRate, hostRate, renderFramesFor (hostRate));
                EarlierResampler earlier (filter, hostRate, renderFramesFor (hostRate));
                TestSource expectedSource, source;
                // Ends the run at the first differing block. Later blocks would mostly repeat the
                // same failure.
                bool same = true;
                for (int done = 0, b = 0; done < 40000 && same; ++b)
                {
                    const int n = blocks[b % std::size (blocks)];
                    // Made anew for each block and filled with zeros. In mono neither side gets a
                    // right pointer, so both right vectors stay zero and compare equal.
                    std::vector<float> expectedLeft (static_cast<std::size_t> (n)), expectedRight (expectedLeft.size());
                    std::vector<float> left (expectedLeft.size()), right (expectedLeft.size());
                    earlier.render (expectedSource, expectedLeft.data(), mono ? nullptr : expectedRight.data(), n);
                    resampler.render (source, left.data(), mono ? nullptr : right.data(), n);
                    same = left == expectedLeft && right == expectedRight;
                    EXPECT_EQ (left, expectedLeft) << "block " << b;
                    EXPECT_EQ (right, expectedRight) << "block " << b;
                    done += n;
                }
            }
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
        // The portable path comes first, so outputs[0] is the expected value and outputs[1] the
        // AVX2 result.
        for (const bool scalar : { true, false })
        {
            const ScopedScalarPath path (scalar);
            Resampler resampler;
            resampler.prepare (engineRate, hostRate, renderFramesFor (hostRate));
            TestSource source;
            std::vector<float> left (6000), right (6000);
            // 777 does not divide 6000: after seven full blocks the last one has 561 outputs.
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
    // The bound is in dB relative to the tone. A lower figure is better, so the check is
    // less-or-equal.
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
            // The fit has the tone as its only frequency, so images, rounding noise and any other
            // error all count toward the figure.
            const double thdN = SineFit::of (y, 4000, 32768, { &w, 1 }).thdPlusNoiseDb();
            EXPECT_LE (thdN, c.bound) << pathName (scalar) << ", " << c.frequency << " Hz at " << c.hostRate << " Hz";
            if (c.frequency == 1000.0 && c.hostRate == 48000.0)
                RecordProperty (std::string ("thdPlusNoise1kHzDb.") + pathName (scalar), std::to_string (thdN));
            if (c.frequency == 10000.0 && c.hostRate == 48000.0)
                RecordProperty (std::string ("thdPlusNoise10kHzDb.") + pathName (scalar), std::to_string (thdN));
        }
    }
}

// The quality sweep: THD+N and the strongest image of every tone of the sweep (26 from 20 Hz to 14.5 kHz,
// whose images reach up to the host's Nyquist frequency) at the usual host rates and a few odd ones, on
// every path. The bounds are the figures of the implementation before its kernels were rewritten, measured
// the same way and rounded up to 0.001 dB: no figure may get worse.
TEST (Resampler, QualitySweepNoWorseThanBeforeAtAnyRateOrFrequency)
{
    // The frequency is stored with its two bounds so that the test can confirm that row and
    // measured tone belong together before it compares them.
    struct Bound
    {
        double frequency, thdPlusNoiseDb, worstImageDb;
    };
    struct Rate
    {
        double hostRate;
        std::vector<Bound> bounds;
    };
    // The rows follow the order of sweepTones(), so the 22050 and 8000 Hz lists end earlier. The
    // 14500 Hz bounds are far weaker because its first image, 29761.9 - 14500 = 15261.9 Hz, lies
    // so close to the tone that the filter removes little of it. That image makes up nearly all of
    // the THD+N there, which is why the two figures almost agree.
    const Rate rates[] = {
        { 44100, {
            { 20, -143.129, -153.395 }, { 31.5, -142.147, -150.434 }, { 50, -140.425, -147.658 }, 
            { 80, -138.165, -144.563 }, { 125, -136.290, -141.683 }, { 200, -136.494, -141.749 }, 
            { 315, -142.910, -150.276 }, { 500, -136.785, -141.545 }, { 800, -135.729, -139.406 }, 
            { 1000, -138.617, -144.137 }, { 1250, -139.173, -143.732 }, { 1600, -137.472, -142.609 }, 
            { 2000, -133.905, -138.297 }, { 2500, -133.682, -140.964 }, { 3150, -130.670, -139.302 }, 
            { 4000, -127.300, -139.350 }, { 5000, -123.795, -142.805 }, { 6300, -119.854, -141.141 }, 
            { 8000, -115.760, -139.090 }, { 9000, -113.735, -141.790 }, { 10000, -111.904, -140.103 }, 
            { 11000, -110.259, -143.514 }, { 12000, -108.680, -126.440 }, { 12500, -108.041, -140.328 }, 
            { 13000, -107.086, -119.183 }, { 14500, -27.662, -27.669 }, } },
        { 48000, {
            { 20, -143.079, -152.866 }, { 31.5, -142.157, -150.105 }, { 50, -140.425, -147.248 }, 
            { 80, -138.114, -144.618 }, { 125, -136.195, -141.592 }, { 200, -136.385, -141.556 }, 
            { 315, -143.020, -150.680 }, { 500, -136.680, -141.250 }, { 800, -135.719, -139.391 }, 
            { 1000, -138.889, -144.255 }, { 1250, -139.227, -143.756 }, { 1600, -137.338, -142.581 }, 
            { 2000, -133.926, -138.320 }, { 2500, -133.602, -140.757 }, { 3150, -130.702, -139.415 }, 
            { 4000, -127.241, -139.331 }, { 5000, -123.800, -142.808 }, { 6300, -119.825, -141.058 }, 
            { 8000, -115.767, -139.110 }, { 9000, -113.720, -141.831 }, { 10000, -111.894, -140.289 }, 
            { 11000, -110.243, -144.056 }, { 12000, -108.659, -126.388 }, { 12500, -108.032, -140.418 }, 
            { 13000, -107.082, -119.174 }, { 14500, -27.660, -27.667 }, } },
        { 88200, {
            { 20, -143.123, -153.432 }, { 31.5, -142.156, -150.535 }, { 50, -140.465, -147.641 }, 
            { 80, -138.170, -144.588 }, { 125, -136.300, -141.663 }, { 200, -136.502, -141.750 }, 
            { 315, -142.928, -150.257 }, { 500, -136.773, -141.546 }, { 800, -135.728, -139.412 }, 
            { 1000, -138.626, -144.136 }, { 1250, -139.195, -143.827 }, { 1600, -137.459, -142.588 }, 
            { 2000, -133.899, -138.287 }, { 2500, -133.684, -140.981 }, { 3150, -130.675, -139.294 }, 
            { 4000, -127.304, -139.377 }, { 5000, -123.795, -142.819 }, { 6300, -119.854, -141.149 }, 
            { 8000, -115.758, -139.137 }, { 9000, -113.733, -141.869 }, { 10000, -111.908, -140.138 }, 
            { 11000, -110.257, -143.476 }, { 12000, -108.678, -126.454 }, { 12500, -108.040, -140.185 }, 
            { 13000, -107.086, -119.178 }, { 14500, -27.662, -27.669 }, } },
        { 96000, {
            { 20, -143.212, -153.202 }, { 31.5, -142.173, -150.367 }, { 50, -140.437, -147.566 }, 
            { 80, -138.183, -144.602 }, { 125, -136.213, -141.615 }, { 200, -136.447, -141.594 }, 
            { 315, -142.994, -150.460 }, { 500, -136.869, -141.778 }, { 800, -135.710, -139.377 }, 
            { 1000, -138.868, -144.554 }, { 1250, -139.310, -143.878 }, { 1600, -137.376, -142.513 }, 
            { 2000, -133.998, -138.365 }, { 2500, -133.690, -140.814 }, { 3150, -130.691, -139.369 }, 
            { 4000, -127.288, -139.331 }, { 5000, -123.780, -142.683 }, { 6300, -119.834, -141.075 }, 
            { 8000, -115.750, -139.168 }, { 9000, -113.730, -141.861 }, { 10000, -111.902, -140.136 }, 
            { 11000, -110.243, -143.884 }, { 12000, -108.659, -126.409 }, { 12500, -108.029, -140.390 }, 
            { 13000, -107.097, -119.152 }, { 14500, -27.660, -27.667 }, } },
        { 192000, {
            { 20, -143.155, -153.365 }, { 31.5, -142.201, -150.356 }, { 50, -140.504, -147.524 }, 
            { 80, -138.200, -144.628 }, { 125, -136.235, -141.626 }, { 200, -136.462, -141.664 }, 
            { 315, -142.980, -150.419 }, { 500, -136.834, -141.690 }, { 800, -135.769, -139.423 }, 
            { 1000, -138.648, -144.387 }, { 1250, -139.240, -143.757 }, { 1600, -137.369, -142.484 }, 
            { 2000, -133.958, -138.333 }, { 2500, -133.684, -140.887 }, { 3150, -130.670, -139.332 }, 
            { 4000, -127.271, -139.332 }, { 5000, -123.775, -142.780 }, { 6300, -119.834, -141.029 }, 
            { 8000, -115.752, -139.185 }, { 9000, -113.733, -141.782 }, { 10000, -111.901, -140.059 }, 
            { 11000, -110.245, -143.475 }, { 12000, -108.662, -126.412 }, { 12500, -108.031, -140.521 }, 
            { 13000, -107.076, -119.178 }, { 14500, -27.662, -27.669 }, } },
        { 22050, {
            { 20, -143.519, -152.963 }, { 31.5, -142.428, -150.105 }, { 50, -140.707, -147.064 }, 
            { 80, -138.778, -144.498 }, { 125, -137.933, -142.849 }, { 200, -142.171, -148.317 }, 
            { 315, -138.472, -143.702 }, { 500, -141.294, -148.830 }, { 800, -137.471, -141.372 }, 
            { 1000, -138.080, -142.657 }, { 1250, -137.225, -141.330 }, { 1600, -139.410, -147.148 }, 
            { 2000, -135.723, -140.747 }, { 2500, -134.504, -143.352 }, { 3150, -131.282, -143.260 }, 
            { 4000, -127.412, -142.528 }, { 5000, -123.869, -144.988 }, { 6300, -119.866, -140.048 }, 
            { 8000, -115.788, -149.589 }, { 9000, -113.743, -145.039 }, { 10000, -111.807, -129.781 }, } },
        { 8000, {
            { 20, -144.550, -152.357 }, { 31.5, -143.077, -149.830 }, { 50, -142.944, -149.809 }, 
            { 80, -146.934, -165.260 }, { 125, -142.385, -148.456 }, { 200, -142.857, -149.751 }, 
            { 315, -145.128, -153.586 }, { 500, -146.318, -159.080 }, { 800, -143.139, -149.109 }, 
            { 1000, -145.307, -155.215 }, { 1250, -143.633, -155.166 }, { 1600, -140.529, -150.364 }, 
            { 2000, -138.531, -152.442 }, { 2500, -135.158, -150.432 }, { 3150, -131.687, -160.808 }, } },
        { 32000, {
            { 20, -143.120, -152.524 }, { 31.5, -142.081, -150.107 }, { 50, -140.514, -147.307 }, 
            { 80, -138.127, -144.673 }, { 125, -136.137, -141.590 }, { 200, -136.412, -141.643 }, 
            { 315, -142.985, -150.627 }, { 500, -136.703, -141.489 }, { 800, -135.637, -139.413 }, 
            { 1000, -139.085, -144.838 }, { 1250, -139.263, -143.693 }, { 1600, -137.486, -142.833 }, 
            { 2000, -133.929, -138.467 }, { 2500, -133.680, -140.832 }, { 3150, -130.653, -139.264 }, 
            { 4000, -127.207, -139.406 }, { 5000, -123.697, -142.962 }, { 6300, -119.749, -141.093 }, 
            { 8000, -115.668, -139.387 }, { 9000, -113.648, -141.812 }, { 10000, -111.819, -139.802 }, 
            { 11000, -110.156, -143.483 }, { 12000, -108.579, -126.451 }, { 12500, -107.946, -138.882 }, 
            { 13000, -107.003, -119.142 }, { 14500, -27.654, -27.662 }, } },
        { 29800, {
            { 20, -143.033, -159.009 }, { 31.5, -142.677, -153.435 }, { 50, -141.851, -150.202 }, 
            { 80, -140.685, -147.098 }, { 125, -139.406, -144.860 }, { 200, -139.188, -144.733 }, 
            { 315, -143.019, -158.425 }, { 500, -138.294, -142.533 }, { 800, -138.060, -142.447 }, 
            { 1000, -141.513, -149.658 }, { 1250, -139.434, -145.780 }, { 1600, -138.644, -146.977 }, 
            { 2000, -135.234, -140.936 }, { 2500, -133.570, -141.952 }, { 3150, -130.952, -142.211 }, 
            { 4000, -127.142, -139.259 }, { 5000, -123.780, -141.559 }, { 6300, -119.874, -143.660 }, 
            { 8000, -115.789, -143.885 }, { 9000, -113.745, -143.945 }, { 10000, -111.908, -141.322 }, 
            { 11000, -110.249, -137.061 }, { 12000, -108.748, -136.904 }, { 12500, -107.942, -124.450 }, 
            { 13000, -107.079, -119.459 }, { 14500, -19.038, -19.045 }, } },
        { 61234, {
            { 20, -143.188, -153.501 }, { 31.5, -142.164, -150.526 }, { 50, -140.468, -147.547 }, 
            { 80, -138.181, -144.671 }, { 125, -136.267, -141.617 }, { 200, -136.534, -141.683 }, 
            { 315, -142.964, -150.222 }, { 500, -136.820, -141.601 }, { 800, -135.760, -139.316 }, 
            { 1000, -138.585, -144.179 }, { 1250, -139.193, -143.743 }, { 1600, -137.376, -142.508 }, 
            { 2000, -133.887, -138.274 }, { 2500, -133.699, -140.996 }, { 3150, -130.713, -139.368 }, 
            { 4000, -127.307, -139.336 }, { 5000, -123.802, -142.920 }, { 6300, -119.850, -141.102 }, 
            { 8000, -115.762, -139.100 }, { 9000, -113.736, -141.841 }, { 10000, -111.905, -140.100 }, 
            { 11000, -110.257, -143.439 }, { 12000, -108.677, -126.456 }, { 12500, -108.039, -140.383 }, 
            { 13000, -107.081, -119.172 }, { 14500, -27.665, -27.672 }, } },
    };
    for (const bool scalar : scalarSettings())
    {
        // Set before the workers start and released only after they have been joined, so the
        // setting does not change while they render.
        const ScopedScalarPath path (scalar);
        // Sized before the threads start. Each worker assigns only its own element and the vector
        // never grows, so no lock is needed.
        std::vector<std::vector<ToneFigures>> figures (std::size (rates));
        {
            std::vector<std::thread> workers;
            // r is captured by value because the loop goes on counting while the thread runs.
            // figures and rates are captured by reference and outlive the join below.
            for (std::size_t r = 0; r < std::size (rates); ++r)
                workers.emplace_back ([&, r] { figures[r] = sweepFigures (rates[r].hostRate); });
            for (auto& worker : workers)
                worker.join();
        }
        for (std::size_t r = 0; r < std::size (rates); ++r)
        {
            const auto& bounds = rates[r].bounds;
            // Stops the test if the counts differ, because the loop below uses one index for both
            // lists.
            ASSERT_EQ (figures[r].size(), bounds.size()) << rates[r].hostRate;
            for (std::size_t k = 0; k < bounds.size(); ++k)
            {
                const auto& got = figures[r][k];
                // Exact equality is right here: both sides come from the same literal and are
                // never computed.
                ASSERT_EQ (got.frequency, bounds[k].frequency);
                EXPECT_LE (got.thdPlusNoiseDb, bounds[k].thdPlusNoiseDb)
                    << pathName (scalar) << ": THD+N of " << got.frequency << " Hz at " << rates[r].hostRate << " Hz";
                // A tone without a separable image keeps its -400 dB and passes any bound in the
                // table.
                EXPECT_LE (got.worstImageDb, bounds[k].worstImageDb)
                    << pathName (scalar) << ": images of " << got.frequency << " Hz at " << rates[r].hostRate << " Hz";
            }
        }
    }
}
