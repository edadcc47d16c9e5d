// Feeds a powered unit controller a script of MIDI messages, SysEx transfers
// (well-framed device messages, mutated dumps and raw bytes), panel keys and
// ticks. Nothing may read or write out of bounds, hang, or send a malformed
// MIDI stream, and the outgoing buffer must stay within its limit.
#include "fuzz/FuzzInput.h"
#include "ui/SysExMessages.h"
#include "ui/Ui.h"
#include "support/ExchangeRomFixture.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{
    using namespace zarquin;
    using namespace zarquin::ui;

    const std::vector<uint8_t>& romImage()
    {
        // Being static, the fixture is built on the first call and kept for the whole process, so
        // later inputs don't pay for it again.
        static const test::ExchangeRomFixture fixture;
        return fixture.rom.image();
    }

    /** Every channel message complete, every SysEx closed by F7 with only data bytes inside. */
    void checkStream (const std::vector<uint8_t>& bytes)
    {
        if (bytes.size() > MidiOutput::limit)
            std::abort();

        for (const auto& m : test::splitMidiStream (bytes))
        {
            const auto status = m.front();
            if (status == 0xF0)
            {
                if (m.back() != 0xF7)
                    std::abort();
                // Index 0 is the F0 and the last byte was just checked, so the loop covers what
                // lies between. F0 F7 with nothing inside passes.
                for (std::size_t i = 1; i + 1 < m.size(); ++i)
                    if (m[i] >= 0x80)
                        std::abort();
            }
            else if (status >= 0x80 && status < 0xF0)
            {
                // Program change and channel pressure carry one data byte, the other channel
                // messages two. Status 0xC5 masks to 0xC0, so its message must be 2 bytes long.
                const auto kind = status & 0xF0;
                if (m.size() != (kind == 0xC0 || kind == 0xD0 ? 2u : 3u))
                    std::abort();
            }
            else if (status != 0xFC)
            {
                // Stop (FC) is the one system message accepted besides SysEx. A piece that starts
                // with a data byte also ends up here.
                std::abort();
            }
        }
    }

    void feed (Ui& ui, const std::vector<uint8_t>& message)
    {
        ui.handleMidiMessage (message.data(), static_cast<int> (message.size()));
    }

    // Overwrites up to seven bytes, then sometimes cuts the end off. Once the input has run out,
    // next() gives 0: no edits are made, the cut is chosen and its factor is 0, so the buffer
    // comes back empty.
    void mutate (std::vector<uint8_t>& bytes, fuzz::FuzzInput& in)
    {
        const int edits = in.next() & 7;
        for (int e = 0; e < edits && ! bytes.empty(); ++e)
        {
            // Two input bytes reach 65535 at most, so the factor 67 spreads positions over longer
            // dumps. A drawn 1000 becomes 67000, which in a 50000-byte buffer lands at 17000.
            const auto position = (static_cast<std::size_t> (in.next()) << 8 | in.next()) * 67 % bytes.size();
            bytes[position] = in.next();
        }
        // The kept share is a byte over 256, so a cut always shortens a non-empty buffer: 1000
        // bytes with a factor of 128 leave 500.
        if ((in.next() & 3) == 0)
            bytes.resize (bytes.size() * in.next() / 256);
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    fuzz::FuzzInput in { data, size };
    Ui ui (romImage());
    ui.powerOn ({});

    auto& g = ui.memory.globals;
    g[globalSetting::baseChannel] = in.next() & 0x1F;         // base channel, sometimes one no 4-bit channel matches
    g[globalSetting::midiMode] = in.next() % 6;            // MIDI mode
    g[globalSetting::resetController] = in.next();                // foot controller number, any byte
    const auto switches = in.next();
    g[globalSetting::controllersToTracks] = switches & 1;
    g[globalSetting::programChangesToTracks] = (switches >> 1) & 1;
    g[globalSetting::programChangesLoadPresets] = (switches >> 2) & 1;
    // This bit is inverted, so a zero switches byte, as an exhausted input gives, stores 1 here
    // while the other switches store 0.
    g[globalSetting::sysExReception] = (switches >> 3) & 1 ? 0 : 1;
    g[globalSetting::forwardToTracks] = (switches >> 4) & 1;
    g[globalSetting::releaseOnAllNotesOff] = (switches >> 5) & 1;
    if ((switches >> 6) & 1)
        ui.memory.selectedTracks = { 1, 2, 9, 16, 3 };

    std::vector<uint8_t> output;
    // The step limit bounds the time one input can take, and has(1) stops the loop when no byte is
    // left to choose an operation.
    for (int step = 0; step < 64 && in.has (1); ++step)
    {
        switch (in.next() % 10)
        {
            case 0:
            {
                // One to eight arbitrary bytes, so a message may lack a status byte or have the
                // wrong length for it.
                std::vector<uint8_t> message (in.next() % 8 + 1);
                for (auto& b : message)
                    b = in.next();
                feed (ui, message);
                break;
            }
            case 1:
            {
                const auto type = static_cast<uint8_t> (in.next() % 7);
                std::vector<uint8_t> payload (static_cast<std::size_t> (in.next()) * 3);
                for (auto& b : payload)
                    b = in.next();
                // The channel is read from the globals at each use, not kept from the start, so
                // the message follows any change that earlier steps made to it.
                auto message = test::deviceMessage (static_cast<uint8_t> (g[globalSetting::baseChannel]), type, payload, (in.next() & 1) != 0);
                // About one message in eight loses its last byte, which tests transfers that stop
                // early.
                if ((in.next() & 7) == 0 && message.size() > 6)
                    message.pop_back();
                feed (ui, message);
                break;
            }
            case 2:
            {
                // A braced list is evaluated left to right, so the five reads have a fixed order.
                // All five are taken even when length, 0 to 5, passes on fewer.
                const uint8_t command[] = { static_cast<uint8_t> (in.next() % 9), in.next(), in.next(), in.next(), in.next() };
                const auto length = static_cast<std::size_t> (in.next() % 6);
                feed (ui, test::deviceMessage (static_cast<uint8_t> (g[globalSetting::baseChannel]), 0, std::span (command, length)));
                break;
            }
            case 3:
                // Steps range from 1 to 2041 and are never zero.
                ui.tick (in.next() * 8 + 1);
                break;
            case 4:
            {
                const auto button = in.next() % 21;
                ui.buttonEvent (button, (in.next() & 1) != 0);
                break;
            }
            case 5:
            {
                // Starting from the unit's own dump gets edits past the outer framing more often
                // than raw bytes would. The result goes straight to loadSysEx, not through
                // handleMidiMessage.
                auto dump = ui.sysEx.dumpBank();
                mutate (dump, in);
                ui.sysEx.loadSysEx (dump);
                break;
            }
            case 6:
            {
                std::string name;
                auto dump = ui.sysEx.dumpSound (name);
                mutate (dump, in);
                ui.sysEx.loadSysEx (dump);
                break;
            }
            case 7:
            {
                auto image = makeBankImage (ui);
                mutate (image, in);
                const uint8_t announce[] = { 6, in.next(), in.next(), in.next(), in.next() };
                // The announcement goes in before the image it precedes. Its four arbitrary bytes
                // need not agree with the image, which mutate may also have shortened.
                feed (ui, test::deviceMessage (static_cast<uint8_t> (g[globalSetting::baseChannel]), 0, announce));
                feed (ui, test::deviceMessage (static_cast<uint8_t> (g[globalSetting::baseChannel]), (in.next() & 1) ? 4 : 5, image, (in.next() & 1) != 0));
                break;
            }
            case 8:
                ui.sysEx.requestStore ((in.next() & 1) != 0, {});
                break;
            default:
            {
                auto taken = ui.midiOutput.take();
                checkStream (taken);
                break;
            }
        }
        // Output is taken in just one of the ten operations, so it can pile up over many steps;
        // checking here catches the step that passes the limit.
        if (ui.midiOutput.bytes().size() > MidiOutput::limit)
            std::abort();
    }

    // This tick is longer than any in the loop, giving pending work a chance to send. The check
    // after it also covers output that no step took.
    ui.tick (3000);
    checkStream (ui.midiOutput.take());
    return 0;
}
