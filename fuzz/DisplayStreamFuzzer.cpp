// Feeds arbitrary bytes as a program ROM image and as a display byte stream:
// ROM texts (with their nested insertions) and the stream must stay in bounds
// and bounded in work whatever they hold.
#include "ui/Display.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, std::size_t size)
{
    using namespace zarquin::ui;

    if (size < 4)
        return 0;

    // The first four bytes pick the text address; the rest is laid out over the
    // insert table so that nesting is reached with short inputs.
    const uint32_t address = 0xC00000u | ((static_cast<uint32_t> (data[0]) << 16) | (static_cast<uint32_t> (data[1]) << 8) | data[2]);
    const auto streamLength = static_cast<std::size_t> (data[3]);
    const std::span<const uint8_t> rest (data + 4, size - 4);

    std::vector<uint8_t> image (0x20000, 0);
    for (std::size_t i = 0; i < rest.size(); ++i)
        image[(0x5102 + i) % image.size()] = rest[i];
    const auto textOffset = address - 0xC00000u;
    for (std::size_t i = 0; i < rest.size() && textOffset + i < image.size(); ++i)
        image[textOffset + i] = rest[i];

    const auto text = readRomText (image, address, 0);
    if (text.size() > static_cast<std::size_t> (romTextTotalStepLimit))
        std::abort();

    Display display;
    display.reset (image);
    display.write (text);
    display.write (rest.first (std::min (streamLength, rest.size())));
    display.showRomText (image, address);

    const auto state = display.getState();
    if (state.cursor < -1 || state.cursor > 31 || display.cursor < 0 || display.cursor > 31)
        std::abort();
    for (auto b : state.blink)
        if (b > 1)
            std::abort();
    for (auto led : display.leds)
        if (led > 2)
            std::abort();
    return 0;
}
