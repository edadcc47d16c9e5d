/*
 * Turns the packed bytes of a sound record into one plain field per setting, so that later code
 * needs no masks or shifts. decodeSound reads the name and the common settings, then uses the
 * layer bits to choose between three layer blocks and the drum key map. The half not chosen keeps
 * its default values. No step checks ranges or reports failure; masks bound the packed fields and
 * whole bytes pass through unchanged.
 */
#include "engine/DecodedSound.h"

namespace zarquin
{
namespace
{
    // A low nibble read as a signed value -8..7.
    int8_t signedNibble (uint8_t value) noexcept
    {
        // Values 8 to 15 wrap to the negative half: 9 gives 9 - 16 = -7, while 7 stays 7.
        const int v = value & 0x0F;
        return static_cast<int8_t> (v >= 8 ? v - 16 : v);
    }

    int8_t signedHighNibble (uint8_t value) noexcept { return signedNibble (static_cast<uint8_t> (value >> 4)); }

    int8_t asSigned (uint8_t value) noexcept { return static_cast<int8_t> (value); }

    EnvelopeParams decodeEnvelope (const uint8_t* e) noexcept
    {
        EnvelopeParams p;
        // Levels and rates alternate: levels come from bytes 0, 2, 4 and 6, rates from bytes 1, 3,
        // 5 and 7. Bit 7 of a level byte is dropped.
        for (int i = 0; i < 4; ++i)
        {
            p.level[i] = static_cast<uint8_t> (e[2 * i] & 0x7F);
            p.rate[i] = e[2 * i + 1];
        }
        // Byte 8 holds three settings in bits 7-6, 5-4 and 3-0. For example 0x9E gives end mode 2,
        // velocity curve 1 and rate key scaling 14 - 16 = -2.
        p.endMode = static_cast<uint8_t> (e[8] >> 6);
        p.velocityCurve = static_cast<uint8_t> ((e[8] >> 4) & 3);
        p.rateKeyScaling = signedNibble (e[8]);
        p.levelVelocitySensitivity = static_cast<uint8_t> (e[9] >> 4);
        p.rate1VelocitySensitivity = static_cast<uint8_t> (e[9] & 15);
        return p;
    }
}

SoundName unpackSoundName (const uint8_t* b) noexcept
{
    SoundName name {};
    for (int i = 0; i < static_cast<int> (soundRecord::nameLength); ++i)
    {
        // Characters are packed from the top bit down, so character i starts at bit 7 * i, inside
        // byte k. A 16-bit window of bytes k and k + 1 is shifted right by s to bring its seven
        // bits to the bottom. For i = 1, k is 0 and s is 2, which joins the last bit of byte 0 to
        // the top six bits of byte 1.
        const int k = (7 * i) / 8;
        const int s = (i % 8) == 0 ? 9 : (i % 8) + 1;
        // The last character lies wholly in byte 13; the byte after the name never contributes.
        const int next = k + 1 < static_cast<int> (soundRecord::nameBytes) ? b[k + 1] : 0;
        name[static_cast<std::size_t> (i)] = static_cast<char> ((((b[k] << 8) | next) >> s) & 0x7F);
    }
    return name;
}

VoiceParams decodeVoiceBlock (const uint8_t* b) noexcept
{
    VoiceParams p;
    // The envelopes fill bytes 0 to 29, ten bytes each; the single settings follow in bytes 30 to
    // 58.
    for (int e = 0; e < 3; ++e)
        p.envelope[static_cast<std::size_t> (e)] = decodeEnvelope (b + 10 * e);

    p.coarseTune = asSigned (b[30]);
    p.fineTune = asSigned (b[31]);
    p.pitchEnvelopeDepth = asSigned (b[32]);
    p.lfoPitchDepth = asSigned (b[33]);
    // Byte 34 is shared by three fields, and the last of them, keyMode, is read at the end of this
    // function. For example 0x93 gives filter mode 2, key mode 1 and source 3.
    p.pitchModSource = static_cast<uint8_t> (b[34] & 15);
    p.pitchModAmount = asSigned (b[35]);
    p.keyboardTracking = static_cast<uint8_t> (b[36] >> 7);
    p.filterMode = static_cast<uint8_t> (b[34] >> 6);
    p.filter1Cutoff = static_cast<uint8_t> (b[36] & 0x7F);
    p.filter1KeyTracking = asSigned (b[37]);
    p.envelope2ToFilter1 = asSigned (b[38]);
    p.filterModSource = static_cast<uint8_t> (b[39] & 15);
    p.filterModAmount = asSigned (b[40]);
    p.filter2Follows = static_cast<uint8_t> (b[41] >> 7);
    p.filter2Cutoff = static_cast<uint8_t> (b[41] & 0x7F);
    p.filter2KeyTracking = asSigned (b[42]);
    p.envelope2ToFilter2 = asSigned (b[43]);
    // Pan is the signed high nibble of byte 39, whose low nibble is the unsigned filterModSource.
    p.pan = signedHighNibble (b[39]);
    p.keyRangeFade = asSigned (b[44]);
    p.lowKey = b[45];
    p.highKey = b[46];
    p.levelBoost = static_cast<uint8_t> (b[47] >> 7);
    p.layerLevel = static_cast<uint8_t> (b[47] & 0x7F);
    p.levelModSource = static_cast<uint8_t> (b[48] & 15);
    p.levelModAmount = asSigned (b[49]);
    p.priorityClass = static_cast<uint8_t> (b[48] >> 6);
    p.outputPairSelect = static_cast<uint8_t> ((b[48] >> 4) & 3);
    p.randomPeriod = static_cast<uint8_t> (b[50] >> 4);
    p.lfoDepthModSource = static_cast<uint8_t> (b[50] & 15);
    p.reserved = 0;
    p.lfoPhaseRestart = static_cast<uint8_t> (b[51] >> 7);
    p.lfoDepth = static_cast<uint8_t> (b[51] & 0x7F);
    p.lfoRate = b[52];
    p.lfoFadeIn = static_cast<uint8_t> (b[53] >> 4);
    p.lfoWaveform = static_cast<uint8_t> (b[53] & 15);
    p.reverse = static_cast<uint8_t> (b[54] >> 7);
    p.waveNumber = static_cast<uint8_t> (b[54] & 0x7F);
    p.velocitySwitch = signedHighNibble (b[55]);
    p.wavePosModSource = static_cast<uint8_t> (b[55] & 15);
    p.wavePosModAmount = asSigned (b[56]);
    p.wavePosition = b[57];
    p.startDelay = b[58];
    p.keyMode = static_cast<uint8_t> ((b[34] >> 4) & 3);
    return p;
}

KeyMapEntry decodeKeyMapEntry (const uint8_t* q) noexcept
{
    KeyMapEntry k;
    k.ignoreNoteOff = static_cast<uint8_t> (q[0] >> 7);
    k.holdRate = static_cast<uint8_t> (q[0] & 0x7F);
    k.decayRate = static_cast<uint8_t> (q[1] & 0x7F);
    k.keyTracking = static_cast<uint8_t> (q[1] >> 7);
    k.reverse = static_cast<uint8_t> (q[2] >> 7);
    k.waveNumber = static_cast<uint8_t> (q[2] & 0x7F);
    k.semitoneOffset = asSigned (q[3]);
    k.velocitySensitivity = static_cast<uint8_t> (q[4] >> 4);
    k.fineTune = static_cast<uint8_t> (q[4] & 15);
    k.lowKey = q[5];
    k.highKey = q[6];
    k.cutoffHigh = static_cast<uint8_t> (q[7] >> 4);
    k.cutoffLow = static_cast<uint8_t> (q[7] & 15);
    k.levelBoost = static_cast<uint8_t> (q[8] >> 7);
    k.level = static_cast<uint8_t> (q[8] & 0x7F);
    k.velocityCurve = static_cast<uint8_t> (q[9] >> 6);
    k.outputPairSelect = static_cast<uint8_t> ((q[9] >> 4) & 3);
    // Here pan is the low nibble, unlike in a layer block; the upper half of the byte holds the
    // velocity curve and the output pair.
    k.pan = signedNibble (q[9]);
    return k;
}

DecodedSound decodeSound (const uint8_t* record) noexcept
{
    using namespace soundRecord;
    DecodedSound s;
    s.name = unpackSoundName (record + nameOffset);
    // One byte carries both the layer switches and the effect number: 0x23 has bit 5 set for a
    // layer and selects effect 3.
    const uint8_t flags = record[flagsOffset];
    for (std::size_t layer = 0; layer < layerCount; ++layer)
        s.layerOn[layer] = (flags & layerBit (layer)) != 0 ? 1 : 0;
    s.effectNumber = static_cast<uint8_t> (flags & effectNumberMask);
    s.glideTime = record[glideTimeOffset];
    s.cutOffRate = record[cutOffRateOffset];
    for (std::size_t i = 0; i < effectParameterCount; ++i)
        s.effectParameters[i] = record[effectParametersOffset + i];

    if ((flags & layerBitsMask) != 0)
    {
        // A layer is decoded even when its own bit is clear, so a reader must check layerOn before
        // using it.
        for (std::size_t layer = 0; layer < layerCount; ++layer)
            s.layers[layer] = decodeVoiceBlock (record + layerOffset (layer));
    }
    else
    {
        // With no layer bit set, the record is a drum kit and its entries are read from byte 0
        // onwards.
        for (std::size_t i = 0; i < keyMapEntryCount; ++i)
            s.keyMap[i] = decodeKeyMapEntry (record + keyMapEntrySize * i);
    }
    return s;
}

} // namespace zarquin
