/*
 * Checks the exchange of sounds, presets and whole banks by system exclusive messages. Bytes go in
 * through handleMidiMessage and answers are read with midiOutput.take(), which also empties the
 * output, so many tests take once just to discard earlier bytes. The message tests fix exact byte
 * layouts. The store tests run the handshake in which an announcement waits for an acknowledge, or
 * for 1000 ticks, before the payload goes out. The last two tests carry data from one unit to
 * another and compare the memories.
 */
#include "ui/SysExMessages.h"
#include "ui/Ui.h"
#include "support/ExchangeRomFixture.h"
#include "support/UiOnRom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace zarquin;
using namespace zarquin::ui;

namespace
{
    using Bytes = std::vector<uint8_t>;
    constexpr uint8_t channel = 3;      // the fixture's base channel

    struct SysExFixture : test::UiOnRom<test::ExchangeRomFixture>
    {
        SysExFixture()
        {
            panel.powerOn();
            ui.memory.globals[globalSetting::sysExReception] = 1;   // SysEx reception on
            // Drops what power-on sent, so the first take in a test sees only that test's output.
            ui.midiOutput.take();
        }

        void receive (const Bytes& m) { ui.handleMidiMessage (m.data(), static_cast<int> (m.size())); }
    };

    void feedAll (Ui& to, const Bytes& stream)
    {
        for (const auto& m : test::splitMidiStream (stream))
            to.handleMidiMessage (m.data(), static_cast<int> (m.size()));
    }

    // Fills a record with bytes that depend on seed and position and wrap at 256: seed 5 starts
    // 65, 70, 75. Sounds that got mixed up would therefore show in a comparison.
    SoundRecord patternSound (int seed)
    {
        SoundRecord s {};
        for (std::size_t k = 0; k < s.size(); ++k)
            s[k] = static_cast<uint8_t> (seed * 13 + static_cast<int> (k) * 5);
        // The low nibble is the effect number. It stays below 13 because reception replaces effect
        // 13 with effect 0, and the sound would then no longer compare equal. Seed 5 gives 0xE5.
        s[soundRecord::flagsOffset] = static_cast<uint8_t> (0xE0 | (seed % 13));
        return s;
    }

    /** A track block of values that survive the entry encoding unchanged. */
    TrackBlockBytes validBlock (int seed)
    {
        // The remainders keep the fields within what an entry can hold. Output stays at 4 or below
        // and pressure mode at 2 or below, since decoding limits them to that. Seed 7 gives sound
        // 7, volume 93, output 2, pressure mode 1, channel 7, keys 27 to 107 and transpose -3,
        // stored as 0xFD.
        const auto v = static_cast<uint8_t> (seed);
        return { static_cast<uint8_t> (seed & 1), static_cast<uint8_t> (seed % 100), static_cast<uint8_t> (seed % 64),
                 static_cast<uint8_t> (100 - seed % 50), 64, static_cast<uint8_t> (v & 0x7F), static_cast<uint8_t> (v / 3 % 128),
                 static_cast<uint8_t> (seed & 1), static_cast<uint8_t> (seed % 128), static_cast<uint8_t> (seed % 5),
                 static_cast<uint8_t> (seed % 4), static_cast<uint8_t> (seed % 3), static_cast<uint8_t> (seed % 16),
                 static_cast<uint8_t> (20 + seed % 10), static_cast<uint8_t> (100 + seed % 9), static_cast<uint8_t> (seed % 7 - 3) };
    }
}

