#pragma once

#include <cstdint>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace zarquin
{

/**
    Converts the engine's stereo output from the engine rate to the host
    rate with a minimum-phase polyphase FIR filter (257 phase rows,
    interpolated linearly), or passes samples through when the rates match.

    It pulls engine samples on demand from the source given to render().
    prepare() runs on the thread that prepares the processor and may
    allocate; render() runs on the audio thread and never allocates. The
    filter loop runs an AVX2 kernel where SimdDispatch allows it and portable
    code otherwise; both do the same float operations in the same order, so
    the output is the same on every CPU.
*/
class Resampler
{
public:
    /** Rows of the polyphase table: phases 0/256 .. 256/256 of a sample. */
    static constexpr int phaseRows = 257;

    /** Largest engine-to-host ratio accepted. */
    static constexpr double maxRatio = 24.0;

    /** Largest number of host samples computed per pull from the source. */
    static constexpr int blockSize = 1024;

    /** Largest engine render buffer prepare() accepts, in frames. */
    static constexpr int maxRenderFrames = 1 << 20;

    /**
        Non-owning reference to whatever renders engine samples: any callable
        taking (float* left, float* right, int count) that fills count frames
        of both channels, such as a lambda around SoundEngine::render. The
        callable must outlive the render() call it is passed to.
    */
    class Source
    {
    public:
        template <typename Callable>
            requires (! std::is_same_v<std::remove_cvref_t<Callable>, Source>)
        Source (Callable&& callable) noexcept // NOLINT: converting on purpose
            : object (const_cast<void*> (static_cast<const void*> (&callable))),
              call ([] (void* o, float* left, float* right, int count)
                    { (*static_cast<std::remove_reference_t<Callable>*> (o)) (left, right, count); })
        {
        }

        void operator() (float* left, float* right, int count) const { call (object, left, right, count); }

    private:
        void* object;
        void (*call) (void*, float*, float*, int);
    };

    /** The size of the filter for a ratio, before any table is computed. */
    struct FilterSize
    {
        double scale = 1.0;         ///< max (1.003 x ratio, 1): widening of the filter when the host rate is lower
        int halfWidth = 0;          ///< h = ceil (48 x scale), in engine samples
        int taps = 0;               ///< 3 h + 1
        int transformSize = 0;      ///< N: smallest power of two >= taps x 1024
    };

    /** A designed filter: phaseRows rows of `taps` coefficients, row r at table[r * taps]. */
    struct Filter
    {
        double ratio = 0.0;
        FilterSize size;
        std::vector<float> table;

        const float* row (int r) const noexcept { return table.data() + static_cast<std::size_t> (r) * static_cast<std::size_t> (size.taps); }
    };

    Resampler() = default;

    /**
        Sets the resampler up for a pair of rates; maxBlock is the number of
        engine frames one pull from the source may render. Throws
        std::invalid_argument ("SRC ratio") when either rate is not finite or
        not above 0, or engineRate / hostRate is outside (0, 24], and
        std::invalid_argument ("SRC block size") when maxBlock is below 1 or
        above maxRenderFrames; on any failure the resampler is left exactly as
        it was. A filter already designed for the same ratio is kept. Resets
        the history (a short gap at a rate change).
    */
    void prepare (double engineRate, double hostRate, int maxBlock);

    /**
        Writes count host samples to left (and right unless it is null),
        pulling engine frames from source as needed. Does nothing before the
        first successful prepare() or when left is null.
    */
    void render (Source source, float* left, float* right, int count) noexcept;

    /** Adds one engine frame at the end of the history (room permitting). */
    void append (float left, float right) noexcept;

    /**
        The engine render buffer size for a pair of rates: the engine frames that
        blockSize host samples need, rounded up, plus 4. Checks the rates
        first, like prepare(), so a bad host rate never sizes anything.
    */
    static int renderFramesFor (double engineRate, double hostRate);

    /** Computes the size of the filter for a ratio; throws std::invalid_argument ("SRC ratio") out of range. */
    static FilterSize filterSize (double ratio);

    /** Designs the filter for a ratio (heavy: four transforms of N points). Throws like filterSize(). */
    static Filter designFilter (double ratio);

    /**
        In-place iterative radix-2 complex transform with bit-reversed
        reordering. Forward uses e^(-2 pi i jk / N), inverse e^(+2 pi i jk / N);
        neither scales. Both spans must have the same power-of-two length,
        otherwise std::invalid_argument is thrown.
    */
    static void fft (std::span<double> re, std::span<double> im, bool inverse);

    bool isPrepared() const noexcept { return prepared; }
    bool isPassThrough() const noexcept { return prepared && ! hasFilter; }

    /** Engine samples per host sample; exactly 1.0 in pass-through. */
    double getStep() const noexcept { return step; }

    /** The filter in use, or null in pass-through and before prepare(). */
    const Filter* getFilter() const noexcept { return hasFilter ? &filter : nullptr; }

    /** Frames kept in the history after each block: taps - 1, or 0 in pass-through. */
    int getKeep() const noexcept { return keep; }

    /** Frames now in the history. */
    int getHistoryFrames() const noexcept { return heldFrames; }

    /** The read position in history frames. */
    double getPosition() const noexcept { return position; }

private:
    void renderBlock (Source& source, float* left, float* right, int count) noexcept;

    // The table again, for the render loop: for each phase r below 256, row r reversed (oldest frame first,
    // as the history is stored), followed by its step to row r + 1 in the same order.
    static std::vector<float> makeInterpolationTable (const Filter& filter);

    bool prepared = false;
    bool hasFilter = false;
    double step = 1.0;
    Filter filter;
    std::vector<float> interpolationTable;
    int keep = 0;

    // Stereo frames interleaved, oldest first; the storage is sized in prepare() and never grows.
    std::vector<float> history;
    int heldFrames = 0;
    double position = 0.0;

    std::vector<float> renderLeft, renderRight;
};

} // namespace zarquin
