#include "ScalarPathScope.h"
#include "engine/Resampler.h"
#include "support/SineFit.h"

#include <benchmark/benchmark.h>
#include <soxr.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <numbers>
#include <vector>

using namespace zarquin;

namespace
{
    constexpr double engineRate = 625000.0 / 21.0;

    // 625 engine frames hold exactly 21 cycles of 1 kHz and 210 of 10 kHz, so the input repeats seamlessly.
    constexpr int periodFrames = 625;

    /** The one stereo input both resamplers get: 0.5 sin (1 kHz) on the left, 0.5 sin (10 kHz) on the right. */
    struct ToneInput
    {
        ToneInput()
        {
            for (int n = 0; n < periodFrames; ++n)
            {
                const double t = n / engineRate;
                left[static_cast<std::size_t> (n)] = static_cast<float> (0.5 * std::sin (2.0 * std::numbers::pi * 1000.0 * t));
                right[static_cast<std::size_t> (n)] = static_cast<float> (0.5 * std::sin (2.0 * std::numbers::pi * 10000.0 * t));
            }
        }

        float leftAt (int64_t frame) const { return left[static_cast<std::size_t> (frame % periodFrames)]; }
        float rightAt (int64_t frame) const { return right[static_cast<std::size_t> (frame % periodFrames)]; }

        std::vector<float> left = std::vector<float> (periodFrames), right = std::vector<float> (periodFrames);
    };

    /** The input as the project's resampler pulls it: copies of the stored period, as cheap as feeding libsoxr. */
    struct ToneSource
    {
        void operator() (float* l, float* r, int count) noexcept
        {
            for (int done = 0; done < count;)
            {
                const int n = std::min (count - done, periodFrames - at);
                std::copy_n (input->left.begin() + at, n, l + done);
                std::copy_n (input->right.begin() + at, n, r + done);
                done += n;
                at = (at + n) % periodFrames;
            }
        }

        const ToneInput* input;
        int at = 0;
    };

    /** The same input interleaved, as libsoxr takes it, in chunks of the size the engine renders. */
    struct ToneChunks
    {
        explicit ToneChunks (const ToneInput& input, int frames) : interleaved (2 * static_cast<std::size_t> (frames))
        {
            for (int n = 0; n < frames; ++n)
            {
                interleaved[2 * static_cast<std::size_t> (n)] = input.leftAt (n);
                interleaved[2 * static_cast<std::size_t> (n) + 1] = input.rightAt (n);
            }
        }

        std::vector<float> interleaved;
    };

    /** libsoxr at its high quality, one thread, float stereo interleaved in and out. */
    struct Soxr
    {
        explicit Soxr (double hostRate)
        {
            const soxr_io_spec_t io = soxr_io_spec (SOXR_FLOAT32_I, SOXR_FLOAT32_I);
            const soxr_quality_spec_t quality = soxr_quality_spec (SOXR_HQ, 0);
            const soxr_runtime_spec_t runtime = soxr_runtime_spec (1);
            soxr_error_t error = nullptr;
            handle = soxr_create (engineRate, hostRate, 2, &error, &io, &quality, &runtime);
            if (error != nullptr)
                handle = nullptr;
        }

        ~Soxr() { soxr_delete (handle); }

        Soxr (const Soxr&) = delete;
        Soxr& operator= (const Soxr&) = delete;

        // Feeds frames and appends what comes out; returns the number of output frames.
        std::size_t process (const float* in, std::size_t frames, std::vector<float>& out)
        {
            std::size_t taken = 0, made = 0;
            const std::size_t room = out.size() / 2;
            soxr_process (handle, in, frames, &taken, out.data(), room, &made);
            return made;
        }

        soxr_t handle = nullptr;
    };

    struct ThdN
    {
        double at1kHz = 0.0, at10kHz = 0.0;
    };

    ThdN measure (const std::vector<float>& left, const std::vector<float>& right, double hostRate)
    {
        const double w1 = 2.0 * std::numbers::pi * 1000.0 / hostRate;
        const double w10 = 2.0 * std::numbers::pi * 10000.0 / hostRate;
        return { test::SineFit::of (left, 4000, 32768, { &w1, 1 }).thdPlusNoiseDb(),
                 test::SineFit::of (right, 4000, 32768, { &w10, 1 }).thdPlusNoiseDb() };
    }

    ThdN projectThdN (const ToneInput& input, double hostRate)
    {
        Resampler resampler;
        resampler.prepare (engineRate, hostRate, Resampler::renderFramesFor (engineRate, hostRate));
        ToneSource source { &input };
        std::vector<float> left (40000), right (40000);
        resampler.render (source, left.data(), right.data(), 40000);
        return measure (left, right, hostRate);
    }

