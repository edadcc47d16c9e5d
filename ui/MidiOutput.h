#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

namespace zarquin::ui
{

class Ui;

/** A string of MIDI bytes. */
using MidiBytes = std::vector<uint8_t>;

/** The controller numbers the unit sends and forwards. */
namespace midiController
{
    constexpr int bankSelect = 0;
    constexpr int modulation = 1;
    constexpr int foot = 4;
    constexpr int volume = 7;
    constexpr int alternative72 = 18;       ///< carries controller 72's value offset by 64, or a slot's own value
    constexpr int bankSelectLow = 32;
    constexpr int sustain = 64;
    constexpr int sostenuto = 66;
    constexpr int controller71 = 71;
    constexpr int controller72 = 72;
    constexpr int allNotesOff = 123;
}

/**
    The unit's outgoing MIDI: the byte buffer every sender writes into, and the senders, which
    keep the stream short through the running status and the caches of the Ui's SystemArea.
    The senders of the tracks' settings read the slots and global settings of the Ui's memory.

    Nothing in the instrument reads the buffer, so it is bounded: when a message would pass
    `limit`, the buffer is emptied first, so whole messages are dropped, never a part of one.
    Part of the Ui and single-threaded like it.
*/
class MidiOutput
{
public:
    /** The most bytes the buffer holds. */
    static constexpr std::size_t limit = 256 * 1024;

    /** Anything the unit sends after a status byte is a 7-bit data byte. */
    static constexpr uint8_t dataByte (int value) noexcept { return static_cast<uint8_t> (value & 0x7F); }

    /** Controller 72's value as it travels: offset by 64, saturating at 127. */
    static constexpr uint8_t offsetController72 (int value) noexcept { return static_cast<uint8_t> (value + 64 < 127 ? value + 64 : 127); }

    /** The output of the Ui that owns it. */
    explicit MidiOutput (Ui& owner) noexcept : ui (owner) {}

    /** The bytes sent so far. */
    const MidiBytes& bytes() const noexcept { return buffer; }

    /** Takes the bytes out; the buffer is empty afterwards. */
    MidiBytes take();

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

private:
    void append (std::span<const uint8_t> bytes, bool keepsRunningStatus);

    /** Sends controller = 0 unless the cache holds 0; a number outside 0..127 names no controller. */
    void resetController (int channel, int controller);

    Ui& ui;
    MidiBytes buffer;
};

} // namespace zarquin::ui
