#pragma once

#include "engine/DelayMemory.h"
#include "engine/EffectAlgorithm1.h"
#include "engine/EffectAlgorithm10.h"
#include "engine/EffectAlgorithm2.h"
#include "engine/EffectAlgorithm3.h"
#include "engine/EffectAlgorithm4.h"
#include "engine/EffectAlgorithm5.h"
#include "engine/EffectAlgorithm6.h"
#include "engine/EffectAlgorithm7.h"
#include "engine/EffectAlgorithm8.h"
#include "engine/EffectAlgorithm9.h"
#include "engine/EffectRegisters.h"
#include "engine/FixedPoint.h"
#include "engine/Oscillator.h"
#include "engine/RomReader.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <tuple>
#include <utility>

namespace zarquin
{

/** The DSP algorithm (1..10) of an effect type 0..10; any other type gives 0 (effects off). */
int algorithmForType (int type) noexcept;

/**
    The effects chip: runs one of ten fixed-point effect algorithms once per
    engine sample, with a silence hold that stops the algorithm after a long
    stretch of silent input and steady output.

    The running "type" is the DSP algorithm number 0..10 (0 = effects off),
    as algorithmForType gives it for an effect type. All ten algorithm states
    exist at once; only the running one is processed, loaded and reset.
    process, loadRegisters, resetAlgorithm and loadDelayTables run on the
    audio thread and never allocate; the constructor allocates the ten
    delay memories (1.25 MiB) once.
*/
class EffectsDsp
{
public:
    static constexpr int algorithmCount = 10;
    /** Samples of silence (one second of engine time) before the hold engages. */
    static constexpr int32_t defaultHoldThreshold = 29762;

    EffectsDsp();

    /** One engine sample: three stereo input pairs in0/in1, in2/in3, in4/in5 give two outputs. */
    void process (const int16_t inputs[6], int16_t outputs[2]) noexcept;

    /**
        Copies the registers the running algorithm uses into its coefficients;
        each keeps its low 24 bits, sign-extended, as the chip's registers do.
        Algorithm 0 loads nothing.
    */
    void loadRegisters (const EffectRegisters& registers) noexcept;

    /**
        Makes an algorithm (0..10; anything else counts as 0) the running one,
        clears the hold count and resets that algorithm: delay memory cleared,
        position restarted, variables at their reset values. Coefficients are
        kept; call loadRegisters afterwards.
    */
    void resetAlgorithm (int type) noexcept;

    /** Image offsets of algorithm 10's two 65-word tables in the program ROM. */
    static constexpr uint64_t delayTableAOffset = 121318;
    static constexpr uint64_t delayTableBOffset = 121450;

    /** Reads one 65-word table (signed, big-endian) at an image offset; words beyond the image read 0. */
    static std::array<int16_t, 65> readDelayTable (const RomReader& rom, uint64_t imageOffset) noexcept
    {
        std::array<int16_t, 65> table {};
        for (std::size_t i = 0; i < table.size(); ++i)
            table[i] = static_cast<int16_t> (rom.wordAtOffset (imageOffset + 2 * i));
        return table;
    }

    /** Writes the two 65-word ROM tables into algorithm 10's delay memory (A at words 8127.., B at 8062..). */
    void loadDelayTables (const std::array<int16_t, 65>& tableA, const std::array<int16_t, 65>& tableB) noexcept;

    /** The running algorithm 0..10. */
    int32_t runningType() const noexcept { return type; }

    /** Consecutive silent samples with steady output; stops growing once the hold engages. */
    int32_t holdCount() const noexcept { return silentCount; }

    /** Silence-hold length in samples; 0 or less disables the hold. */
    int32_t holdThreshold = defaultHoldThreshold;

    //==============================================================================
    // The shared operations of the algorithms.

    /** Modulated read: linear interpolation between the words at (a AND m) + d and (a AND m), weighted by a's fraction. */
    static int32_t readInterpolated (const DelayMemory& memory, int32_t a, int32_t m, int32_t d) noexcept
    {
        const int32_t s = a & m;
        const int32_t f = (a & 0xFF) * 32768;
        const int32_t word1 = memory.tapAt (static_cast<uint32_t> (sat24 (int64_t { s } + d)) & 0xFFFFFF);
        const int32_t word2 = memory.tapAt (static_cast<uint32_t> (s) & 0xFFFFFF);
        return rd48 (2 * (int64_t { f } * word1 + int64_t { q23Max - f } * word2));
    }

    /** Quadrature sine step of frequency c, second value from the new first one. */
    static void oscillatorStepA (Oscillator& o, int32_t c) noexcept
    {
        o.x0 = sat24 (int64_t { o.x0 } + mul24 (c, o.x1));
        o.x1 = sat24 (int64_t { o.x1 } + neg24 (mul24 (c, o.x0)));
    }

    /** Quadrature sine step of frequency c, second value from the old first one. */
    static void oscillatorStepB (Oscillator& o, int32_t c) noexcept
    {
        const int32_t old0 = o.x0;
        o.x0 = sat24 (int64_t { o.x0 } + mul24 (o.x1, c));
        o.x1 = sat24 (int64_t { o.x1 } + neg24 (mul24 (c, old0)));
    }

