#pragma once

#include "support/EngineRomFixture.h"
#include "support/SyntheticRomSet.h"
#include "support/VoiceRomFixture.h"

#include <filesystem>

namespace zarquin::test
{

/**
    A ROM set that makes sound: the program ROM holds the voice and effect tables of
    EngineRomFixture, wave 10 is a looping sine of 1024 words at the start of the first wave
    ROM, and factory sound 0 (which the unit's factory memory puts on track 1) plays it on one
    layer. Installs itself, with its checksum file, the way a user installs a set.
*/
struct PlayableRomSet
{
    static constexpr int sineWave = 10;
    static constexpr int sinePeriod = 1024;

    EngineRomFixture rom;
    SyntheticRomSet set;

    PlayableRomSet()
    {
        auto& v = rom.voice;
        v.writeWaveOffset (sineWave, 100);
        v.writeDescriptor (100, { 0, 0x0000007F, 0x00000003, 65536u << 9 });
        v.writeWaveFlags (3, voiceRom::waveFlagLoop);
        v.rom.writeFactorySound (0, steadyLayerSound (sineWave));
        rom.finish();
        rom.firstWaveRom.writeSine (0, 65536 + 16, sinePeriod);

        set.programImage = v.rom.image();
        set.files[0] = v.rom.upperHalf();
        set.files[1] = v.rom.lowerHalf();
        set.files[2] = rom.firstWaveRom.image();
        set.files[3] = rom.secondWaveRom.image();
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
