// MIDI routing and controllers of the VoiceEngine.
#include "engine/VoiceEngine.h"
#include "engine/FixedPoint.h"

namespace zarquin
{

namespace
{
    constexpr int globalBlockCount = 9;   // the global channel sets blocks 0-8
    constexpr int allBlocks = 15;         // pedal block that stands for every block
}

void VoiceEngine::handleMidi (std::span<const uint8_t> message) noexcept
{
    if (message.empty())
        return;
    const int status = message[0];
    if (status < 0x80 || status >= 0xF0)
        return;

    const int type = status & 0xF0;
    const int channel = status & 0x0F;
    // Checked before the data bytes are read. Program change and channel pressure carry one data
    // byte, the other channel messages two; data2 stays 0 for the short ones.
    const std::size_t needed = (type == midiStatus::programChange || type == midiStatus::channelPressure) ? 2 : 3;
    if (message.size() < needed)
        return;
    const uint8_t data1 = static_cast<uint8_t> (message[1] & 0x7F);
    const uint8_t data2 = needed == 3 ? static_cast<uint8_t> (message[2] & 0x7F) : uint8_t { 0 };

    const MidiRoute route = MidiRouter::route (type, channel, settings, blocks);
    if (! route.accepted)
        return;
    auto& f = block (route.block);

    switch (type)
    {
        case midiStatus::noteOff:
            if (! route.global)
                noteOff (route.block, data1);
            break;

        case midiStatus::noteOn:
            if (route.global)
                break;
            // MIDI defines a note-on with velocity 0 as a note-off.
            if (data2 == 0)
                noteOff (route.block, data1);
            else if (route.layered)
                noteOn (route.block, data1, data2);
            else if (f.sound != nullptr)
            {
                f.polyPressure[data1] = 0;
                // The held note is stored under nextSerial before advanceSerial makes that number
                // current, so entry and voices agree. If the push fails, no serial is used up and
                // nothing starts.
                if (f.pushHeldNote (data1, nextSerial))
                {
                    advanceSerial();
                    noteOnTrack (route.block, route.block, data1, data2);
                }
            }
            break;

        case midiStatus::polyPressure:
            if (! route.global)
                f.polyPressure[data1] = data2;
            break;

        case midiStatus::controlChange:
            switch (data1)
            {
                case 1: case 4: case 7: case 64: case 66: case 71: case 72:
                    if (settings.controllersOn != 0)
                        controlChange (route, data1, data2);
                    break;
                // Controllers 101 and 100 select a registered parameter, 6 and 38 set its value.
                // They count on the base channel alone, and this branch does not test
                // controllersOn.
                case 101: case 100: case 6: case 38:
                    if (channel == settings.baseChannel)
                        router.registeredParameter (data1, data2, settings);
                    break;
                default:
                    break;
            }
            break;

        case midiStatus::programChange:
            if (settings.programChangesOn != 0 && data1 < factorySoundCount)
                programChange (route, data1);
            break;

        case midiStatus::channelPressure:
            if (route.global)
            {
                for (int b = 0; b < globalBlockCount; ++b)
                    blocks[static_cast<std::size_t> (b)].channelPressure = data1;
                break;
            }
            f.channelPressure = data1;
            if (route.block == 0)
                block (settings.controllerCopyTrack).channelPressure = data1;
            // Channel pressure replaces the pressure of every key on this block until a polyphonic
            // message changes a key again. The copy track gets only the channel value.
            f.polyPressure.fill (data1);
            break;

        case midiStatus::pitchBend:
            if (route.global)
            {
                for (int b = 0; b < globalBlockCount; ++b)
                    blocks[static_cast<std::size_t> (b)].pitchBend = data2;
                break;
            }
            // Only the high data byte is kept, so a centred wheel reads 64.
            f.pitchBend = data2;
            if (route.block == 0)
                block (settings.controllerCopyTrack).pitchBend = data2;
            break;

        default:
            break;
    }

    // noteOnTrack leaves its voices in the started list, and this call sets them going. After
    // noteOn the list is already empty.
    commitStartedVoices();
}

// For block 0 the sound goes to the program change track, whose resets happen even when the
// factory has no such sound. Any other block takes the sound itself, yet the program change track
// still takes over block 0's controllers at the end.
void VoiceEngine::programChange (const MidiRoute& route, int program) noexcept
{
    auto& t = block (settings.programChangeTrack);
    const DecodedSound* sound = factory.factorySound (program);
    if (route.block == 0)
    {
        if (sound != nullptr)
            t.sound = sound;
        t.cc71 = 0;
        t.releaseOffset = 0;
        t.channelPressure = 0;
    }
    else if (sound != nullptr)
    {
        block (route.block).sound = sound;
    }

    t.takeControllersOf (blocks[0]);
}

// Values are stored before the pedal handlers run, because those read them back from the blocks.
// Block 0 also passes its value to the copy track, but the pedal then acts only on voices whose
// source block is 0.
void VoiceEngine::controlChange (const MidiRoute& route, int controller, uint8_t value) noexcept
{
    int pedal = route.block;
    if (route.global)
    {
        for (int b = 0; b < globalBlockCount; ++b)
            blocks[static_cast<std::size_t> (b)].setController (controller, value);
        pedal = allBlocks;
    }
    else
    {
        block (route.block).setController (controller, value);
        if (route.block == 0)
            block (settings.controllerCopyTrack).setController (controller, value);
    }

    if (controller == 64)
        sustainChanged (pedal);
    else if (controller == 66)
        sostenutoChanged (pedal);
}

void VoiceEngine::sostenutoChanged (int pedal) noexcept
{
    const auto& values = block (pedal & 15);
    const auto matches = [this, pedal] (int v) { return pedal == allBlocks || voiceAt (v).sourceBlock == pedal; };
    const auto& playing = allocator.list (playingVoices);

    if (values.sostenuto >= 64)
    {
        for (int i = 0; i < playing.count; ++i)
        {
            auto& vr = voiceAt (playing[i]);
            if (! matches (playing[i]))
                continue;
            // Sostenuto catches only voices now in the playing list and keeps their present
            // pressure. Changing the state moves nothing between lists, so the list can be walked
            // in place.
            vr.heldPressure = vr.effectivePressure;
            vr.state = VoiceRecord::sostenutoHeld;
        }
        return;
    }

    // A voice still in the playing list goes back to sounding. One whose key came up during the
    // hold is in the released list and becomes sustained, the state sustainChanged looks for, so
    // this must come before that call.
    for (int i = 0; i < playing.count; ++i)
        if (matches (playing[i]) && voiceAt (playing[i]).state == VoiceRecord::sostenutoHeld)
            voiceAt (playing[i]).state = VoiceRecord::sounding;

    const auto& released = allocator.list (releasedVoices);
    for (int i = 0; i < released.count; ++i)
        if (matches (released[i]) && voiceAt (released[i]).state == VoiceRecord::sostenutoHeld)
            voiceAt (released[i]).state = VoiceRecord::sustained;

    if (values.sustain == 0)
        sustainChanged (pedal);
}

void VoiceEngine::sustainChanged (int pedal) noexcept
{
    const auto& values = block (pedal & 15);
    const auto matches = [this, pedal] (int v) { return pedal == allBlocks || voiceAt (v).sourceBlock == pedal; };

    if (values.sustain < 64)
    {
        // Releasing moves voices within and out of the released list: walk a snapshot.
        const VoiceList snapshot = allocator.list (releasedVoices);
        for (int i = 0; i < snapshot.count; ++i)
        {
            const int v = snapshot[i];
            // An earlier release may have retriggered or moved this voice, so its list and state
            // are tested again.
            if (allocator.listOf (v) == releasedVoices && voiceAt (v).state == VoiceRecord::sustained && matches (v))
                releaseVoice (v);
        }
        return;
    }

    // Pressing the pedal only stores the pressure; noteOff decides whether a voice is held once
    // its key comes up.
    const auto& playing = allocator.list (playingVoices);
    for (int i = 0; i < playing.count; ++i)
        if (matches (playing[i]))
            voiceAt (playing[i]).heldPressure = voiceAt (playing[i]).effectivePressure;
}

} // namespace zarquin
