// Feeds arbitrary bytes as parameter descriptors, list records, list data and the display
// table, and drives every RomParameters operation on them.
#include "support/ParameterRomFixture.h"
#include "ui/RomParameters.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace zarquin;

namespace
{
    constexpr std::size_t descriptorRegionOffset = 0x6DFA;
    constexpr std::size_t displayTableOffset = ui::displayTableAddress - romBaseAddress;

    void require (bool condition)
    {
        if (! condition)
            std::abort();
    }
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    // The input covers the descriptor region (and the list records inside it); its first 256
    // bytes double as the display table. An odd first byte shortens the image to the input's
    // end, so reads off the image's end are exercised too.
    std::vector<uint8_t> image (programRomSize, 0);
    const auto n = std::min (size, programRomSize - descriptorRegionOffset);
    std::copy (data, data + n, image.begin() + static_cast<std::ptrdiff_t> (descriptorRegionOffset));
    std::copy (data, data + std::min<std::size_t> (n, 256), image.begin() + static_cast<std::ptrdiff_t> (displayTableOffset));
    if (size > 0 && (data[0] & 1) != 0)
        image.resize (descriptorRegionOffset + n);

    const RomReader reader (image);
    const ui::RomParameters p (image, [reader] (uint32_t a) { return test::readPlainText (reader, a); });

    for (std::size_t at = 0; at + 8 <= n && at < 4096; at += 8)
    {
        const auto address = static_cast<uint32_t> (romBaseAddress + descriptorRegionOffset + at);
        const auto d = p.describe (address);
        require (d.type < 32);

        const auto list = p.stringList (d);
        require (list.size() == static_cast<std::size_t> (d.listCount + 4));

        for (int b = 0; b < 256; b += 17)
        {
            const auto byte = static_cast<uint8_t> (b);
            const int v = p.extractValue (d, byte);
            require (p.insertValue (d, byte, v) == byte);

            for (const int value : { v, d.low, d.high, -1, 0, 255, -129, 1 << 20 })
            {
                require (p.valueText (d, value).size() <= 64);
                static_cast<void> (p.clearCells (d, value));

                for (const int delta : { -1, 1 })
                {
                    const int stepped = p.stepValue (d, value, delta);
                    require (stepped >= -128 && stepped <= 255);
                }
            }
        }

        for (const int kind : { 0, 1, 2 })
            static_cast<void> (p.defaultValue (d, kind));
    }

    for (const int note : { -1, 0, 21, 64, 108, 127 })
        require (p.noteName (note).size() == 3);

    return 0;
}
