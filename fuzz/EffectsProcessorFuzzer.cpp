// Effect programs, parameter changes, real-time controllers and level changes through the
// effects processor and its DSP. The ROM is the synthetic effects ROM with a few bytes, scripts
// or pointers taken from the input, so that even a short input selects programs, runs their
// register scripts and recipes and plays their change scripts out.
//
// Checked beyond the sanitizers: a change script always ends, and once it has ended the
// program installed is the one last selected, with the parameters last handed over.

#include "engine/EffectsProcessor.h"
#include "fuzz/FuzzInput.h"
#include "support/EffectsProcessorRomFixture.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace zarquin;

namespace
{
    struct Reader : fuzz::FuzzInput
    {
        EffectParameters parameters()
        {
            EffectParameters p {};
            for (auto& b : p)
                b = next();
            return p;
        }
    };

    struct Region { uint64_t offset; std::size_t length; };

    // The tables the processor reads; a patched byte lands in one of them.
    constexpr Region regions[] = {
        { effectRom::valueTableOffset, 512 },
        { effectRom::levelTableOffset, 256 },
        { effectRom::pairTableOffset, 256 },
        { effectRom::sourceTableOffset, 32 },
        { effectRom::registerMapEndOffsets[0] + 1 - effectRom::registerMapSize, 160 },   // the five register maps
        { 0xC1BAF4 - romBaseAddress, 0x100 },                            // family blocks
        { effectRom::effectTypesOffset, 13 * effectRom::effectRecordStride },
        { EffectsDsp::delayTableAOffset, 264 },
        { effectRom::scriptPointersAddress - romBaseAddress, 4 * 11 },
        { test::EffectsProcessorRomFixture::scriptPointerBase - romBaseAddress, 11 * 0x80 },
        { test::EffectsProcessorRomFixture::modulationIdsAddress - romBaseAddress, 0x40 },
    };

    constexpr uint32_t familyBlocks[] = { 0xC1BAF4, 0xC1BB08, 0xC1BB24, 0xC1BB40, 0xC1BB5C, 0xC1BB74, 0xC1BB8C, 0xC1BBC8 };

    constexpr std::size_t scriptRoom = 0x80 - effectRom::scriptHeaderSize;

    void writeLong (std::vector<uint8_t>& image, uint64_t offset, uint32_t value)
    {
        for (uint64_t i = 0; i < 4 && offset + i < image.size(); ++i)
            image[offset + i] = static_cast<uint8_t> (value >> (24 - 8 * i));
    }

    void editRom (std::vector<uint8_t>& image, Reader& in)
    {
        switch (in.next() % 4)
        {
            case 0:
            case 1:
            {
                const auto& region = regions[in.next() % std::size (regions)];
                const auto at = region.offset + in.next16() % region.length;
                image[at] = in.next();
                break;
            }

            case 2:
            {
                // A whole register script of the input's bytes at a type's own place.
                const uint64_t type = in.next() % 11;
                const auto length = std::min<std::size_t> (in.next() % (scriptRoom + 1), in.size - in.at);
                const auto start = test::EffectsProcessorRomFixture::scriptPointerBase - romBaseAddress + 0x80 * type + effectRom::scriptHeaderSize;
                std::copy_n (in.data + in.at, length, image.begin() + static_cast<std::ptrdiff_t> (start));
                in.at += length;
                break;
            }

            default:
            {
                // A script pointer or a family block's table pointer, aimed anywhere.
                const auto which = in.next();
                const uint64_t offset = which < 128
                    ? effectRom::scriptPointersAddress - romBaseAddress + 4 * uint64_t (which % 11)
                    : familyBlocks[which % std::size (familyBlocks)] - romBaseAddress + 4 * uint64_t (which & 1);
                writeLong (image, offset, in.next32());
                break;
            }
        }
    }

    // Three voice groups' worth of input: silence (to reach the hold), a steady level, or noise.
    struct Signal
    {
        int kind = 0;
        int16_t level = 0;
        uint32_t state = 1;

        void fill (int16_t (&inputs)[6]) noexcept
        {
            for (auto& x : inputs)
            {
                state = state * 1664525u + 1013904223u;
                x = kind == 0 ? int16_t (0) : kind == 1 ? level : static_cast<int16_t> (state >> 16);
            }
        }
    };
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    static const std::vector<uint8_t> base = test::EffectsProcessorRomFixture().rom.image();

    Reader in { { data, size } };
    std::vector<uint8_t> image = base;