//==============================================================================
TEST (SysExIdentity, ReplyWithTheBaseChannelAndTheTemplate)
{
    SysExFixture f;
    f.receive ({ 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 });
    EXPECT_EQ (f.ui.midiOutput.take(), (Bytes { 0xF0, 0x7E, 0x03, 0x06, 0x02, 0x0F, 0x06, 0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x02, 0xF7 }));

    f.receive ({ 0xF0, 0x7E, 0x05, 0x06, 0x01, 0xF7 });     // another device
    EXPECT_TRUE (f.ui.midiOutput.take().empty());

    // A base channel byte above 0x7F (from a state blob) still answers with a data byte.
    f.ui.memory.globals[globalSetting::baseChannel] = 0x85;
    f.receive ({ 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 });
    const auto reply = f.ui.midiOutput.take();
    ASSERT_EQ (reply.size(), 15u);
    // 0x85 & 0x7F = 0x05. The top bit has to go, since a byte above 0x7F inside a SysEx message
    // would be a status byte.
    EXPECT_EQ (reply[2], 0x05);

    f.ui.memory.globals[globalSetting::baseChannel] = 3;
    f.ui.memory.globals[globalSetting::sysExReception] = 0;
    f.receive ({ 0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7 });
    EXPECT_TRUE (f.ui.midiOutput.take().empty());
}

TEST (SysExMessages, SoundMessageIsTheRecordInNibbles)
{
    SysExFixture f;
    SoundRecord s {};
    s[0] = 0xA5;
    s[100] = 0x7E;
    s[203] = 0x3C;
    f.ui.memory.sounds[0] = s;
    f.ui.memory.soundEdited = false;

    const auto m = makeSoundMessage (f.ui, true);
    // Six header bytes, two nibbles for each of the 204 record bytes, then 0xF7. Record byte k
    // starts at 6 + 2k, high nibble first, so byte 100 (0x7E) becomes 07 0E at 206.
    ASSERT_EQ (m.size(), 6u + 408u + 1u);
    EXPECT_EQ (Bytes (m.begin(), m.begin() + 8), (Bytes { 0xF0, 0x0F, 0x06, 0x00, 0x03, 0x02, 0x0A, 0x05 }));
    EXPECT_EQ (m[6 + 200], 0x07);
    EXPECT_EQ (m[6 + 201], 0x0E);
    EXPECT_EQ (Bytes (m.end() - 3, m.end()), (Bytes { 0x03, 0x0C, 0xF7 }));
    // Three record bytes are set and none of their six nibbles is 0, so exactly six of the 408
    // data bytes differ from 0.
    EXPECT_EQ (std::count (m.begin() + 6, m.end() - 1, 0), 408 - 6);
}

TEST (SysExMessages, StoreAnnouncements)
{
    struct Case { bool wholeBank; int preset; Bytes announcement; };
    // After the six header bytes the data is in nibbles: 0, 0, 0, 0, 0, 0, 3, 0 is 0x30 = 48. In
    // the bank case 0x10D4 is 4308, where the block with the preset entries starts in the bank
    // image.
    const Case cases[] = {
        // 06, header length 48 as 32 bits, 00 for presets below 70.
        { false, 0, { 0xF0, 0x0F, 0x06, 0x00, 0x03, 0x00, 0, 6, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0xF7 } },
        // header length 54, FF for presets 70..79.
        { false, 75, { 0xF0, 0x0F, 0x06, 0x00, 0x03, 0x00, 0, 6, 0, 0, 0, 0, 0, 0, 3, 6, 0xF, 0xF, 0xF7 } },
        // 07 00 00 10 D4 50.
        { true, 0, { 0xF0, 0x0F, 0x06, 0x00, 0x03, 0x00, 0, 7, 0, 0, 0, 0, 1, 0, 0xD, 4, 5, 0, 0xF7 } },
    };
    for (const auto& c : cases)
    {
        SysExFixture f;
        f.ui.memory.currentPreset = c.preset;
        f.ui.sysEx.requestStore (c.wholeBank, {});
        const auto out = f.ui.midiOutput.take();
        ASSERT_GE (out.size(), c.announcement.size());
        EXPECT_EQ (Bytes (out.end() - static_cast<std::ptrdiff_t> (c.announcement.size()), out.end()), c.announcement)
            << "preset " << c.preset;
    }
}

