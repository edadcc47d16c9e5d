/*
 * Turns an effect number and its parameter bytes into a 24-bit register image for the DSP, and
 * moves from one effect to the next without an abrupt jump. An image starts from a ROM script,
 * then a list of steps per effect writes the registers that depend on parameters. A new effect
 * waits in the pending set while a queue of timed register writes fades the old one out, switches
 * and ramps the new one in, advanced once per sample. Controller and level updates edit the live
 * registers between changes. The map, family, glide state and pair118 are shared, so computing an
 * image also alters the processor.
 */
#include "engine/EffectsProcessor.h"

#include "engine/FixedPoint.h"

#include <algorithm>
#include <utility>

namespace zarquin
{

namespace
{
    // Fade and ramp steps count in units of a register's value >> 8, so 303 here lowers register
    // 127 by 303 × 256 per event.
    constexpr int32_t fadeStep = 303;
    // Event times and intervals are in 1/1024 of a sample; 5149 is therefore about 5.03 samples.
    constexpr int64_t fadeInterval = 5149;
    constexpr int64_t switchDelay = 1479680;      // 1445 samples after the fade ends
    constexpr int64_t unitsPerSample = 1024;
    constexpr int32_t pairRampStep = 192;
    constexpr int32_t pairRampInterval = 5380;
    constexpr int32_t levelRampStep = 303;
    constexpr int32_t levelRampInterval = 5348;
    constexpr int32_t rampLimit = 0x7FFF;
    constexpr int32_t unity = 0x7FFFFF;

    // A fade from the largest start, 65535, takes 65535 / 303 + 1 = 217 events, and the closing
    // write of 0 makes 218.
    constexpr std::size_t fadeEventsAtMost (int32_t step) { return 0xFFFF / static_cast<std::size_t> (step) + 2; }
    // A ramp writes 0, then each step up to the cap, then the final value: with step 192 that is 1
    // + 171 + 1 = 173 events at most.
    constexpr std::size_t rampEventsAtMost (int32_t step) { return (rampLimit + step - 1) / static_cast<std::size_t> (step) + 2; }

    // The 11 counts the fixed events of scheduleEffectChange: the switch, four pair writes, the
    // two optional ones for 118 and 119, and four before the ramps. The sum is 218 + 11 + 519 +
    // 111 = 859, so adding an event there means raising the 11.
    static_assert (fadeEventsAtMost (fadeStep) + 11 + 3 * rampEventsAtMost (pairRampStep)
                       + rampEventsAtMost (levelRampStep) <= EffectsProcessor::eventCapacity,
                   "the change script must always fit the queue");

    // Effects that start with register 41 at zero when they follow effect 8; the others keep what
    // their script gives.
    constexpr bool clearsRegister41 (int32_t effect) noexcept
    {
        return effect == 0 || effect == 1 || effect == 2 || effect == 3 || effect == 9 || effect == 10 || effect == 12;
    }

    constexpr bool isEffectNumber (int32_t effect) noexcept { return effect >= 0 && effect < EffectsProcessor::effectCount; }

    /** The modulation id that a ROM word names, 0 for any other word. */
    int32_t modulationIdFor (uint16_t word) noexcept
    {
        // The ids are the numbers the register steps pass to amountFor, which ties a realtime
        // amount to one term: 1 is the coefficient group's base, 2 the split of p6, 10 the
        // feedback. Renumbering one means changing both places.
        switch (word)
        {
            case 0xB566: return 1;
            case 0xB652: return 2;
            case 0xB4A0: return 3;
            case 0xB4D4: return 4;
            case 0xBA4E: return 5;
            case 0xBA9A: return 6;
            case 0xB912: return 7;
            case 0xB906: return 8;
            case 0xB8F0: return 9;
            case 0xB834: return 10;
            default:     return 0;
        }
    }

    // The register index the map entry names; M values are bytes, so this never leaves the image.
    inline int32_t& reg (EffectRegisters& image, int32_t index) noexcept { return image[static_cast<std::size_t> (index & 0xFF)]; }

