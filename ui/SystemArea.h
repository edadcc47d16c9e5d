#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <utility>
#include <vector>

namespace zarquin::ui
{

class Ui;

/** Size of a preset entry as the unit sends and stores it. */
constexpr std::size_t presetEntrySize = 168;

/**
    The unit's MIDI and SysEx exchange state: the running status and the caches
    that keep the outgoing stream short, the notes held on the input, and what
    a store request or a preset transfer is waiting for.

    Owned by the Ui (created by Ui::systemArea on first use) and touched only
    from the Ui's thread.
*/
class SystemArea
{
public:
    SystemArea();

    /** Forgets the MIDI and SysEx state: running status, caches, held notes and any awaited acknowledge. */
    void reset();

    /** The status byte last written to the outgoing buffer; 0 = none. */
    uint8_t runningStatus = 0;

    /** The last value sent per channel and controller; -1 = none sent yet. */
    std::array<std::array<int16_t, 128>, 16> controllerCache {};

    /** The last program sent per channel; -1 = none sent yet. */
    std::array<int16_t, 16> programCache {};

    /** Notes held on the input as (channel, note) pairs; each pair appears at most once. */
    std::vector<std::pair<uint8_t, uint8_t>> heldNotes;

    /** Tick count of the last SYSTEM release. */
    int64_t lastSystemRelease = -100000;

    /** Where the preset entry starts within the next preset message; 0 = not announced. */
    int32_t presetOffset = 0;
    std::array<uint8_t, presetEntrySize> presetData {};

    /** What a store request does with the answer to its announcement; empty when none is awaited. */
    std::function<void (Ui&, bool yes)> awaitedReply;

    /**
        Ticks until an awaited reply is answered "yes" by itself; 0 = no time-out
        running. Kept apart from the Ui's scheduled call so that SysEx reception
        cannot cancel the wait.
    */
    int32_t replyCountdown = 0;

    /** The last acknowledge value received; -1 until one arrives. */
    int32_t lastAcknowledge = -1;

    /** The transfer in progress was asked for by a remote command. */
    bool remoteRequest = false;
};

} // namespace zarquin::ui
