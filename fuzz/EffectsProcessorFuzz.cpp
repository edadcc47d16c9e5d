// Random effect ROM tables, register scripts, effect numbers and parameters
// through the effects processor and its DSP.

#include "engine/EffectsProcessor.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <vector>

using namespace zarquin;

namespace
{
    // The offset counts from the start of the image, so entries known by address have
    // romBaseAddress subtracted.
    struct Region { uint64_t offset; std::size_t length; };

    // The tables the processor reads, each filled from the input.
    constexpr Region regions[] = {
        { effectRom::valueTableOffset, 512 },
        { effectRom::levelTableOffset, 256 },
        { effectRom::pairTableOffset, 256 },
        { effectRom::sourceTableOffset, 32 },
        { 112334, 160 },                               // the five register maps
        { 0xC1BAF4 - romBaseAddress, 0x100 },          // family blocks
        { effectRom::effectTypesOffset - 1, 16 * 16 }, // effect records
        { effectRom::delayTableAOffset, 264 },
        { 0x1E000, 0x600 },                            // scripts
        { 0x1F000, 0x40 },                             // modulation ids and handlers
        { 0x1FF00, 0x100 },                            // the image end
    };

    // Stores the most significant byte first. It does no bounds check, so it is called only once
    // the image is known to have its full size.
    void writeLong (std::vector<uint8_t>& image, uint64_t offset, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            image[offset + static_cast<uint64_t> (i)] = static_cast<uint8_t> (value >> (24 - 8 * i));
    }

    // Parameters left over when the input runs out become zero.
    EffectParameters parametersFrom (FuzzedDataProvider& input)
    {
        EffectParameters p {};
        for (auto& b : p)
            b = input.ConsumeIntegral<uint8_t>();
        return p;
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input (data, size);

    // About half the inputs get a full-size image; the others may have any length down to empty,
    // which exercises reads past the end of the ROM.
    std::vector<uint8_t> image (input.ConsumeBool() ? programRomSize : input.ConsumeIntegralInRange<std::size_t> (0, programRomSize), 0);
    for (const auto& region : regions)
    {
        // May return fewer bytes than asked for near the end of the input, and the loop below also
        // drops whatever falls beyond a short image. Unfilled bytes stay zero.
        const auto bytes = input.ConsumeBytes<uint8_t> (region.length);
        for (std::size_t i = 0; i < bytes.size() && region.offset + i < image.size(); ++i)
            image[region.offset + i] = bytes[i];
    }

    // Point most scripts and families into the filled regions, some anywhere.
    if (image.size() == programRomSize)
    {
        for (int type = 0; type < 11; ++type)
        {
            // The range includes 0x600 itself, so a script may also begin just after the filled
            // bytes. The other branch allows any 32-bit pointer.
            const auto pointer = input.ConsumeBool() ? 0xC1E000 + input.ConsumeIntegralInRange<uint32_t> (0, 0x600)
                                                     : input.ConsumeIntegral<uint32_t>();
            writeLong (image, effectRom::scriptPointersAddress - romBaseAddress + 4 * static_cast<uint64_t> (type), pointer);
        }
        // Zero entries have no block to patch. For the rest, the two leading longs are redirected
        // together or left as the region fill set them.
        for (const uint32_t block : effectRom::familyBlocks)
            if (block != 0 && input.ConsumeBool())
            {
                writeLong (image, block - romBaseAddress, 0xC1F000 + input.ConsumeIntegralInRange<uint32_t> (0, 0x20));
                writeLong (image, block - romBaseAddress + 4, 0xC1F000 + input.ConsumeIntegralInRange<uint32_t> (0, 0x20));
            }
    }

    EffectsProcessor processor (image);
    processor.installInitialProgram (input.ConsumeIntegralInRange<int32_t> (0, 31), parametersFrom (input));

    // Taken after the initial program is installed, so the first settings change is compared with
    // the state the processor really has.
    uint8_t lastEffect = static_cast<uint8_t> (processor.currentEffect());
    EffectParameters lastParameters = processor.currentParameters();
    int64_t ticks = 0;
    // One budget shared by all runs of an input, which bounds the DSP work however many runs are
    // requested.
    int samplesLeft = 40000;

    // A tick falls every 30 samples, the level ramp every 4 ticks (120 samples) and the
    // controllers every 12 (360 samples). The sample index restarts with each call but ticks
    // carries over, so four one-sample runs are enough to reach a ramp tick.
    auto runSamples = [&] (int count)
    {
        std::array<uint8_t, 10> controllers {};
        for (int i = 0; i < count && samplesLeft > 0; ++i, --samplesLeft)
        {
            if (i % 30 == 0)
            {
                ++ticks;
                if (ticks % 4 == 0)
                    processor.levelRampTick();
                if (ticks % 12 == 0)
                {
                    for (auto& c : controllers)
                        c = input.ConsumeIntegral<uint8_t>();
                    processor.updateRealtimeControls (controllers);
                }
            }

            int16_t inputs[6];
            // Uses twelve input bytes per sample. When they run out the run goes on to its
            // requested count with zero inputs.
            for (auto& x : inputs)
                x = static_cast<int16_t> (input.ConsumeIntegral<uint16_t>());
            int16_t outputs[2];
            // Events are handled before the sample, so register changes they make can already
            // apply to it.
            if (processor.isChangeRunning())
                processor.processEvents();
            processor.dsp().process (inputs, outputs);
        }
    };

    // Cases that spend no samples still use input for the selector, so the loop ends even if no
    // samples are run.
    while (input.remaining_bytes() > 0 && samplesLeft > 0)
    {
        switch (input.ConsumeIntegralInRange<int> (0, 7))
        {
            case 0:
            {
                const auto effect = input.ConsumeIntegral<uint8_t>();
                processor.applyGlobalSettings (effect, parametersFrom (input), lastEffect, lastParameters);
                break;
            }
            case 1: runSamples (input.ConsumeIntegralInRange<int> (1, 3000)); break;
            case 2: processor.setTargetLevel (input.ConsumeIntegral<int32_t>()); break;
            case 3:
            {
                const auto effect = input.ConsumeIntegral<int32_t>();
                const auto p = parametersFrom (input);
                processor.computeRegisters (effect, p, input.ConsumeIntegral<int32_t>(), input.ConsumeIntegral<int32_t>());
                break;
            }
            case 4:
                // The first argument reaches 2^40, beyond 32 bits, while the last stays within
                // 2^20. The two before it may be any 32-bit value, including the extremes.
                processor.addRamp (input.ConsumeIntegralInRange<int64_t> (0, int64_t (1) << 40), input.ConsumeIntegralInRange<int16_t> (0, 255),
                                   input.ConsumeIntegral<int32_t>(), input.ConsumeIntegral<int32_t>(), input.ConsumeIntegralInRange<int32_t> (0, 1 << 20));
                break;
            case 5: processor.switchNow (input.ConsumeBool()); break;
            case 6: processor.scheduleEffectChange(); break;
            default:
            {
                // Runs one silent sample directly through the DSP, with no event processing and no
                // charge to samplesLeft, so it can fall in the middle of a change.
                int16_t outputs[2];
                const int16_t silence[6] {};
                processor.dsp().process (silence, outputs);
                break;
            }
        }
    }

    // The longest change script ends within about 8000 samples.
    for (int i = 0; i < 10000 && processor.isChangeRunning(); ++i)
        processor.processEvents();

    return 0;
}