TEST (SysExMessages, PresetEntryNameAndTrackEncoding)
{
    PresetRecord p;
    p.name = "AB";
    p.blocks.fill (TrackBlockBytes {});
    // This block is packed into 14 bytes at 32 + 14 * 2 = 60. Sustain 1 and program 9 share a
    // byte, 0x80 | 9 = 0x89, and so do pressure mode 1, state 2 and channel 7, 0x40 | 0x20 | 7 =
    // 0x67. The flag 0x82 comes from the flags array, not from the block.
    p.blocks[2] = { 1, 23, 5, 100, 64, 10, 20, 1, 9, 3, 2, 1, 7, 30, 90, 0xF4 };
    p.selectedTracks = { 3, 1 };
    p.effectProgram = 7;
    p.effectParams = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    std::array<uint8_t, 8> flags { 0, 1, 0x82, 3, 4, 5, 6, 7 };

    const auto e = makePresetEntry (75, p, flags, false);
    EXPECT_EQ (e[0], 75);       // the preset number
    EXPECT_EQ (e[1], 0x0B);
    // The name is padded to 16, and its first eight characters get bit 7: 'A' 0x41 becomes 0xC1
    // and a blank 0xA0, while the last eight blanks stay 0x20.
    EXPECT_EQ (Bytes (e.begin() + 2, e.begin() + 18),
               (Bytes { 0xC1, 0xC2, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0xA0, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20 }));
    EXPECT_EQ (Bytes (e.begin() + 18, e.begin() + 32), (Bytes { 0, 0, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }));
    // Track 2: bank 1 << 6 | bank select 5, sound, volume, pan, 71, 72, sustain | program, output,
    // pressure 1 << 6 | state 2 << 4 | channel 7, flag, low key, transpose, high key, 0.
    EXPECT_EQ (Bytes (e.begin() + 60, e.begin() + 74),
               (Bytes { 0x45, 23, 100, 64, 10, 20, 0x89, 3, 0x67, 0x82, 30, 0xF4, 90, 0 }));
    EXPECT_EQ (Bytes (e.begin() + 144, e.begin() + 152), (Bytes { 3, 1, 0, 0, 0, 0, 0, 0 }));
    EXPECT_EQ (e[152], 1);      // the ten effect parameters from byte 152: the first is 1 ...
    EXPECT_EQ (e[161], 10);     // ... the tenth (152 + 9) is 10
    EXPECT_EQ (e[162], 7);      // then the effect program

    // Byte 30 is 0 in the entry above, for preset 75 with false as the last argument. A preset
    // below 70, or true as the last argument, makes it 0x78.
    EXPECT_EQ (makePresetEntry (69, p, flags, false)[30], 0x78);
    EXPECT_EQ (makePresetEntry (75, p, flags, true)[30], 0x78);

    // Decoding undoes the packing: bit 7 leaves the name, which stays padded, and the zeros after
    // 3 and 1 do not turn into selected tracks.
    const auto back = parsePresetEntry (e);
    EXPECT_EQ (back.name, std::string ("AB              "));
    EXPECT_EQ (back.blocks[2], p.blocks[2]);
    EXPECT_EQ (back.selectedTracks, (std::vector<uint8_t> { 3, 1 }));
    EXPECT_EQ (back.effectProgram, 7);
}

TEST (SysExMessages, EntryDecodingLimitsPressureModeAndOutput)
{
    PresetRecord p;
    p.blocks[0] = { 0, 1, 0, 100, 64, 0, 0, 0, 0, 7, 0, 3, 2, 21, 108, 0 };   // output 7, pressure mode 3
    const auto back = parsePresetEntry (makePresetEntry (0, p, {}, false));
    // Output 7 is limited to 4 and pressure mode 3 to 2. Channel 2 shares its byte with the
    // pressure mode, 3 << 6 | 2 = 0xC2, and has to come through unchanged.
    EXPECT_EQ (back.blocks[0][trackBlock::output], 4);
    EXPECT_EQ (back.blocks[0][trackBlock::pressureMode], 2);
    EXPECT_EQ (back.blocks[0][trackBlock::channel], 2);
}

