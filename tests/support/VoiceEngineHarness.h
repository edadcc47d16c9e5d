#pragma once

#include "engine/VoiceEngine.h"
#include "engine/WaveGenerator.h"
#include "support/SyntheticRom.h"
#include "support/VoiceRomFixture.h"

#include <array>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace zarquin::test
{

/**
    A VoiceEngine over a VoiceRomFixture, a sample memory and a WaveGenerator,
    driven the way the engine core drives it. ROM bytes may still be written
    after construction (the image does not move); wave ROM samples take effect
    with loadWaveRom().
*/
struct VoiceEngineHarness
{
    explicit VoiceEngineHarness (int polyphony = 32)
        : memory (0x100000, 0), generator (memory), engine (fixture.reader(), generator, factory, polyphony)
    {
    }

    /** Copies the first wave ROM into sample memory words 0..0x7FFFF (each byte the high byte of a word). */
    void loadWaveRom()
    {
        const auto& bytes = waveRom.image();
        for (std::size_t i = 0; i < bytes.size() && i < memory.size(); ++i)
            memory[i] = static_cast<int16_t> (static_cast<uint16_t> (bytes[i] << 8));
    }

    void setTrackSound (int track, const SoundRecord& record)
    {
        trackSounds[static_cast<std::size_t> (track)] = decodeSound (record);
        engine.setTrackSound (track, &trackSounds[static_cast<std::size_t> (track)]);
    }

    void applyGlobal (const std::array<uint8_t, VoiceEngine::globalRecordSize>& record) { engine.applyGlobalRecord (record); }

    /** Applies the default GlobalRecord of a MIDI mode with some bytes changed, each as { byte index, value }. */
    void applyGlobalWith (std::initializer_list<std::pair<std::size_t, int>> changes, int midiMode = 2)
    {
        auto record = defaultGlobalRecord (midiMode);
        for (const auto& [index, value] : changes)
            record[index] = static_cast<uint8_t> (value);
        applyGlobal (record);
    }

    void midi (std::initializer_list<uint8_t> bytes)
    {
        const std::vector<uint8_t> message (bytes);
        engine.handleMidi (message);
    }

    /** One control tick as the engine core runs it. */
    void tick()
    {
        engine.controlTick();
        engine.advanceTickCounter();
        if (engine.hasDeferredEvents())
            engine.runDeferredEvents();
    }

    void ticks (int n)
    {
        for (int i = 0; i < n; ++i)
            tick();
    }

    /** Renders engine samples (left channel of pair 1) with control ticks every 29 or 30 samples. */
    std::vector<int32_t> render (int count)
    {
        std::vector<int32_t> out;
        out.reserve (static_cast<std::size_t> (count));
        for (int n = 0; n < count; ++n)
        {
            if (--samplesLeft <= 0)
            {
                accumulator += 29761.904761904763;
                samplesLeft = static_cast<int32_t> (accumulator * 0.001);
                accumulator -= samplesLeft * 1000.0;
                tick();
            }
            std::array<std::array<int32_t, 2>, 4> sums {};
            for (int v = 0; v < generator.activeVoiceCount; ++v)
            {
                auto& slot = generator.slots[static_cast<std::size_t> (v)];
                if (slot.isRendered())
                    generator.renderVoice (slot, sums[slot.outputPair & 3].data());
            }
            out.push_back (sums[1][0]);
        }
        return out;
    }

    const VoiceRegisters& slot (int v) const { return generator.slots[static_cast<std::size_t> (v)]; }

    VoiceRomFixture fixture;
    SyntheticWaveRom waveRom;
    std::vector<int16_t> memory;
    TestFactorySounds factory;
    WaveGenerator generator;
    VoiceEngine engine;
    std::array<DecodedSound, VoiceEngine::blockCount> trackSounds {};

    int32_t samplesLeft = 0;
    double accumulator = 0.0;
};

/** The looping one-zone wave that makeDistinctTableHarness sets up. */
constexpr int distinctTableWave = 10;

/**
    A harness over the fixture's distinct tables (VoiceRomFixture::writeDistinctTables)
    with wave 10 as one zone over every note, looping forward, and a default
    GlobalRecord in the given MIDI mode (2: track t on channel t - 1).
    Write any ROM entry a test needs to differ before calling it.
*/
inline std::unique_ptr<VoiceEngineHarness> makeDistinctTableHarness (int polyphony = 1, int midiMode = 2,
                                                                     VoiceRomFixture::Overrides overrides = {})
{
    auto h = std::make_unique<VoiceEngineHarness> (polyphony);
    if (overrides)
        overrides (h->fixture);
    h->fixture.writeWaveOffset (distinctTableWave, 100);
    h->fixture.writeDescriptor (100, { 0, 0x0010007F, 0x00180003, 0x0020007F });
    h->fixture.writeWaveFlags (3, voiceRom::waveFlagLoop);
    h->fixture.writeDistinctTables();
    h->applyGlobal (defaultGlobalRecord (midiMode));
    return h;
}

} // namespace zarquin::test