    /** Twelve first-order all-pass sections in series; s[0] holds the chain's last input. Returns the last accumulator. */
    static int64_t allpassChain (std::array<int32_t, 13>& s, int64_t a, int32_t x, int32_t c, int32_t d) noexcept
    {
        int32_t e = s[0];
        s[0] = x;
        for (std::size_t k = 1; k < 13; ++k)
        {
            a = carry (e, a) + product (c, s[k]) + product (d, x);
            const int32_t y = rd48 (a);
            e = s[k];
            s[k] = y;
            x = y;
        }
        return a;
    }

    /**
        Fixed lattice all-pass (0.9375 / 0.25) of a delayed value d and a new value t: writes
        2 (0x780000 d - 0x200000 t) at w1 and the accumulator's carry of t plus 0x200000 d at w2.
    */
    static void latticeWrites (DelayMemory& memory, int32_t d, int32_t t, int w1, int w2) noexcept
    {
        const int64_t a = product (0x780000, d) - product (0x200000, t);
        memory.write (w1, rd48 (a));
        memory.write (w2, rd48 (carry (t, a) + product (0x200000, d)));
    }

    /** Lattice step L (r, w; x): the same all-pass on the tap at r and rd48 (x), writing at w; returns the accumulator carried on. */
    static int64_t latticeStep (DelayMemory& memory, int r, int w, int64_t x) noexcept
    {
        const int32_t d = memory.tap (r);
        const int32_t t = rd48 (x);
        const int64_t a = product (0x780000, d) - product (0x200000, t);
        memory.write (w, rd48 (a));
        return carry (t, a) + product (0x200000, d);
    }

    /** Output sum: (a + b) with k0·c + k1·d added, scaled by k2, as a 16-bit sample. */
    static int16_t mixOutput (int32_t k0, int32_t k1, int32_t k2, int32_t a, int32_t b, int32_t c, int32_t d) noexcept
    {
        const int32_t m = rd48 (product (k0, c) + product (k1, d));
        const int32_t s = sat24 (int64_t { m } + sat24 (int64_t { a } + b));
        return static_cast<int16_t> (rd48 (product (k2, s)) >> 8);
    }

    /** The common output stage: pair 1 dry, wet0/wet1, u/v (pair 2 or the algorithm's own) and pair 3 at their levels. */
    static void commonOutputs (const EffectRegisters& reg, const int16_t in[6], int32_t wet0, int32_t wet1,
                               int32_t u, int32_t v, int16_t out[2]) noexcept
    {
        out[0] = mixOutput (reg[125], reg[123], reg[127], wet0, toQ23 (in[0]), u, toQ23 (in[4]));
        out[1] = mixOutput (reg[125], reg[123], reg[127], wet1, toQ23 (in[1]), v, toQ23 (in[5]));
    }

    /** A send of the common stage: a from pair 2 (level reg124), b from pair 3 (level reg122), both 24-bit. */
    static int32_t send (const EffectRegisters& reg, int32_t a, int32_t b) noexcept
    {
        return rd48 (product (reg[124], a) + product (reg[122], b));
    }

    //==============================================================================
    /** The ten algorithm states, algorithm n at index n - 1. */
    using Algorithms = std::tuple<EffectAlgorithm1, EffectAlgorithm2, EffectAlgorithm3, EffectAlgorithm4, EffectAlgorithm5,
                                  EffectAlgorithm6, EffectAlgorithm7, EffectAlgorithm8, EffectAlgorithm9, EffectAlgorithm10>;

    /** Read access to one algorithm's state, for tests and diagnostics. */
    template <typename Algorithm>
    const Algorithm& algorithm() const noexcept { return std::get<Algorithm> (algorithms); }

    /** Calls f with the state of algorithm n (1..10); does nothing for any other n. */
    template <typename Function>
    void visitAlgorithm (int n, Function&& f) noexcept { visit (algorithms, n, f); }

    template <typename Function>
    void visitAlgorithm (int n, Function&& f) const noexcept { visit (algorithms, n, f); }

private:
    // The dispatch over the ten algorithms: a chain of tests on n that the compiler turns into a jump.
    template <typename Tuple, typename Function>
    static void visit (Tuple& states, int n, Function& f) noexcept
    {
        [&]<std::size_t... i> (std::index_sequence<i...>)
        {
            (void) ((n == static_cast<int> (i) + 1 ? (f (std::get<i> (states)), true) : false) || ...);
        } (std::make_index_sequence<algorithmCount> {});
    }

    // The per-sample path takes the running algorithm's process through a pointer chosen at its reset.
    using ProcessFunction = void (*) (Algorithms&, const int16_t*, int16_t*) noexcept;

    template <std::size_t i>
    static void processAlgorithm (Algorithms& states, const int16_t* in, int16_t* out) noexcept
    {
        std::get<i> (states).process (in, out);
    }

    static constexpr std::array<ProcessFunction, algorithmCount> processFunctions = []<std::size_t... i> (std::index_sequence<i...>)
    {
        return std::array<ProcessFunction, algorithmCount> { &processAlgorithm<i>... };
    } (std::make_index_sequence<algorithmCount> {});

    int32_t type = 0;
    int32_t silentCount = 0;
    std::array<int16_t, 2> outputMin {};
    std::array<int16_t, 2> outputMax {};
    std::array<int16_t, 2> lastOutputs {};

    Algorithms algorithms;
    ProcessFunction processRunning = nullptr;   ///< the running algorithm's; null while the type is 0
};

} // namespace zarquin
