#pragma once

#include <cstdint>

namespace zarquin::ui
{

class Ui;

/**
    The unit's MIDI thru: the MIDI input handler that keeps the notes held on the input (in the
    Ui's SystemArea) and re-sends incoming channel messages on the channels of the selected
    tracks, and the release of the held notes. Part of the Ui, which it sends through;
    single-threaded like it.
*/
class TrackForwarding
{
public:
    explicit TrackForwarding (Ui& owner) noexcept : ui (owner) {}

    /** The MIDI input handler: forwards a channel message when forwarding is on, and keeps the held notes. */
    void midiInput (const uint8_t* message, int length);

    /** Re-sends an incoming channel message on the channels of the selected tracks. */
    void forwardToTracks (const uint8_t* message, int length, bool wasHeld);

    /** Sends note-offs for every note held on the input and feeds them through the Ui's MIDI input handlers. */
    void releaseHeldNotes();

private:
    Ui& ui;
};

} // namespace zarquin::ui
