/*
 * Tests how effect settings become a 256-entry register image and how one effect is exchanged for
 * another without a click. computeRegisters builds the image from ROM tables, a register script
 * and ten parameter bytes; installInitialProgram puts one in place at once. applyGlobalSettings
 * instead prepares a pending set and a queue of timed events, which processEvents works through
 * once per sample: fade out, switch, ramp up. Real-time control and the level ramp change the
 * installed registers only between such changes. The processor keeps state from call to call, so
 * many tests build a new one for each case.
 */
#include "engine/EffectsProcessor.h"
#include "support/EffectsProcessorRomFixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace zarquin;
using test::EffectsProcessorRomFixture;

namespace
{
    // One call of computeRegisters with the registers it must produce. The list is partial: a
    // register that is not named is not checked, so a new side effect on another register would
    // not fail this table.
    struct RegisterImageCase
    {
        int effect;
        // Parameters 8 and 9 choose the pairs 124/125 and 122/123. The fixture's pair table gives
        // 1000 + i for index i, but -1000 for index 0, and a register holds the entry times 256.
        // With parameter 8 at 10, register 124 is 1010 * 256 = 258560 and 125 takes the mirrored
        // index 117, 1117 * 256 = 285952. A parameter above 127 counts as 127, so 200 gives 1127
        // and, mirrored, -1000.
        EffectParameters p;
        // An index into the level table, whose entry times 256 lands in register 127. Level 5
        // gives 5 << 16 = 327680, while 127 gives 0x7FFF00, not 127 << 16.
        int level;
        // The effect that ran before. It matters when it is 8, because some effects then clear
        // register 41 after their script has set it.
        int previous;
        std::vector<std::pair<int, int32_t>> expected;
    };

