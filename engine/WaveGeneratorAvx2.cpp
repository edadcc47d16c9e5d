// The AVX2 path of the WaveGenerator: eight voices at once, one voice per 32-bit lane.
//
// Only the functions marked ZARQUIN_AVX2 use AVX2; this file is compiled for baseline x86-64 like every
// other, so no inline function from a header is ever emitted here with AVX2 instructions in it.
//
// Exactness: renderVoice() forms its differences and products in 64 bits. fitsLanes() admits a voice
// only while, for a whole stretch of at most 32 samples, every such value provably fits its lane:
// - stages 1 and 2 are low-pass steps of 16-bit input, so they stay within 16 bits; a low-pass stage 3
//   or 4 stays between its start and its input;
// - a high-pass stage y = u + y/2 + k2 y/8192 is a linear filter with gain below 1 plus a truncation of
//   less than 1.5 per sample; its input u is the change of the stage before, so by Abel summation
//   |y| <= |y0| + (the range of the stage before) + 48 over 32 samples. From |stage3| <= 2^17 and
//   |stage4| <= 2^18 that gives |stage3| < 196656 and |stage4| < 655503 within the stretch;
// - so every operand a of an (a k) / 2^n product has |a| < 2^20 and |a| k < 2^32, and the volume
//   product, taken as stage4 x (5-bit mantissa) shifted, stays below 2^25.
// The same argument over a voice's whole life (gain at most 8191/8192, truncation at most 12288 in all)
// bounds every state the voice engine starts and the generator then reaches by |stage3| < 77826 and
// |stage4| < 167940, inside fitsLanes(). Sums wrap at 32 bits, so the order of the additions is free.
#include "engine/WaveGenerator.h"

#include <algorithm>
#include <array>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    #include <immintrin.h>
    #define ZARQUIN_AVX2 __attribute__ ((target ("avx2,fma")))
#endif

namespace zarquin
{

#if defined(ZARQUIN_AVX2)

namespace
{
    constexpr int laneCount = 8;

    // What stages 3 and 4 do in a batch: modes 0 (high, high), 1 (low, high), 2 and 3 (low, low),
    // or lanes of more than one of these.
    enum class Stages
    {
        highHigh,
        lowHigh,
        lowLow,
        mixed
    };

    constexpr int stagesOf (uint8_t filterMode) noexcept
    {
        const int mode = filterMode & 3;
        return mode < 2 ? mode : 2;
    }

    /**
        A volume code as a product and a shift: (x * volumeCurve[code]) >> 11 equals
        (x * mantissa) >> shift. From exponent 5 up the curve is the 5-bit mantissa shifted left,
        below it a value under 16.
    */
    struct VolumeFactor
    {
        int32_t mantissa;
        int32_t shift;
    };

    constexpr std::array<VolumeFactor, 256> volumeFactors = []
    {
        std::array<VolumeFactor, 256> factors {};
        for (std::size_t code = 0; code < factors.size(); ++code)
        {
            const auto exponent = static_cast<int32_t> (code >> 4);
            factors[code] = exponent < 5 ? VolumeFactor { WaveGenerator::volumeCurve[code], 11 }
                                         : VolumeFactor { 16 + static_cast<int32_t> (code & 15), 16 - exponent };
        }
        return factors;
    }();

    /** Eight voices' registers, lane by lane, as the kernels load and store them. */
    struct alignas (32) Batch
    {
        int32_t address[laneCount];
        int32_t step[laneCount];            // +increment forward, -increment backward
        int32_t bound[laneCount];           // loopEnd forward, loopStart backward
        int32_t direction[laneCount];       // +1 forward, -1 backward
        int32_t k1[laneCount], k2[laneCount];
        int32_t k3[laneCount];              // the low-pass coefficient of stage 3: k2 in mode 2, else k1
        int32_t stage1[laneCount], stage2[laneCount], stage3[laneCount], stage4[laneCount];
        int32_t leftMantissa[laneCount], leftShift[laneCount];
        int32_t rightMantissa[laneCount], rightShift[laneCount];
        int32_t highPass3[laneCount], highPass4[laneCount];   // all ones where the stage is a high-pass
        int32_t pairMask[4][laneCount];                       // all ones where the lane adds into the pair
        int32_t slot[laneCount];                              // -1: the lane renders nothing
        uint8_t backward[laneCount];        // the register as it stands, only ever flipped by a reflection
        int count = 0;                      // lanes holding a voice
        unsigned pairs = 0;                 // bit p: some lane adds into pair p
        int pairCount = 0;
        int pairList[4] = {};               // the pairs of the lanes, pairCount of them
        Stages stages = Stages::lowLow;