TEST (SysExMessages, BankImageLayout)
{
    SysExFixture f;
    const auto image = makeBankImage (f.ui);
    // The parts join without gaps: ten headers of 54 bytes from 408 end at 948, and seventy of 48
    // end at 4308. The entries take 168 bytes each, 70 to 79 ahead of 0 to 69, from 4308 + 208 to
    // 4308 + 13648 = 17956. The last 21 bytes bring the total to 17977.
    ASSERT_EQ (image.size(), 17977u);

    const auto at = [&] (std::size_t pos, std::size_t n) { return Bytes (image.begin() + static_cast<std::ptrdiff_t> (pos),
                                                                          image.begin() + static_cast<std::ptrdiff_t> (pos + n)); };
    EXPECT_EQ (at (0, 8), (Bytes { 0x00, 0x00, 0x5B, 0x6A, 0x00, 0x00, 0x00, 0x15 }));
    EXPECT_EQ (at (8, 4), (Bytes { 0, 0, 0x03, 0xB4 }));                // header 0 at 948
    EXPECT_EQ (at (8 + 4 * 70, 4), (Bytes { 0, 0, 0x01, 0x98 }));       // header 70 at 408
    EXPECT_EQ (at (8 + 4 * 79, 4), (Bytes { 0, 0, 0x03, 0x7E }));       // 408 + 9 x 54 = 894
    EXPECT_EQ (at (948, 4), (Bytes { 0, 0, 0, 0x30 }));
    EXPECT_EQ (at (948 + 48 * 69, 4), (Bytes { 0, 0, 0, 0x30 }));
    EXPECT_EQ (at (408, 4), (Bytes { 0, 0, 0, 0x36 }));
    EXPECT_EQ (at (408 + 44, 10), (Bytes { 0, 0, 0, 0x30, 0, 0, 0, 0x06, 0x80, 0xE9 }));
    EXPECT_EQ (at (4308, 8), (Bytes { 0x00, 0x00, 0x35, 0x50, 0xFF, 0xFF, 0xE0, 0x7C }));
    // Entry positions are 16-bit and count from 4308, while the header positions above are 32-bit
    // and count from the start of the image.
    EXPECT_EQ (at (4316, 2), (Bytes { 0x07, 0x60 }));                  // entry 0 at 1888
    EXPECT_EQ (at (4316 + 2 * 70, 2), (Bytes { 0x00, 0xD0 }));         // entry 70 at 208
    EXPECT_EQ (at (4308 + 1888, 2), (Bytes { 0, 0x0A }));
    EXPECT_EQ (at (4308 + 208, 2), (Bytes { 70, 0x0B }));
    EXPECT_EQ (at (4308 + 1888 + 168 * 69, 1), (Bytes { 69 }));
    // In the image each track's flag byte is its index (factory blocks have sustain on: + 0x80).
    EXPECT_EQ (at (4308 + 1888 + 32 + 14 * 5 + 9, 1), (Bytes { 0x85 }));
    EXPECT_EQ (at (17956, 21), (Bytes { 0x00, 0x00, 0x00, 0x00, 0x10, 0xD4, 0x7F, 0x00, 0x02, 0x00, 0x02,
                                        0x02, 0x02, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x35 }));
}

