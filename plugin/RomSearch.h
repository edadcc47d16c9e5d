#pragma once

#include "plugin/core/RomSet.h"
#include "plugin/core/RomSetReport.h"

#include <juce_core/juce_core.h>

namespace zarquin
{

/** Finding the ROM set on disk: loose files and zip files. Only regular files are read. */
struct RomSearch
{
    /** Zip files of this size or more are not opened. */
    static constexpr juce::int64 maxZipFileSize = 0x4000000;

    /**
        Searches `folder`, its subfolders and theirs (two levels down) for the four files: every
        file of a ROM size and every entry of a ROM size in a zip file below 64 MiB is offered
        to `identifyRom`. Ends as soon as all four slots are filled.
    */
    static FoundRoms findRomFiles (const juce::File& folder, const RomChecksums& expected);

    /** Offers one file (loose, or a zip file's entries) to the slots. */
    static void offerFile (const juce::File& file, const RomChecksums& expected, FoundRoms& found);

    /**
        Offers the files under the four canonical names in `folder`: each first to every empty
        slot by checksum (a file of one slot under another's name fills the slot it matches), then
        each one left over to its own slot by name (`RomSetReport::offerUnderCanonicalName`), which
        also notes why a file there was refused.
    */
    static void offerCanonicalFiles (const juce::File& folder, const RomChecksumList& list,
                                     FoundRoms& found, RomSetReport& report);
};

} // namespace zarquin