        // Interpolated samples of the stretch, and the lanes that stop in each sample.
        __m256i samples[WaveGenerator::maxStretch];
        int stops[WaveGenerator::maxStretch];
    };

    /** All batches' output of one stretch, lane by lane: [pair][sample][left, right][lane]. */
    struct alignas (32) LaneSums
    {
        int32_t values[4][WaveGenerator::maxStretch][2][laneCount];
    };

    ZARQUIN_AVX2 inline __m256i load (const int32_t* p) noexcept { return _mm256_load_si256 (reinterpret_cast<const __m256i*> (p)); }
    ZARQUIN_AVX2 inline void store (int32_t* p, __m256i v) noexcept { _mm256_store_si256 (reinterpret_cast<__m256i*> (p), v); }

    // (a k) / 2^shift rounded toward zero, for 0 <= k < 4096 and |a| k < 2^32: the magnitude's product
    // shifted, then the sign of a put back.
    template <int shift>
    ZARQUIN_AVX2 inline __m256i laneMulDiv (__m256i a, __m256i k) noexcept
    {
        return _mm256_sign_epi32 (_mm256_srli_epi32 (_mm256_mullo_epi32 (_mm256_abs_epi32 (a), k), shift), a);
    }

    ZARQUIN_AVX2 inline __m256i lowPass (__m256i old, __m256i input, __m256i k) noexcept
    {
        return _mm256_add_epi32 (old, laneMulDiv<12> (_mm256_sub_epi32 (input, old), k));
    }

    // (a k) / 4096 rounded toward zero for |a| < 2^16, with k16 = 16 k in the low half of each lane: the
    // high half of the 16-bit product |a| x 16 k is (|a| k) / 4096 exactly, one multiply instead of two steps.
    ZARQUIN_AVX2 inline __m256i sampleMulDiv (__m256i a, __m256i k16) noexcept
    {
        return _mm256_sign_epi32 (_mm256_mulhi_epu16 (_mm256_abs_epi32 (a), k16), a);
    }

    // change + old / 2 + k2 old / 8192, each quotient rounded toward zero: both have the sign of old, so
    // their magnitudes are added first.
    ZARQUIN_AVX2 inline __m256i highPass (__m256i change, __m256i old, __m256i k2) noexcept
    {
        const __m256i magnitude = _mm256_abs_epi32 (old);
        const __m256i decay = _mm256_add_epi32 (_mm256_srli_epi32 (magnitude, 1),
                                                _mm256_srli_epi32 (_mm256_mullo_epi32 (magnitude, k2), 13));
        return _mm256_add_epi32 (change, _mm256_sign_epi32 (decay, old));
    }

    // The 32-bit word pair at 16-bit word index i of each lane. Eight plain loads: on the CPUs measured
    // they are about twice as fast as one gather instruction.
    ZARQUIN_AVX2 inline __m256i loadWordPairs (const int16_t* words, __m256i index) noexcept
    {
        const auto at = [words] (uint64_t i) noexcept
        {
            int32_t pair;
            std::memcpy (&pair, words + i, sizeof (pair));
            return pair;
        };
        const __m128i low = _mm256_castsi256_si128 (index);
        const __m128i high = _mm256_extracti128_si256 (index, 1);
        const auto i01 = static_cast<uint64_t> (_mm_cvtsi128_si64 (low));
        const auto i23 = static_cast<uint64_t> (_mm_extract_epi64 (low, 1));
        const auto i45 = static_cast<uint64_t> (_mm_cvtsi128_si64 (high));
        const auto i67 = static_cast<uint64_t> (_mm_extract_epi64 (high, 1));
        const __m128i lanes0to3 = _mm_setr_epi32 (at (i01 & 0xFFFFFFFF), at (i01 >> 32), at (i23 & 0xFFFFFFFF), at (i23 >> 32));
        const __m128i lanes4to7 = _mm_setr_epi32 (at (i45 & 0xFFFFFFFF), at (i45 >> 32), at (i67 & 0xFFFFFFFF), at (i67 >> 32));
        return _mm256_inserti128_si256 (_mm256_castsi128_si256 (lanes0to3), lanes4to7, 1);
    }