    // Worked out by hand from the fixture's tables (see EffectsProcessorRomFixture.h).
    const RegisterImageCase registerImageCases[] = {
        { 0, { 30, 0xFB, 4, 3, 0, 0, 0x35, 10, 10, 200 }, 127, 1, {
            // script: every op kind, the wrap of op 3 past 255, nothing after the end
            { 40, 0x123456 }, { 41, -2 }, { 42, -0x800000 }, { 43, 0 }, { 50, 0x100 }, { 255, 7 }, { 0, 8 }, { 60, 0 },
            { 124, 258560 }, { 125, 285952 }, { 122, 288512 }, { 123, -256000 },
            { 20, 1966080 }, { 1, 1769472 }, { 2, -1769472 }, { 3, 8015359 }, { 4, -327558 },
            { 12, 655360 }, { 13, -655360 }, { 14, 8337407 }, { 15, 522240 }, { 16, -522240 }, { 17, 8356095 },
            { 10, 2012 }, { 9, 384 }, { 5, 1572864 }, { 6, 6815743 }, { 8, 2752615 }, { 7, 5635992 },
            { 118, -256000 }, { 119, 288512 }, { 127, 0x7FFF00 } } },

        { 1, { 18, 0, 130, 1, 0, 0, 0x10, 255, 127, 0 }, 5, 8, {
            { 40, 0x1001 }, { 41, 0 },
            { 124, 288512 }, { 125, -256000 }, { 122, -256000 }, { 123, 288512 },
            { 21, 1179648 }, { 22, 1310720 }, { 23, -1310720 }, { 24, 8183807 }, { 255, 0 },
            { 31, -65536 }, { 32, 65536 }, { 33, -8258049 }, { 34, 0 }, { 35, 0 },
            { 30, 2390 }, { 29, 128 }, { 25, 524288 }, { 26, 7864319 }, { 28, 119 }, { 27, 8388488 },
            { 127, 327680 } } },

        { 2, { 127, 0x7F, 0xFF, 0xFF, 0, 0, 0xFF, 255, 255, 255 }, 127, 8, {
            { 40, 0x1002 }, { 41, 0 },
            { 124, 288512 }, { 125, -256000 }, { 122, 288512 }, { 123, -256000 },
            { 20, 8323072 }, { 1, 6553600 }, { 2, -6553600 }, { 3, 3268607 }, { 4, 49 },
            { 12, -65536 }, { 13, 65536 }, { 14, -8258049 }, { 15, 13317120 }, { 16, 3460096 }, { 17, -2895622 },
            { 10, 2765 }, { 9, 32640 }, { 5, 7864320 }, { 6, 524287 }, { 8, 8323079 }, { 7, 65528 } } },

        { 3, { 5, 0x80, 0, 0, 0, 0, 0x0F, 0, 64, 63 }, 0, 8, {
            { 40, 0x1003 }, { 41, 0 },
            { 124, 272384 }, { 125, 272128 }, { 122, 272128 }, { 123, 272384 },
            { 61, 327680 }, { 62, -3670016 }, { 63, 3670016 }, { 64, -2654209 }, { 65, -327680 },
            { 72, 0 }, { 73, 0 }, { 74, 0x7FFFFF }, { 75, 0 }, { 76, 0 }, { 77, 0x7FFFFF },
            { 71, 2000 }, { 70, 0 }, { 66, 0 }, { 67, 0x7FFFFF }, { 69, 8323199 }, { 68, 65408 },
            { 127, 0 } } },

        { 4, { 0, 0x90, 0x85, 100, 0, 0, 0, 20, 1, 126 }, 64, 0, {
            { 40, 0x1004 }, { 41, 0x41004 },
            { 124, 256256 }, { 125, 288256 }, { 122, 288256 }, { 123, 256256 },
            { 170, 104 }, { 171, 13 }, { 172, 26623 }, { 173, 0 },
            { 110, 25600 }, { 104, 174848 }, { 103, 234496 }, { 102, 264960 }, { 101, 226816 },
            { 100, 1266176 }, { 99, 1243392 }, { 98, 1220608 }, { 97, 1205248 },
            { 134, -7340032 }, { 118, -256000 }, { 119, 288512 }, { 127, 4194304 } } },

        { 5, { 60, 0x0A, 0x83, 127, 0, 0, 0x2B, 0, 0, 0 }, 127, 0, {
            { 40, 0x1005 }, { 41, 0x41005 },
            { 124, -256000 }, { 125, 288512 }, { 122, -256000 }, { 123, 288512 },
            { 81, 3932160 }, { 82, 4063232 }, { 83, -4063232 }, { 84, 6420479 }, { 85, 655457 },
            { 86, 1048576 }, { 87, 7340031 }, { 150, 2009 }, { 151, 3013 },
            { 141, 0 }, { 103, 256 }, { 104, 256 }, { 99, 130560 }, { 100, 130560 },
            { 134, 655360 }, { 118, 279808 }, { 119, 264704 }, { 127, 0x7FFF00 } } },

        { 6, { 0, 0xFF, 0x8A, 50, 0, 0, 0x47, 64, 100, 27 }, 127, 0, {
            { 40, 0x1006 }, { 41, 0x41006 },
            { 124, 281600 }, { 125, 262912 }, { 122, 262912 }, { 123, 281600 },
            { 81, 0 }, { 82, 131072 }, { 83, -131072 }, { 84, 8386559 }, { 85, 0 },
            { 86, 2097152 }, { 87, 6291455 }, { 152, 2030 }, { 0, 0 },
            { 141, 25450 }, { 103, 65472 }, { 104, 65472 }, { 99, 195776 }, { 100, 195776 },
            { 134, -65536 }, { 136, -3866427 }, { 118, -256000 }, { 119, 288512 } } },

        { 7, { 127, 0x05, 0, 0, 0, 0, 0, 100, 0, 0 }, 127, 0, {
            { 40, 0x1007 },
            { 81, 8323072 }, { 82, 7864320 }, { 83, -7864320 }, { 84, 1015807 }, { 85, 15 },
            { 86, 0 }, { 87, 0x7FFFFF }, { 154, 2000 }, { 155, 1000 },
            { 141, 0 }, { 103, 102156 }, { 104, 102156 }, { 99, 232460 }, { 100, 232460 },
            { 134, 327680 }, { 136, 0 } } },

        { 8, { 0xC0, 0x01, 0xE3, 200, 0, 0, 0x09, 0, 5, 6 }, 127, 3, {
            { 40, 0x1008 }, { 41, 0x41008 },
            { 124, 257280 }, { 125, 287232 }, { 122, 257536 }, { 123, 286976 },
            { 156, 2297 }, { 157, 6891 }, { 141, 8323072 }, { 140, -8388608 }, { 134, 65536 },
            { 129, -4194304 }, { 136, -4980556 }, { 118, -256000 }, { 119, 288512 } } },

        { 9, { 10, 0xF6, 0x20, 64, 0, 0, 0x71, 127, 10, 20 }, 127, 8, {
            { 40, 0x1009 }, { 41, 0 },
            { 124, 258560 }, { 125, 285952 }, { 122, 261120 }, { 123, 283392 },
            { 81, 655360 }, { 82, 786432 }, { 83, -786432 }, { 84, 8314879 }, { 85, -655234 },
            { 86, 3670016 }, { 87, 4718591 }, { 158, 2096 }, { 159, 524 },
            { 141, 4194304 }, { 140, 8257536 }, { 134, -655360 }, { 136, 524296 } } },

        { 10, { 40, 0, 100, 90, 0x20, 10, 0x30, 64, 127, 127 }, 127, 8, {
            { 40, 0x100A }, { 41, 0 }, { 142, 1467 },
            { 124, 288512 }, { 125, -256000 }, { 122, 288512 }, { 123, -256000 },
            { 81, 2621440 }, { 82, 2752512 }, { 83, -2752512 }, { 84, 7485439 }, { 85, 114 },
            { 86, 1572864 }, { 87, 6815743 }, { 140, 0 }, { 141, 5898240 },
            { 118, -256000 }, { 119, 288512 }, { 127, 0x7FFF00 } } },

        { 11, { 100, 0, 0x05, 10, 0, 0, 0xF2, 127, 64, 64 }, 127, 0, {
            { 40, 0x1005 }, { 41, 0x41005 },
            { 124, 272384 }, { 125, 272128 }, { 122, 272384 }, { 123, 272128 },
            { 81, 6553600 }, { 82, 6684672 }, { 83, -6684672 }, { 84, 3061759 }, { 85, 46 },
            { 86, 0 }, { 87, 0 }, { 143, 7471104 }, { 150, 2015 }, { 151, 3022 },
            { 141, 0 }, { 103, 129669 }, { 104, 129669 }, { 99, 259973 }, { 100, 259973 },
            { 134, 0 }, { 118, 260352 }, { 119, 284160 } } },

        { 12, { 64, 0x10, 0x10, 0x5C, 0, 0, 0x3B, 0xA7, 0, 127 }, 100, 8, {
            { 40, 0x100A }, { 41, 0 },
            { 124, -256000 }, { 125, 288512 }, { 122, 288512 }, { 123, -256000 },
            { 161, 4194304 }, { 162, 4194304 }, { 163, -4194304 }, { 164, 6291455 }, { 165, 1048671 },
            { 166, 1572864 }, { 167, 6815743 }, { 160, 2048 },
            { 137, 2621440 }, { 143, -6946816 }, { 153, 8323072 }, { 134, 1048576 },
            { 145, 5242880 }, { 146, 3670016 }, { 118, 288512 }, { 119, -256000 }, { 127, 6553600 } } },
    };
}

// Example for effect 5 with parameter 0 at 60: register 81 is 60 << 16, 82 is 62 << 16 and 83 its
// negative, and 84 is 0x7FFFFF minus the square of 82, 8388607 - 62 * 62 * 512 = 6420479.
// Parameter 2 at 0x83 counts as 3 here, as the top bit is dropped, so 150 is 2000 + 3 * 3 = 2009
// and 151 one and a half times that, 3013.
TEST (EffectsProcessor, RegisterImageOfEachEffectMatchesHandWorkedValues)
{
    EffectsProcessorRomFixture fixture;

    for (const auto& c : registerImageCases)
    {
        // A new processor for each case, because the family block, the pair value of 118 and the
        // glide outlive a call. With a shared one, effect 10 would show the 118 and 119 left by an
        // earlier case.
        EffectsProcessor processor (fixture.rom.image());
        const auto image = processor.computeRegisters (c.effect, c.p, c.level, c.previous);

        for (const auto& [index, value] : c.expected)
            EXPECT_EQ (image[static_cast<std::size_t> (index)], value) << "effect " << c.effect << ", register " << index;
    }
}

