#pragma once

#include "engine/RomReader.h"
#include "engine/SoundRecord.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

namespace zarquin::ui
{

/** Unit addresses of the ROM tables the unit memory reads. */
constexpr uint32_t romSoundBank1Address = 0xC00134;        ///< 80 sounds, 40 per interleave half
constexpr uint32_t romSoundBank2Address = 0xC040F4;        ///< 20 sounds, 10 per interleave half
constexpr uint32_t globalDescriptorsAddress = 0xC06DFA;    ///< descriptor of global byte k at + 8 k
constexpr uint32_t globalDefaultTableAddress = 0xC08084;   ///< 19 entries of 4 bytes
constexpr uint32_t defaultPresetNameAddress = 0xC06DBA;    ///< 16 characters
constexpr uint32_t defaultLayerBlockAddress = 0xC1BD5F;    ///< 59 bytes, one layer
constexpr uint32_t defaultSoundTailAddress = 0xC1BD28;     ///< 27 bytes, record bytes 177-203
constexpr uint32_t defaultDrumMapAddress = 0xC1BD9A;       ///< 170 bytes, record bytes 0-169
constexpr uint32_t defaultDrumTailAddress = 0xC1BD44;      ///< 27 bytes, record bytes 177-203
constexpr uint32_t defaultEffectAddress = 0xC1D8E2;        ///< 10 parameters at + 16 x program

constexpr int globalCount = 18;
constexpr int globalDefaultEntryCount = 19;
constexpr int ramSoundCount = 80;
constexpr int romBank1SoundCount = 80;
constexpr int romBank2SoundCount = 20;
constexpr int trackSlotsInMemory = 17;      ///< slot 0 global, 1..16 the tracks
constexpr int presetCount = 80;
constexpr int presetTrackCount = 8;
constexpr int effectParameterCount = 10;

/**
    Byte positions within `UnitMemory::globals`. Value settings are taken whole, switch settings
    are 0 or 1; the bytes without a name here are only edited, saved and restored.
*/
namespace globalSetting
{
    constexpr std::size_t baseChannel = 0;                  ///< MIDI base channel 0..15, also the SysEx channel
    constexpr std::size_t midiMode = 1;                     ///< 0..4
    constexpr std::size_t resetController = 2;              ///< the controller number that track sends reset to 0
    constexpr std::size_t controllersToTracks = 3;          ///< switch: controllers and pitch bend go to the tracks
    constexpr std::size_t programChangesToTracks = 4;       ///< switch: program changes go to the tracks
    constexpr std::size_t programChangesLoadPresets = 5;    ///< switch: incoming program changes 0..79 load presets
    constexpr std::size_t sysExReception = 6;               ///< switch
    constexpr std::size_t layeringRespectsEnable = 8;       ///< switch: layering respects the track enable flags
    constexpr std::size_t masterFineTune = 11;              ///< signed
    constexpr std::size_t bendRange = 12;                   ///< pitch-bend range in semitones
    constexpr std::size_t forwardToTracks = 16;             ///< switch: incoming channel messages go on to the selected tracks
    constexpr std::size_t releaseOnAllNotesOff = 17;        ///< switch: controller 123 on the base channel releases the held notes
}

/** The 16 bytes of one track block (block A or B of a slot, or a preset's track). */
using TrackBlockBytes = std::array<uint8_t, 16>;

/** Byte positions within a `TrackBlockBytes`. */
namespace trackBlock
{
    constexpr std::size_t bank = 0;             ///< 1 = ROM bank 1, other values = RAM sounds
    constexpr std::size_t soundNumber = 1;      ///< 0..99; 80..99 are ROM bank 2
    constexpr std::size_t bankSelect = 2;       ///< sent as controller 32
    constexpr std::size_t volume = 3;           ///< controller 7
    constexpr std::size_t pan = 4;              ///< 128 = each layer's own pan
    constexpr std::size_t controller71 = 5;
    constexpr std::size_t controller72 = 6;     ///< bit 7 set: controller 18 instead
    constexpr std::size_t sustain = 7;          ///< 0 or 1
    constexpr std::size_t program = 8;          ///< sent as program change
    constexpr std::size_t output = 9;           ///< 0..4
    constexpr std::size_t state = 10;           ///< 0..3
    constexpr std::size_t pressureMode = 11;    ///< 0..3
    constexpr std::size_t channel = 12;         ///< 0..15
    constexpr std::size_t lowKey = 13;
    constexpr std::size_t highKey = 14;
    constexpr std::size_t transpose = 15;       ///< signed semitones
}

/**
    The settings of one track (or of the global slot 0): 36 bytes.

    Bytes 0-15 are block A (the settings as stored in or loaded from a preset),
    16-31 block B (the settings in effect), both of the `trackBlock` layout;
    then four flag bytes. Modes address the bytes by number, so the slot is
    indexable like an array.
*/
struct TrackSlot
{
    static constexpr std::size_t size = 36;
    static constexpr std::size_t blockA = 0;
    static constexpr std::size_t blockB = 16;
    static constexpr std::size_t playsEditBuffer = 32;     ///< bool
    static constexpr std::size_t programChangeBank = 33;   ///< 0..3
    static constexpr std::size_t programTakesEffect = 34;  ///< bool
    static constexpr std::size_t layering = 35;            ///< bool; not saved