    /** One batch's filter state in registers, for the filter pass. */
    struct FilterLanes
    {
        __m256i k1, k1x16, k2, k3, highPass3, highPass4;
        __m256i leftMantissa, leftShift, rightMantissa, rightShift;
        __m256i stage1, stage2, stage3, stage4;
    };
}

struct WaveGenerator::Lanes
{
    // The two words of each lane whose 32-bit read would go past the memory or across the wrap of the word
    // index, read the way renderVoice() reads them. Rare, so out of the kernel.
    static void readEdgeWords (const WaveGenerator& g, const int32_t* index, int32_t* words, int lanes) noexcept
    {
        for (int j = 0; j < laneCount; ++j)
        {
            if ((lanes & (1 << j)) == 0)
                continue;
            const auto i = static_cast<uint32_t> (index[j]);
            const auto s0 = static_cast<uint16_t> (g.wordAt (i));
            const auto s1 = static_cast<uint16_t> (g.wordAt ((i + 1) & wordIndexMask));
            words[j] = static_cast<int32_t> (static_cast<uint32_t> (s1) << 16 | s0);
        }
    }

    // The lanes that passed their bound: stop, jump or reflect, as renderVoice() does. Returns the lanes
    // that stopped: their slots take the position now and the filter state when the filter pass reaches
    // this sample (storeStopped); their lanes stand still from here on.
    static int passBounds (WaveGenerator& g, Batch& b, int lanes) noexcept
    {
        int stopped = 0;
        for (int j = 0; j < b.count; ++j)
        {
            if ((lanes & (1 << j)) == 0 || b.slot[j] < 0)
                continue;
            VoiceRegisters& slot = g.slots[static_cast<std::size_t> (b.slot[j])];
            VoiceRegisters v = slot;
            v.backward = b.backward[j];
            passBound (v, static_cast<uint32_t> (b.address[j]));

            if (v.stopped != 0)
            {
                slot.address = v.address;
                slot.backward = v.backward;
                slot.stopped = 1;
                b.address[j] = b.step[j] = 0;
                b.bound[j] = 0x7FFFFFFF;
                b.direction[j] = 1;
                stopped |= 1 << j;
                continue;
            }

            b.address[j] = static_cast<int32_t> (v.address);
            if (v.backward != b.backward[j])
            {
                b.backward[j] = v.backward;
                setDirection (b, j, slot);
            }
        }
        return stopped;
    }

    // The filter state of lanes that stopped in the sample just filtered; the lanes add nothing after it.
    static void storeStopped (WaveGenerator& g, Batch& b, int lanes) noexcept
    {
        for (int j = 0; j < b.count; ++j)
        {
            if ((lanes & (1 << j)) == 0)
                continue;
            VoiceRegisters& slot = g.slots[static_cast<std::size_t> (b.slot[j])];
            slot.stage1 = b.stage1[j];
            slot.stage2 = b.stage2[j];
            slot.stage3 = b.stage3[j];
            slot.stage4 = b.stage4[j];
            b.slot[j] = -1;
            b.leftMantissa[j] = b.rightMantissa[j] = 0;
        }
    }

    static void setDirection (Batch& b, int j, const VoiceRegisters& slot) noexcept
    {
        const bool backward = b.backward[j] != 0;
        b.step[j] = static_cast<int32_t> (backward ? 0u - slot.increment : slot.increment);
        b.bound[j] = static_cast<int32_t> (backward ? slot.loopStart : slot.loopEnd);
        b.direction[j] = backward ? -1 : 1;
    }

