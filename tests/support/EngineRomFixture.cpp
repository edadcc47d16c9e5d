#include "support/EngineRomFixture.h"

namespace zarquin::test
{

namespace
{
    // The effects' 256-entry value table runs on from the LFO rate table into the pan table, the level
    // curve and the velocity curves; there the voice tables keep their simple values.
    constexpr uint32_t voiceByteTablesBegin = voiceRom::panTableAddress;
    constexpr uint32_t voiceByteTablesEnd = voiceRom::velocityCurvesAddress + 4 * 128;

    bool isVoiceByteTable (uint32_t address) { return address >= voiceByteTablesBegin && address < voiceByteTablesEnd; }
}

EngineRomFixture::EngineRomFixture()
{
    const EffectsProcessorRomFixture effects;
    const auto& image = effects.rom.image();
    for (std::size_t offset = 0; offset < image.size(); ++offset)
    {
        const auto address = static_cast<uint32_t> (romBaseAddress + offset);
        if (effects.rom.isWritten (address) && ! isVoiceByteTable (address))
            voice.rom.write8 (address, image[offset]);
    }
}

std::unique_ptr<SoundEngine> EngineRomFixture::makeEngine() const
{
    return std::make_unique<SoundEngine> (voice.rom.image(), firstWaveRom.image(), secondWaveRom.image());
}

} // namespace zarquin::test
