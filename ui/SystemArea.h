#pragma once

#include "ui/SysExMessages.h"
#include "ui/UiTypes.h"

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace zarquin::ui
{

class Ui;

/**
    The unit controller's MIDI-side and SysEx state: what the outgoing stream last said, the
    notes held on the input, the last SYSTEM release, and where a SysEx exchange stands.

    It is plain state; the classes with a job work on it: MidiOutput (running status and
    caches), TrackForwarding (held notes), SysExExchange (the exchange) and SystemMode (the
    panic double press). The Ui creates it on first use and keeps it for its life.
    Single-threaded like the Ui.
*/
struct SystemArea
{
    SystemArea() noexcept;

    /**
        What every power-on starts from: the running status and both caches forgotten, no note
        held, no acknowledge awaited or received. The announced preset offset and data, whether
        the transfer was asked for remotely and the last SYSTEM release stay as they were.
    */
    void resetAtPowerOn() noexcept;

    //==============================================================================
    // MIDI side

    /** The status byte last written to the outgoing MIDI; 0 = none. */
    uint8_t runningStatus = 0;

    /** The last value sent per channel and controller; -1 = none sent yet. */
    std::array<std::array<int16_t, 128>, 16> controllerCache {};

    /** The last program sent per channel; -1 = none sent yet. */
    std::array<int16_t, 16> programCache {};

    /** Notes held on the input as (channel, note) pairs; each pair appears at most once. */
    std::vector<std::pair<uint8_t, uint8_t>> heldNotes;

    /** Ui::tickCount at the last release of SYSTEM; far in the past until the first one. */
    TickCount lastSystemRelease = -100000;

    //==============================================================================
    // SysEx side

    /** Where the preset entry starts within the next preset message; 0 = not announced. */
    int32_t presetOffset = 0;

    /** The last preset entry received. */
    std::array<uint8_t, presetEntrySize> presetData {};

    /** What a store request does with the answer to its announcement; empty when none is awaited. */
    std::function<void (Ui&, bool yes)> awaitedReply;

    /**
        Ticks until an awaited reply is answered "yes" by itself; 0 = no time-out running. Kept
        apart from the Ui's scheduled call so that SysEx reception cannot cancel the wait.
    */
    int32_t replyCountdown = 0;

    /** The last acknowledge value received; -1 until one arrives. */
    int32_t lastAcknowledge = -1;

    /** The transfer in progress was asked for by a remote command. */
    bool remoteRequest = false;
};

} // namespace zarquin::ui
