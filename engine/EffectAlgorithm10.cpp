/*
 * Runs a gated, level-dependent waveshaper with a modulated delay and filters, then feeds the
 * result into a reverberator, one sample per call. The stages are connected through members, so
 * many inputs are values from the previous call and statement order sets the delays. One ring
 * holds the input line, the shaper's delay and the reverb lines, at fixed offsets from a moving
 * position. The tables must be loaded after each reset and before processing.
 */
#include "engine/EffectAlgorithm10.h"

#include "engine/EffectsDsp.h"

namespace zarquin
{

namespace
{
    // Unsigned Q24 factors, applied without doubling; they exceed 0x7FFFFF and must not be sign-extended.
    constexpr int64_t highPassPole = 16741360;
    constexpr int64_t highPassZero = 16759288;
    constexpr int64_t envelopeFraction = 0xFFF972;
    constexpr int64_t followerDecay = 16213502;
    constexpr int64_t gainStep = 83884;
    constexpr int64_t gainKeep = 16693330;

    /** Absolute address of table B's and table A's first word. */
    constexpr int64_t tableBAddress = 2063872;
    // Addresses count 256 per word: 2080512 / 256 = 8127, which is tableAWord, and 2063872 / 256 =
    // 8062, which is tableBWord.
    constexpr int64_t tableAAddress = 2080512;

