// Host state blobs and ROM checksum files come from outside: any bytes must parse safely, and
// whatever a blob restores must lie in its range.
#include "plugin/core/PluginState.h"
#include "plugin/core/RomSet.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    using zarquin::PluginState;

    if (const auto restored = PluginState::parse ({ data, size }))
    {
        const bool inRange = restored->outputGain >= 0.0f && restored->outputGain <= 1.0f
                          && restored->polyphony >= 1 && restored->polyphony <= 128
                          && restored->editorWidth >= 0 && restored->editorWidth <= PluginState::maxEditorWidth
                          && restored->editorHeight >= 0 && restored->editorHeight <= PluginState::maxEditorHeight
                          && restored->uiState.size() <= size;

        if (! inRange)
            std::abort();
    }

    zarquin::parseRomChecksums ({ reinterpret_cast<const char*> (data), size });
    return 0;
}