    for (int edits = in.next() % 8; edits > 0; --edits)
        editRom (image, in);

    // Now and then a ROM image cut short, read past its end.
    if (const auto cut = in.next(); cut >= 0xF8)
        image.resize ((cut - 0xF8u) * 16384u + in.next() * 64u);

    EffectsProcessor processor (image);
    uint8_t lastEffect = in.next() % 16;
    EffectParameters lastParameters = in.parameters();
    processor.installInitialProgram (lastEffect, lastParameters);

    // tracked: once no change runs, the installed program must be lastEffect with lastParameters
    // (unknown after a direct switch or schedule); queueDriven: only program selection filled the queue.
    bool tracked = lastEffect < EffectsProcessor::effectCount;
    bool queueDriven = true;

    std::array<uint8_t, 10> controllers { 64 };
    Signal signal;
    int64_t ticks = 0;
    int samplesLeft = 20000;

    auto checkChangeEnds = [&]
    {
        if (! queueDriven)
            return;

        // The longest change script (a full fade, the switch, every ramp) ends within 8000 samples.
        for (int i = 0; i < 8000 && processor.isChangeRunning(); ++i)
            processor.processEvents();

        if (processor.isChangeRunning())
            std::abort();

        if (tracked && (processor.currentEffect() != lastEffect || processor.currentParameters() != lastParameters))
            std::abort();
    };

    for (int operations = 0; in.has (1) && operations < 2000; ++operations)
    {
        switch (in.next() % 12)
        {
            case 0:
            case 1:
            {
                const auto effect = static_cast<uint8_t> (in.next() % 16);
                const auto previous = lastEffect;
                processor.applyGlobalSettings (effect, in.parameters(), lastEffect, lastParameters);

                // A new program schedules a fresh script, replacing whatever direct calls left.
                if (effect < EffectsProcessor::effectCount && effect != previous)
                    tracked = queueDriven = true;
                break;
            }

            case 2:
            {
                // One parameter turned, as in the effects mode.
                auto p = lastParameters;
                const auto index = in.next() % p.size();
                p[index] = in.next();
                processor.applyGlobalSettings (lastEffect, p, lastEffect, lastParameters);
                break;
            }

            case 3:
            {
                signal.kind = in.next() % 3;
                signal.level = static_cast<int16_t> (in.next16());
                for (int n = 1 + in.next() * 8; n > 0 && samplesLeft > 0; --n, --samplesLeft)
                {
                    // A control tick about every 30 samples, as the engine runs them.
                    if (samplesLeft % 30 == 0)
                    {
                        ++ticks;
                        if (ticks % 4 == 0)
                            processor.levelRampTick();
                        if (ticks % 12 == 0)
                            processor.updateRealtimeControls (controllers);
                    }

                    int16_t inputs[6];
                    signal.fill (inputs);
                    int16_t outputs[2];
                    if (processor.isChangeRunning())
                        processor.processEvents();
                    processor.dsp().process (inputs, outputs);
                }
                break;
            }

            case 4:
                checkChangeEnds();
                break;

            case 5:
            {
                const auto index = in.next() % controllers.size();
                controllers[index] = in.next();
                processor.updateRealtimeControls (controllers);
                break;
            }

            case 6:
            {
                processor.setTargetLevel (static_cast<int8_t> (in.next()) + 64);
                for (int n = in.next() % 160; n > 0; --n)
                    processor.levelRampTick();
                break;
            }

            case 7:
            {
                const auto effect = static_cast<int32_t> (in.next()) - 16;
                const auto p = in.parameters();
                const auto level = static_cast<int32_t> (static_cast<int8_t> (in.next())) + 64;
                processor.computeRegisters (effect, p, level, in.next() % 16);
                break;
            }

            case 8:
                processor.switchNow ((in.next() & 1) != 0);
                tracked = false;
                break;

            case 9:
                processor.scheduleEffectChange();
                tracked = false;
                break;

            case 10:
            {
                const auto start = static_cast<int64_t> (in.next32());
                const auto registerIndex = static_cast<int16_t> (in.next());
                const auto target = static_cast<int32_t> (in.next32());
                const auto step = static_cast<int32_t> (in.next16()) - 0x100;
                processor.addRamp (start, registerIndex, target, step, static_cast<int32_t> (in.next16()));
                queueDriven = false;
                break;
            }

            default:
            {
                int16_t outputs[2];
                const int16_t silence[6] {};
                processor.dsp().process (silence, outputs);
                break;
            }
        }
    }

    checkChangeEnds();
    return 0;
}