    /** Linear interpolation of two words by a Q23 fraction. */
    int32_t interpolateWords (int32_t fraction, int32_t upper, int32_t lower) noexcept
    {
        return rd48 (2 * (int64_t { fraction } * upper * 256 + int64_t { q23Max - fraction } * lower * 256));
    }
}

void EffectAlgorithm10::reset() noexcept
{
    memory.reset();
    s = wet0 = wet1 = 0;
    x0 = x1 = h = 0;
    env = e = lp = 0;
    mask = 0;
    gain = 0xFFFF;
    thr = 2048;
    halfInput = fbk = 0;
    y = h2 = 0;
    idx = 0;
    // The oscillator needs a nonzero start; with w and z both 0 it would stay at 0.
    w = 0x7FFFFE;
    z = e2 = 0;
    m0 = m1 = m2 = 0;
    // These three serve the first sample only, as process derives them again from registers 145
    // and 146 at its end.
    k1 = 8304721;
    k2 = -83887;
    k3 = 1677720;
    f1 = f2 = f3 = f4 = 0;
    d = 0;
}

void EffectAlgorithm10::loadTables (const std::array<int16_t, 65>& tableA, const std::array<int16_t, 65>& tableB) noexcept
{
    for (std::size_t i = 0; i < 65; ++i)
    {
        memory.words[tableAWord + i] = tableA[i];
        memory.words[tableBWord + i] = tableB[i];
    }
}

void EffectAlgorithm10::process (const int16_t in[6], int16_t out[2]) noexcept
{
    auto& m = memory;
    EffectsDsp::commonOutputs (reg, in, wet0, wet1, s, s, out);

    const int32_t hp = rd48 (highPassZero * x0 + highPassPole * h - highPassZero * x1);

    const int64_t g = int64_t { reg[124] } * s;
    const int32_t sendB = rd48 (2 * (g + int64_t { reg[122] } * toQ23 (in[5])));
    const int32_t sendA = rd48 (2 * (int64_t { reg[122] } * toQ23 (in[4]) + g));

    const int32_t a = static_cast<int32_t> ((int64_t { hp } * 221369) >> 22);
    // Uses -a - 1 for negative values, so -5 gives 4 and the most negative value still fits.
    const int32_t magnitude = a < 0 ? -a - 1 : a;
    const int64_t envelope = carry (magnitude, env * envelopeFraction) + followerDecay * e;
    const int32_t follower = rd48 (envelope);

    const int32_t decayed = static_cast<int32_t> ((int64_t { env } * 8387769) >> 23);

    const int32_t t = m.tap (803);
    const int32_t c = m.tap (354);

    const bool open = follower > decayed && decayed != q23Min;
    const int32_t peak = open ? follower : decayed;

    // Scales the level to a table address with the word above bit 8 and the fraction below. A
    // level of 0x400000 gives 8064, which is word 31 and fraction 128, or one half.
    const int32_t gIndex = static_cast<int32_t> ((int64_t { decayed } * 63) >> 15);
    const int32_t maskedIndex = mask & gIndex;
    const int32_t fraction = (gIndex & 0xFF) * 32768;

    const int32_t tableLevel = interpolateWords (fraction, m.wordAtAbsolute (sat24 (int64_t { c } + maskedIndex) + tableBAddress),
                                                 m.wordAtAbsolute (maskedIndex + tableBAddress));
    const int32_t gk = rd48 (product (reg[137], tableLevel));

    const int32_t b = rd48 (product (lp, t));
    const int32_t a6 = sat24 (int64_t { sext19 (b) } * 128);

    // The gate has hysteresis because the threshold depends on its last state. Once closed it
    // needs a follower of 0x4000 to open; once open it closes below 0x800. A follower of 10000
    // therefore keeps either state.
    const bool closed = thr == q23Min || follower < thr;
    const bool below = reg[137] == q23Min || peak < reg[137];
    const int32_t newGain = closed ? 655 : (below ? gk : 0xFFFF);
    const int32_t newThr = closed ? 0x4000 : 0x800;

    // Smooths the gain: about 0.5 % of the previous target plus 99.5 % of the old value.
    const int64_t pAcc = gainStep * gain + gainKeep * lp;
    const int32_t newLp = rd48 (pAcc);
    const int32_t newMask = newLp < 0 ? -257 : -256;

    const int32_t yNew = rd48 (carry (halfInput, pAcc) + product (reg[134], fbk));

    const int64_t qAcc = highPassZero * yNew + highPassPole * h2 - highPassZero * y;
    const int32_t h2New = rd48 (qAcc);
    m.write (357, h2New);

    // The constant centres the index at 0x1F80, word 31 and a half, for idx 0. Full negative and
    // positive idx reach about 0 and 63 words.
    const int32_t j = sext24 ((int64_t { idx } * 0x3F00 + ((qAcc & 0xFFFFFF) | 0x1F80000000LL)) >> 24);
    const int32_t sj = j & ~0xFF;
    const int32_t fj = (j & 0xFF) * 32768;

    const int32_t u = sat24 (int64_t { sj } + m.tap (354));

    const int32_t bi = rd48 (product (reg[143], a6));
    const int32_t bk = rd48 (product (reg[133], z));
    w = sat24 (int64_t { w } + bk);

    const int32_t bm = interpolateWords (fj, m.wordAtAbsolute (u + tableAAddress), m.wordAtAbsolute (sj + tableAAddress));

    // Read one sample later at offset 354, this 1 becomes 256, the address step of one word. The
    // table and delay reads add it to reach the neighbouring word for interpolation.
    m.writeWord (353, 1);
    const int32_t bo = rd48 (product (reg[153], bm));

    const int32_t x0New = (int32_t { in[2] } + in[3]) * 128;
    m.write (0, x0New);

    // Uses the w just updated; taking the old one would make the oscillation grow.
    z = sat24 (int64_t { z } + neg24 (rd48 (product (reg[133], w))));
    idx = sat24 (4 * int64_t { sat24 (4 * int64_t { bi }) });

    const int32_t bu = static_cast<int32_t> ((int64_t { w } * 11) >> 11);

    const int32_t halfNew = rd48 ((int64_t { x0New } + e2) * 0x800000);

    const int32_t fm = (m0 & 0xFF) * 32768;
    e2 = rd48 (2 * (int64_t { fm } * m.tapAt (static_cast<uint32_t> (m1) & 0xFFFFFF)
                    + int64_t { q23Max - fm } * m.tapAt (static_cast<uint32_t> (m2) & 0xFFFFFF)));

    f1 = rd48 (product (k2, f1) + 2 * k1 * bo);
    f2 = rd48 (product (k2, f2) + 2 * k1 * f1);
    f3 = rd48 (product (reg[146], f2) + product (k3, f3));
    f4 = rd48 (product (reg[146], f3) + product (k3, f4));
    s = rd48 (product (reg[146], f4) + product (k3, s));

    // Each reverb line is tapped at its end, and the next line starts one word further on. What is
    // written at 3074 is read at 3847, 773 samples later.
    const int32_t p = m.tap (3073);
    const int32_t q4 = m.tap (3847);
    m.write (3074, rd48 (product (reg[110], p) + product (reg[0], q4)));
    const int32_t pScaled = rd48 (product (reg[110], p));

    const int32_t o = m.tap (5342);
    m.write (3848, rd48 (product (reg[3], pScaled) + product (reg[4], q4)));

    const int32_t v = m.tap (6812);
    const int64_t gg = product (reg[110], o);
    m.write (5343, rd48 (gg + product (0x3C0000, v)));
    const int64_t lattice = product (0x63E000, v) - product (0x3C0000, rd48 (gg));
    m.write (6813, rd48 (lattice));

    const int32_t cm = rd48 (carry ((sendB >> 1) + (sendA >> 1), lattice) + product (reg[110], m.tap (7612)));

    // 0xB000 is 176 words and bu swings by just under 176 either way, so the read point sweeps the
    // input line from word 0 to just below 352.
    m0 = sat24 (int64_t { bu } + 0xB000);
    const int32_t aj = m.tap (1206);
    const int64_t l = int64_t { reg[2] } * cm + int64_t { reg[1] } * d;
    m.write (804, rd48 (2 * (l + int64_t { reg[0] } * aj)));
    d = rd48 (2 * l);

    m2 = m0 & ~0xFF;
    m1 = sat24 (int64_t { m2 } + m.tap (354));

    const int32_t cg = rd48 (product (reg[41], m.tap (3124)) + product (0x4EB852, m.tap (1153)) - product (0x47AE15, m.tap (5715)));
    wet0 = cg;

    m.write (1207, rd48 (product (reg[4], aj) + product (reg[3], d)));

    const int64_t aq = product (0x633333, m.tap (1657)) + product (0x34CCCC, m.tap (7153)) - product (0x526667, m.tap (6456));
    wet1 = sext24 (aq >> 24);

    // A product term like any other, doubled: q (aq) enters with weight one, not one half.
    fbk = rd48 (carry (cg >> 1, aq) + product (0x800000, rd48 (aq)));

    // State is stored last, so the code above sees the previous sample's values; x1 must take x0
    // before x0 changes.
    x1 = x0;
    x0 = x0New;
    h = hp;
    env = peak;
    e = follower;
    lp = newLp;
    mask = newMask;
    gain = newGain;
    thr = newThr;
    y = yNew;
    h2 = h2New;
    halfInput = halfNew;
    k1 = int64_t { q23Max } - reg[145];
    k2 = neg24 (reg[145]);
    k3 = q23Max - (reg[146] & 0xFFFFFF);
    // Stepping earlier would shift the offsets used after it by one word.
    m.step();
}

} // namespace zarquin