TEST (SysExMessages, ShortBankImagesChangeOnlyCompletePresets)
{
    SysExFixture f;
    f.ui.memory.presets[0].name = "FIRST           ";
    f.ui.memory.presets[1].name = "SECOND          ";
    const auto image = makeBankImage (f.ui);
    const auto before = f.ui.memory.presets;

    auto other = f.ui.memory.presets;
    other[0].name = "CHANGED         ";
    other[1].name = "CHANGED         ";
    f.ui.memory.presets = other;

    // Entry 70, the first one in the image, starts at 4308 + 208 = 4516. The first 4400 bytes hold
    // no entry at all, so nothing may change.
    applyBankImagePresets (f.ui, std::span (image).first (4400), 4308);
    EXPECT_EQ (f.ui.memory.presets, other);

    // Cut after entry 0 (at 4308 + 1888): preset 0 comes back, preset 1 does not.
    applyBankImagePresets (f.ui, std::span (image).first (4308 + 1888 + 168), 4308);
    EXPECT_EQ (f.ui.memory.presets[0].name, before[0].name);
    EXPECT_EQ (f.ui.memory.presets[1].name, "CHANGED         ");
}

//==============================================================================
TEST (SysExReception, SoundOfTheExactSizeIsApplied)
{
    SysExFixture f;
    const auto sound = patternSound (5);
    f.receive (test::deviceMessage (channel, 2, sound));

    EXPECT_EQ (f.ui.memory.editBuffer, sound);
    EXPECT_TRUE (f.ui.memory.soundEdited);
    EXPECT_EQ (f.ui.memory.tracks[1][TrackSlot::playsEditBuffer], 1);
    EXPECT_EQ (f.panel.row (0).substr (0, 8), test::ExchangeRomFixture::soundReceived);
}

TEST (SysExReception, SoundWithAnUnknownEffectGetsEffectZero)
{
    SysExFixture f;
    auto sound = patternSound (5);
    sound[203] = 0xA0 | 13;
    f.receive (test::deviceMessage (channel, 2, sound));
    // Only the low nibble, effect 13, becomes 0; the upper bits 0xA0 stay. The parameters from
    // byte 193 on came with the unknown effect, so they are replaced with the defaults of effect
    // 0.
    EXPECT_EQ (f.ui.memory.editBuffer[203], 0xA0);
    const auto params = test::UnitRomFixture::defaultEffectParameters (0);
    EXPECT_TRUE (std::equal (params.begin(), params.end(), f.ui.memory.editBuffer.begin() + 193));
    EXPECT_EQ (f.ui.memory.effectProgram, 0);
}

TEST (SysExReception, ExtraNibblesShowTheErrorAndApplyTheCutDataOnAKey)
{
    SysExFixture f;
    const auto before = f.ui.memory.editBuffer;
    const auto sound = patternSound (7);
    auto data = Bytes (sound.begin(), sound.end());
    data.push_back (0x42);
    f.receive (test::deviceMessage (channel, 2, data));

    EXPECT_EQ (f.panel.row (0).substr (0, 11), test::ExchangeRomFixture::transferError);
    EXPECT_EQ (f.ui.midiOutput.take(), (Bytes { 0xF0, 0x0F, 0x06, 0x00, 0x03, 0x01, 0x00, 0x00, 0xF7 }));   // acknowledge 0
    EXPECT_EQ (f.ui.memory.editBuffer, before);

    // Nothing reaches the edit buffer while the error is up. The key press then applies the first
    // 204 bytes, and the extra 0x42 is dropped.
    f.panel.tap (PanelButton::cursorLeft);
    EXPECT_EQ (f.ui.memory.editBuffer, patternSound (7));
}

TEST (SysExReception, MissingEndByteShowsTheErrorAfterTheTimeOut)
{
    SysExFixture f;
    // Without 0xF7 nothing marks the end of the transfer, so the 1000-tick time-out has to end it.
    // All 204 bytes did arrive, so the key then applies the complete sound.
    f.receive (test::deviceMessage (channel, 2, patternSound (3), false));
    f.panel.wait (999);
    EXPECT_EQ (f.ui.overlayCount(), 0);
    f.panel.wait (1);
    EXPECT_EQ (f.panel.row (0).substr (0, 11), test::ExchangeRomFixture::transferError);
    f.panel.tap (PanelButton::cursorLeft);
    EXPECT_EQ (f.ui.memory.editBuffer, patternSound (3));
}