    static void loadLane (const WaveGenerator& g, Batch& b, int j, int v) noexcept
    {
        const VoiceRegisters& s = g.slots[static_cast<std::size_t> (v)];
        b.slot[j] = v;
        b.address[j] = static_cast<int32_t> (s.address);
        b.backward[j] = s.backward;
        setDirection (b, j, s);
        const int stages = stagesOf (s.filterMode);
        b.k1[j] = s.k1 & 0xFFF;
        b.k2[j] = s.k2 & 0xFFF;
        b.k3[j] = (s.filterMode & 3) == 2 ? b.k2[j] : b.k1[j];
        b.stage1[j] = s.stage1;
        b.stage2[j] = s.stage2;
        b.stage3[j] = s.stage3;
        b.stage4[j] = s.stage4;
        const VolumeFactor left = volumeFactors[s.volumeLeft];
        const VolumeFactor right = volumeFactors[s.volumeRight];
        b.leftMantissa[j] = left.mantissa;
        b.leftShift[j] = left.shift;
        b.rightMantissa[j] = right.mantissa;
        b.rightShift[j] = right.shift;
        b.highPass3[j] = stages == 0 ? -1 : 0;
        b.highPass4[j] = stages <= 1 ? -1 : 0;
        const unsigned pair = s.outputPair & 3u;
        b.pairMask[pair][j] = -1;
        b.pairs |= 1u << pair;
    }

    // A lane that renders nothing: it stands still at word 0 below a bound it never reaches.
    static void loadIdleLane (Batch& b, int j) noexcept
    {
        b.slot[j] = -1;
        b.address[j] = b.step[j] = 0;
        b.bound[j] = 0x7FFFFFFF;
        b.direction[j] = 1;
        b.backward[j] = 0;
        b.k1[j] = b.k2[j] = b.k3[j] = 0;
        b.stage1[j] = b.stage2[j] = b.stage3[j] = b.stage4[j] = 0;
        b.leftMantissa[j] = b.rightMantissa[j] = 0;
        b.leftShift[j] = b.rightShift[j] = 0;
        b.highPass3[j] = b.highPass4[j] = 0;
    }

    static void storeLanes (WaveGenerator& g, const Batch& b) noexcept
    {
        for (int j = 0; j < b.count; ++j)
        {
            if (b.slot[j] < 0)
                continue;
            VoiceRegisters& slot = g.slots[static_cast<std::size_t> (b.slot[j])];
            slot.address = static_cast<uint32_t> (b.address[j]);
            slot.backward = b.backward[j];
            slot.stage1 = b.stage1[j];
            slot.stage2 = b.stage2[j];
            slot.stage3 = b.stage3[j];
            slot.stage4 = b.stage4[j];
        }
    }

    // First pass over a stretch: positions, bounds and the interpolated sample of every lane and sample.
    // A lane's position depends only on its own registers, so this pass has no long dependency chain and
    // its reads overlap. Lanes that stop are marked in stops[k] and stand still after it.
    ZARQUIN_AVX2 static void readSamples (WaveGenerator& g, Batch& b, int length) noexcept
    {
        const int16_t* words = g.memory.data();
        // A lane can read words i and i + 1 as one 32-bit read while i + 1 is inside the memory and
        // below the wrap of the word index.
        const auto safeWords = static_cast<int32_t> (std::min (g.memory.size(), std::size_t { wordIndexMask } + 1));
        const __m256i lastSafeIndex = _mm256_set1_epi32 (safeWords - 2);
        const __m256i fractionMask = _mm256_set1_epi32 (0x1FF);
        const __m256i fullWeight = _mm256_set1_epi32 (512);
        const __m256i positionMask = _mm256_set1_epi32 (static_cast<int32_t> (addressMask));
        const __m256i zero = _mm256_setzero_si256();

        __m256i address = load (b.address), step = load (b.step), bound = load (b.bound), direction = load (b.direction);
        for (int k = 0; k < length; ++k)
        {
            // Words i and i + 1 of each lane in one 32-bit read: s0 in the low half, s1 in the high half.
            const __m256i index = _mm256_srli_epi32 (address, 9);
            const __m256i edge = _mm256_cmpgt_epi32 (index, lastSafeIndex);
            __m256i pairOfWords = loadWordPairs (words, _mm256_andnot_si256 (edge, index));
            if (! _mm256_testz_si256 (edge, edge)) [[unlikely]]
            {
                alignas (32) int32_t indices[laneCount], gathered[laneCount];
                store (indices, index);
                store (gathered, pairOfWords);
                readEdgeWords (g, indices, gathered, _mm256_movemask_ps (_mm256_castsi256_ps (edge)));
                pairOfWords = load (gathered);
            }

            // ((512 - f) s0 + f s1) >> 9 in one multiply-add of 16-bit halves.
            const __m256i f = _mm256_and_si256 (address, fractionMask);
            const __m256i weights = _mm256_or_si256 (_mm256_slli_epi32 (f, 16), _mm256_sub_epi32 (fullWeight, f));
            b.samples[k] = _mm256_srai_epi32 (_mm256_madd_epi16 (pairOfWords, weights), 9);

            // Next position; the bound is passed where (next - bound) has the sign of the direction.
            address = _mm256_and_si256 (_mm256_add_epi32 (address, step), positionMask);
            const __m256i passed = _mm256_cmpgt_epi32 (_mm256_sign_epi32 (_mm256_sub_epi32 (address, bound), direction), zero);
            const int passing = _mm256_movemask_ps (_mm256_castsi256_ps (passed));
            b.stops[k] = 0;
            if (passing != 0) [[unlikely]]
            {
                store (b.address, address);
                b.stops[k] = passBounds (g, b, passing);
                address = load (b.address);
                step = load (b.step);
                bound = load (b.bound);
                direction = load (b.direction);
            }
        }
        store (b.address, address);
    }

