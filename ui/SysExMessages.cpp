/*
 * Builds the byte layouts of the unit's SysEx messages and reads presets back out of them. Data
 * bytes are split into nibbles by makeSysExMessage, while the other functions work on whole bytes.
 * A preset entry is written by makePresetEntry and read by parsePresetEntry, and both rely on the
 * same offsets, so a change to one needs the same change in the other. The bank image holds a
 * block of headers and a block of entries, each reached through a table of positions ordered by
 * preset number. Most functions leave the Ui as it is, but applyBankImagePresets and
 * makeCurrentPresetEntry change its presets.
 */
#include "ui/SysExMessages.h"

#include "ui/Ui.h"

#include <algorithm>

namespace zarquin::ui
{

namespace
{
    // Offsets within a preset entry. The parts follow one another: name at 2, fixed bytes at 18,
    // tracks of 14 bytes from 32, up to eight selected tracks from 144, effect parameters from 152
    // and the effect number at 162.
    constexpr std::size_t entryNameStart = 2;
    constexpr std::size_t entryTemplateStart = 18;
    constexpr std::size_t entryTracksStart = 32;
    constexpr std::size_t entryTrackSize = 14;
    constexpr std::size_t entrySelectedStart = 144;
    constexpr std::size_t entryEffectParamsStart = 152;
    constexpr std::size_t entryEffectProgram = 162;
    // Lies inside the fixed bytes at 18 to 31, so it has to be written after them.
    constexpr std::size_t entryCurrentMarker = 30;
    constexpr uint8_t currentMarker = 0x78;
    constexpr int firstHighPreset = 70;     ///< presets 70..79 are laid out first, with longer headers

