#pragma once

#include "plugin/core/RomSet.h"

#include <juce_core/juce_core.h>

/** Finding the ROM set on disk: loose files and zip files, and the checksum file. */
struct RomSearch
{
    /** Zip files of this size or more are not opened. */
    static constexpr juce::int64 maxZipFileSize = 0x4000000;

    /**
        Reads the expected CRC-32 values from the checksum file in `instrumentFolder`; a missing,
        unreadable or oversized file leaves every slot empty, so that nothing matches.
    */
    static zarquin::RomChecksums readChecksums (const juce::File& instrumentFolder);

    /**
        Searches `folder`, its subfolders and theirs (two levels down) for the four files: every
        file of a ROM size and every entry of a ROM size in a zip file below 64 MiB is offered
        to `identifyRom`. Ends as soon as all four slots are filled.
    */
    static zarquin::FoundRoms findRomFiles (const juce::File& folder, const zarquin::RomChecksums& expected);

    /** Offers one file (loose, or a zip file's entries) to the slots. */
    static void offerFile (const juce::File& file, const zarquin::RomChecksums& expected, zarquin::FoundRoms& found);
};
