// Feeds random MIDI, GlobalRecords, sounds, polyphony changes and ROM bytes into a VoiceEngine
// while its control tick runs.
#include "engine/DecodedSound.h"
#include "engine/VoiceEngine.h"
#include "engine/WaveGenerator.h"
#include "fuzz/FuzzInput.h"
#include "support/VoiceRomFixture.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

using namespace zarquin;

namespace
{
    // Fixtures shared by every input, all derived by fixed rules so that a failing input behaves
    // the same when it is replayed.
    struct Base
    {
        Base() : memory (0x100000)
        {
            test::VoiceRomFixture f;
            // The 128 waves share eight descriptors, 100 to 107: wave 13 gets 105.
            for (int wave = 0; wave < 128; ++wave)
                f.writeWaveOffset (wave, 100 + (wave % 8));
            for (int n = 0; n < 8; ++n)
                f.writeDescriptor (100 + n, { static_cast<int16_t> (n * 10), 0x00100000u + (static_cast<uint32_t> (n) << 16) + 0x7F,
                                              0x00180000u + static_cast<uint32_t> (n), 0x00200000u + (static_cast<uint32_t> (n) << 18) });
            f.writeDefaults();
            image = f.rom.image();

            // A multiplicative hash gives noise-like but repeatable samples from bits 16 to 31 of
            // the product: i = 1 gives 0x9E37, which is -25033 as int16_t.
            for (std::size_t i = 0; i < memory.size(); ++i)
                memory[i] = static_cast<int16_t> ((i * 2654435761u) >> 16);

            // The two kinds alternate, so the choice of five neighbouring sounds per track below
            // can reach both.
            for (int s = 0; s < factorySoundCount; ++s)
                factory.sounds[static_cast<std::size_t> (s)] = decodeSound (s % 2 == 0 ? test::steadyLayerSound (s) : test::drumSound (s, 0, 127));
        }

        std::vector<uint8_t> image;
        std::vector<int16_t> memory;
        test::TestFactorySounds factory;
    };
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    // Built on the first call and kept for the process; const, so that no input leaves changes
    // behind for the next.
    static const Base base;

    // A copy for this input, since case 6 overwrites bytes in it.
    std::vector<uint8_t> image = base.image;
    WaveGenerator generator (base.memory);
    auto engine = std::make_unique<VoiceEngine> (RomReader (image), generator, base.factory, 32);
    std::array<DecodedSound, VoiceEngine::blockCount> sounds {};

    fuzz::FuzzInput in { data, size };

    // Start from a playable set-up so that short inputs already reach notes and voices.
    engine->applyGlobalRecord (test::defaultGlobalRecord (in.next() % 5));
    // Track 0 is left out and gets a sound only when case 3 picks it. Track 3 chooses from numbers
    // 15 to 19.
    for (int track = 1; track < VoiceEngine::blockCount; ++track)
        engine->setTrackSound (track, base.factory.factorySound (track * 5 + in.next() % 5));

    int operations = 0;
    // Only the byte that picks the operation is checked for; the cases read on without asking
    // again. The cap bounds the run time of long inputs.
    while (in.has (1) && operations++ < 4096)
    {
        switch (in.next() % 8)
        {
            case 0:
            case 1:
            {
                // A MIDI message of 0-3 bytes, data bytes unmasked.
                const std::size_t length = in.next() % 4;
                // Three bytes are taken whatever the length, so the length does not shift where
                // the next operation starts.
                uint8_t message[3] = { in.next(), in.next(), in.next() };
                engine->handleMidi (std::span<const uint8_t> (message, length));
                break;
            }
            case 2:
            {
                std::array<uint8_t, VoiceEngine::globalRecordSize> record {};
                for (auto& b : record)
                    b = in.next();
                engine->applyGlobalRecord (record);
                break;
            }
            case 3:
            {
                // A number not below blockCount sets no sound, but the record's bytes are still
                // consumed.
                const int track = in.next() % 20;
                SoundRecord record {};
                for (auto& b : record)
                    b = in.next();
                if (track < VoiceEngine::blockCount)
                {
                    sounds[static_cast<std::size_t> (track)] = decodeSound (record);
                    engine->setTrackSound (track, &sounds[static_cast<std::size_t> (track)]);
                }
                break;
            }
            case 4:
                // The cast lets zero and negative limits through: 0xFF asks for -1.
                engine->setPolyphony (static_cast<int8_t> (in.next()));
                break;
            case 5:
                engine->releaseAll();
                break;
            case 6:
            {
                // A hostile ROM byte anywhere in the image.
                const std::size_t offset = ((static_cast<std::size_t> (in.next()) << 16) | (static_cast<std::size_t> (in.next()) << 8) | in.next()) % image.size();
                image[offset] = in.next();
                break;
            }
            default:
            {
                // One to 64 ticks; with the tick after the switch, a byte of 2 runs four in all.
                const int ticks = 1 + in.next() % 64;
                for (int i = 0; i < ticks; ++i)
                {
                    engine->controlTick();
                    engine->advanceTickCounter();
                    if (engine->hasDeferredEvents())
                        engine->runDeferredEvents();
                }
                break;
            }
        }

        // Each operation is followed by a tick, so the engine works on its effect before the next
        // one arrives.
        engine->controlTick();
        engine->advanceTickCounter();
        if (engine->hasDeferredEvents())
            engine->runDeferredEvents();

        // A few samples keep the generator honest about the registers the engine wrote.
        int32_t sum[2] = { 0, 0 };
        // The mix is thrown away; the rendering is done for the memory reads and arithmetic it
        // exercises.
        for (int v = 0; v < generator.activeVoiceCount; ++v)
            if (generator.slots[static_cast<std::size_t> (v)].isRendered())
                generator.renderVoice (generator.slots[static_cast<std::size_t> (v)], sum);
    }
    return 0;
}