    constexpr std::array<uint8_t, 14> entryTemplate { 0, 0, 4, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    constexpr std::array<uint8_t, 10> headerTail { 0, 0, 0, 0x30, 0, 0, 0, 0x06, 0x80, 0xE9 };
    constexpr std::array<uint8_t, 8> bankImageStart { 0x00, 0x00, 0x5B, 0x6A, 0x00, 0x00, 0x00, 0x15 };
    constexpr std::array<uint8_t, 8> secondBlockStart { 0x00, 0x00, 0x35, 0x50, 0xFF, 0xFF, 0xE0, 0x7C };
    constexpr std::array<uint8_t, 21> bankImageTrailer { 0x00, 0x00, 0x00, 0x00, 0x10, 0xD4, 0x7F, 0x00, 0x02, 0x00, 0x02,
                                                         0x02, 0x02, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x35 };

    uint8_t lowByte (int value) noexcept { return static_cast<uint8_t> (value & 0xFF); }

    // Most significant byte first, over bytes that must already exist: 48 becomes 0, 0, 0, 0x30.
    void putBigEndian32 (std::vector<uint8_t>& out, std::size_t at, uint32_t value)
    {
        for (std::size_t k = 0; k < 4; ++k)
            out[at + k] = static_cast<uint8_t> (value >> (24 - 8 * k));
    }

    void putBigEndian16 (std::vector<uint8_t>& out, std::size_t at, uint32_t value)
    {
        out[at] = static_cast<uint8_t> (value >> 8);
        out[at + 1] = static_cast<uint8_t> (value);
    }

    std::size_t headerLength (int index) noexcept { return index >= firstHighPreset ? 54 : 48; }

    /** Position of header i within the bank image's first block. */
    std::size_t headerPosition (int i) noexcept
    {
        // The ten longer headers fill 408 to 947, so preset 79 starts at 894 and preset 0 follows
        // at 948.
        return i >= firstHighPreset ? 408 + 54 * static_cast<std::size_t> (i - firstHighPreset)
                                    : 948 + 48 * static_cast<std::size_t> (i);
    }

    /** Position of entry i within the bank image's second block. */
    std::size_t entryPosition (int i) noexcept
    {
        // Counted from the start of the second block, not of the image. The ten high presets take
        // the 1680 bytes from 208 to 1887, 168 each, and preset 0 comes next.
        return i >= firstHighPreset ? 208 + presetEntrySize * static_cast<std::size_t> (i - firstHighPreset)
                                    : 1888 + presetEntrySize * static_cast<std::size_t> (i);
    }

    // Packs a track block into 14 bytes; decodeTrack() is its counterpart. The meaning of the flag
    // byte is left to the caller, and decodeTrack() doesn't read it.
    void encodeTrack (const TrackBlockBytes& b, uint8_t flag, uint8_t* out) noexcept
    {
        // Bank in the top two bits, bank select in the lower six: bank 1 with select 5 gives 0x45.
        // A bank above 3 would lose its upper bits.
        out[0] = lowByte ((b[trackBlock::bank] << 6) | (b[trackBlock::bankSelect] & 0x3F));
        out[1] = b[trackBlock::soundNumber];
        out[2] = b[trackBlock::volume];
        out[3] = b[trackBlock::pan];
        out[4] = b[trackBlock::controller71];
        out[5] = b[trackBlock::controller72];
        // Sustain shrinks to one bit, so any non-zero value comes back as 1.
        out[6] = lowByte ((b[trackBlock::sustain] != 0 ? 0x80 : 0) | (b[trackBlock::program] & 0x7F));
        out[7] = b[trackBlock::output];
        out[8] = lowByte ((b[trackBlock::pressureMode] << 6) | (b[trackBlock::state] << 4) | (b[trackBlock::channel] & 0x0F));
        out[9] = flag;
        // Pressure mode 2, state 1 and channel 3 give 0x93. The state isn't masked, so it has to
        // stay within 0 to 3 or it would run into the pressure mode's bits.
        out[10] = b[trackBlock::lowKey];
        out[11] = b[trackBlock::transpose];
        out[12] = b[trackBlock::highKey];
        out[13] = 0;
    }

    TrackBlockBytes decodeTrack (const uint8_t* in) noexcept
    {
        // Starts from zeros, so block fields that the 14 bytes don't carry come out as 0.
        TrackBlockBytes b {};
        b[trackBlock::bank] = static_cast<uint8_t> (in[0] >> 6);
        b[trackBlock::soundNumber] = in[1];
        b[trackBlock::bankSelect] = static_cast<uint8_t> (in[0] & 0x3F);
        b[trackBlock::volume] = in[2];
        b[trackBlock::pan] = in[3];
        b[trackBlock::controller71] = in[4];
        b[trackBlock::controller72] = in[5];
        b[trackBlock::sustain] = static_cast<uint8_t> (in[6] >> 7);
        b[trackBlock::program] = static_cast<uint8_t> (in[6] & 0x7F);
        // Outputs of 5 and above become 4.
        b[trackBlock::output] = in[7] < 5 ? in[7] : uint8_t { 4 };
        b[trackBlock::state] = static_cast<uint8_t> ((in[8] >> 4) & 3);
        // Two bits can hold 3, which the block doesn't take: from 192 up the mode becomes 2.
        b[trackBlock::pressureMode] = in[8] < 192 ? static_cast<uint8_t> (in[8] >> 6) : uint8_t { 2 };
        b[trackBlock::channel] = static_cast<uint8_t> (in[8] & 0x0F);
        b[trackBlock::lowKey] = in[10];
        b[trackBlock::highKey] = in[12];
        b[trackBlock::transpose] = in[11];
        return b;
    }

    const SoundRecord& currentTrackSound (const UnitMemory& memory) noexcept
    {
        const auto& slot = memory.currentSlot();
        return memory.soundAt (slot[TrackSlot::blockB + trackBlock::bank], slot[TrackSlot::blockB + trackBlock::soundNumber]);
    }
}

// Wraps data in the header that receiveSysEx() checks. The channel is the base channel's low four
// bits.
std::vector<uint8_t> makeSysExMessage (const Ui& ui, SysExType type, std::span<const uint8_t> data)
{
    std::vector<uint8_t> message;
    // Six header bytes, two per data byte and the end byte.
    message.reserve (7 + 2 * data.size());
    for (const auto b : { sysExStart, manufacturerId, deviceFamily, uint8_t { 0 },
                          static_cast<uint8_t> (ui.memory.globals[globalSetting::baseChannel] & 0x0F), static_cast<uint8_t> (type) })
        message.push_back (b);
    // MIDI data bytes must keep their top bit clear, so a byte travels as two nibbles, high one
    // first: 0x5B goes out as 0x05, 0x0B.
    for (const auto b : data)
    {
        message.push_back (static_cast<uint8_t> (b >> 4));
        message.push_back (static_cast<uint8_t> (b & 0x0F));
    }
    message.push_back (sysExEnd);
    return message;
}

std::vector<uint8_t> makeSoundMessage (const Ui& ui, bool fromStore)
{
    const auto& memory = ui.memory;
    // An edited sound wins over both other choices, even with fromStore set. Otherwise fromStore
    // picks the first stored sound, and without it the current track's sound is sent.
    const auto& sound = memory.soundEdited ? memory.editBuffer
                      : fromStore          ? memory.sounds[0]
                                           : currentTrackSound (memory);
    return makeSysExMessage (ui, SysExType::sound, sound);
}

std::vector<uint8_t> makeAllSoundsMessage (const Ui& ui)
{
    std::vector<uint8_t> data;
    data.reserve (allSoundsSize);
    // In index order with nothing in between, since receiveAllSounds() finds a sound by dividing
    // the byte position.
    for (const auto& sound : ui.memory.sounds)
        data.insert (data.end(), sound.begin(), sound.end());
    return makeSysExMessage (ui, SysExType::allSounds, data);
}

// Lays out one preset as an entry. Bytes not written below stay zero, and the reader depends on
// that for the selected tracks. The flag bytes, one per track, go into the tracks as given.
PresetEntry makePresetEntry (int number, const PresetRecord& preset,
                             const std::array<uint8_t, presetTrackCount>& flagBytes, bool currentEntry)
{
    PresetEntry e {};
    e[0] = lowByte (number);
    e[1] = number >= firstHighPreset ? 0x0B : 0x0A;

    for (std::size_t i = 0; i < soundRecord::nameLength; ++i)
    {
        const auto c = i < preset.name.size() ? static_cast<uint8_t> (preset.name[i]) : uint8_t { ' ' };
        // A name is padded with spaces or cut to the name length. The first eight characters carry
        // the top bit, so 'A' is stored as 0xC1, and parsePresetEntry() masks it off again.
        e[entryNameStart + i] = i < 8 ? static_cast<uint8_t> (c | 0x80) : c;
    }

    std::copy (entryTemplate.begin(), entryTemplate.end(), e.begin() + entryTemplateStart);
    // Presets below 70 get the marker in any case, those from 70 up just when sent as the current
    // preset.
    if (currentEntry || number < firstHighPreset)
        e[entryCurrentMarker] = currentMarker;

    for (std::size_t t = 0; t < presetTrackCount; ++t)
        encodeTrack (preset.blocks[t], flagBytes[t], e.data() + entryTracksStart + entryTrackSize * t);

    // With fewer than eight tracks, the zero after the last one ends the list when it is read, so
    // a track number of 0 can't be stored.
    for (std::size_t i = 0; i < preset.selectedTracks.size() && i < 8; ++i)
        e[entrySelectedStart + i] = preset.selectedTracks[i];

    std::copy (preset.effectParams.begin(), preset.effectParams.end(), e.begin() + entryEffectParamsStart);
    e[entryEffectProgram] = preset.effectProgram;
    return e;
}

// The span's fixed size guarantees a whole entry, so no lengths are checked here. The preset
// number, the fixed bytes and the track flags are not read back.
PresetRecord parsePresetEntry (std::span<const uint8_t, presetEntrySize> e)
{
    PresetRecord preset;
    preset.name.resize (soundRecord::nameLength);
    for (std::size_t i = 0; i < soundRecord::nameLength; ++i)
        preset.name[i] = static_cast<char> (e[entryNameStart + i] & 0x7F);

    for (std::size_t t = 0; t < presetTrackCount; ++t)
        preset.blocks[t] = decodeTrack (e.data() + entryTracksStart + entryTrackSize * t);

    // Ends at the first zero or after eight: 1, 3, 0, 5 gives tracks 1 and 3. A leading zero gives
    // an empty list.
    for (std::size_t i = 0; i < 8 && e[entrySelectedStart + i] != 0; ++i)
        preset.selectedTracks.push_back (e[entrySelectedStart + i]);

    std::copy_n (e.begin() + entryEffectParamsStart, effectParameterCount, preset.effectParams.begin());
    // Five bits are kept, so the number is within 0 to 31: 0x2C becomes 12.
    preset.effectProgram = static_cast<uint8_t> (e[entryEffectProgram] & 0x1F);
    return preset;
}

std::vector<uint8_t> makeEntryHeader (int index)
{
    // The header starts with its own length and is zero after that, except that the 54-byte form
    // ends in ten fixed bytes. Its size is also the entry's position that requestStore()
    // announces.
    std::vector<uint8_t> header (headerLength (index), 0);
    putBigEndian32 (header, 0, static_cast<uint32_t> (header.size()));
    if (header.size() == 54)
        std::copy (headerTail.begin(), headerTail.end(), header.end() - static_cast<std::ptrdiff_t> (headerTail.size()));
    return header;
}

std::vector<uint8_t> makeBankImage (const Ui& ui)
{
    // Zero-filled at full size first, because the parts below are written at fixed positions and
    // the gaps between them stay zero.
    std::vector<uint8_t> image (bankImageSize, 0);
    std::copy (bankImageStart.begin(), bankImageStart.end(), image.begin());
    std::copy (secondBlockStart.begin(), secondBlockStart.end(), image.begin() + bankImageSecondBlock);

    for (int i = 0; i < presetCount; ++i)
    {
        // The header table is in preset order with 32-bit positions from the start of the image,
        // though presets 70 to 79 are stored first.
        putBigEndian32 (image, 8 + 4 * static_cast<std::size_t> (i), static_cast<uint32_t> (headerPosition (i)));
        const auto header = makeEntryHeader (i);
        std::copy (header.begin(), header.end(), image.begin() + static_cast<std::ptrdiff_t> (headerPosition (i)));

        // The entry table holds 16-bit positions that count from the second block. The highest
        // belongs to preset 69 and still fits.
        putBigEndian16 (image, bankImageSecondBlock + 8 + 2 * static_cast<std::size_t> (i), static_cast<uint32_t> (entryPosition (i)));

        const auto& preset = ui.memory.presets[static_cast<std::size_t> (i)];
        std::array<uint8_t, presetTrackCount> flags {};
        // Here the flag byte holds the track index, with sustain in the top bit: track index 3
        // with sustain gives 0x83. makeCurrentPresetEntry() puts the program there instead.
        for (std::size_t t = 0; t < presetTrackCount; ++t)
            flags[t] = static_cast<uint8_t> (t | (preset.blocks[t][trackBlock::sustain] != 0 ? 0x80 : 0));

        const auto entry = makePresetEntry (i, preset, flags, false);
        std::copy (entry.begin(), entry.end(),
                   image.begin() + static_cast<std::ptrdiff_t> (bankImageSecondBlock + entryPosition (i)));
    }

    // Laid over the last 21 bytes of the image.
    std::copy (bankImageTrailer.begin(), bankImageTrailer.end(), image.end() - static_cast<std::ptrdiff_t> (bankImageTrailer.size()));
    return image;
}

// Reads the entries of a second block starting at base, through its position table. Data may be
// cut short at any point.
void applyBankImagePresets (Ui& ui, std::span<const uint8_t> data, std::size_t base)
{
    for (std::size_t i = 0; i < static_cast<std::size_t> (presetCount); ++i)
    {
        const auto offsetAt = base + 8 + 2 * i;
        // The table itself has run out, so the remaining presets keep their contents while those
        // read before stay replaced.
        if (data.size() <= offsetAt + 1)
            return;

        const auto offset = static_cast<std::size_t> ((data[offsetAt] << 8) | data[offsetAt + 1]);
        // An entry that doesn't fit whole into the data is skipped and its preset left alone. The
        // loop goes on, because later table rows may point further forward: presets 70 to 79 lie
        // in front of preset 0.
        if (data.size() >= base + offset + presetEntrySize)
            ui.memory.presets[i] = parsePresetEntry (data.subspan (base + offset).first<presetEntrySize>());
    }
}

// Builds the entry of the current preset from the live tracks. It also reloads that preset and
// clears the edited mark, so a call changes the unit's state.
PresetEntry makeCurrentPresetEntry (Ui& ui)
{
    auto& memory = ui.memory;
    // Has to happen before the edited mark is cleared and the preset loaded again below.
    if (memory.presetEdited)
        ui.presetControl.backupPreset();

    PresetRecord stored = memory.presetBuffer;
    std::array<uint8_t, presetTrackCount> flags {};
    for (std::size_t t = 0; t < presetTrackCount; ++t)
    {
        // The slots used start behind the first 1 + presetTrackCount ones. The first three fields
        // of a block come from the slot's block B, the rest from its block A.
        const auto& slot = memory.tracks[1 + presetTrackCount + t];
        auto& b = stored.blocks[t];
        for (std::size_t k = 0; k < 3; ++k)
            b[k] = slot[TrackSlot::blockB + k];
        for (std::size_t k = 3; k < b.size(); ++k)
            b[k] = slot[TrackSlot::blockA + k];
        // Block B's sustain and program travel in the flag byte, packed like byte 6 of the track:
        // program 5 with sustain gives 0x85.
        flags[t] = static_cast<uint8_t> ((slot[TrackSlot::blockB + trackBlock::sustain] != 0 ? 0x80 : 0)
                                         | (slot[TrackSlot::blockB + trackBlock::program] & 0x7F));
    }

    const auto entry = makePresetEntry (memory.currentPreset, stored, flags, true);

    // Kept across loadPreset() and written back to both the preset buffer and the live settings,
    // so the effect in use outlasts the reload. The entry is already finished by then and isn't
    // affected.
    const auto effectProgram = memory.presetBuffer.effectProgram;
    const auto effectParams = memory.presetBuffer.effectParams;
    memory.presetEdited = false;
    ui.presetControl.loadPreset (memory.currentPreset);
    memory.presetBuffer.effectProgram = effectProgram;
    memory.presetBuffer.effectParams = effectParams;
    memory.effectProgram = effectProgram;
    memory.effectParams = effectParams;
    return entry;
}

} // namespace zarquin::ui