    // Maps a signed 16-bit glide value to a register word: 0 gives 128 and 127 × 256 gives 127 ×
    // 127 + 128 = 16257. Inputs low enough to make the sum negative wrap to the top of the 16-bit
    // range.
    int32_t glideRegister (int32_t v) noexcept
    {
        return static_cast<uint16_t> (((v * 32512) >> 16) + 128);
    }
}

//==============================================================================
EffectsProcessor::EffectsProcessor (std::span<const uint8_t> programRom)
    : rom (programRom),
      effectsDsp (std::make_unique<EffectsDsp>()),
      tableA (EffectsDsp::readDelayTable (rom, EffectsDsp::delayTableAOffset)),
      tableB (EffectsDsp::readDelayTable (rom, EffectsDsp::delayTableBOffset))
{
}

// Destroying the unique_ptr member needs EffectsDsp to be a complete type, which it is here.
EffectsProcessor::~EffectsProcessor() = default;

int32_t EffectsProcessor::effectType (int32_t effect) const noexcept
{
    // Cast to unsigned, a negative number would become a huge offset.
    if (effect < 0)
        return 0;
    return rom.byteAtOffset (effectRom::effectTypesOffset + effectRom::effectRecordStride * static_cast<uint64_t> (effect));
}

int32_t EffectsProcessor::levelTableEntry (int32_t level) const noexcept
{
    return static_cast<int16_t> (rom.wordAtOffset (effectRom::levelTableOffset + 2 * static_cast<uint64_t> (clampTo (level, 0, 127))));
}

int32_t EffectsProcessor::pairTableEntry (int32_t index) const noexcept
{
    return static_cast<int16_t> (rom.wordAtOffset (effectRom::pairTableOffset + 2 * static_cast<uint64_t> (clampTo (index, 0, 127))));
}

// Unlike the level and pair tables, these words are taken as unsigned, 0..65535, and the index
// runs to 255.
int32_t EffectsProcessor::valueTableEntry (int32_t index) const noexcept
{
    return rom.wordAtOffset (effectRom::valueTableOffset + 2 * static_cast<uint64_t> (clampTo (index, 0, 255)));
}

//==============================================================================
EffectRegisters EffectsProcessor::readRegisterScript (int32_t type) const noexcept
{
    EffectRegisters image {};

    const uint64_t pointer = rom.longAt (effectRom::scriptPointersAddress + 4 * static_cast<uint64_t> (type & 0xFF));
    const uint64_t start = pointer + effectRom::scriptHeaderSize;
    // A pointer below the ROM base would wrap in the subtraction that follows, so such a type gets
    // an all-zero image.
    if (start < romBaseAddress)
        return image;

    // Every record moves the cursor forward, and the script ends where it would
    // leave the image, so a zero-filled or cut script still ends.
    const uint64_t end = rom.size();
    uint64_t offset = start - romBaseAddress;

    // Joins three big-endian bytes and extends the sign: FF 00 00 gives -65536.
    auto value24At = [this] (uint64_t at)
    {
        return sext24 ((static_cast<int32_t> (rom.byteAtOffset (at)) << 16)
                       | (static_cast<int32_t> (rom.byteAtOffset (at + 1)) << 8)
                       | static_cast<int32_t> (rom.byteAtOffset (at + 2)));
    };

    // Each record opens with three bytes: the operation, the item count and the first register.
    while (offset + 3 <= end)
    {
        const auto op = rom.byteAtOffset (offset);
        const auto count = rom.byteAtOffset (offset + 1);
        const auto first = rom.byteAtOffset (offset + 2);
        offset += 3;

        if (op == 255)
            break;

        // Operation 1 uses the first three bytes of each 9-byte item and skips the rest, 2 skips
        // its items whole, and 3 is packed values. Any other operation has a register byte
        // followed by a value.
        const uint64_t itemSize = op == 1 ? 9 : op == 2 ? 6 : op == 3 ? 3 : 4;

        for (int i = 0; i < count; ++i, offset += itemSize)
        {
            // An item cut off by the end of the image is dropped, and the registers written so far
            // are kept.
            if (offset + itemSize > end)
                return image;

            // Operations 1 and 3 fill consecutive registers: first 10 with count 2 writes 10 and
            // 11. Indices past 255 wrap through the mask in reg.
            if (op == 1 || op == 3)
                reg (image, first + i) = value24At (offset);
            else if (op != 2)
                reg (image, rom.byteAtOffset (offset)) = value24At (offset + 1);
        }
    }

    return image;
}

void EffectsProcessor::loadRegisterMap (int32_t effect) noexcept
{
    if (! isEffectNumber (effect))
        return;

    // The table holds the offset of each map's last byte, so the start is found by counting back
    // from it.
    const auto first = effectRom::registerMapEndOffsets[static_cast<std::size_t> (effect)] + 1 - effectRom::registerMapSize;
    for (std::size_t i = 0; i < map.size(); ++i)
        map[i] = rom.byteAtOffset (first + i);

    // Entry 11 is a signed offset added to a parameter; the other entries stay 0..255, and 255 in
    // entry 4 or 15 means there is no such register.
    map[11] = sext8 (map[11]);
}

//==============================================================================
void EffectsProcessor::setRegisterPair (Context& c, int index1, int index2, int32_t x) const noexcept
{
    // The two registers take mirrored table entries, x and 127 - x, so one rises through the table
    // as the other falls. The clamp keeps both indices inside it.
    x = clampTo (x, 0, 127);
    reg (c.image, index1) = shiftLeft (pairTableEntry (x), 8);
    reg (c.image, index2) = shiftLeft (pairTableEntry (127 - x), 8);
}

void EffectsProcessor::setCoefficientGroup (Context& c) const noexcept
{
    const int32_t b = clampTo (c.p[0] + c.amountFor (1), 0, 127);
    reg (c.image, map[0]) = b << 16;

    // The lower limit is tested first, so map[19] wins if the two limits ever cross.
    const int32_t d = b + map[11];
    const int32_t k = d < map[19] ? map[19] : std::min (d, map[18]);
    const int32_t negated = sext16 (-(k * 256));

    // The three registers hold k, -k and about 1 - k² as Q23 fractions of 128. For k = 64 the last
    // is (-268435456 + 0x3FFFFFFF) >> 7 = 6291455, which is 0.75; for k = 0 it is 0x7FFFFF.
    reg (c.image, map[1]) = shiftLeft (sext8 (k), 16);
    reg (c.image, map[2]) = negated * 256;
    reg (c.image, map[3]) = sext24 ((static_cast<int64_t> (k) * 256 * negated + 0x3FFFFFFF) >> 7);

    if (map[4] != 255)
    {
        // This register holds a signed distance from b, limited so that b plus the distance stays
        // in 0..127. With b = 100 and an offset of 50 the sum is capped at 127 and 27 is stored;
        // with b = 20 and -30 it stores -20.
        const int32_t e = b + sext8 (c.p[1]);
        if (e < 0)
            reg (c.image, map[4]) = shiftLeft (sext8 (-b), 16);
        else
            reg (c.image, map[4]) = shiftLeft (sext8 (std::min (e, 127) - b), 16) | ((reg (c.image, map[3]) >> 16) & 0xFF);
    }
}

// Writes the same q, -q, 1 - q² trio as the coefficient group, then, if the map names registers
// for it, a second trio with q scaled by 204/256. For q = 64 the second set starts at 0x330000 and
// its last value is 7056895, about 0.841.
void EffectsProcessor::setPoint8Group (Context& c) const noexcept
{
    const int32_t q = c.p[7];
    const int32_t negated = sext16 (-(q * 256));

    reg (c.image, map[12]) = shiftLeft (sext8 (q), 16);
    reg (c.image, map[13]) = negated * 256;
    reg (c.image, map[14]) = sext24 ((static_cast<int64_t> (q) * 256 * negated + 0x3FFFFFFF) >> 7);

    if (map[15] != 255)
    {
        const int32_t k = 204 * q;
        const int32_t negatedK = sext16 (-k);
        reg (c.image, map[15]) = static_cast<int32_t> ((static_cast<int64_t> (q) * 0xCC0000) >> 8);
        reg (c.image, map[16]) = negatedK * 256;
        reg (c.image, map[17]) = sext24 ((static_cast<int64_t> (k) * negatedK + 0x3FFFFFFF) >> 7);
    }
}

void EffectsProcessor::setSplit6 (Context& c) const noexcept
{
    // The high nibble of p6 gives 0..120 in steps of 8; only modulation can move it off that grid.
    // The two registers sum exactly to unity: 0x80 gives 0x400000 and 0x3FFFFF.
    const int32_t x = clampTo (8 * (c.p[6] >> 4) + c.amountFor (2), 0, 127);
    reg (c.image, map[5]) = x << 16;
    reg (c.image, map[6]) = unity - (x << 16);
}

// Must run after setSplit6, because the low byte of the map[8] register comes from the top byte of
// the map[6] one. A low nibble of 8 gives 68, so with 0x3FFFFF in map[6] the two registers become
// 0x44003F and 0x3BFFC0.
void EffectsProcessor::setRegistersM8M7 (Context& c) const noexcept
{
    const int32_t t6 = c.p[6] & 15;
    // Adding half the nibble stretches 0..15 over the full 0..127, since 8 × 15 + 7 = 127.
    const int32_t u = 8 * t6 + t6 / 2;
    reg (c.image, map[8]) = shiftLeft (sext8 (u), 16) | ((reg (c.image, map[6]) >> 16) & 0xFF);
    reg (c.image, map[7]) = static_cast<int32_t> (unity - static_cast<int64_t> (reg (c.image, map[8])));
}

void EffectsProcessor::setScaledList (Context& c) const noexcept
{
    // The factor runs from 8 to 107 and is divided by 32 below, so a setting of 24 leaves the
    // listed words unscaled.
    const int32_t s = clampTo ((c.p[2] & 0x7F) + c.amountFor (6), 0, 99) + 8;

    // The list ends at its terminator or where it would leave the image.
    for (uint64_t item = uint64_t (family) + 8; item >= romBaseAddress && item - romBaseAddress + 4 <= rom.size(); item += 4)
    {
        const auto b0 = rom.byteAt (item);
        const auto index = rom.byteAt (item + 1);
        if (b0 == 0 && index == 0)
            break;
        reg (c.image, index) = (s * rom.wordAt (item + 2)) >> 5;
    }
}

void EffectsProcessor::setTableValue (Context& c) const noexcept
{
    const int32_t x = valueTableEntry (clampTo ((c.p[2] & 0x7F) + c.amountFor (5), 0, 99));
    reg (c.image, rom.byteAt (uint64_t (family) + 9)) = x;

    // A zero word here means the family has no second register; otherwise that register gets the
    // same value times a factor in 1/256ths.
    if (rom.wordAt (uint64_t (family) + 10) != 0)
        reg (c.image, rom.byteAt (uint64_t (family) + 11))
            = static_cast<int32_t> ((static_cast<int64_t> (x) * rom.wordAt (uint64_t (family) + 12)) >> 8);
}

void EffectsProcessor::setTapOffsets (Context& c) const noexcept
{
    const int32_t a = clampTo (c.p[7] + c.amountFor (8), 0, 127);
    const int32_t b = clampTo (c.p[3] + c.amountFor (7), 0, 127);
    c.image[110] = b << 8;

    // All eight taps move together by 29a + b, each on top of its own fixed offset. For a = b = 1
    // register 104 becomes (30 + 3) × 256 = 0x2100.
    const int32_t x = (29 * a + b) << 16;
    static constexpr std::array<std::pair<int, int32_t>, 8> taps {{
        { 104, 0x30000 }, { 103, 0xEC0000 }, { 102, 0x1630000 }, { 101, 0xCE0000 },
        { 100, 0x10AA0000 }, { 99, 0x10510000 }, { 98, 0xFF80000 }, { 97, 0xFBC0000 },
    }};
    for (const auto& [index, offset] : taps)
        c.image[static_cast<std::size_t> (index)] = (x + offset) >> 8;
}

void EffectsProcessor::setSweepRange (Context& c) const noexcept
{
    const int32_t a = clampTo (c.p[7] + c.amountFor (8), 0, 127);
    const int32_t b = clampTo (c.p[3] + c.amountFor (7), 0, 127);
    // The room is twice the distance from a to the nearer end of 0..127, so the depth shrinks to
    // zero at both ends. For a = 32 and b = 100 the depth is limited to 64 and register 141 gets
    // 32576.
    const int32_t room = a < 64 ? 2 * a : 254 - 2 * a;

    c.image[141] = std::min (room, b) * 509;
    c.image[103] = c.image[104] = 1019 * a + 256;
    c.image[99] = c.image[100] = 1019 * a + 130560;
}

//==============================================================================
int32_t EffectsProcessor::glideStep (bool up, int32_t low, int32_t high) noexcept
{
    if (up)
    {
        // The limits are tested before the step, so a rising glide can pass high × 256 by up to
        // 140 and a falling one can drop below low × 256 by up to 129. Rising is slightly faster
        // than falling.
        if (glide <= high * 256)
            glide += 140;
    }
    else if (glide > low * 256)
    {
        glide -= 130;
    }

    glide = sext16 (glide);
    return glide;
}

// Restarts the glide at p5, rising, with the source taken as 0. Mode 0x10 asks for a falling step,
// which does nothing because the glide already stands at its lower limit; modes 0x20 and 0x30 take
// one step up unless p5 is above p2.
void EffectsProcessor::setUpGlide (Context& c) noexcept
{
    const auto& p = c.p;
    glide = p[5] * 256;
    glideSource = 0;
    glideDirection = 1;

    const int32_t mode = p[4] & 0x30;
    const int32_t v = mode == 0    ? sext16 (p[5] * 256)
                    : mode == 0x10 ? glideStep (false, p[5], p[2])
                                   : glideStep (true, p[5], p[2]);
    c.image[142] = glideRegister (v);
}

void EffectsProcessor::setSharesFromP6 (Context& c) noexcept
{
    const int32_t t6 = c.p[6] & 15;
    // The share is kept in pair118 because computeRegisters writes registers 118 and 119 from it
    // again at the end. Effects without a step that sets it inherit the value left by an earlier
    // effect.
    pair118 = clampTo (8 * t6 + t6 / 2 + c.amountFor (9), 0, 127);
    setRegisterPair (c, 118, 119, pair118);
}

// The order within a list matters where a step reads a register written by another: split6 has to
// come before registersM8M7. The last array is indexed by effect number, so its entries must stay
// in that order.
[[gnu::always_inline]] inline std::span<const EffectsProcessor::RegisterStep> EffectsProcessor::stepsOf (int32_t effect) noexcept
{
    using enum RegisterStep;
    // The coefficient group runs again at the end, so its values win wherever the map points
    // another step at one of its registers.
    static constexpr RegisterStep effects0To2[] { coefficientGroup, point8Group, valueTableAtM10, p3AtM9, split6, registersM8M7,
                                                  coefficientGroup };
    static constexpr RegisterStep effect3[] { coefficientGroup, point8Group, valueTableAtM10, p3AtM9, split6, registersM8M7 };
    static constexpr RegisterStep effect4[] { scaledList, tapOffsets, feedback };
    static constexpr RegisterStep effect5[] { coefficientGroup, split6, tableValue, sweepRange, feedback, sharesFromP6 };
    static constexpr RegisterStep effects6And7[] { coefficientGroup, split6, tableValue, sweepRange, feedback, dryShare };
    static constexpr RegisterStep effect8[] { tableValue, sweepDepth, sweepCentre, feedback, delayFeedback, dryShare };
    static constexpr RegisterStep effect9[] { coefficientGroup, split6, tableValue, sweepDepth, sweepCentre, feedback, dryShare };
    static constexpr RegisterStep effect10[] { glide, coefficientGroup, split6, sweepCentre, sweepDepth };
    static constexpr RegisterStep effect11[] { coefficientGroup, driveLevel, tableValue, sweepRange, feedback, sharesFromP6 };
    static constexpr RegisterStep effect12[] { fullShares, coefficientGroup, split6, tableValue, levelStage, feedback, outputFilters };

    static constexpr std::array<std::span<const RegisterStep>, effectCount> steps {
        effects0To2, effects0To2, effects0To2, effect3, effect4, effect5, effects6And7, effects6And7,
        effect8, effect9, effect10, effect11, effect12,
    };
    return isEffectNumber (effect) ? steps[static_cast<std::size_t> (effect)] : std::span<const RegisterStep> {};
}

// Names the single step a realtime update reruns. An unlisted word returns false and leaves step
// untouched; modulatedDryShare is reached only through this table.
bool EffectsProcessor::stepForHandler (uint16_t word, RegisterStep& step) noexcept
{
    using enum RegisterStep;
    switch (word)
    {
        case 0xB4A0: step = pair2Levels; return true;
        case 0xB4D4: step = pair3Levels; return true;
        case 0xB4F6: step = tapOffsets; return true;
        case 0xB566: step = coefficientGroup; return true;
        case 0xB642: step = split6; return true;
        case 0xB834: step = feedback; return true;
        case 0xB8D2: step = sharesFromP6; return true;
        case 0xB8DE: step = modulatedDryShare; return true;
        case 0xB92C: step = sweepRange; return true;
        case 0xB98A: step = sweepDepth; return true;
        case 0xB994: step = sweepCentre; return true;
        case 0xBA4E: step = tableValue; return true;
        case 0xBA9A: step = scaledList; return true;
        default:     return false;
    }
}

// Inlined into its two callers, so that the steps of an effect run as straight code.
[[gnu::always_inline]] inline void EffectsProcessor::runStep (Context& c, RegisterStep step) noexcept
{
    const auto& p = c.p;
    auto& r = c.image;

    // p6's low nibble as 0..127, with its modulation, negated when p2 has bit 7 set.
    const auto signedLow6 = [&c]
    {
        const int32_t t6 = c.p[6] & 15;
        const int32_t x = clampTo (8 * t6 + t6 / 2 + c.amountFor (9), 0, 127);
        return (c.p[2] & 0x80) != 0 ? -x : x;
    };

    switch (step)
    {
        case RegisterStep::pair2Levels:      setRegisterPair (c, 124, 125, clampTo (p[8] + c.amountFor (3), 0, 127)); break;
        case RegisterStep::pair3Levels:      setRegisterPair (c, 122, 123, clampTo (p[9] + c.amountFor (4), 0, 127)); break;
        case RegisterStep::coefficientGroup: setCoefficientGroup (c); break;
        case RegisterStep::point8Group:      setPoint8Group (c); break;
        case RegisterStep::valueTableAtM10:  reg (r, map[10]) = valueTableEntry (p[2]); break;
        case RegisterStep::p3AtM9:           reg (r, map[9]) = p[3] << 7; break;
        case RegisterStep::split6:           setSplit6 (c); break;
        case RegisterStep::registersM8M7:    setRegistersM8M7 (c); break;
        case RegisterStep::scaledList:       setScaledList (c); break;
        case RegisterStep::tapOffsets:       setTapOffsets (c); break;
        case RegisterStep::tableValue:       setTableValue (c); break;
        case RegisterStep::sweepRange:       setSweepRange (c); break;
        // p1 is a signed byte here: 0xC0 is -64, which becomes -0.5 in Q23.
        case RegisterStep::feedback:         r[134] = shiftLeft (clampTo (sext8 (p[1]) + c.amountFor (10), -128, 127), 16); break;
        case RegisterStep::modulatedDryShare: r[136] = shiftLeft (sext8 (signedLow6()), 16); break;
        // Maps 0..127 to -128..126, with 64 at the centre giving 0.
        case RegisterStep::sweepCentre:      r[140] = shiftLeft (sext8 (2 * clampTo (p[7] + c.amountFor (8), 0, 127) - 128), 16); break;
        case RegisterStep::sweepDepth:       r[141] = clampTo (p[3] + c.amountFor (7), 0, 127) << 16; break;
        case RegisterStep::delayFeedback:    r[129] = shiftLeft (sext8 (p[0]), 16); break;
        case RegisterStep::sharesFromP6:     setSharesFromP6 (c); break;
        // Only the shared value is set; computeRegisters writes the registers themselves once the
        // steps are done.
        case RegisterStep::fullShares:       pair118 = 127; break;
        case RegisterStep::glide:            setUpGlide (c); break;

        case RegisterStep::dryShare:
        {
            // Unlike modulatedDryShare, this also repeats the value in the low byte: 127 gives
            // 0x7F007F.
            const int32_t w = signedLow6();
            r[136] = shiftLeft (sext8 (w), 16) | (w & 0xFF);
            break;
        }

        case RegisterStep::driveLevel:
        {
            // The level grows with the square of the high nibble, from 0x18000 at 0 to 0x720000 at
            // 15, which still fits in 24 bits.
            const int32_t high6 = p[6] >> 4;
            r[143] = ((high6 * high6) << 15) + 0x18000;
            break;
        }

        case RegisterStep::levelStage:
        {
            const int32_t t3 = p[3] & 15;
            const int32_t t6 = p[6] & 15;
            // A nibble shifted by 19 lands just under the sign bit, giving 0 to 0x780000.
            r[137] = (p[3] >> 4) << 19;
            r[143] = shiftLeft (sext8 (t3 * t3 + 6), 16);
            r[153] = shiftLeft (sext8 (t6 * t6 + 6), 16);
            break;
        }

        case RegisterStep::outputFilters:
            r[145] = (p[7] >> 4) << 19;
            r[146] = (p[7] & 15) << 19;
            break;
    }
}

void EffectsProcessor::setEffectSteps (Context& c, int32_t effect) noexcept
{
    runStep (c, RegisterStep::pair2Levels);
    runStep (c, RegisterStep::pair3Levels);
    for (const auto step : stepsOf (effect))
        runStep (c, step);
}

EffectRegisters EffectsProcessor::computeRegisters (int32_t effect, const EffectParameters& parameters,
                                                    int32_t level, int32_t previousEffect) noexcept
{
    auto image = readRegisterScript (effectType (effect));

    // Overrides the script's value, and comes before the steps so that a step may still write the
    // register.
    if (previousEffect == 8 && clearsRegister41 (effect))
        image[41] = 0;

    Context c { image, parameters };

    if (isEffectNumber (effect))
    {
        loadRegisterMap (effect);
        // Effect 10 has no family block and leaves the previous pointer in place; its realtime
        // path returns before family is read.
        if (effect != 10)
            family = effectRom::familyBlocks[static_cast<std::size_t> (effect)];

        setEffectSteps (c, effect);
    }

    // Written last, so these pairs and the level replace whatever the script or the steps left
    // there, even for a number outside the effect range.
    setRegisterPair (c, 124, 125, std::min<int32_t> (parameters[8], 127));
    setRegisterPair (c, 122, 123, std::min<int32_t> (parameters[9], 127));
    setRegisterPair (c, 118, 119, pair118);
    stepLevelRamp (image, level);
    return image;
}

//==============================================================================
int32_t EffectsProcessor::glideRealtime (const EffectParameters& p, int32_t source) noexcept
{
    const int32_t mode = p[4] & 0x30;
    int32_t v = 0;

    if (mode == 0)
    {
        // Moves from p5 to p2 in proportion to the source: p5 = 20, p2 = 100 and a source of 64
        // give 60 × 256.
        v = sext16 (2 * (128 * p[5] + source * (p[2] - p[5])));
    }
    else if (mode == 0x10)
    {
        v = glideStep (source >= 64, p[5], p[2]);
    }
    else
    {
        // The direction flips only as the source crosses 32 upward, so holding it high does not
        // flip it again. The old source must be compared before it is replaced.
        if (source >= 32 && glideSource < 32)
            glideDirection = -glideDirection;
        glideSource = source;
        v = glideStep (glideDirection > 0, p[5], p[2]);
    }

    return glideRegister (v);
}

void EffectsProcessor::applyRealtimeValue (int32_t effect, const EffectParameters& p, int32_t amount, int32_t source) noexcept
{
    // Effect 10 follows the raw source and ignores the smoothed amount.
    if (effect == 10)
    {
        registers[142] = glideRealtime (p, source);
        return;
    }

    // The high nibble of p4 picks one slot in two ROM tables: the first says which term is
    // modulated, the second which step to rerun.
    const uint64_t slotOffset = 2 * static_cast<uint64_t> (p[4] >> 4);
    const auto modulationId = modulationIdFor (rom.wordAt (uint64_t (rom.longAt (family)) + slotOffset));
    // The map is shared with computeRegisters, so it is reloaded for the effect whose registers
    // are about to change.
    loadRegisterMap (effect);
    const auto handler = rom.wordAt (uint64_t (rom.longAt (uint64_t (family) + 4)) + slotOffset);

    RegisterStep step {};
    if (! stepForHandler (handler, step))
        return;

    // Works on the live registers, so everything outside this one step keeps its current value.
    Context c { registers, p, modulationId, amount };
    runStep (c, step);
}

void EffectsProcessor::updateRealtimeControls (std::span<const uint8_t, 10> controllers) noexcept
{
    // While a change runs, its script owns the level registers, and the installed effect is about
    // to be replaced or still being brought in.
    if (isChangeRunning())
        return;

    // Spreads nine controllers over the positions that the ROM's source words index; the gaps read
    // as 0. The tenth controller is not placed, as it only drives the accumulator.
    std::array<uint8_t, 36> sourceRecord {};
    static constexpr std::array<std::size_t, 9> positions { 10, 12, 16, 18, 22, 26, 30, 34, 35 };
    for (std::size_t i = 0; i < positions.size(); ++i)
        sourceRecord[positions[i]] = controllers[i];

    const auto& p = installedParameters;
    const int32_t w = static_cast<int16_t> (rom.wordAtOffset (effectRom::sourceTableOffset + 2 * static_cast<uint64_t> (p[4] & 15)));

    int32_t source = 0;
    // A negative word selects a ramp: its low seven bits are the rise per call while the tenth
    // controller is nonzero, its signed high byte the fall otherwise. 0xFE05 rises by 5 and falls
    // by 2. The 0..1023 range is then reduced to 0..127.
    if (w < 0)
    {
        if (controllers[9] != 0)
            accumulator = std::min (accumulator + (w & 0x7F), 1023);
        else
            accumulator = std::max (accumulator + (w >> 8), 0);
        source = accumulator >> 3;
    }
    else if (w > 0)
    {
        source = w < static_cast<int32_t> (sourceRecord.size()) ? sourceRecord[static_cast<std::size_t> (w)] : 0;
    }

    const int32_t m = smoothedValue;
    // Each call covers an eighth of the remaining distance, rounded down. From 0 towards 64 × 127
    // = 8128 the first step is 1016; a rise stops up to 7 short, while a fall reaches its target.
    smoothedValue = sext16 (m + (sext16 (sext8 (p[5]) * source - m) >> 3));

    applyRealtimeValue (installedEffect, p, smoothedValue >> 7, source);
    loadDsp();
}

//==============================================================================
void EffectsProcessor::applyGlobalSettings (uint8_t effect, std::span<const uint8_t, 10> parameters,
                                            uint8_t& lastEffectNumber, EffectParameters& lastEffectParameters) noexcept
{
    if (effect >= effectCount)
        return;

    EffectParameters p {};
    std::copy (parameters.begin(), parameters.end(), p.begin());

    if (effect == lastEffectNumber)
    {
        // Identical settings return early, so repeated calls neither recompute the image nor
        // disturb a running change.
        if (p == lastEffectParameters)
            return;

        // The queued events are not rebuilt. The switch picks up the new set if it is still to
        // come; otherwise processEvents applies it when the script ends.
        if (isChangeRunning())
        {
            pending.parameters = p;
            pending.registers = computeRegisters (pending.effect, p, pending.level, installedEffect);
        }
        else
        {
            recomputeInPlace (p);
            loadDsp();
        }
    }
    else
    {
        pending.effect = effect;
        pending.parameters = p;
        pending.level = 127;
        // The image must be complete before scheduling, which copies its pair and level values
        // into the events.
        pending.registers = computeRegisters (effect, p, 127, installedEffect);
        scheduleEffectChange();
    }

    lastEffectNumber = effect;
    lastEffectParameters = p;
}

void EffectsProcessor::recomputeInPlace (const EffectParameters& p) noexcept
{
    const auto image = computeRegisters (installedEffect, p, installedLevel, installedEffect);
    // Register 127 keeps its live output level, and registers from 192 up are left as they are.
    for (std::size_t r = 0; r < 192; ++r)
        if (r != 127)
            registers[r] = image[r];
    installedParameters = p;
}

void EffectsProcessor::installInitialProgram (int32_t effect, const EffectParameters& parameters) noexcept
{
    pending.effect = effect;
    pending.parameters = parameters;
    pending.level = 127;
    // Passing 1 as the previous effect keeps the register 41 rule for effect 8 from applying.
    pending.registers = computeRegisters (effect, parameters, 127, 1);
    // Drops any script still queued, which would otherwise write over the new program. The switch
    // then happens at once, unmuted and without a fade.
    eventCount = 0;
    nextEvent = 0;
    switchNow (false);
}

bool EffectsProcessor::appendEvent (int64_t time, int16_t registerIndex, int32_t value) noexcept
{
    // A full queue drops the event; the static_assert on the script's length keeps scheduling
    // clear of this.
    if (eventCount >= eventQueue.size())
        return false;

    eventQueue[eventCount++] = { time, registerIndex, value };
    return true;
}

int64_t EffectsProcessor::addRamp (int64_t start, int16_t registerIndex, int32_t target, int32_t step, int32_t interval) noexcept
{
    // Only the upper 16 of the 24 bits take part in the ramp, so a target reached normally is
    // written with a zero low byte.
    const int32_t level = (target >> 8) & 0xFFFF;
    int32_t g = 0;
    int64_t a = start;

    // A level above the step cap can never be reached; the ramp then ends at
    // the cap and writes the target itself one interval later.
    for (;;)
    {
        appendEvent (a, registerIndex, g << 8);

        // The last step may overshoot, and the closing event corrects it: a level of 8192 with
        // step 192 goes 8064, 8256, then 8192. The returned time lies one interval after that
        // event, so ramps can be chained.
        if (g >= level || g >= rampLimit)
        {
            appendEvent (a + interval, registerIndex, g >= level ? level << 8 : target);
            return a + 2 * int64_t (interval);
        }

        g = static_cast<int32_t> (std::min<int64_t> (int64_t (g) + std::max (step, 1), rampLimit));
        a += interval;
    }
}

void EffectsProcessor::scheduleEffectChange() noexcept
{
    if (! isEffectNumber (pending.effect))
        return;

    eventCount = 0;
    nextEvent = 0;
    eventTime = 0;

    int64_t t = 0;
    // The fade starts from the current level, so a change begun during another one does not jump.
    // From 0x7FFF it takes 109 events, about 548 samples, before the closing zero.
    for (int32_t n = (registers[127] >> 8) & 0xFFFF; n >= 0; n -= fadeStep, t += fadeInterval)
        appendEvent (t, 127, n << 8);
    appendEvent (t, 127, 0);

    const int64_t base = t + switchDelay;
    // The row holds sample offsets from the end of the fade and its delay. They have to give
    // rising times, because the queue is not sorted.
    const auto& row = effectChangeTimes[static_cast<std::size_t> (pending.effect)];
    auto at = [base] (int64_t samples) { return base + unitsPerSample * samples; };
    const auto& next = pending.registers;

    appendEvent (at (row[0]), EffectEvent::switchProgram, 0);
    appendEvent (at (row[1]), 124, next[124]);
    appendEvent (at (row[1] + 4), 125, next[125]);
    appendEvent (at (row[1] + 12), 122, next[122]);
    appendEvent (at (row[1] + 16), 123, next[123]);
    if (row[2] != 0)
    {
        appendEvent (at (row[2]), 118, next[118]);
        appendEvent (at (row[2] + 5), 119, next[119]);
    }
    // Registers 124, 122 and 118 return to zero because their ramps start there; their partners
    // already hold final values.
    appendEvent (at (row[3]), 124, 0);
    appendEvent (at (row[3] + 9), 122, 0);
    appendEvent (at (row[3] + 14), 119, next[119]);
    appendEvent (at (row[3] + 17), 118, 0);

    auto rampStart = at (row[4]);
    // The ramps run one after another, and the output level comes last, so the result stays silent
    // until the pairs are in place.
    rampStart = addRamp (rampStart, 124, next[124], pairRampStep, pairRampInterval);
    rampStart = addRamp (rampStart, 122, next[122], pairRampStep, pairRampInterval);
    rampStart = addRamp (rampStart, 118, next[118], pairRampStep, pairRampInterval);
    addRamp (rampStart, 127, next[127], levelRampStep, levelRampInterval);
}

void EffectsProcessor::processEvents() noexcept
{
    eventTime += unitsPerSample;

    bool ran = false;
    // Stops at the first event not yet due, so events run strictly in queue order. Register writes
    // queued after the switch therefore land on the new program's registers.
    while (nextEvent < eventCount && eventQueue[nextEvent].time <= eventTime)
    {
        const auto& event = eventQueue[nextEvent++];
        ran = true;

        if (event.registerIndex >= 0)
            reg (registers, event.registerIndex) = event.value;
        else
            install (true);
    }

    // Most of the cost is in the load below, so samples without an event skip it, and several
    // events in one sample share one load.
    if (! ran)
        return;

    // Parameters handed over for this program after its switch reached only the pending set;
    // once the script is done they take effect, as they would have a moment later.
    if (! isChangeRunning() && pending.effect == installedEffect && pending.parameters != installedParameters)
        recomputeInPlace (pending.parameters);

    loadDsp();
}

void EffectsProcessor::install (bool muted) noexcept
{
    registers = pending.registers;
    // The switch happens in silence; the rest of the script raises these registers to their final
    // values.
    if (muted)
        for (const auto r : { 124, 125, 122, 123, 118, 119, 127 })
            registers[static_cast<std::size_t> (r)] = 0;

    installedEffect = pending.effect;
    installedParameters = pending.parameters;
    // Setting both levels ends any level ramp in progress, and the realtime smoothing restarts
    // from zero with the new effect.
    installedLevel = levelTarget = pending.level;
    smoothedValue = 0;
    accumulator = 0;

    const auto type = effectType (installedEffect);
    if (type > 10)
    {
        effectsDsp->resetAlgorithm (0);
        return;
    }

    const auto algorithm = algorithmForType (type);
    effectsDsp->resetAlgorithm (algorithm);
    if (algorithm == 10)
    {
        // Must follow the reset, which clears the delay memory these tables are written into.
        effectsDsp->loadDelayTables (tableA, tableB);
        ++delayTableLoads;
    }
}

void EffectsProcessor::switchNow (bool muted) noexcept
{
    install (muted);
    loadDsp();
}

void EffectsProcessor::stepLevelRamp (EffectRegisters& image, int32_t level) const noexcept
{
    // Sets the level register directly from the table; levelRampTick supplies the gradual movement
    // by calling this one index at a time.
    image[127] = shiftLeft (levelTableEntry (level), 8);
}

bool EffectsProcessor::levelRampTick() noexcept
{
    // During a change register 127 belongs to the script, so the ramp waits and resumes
    // afterwards.
    if (isChangeRunning() || installedLevel == levelTarget)
        return false;

    installedLevel += installedLevel < levelTarget ? 1 : -1;
    stepLevelRamp (registers, installedLevel);
    loadDsp();
    return true;
}

// Only records the target: no register changes until levelRampTick runs, and installing a program
// replaces the value.
void EffectsProcessor::setTargetLevel (int32_t level) noexcept
{
    levelTarget = clampTo (level, 0, 127);
}

// The DSP works from its own copy of the coefficients, so each edit of the registers has to be
// followed by this call to be heard.
void EffectsProcessor::loadDsp() noexcept
{
    effectsDsp->loadRegisters (registers);
    ++registerLoads;
}

} // namespace zarquin
