#pragma once

#include <cstddef>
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
    /**
        The table again, for the render loop. For each phase r below 256: row r reversed (oldest frame first,
        as the history is stored), then its step to row r + 1 in the same order, each padded with zeros to
        whole groups of eight taps. Within a group the taps are stored in the order 0 1 4 5 2 3 6 7, so that
        duplicating the low and the high pair of each half gives taps 0-3 and 4-7 for interleaved frames.
        Every row starts on a 32-byte boundary.
    */
    struct InterpolationTable
    {
        std::vector<float> storage;
        std::size_t first = 0;          // index of the first row in storage (aligned)
        int groupedTaps = 0;            // taps rounded up to a multiple of 8

        const float* row (int r) const noexcept { return storage.data() + first + static_cast<std::size_t> (r) * 2 * static_cast<std::size_t> (groupedTaps); }
    };

    /**
        Where engine rate / host rate is a fraction P/Q with a small Q, output k after prepare() has the phase
        (k P mod Q) / Q, so a few sets of coefficients serve the whole stream: with `period` a multiple of Q,
        slot k mod period keeps the coefficients that output k last used, computed as the render loop computes
        them, with the row and fraction they were computed for. The position still comes from the running double sum (which drifts from the exact
        phase by rounding), so a slot is reused only when its row and fraction are exactly those of the output.
    */
    struct CoefficientCache
    {
        std::vector<float> storage;
        std::size_t first = 0;              // index of the first slot in storage (aligned)
        int period = 0;                     // slots: a multiple of Q, or 0 when the ratio has no small enough period
        int groupedTaps = 0;
        std::vector<uint64_t> keys;         // per slot: row << 32 | the fraction's bits; empty slots hold emptyKey

        static constexpr uint64_t emptyKey = ~uint64_t { 0 };

        float* slot (int s) noexcept { return storage.data() + first + static_cast<std::size_t> (s) * static_cast<std::size_t> (groupedTaps); }
    };

    /** What one output reads. */
    struct OutputJob
    {
        const float* frames;            // its oldest frame, interleaved; null when the history holds fewer frames than taps
        const float* coefficients;      // its cache slot, or its table row (the steps follow)
        float t;                        // its fraction of a row
        int row;
        int newestFrame;
    };

    void renderBlock (Source& source, float* left, float* right, int count) noexcept;
    void renderFiltered (float* left, float* right, int count) noexcept;
    int renderPass (float* left, float* right, int count) noexcept;
    int planOutputs (int count, bool avx2, bool& wholeHistory) noexcept;

    static InterpolationTable makeInterpolationTable (const Filter& filter);
    static CoefficientCache makeCoefficientCache (double step, int groupedTaps);

    bool prepared = false;
    bool hasFilter = false;
    double step = 1.0;
    Filter filter;
    InterpolationTable interpolation;
    CoefficientCache cache;
    int cacheSlot = 0;                  // the slot of the next output
    int keep = 0;

    // Stereo frames interleaved, oldest first; the storage is sized in prepare() and never grows.
    std::vector<float> history;
    int heldFrames = 0;
    double position = 0.0;

    std::vector<float> renderLeft, renderRight;
    std::vector<OutputJob> jobs;        // blockSize entries, one per output of the block being rendered
};

} // namespace zarquin
