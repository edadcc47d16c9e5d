// Random program and wave ROM images, then a random stream of track records,
// global records, MIDI, polyphony changes and renders through the sound engine.

#include "engine/SoundEngine.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstdlib>
#include <vector>

using namespace zarquin;

namespace
{
    // Image regions worth filling: the factory sounds (sound 0's effect is installed at once), the voice
    // tables, the effect tables, the wave descriptors and offsets.
    struct Region { std::size_t offset; std::size_t length; };
    // The second and third regions overlap: 0x843E plus 0x1D60 ends at 0xA19E, past the third's
    // start at 0x9F96. Regions are written in list order, so bytes drawn for the third replace the
    // second's there.
    constexpr Region regions[] = {
        { 0x134, 0x200 },
        { 0x843E, 0x1D60 },
        { 0x9F96, 0xC00 },
        { 0x1B6C0, 0x560 },
        { 0x1C480, 0x200 },
        { 0x1D7EA, 0x200 },
    };

    // ConsumeBytes returns fewer than n bytes once the input runs low, so the rest of the record
    // stays zero.
    template <std::size_t n>
    std::array<uint8_t, n> bytesFrom (FuzzedDataProvider& input)
    {
        std::array<uint8_t, n> bytes {};
        const auto taken = input.ConsumeBytes<uint8_t> (n);
        std::copy (taken.begin(), taken.end(), bytes.begin());
        return bytes;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    // Integers and bools are taken from the back of the data and byte runs from the front, so
    // adding or reordering a draw changes what a saved input means.
    FuzzedDataProvider input (data, size);

    std::vector<uint8_t> program (input.ConsumeBool() ? programRomSize : input.ConsumeIntegralInRange<std::size_t> (0, programRomSize), 0);
    for (const auto& region : regions)
    {
        const auto bytes = input.ConsumeBytes<uint8_t> (input.ConsumeIntegralInRange<std::size_t> (0, region.length));
        // The image may be shorter than a region's offset. A 0x200-byte image takes at most 0xCC
        // bytes of the first region and none of the others.
        for (std::size_t i = 0; i < bytes.size() && region.offset + i < program.size(); ++i)
            program[region.offset + i] = bytes[i];
    }
    const auto firstWave = input.ConsumeBytes<uint8_t> (input.ConsumeIntegralInRange<std::size_t> (0, 4096));
    // Lengths reach 16 bytes past the full wave ROM size, so short, exact and oversized images all
    // occur.
    const std::vector<uint8_t> secondWave (input.ConsumeIntegralInRange<std::size_t> (0, SampleMemory::waveRomSize + 16), 0x7F);

    SoundEngine engine (program, firstWave, secondWave);
    std::vector<float> left (2048), right (2048);

    for (int step = 0; step < 64 && input.remaining_bytes() > 0; ++step)
    {
        switch (input.ConsumeIntegralInRange (0, 5))
        {
            case 0:
            {
                // Half the draws stay close to small track numbers, where records are more likely
                // to take effect; the rest may be any int.
                const int track = input.ConsumeBool() ? input.ConsumeIntegralInRange (-2, 18) : input.ConsumeIntegral<int>();
                const int location = input.ConsumeBool() ? input.ConsumeIntegralInRange (-2, 300) : input.ConsumeIntegral<int>();
                engine.applyTrackRecord (track, location, bytesFrom<soundRecordSize> (input));
                break;
            }
            case 1:
                engine.applyGlobalRecord (bytesFrom<VoiceEngine::globalRecordSize> (input));
                break;
            case 2:
            {
                // Lengths of 0 to 3 give empty and incomplete messages as well as whole ones.
                const auto message = input.ConsumeBytes<uint8_t> (input.ConsumeIntegralInRange (0, 3));
                engine.voiceEngine().handleMidi (message);
                break;
            }
            case 3:
                engine.voiceEngine().setPolyphony (input.ConsumeIntegralInRange (-1, 130));
                break;
            case 4:
                engine.controllers[input.ConsumeIntegralInRange<std::size_t> (0, 8)] = input.ConsumeIntegral<uint8_t>();
                break;
            default:
            {
                // The upper bound equals the length of left and right and must not exceed it. A
                // count of -1 or 0 still reaches render, but then no samples are checked.
                const int count = input.ConsumeIntegralInRange (-1, 2048);
                engine.render (left.data(), right.data(), count);
                for (int i = 0; i < count; ++i)
                    if (! std::isfinite (left[static_cast<std::size_t> (i)]) || std::abs (right[static_cast<std::size_t> (i)]) > 1.0f)
                        std::abort();
                break;
            }
        }
    }
    return 0;
}
