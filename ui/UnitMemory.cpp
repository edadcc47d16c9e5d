/*
 * Holds the unit's working memory (globals, sounds, track slots, presets and page positions) and
 * turns it into a byte blob and back. The constructor first decodes two sound banks from the
 * program ROM, then resetToDefaults builds the remaining state from them and from ROM tables. A
 * track slot names its sound through its block B or plays the shared edit buffer, and
 * soundForTrack and soundAt resolve that to a record. The blob carries no field tags, so saveState
 * and loadState must walk the same fields in the same order. Both pass values through the same
 * normalising helpers, and loadState replaces the memory only once the whole blob has been
 * accepted.
 */
#include "ui/UnitMemory.h"

#include "engine/DecodedSound.h"

#include <algorithm>
#include <memory>

namespace zarquin::ui
{

namespace
{
    /** Modulo whose result has the sign of the divisor (b > 0 gives 0..b-1), unlike C++'s %. */
    constexpr int floorMod (int a, int b) noexcept
    {
        // b must be positive. For a = -1 and b = 8, % gives -1 and the correction makes it 7.
        const int r = a % b;
        return r < 0 ? r + b : r;
    }

    constexpr std::size_t romSoundStride = 408;     // image bytes between sounds of one half
    constexpr std::size_t defaultDrumMapSize = 170;
    // The tail runs from the name to the end of the record; both default sounds copy it as one
    // piece after filling the front.
    constexpr std::size_t soundTailSize = soundRecordSize - soundRecord::nameOffset;

    // The 16 bytes of a block at reset; only byte 1 (sound) and byte 12 (channel) differ between
    // tracks.
    constexpr TrackBlockBytes defaultBlock (uint8_t sound, uint8_t channel) noexcept
    {
        return { 0x00, sound, 0x00, 0x7F, 0x80, 0x00, 0x00, 0x01, 0x00, 0x04, 0x01, 0x01, channel, 0x15, 0x6C, 0x00 };
    }

    // Fallback values: resetToDefaults overwrites those whose descriptor id appears in the ROM
    // default table, so the rest keep what stands here.
    constexpr std::array<uint8_t, globalCount> hardGlobalDefaults { 0, 0, 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0 };

    constexpr uint8_t asFlag (uint8_t v) noexcept { return v != 0 ? 1 : 0; }

    // Slot 0 exists in memory but is not a valid track number, so lists of tracks never carry it.
    constexpr bool isTrackNumber (int t) noexcept { return t >= 1 && t < trackSlotsInMemory; }
    constexpr bool isCurrentTrack (int t) noexcept { return t >= 1 && t <= 8; }
    constexpr bool isPresetNumber (int p) noexcept { return p >= 0 && p < presetCount; }

    // Applied both when saving and when loading, so a stray value such as 5 in a switch global
    // becomes 1 on either path. Globals that are neither switches nor the reset controller pass
    // through unchanged.
    uint8_t normaliseGlobal (std::size_t k, uint8_t v) noexcept
    {
        if (UnitMemory::isSwitchGlobal (static_cast<int> (k)))
            return asFlag (v);
        // A controller number indexes per-controller tables of 128 entries.
        if (k == globalSetting::resetController)
            return static_cast<uint8_t> (v & 0x7F);
        return v;
    }

    // Bank and state are cut to two bits, so 6 becomes 2, while sustain becomes 0 or 1. The block
    // must hold the full 16 bytes, since it is changed in place through a bare pointer.
    void normaliseBlock (uint8_t* block) noexcept
    {
        block[trackBlock::bank] &= 3;
        block[trackBlock::sustain] = asFlag (block[trackBlock::sustain]);
        block[trackBlock::state] &= 3;
    }

