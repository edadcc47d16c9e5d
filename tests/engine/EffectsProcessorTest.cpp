#include "engine/EffectsProcessor.h"
#include "support/EffectRomFixture.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

using namespace zarquin;
using test::EffectRomFixture;

namespace
{
    struct RegisterImageCase
    {
        int effect;
        EffectParameters p;
        int level;
        int previous;
        std::vector<std::pair<int, int32_t>> expected;
    };

    // Worked out by hand from the fixture's tables (see EffectRomFixture.h).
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

TEST (EffectsProcessor, RegisterImageOfEachEffectMatchesHandWorkedValues)
{
    EffectRomFixture fixture;

    for (const auto& c : registerImageCases)
    {
        EffectsProcessor processor (fixture.rom.image());
        const auto image = processor.computeRegisters (c.effect, c.p, c.level, c.previous);

        for (const auto& [index, value] : c.expected)
            EXPECT_EQ (image[static_cast<std::size_t> (index)], value) << "effect " << c.effect << ", register " << index;
    }
}

TEST (EffectsProcessor, ComputeRegistersUpdatesFamilyBlockPair118AndGlide)
{
    EffectRomFixture fixture;
    EffectsProcessor processor (fixture.rom.image());
    const EffectParameters p { 0, 0, 100, 0, 0x20, 10, 0x2B, 0, 0, 0 };

    processor.computeRegisters (5, p, 127, 1);
    EXPECT_EQ (processor.familyBlock(), 0xC1BB40u);
    EXPECT_EQ (processor.pairValue118(), 93);

    // Effect 10 keeps the family block; pairValue118 persists into its tail.
    const auto image = processor.computeRegisters (10, p, 127, 5);
    EXPECT_EQ (processor.familyBlock(), 0xC1BB40u);
    EXPECT_EQ (image[118], 1093 * 256);
    EXPECT_EQ (image[119], 1034 * 256);
    EXPECT_EQ (processor.glideValue(), 2560 + 140);

    processor.computeRegisters (12, p, 127, 10);
    EXPECT_EQ (processor.pairValue118(), 127);
    EXPECT_EQ (processor.familyBlock(), 0xC1BBC8u);
}

TEST (EffectsProcessor, Register41IsClearedOnlyAfterEffect8)
{
    EffectRomFixture fixture;
    EffectsProcessor processor (fixture.rom.image());
    const EffectParameters p {};

    struct Case { int effect; int previous; int32_t expected; };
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
        rom.write32 (effectRom::scriptPointersAddress, 0xC1FFF0);
        const uint8_t script[] = { 3, 3, 70, 0, 0, 1, 0x12, 0x34 };
        rom.writeBytes (0xC1FFF8, script);
        EffectsProcessor processor (rom.image());
        const auto image = processor.computeRegisters (3, p, 127, 1);
        EXPECT_EQ (image[70], 1);
        EXPECT_EQ (image[71], 0);
        EXPECT_EQ (image[72], 0);
    }

    // A zero pointer, a pointer whose script would start past the image or past
    // 32 bits, and a zero-filled script up to the image end: nothing is written.
    for (const uint32_t pointer : { 0u, 0xC20000u, 0xFFFFFFFCu, 0xC1FF00u })
    {
        test::SyntheticProgramRom rom;
        rom.write32 (effectRom::scriptPointersAddress, pointer);
        EffectsProcessor processor (rom.image());
        const auto image = processor.computeRegisters (3, p, 127, 1);
        for (int r = 1; r < 256; ++r)   // the all-zero map sends effect 3's own steps to register 0
            EXPECT_EQ (image[static_cast<std::size_t> (r)], 0) << std::hex << pointer << " register " << std::dec << r;
    }
}

TEST (EffectsProcessor, EffectNumbersAbove12GetScriptAndTailOnly)
{
    EffectRomFixture fixture;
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

    processor.installInitialProgram (31, p);
    EXPECT_EQ (processor.currentEffect(), 31);

    uint8_t last = 31;
    EffectParameters lastParameters = p;
    const EffectParameters other {};
    processor.applyGlobalSettings (31, other, last, lastParameters);
    EXPECT_EQ (lastParameters, p);
    EXPECT_FALSE (processor.isChangeRunning());
}
