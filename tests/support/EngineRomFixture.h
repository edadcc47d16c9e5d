#pragma once

#include "engine/SoundEngine.h"
#include "support/EffectsProcessorRomFixture.h"
#include "support/SyntheticRom.h"
#include "support/VoiceRomFixture.h"

#include <memory>

namespace zarquin::test
{

/**
    One program ROM that holds both the voice engine's tables (VoiceRomFixture)
    and the effects processor's (EffectsProcessorRomFixture), and the two wave
    ROMs: what a whole SoundEngine needs.

    The effect tables are copied in at construction, except where the effects'
    value table runs into the voice engine's pan, level and velocity tables:
    those keep the voice fixture's values. Write the voice entries and
    factory sounds a test needs into voice.rom, then call finish() to fill the
    remaining voice table bytes before building engines. The builder refuses
    conflicting writes, so the two fixtures cannot silently overwrite each other.
*/
class EngineRomFixture
{
public:
    EngineRomFixture();

    /** Fills every voice table byte still unwritten. */
    void finish() { voice.writeDefaults(); }

    /** A new engine over the images; the fixture must outlive it. */
    std::unique_ptr<SoundEngine> makeEngine() const;

    VoiceRomFixture voice;
    SyntheticWaveRom firstWaveRom;
    SyntheticWaveRom secondWaveRom;
};

} // namespace zarquin::test