// These three values are side effects of computeRegisters, so even a call whose image is thrown
// away changes what later calls return.
TEST (EffectsProcessor, ComputeRegistersUpdatesFamilyBlockPair118AndGlide)
{
    EffectsProcessorRomFixture fixture;
    EffectsProcessor processor (fixture.rom.image());
    const EffectParameters p { 0, 0, 100, 0, 0x20, 10, 0x2B, 0, 0, 0 };

    processor.computeRegisters (5, p, 127, 1);
    EXPECT_EQ (processor.familyBlock(), 0xC1BB40u);
    // 93 is the pair index, not the register value. Register 118 becomes 1093 * 256 and register
    // 119, from the mirrored index 34, 1034 * 256.
    EXPECT_EQ (processor.pairValue118(), 93);

    // Effect 10 keeps the family block; pairValue118 persists into its tail.
    const auto image = processor.computeRegisters (10, p, 127, 5);
    EXPECT_EQ (processor.familyBlock(), 0xC1BB40u);
    EXPECT_EQ (image[118], 1093 * 256);
    EXPECT_EQ (image[119], 1034 * 256);
    // The glide value also reaches register 142 as ((value * 32512) >> 16) + 128. For 2700 that is
    // 1339 + 128 = 1467, the number in the image table for effect 10.
    EXPECT_EQ (processor.glideValue(), 2560 + 140);

    processor.computeRegisters (12, p, 127, 10);
    EXPECT_EQ (processor.pairValue118(), 127);
    EXPECT_EQ (processor.familyBlock(), 0xC1BBC8u);
}