    ZARQUIN_AVX2 static void loadFilter (const Batch& b, FilterLanes& f) noexcept
    {
        f.k1 = load (b.k1);
        f.k1x16 = _mm256_slli_epi32 (f.k1, 4);
        f.k2 = load (b.k2);
        f.k3 = load (b.k3);
        f.highPass3 = load (b.highPass3);
        f.highPass4 = load (b.highPass4);
        f.leftMantissa = load (b.leftMantissa);
        f.leftShift = load (b.leftShift);
        f.rightMantissa = load (b.rightMantissa);
        f.rightShift = load (b.rightShift);
        f.stage1 = load (b.stage1);
        f.stage2 = load (b.stage2);
        f.stage3 = load (b.stage3);
        f.stage4 = load (b.stage4);
    }

    ZARQUIN_AVX2 static void storeFilter (Batch& b, const FilterLanes& f) noexcept
    {
        store (b.stage1, f.stage1);
        store (b.stage2, f.stage2);
        store (b.stage3, f.stage3);
        store (b.stage4, f.stage4);
    }

    // One sample of one batch through the four stages, the volumes and into the pair sums.
    template <Stages stages>
    ZARQUIN_AVX2 static inline void filterSample (const Batch& b, FilterLanes& f, __m256i x, LaneSums& sums, int k) noexcept
    {
        // Stages 1 and 2 and their input stay within 16 bits, so their differences stay below 2^16.
        f.stage1 = _mm256_add_epi32 (f.stage1, sampleMulDiv (_mm256_sub_epi32 (x, f.stage1), f.k1x16));
        const __m256i d = sampleMulDiv (_mm256_sub_epi32 (f.stage1, f.stage2), f.k1x16);
        f.stage2 = _mm256_add_epi32 (f.stage2, d);

        __m256i next3, next4;
        if constexpr (stages == Stages::highHigh)
            next3 = highPass (d, f.stage3, f.k2);
        else if constexpr (stages == Stages::mixed)
            next3 = _mm256_blendv_epi8 (lowPass (f.stage3, f.stage2, f.k3), highPass (d, f.stage3, f.k2), f.highPass3);
        else
            next3 = lowPass (f.stage3, f.stage2, f.k3);

        if constexpr (stages == Stages::lowLow)
            next4 = lowPass (f.stage4, next3, f.k2);
        else if constexpr (stages == Stages::mixed)
            next4 = _mm256_blendv_epi8 (lowPass (f.stage4, next3, f.k2),
                                        highPass (_mm256_sub_epi32 (next3, f.stage3), f.stage4, f.k2), f.highPass4);
        else
            next4 = highPass (_mm256_sub_epi32 (next3, f.stage3), f.stage4, f.k2);
        f.stage3 = next3;
        f.stage4 = next4;

        const __m256i left = _mm256_srav_epi32 (_mm256_mullo_epi32 (f.stage4, f.leftMantissa), f.leftShift);
        const __m256i right = _mm256_srav_epi32 (_mm256_mullo_epi32 (f.stage4, f.rightMantissa), f.rightShift);
        if (b.pairCount == 1) [[likely]]
        {
            int32_t* out = sums.values[b.pairList[0]][k][0];
            store (out, _mm256_add_epi32 (load (out), left));
            store (out + laneCount, _mm256_add_epi32 (load (out + laneCount), right));
            return;
        }
        for (int n = 0; n < b.pairCount; ++n)
        {
            const int pair = b.pairList[n];
            const __m256i mask = load (b.pairMask[pair]);
            int32_t* out = sums.values[pair][k][0];
            store (out, _mm256_add_epi32 (load (out), _mm256_and_si256 (left, mask)));
            store (out + laneCount, _mm256_add_epi32 (load (out + laneCount), _mm256_and_si256 (right, mask)));
        }
    }