    std::array<uint8_t, size> bytes {};

    uint8_t& operator[] (std::size_t i) noexcept { return bytes[i]; }
    uint8_t operator[] (std::size_t i) const noexcept { return bytes[i]; }

    /** Track states 2 and 3 play no notes (so do not take part in layering); the state of block A counts. */
    bool playsNotes() const noexcept { return bytes[blockA + trackBlock::state] < 2; }

    /** Only track states 0 and 2 send or forward MIDI. */
    bool sendsMidi() const noexcept
    {
        const auto state = bytes[blockA + trackBlock::state];
        return state == 0 || state == 2;
    }

    /** Copies of and writes to the two 16-byte blocks. */
    TrackBlockBytes block (std::size_t blockStart) const noexcept;
    void setBlock (std::size_t blockStart, const TrackBlockBytes& block) noexcept;

    bool operator== (const TrackSlot&) const = default;
};

/** One preset: a name, the blocks of tracks 1..8, the tracks that play together, and an effect. */
struct PresetRecord
{
    std::string name;                           ///< 16 characters (NUL allowed)
    std::array<TrackBlockBytes, presetTrackCount> blocks {};
    std::vector<uint8_t> selectedTracks;
    uint8_t effectProgram = 0;
    std::array<uint8_t, effectParameterCount> effectParams {};

    bool operator== (const PresetRecord&) const = default;
};

/**
    The unit's memory as the unit controller keeps it: global settings, the 80
    RAM sounds and the edit buffer, 17 track slots, 80 presets with the live
    preset and its backup, the current effect, the selected tracks, the edit
    modes' page memory and named values, and copies of the two ROM sound banks.

    The modes edit the fields directly. It reads the program ROM only through
    a bounded reader, so any image (short, empty or hostile) is safe; the image
    must outlive the memory. Copyable, so a state can be parsed into a copy and
    committed whole.
*/
class UnitMemory
{
public:
    /** Reads the ROM sound banks, then resets everything to the factory state. */
    explicit UnitMemory (std::span<const uint8_t> programRom);

    //==============================================================================
    RomReader programRom;

    std::array<uint8_t, globalCount> globals {};
    std::array<SoundRecord, ramSoundCount> sounds {};
    SoundRecord editBuffer {};
    bool soundEdited = false;                   ///< the current track plays the edit buffer
    std::array<TrackSlot, trackSlotsInMemory> tracks {};
    int32_t currentTrack = 1;                   ///< 1..8

    std::array<PresetRecord, presetCount> presets {};
    PresetRecord presetBuffer;                  ///< the live preset
    PresetRecord presetBackup;                  ///< the other version, kept for compare
    int32_t currentPreset = 0;                  ///< 0..79
    bool presetEdited = false;

    uint8_t effectProgram = 0;
    std::array<uint8_t, effectParameterCount> effectParams {};
    std::vector<uint8_t> selectedTracks { 1 };  ///< track numbers 1..16

    // Page memory of the edit modes.
    std::vector<uint8_t> pagePositions;         ///< current page per ROM page table
    std::map<int, uint8_t> entryPositions;      ///< selected entry per page record offset (0..65535)
    uint8_t soundSubPage = 0;
    uint8_t trackSubPage = 0;
    uint8_t wavePageTable = 255;                ///< 255 = none
    uint8_t soundLayer = 0;
    uint8_t drumRange = 1;
    uint8_t drumNote = 21;
    std::array<std::array<uint8_t, 5>, 3> layerMemory {};
    uint8_t soloMask = 0;
    uint8_t soloSavedBits = 0;
    std::map<std::string, std::vector<uint8_t>> namedValues;

