#pragma once

#include "support/SyntheticRom.h"

#include <cstdint>
#include <span>

namespace zarquin::test
{

/**
    A program ROM holding the effects processor's tables, with entries that are
    distinct and simple enough to work expected register values out by hand:

    - level table [i] = 256 i for i < 127, [127] = 0x7FFF;
    - pair table [0] = -1000, [i] = 1000 + i otherwise;
    - value table [i] = 2000 + 3 i (i = 0..255);
    - source table = sourceEntries;
    - delay tables A [i] = 100 + i, B [i] = -100 - i;
    - effect types: effect e has type e for e <= 10, effect 11 type 5, effect 12 type 10;
    - register scripts (pointer for type t = 0xC1E000 + 0x80 t):
        type 0: op 3 writes r40 = 0x123456, r41 = -2; op 1 writes r42 = -0x800000;
                op 2 (one item, ignored); op 7 writes r50 = 0x100, r255 = 0x7FFFFF;
                op 3 from 255 writes r255 = 7, r0 = 8; an op 0 with no items; the end;
                then an op 3 for r60 that must never be read;
        type t > 0: r40 = 0x1000 + t, r41 = 0x41000 + t;
    - register maps, M0..M19:
        effects 0, 2:  20 1 2 3 4 5 6 7 8 9 10 (-3) 12 13 14 15 16 17 100 10
        effect 1:      21 22 23 24 255 25 26 27 28 29 30 (5) 31 32 33 255 34 35 20 0
        effect 3:      61 62 63 64 65 66 67 68 69 70 71 (-128) 72 73 74 75 76 77 255 200
        effects 4-11:  81 82 83 84 85 86 87 88 89 90 91 (2) 92 93 94 95 96 105 120 0
        effect 12:     161 162 163 164 165 166 167 168 169 174 175 (0) 176 177 178 179 180 181 127 0
    - family blocks: every +0 / +4 points to modulationIds / handlers below; table values:
        0xC1BB40: r150 = X, r151 = X * 0x180 >> 8     0xC1BB08: r152 = X only
        0xC1BB24: r154 = X, r155 = X * 0x80 >> 8      0xC1BB5C: r156 = X, r157 = X * 0x300 >> 8
        0xC1BB74: r158 = X, r159 = X * 0x40 >> 8      0xC1BBC8: r160 = X only
      and 0xC1BB8C holds the scaled list (1, 170, 0x100), (0, 171, 0x20), (2, 172, 0xFFFF),
      the terminator (0, 0, 0x1234), then (5, 173, 0x100) that must never be read.
    - modulation-id and handler words per slot 0..15 (see handlerSlots in the .cpp).
*/
class EffectsProcessorRomFixture
{
public:
    struct Options
    {
        bool standardScripts = true;
        bool standardTypes = true;
    };

    EffectsProcessorRomFixture() : EffectsProcessorRomFixture (Options {}) {}
    explicit EffectsProcessorRomFixture (Options options);

    static constexpr uint32_t scriptPointerBase = 0xC1E000;
    static constexpr uint32_t modulationIdsAddress = 0xC1F000;
    static constexpr uint32_t handlersAddress = 0xC1F020;

    static constexpr uint16_t sourceEntries[16] = {
        0, 12, 10, 35, 40, 0xFC05, 34, 16, 18, 22, 26, 30, 0xFE7F, 1, 2, 3
    };

    void writeEffectType (int effect, uint8_t type);

    /** Points type's script pointer at pointer (the script itself starts 8 bytes later). */
    void writeScriptPointer (int type, uint32_t pointer);

    /** Writes a script for a type at its standard place and points the type at it. */
    void writeScript (int type, std::span<const uint8_t> script);

    SyntheticProgramRom rom;
};

} // namespace zarquin::test