    // Lanes that stopped in sample k keep the state they have now and add nothing after it.
    ZARQUIN_AVX2 static void stopLanes (WaveGenerator& g, Batch& b, FilterLanes& f, int k) noexcept
    {
        storeFilter (b, f);
        storeStopped (g, b, b.stops[k]);
        f.leftMantissa = load (b.leftMantissa);
        f.rightMantissa = load (b.rightMantissa);
    }

    // Second pass: the filter stages and volumes, sample by sample. Each stage waits on its own result
    // of the sample before, so two batches run interleaved to keep the vector units busy.
    template <Stages stages>
    ZARQUIN_AVX2 static void filterSamples (WaveGenerator& g, Batch& b, LaneSums& sums, int length) noexcept
    {
        FilterLanes f;
        loadFilter (b, f);
        for (int k = 0; k < length; ++k)
        {
            filterSample<stages> (b, f, b.samples[k], sums, k);
            if (b.stops[k] != 0) [[unlikely]]
                stopLanes (g, b, f, k);
        }
        storeFilter (b, f);
    }

    template <Stages stages>
    ZARQUIN_AVX2 static void filterSamples (WaveGenerator& g, Batch& a, Batch& b, LaneSums& sums, int length) noexcept
    {
        FilterLanes fa, fb;
        loadFilter (a, fa);
        loadFilter (b, fb);
        for (int k = 0; k < length; ++k)
        {
            filterSample<stages> (a, fa, a.samples[k], sums, k);
            filterSample<stages> (b, fb, b.samples[k], sums, k);
            if ((a.stops[k] | b.stops[k]) != 0) [[unlikely]]
            {
                if (a.stops[k] != 0)
                    stopLanes (g, a, fa, k);
                if (b.stops[k] != 0)
                    stopLanes (g, b, fb, k);
            }
        }
        storeFilter (a, fa);
        storeFilter (b, fb);
    }

    template <Stages stages>
    ZARQUIN_AVX2 static void filterBatches (WaveGenerator& g, Batch* a, Batch* b, LaneSums& sums, int length) noexcept
    {
        if (b != nullptr)
            filterSamples<stages> (g, *a, *b, sums, length);
        else
            filterSamples<stages> (g, *a, sums, length);
    }

    // Filters one batch, or two of the same stages together.
    ZARQUIN_AVX2 static void filterBatches (WaveGenerator& g, Batch* a, Batch* b, Stages stages, LaneSums& sums, int length) noexcept
    {
        switch (stages)
        {
            case Stages::highHigh: filterBatches<Stages::highHigh> (g, a, b, sums, length); break;
            case Stages::lowHigh: filterBatches<Stages::lowHigh> (g, a, b, sums, length); break;
            case Stages::lowLow: filterBatches<Stages::lowLow> (g, a, b, sums, length); break;
            case Stages::mixed: filterBatches<Stages::mixed> (g, a, b, sums, length); break;
        }
    }

    // Adds the eight lanes of each sample of a pair into its stereo sum.
    ZARQUIN_AVX2 static void addLaneSums (const LaneSums& sums, unsigned pair, PairSums& out, int length) noexcept
    {
        for (int k = 0; k < length; ++k)
        {
            const __m256i left = load (sums.values[pair][k][0]);
            const __m256i right = load (sums.values[pair][k][1]);
            // Pairwise sums of both, then the two halves: left and right totals in the two low lanes.
            __m256i both = _mm256_hadd_epi32 (left, right);
            both = _mm256_hadd_epi32 (both, both);
            const __m128i totals = _mm_add_epi32 (_mm256_castsi256_si128 (both), _mm256_extracti128_si256 (both, 1));
            auto& sum = out[static_cast<std::size_t> (k)];
            __m128i current = _mm_loadl_epi64 (reinterpret_cast<const __m128i*> (sum.data()));
            _mm_storel_epi64 (reinterpret_cast<__m128i*> (sum.data()), _mm_add_epi32 (current, totals));
        }
    }