TEST (SysExReception, ForeignAndMalformedMessagesAreIgnored)
{
    SysExFixture f;
    const auto before = f.ui.memory.editBuffer;
    const auto sound = patternSound (9);
    auto wrongChannel = test::deviceMessage (4, 2, sound);
    auto wrongMaker = test::deviceMessage (channel, 2, sound);
    wrongMaker[1] = 0x41;
    auto wrongType = test::deviceMessage (channel, 6, sound);
    for (const auto& m : { wrongChannel, wrongMaker, wrongType, Bytes { 0xF0 }, Bytes { 0xF0, 0x0F, 0x06 } })
        f.receive (m);
    // Longer than the 1000-tick time-out, so a transfer that was wrongly begun would have shown
    // its error by now.
    f.panel.wait (2000);
    EXPECT_EQ (f.ui.memory.editBuffer, before);
    EXPECT_EQ (f.ui.overlayCount(), 0);

    f.ui.memory.globals[globalSetting::sysExReception] = 0;
    f.receive (test::deviceMessage (channel, 2, sound));
    EXPECT_EQ (f.ui.memory.editBuffer, before);
}

TEST (SysExReception, RemoteKeysUseTheRomTable)
{
    SysExFixture f;
    const uint8_t press5[] = { 0, 5 };
    f.receive (test::deviceMessage (channel, 0, press5));
    EXPECT_TRUE (f.ui.isHeld (test::ExchangeRomFixture::buttonOfRemoteKey5));
    // Key 5 goes down with 5 and up with 0x60 + 5 = 0x65.
    const uint8_t release5[] = { 0, 0x65 };
    f.receive (test::deviceMessage (channel, 0, release5));
    EXPECT_FALSE (f.ui.isHeld (test::ExchangeRomFixture::buttonOfRemoteKey5));
    f.ui.midiOutput.take();

    const uint8_t unknown[] = { 0, 14 };
    f.receive (test::deviceMessage (channel, 0, unknown));
    EXPECT_EQ (f.ui.midiOutput.take(), (Bytes { 0xF0, 0x0F, 0x06, 0x00, 0x03, 0x01, 0x00, 0x02, 0xF7 }));  // acknowledge 2

    const uint8_t stop[] = { 0, 18 };
    f.receive (test::deviceMessage (channel, 0, stop));
    EXPECT_EQ (f.ui.midiOutput.take(), (Bytes { 0xFC }));
}

TEST (SysExReception, HostilePresetOffsetsStayInsideTheData)
{
    // The offset is kept as a signed 32-bit number: 0xFFFFFFF0 is -16, 0x80000000 is the lowest
    // value, and adding to 0x7FFFFFFF would overflow. 300 simply lies past the 216 bytes sent.
    for (const uint32_t offset : { 0x7FFFFFFFu, 0xFFFFFFF0u, 0x80000000u, 300u })
    {
        SysExFixture f;
        const uint8_t announce[] = { 6, static_cast<uint8_t> (offset >> 24), static_cast<uint8_t> (offset >> 16),
                                     static_cast<uint8_t> (offset >> 8), static_cast<uint8_t> (offset) };
        f.receive (test::deviceMessage (channel, 0, announce));
        EXPECT_EQ (f.ui.systemArea().presetOffset, static_cast<int32_t> (offset));

        const Bytes data (216, 0x55);
        f.receive (test::deviceMessage (channel, 4, data));
        // The wait and the key go down the path that applies cut data after an error. presetData
        // must still be all zeros, which shows that none of the 0x55 bytes was copied into it.
        f.panel.wait (1000).tap (PanelButton::cursorLeft);
        EXPECT_EQ (f.ui.systemArea().presetData, (std::array<uint8_t, presetEntrySize> {})) << offset;
    }
}

