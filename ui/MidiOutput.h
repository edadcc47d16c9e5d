#pragma once

#include "ui/UnitMemory.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace zarquin::ui
{

/** A string of MIDI bytes. */
using MidiBytes = std::vector<uint8_t>;

/**
    The unit's outgoing MIDI: the byte buffer every sender writes into, the running status and
    the caches that keep the stream short, and the senders of the tracks' settings (which read
    the slots and global settings of the unit memory it is given).

    Nothing in the instrument reads the buffer, so it is bounded: when a message would pass
    `limit`, the buffer is emptied first, so whole messages are dropped, never a part of one.
    Part of the Ui and single-threaded like it.
*/
class MidiOutput
{
public:
    /** The most bytes the buffer holds. */
    static constexpr std::size_t limit = 256 * 1024;

    /** The memory must outlive the output. */
    explicit MidiOutput (const UnitMemory& unitMemory);

    /** The bytes sent so far. */
    const MidiBytes& bytes() const noexcept { return buffer; }

    /** Takes the bytes out; the buffer is empty afterwards. */
    MidiBytes take();

    /** Forgets the running status and both caches, as at power-on. */
    void forget();

    //==============================================================================
    /** Appends bytes and forgets the running status. */
    void sendMidi (std::span<const uint8_t> bytes);

    /** Appends a real-time byte, which leaves the running status as it was. */
    void sendRealTime (uint8_t byte);

    /** A channel message with running status: the status only when it differs from the last one, then the data bytes. */
    void sendChannelMessage (uint8_t status, std::initializer_list<uint8_t> data);

    /** A two-byte channel message (program change or channel pressure) with running status; a program change is cached. */
    void sendProgramChange (uint8_t status, uint8_t value);

    /** A controller message with running status; the cache is not touched. */
    void sendController (uint8_t status, uint8_t controller, uint8_t value);

    /** Sends the controller only when its cached value differs, and caches it. */
    void sendControllerIfChanged (int channel, int controller, int value);

    /** The program, bank and controllers of track t (0..16) on its channel. */
    void sendTrackSettings (int track);
    void sendSelectedTrackSettings();
    void sendAllTrackSettings();

    //==============================================================================
    /** The status byte last written; 0 = none. */
    uint8_t runningStatus = 0;

    /** The last value sent per channel and controller; -1 = none sent yet. */
    std::array<std::array<int16_t, 128>, 16> controllerCache {};

    /** The last program sent per channel; -1 = none sent yet. */
    std::array<int16_t, 16> programCache {};

private:
    void append (std::span<const uint8_t> bytes, bool keepsRunningStatus);

    /** Sends controller = 0 unless the cache holds 0; a number outside 0..127 names no controller. */
    void resetController (int channel, int controller);

    const UnitMemory& memory;
    MidiBytes buffer;
};

} // namespace zarquin::ui