    static void render (WaveGenerator& g, StretchSums& out, int length) noexcept
    {
        // Voices that fit the lanes, ordered by the stages they run and then by pair, so that batches are
        // mostly of one kind; the others run the scalar code at once.
        constexpr int kinds = 3 * 4;
        uint8_t ofKind[kinds][slotCount];
        int kindCount[kinds] = {};
        int laneVoices = 0;

        const int active = std::clamp (g.activeVoiceCount, 0, slotCount);
        for (int v = 0; v < active; ++v)
        {
            VoiceRegisters& slot = g.slots[static_cast<std::size_t> (v)];
            if (! slot.isRendered())
                continue;
            if (! fitsLanes (slot))
            {
                g.renderVoiceStretch (slot, out[slot.outputPair & 3u], length);
                continue;
            }
            const int kind = stagesOf (slot.filterMode) * 4 + (slot.outputPair & 3);
            ofKind[kind][kindCount[kind]++] = static_cast<uint8_t> (v);
            ++laneVoices;
        }
        if (laneVoices == 0)
            return;

        uint8_t order[slotCount];
        int ordered = 0;
        for (int kind = 0; kind < kinds; ++kind)
            for (int n = 0; n < kindCount[kind]; ++n)
                order[ordered++] = ofKind[kind][n];

        LaneSums sums;
        unsigned touched = 0;
        // Two batches of the same stages are filtered together, any other batch alone.
        Batch batches[2];
        int pending = -1;       // a batch read but not filtered yet
        for (int first = 0; first < ordered; first += laneCount)
        {
            const int current = pending == 0 ? 1 : 0;
            Batch& b = batches[current];
            std::memset (b.pairMask, 0, sizeof (b.pairMask));
            b.pairs = 0;
            b.count = std::min (laneCount, ordered - first);
            for (int j = 0; j < laneCount; ++j)
            {
                if (j < b.count)
                    loadLane (g, b, j, order[first + j]);
                else
                    loadIdleLane (b, j);
            }
            b.pairCount = 0;
            for (int pair = 0; pair < 4; ++pair)
                if ((b.pairs & (1u << pair)) != 0)
                    b.pairList[b.pairCount++] = pair;
            const int firstStages = stagesOf (g.slots[order[first]].filterMode);
            const int lastStages = stagesOf (g.slots[order[first + b.count - 1]].filterMode);
            b.stages = firstStages != lastStages ? Stages::mixed : static_cast<Stages> (firstStages);

            for (unsigned pair = 0; pair < 4; ++pair)
                if ((b.pairs & ~touched & (1u << pair)) != 0)
                    std::memset (sums.values[pair], 0, sizeof (sums.values[pair][0]) * static_cast<std::size_t> (length));
            touched |= b.pairs;

            readSamples (g, b, length);

            if (pending >= 0 && batches[pending].stages == b.stages)
            {
                filterBatches (g, &batches[pending], &b, b.stages, sums, length);
                storeLanes (g, batches[pending]);
                storeLanes (g, b);
                pending = -1;
                continue;
            }
            if (pending >= 0)
            {
                filterBatches (g, &batches[pending], nullptr, batches[pending].stages, sums, length);
                storeLanes (g, batches[pending]);
            }
            pending = current;
        }
        if (pending >= 0)
        {
            filterBatches (g, &batches[pending], nullptr, batches[pending].stages, sums, length);
            storeLanes (g, batches[pending]);
        }

        for (unsigned pair = 0; pair < 4; ++pair)
            if ((touched & (1u << pair)) != 0)
                addLaneSums (sums, pair, out[pair], length);
    }
};

void WaveGenerator::renderStretchAvx2 (StretchSums& sums, int length) noexcept
{
    // The kernel gathers two words at a time, so it needs at least two of them.
    if (memory.size() < 2)
        renderStretchScalar (sums, length);
    else
        Lanes::render (*this, sums, length);
}

#else

void WaveGenerator::renderStretchAvx2 (StretchSums& sums, int length) noexcept
{
    renderStretchScalar (sums, length);
}

#endif

} // namespace zarquin