//==============================================================================
TEST (SysExStore, AnAcknowledgeAnswersAWaitingStore)
{
    struct Case { uint8_t ack; bool sends; };
    for (const auto c : { Case { 1, true }, Case { 0, false } })
    {
        SysExFixture f;
        int answers = 0;
        bool gotMessage = false;
        // The callback gets a pointer to the sent message, or null when nothing was sent, as after
        // acknowledge 0.
        f.ui.sysEx.requestStore (false, [&] (Ui&, const MidiBytes* sent) { ++answers; gotMessage = sent != nullptr; });
        f.ui.midiOutput.take();
        f.panel.wait (10);
        EXPECT_EQ (answers, 0);

        const uint8_t ack[] = { c.ack };
        f.receive (test::deviceMessage (channel, 1, ack));
        EXPECT_EQ (answers, 1);
        EXPECT_EQ (gotMessage, c.sends);
        const auto out = f.ui.midiOutput.take();
        EXPECT_EQ (! out.empty() && out[5] == 4, c.sends);      // a type 4 message

        // The acknowledge has to end the store's time-out as well, or a second answer would come
        // after 1000 ticks.
        f.panel.wait (2000);
        EXPECT_EQ (answers, 1);
        EXPECT_TRUE (f.ui.midiOutput.take().empty());

        // The acknowledge is remembered: the next store is answered at once.
        f.ui.sysEx.requestStore (true, [&] (Ui&, const MidiBytes* sent) { ++answers; gotMessage = sent != nullptr; });
        EXPECT_EQ (answers, 2);
        EXPECT_EQ (gotMessage, c.sends);
    }
}

TEST (SysExStore, WithoutAnyAcknowledgeThePayloadFollowsAfterTheTimeOutEvenWhenSysExArrivesMeanwhile)
{
    SysExFixture f;
    int answers = 0;
    // One number shows both count and kind: a sent payload adds 1 and a null adds 100, so exactly
    // 1 means one payload and nothing else.
    f.ui.sysEx.requestStore (false, [&] (Ui&, const MidiBytes* sent) { answers += sent != nullptr ? 1 : 100; });
    f.ui.midiOutput.take();

    // An unfinished transfer arrives during the wait and schedules its own time-out.
    f.panel.wait (500);
    f.receive (test::deviceMessage (channel, 2, patternSound (1), false));
    f.panel.wait (499);
    EXPECT_EQ (answers, 0);
    f.panel.wait (1);
    EXPECT_EQ (answers, 1);
    // The unfinished transfer began at tick 500, so its own time-out falls at 1500, while the
    // store's came at 1000. Neither may delay or cancel the other.
    f.panel.wait (500);
    EXPECT_EQ (f.panel.row (0).substr (0, 11), test::ExchangeRomFixture::transferError);
}

TEST (SysExStore, PowerOnCancelsTheStoresTimeOut)
{
    SysExFixture f;
    int answers = 0;
    f.ui.sysEx.requestStore (false, [&] (Ui&, const MidiBytes*) { ++answers; });
    f.panel.wait (500);
    f.ui.powerOn ({});
    f.ui.midiOutput.take();
    f.panel.wait (2000);
    EXPECT_EQ (answers, 0);
    EXPECT_TRUE (f.ui.midiOutput.take().empty());
}