    /** The track numbers of a list that can be used as slot indices, at most what a count byte holds. */
    std::vector<uint8_t> validTracks (const std::vector<uint8_t>& tracks)
    {
        // Order and duplicates are kept; only unusable numbers and entries beyond the limit are
        // dropped.
        std::vector<uint8_t> result;
        for (auto t : tracks)
            if (isTrackNumber (t) && result.size() < uiStateBlob::maxCount)
                result.push_back (t);
        return result;
    }

    //==============================================================================
    class BlobWriter
    {
    public:
        explicit BlobWriter (std::vector<uint8_t>& destination) : out (destination) {}

        void put (uint8_t b) { out.push_back (b); }
        void put (std::span<const uint8_t> bytes) { out.insert (out.end(), bytes.begin(), bytes.end()); }

        void putBlock (const TrackBlockBytes& block)
        {
            // Normalises a copy, so saving leaves the caller's block untouched.
            auto copy = block;
            normaliseBlock (copy.data());
            put (copy);
        }

        void putTrackList (const std::vector<uint8_t>& tracks)
        {
            // The count must be that of the filtered list: the reader takes exactly that many
            // bytes, and a wrong count would shift every field after it.
            const auto valid = validTracks (tracks);
            put (static_cast<uint8_t> (valid.size()));
            put (valid);
        }

        void putPreset (const PresetRecord& p)
        {
            // Names are cut to what the length byte can express, so the length written and the
            // characters that follow agree.
            const auto length = std::min (p.name.size(), uiStateBlob::maxCount);
            put (static_cast<uint8_t> (length));
            for (std::size_t i = 0; i < length; ++i)
                put (static_cast<uint8_t> (p.name[i]));
            for (const auto& block : p.blocks)
                putBlock (block);
            putTrackList (p.selectedTracks);
            put (p.effectProgram);
            put (p.effectParams);
        }

    private:
        std::vector<uint8_t>& out;
    };

    /** Reads a blob byte by byte; past the end it gives 0 and remembers that the blob was short. */
    class BlobReader
    {
    public:
        explicit BlobReader (std::span<const uint8_t> bytes, std::size_t start) : blob (bytes), position (start) {}

        // Running short is not an error at this point: the caller reads on with zeros and asks
        // wasShort() once at the end. The flag is never cleared, and the position stays at the end
        // of the blob.
        uint8_t get() noexcept
        {
            if (position < blob.size())
                return blob[position++];
            isShort = true;
            return 0;
        }

        template <std::size_t n>
        void get (std::array<uint8_t, n>& destination) noexcept
        {
            for (auto& b : destination)
                b = get();
        }

        uint8_t getFlag() noexcept { return asFlag (get()); }

        void getBlock (uint8_t* block) noexcept
        {
            for (std::size_t i = 0; i < std::tuple_size_v<TrackBlockBytes>; ++i)
                block[i] = get();
            normaliseBlock (block);
        }

        std::vector<uint8_t> getBytes()
        {
            // The parentheses matter: they make a vector of that many bytes, where braces would
            // make a single element holding the count.
            std::vector<uint8_t> bytes (get());
            for (auto& b : bytes)
                b = get();
            return bytes;
        }

        std::string getString()
        {
            std::string s (get(), '\0');
            for (auto& c : s)
                c = static_cast<char> (get());
            return s;
        }

        std::vector<uint8_t> getTrackList()
        {
            std::vector<uint8_t> tracks;
            const int n = get();
            // A refused track number is still consumed, so the fields after the list stay aligned.
            for (int i = 0; i < n; ++i)
                if (const auto t = get(); isTrackNumber (t))
                    tracks.push_back (t);
            return tracks;
        }

        void getPreset (PresetRecord& p)
        {
            p.name = getString();
            for (auto& block : p.blocks)
                getBlock (block.data());
            p.selectedTracks = getTrackList();
            p.effectProgram = get();
            get (p.effectParams);
        }

        bool wasShort() const noexcept { return isShort; }

