// Prints the processor state that the standalone program keeps in its settings file:
// "gain G polyphony P unit-state N" (N bytes of unit memory). Fails when the file is not the
// XML settings file or holds no state.
#include "plugin/core/PluginState.h"

#include <juce_core/juce_core.h>

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s SETTINGS_FILE\n", argv[0]);
        return 2;
    }

    const auto xml = juce::parseXML (juce::File (juce::String::fromUTF8 (argv[1])));
    if (xml == nullptr || ! xml->hasTagName ("PROPERTIES"))
    {
        std::fprintf (stderr, "not an XML settings file\n");
        return 1;
    }

    juce::String encoded;
    for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
        if (value->getStringAttribute ("name") == "filterState")
            encoded = value->getStringAttribute ("val");

    juce::MemoryBlock blob;
    if (encoded.isEmpty() || ! blob.fromBase64Encoding (encoded))
    {
        std::fprintf (stderr, "no filterState\n");
        return 1;
    }

    const auto restored = zarquin::PluginState::parse (
        { static_cast<const uint8_t*> (blob.getData()), blob.getSize() });
    if (! restored)
    {
        std::fprintf (stderr, "filterState is not the instrument's state\n");
        return 1;
    }

    std::printf ("gain %.2f polyphony %d unit-state %zu\n", static_cast<double> (restored->outputGain),
                 static_cast<int> (restored->polyphony), restored->uiState.size());
    return 0;
}