TEST (SysExStore, RequestStoreIntoASecondUnitReproducesTheCurrentPreset)
{
    SysExFixture a, b;
    auto& ma = a.ui.memory;
    for (int t = 1; t <= 8; ++t)
    {
        const auto block = validBlock (t * 7);
        ma.tracks[static_cast<std::size_t> (t)].setBlock (TrackSlot::blockA, block);
        ma.tracks[static_cast<std::size_t> (t)].setBlock (TrackSlot::blockB, block);
    }
    ma.presetBuffer.selectedTracks = { 2, 5 };
    ma.presetBuffer.effectProgram = 7;
    ma.presetBuffer.effectParams = { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 };
    ma.presetEdited = true;
    const auto tracks = ma.tracks;

    a.ui.sysEx.requestStore (false, {});
    // The three hops have to run in this order: B acknowledges only once it has the announcement,
    // and A holds the preset back until that acknowledge. No ticks are waited for here, so the
    // time-out plays no part.
    feedAll (b.ui, a.ui.midiOutput.take());      // the announcement
    feedAll (a.ui, b.ui.midiOutput.take());      // B's acknowledge
    feedAll (b.ui, a.ui.midiOutput.take());      // the preset

    const auto& mb = b.ui.memory;
    for (std::size_t t = 1; t <= 8; ++t)
    {
        EXPECT_EQ (mb.tracks[t].block (TrackSlot::blockA), tracks[t].block (TrackSlot::blockA)) << t;
        EXPECT_EQ (mb.tracks[t].block (TrackSlot::blockB), tracks[t].block (TrackSlot::blockB)) << t;
    }
    EXPECT_EQ (mb.presetBuffer.selectedTracks, (std::vector<uint8_t> { 2, 5 }));
    EXPECT_EQ (mb.selectedTracks, (std::vector<uint8_t> { 2, 5 }));
    EXPECT_EQ (mb.currentTrack, 2);
    EXPECT_EQ (mb.effectProgram, 7);
    EXPECT_EQ (mb.presetBuffer.effectParams, ma.presetBuffer.effectParams);
}

TEST (SysExStore, DumpBankLoadedIntoAFreshUnitReproducesSoundsAndPresets)
{
    SysExFixture a;
    auto& ma = a.ui.memory;
    for (int i = 0; i < 80; ++i)
        ma.sounds[static_cast<std::size_t> (i)] = patternSound (i);
    for (int i : { 0, 5, 69, 70, 79 })
    {
        auto& p = ma.presets[static_cast<std::size_t> (i)];
        // i + 10 has two digits for these presets, so the name comes to 7 + 2 + 7 = 16 characters
        // and still compares equal after the fixed-width entry.
        p.name = "PRESET " + std::to_string (i + 10) + "       ";
        for (int t = 0; t < 8; ++t)
            p.blocks[static_cast<std::size_t> (t)] = validBlock (i + t);
        // The second track lies between 2 and 7: never 0, which entries use to fill unused places,
        // and never 1 again.
        p.selectedTracks = { 1, static_cast<uint8_t> (2 + i % 6) };
        p.effectProgram = static_cast<uint8_t> (i % 13);
        p.effectParams.fill (static_cast<uint8_t> (i));
    }

    for (const uint8_t receiverChannel : { uint8_t { 3 }, uint8_t { 9 } })
    {
        SysExFixture b;
        b.ui.memory.globals[globalSetting::baseChannel] = receiverChannel;     // the loader rewrites the channel
        b.ui.memory.globals[globalSetting::sysExReception] = 0;                   // and receives whatever the switch says
        b.ui.sysEx.loadSysEx (a.ui.sysEx.dumpBank());
        EXPECT_EQ (b.ui.memory.sounds, ma.sounds);
        EXPECT_EQ (b.ui.memory.presets, ma.presets);
        EXPECT_EQ (b.ui.memory.globals[globalSetting::sysExReception], 0);
    }

    SysExFixture c;
    c.ui.memory.globals[globalSetting::baseChannel] = 17;                      // no 4-bit channel can match
    const auto before = c.ui.memory.sounds;
    c.ui.sysEx.loadSysEx (a.ui.sysEx.dumpBank());
    // 17 must not be cut to its low four bits, which would give 1; the load leaves the sounds as
    // they were.
    EXPECT_EQ (c.ui.memory.sounds, before);
}