    std::array<uint8_t, 9> noteActivity {};     ///< per slot 0..8; not saved

    std::array<SoundRecord, romBank1SoundCount> romBank1 {};
    std::array<SoundRecord, romBank2SoundCount> romBank2 {};

    //==============================================================================
    /** Sets globals, sounds, slots, presets, effect, selection and page memory to the factory state. */
    void resetToDefaults();

    /** Replaces all 80 presets with the ROM's default preset, and the live preset with preset 0. */
    void makeDefaultPresets();

    /**
        The sound at a location: numbers 0..79 are ROM bank 1 when bank is 1,
        else the RAM sounds; any other number is ROM bank 2, cyclically.
    */
    SoundRecord& soundAt (int bank, int number) noexcept;
    const SoundRecord& soundAt (int bank, int number) const noexcept;

    /** The slot of the current track; a current track outside 1..16 counts as the nearest of them. */
    TrackSlot& currentSlot() noexcept;
    const TrackSlot& currentSlot() const noexcept;

    /** The edit buffer when the slot's byte 32 is set, else the sound of its block B. Slot clamped to 0..16. */
    SoundRecord& soundForTrack (int slot) noexcept;
    const SoundRecord& soundForTrack (int slot) const noexcept;

    /**
        Sound i of a ROM bank kept as 16-bit words: sounds below `half` in the
        even bytes, the others in the odd bytes, 408 image bytes apart.
    */
    SoundRecord readRomSound (uint32_t bankAddress, int i, int half) const noexcept;

    /** The default layered sound from the ROM, its name ending in "00". */
    SoundRecord defaultSound() const noexcept;

    /** Fills bytes 0..169 and 177..203 of a sound with the ROM's default drum sound; 170..176 stay. */
    void defaultDrumSound (SoundRecord& sound) const noexcept;

    /** The program followed by its 10 default parameters from the ROM. */
    std::array<uint8_t, 1 + effectParameterCount> defaultEffect (int program) const noexcept;

    //==============================================================================
    /** The unit-UI state blob of everything but the ROM banks and the note activity. */
    std::vector<uint8_t> saveState() const;

    /** The blob with further named values, which replace any of the same name. */
    std::vector<uint8_t> saveState (const std::map<std::string, std::vector<uint8_t>>& extraNamedValues) const;

    /**
        Takes a state blob; true when it was taken. A blob that is short, has a
        wrong header or holds an index that cannot be valid is rejected and the
        memory is left unchanged.
    */
    bool loadState (std::span<const uint8_t> blob);

    //==============================================================================
    /** The 16 characters of a sound's name. */
    static std::string soundName (const SoundRecord& sound);

    /** Character i (0..15) of a sound's name; 0 for any other i. */
    static uint8_t soundNameChar (const SoundRecord& sound, int i) noexcept;

    /** Replaces the 7 bits of character i (0..15), keeping every other bit; other i do nothing. */
    static void setSoundNameChar (SoundRecord& sound, int i, uint8_t c) noexcept;

    /** Whether global byte k is a switch (0 or 1) rather than a value taken whole. */
    static bool isSwitchGlobal (int k) noexcept;

    /** The 16-bit identifier (the raw first two bytes) of the ROM descriptor of global byte k. */
    uint16_t globalDescriptorId (int k) const noexcept;

    /** The global slot and tracks 1..8 (slots 0..8) take part in layering exactly when they play notes. */
    void updateLayering() noexcept;

    /** The MIDI mode gives each track its own channel: modes 2 and 4 and above. */
    bool perTrackChannels() const noexcept;

    /** The MIDI mode gives the tracks their own states: modes 2 and 4. */
    bool tracksHaveStates() const noexcept;

private:
    void resetPageMemory();
};

/** Layout of the unit-UI state blob: fixed positions and sizes. */
namespace uiStateBlob
{
    constexpr std::array<uint8_t, 5> magic { 'Z', 'Q', 'N', 'U', 'I' };
    constexpr uint8_t version = 2;
    constexpr std::size_t maxCount = 255;           ///< counts and lengths are one byte
}

} // namespace zarquin::ui