    ThdN soxrThdN (const ToneInput& input, double hostRate)
    {
        Soxr soxr (hostRate);
        const ToneChunks chunks (input, 2 * 29762);
        std::vector<float> out (2 * 100000);
        const std::size_t made = soxr.process (chunks.interleaved.data(), chunks.interleaved.size() / 2, out);
        std::vector<float> left, right;
        for (std::size_t n = 0; n < made; ++n)
        {
            left.push_back (out[2 * n]);
            right.push_back (out[2 * n + 1]);
        }
        if (left.size() < 40000)
            return {};
        return measure (left, right, hostRate);
    }
}

// The project's resampler and libsoxr (HQ) side by side on the same stereo input: one second of output per
// iteration each, the project's in host blocks of 512 and libsoxr's fed the input in the chunks the engine
// renders for such a block. The reported time is the project's (mean); the counters give both speeds as
// real-time factors of the fastest iteration of each, their ratio, and both THD+N figures (1 kHz on the
// left, 10 kHz on the right).
static void resamplerVersusLibsoxr (benchmark::State& state, bool scalar)
{
    const bench::ScalarPathScope path (state, scalar);
    const auto hostRate = static_cast<double> (state.range (0));
    const ToneInput input;

    Soxr soxr (hostRate);
    if (soxr.handle == nullptr)
    {
        state.SkipWithError ("libsoxr refused the rates");
        return;
    }

    Resampler resampler;
    resampler.prepare (engineRate, hostRate, Resampler::renderFramesFor (engineRate, hostRate));
    ToneSource source { &input };
    std::vector<float> left (512), right (512);

    const auto outputsPerSecond = static_cast<int> (hostRate);
    const auto chunkFrames = static_cast<int> (std::ceil (512.0 * engineRate / hostRate));
    const ToneChunks chunks (input, periodFrames * (1 + (chunkFrames + periodFrames) / periodFrames));
    std::vector<float> soxrOut (2 * 4096);
    int64_t soxrFrame = 0;

    // The fastest iteration of each: on a shared machine the least disturbed one is the best estimate of
    // what a quiet core does, and both are taken in the same stretch of time.
    using Clock = std::chrono::steady_clock;
    double projectBest = 1e30, soxrBest = 1e30;

    for (auto _ : state)
    {
        const auto start = Clock::now();
        for (int done = 0; done < outputsPerSecond; done += 512)
        {
            resampler.render (source, left.data(), right.data(), std::min (512, outputsPerSecond - done));
            benchmark::DoNotOptimize (left.data());
            benchmark::DoNotOptimize (right.data());
        }
        const auto middle = Clock::now();
        int64_t made = 0;
        while (made < outputsPerSecond)
        {
            const auto offset = static_cast<std::size_t> (soxrFrame % periodFrames);
            made += static_cast<int64_t> (soxr.process (chunks.interleaved.data() + 2 * offset, static_cast<std::size_t> (chunkFrames), soxrOut));
            soxrFrame += chunkFrames;
            benchmark::DoNotOptimize (soxrOut.data());
        }
        const auto end = Clock::now();

        const double project = std::chrono::duration<double> (middle - start).count();
        projectBest = std::min (projectBest, project / outputsPerSecond);
        soxrBest = std::min (soxrBest, std::chrono::duration<double> (end - middle).count() / static_cast<double> (made));
        state.SetIterationTime (project);
    }

    const double projectFactor = 1.0 / (projectBest * hostRate);
    const double soxrFactor = 1.0 / (soxrBest * hostRate);
    state.counters["realTimeFactor"] = projectFactor;
    state.counters["soxrRealTimeFactor"] = soxrFactor;
    state.counters["speedVersusSoxr"] = projectFactor / soxrFactor;

    const ThdN ours = projectThdN (input, hostRate);
    const ThdN theirs = soxrThdN (input, hostRate);
    state.counters["thdN1kHzDb"] = ours.at1kHz;
    state.counters["thdN10kHzDb"] = ours.at10kHz;
    state.counters["soxrThdN1kHzDb"] = theirs.at1kHz;
    state.counters["soxrThdN10kHzDb"] = theirs.at10kHz;
}
static void BM_ResamplerVersusLibsoxr (benchmark::State& state) { resamplerVersusLibsoxr (state, false); }
static void BM_ResamplerVersusLibsoxrScalar (benchmark::State& state) { resamplerVersusLibsoxr (state, true); }
BENCHMARK (BM_ResamplerVersusLibsoxr)->ArgName ("hostRate")->Arg (48000)->Arg (44100)->UseManualTime()->Unit (benchmark::kMillisecond);
BENCHMARK (BM_ResamplerVersusLibsoxrScalar)->ArgName ("hostRate")->Arg (48000)->Arg (44100)->UseManualTime()->Unit (benchmark::kMillisecond);
