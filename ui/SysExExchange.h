#pragma once

#include "ui/MidiOutput.h"
#include "ui/SysExMessages.h"

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace zarquin::ui
{

class Ui;

/**
    The unit's SysEx exchange: the receiver of identity requests and device messages (remote
    keys and commands, acknowledges, sound, bank and preset transfers), the .syx loader, the
    dumps, and the store request with the acknowledge it waits for. Where an exchange stands is
    kept in the Ui's SystemArea. Part of the Ui, whose memory and screens it changes and whose
    MIDI output it sends through; single-threaded like it.
*/
class SysExExchange
{
public:
    explicit SysExExchange (Ui& owner) noexcept : ui (owner) {}

    /** Installs the receiver as a MIDI input handler and the store screens as SYSTEM mode's action entries. */
    void registerSysExHandlers();

    /** The MIDI input handler of the unit's SysEx. */
    void receiveSysEx (const uint8_t* message, int length);

    /** Sends an acknowledge with one data byte, when SysEx reception is on. */
    void sendAcknowledge (uint8_t value);

    /** Receives every SysEx message of a .syx file's bytes, whatever the reception switch and channel. */
    void loadSysEx (std::span<const uint8_t> bytes);

    /** All sounds, the bank announcement and the bank image, as one byte string. */
    MidiBytes dumpBank();

    /** The current sound as a sound message; name receives its 16-character name. */
    MidiBytes dumpSound (std::string& name);

    /**
        Announces a store of the current preset (or the whole bank) and sends it once the
        receiver agrees, or after 1000 ticks when no acknowledge has ever arrived. The
        continuation (may be empty) gets the bytes sent, or nothing when the receiver said no.
    */
    void requestStore (bool wholeBank, std::function<void (Ui&, const MidiBytes* sent)> continuation);

    /** Refuses a transfer: acknowledge 0, factory presets for a bank image, then the error screen. */
    void showTransferError (int type, std::function<void (Ui&)> onDismiss);

    /** One tick of the store's acknowledge time-out. */
    void tick();

    /** Stops the acknowledge time-out (at power-on), leaving an awaited reply in place. */
    void cancelReplyTimeout();

private:
    void runSysExCommand (std::span<const uint8_t> data);
    void answerAwaitedReply (bool yes);

    Ui& ui;
};

} // namespace zarquin::ui
