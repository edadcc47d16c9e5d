/*
 * Decides which block a channel message reaches and applies registered-parameter controllers to
 * the voice settings. Routing depends only on its arguments, while parameter selection persists
 * between calls, so both selectors must arrive before a data value takes effect.
 */
#include "engine/MidiRouter.h"

#include "engine/FixedPoint.h"

namespace zarquin
{

MidiRoute MidiRouter::trackRoute (int type, int channel, const VoiceGlobals& settings, const TrackBlocks& blocks) noexcept
{
    const int first = settings.layeringGroupHigh != 0 ? 9 : 1;
    // The lowest matching block wins when several share a channel, and a match takes precedence
    // over the program-change fallback below.
    for (int t = first; t < first + 8; ++t)
        if (blocks[static_cast<std::size_t> (t)].midiChannel == channel)
            return { true, t, false, false };
    if (type == midiStatus::programChange && channel == settings.baseChannel)
        return { true, 0, true, false };
    return {};
}

MidiRoute MidiRouter::route (int type, int channel, const VoiceGlobals& settings, const TrackBlocks& blocks) noexcept
{
    const int base = settings.baseChannel;
    // A true modulo: a base channel above the message's channel must not give a negative offset.
    const int e = ((channel - base) % 16 + 16) % 16;

    switch (settings.midiMode)
    {
        case 0:
            return { true, 0, true, false };
        case 1:
            return channel == base ? MidiRoute { true, 0, true, false } : MidiRoute {};
        case 2:
            return trackRoute (type, channel, settings, blocks);
        case 3:
            // Offsets 0-7 pick the block directly and 8-14 are rejected: base 12 and channel 3
            // give 7.
            if (e == 15)
                return { true, 0, false, true };
            return e <= 7 ? MidiRoute { true, e, true, false } : MidiRoute {};
        case 4:
            // Tested first, so a track block set to this channel is not reached.
            if (e == 15)
                return { true, 0, false, true };
            return trackRoute (type, channel, settings, blocks);
        default:
            return {};
    }
}

void MidiRouter::registeredParameter (int controller, uint8_t value, VoiceGlobals& settings) noexcept
{
    // Coarse and lowest-bit writes preserve each other, so either order works: from 0, controller
    // 6 with 80 gives 160 - 128 = 32, then 38 with 64 gives 33.
    if (controller == 101)
        rpnMsb = value;
    else if (controller == 100)
        rpnLsb = value;
    else if (rpnMsb == 0 && rpnLsb == 0 && controller == 6)
        settings.bendRange = value > 24 ? uint8_t { 24 } : value;
    else if (rpnMsb == 0 && rpnLsb == 1 && controller == 6)
        settings.masterFineTune = sext16 (((2 * value) | (settings.masterFineTune & 1)) - 128);
    else if (rpnMsb == 0 && rpnLsb == 1 && controller == 38)
        settings.masterFineTune = sext16 ((settings.masterFineTune & ~1) | ((value >> 6) & 1));
}

} // namespace zarquin
