#pragma once

#include "engine/TrackBlock.h"
#include "engine/VoiceGlobals.h"

#include <cstdint>

namespace zarquin
{

/** The status types (status byte & 0xF0) of the channel messages the voice engine takes. */
namespace midiStatus
{
    constexpr int noteOff = 0x80;
    constexpr int noteOn = 0x90;
    constexpr int polyPressure = 0xA0;
    constexpr int controlChange = 0xB0;
    constexpr int programChange = 0xC0;
    constexpr int channelPressure = 0xD0;
    constexpr int pitchBend = 0xE0;
}

/** Where a channel message goes. */
struct MidiRoute
{
    bool accepted = false;
    int block = 0;          ///< 0-16
    bool layered = false;   ///< a note laid over the layering group
    bool global = false;    ///< the global channel: blocks 0-8 at once
};

/**
    The voice engine's MIDI routing: which block a channel message reaches in
    each MIDI mode, and the registered parameters (bend range, master fine
    tune) that controllers on the base channel set. Audio thread only.
*/
class MidiRouter
{
public:
    /** The route of a message type on a channel (0-15) by the settings' MIDI mode. */
    static MidiRoute route (int type, int channel, const VoiceGlobals& settings, const TrackBlocks& blocks) noexcept;

    /**
        A registered-parameter controller (101, 100, 6 or 38) on the base
        channel: 101 and 100 select the parameter; 6 sets the bend range
        (parameter 0, 0) or the coarse part of the master fine tune (0, 1);
        38 sets its lowest bit (0, 1).
    */
    void registeredParameter (int controller, uint8_t value, VoiceGlobals& settings) noexcept;

private:
    static MidiRoute trackRoute (int type, int channel, const VoiceGlobals& settings, const TrackBlocks& blocks) noexcept;

    uint8_t rpnMsb = 127;
    uint8_t rpnLsb = 127;
};

} // namespace zarquin