    private:
        std::span<const uint8_t> blob;
        std::size_t position;
        bool isShort = false;
    };
}

//==============================================================================
TrackBlockBytes TrackSlot::block (std::size_t blockStart) const noexcept
{
    TrackBlockBytes b {};
    // Subtracting on the constant side avoids the wrap that blockStart + 16 could suffer for a
    // huge blockStart. A block that does not fit reads as zeros here, and setBlock ignores it.
    if (blockStart <= size - b.size())
        std::copy_n (bytes.begin() + static_cast<std::ptrdiff_t> (blockStart), b.size(), b.begin());
    return b;
}

void TrackSlot::setBlock (std::size_t blockStart, const TrackBlockBytes& b) noexcept
{
    if (blockStart <= size - b.size())
        std::copy (b.begin(), b.end(), bytes.begin() + static_cast<std::ptrdiff_t> (blockStart));
}

//==============================================================================
UnitMemory::UnitMemory (std::span<const uint8_t> image)
    : programRom (image)
{
    // Both ROM banks must be decoded before resetToDefaults, which copies bank 1 into the writable
    // sounds and then looks up the current track's sound.
    for (int i = 0; i < romBank1SoundCount; ++i)
        romBank1[static_cast<std::size_t> (i)] = readRomSound (romSoundBank1Address, i, romBank1SoundCount / 2);
    for (int i = 0; i < romBank2SoundCount; ++i)
        romBank2[static_cast<std::size_t> (i)] = readRomSound (romSoundBank2Address, i, romBank2SoundCount / 2);

    resetToDefaults();
}

// The two halves of a bank are interleaved: sounds of the first half occupy the even offsets from
// the bank address, those of the second half the odd ones. With half = 64, sound 70 starts at 1 +
// 6 * 408 = 2449 past the bank address, and its bytes follow at every second address.
SoundRecord UnitMemory::readRomSound (uint32_t bankAddress, int i, int half) const noexcept
{
    SoundRecord sound {};
    // Leaves early because floorMod would divide by zero for an empty half; the result is then a
    // record of zeros.
    if (half <= 0)
        return sound;

    const uint64_t start = uint64_t { bankAddress } + (i >= half ? 1u : 0u)
                         + static_cast<uint64_t> (floorMod (i, half)) * romSoundStride;
    for (std::size_t k = 0; k < sound.size(); ++k)
        sound[k] = programRom.byteAt (start + 2 * k);
    return sound;
}

bool UnitMemory::isSwitchGlobal (int k) noexcept
{
    return (k >= 3 && k <= 10) || k == 16 || k == 17;
}

// Descriptors lie 8 bytes apart and begin with the id that resetToDefaults searches for in the
// default table. A negative k reads descriptor 0.
uint16_t UnitMemory::globalDescriptorId (int k) const noexcept
{
    return programRom.wordAt (uint64_t { globalDescriptorsAddress } + 8 * static_cast<uint64_t> (std::max (k, 0)));
}

// Covers slots 0 to presetTrackCount inclusive; later slots keep their flag. The flag is derived
// and not saved, as loadState sets it to 1 in each slot.
void UnitMemory::updateLayering() noexcept
{
    for (std::size_t i = 0; i <= presetTrackCount; ++i)
        tracks[i][TrackSlot::layering] = tracks[i].playsNotes() ? 1 : 0;
}

// Differs from tracksHaveStates for modes above 4: mode 5 gives per-track channels but no track
// states.
bool UnitMemory::perTrackChannels() const noexcept
{
    const int mode = globals[globalSetting::midiMode];
    return mode == 2 || mode >= 4;
}

bool UnitMemory::tracksHaveStates() const noexcept
{
    const int mode = globals[globalSetting::midiMode];
    return mode == 2 || mode == 4;
}

void UnitMemory::resetToDefaults()
{
    globals = hardGlobalDefaults;
    for (int k = 0; k < globalCount; ++k)
    {
        // Table entries are 4 bytes: a word with the id, then two value bytes. The search does not
        // stop at a match, so the last entry with the same id wins.
        const auto id = globalDescriptorId (k);
        for (int e = 0; e < globalDefaultEntryCount; ++e)
        {
            const uint32_t entry = globalDefaultTableAddress + 4u * static_cast<uint32_t> (e);
            if (programRom.wordAt (entry) != id)
                continue;

            const auto third = programRom.byteAt (entry + 2);
            const auto fourth = programRom.byteAt (entry + 3);
            // A switch is on if either value byte is nonzero, while other globals take the fourth
            // byte alone. Bytes 1 and 0 therefore give 1 for a switch and 0 for any other global.
            globals[static_cast<std::size_t> (k)] = isSwitchGlobal (k) ? asFlag (third | fourth) : fourth;
        }
    }

    sounds = romBank1;
    editBuffer = defaultSound();
    soundEdited = false;

    for (int i = 0; i < trackSlotsInMemory; ++i)
    {
        // Slots 1 to 8 get sound and channel 0 to 7, and the pattern repeats from slot 9. Slot 0
        // is handled apart, because (0 - 1) & 7 would give 7.
        const auto c = static_cast<uint8_t> (i >= 1 ? (i - 1) & 7 : 0);
        auto& slot = tracks[static_cast<std::size_t> (i)];
        slot.setBlock (TrackSlot::blockA, defaultBlock (c, c));
        slot.setBlock (TrackSlot::blockB, defaultBlock (c, c));
        slot[TrackSlot::playsEditBuffer] = 0;
        slot[TrackSlot::programChangeBank] = 0;
        slot[TrackSlot::programTakesEffect] = 0;
        slot[TrackSlot::layering] = 1;

        // From slot 9 on, block A goes back to sound 0 and block B takes a program counted from 0,
        // so slot 11 gets program 2. This has to follow the setBlock calls, which would overwrite
        // it.
        if (i >= 9)
        {
            slot[TrackSlot::blockA + trackBlock::soundNumber] = 0;
            slot[TrackSlot::blockB + trackBlock::program] = static_cast<uint8_t> (i - 9);
        }
    }

    currentTrack = 1;
    makeDefaultPresets();

    presetBackup = PresetRecord {};
    presetBackup.name.assign (soundRecord::nameLength, '\0');
    presetBackup.blocks.fill (defaultBlock (0, 0));

    // The starting effect comes from the sound the current track plays, so sounds, track slots and
    // currentTrack must already be set.
    const auto& playing = soundForTrack (currentTrack);
    effectProgram = static_cast<uint8_t> (playing[soundRecord::flagsOffset] & soundRecord::effectNumberMask);
    std::copy_n (playing.begin() + soundRecord::effectParametersOffset, effectParameterCount, effectParams.begin());
    selectedTracks = { 1 };

    resetPageMemory();
}

// Shared by the full reset and by loadState, which needs the maps emptied before it fills them.
void UnitMemory::resetPageMemory()
{
    pagePositions.clear();
    entryPositions.clear();
    soundSubPage = 0;
    trackSubPage = 0;
    wavePageTable = 255;
    soundLayer = 0;
    drumRange = 1;
    drumNote = 21;
    for (auto& entry : layerMemory)
        entry.fill (0);
    soloMask = 0;
    soloSavedBits = 0;
    namedValues.clear();
}

void UnitMemory::makeDefaultPresets()
{
    std::string name (soundRecord::nameLength, '\0');
    for (std::size_t i = 0; i < name.size(); ++i)
        name[i] = static_cast<char> (programRom.byteAt (defaultPresetNameAddress + i));

    const auto effect = defaultEffect (0);

    for (int n = 0; n < presetCount; ++n)
    {
        auto& preset = presets[static_cast<std::size_t> (n)];
        preset.name = name;
        // The number replaces characters 7 and 8 of the ROM name, so preset 37 gets '3' and '7'.
        // This needs a name of at least nine characters and yields two digits only for numbers up
        // to 99.
        preset.name[7] = static_cast<char> ('0' + n / 10);
        preset.name[8] = static_cast<char> ('0' + n % 10);
        for (std::size_t j = 0; j < preset.blocks.size(); ++j)
            preset.blocks[j] = defaultBlock (static_cast<uint8_t> (j), static_cast<uint8_t> (j));
        preset.selectedTracks = { 1 };
        // defaultEffect returns the program in element 0 and the parameters after it, hence the
        // copy from begin() + 1.
        preset.effectProgram = effect[0];
        std::copy (effect.begin() + 1, effect.end(), preset.effectParams.begin());
    }

    presetBuffer = presets[0];
    currentPreset = 0;
    presetEdited = false;
}

// Accepts any number. Within the RAM range, bank 1 selects the ROM copy and any other bank the
// writable sounds. Outside it the bank is ignored and the number wraps through ROM bank 2, so
// ramSoundCount + romBank2SoundCount gives its first sound again. The reference points into this
// object, so writing through it changes the stored record, including a ROM copy.
SoundRecord& UnitMemory::soundAt (int bank, int number) noexcept
{
    if (number >= 0 && number < ramSoundCount)
        return bank == 1 ? romBank1[static_cast<std::size_t> (number)] : sounds[static_cast<std::size_t> (number)];
    return romBank2[static_cast<std::size_t> (floorMod (number - ramSoundCount, romBank2SoundCount))];
}

const SoundRecord& UnitMemory::soundAt (int bank, int number) const noexcept
{
    // Casting const away is sound here because the non-const overload only looks up the record and
    // changes nothing.
    return const_cast<UnitMemory&> (*this).soundAt (bank, number);
}

TrackSlot& UnitMemory::currentSlot() noexcept
{
    // Clamps to 1 at the lowest, so slot 0 is never treated as the current track.
    return tracks[static_cast<std::size_t> (std::clamp (currentTrack, 1, trackSlotsInMemory - 1))];
}

const TrackSlot& UnitMemory::currentSlot() const noexcept
{
    return const_cast<UnitMemory&> (*this).currentSlot();
}

// The edit buffer takes precedence over the sound number, and slots with that flag set all share
// the one buffer. Otherwise block B, not block A, decides. Unlike currentSlot, slot 0 is allowed.
SoundRecord& UnitMemory::soundForTrack (int slot) noexcept
{
    const auto& s = tracks[static_cast<std::size_t> (std::clamp (slot, 0, trackSlotsInMemory - 1))];
    if (s[TrackSlot::playsEditBuffer] != 0)
        return editBuffer;
    return soundAt (s[TrackSlot::blockB + trackBlock::bank], s[TrackSlot::blockB + trackBlock::soundNumber]);
}

const SoundRecord& UnitMemory::soundForTrack (int slot) const noexcept
{
    return const_cast<UnitMemory&> (*this).soundForTrack (slot);
}

SoundRecord UnitMemory::defaultSound() const noexcept
{
    SoundRecord sound {};
    // Every layer receives the same ROM block, so the layers of a default sound start out
    // identical.
    for (std::size_t layer = 0; layer < soundRecord::layerCount; ++layer)
        programRom.copyAt (defaultLayerBlockAddress,
                           std::span (sound).subspan (soundRecord::layerOffset (layer), soundRecord::layerBlockSize));
    programRom.copyAt (defaultSoundTailAddress, std::span (sound).subspan (soundRecord::nameOffset, soundTailSize));
    // Must come after the tail copy, which brings in the name and would overwrite these two
    // digits.
    setSoundNameChar (sound, 14, '0');
    setSoundNameChar (sound, 15, '0');
    return sound;
}

// Fills only the first 170 bytes and the part from nameOffset on; any bytes between keep what the
// caller's record held.
void UnitMemory::defaultDrumSound (SoundRecord& sound) const noexcept
{
    programRom.copyAt (defaultDrumMapAddress, std::span (sound).first (defaultDrumMapSize));
    programRom.copyAt (defaultDrumTailAddress, std::span (sound).subspan (soundRecord::nameOffset, soundTailSize));
    setSoundNameChar (sound, 14, '0');
    setSoundNameChar (sound, 15, '0');
}

// Parameter sets lie 16 bytes apart, so program 2 is read 32 bytes past the table start. A
// negative program leaves the parameters at zero, and element 0 holds its low byte.
std::array<uint8_t, 1 + effectParameterCount> UnitMemory::defaultEffect (int program) const noexcept
{
    std::array<uint8_t, 1 + effectParameterCount> effect {};
    effect[0] = static_cast<uint8_t> (program);
    if (program >= 0)
        programRom.copyAt (uint64_t { defaultEffectAddress } + 16 * static_cast<uint64_t> (program),
                           std::span (effect).subspan (1));
    return effect;
}

//==============================================================================
std::string UnitMemory::soundName (const SoundRecord& sound)
{
    const auto chars = unpackSoundName (sound.data() + soundRecord::nameOffset);
    return std::string (chars.begin(), chars.end());
}

namespace
{
    // Character i of a name is 7 bits of the big-endian word at name byte 7i/8, shifted right by nameShift (i).
    constexpr std::size_t nameWordOffset (int i) noexcept
    {
        // Eight characters fill seven bytes. Character 2 starts at bit 14, which is bit 6 of byte
        // 1 counted from the top, so its word begins at 7 * 2 / 8 = 1 and the shift is 16 - 6 - 7
        // = 3.
        return soundRecord::nameOffset + static_cast<std::size_t> (7 * i / 8);
    }