TEST (EffectsProcessor, Register41IsClearedOnlyAfterEffect8)
{
    EffectsProcessorRomFixture fixture;
    EffectsProcessor processor (fixture.rom.image());
    const EffectParameters p {};

    struct Case { int effect; int previous; int32_t expected; };
    // Two conditions must hold for the clear: the previous effect is 8, and the new one is of the
    // clearing kind. Effects 4, 5, 8 and 11 keep the script's value even after 8, and effect 9
    // after itself keeps it too. The -2 is what the script of effect 0 writes.
    const Case cases[] = {
        { 0, 8, 0 }, { 0, 7, -2 }, { 1, 8, 0 }, { 3, 8, 0 }, { 9, 8, 0 }, { 10, 8, 0 }, { 12, 8, 0 },
        { 4, 8, 0x41004 }, { 5, 8, 0x41005 }, { 8, 8, 0x41008 }, { 11, 8, 0x41005 }, { 9, 9, 0x41009 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (processor.computeRegisters (c.effect, p, 127, c.previous)[41], c.expected)
            << "effect " << c.effect << " after " << c.previous;
}

TEST (EffectsProcessor, RegisterScriptEndsAtTheImageEnd)
{
    const EffectParameters p {};

    {
        // Cut by the image end: the first item fits, the second lies partly outside.
        test::SyntheticProgramRom rom;
        // The script starts 8 bytes after the address in the pointer, so 0xC1FFF0 leads to
        // 0xC1FFF8. That leaves exactly eight bytes before the image ends at 0xC20000.
        rom.write32 (effectRom::scriptPointersAddress, 0xC1FFF0);
        const uint8_t script[] = { 3, 3, 70, 0, 0, 1, 0x12, 0x34 };
        rom.writeBytes (0xC1FFF8, script);
        EffectsProcessor processor (rom.image());
        const auto image = processor.computeRegisters (3, p, 127, 1);
        // After the three leading bytes, 0, 0, 1 fill register 70. Only 0x12 and 0x34 remain for
        // register 71, one byte short of a 24-bit value, so it must stay 0 and not take a partial
        // one.
        EXPECT_EQ (image[70], 1);
        EXPECT_EQ (image[71], 0);
        EXPECT_EQ (image[72], 0);
    }

    // A zero pointer, a pointer whose script would start past the image or past
    // 32 bits, and a zero-filled script up to the image end: nothing is written.
    for (const uint32_t pointer : { 0u, 0xC20000u, 0xFFFFFFFCu, 0xC1FF00u })
    {
        test::SyntheticProgramRom rom;
        // With the 8 bytes added, 0xFFFFFFFC would wrap to a small address in 32-bit arithmetic,
        // which is why it is tried next to the pointer just past the image.
        rom.write32 (effectRom::scriptPointersAddress, pointer);
        EffectsProcessor processor (rom.image());
        const auto image = processor.computeRegisters (3, p, 127, 1);
        for (int r = 1; r < 256; ++r)   // the all-zero map sends effect 3's own steps to register 0
            EXPECT_EQ (image[static_cast<std::size_t> (r)], 0) << std::hex << pointer << " register " << std::dec << r;
    }
}

// Numbers above 12, and -1, have no register steps of their own. The pairs and the level still
// follow the parameters, 81 stays 0 and the family block keeps its initial value.
TEST (EffectsProcessor, EffectNumbersAbove12GetScriptAndTailOnly)
{
    EffectsProcessorRomFixture fixture;
    EffectsProcessor processor (fixture.rom.image());
    const EffectParameters p { 100, 100, 100, 100, 0, 0, 0xFF, 200, 10, 20 };

    for (const int effect : { 13, 31, 255, -1 })
    {
        const auto image = processor.computeRegisters (effect, p, 127, 8);
        EXPECT_EQ (image[124], 1010 * 256);
        EXPECT_EQ (image[122], 1020 * 256);
        EXPECT_EQ (image[127], 0x7FFF00);
        EXPECT_EQ (image[81], 0);
        EXPECT_EQ (processor.familyBlock(), effectRom::initialFamilyBlock);
    }

    // installInitialProgram takes such a number as it is, while applyGlobalSettings refuses it.
    // The second half checks that even equal effect numbers with new parameters do not update what
    // the caller remembers.
    processor.installInitialProgram (31, p);
    EXPECT_EQ (processor.currentEffect(), 31);

    uint8_t last = 31;
    EffectParameters lastParameters = p;
    const EffectParameters other {};
    processor.applyGlobalSettings (31, other, last, lastParameters);
    EXPECT_EQ (lastParameters, p);
    EXPECT_FALSE (processor.isChangeRunning());
}

//==============================================================================
namespace
{
    const EffectParameters effect5Parameters { 60, 0x0A, 0x83, 127, 0, 0, 0x2B, 0, 0, 0 };

    // Builds the ten-byte controller record handed to updateRealtimeControls. Byte 0 rests at 64
    // and byte 9 is the trigger. The value is written last, so index 0 or 9 overrides those
    // defaults.
    std::array<uint8_t, 10> controllers (int index, uint8_t value, uint8_t trigger = 0)
    {
        std::array<uint8_t, 10> c { 64, 0, 0, 0, 0, 0, 0, 0, 0, trigger };
        c[static_cast<std::size_t> (index)] = value;
        return c;
    }
}

// Follows one whole change from effect 0 to effect 5. Event times count 1024 units per sample, and
// call n runs the events with times up to n * 1024. The first fade step at 5149 is therefore
// missed by call 5 (5120) and done by call 6 (6144).
TEST (EffectsProcessor, EffectChangeRunsSampleBySample)
{
    EffectsProcessorRomFixture fixture;
    EffectsProcessor processor (fixture.rom.image());
    const EffectParameters initial { 30, 0, 0, 10, 0x05, 127, 0, 0, 10, 20 };
    processor.installInitialProgram (0, initial);
    ASSERT_EQ (processor.installedRegisters()[127], 0x7FFF00);
    ASSERT_EQ (processor.dsp().runningType(), 1);

    uint8_t last = 0;
    EffectParameters lastParameters = initial;
    processor.applyGlobalSettings (5, effect5Parameters, last, lastParameters);

    // 110 fade events, 11 fixed ones, ramps of 173 (a negative pair target stops
    // at the step cap), 173, 8 and 111 events.
    const auto events = processor.events();
    // 110 + 11 + 173 + 173 + 8 + 111 = 586. The 8 comes from register 118 with the level 1093:
    // values 0, 192 and so on up to 1152, which is seven events and the first value past the
    // target, then one more with the exact target.
    ASSERT_EQ (events.size(), 586u);
    EXPECT_EQ (events[0].time, 0);
    EXPECT_EQ (events[0].value, 0x7FFF00);
    // The fade goes down by 303 every 5149 units: 32767 - 108 * 303 = 43. Another step would go
    // below zero, so event 109 writes 0.
    EXPECT_EQ (events[108].time, 556092);
    EXPECT_EQ (events[108].value, 43 << 8);
    EXPECT_EQ (events[109].time, 561241);
    EXPECT_EQ (events[109].value, 0);
    // The switch waits long after the level has reached 0, so that it happens in silence. Its
    // register index is a marker and not a register, so code that walks the queue must test for it
    // before using the index.
    EXPECT_EQ (events[110].time, 2271321);
    EXPECT_EQ (events[110].registerIndex, EffectEvent::switchProgram);
    EXPECT_EQ (events[115].registerIndex, 118);
    EXPECT_EQ (events[115].time, 2929753);
    EXPECT_EQ (events[121].time, 3000409);
    EXPECT_EQ (events.back().time, 5493209);
    EXPECT_EQ (events.back().value, 0x7FFF00);
    for (std::size_t i = 1; i < events.size(); ++i)
        EXPECT_LE (events[i - 1].time, events[i].time) << "event " << i;

    struct Check { int sample; int reg; int32_t value; int type; };
    // Sorted by sample, since a single index walks the table along with the loop. Most rows come
    // in twos, the last sample before an event and the sample that runs it, so an error of one
    // sample shows. At 2219 the type changes while level and pairs are held at 0.
    const Check checks[] = {
        { 5, 127, 0x7FFF00, 1 }, { 6, 127, 32464 << 8, 1 },
        { 548, 127, 43 << 8, 1 }, { 549, 127, 0, 1 },
        { 2218, 124, 1010 * 256, 1 }, { 2219, 124, 0, 5 }, { 2219, 150, 2009, 5 }, { 2219, 127, 0, 5 },
        { 2726, 124, 0, 5 }, { 2727, 124, -256000, 5 },
        { 2905, 124, -256000, 5 }, { 2906, 124, 0, 5 },
        { 2935, 124, 0, 5 }, { 2936, 124, 192 << 8, 5 },
        { 5359, 127, 32724 << 8, 5 }, { 5360, 127, 0x7FFF00, 5 },
    };

    std::size_t nextCheck = 0;
    // The last event, at 5493209, falls in call 5365 (5493760). The change must still be running
    // before that call and be over after it.
    for (int sample = 1; sample <= 5365; ++sample)
    {
        ASSERT_TRUE (processor.isChangeRunning()) << sample;

        const auto loadsBefore = processor.registerLoadCount();
        const auto eventBefore = processor.nextEventIndex();
        processor.processEvents();
        // However many events fall due in one call, the registers are handed to the signal
        // processor once, and not at all when none is due.
        EXPECT_EQ (processor.registerLoadCount() - loadsBefore, processor.nextEventIndex() > eventBefore ? 1u : 0u);

        for (; nextCheck < std::size (checks) && checks[nextCheck].sample == sample; ++nextCheck)
        {
            const auto& c = checks[nextCheck];
            EXPECT_EQ (processor.installedRegisters()[static_cast<std::size_t> (c.reg)], c.value) << "sample " << sample << ", register " << c.reg;
            EXPECT_EQ (processor.dsp().runningType(), c.type) << "sample " << sample;
        }

        if (sample == 100)
        {
            // While the change runs, neither the real-time control nor the level ramp acts.
            const auto snapshot = processor.installedRegisters();
            const auto loads = processor.registerLoadCount();
            processor.updateRealtimeControls (controllers (1, 127, 1));
            processor.setTargetLevel (50);
            EXPECT_FALSE (processor.levelRampTick());
            EXPECT_EQ (processor.installedRegisters(), snapshot);
            EXPECT_EQ (processor.realtimeAccumulator(), 0);
            EXPECT_EQ (processor.realtimeValue(), 0);
            EXPECT_EQ (processor.currentLevel(), 127);
            EXPECT_EQ (processor.registerLoadCount(), loads);
        }
    }
    // Guards against rows that were never reached, for example after an entry placed out of order.
    EXPECT_EQ (nextCheck, std::size (checks));

    EXPECT_FALSE (processor.isChangeRunning());
    EXPECT_EQ (processor.currentEffect(), 5);
    EXPECT_EQ (processor.currentParameters(), effect5Parameters);
    // The level of 50 asked for at sample 100 does not last: the change ends with its own target
    // level.
    EXPECT_EQ (processor.targetLevel(), 127);

    // Has to stay a reference, because the level checks below read through it after further ticks
    // have changed register 127.
    const auto& r = processor.installedRegisters();
    const std::pair<int, int32_t> finalValues[] = {
        { 124, -256000 }, { 125, 288512 }, { 122, -256000 }, { 123, 288512 }, { 118, 279808 }, { 119, 264704 }, { 127, 0x7FFF00 },
    };
    for (const auto& [index, value] : finalValues)
        EXPECT_EQ (r[static_cast<std::size_t> (index)], value) << "register " << index;

    // Idle again: the level ramp steps one level per call.
    processor.setTargetLevel (125);
    EXPECT_TRUE (processor.levelRampTick());
    EXPECT_EQ (r[127], 126 << 16);
    EXPECT_TRUE (processor.levelRampTick());
    EXPECT_EQ (r[127], 125 << 16);
    EXPECT_FALSE (processor.levelRampTick());
    EXPECT_EQ (processor.currentLevel(), 125);
}

TEST (EffectsProcessor, SwitchInstallsTheAlgorithmOfTheEffectType)
{
    // The standard types are left out so that the test sets its own. An effect number is first
    // turned into a type by the ROM and then into an algorithm: effect 6 has type 6, which runs
    // algorithm 9, and effect 3 has type 11, which is unknown and runs 0.
    EffectsProcessorRomFixture fixture ({ .standardScripts = true, .standardTypes = false });
    fixture.writeEffectType (3, 11);
    fixture.writeEffectType (12, 10);
    fixture.writeEffectType (6, 6);
    EffectsProcessor processor (fixture.rom.image());
    const EffectParameters p {};

    // The load count is cumulative, as all cases share one processor and their order matters. Only
    // the step to algorithm 10 loads the delay tables, and the following switches leave the count
    // at 1.
    struct Case { int effect; int type; uint64_t delayTableLoads; };
    const Case cases[] = { { 6, 9, 0 }, { 3, 0, 0 }, { 12, 10, 1 }, { 0, 1, 1 }, { 7, 1, 1 } };   // unwritten types read 0
    for (const auto& c : cases)
    {
        processor.installInitialProgram (c.effect, p);
        EXPECT_EQ (processor.dsp().runningType(), c.type) << "effect " << c.effect;
        EXPECT_EQ (processor.delayTableLoadCount(), c.delayTableLoads) << "effect " << c.effect;
    }

    // The tables hold 100 + i and, for the second one, the negative of that at index 64.
    EXPECT_EQ (processor.delayTableA()[0], 100);
    EXPECT_EQ (processor.delayTableA()[64], 164);
    EXPECT_EQ (processor.delayTableB()[64], -164);
}

TEST (EffectsProcessor, SwitchNowMutedLeavesLevelAndPairsAtZero)
{
    EffectsProcessorRomFixture fixture;
    EffectsProcessor processor (fixture.rom.image());
    processor.installInitialProgram (5, effect5Parameters);
    EXPECT_EQ (processor.installedRegisters()[124], -256000);
    EXPECT_EQ (processor.installedRegisters()[127], 0x7FFF00);

    // A muted switch installs everything except the level and the three pairs, which wait at 0 for
    // ramps to bring them up. Register 150 shows that the other registers are in place.
    processor.switchNow (true);
    for (const int r : { 124, 125, 122, 123, 118, 119, 127 })
        EXPECT_EQ (processor.installedRegisters()[static_cast<std::size_t> (r)], 0) << r;
    EXPECT_EQ (processor.installedRegisters()[150], 2009);
}

TEST (EffectsProcessor, AddRampClimbsInStepsAndEndsOnTheTarget)
{
    EffectsProcessorRomFixture fixture;

    struct Case { int32_t target; int32_t step; std::size_t count; int32_t lastValue; int32_t beforeLast; int64_t end; };
    // The ramp works on the target shifted right by 8 and ends by writing its final value. For
    // 0x7FFF00 in steps of 192, events 0 to 170 climb to 32640, event 171 stops at the cap of
    // 32767 and event 172 writes the target: 173 events. A negative target counts as a large
    // unsigned level, so it takes the same climb to the cap before the jump to its real value.
    const Case cases[] = {
        { 0x7FFF00, 192, 173, 0x7FFF00, 32767 << 8, 1000 + 173 * 5380 },
        { 0xFF, 192, 2, 0, 0, 1000 + 2 * 5380 },
        { 0x100, 192, 3, 0x100, 192 << 8, 1000 + 3 * 5380 },        // overshoots, then writes the exact target
        { -256000, 192, 173, -256000, 32767 << 8, 1000 + 173 * 5380 }, // level 0xFC18 stops at the cap
        { -1, 303, 111, -1, 32767 << 8, 1000 + 111 * 5380 },
    };

    for (const auto& c : cases)
    {
        EffectsProcessor processor (fixture.rom.image());
        // The returned time is one interval after the last event, so it can be passed on as the
        // start of the next ramp.
        EXPECT_EQ (processor.addRamp (1000, 124, c.target, c.step, 5380), c.end) << c.target;
        const auto events = processor.events();
        ASSERT_EQ (events.size(), c.count) << c.target;
        EXPECT_EQ (events.front().value, 0);
        EXPECT_EQ (events.front().time, 1000);
        EXPECT_EQ (events.back().value, c.lastValue);
        EXPECT_EQ (events[events.size() - 2].value, c.beforeLast);
        EXPECT_EQ (events.back().time, c.end - 5380);
        if (c.step == 192 && c.count == 173)
        {
            EXPECT_EQ (events[170].value, 32640 << 8);
        }
    }
}

// A fade always has a starting value and a closing 0, even when both are 0. The switch then comes
// after one fade interval and the usual wait, so the change is not cut short.
TEST (EffectsProcessor, FadeFromLevelZeroIsOneEventAndItsEnd)
{
    EffectsProcessorRomFixture fixture;
    EffectsProcessor processor (fixture.rom.image());
    processor.installInitialProgram (0, {});
    processor.setTargetLevel (0);
    // Brings the installed level down to 0 first; without this the fade would have its 110 events
    // from full level.
    while (processor.levelRampTick()) {}
    ASSERT_EQ (processor.installedRegisters()[127], 0);

    uint8_t last = 0;
    EffectParameters lastParameters {};
    processor.applyGlobalSettings (12, EffectParameters {}, last, lastParameters);

    const auto events = processor.events();
    ASSERT_GE (events.size(), 3u);
    EXPECT_EQ (events[0].time, 0);
    EXPECT_EQ (events[0].value, 0);
    EXPECT_EQ (events[1].time, 5149);
    EXPECT_EQ (events[1].value, 0);
    EXPECT_EQ (events[2].registerIndex, EffectEvent::switchProgram);
    EXPECT_EQ (events[2].time, 5149 + 1479680 + 1082 * 1024);
}

TEST (EffectsProcessor, LongestPossibleChangeFitsTheQueue)
{
    // Every level and pair entry -1: the fade starts at level 0xFFFF and every ramp stops at its cap.
    test::SyntheticProgramRom rom;
    for (uint32_t i = 0; i < 128; ++i)
    {
        // 0xFFFF is read as unsigned by the fade but gives -256 in a register, which is 0xFFFF00
        // as a signed 24-bit value.
        rom.write16 (static_cast<uint32_t> (romBaseAddress + effectRom::levelTableOffset) + 2 * i, 0xFFFF);
        rom.write16 (static_cast<uint32_t> (romBaseAddress + effectRom::pairTableOffset) + 2 * i, 0xFFFF);
    }
    EffectsProcessor processor (rom.image());
    processor.installInitialProgram (0, {});
    ASSERT_EQ (processor.installedRegisters()[127], -256);

    uint8_t last = 0;
    EffectParameters lastParameters {};
    processor.applyGlobalSettings (5, EffectParameters {}, last, lastParameters);
    // From 65535 in steps of 303 there are 217 values above 0 and the closing 0, so 218. Each pair
    // ramp stops at the cap after 173 events and the level ramp after 111, for a total of 859. A
    // smaller step or a further ramp raises this figure, and the queue has to have room for it.
    EXPECT_EQ (processor.numEvents(), 218u + 11u + 3u * 173u + 111u);

    while (processor.isChangeRunning())
        processor.processEvents();
    for (const int r : { 124, 125, 122, 123, 118, 119, 127 })
        EXPECT_EQ (processor.installedRegisters()[static_cast<std::size_t> (r)], -256) << r;
}

// The cases build on each other: the remembered program and parameters are updated by the calls
// themselves, so the order of the blocks matters.
TEST (EffectsProcessor, ApplyGlobalSettingsChoosesBetweenItsSixCases)
{
    EffectsProcessorRomFixture fixture;
    EffectsProcessor processor (fixture.rom.image());
    const EffectParameters p0 { 30, 0, 0, 10, 0, 0, 0, 0, 10, 20 };
    const EffectParameters p1 { 30, 0, 0, 40, 0, 0, 0, 0, 50, 20 };
    const EffectParameters p2 { 30, 0, 0, 60, 0, 0, 0, 0, 50, 20 };
    processor.installInitialProgram (0, p0);
    uint8_t last = 0;
    EffectParameters lastParameters = p0;
    auto loads = processor.registerLoadCount();

    // Above 12: ignored, and not remembered.
    processor.applyGlobalSettings (13, p1, last, lastParameters);
    EXPECT_EQ (last, 0);
    EXPECT_EQ (lastParameters, p0);
    EXPECT_FALSE (processor.isChangeRunning());
    EXPECT_EQ (processor.registerLoadCount(), loads);

    // Same program, same parameters: nothing.
    processor.applyGlobalSettings (0, p0, last, lastParameters);
    EXPECT_FALSE (processor.isChangeRunning());
    EXPECT_EQ (processor.registerLoadCount(), loads);

    // Same program, new parameters, idle: recomputed in place.
    processor.applyGlobalSettings (0, p1, last, lastParameters);
    EXPECT_FALSE (processor.isChangeRunning());
    // Exactly one load and no events, so a parameter turned while idle is heard without a fade.
    // Register 124 follows parameter 8 from 10 to 50.
    EXPECT_EQ (processor.registerLoadCount(), loads + 1);
    EXPECT_EQ (processor.installedRegisters()[124], 1050 * 256);
    EXPECT_EQ (processor.installedRegisters()[127], 0x7FFF00);
    EXPECT_EQ (processor.currentParameters(), p1);
    EXPECT_EQ (lastParameters, p1);

    // Another program with the same parameters: a full change.
    processor.applyGlobalSettings (4, p1, last, lastParameters);
    ASSERT_TRUE (processor.isChangeRunning());
    EXPECT_EQ (last, 4);
    EXPECT_EQ (processor.pendingSet().effect, 4);
    EXPECT_EQ (processor.pendingSet().level, 127);
    // The new image is worked out when the change is requested, but it waits in the pending set;
    // the installed effect stays 0 until the switch event.
    EXPECT_EQ (processor.pendingSet().registers[110], 40 << 8);
    EXPECT_EQ (processor.currentEffect(), 0);

    // Same program, new parameters, while running: only the pending set changes.
    for (int i = 0; i < 10; ++i)
        processor.processEvents();
    const auto count = processor.numEvents();
    const auto next = processor.nextEventIndex();
    const auto installed = processor.installedRegisters();
    processor.applyGlobalSettings (4, p2, last, lastParameters);
    // The queue is neither rebuilt nor rewound, so turning a knob during a change does not restart
    // the fade. The switch will pick up the newer image.
    EXPECT_EQ (processor.numEvents(), count);
    EXPECT_EQ (processor.nextEventIndex(), next);
    EXPECT_EQ (processor.installedRegisters(), installed);
    EXPECT_EQ (processor.pendingSet().effect, 4);
    EXPECT_EQ (processor.pendingSet().parameters, p2);
    EXPECT_EQ (processor.pendingSet().registers[110], 60 << 8);
    EXPECT_EQ (lastParameters, p2);

    while (processor.isChangeRunning())
        processor.processEvents();
    EXPECT_EQ (processor.currentEffect(), 4);
    EXPECT_EQ (processor.currentParameters(), p2);
    EXPECT_EQ (processor.installedRegisters()[110], 60 << 8);
}

TEST (EffectsProcessor, ParametersTurnedAfterTheSwitchTakeEffectWhenTheChangeEnds)
{
    EffectsProcessorRomFixture fixture;
    EffectsProcessor processor (fixture.rom.image());
    const EffectParameters p1 { 0, 0, 0, 40, 0, 0, 0, 0, 50, 20 };
    const EffectParameters p2 { 0, 0, 0, 60, 0, 0, 0, 0, 100, 20 };
    processor.installInitialProgram (0, {});
    uint8_t last = 0;
    EffectParameters lastParameters {};

    processor.applyGlobalSettings (4, p1, last, lastParameters);
    // Stops right after the switch event, where the new effect is already installed but its ramps
    // are still to come. From here on a new pending set is too late for the switch.
    while (processor.currentEffect() != 4)
        processor.processEvents();
    ASSERT_TRUE (processor.isChangeRunning());

    // The running script stays as it is ...
    const auto installed = processor.installedRegisters();
    processor.applyGlobalSettings (4, p2, last, lastParameters);
    EXPECT_EQ (processor.installedRegisters(), installed);
    EXPECT_EQ (processor.currentParameters(), p1);

    // ... and the program ends up with the parameters last handed over.
    while (processor.isChangeRunning())
        processor.processEvents();
    EXPECT_EQ (processor.currentParameters(), p2);
    // Both kinds of register must have caught up: 110 belongs to the effect itself, and 124/125
    // are ramp targets, now from index 100 and its mirror 27.
    EXPECT_EQ (processor.installedRegisters()[110], 60 << 8);
    EXPECT_EQ (processor.installedRegisters()[124], 1100 * 256);
    EXPECT_EQ (processor.installedRegisters()[125], 1027 * 256);
    EXPECT_EQ (processor.installedRegisters()[127], 0x7FFF00);
}

//==============================================================================
TEST (EffectsProcessor, RealtimeHandlersModulateTheirRegisters)
{
    // The upper half of parameter 4 is the slot, the lower half the source, and parameter 5 the
    // depth. Most handlers add the amount to their parameter and rebuild the registers from it. In
    // slot 1, parameter 8 at 10 plus 15 is index 25, giving 1025 in register 124 and the mirrored
    // 1102 in 125.
    EffectsProcessorRomFixture fixture;

    // Effect 4 with source 1 (the modulation wheel at 127) and depth 127: one call gives amount 15.
    struct Case { int slot; std::vector<std::pair<int, int32_t>> expected; std::vector<int> companions; };
    // Registers that a handler also rewrites but whose values are not worked out here. They are
    // left out of the comparison below, so an error in them would not be noticed by this test.
    const std::vector<int> coefficientCompanions { 83, 84, 85 };
    const std::vector<int> tapCompanions { 97, 98, 99, 100, 101, 102, 103 };
    const Case cases[] = {
        { 0, { { 81, 45 << 16 }, { 82, 47 << 16 } }, coefficientCompanions },
        { 1, { { 124, 1025 * 256 }, { 125, 1102 * 256 } }, {} },
        { 2, { { 122, 1035 * 256 }, { 123, 1092 * 256 } }, {} },
        { 3, { { 110, 40 << 8 }, { 104, 768 * 256 } }, tapCompanions },
        { 4, { { 110, 55 << 8 }, { 104, 348 * 256 } }, tapCompanions },
        { 5, { { 86, 31 << 16 }, { 87, 0x7FFFFF - (31 << 16) } }, {} },
        { 6, { { 134, 20 << 16 } }, {} },
        { 7, { { 118, 1108 * 256 }, { 119, 1019 * 256 } }, {} },
        { 8, { { 136, 108 << 16 } }, {} },
        { 9, { { 141, 40 * 509 }, { 103, 25731 } }, { 99, 100, 104 } },
        { 10, { { 141, 55 << 16 } }, {} },
        { 11, { { 140, -78 * 65536 } }, {} },
        { 12, { { 170, 2060 }, { 0, 1376 } }, {} },
        { 13, { { 170, 224 }, { 171, 28 }, { 172, 57343 } }, {} },
        { 14, { { 81, 30 << 16 }, { 82, 32 << 16 } }, coefficientCompanions },   // not a modulation id: no amount
        { 15, {}, {} },                                                          // not a handler: nothing changes
    };

    for (const auto& c : cases)
    {
        EffectsProcessor processor (fixture.rom.image());
        const EffectParameters p { 30, 0x05, 0x05, 40, static_cast<uint8_t> ((c.slot << 4) | 1), 127, 0x2B, 10, 10, 20 };
        processor.installInitialProgram (4, p);
        // Starts from the image before the call, so apart from the listed registers and the
        // companions, a handler must leave everything as it was.
        auto expected = processor.installedRegisters();
        for (const auto& [index, value] : c.expected)
            expected[static_cast<std::size_t> (index)] = value;
        auto actual = processor.installedRegisters();
        const auto loads = processor.registerLoadCount();

        processor.updateRealtimeControls (controllers (1, 127));
        EXPECT_EQ (processor.realtimeValue(), 2016) << "slot " << c.slot;
        // One load is expected in every case, even for slot 15, which changes nothing.
        EXPECT_EQ (processor.registerLoadCount(), loads + 1);

        actual = processor.installedRegisters();
        // Copies the expected value over the actual one, which makes the check of a companion pass
        // whatever it holds.
        for (const auto r : c.companions)
            actual[static_cast<std::size_t> (r)] = expected[static_cast<std::size_t> (r)];
        for (std::size_t r = 0; r < expected.size(); ++r)
            EXPECT_EQ (actual[r], expected[r]) << "slot " << c.slot << ", register " << r;
    }
}

TEST (EffectsProcessor, RealtimeSourcesAndSmoothing)
{
    EffectsProcessorRomFixture fixture;

    struct Case { uint8_t source; uint8_t depth; std::array<uint8_t, 10> c; int calls; int32_t value; int32_t register124; };
    // Each call moves the value by an eighth of the way to controller times depth. With 127 * 127
    // = 16129 the first call gives 2016 and the second 2016 + 14113 / 8 = 3780. The amount is the
    // value >> 7, so 15 and then 29, added to the pair index 10. Depth 0x80 is -128: -16256 / 8 =
    // -2032, and the shift rounds that down to -16, which takes the index below 0 and so to entry
    // 0.
    const Case cases[] = {
        { 1, 127, controllers (1, 127), 1, 2016, 1025 * 256 },
        { 1, 127, controllers (1, 127), 2, 3780, 1039 * 256 },
        { 1, 0x80, controllers (1, 127), 1, -2032, -256000 },   // amount -16: arithmetic shift, clamped at 0
        { 2, 127, controllers (0, 64), 1, 1016, 1017 * 256 },
        { 3, 127, controllers (8, 100), 1, 1587, 1022 * 256 },
        { 6, 127, controllers (7, 60), 1, 952, 1017 * 256 },
        { 4, 127, controllers (1, 127), 1, 0, 1010 * 256 },     // record index 40 reads 0
        { 0, 127, controllers (1, 127), 1, 0, 1010 * 256 },
    };

    for (const auto& c : cases)
    {
        // The value is smoothed from call to call, so each case needs a processor that starts from
        // 0.
        EffectsProcessor processor (fixture.rom.image());
        const EffectParameters p { 0, 0, 0, 0, static_cast<uint8_t> (0x10 | c.source), c.depth, 0, 0, 10, 0 };
        processor.installInitialProgram (4, p);
        for (int i = 0; i < c.calls; ++i)
            processor.updateRealtimeControls (c.c);
        EXPECT_EQ (processor.realtimeValue(), c.value) << "source " << int (c.source);
        EXPECT_EQ (processor.installedRegisters()[124], c.register124) << "source " << int (c.source);
    }
}

TEST (EffectsProcessor, RealtimeAccumulatorRisesAndFallsWithinItsRange)
{
    EffectsProcessorRomFixture fixture;
    EffectsProcessor processor (fixture.rom.image());
    processor.installInitialProgram (4, { 0, 0, 0, 0, 0x05, 0, 0, 0, 0, 0 });   // source 5: +5 up, -4 down

    const auto on = controllers (1, 0, 1);
    const auto off = controllers (1, 0, 0);

    for (int i = 0; i < 3; ++i)
        processor.updateRealtimeControls (on);
    EXPECT_EQ (processor.realtimeAccumulator(), 15);
    // 15 + 205 * 5 would be 1040, so the last steps run into the upper limit of 1023.
    for (int i = 0; i < 205; ++i)
        processor.updateRealtimeControls (on);
    EXPECT_EQ (processor.realtimeAccumulator(), 1023);
    // 255 steps of 4 take 1020 off and leave 3. One more would give -1 and must stop at 0.
    for (int i = 0; i < 255; ++i)
        processor.updateRealtimeControls (off);
    EXPECT_EQ (processor.realtimeAccumulator(), 3);
    processor.updateRealtimeControls (off);
    EXPECT_EQ (processor.realtimeAccumulator(), 0);
}

TEST (EffectsProcessor, GlideTogglesOnlyOnARiseThrough32)
{
    EffectsProcessorRomFixture fixture;
    EffectsProcessor processor (fixture.rom.image());
    processor.installInitialProgram (10, { 0, 0, 100, 0, 0x21, 10, 0, 0, 0, 0 });
    ASSERT_EQ (processor.glideValue(), 2700);

    struct Step { uint8_t wheel; int32_t glide; };
    // A rise through 32 reverses the direction, and every call then moves the glide by 130 down or
    // 140 up until it stops. The wheel at 40 reverses it and 50 carries on down to 2440, where it
    // rests while the wheel falls to 10. Reaching 32 reverses it again, and 31 does not, so the
    // value keeps rising to 2720.
    const Step steps[] = { { 40, 2570 }, { 50, 2440 }, { 10, 2440 }, { 32, 2580 }, { 31, 2720 } };
    for (const auto& s : steps)
    {
        processor.updateRealtimeControls (controllers (1, s.wheel));
        EXPECT_EQ (processor.glideValue(), s.glide) << int (s.wheel);
        EXPECT_EQ (processor.installedRegisters()[142], ((s.glide * 32512) >> 16) + 128);
    }
}

TEST (EffectsProcessor, ChangeScriptsRunInTimeOrderForEveryEffect)
{
    EffectsProcessorRomFixture fixture;

    // Runs through all thirteen effects, which covers scripts that differ in their fixed events.
    // Effect 0 starts from 1, as a change to the same program would queue nothing.
    for (uint8_t effect = 0; effect < 13; ++effect)
    {
        EffectsProcessor processor (fixture.rom.image());
        const uint8_t from = effect == 0 ? 1 : 0;
        processor.installInitialProgram (from, {});
        uint8_t last = from;
        EffectParameters lastParameters {};
        processor.applyGlobalSettings (effect, EffectParameters { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 }, last, lastParameters);

        const auto events = processor.events();
        int pairEventsBeforeZeroing = 0;
        bool zeroed = false;
        for (std::size_t i = 0; i < events.size(); ++i)
        {
            if (i > 0)
            {
                EXPECT_LE (events[i - 1].time, events[i].time) << "effect " << int (effect) << ", event " << i;
            }
            // From full level the fade takes events 0 to 109 and the switch is event 110, so only
            // a later 0 in register 124 marks the point where the pairs are muted again.
            if (events[i].registerIndex == 124 && events[i].value == 0 && i > 110)
                zeroed = true;
            if (! zeroed && (events[i].registerIndex == 118 || events[i].registerIndex == 119))
                ++pairEventsBeforeZeroing;
        }
        // Effects 5 and 11 are the two that also write 118 and 119 before that point, once each.
        EXPECT_EQ (pairEventsBeforeZeroing, effect == 5 || effect == 11 ? 2 : 0) << "effect " << int (effect);
    }
}

TEST (EffectsProcessor, NewProgramWhileRunningRestartsFromTheFadedLevel)
{
    EffectsProcessorRomFixture fixture;
    EffectsProcessor processor (fixture.rom.image());
    processor.installInitialProgram (0, {});
    uint8_t last = 0;
    EffectParameters lastParameters {};
    processor.applyGlobalSettings (4, EffectParameters {}, last, lastParameters);
    // Six calls reach time 6144, just enough for the first fade step at 5149, so the level has
    // come down from 32767 to 32464.
    for (int i = 0; i < 6; ++i)
        processor.processEvents();
    ASSERT_EQ (processor.installedRegisters()[127], 32464 << 8);

    // Another program replaces both the pending set and the queue. The new fade has to start at
    // the level reached so far: going back to 32767 would make the sound jump up.
    processor.applyGlobalSettings (7, EffectParameters {}, last, lastParameters);
    EXPECT_EQ (processor.pendingSet().effect, 7);
    EXPECT_EQ (processor.nextEventIndex(), 0u);
    EXPECT_EQ (processor.queueTime(), 0);
    const auto events = processor.events();
    EXPECT_EQ (events[0].value, 32464 << 8);
    EXPECT_EQ (events[107].value, 43 << 8);   // 32464 - 107 * 303, the last step above 0
    EXPECT_EQ (events[108].time, 108 * 5149);
    EXPECT_EQ (events[108].value, 0);
    // One level step was already done, so the switch comes one event earlier than in a fade from
    // full level, at 109 instead of 110.
    EXPECT_EQ (events[109].registerIndex, EffectEvent::switchProgram);
}
