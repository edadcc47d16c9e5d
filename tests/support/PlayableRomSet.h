#pragma once

#include "support/EngineRomFixture.h"
#include "support/SyntheticRomSet.h"
#include "support/VoiceRomFixture.h"

#include <cstdint>
#include <filesystem>
#include <iterator>

namespace zarquin::test
{

/**
    A ROM set that makes sound: the program ROM holds the voice and effect tables of
    EngineRomFixture, wave 10 is a looping sine of 1024 words at the start of the first wave
    ROM, and factory sound 0 (which the unit's factory memory puts on track 1) plays it on one
    layer; factory sound 1 plays it an octave higher.

    The eighteen global settings have descriptors with distinct identifiers and a default table,
    so that a factory start gives what a user meets: MIDI mode 0 on base channel 1, controllers,
    pitch bend and program changes passed to the tracks, a bend range of two semitones.

    Installs itself, with its checksum file, the way a user installs a set.
*/
struct PlayableRomSet
{
    static constexpr int sineWave = 10;
    static constexpr int sinePeriod = 1024;

    /** Factory sound 1: the sine, tuned up by a coarse tune of +12 semitones. */
    static constexpr int octaveUpSound = 1;

    /** The globals of a factory start: controllers on (3), program changes on (4), bend range 2 (12). */
    static constexpr uint8_t controllersOn = 1, programChangesOn = 1, bendRange = 2;

    EngineRomFixture rom;
    SyntheticRomSet set;

    PlayableRomSet()
    {
        auto& v = rom.voice;
        v.writeWaveOffset (sineWave, 100);
        v.writeDescriptor (100, { 0, 0x0000007F, 0x00000003, 65536u << 9 });
        v.writeWaveFlags (3, voiceRom::waveFlagLoop);
        v.rom.writeFactorySound (0, steadyLayerSound (sineWave));
        auto octaveUp = steadyLayerSound (sineWave);
        layerBlock (octaveUp, 0)[layerByte::coarseTune] = 12;
        v.rom.writeFactorySound (octaveUpSound, octaveUp);
        writeFactoryGlobals (v.rom);
        rom.finish();
        rom.firstWaveRom.writeSine (0, 65536 + 16, sinePeriod);

        set.programImage = v.rom.image();
        set.files[0] = v.rom.upperHalf();
        set.files[1] = v.rom.lowerHalf();
        set.files[2] = rom.firstWaveRom.image();
        set.files[3] = rom.secondWaveRom.image();
    }

    /**
        The descriptor of global k (at 0xC06DFA + 8 k) gets the identifier 0x0200 + 2 k and limits
        0..127; the default table (19 entries at 0xC08084) gives the settings above and names
        no descriptor in its other entries.
    */
    static void writeFactoryGlobals (SyntheticProgramRom& program)
    {
        const auto identifier = [] (int k) { return static_cast<uint16_t> (0x0200 + 2 * k); };

        for (int k = 0; k < 18; ++k)
        {
            const auto descriptor = 0xC06DFAu + 8u * static_cast<uint32_t> (k);
            program.write16 (descriptor, identifier (k));
            program.write8 (descriptor + 2, 0);
            program.write8 (descriptor + 3, 0x7F);
        }

        struct Entry { int global; uint8_t value; };
        const Entry entries[] = { { 0, 0 }, { 1, 0 }, { 3, controllersOn }, { 4, programChangesOn }, { 12, bendRange } };

        for (int e = 0; e < 19; ++e)
        {
            const auto entry = 0xC08084u + 4u * static_cast<uint32_t> (e);
            const bool used = e < static_cast<int> (std::size (entries));
            program.write16 (entry, used ? identifier (entries[e].global) : static_cast<uint16_t> (0x7F00 + e));
            program.write8 (entry + 2, 0);
            program.write8 (entry + 3, used ? entries[e].value : 0);
        }
    }

    /** Writes the checksum file and the four files into the instrument's folder under a home's application data. */
    void install (const std::filesystem::path& applicationData) const
    {
        const auto instrumentFolder = applicationData / "Pellwick" / "Corvane";
        set.writeChecksumFile (instrumentFolder);
        set.writeCanonicalFiles (instrumentFolder / "roms");
    }
};

} // namespace zarquin::test