    constexpr int nameShift (int i) noexcept { return i % 8 == 0 ? 9 : i % 8 + 1; }

    constexpr bool isNameIndex (int i) noexcept { return i >= 0 && i < static_cast<int> (soundRecord::nameLength); }
}

uint8_t UnitMemory::soundNameChar (const SoundRecord& sound, int i) noexcept
{
    if (! isNameIndex (i))
        return 0;
    const auto j = nameWordOffset (i);
    const unsigned w = (unsigned { sound[j] } << 8) | sound[j + 1];
    return static_cast<uint8_t> ((w >> nameShift (i)) & 0x7F);
}

// Replaces only the character's own 7 bits; c loses its top bit. For i = 1 the mask is 0x7F << 2 =
// 0x1FC, so the neighbours sharing the two bytes survive. An index outside the name changes
// nothing.
void UnitMemory::setSoundNameChar (SoundRecord& sound, int i, uint8_t c) noexcept
{
    if (! isNameIndex (i))
        return;
    const auto j = nameWordOffset (i);
    const auto s = nameShift (i);
    const unsigned mask = 0x7Fu << s;
    const unsigned w = (((unsigned { sound[j] } << 8) | sound[j + 1]) & ~mask) | ((unsigned { c } & 0x7F) << s);
    sound[j] = static_cast<uint8_t> (w >> 8);
    sound[j + 1] = static_cast<uint8_t> (w);
}

//==============================================================================
std::vector<uint8_t> UnitMemory::saveState() const
{
    return saveState ({});
}

// Writes fields back to back without tags or offsets, so a field added, moved or resized here
// needs the same change in loadState and a new version number. Extra named values go into the blob
// but not into this memory.
std::vector<uint8_t> UnitMemory::saveState (const std::map<std::string, std::vector<uint8_t>>& extraNamedValues) const
{
    std::vector<uint8_t> blob;
    // Only spares reallocations; the blob's length varies with its lists and names.
    blob.reserve (32 * 1024);
    BlobWriter out (blob);

    out.put (uiStateBlob::magic);
    out.put (uiStateBlob::version);

    for (std::size_t k = 0; k < globals.size(); ++k)
        out.put (normaliseGlobal (k, globals[k]));
    for (const auto& sound : sounds)
        out.put (sound);
    out.put (editBuffer);
    out.put (asFlag (soundEdited));

    for (const auto& slot : tracks)
    {
        out.putBlock (slot.block (TrackSlot::blockA));
        out.putBlock (slot.block (TrackSlot::blockB));
        out.put (asFlag (slot[TrackSlot::playsEditBuffer]));
        out.put (static_cast<uint8_t> (slot[TrackSlot::programChangeBank] & 3));
        out.put (asFlag (slot[TrackSlot::programTakesEffect]));
    }

    // A value the loader would refuse is written as its reset value, so that every saved blob loads.
    out.put (static_cast<uint8_t> (isCurrentTrack (currentTrack) ? currentTrack : 1));

    for (const auto& preset : presets)
        out.putPreset (preset);
    out.putPreset (presetBuffer);
    out.putPreset (presetBackup);

    out.put (static_cast<uint8_t> (isPresetNumber (currentPreset) ? currentPreset : 0));
    out.put (asFlag (presetEdited));
    out.put (effectProgram);
    out.put (effectParams);
    out.putTrackList (selectedTracks);

    // Only a count byte's worth of each list fits; what is left out regrows with its defaults.
    const auto pageCount = std::min (pagePositions.size(), uiStateBlob::maxCount);
    out.put (static_cast<uint8_t> (pageCount));
    out.put (std::span (pagePositions).first (pageCount));

    std::vector<std::pair<int, uint8_t>> entries;
    // Keys are stored in two bytes, high byte first, so 0x0123 becomes 0x01, 0x23. Entries with
    // keys outside that range are left out, and so are those beyond the count limit.
    for (const auto& [key, value] : entryPositions)
        if (key >= 0 && key <= 0xFFFF && entries.size() < uiStateBlob::maxCount)
            entries.emplace_back (key, value);
    out.put (static_cast<uint8_t> (entries.size()));
    for (const auto& [key, value] : entries)
    {
        out.put (static_cast<uint8_t> (key >> 8));
        out.put (static_cast<uint8_t> (key));
        out.put (value);
    }

    out.put (soundSubPage);
    out.put (trackSubPage);
    out.put (wavePageTable);
    out.put (soundLayer);
    out.put (drumRange);
    out.put (drumNote);
    for (const auto& entry : layerMemory)
        out.put (entry);
    out.put (soloMask);
    out.put (soloSavedBits);

    // Merges into a copy, with the extra value winning where both have the same key.
    auto allNamedValues = namedValues;
    for (const auto& [key, value] : extraNamedValues)
        allNamedValues.insert_or_assign (key, value);

    // An empty value reads as a missing one; a key that does not fit its length byte cannot be kept.
    std::vector<const std::pair<const std::string, std::vector<uint8_t>>*> named;
    // The list holds pointers into allNamedValues, which must stay unchanged until they have been
    // written. The list is built first because its count precedes the entries.
    for (const auto& entry : allNamedValues)
        if (! entry.second.empty() && entry.first.size() <= uiStateBlob::maxCount && named.size() < uiStateBlob::maxCount)
            named.push_back (&entry);
    out.put (static_cast<uint8_t> (named.size()));
    for (const auto* entry : named)
    {
        out.put (static_cast<uint8_t> (entry->first.size()));
        for (auto c : entry->first)
            out.put (static_cast<uint8_t> (c));
        // An overlong value is cut to the limit, whereas an overlong key drops its whole entry
        // above.
        const auto valueLength = std::min (entry->second.size(), uiStateBlob::maxCount);
        out.put (static_cast<uint8_t> (valueLength));
        out.put (std::span (entry->second).first (valueLength));
    }

    return blob;
}

bool UnitMemory::loadState (std::span<const uint8_t> blob)
{
    constexpr std::size_t headerSize = uiStateBlob::magic.size() + 1;
    // The size test comes first, because the two tests after it read the header bytes without
    // checking bounds. Only an exactly matching version is accepted.
    if (blob.size() < headerSize
        || ! std::equal (uiStateBlob::magic.begin(), uiStateBlob::magic.end(), blob.begin())
        || blob[uiStateBlob::magic.size()] != uiStateBlob::version)
        return false;

    // Parsed into a copy and committed whole, so a rejected blob leaves this memory as it was.
    // The ROM banks and note activity are not in the blob and carry over from the copy.
    // On the heap: the copy is some 60 KB and the unit thread's stack need not hold it.
    auto parsed = std::make_unique<UnitMemory> (*this);
    auto& fresh = *parsed;
    // Entry positions and named values are filled key by key, so without this the old entries
    // carried over by the copy would mix with the loaded ones.
    fresh.resetPageMemory();
    fresh.selectedTracks.clear();

    BlobReader in (blob, headerSize);

    for (std::size_t k = 0; k < fresh.globals.size(); ++k)
        fresh.globals[k] = normaliseGlobal (k, in.get());
    for (auto& sound : fresh.sounds)
        in.get (sound);
    in.get (fresh.editBuffer);
    fresh.soundEdited = in.getFlag() != 0;

    for (auto& slot : fresh.tracks)
    {
        in.getBlock (slot.bytes.data() + TrackSlot::blockA);
        in.getBlock (slot.bytes.data() + TrackSlot::blockB);
        slot[TrackSlot::playsEditBuffer] = in.getFlag();
        // Masked exactly as in saveState. Sound numbers need no such check, since soundAt maps any
        // number to a record.
        slot[TrackSlot::programChangeBank] = static_cast<uint8_t> (in.get() & 3);
        slot[TrackSlot::programTakesEffect] = in.getFlag();
        slot[TrackSlot::layering] = 1;
    }

    fresh.currentTrack = in.get();

    for (auto& preset : fresh.presets)
        in.getPreset (preset);
    in.getPreset (fresh.presetBuffer);
    in.getPreset (fresh.presetBackup);

    fresh.currentPreset = in.get();
    fresh.presetEdited = in.getFlag() != 0;
    fresh.effectProgram = in.get();
    in.get (fresh.effectParams);
    fresh.selectedTracks = in.getTrackList();
    fresh.pagePositions = in.getBytes();

    const int entryCount = in.get();
    for (int i = 0; i < entryCount; ++i)
    {
        // The high byte is read in its own statement, because two get() calls in one expression
        // could run in either order and swap the bytes.
        const int high = in.get();
        const int key = high * 256 + in.get();
        fresh.entryPositions[key] = in.get();
    }

    fresh.soundSubPage = in.get();
    fresh.trackSubPage = in.get();
    fresh.wavePageTable = in.get();
    fresh.soundLayer = in.get();
    fresh.drumRange = in.get();
    fresh.drumNote = in.get();
    for (auto& entry : fresh.layerMemory)
        in.get (entry);
    fresh.soloMask = in.get();
    fresh.soloSavedBits = in.get();

    const int namedCount = in.get();
    for (int i = 0; i < namedCount; ++i)
    {
        auto key = in.getString();
        auto value = in.getBytes();
        // Readers take element 0 of a named value they find; an empty one counts as missing.
        if (value.empty())
            fresh.namedValues.erase (key);
        else
            fresh.namedValues.insert_or_assign (std::move (key), std::move (value));
    }

    // One check at the end covers the whole parse: a short blob, a current track outside 1 to 8 or
    // an invalid preset number rejects everything. Bytes left over after the last field are
    // ignored.
    if (in.wasShort() || ! isCurrentTrack (fresh.currentTrack) || ! isPresetNumber (fresh.currentPreset))
        return false;

    *this = std::move (fresh);
    return true;
}

} // namespace zarquin::ui
