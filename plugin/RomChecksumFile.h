#pragma once

#include "plugin/core/RomSet.h"
#include "plugin/core/RomSetReport.h"

#include <juce_core/juce_core.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>

namespace zarquin
{

/**
    The checksum file "rom-checksums.txt" in the instrument's folder: the expected CRC-32 of each
    ROM file, as the user wrote it or as the instrument recorded it when a file was first taken
    under its canonical name.
*/
class RomChecksumFile
{
public:
    /** Reads the checksum file of an instrument folder; never waits on a special file. */
    static RomChecksumFile read (const juce::File& instrumentFolder);

    const juce::File& getFile() const noexcept { return file; }
    RomChecksumFileState getState() const noexcept { return state; }
    const RomChecksumList& getList() const noexcept { return list; }

    /** A report for a search with this file: its state and its folder filled in. */
    RomSetReport startReport() const;

    /**
        Adds a "<name> <CRC-32>" line for each slot that has a value, keeping every line the file
        holds. The new text is written beside the file and then moved into its place, so that a
        failed write leaves the old file as it was; a new file is readable by everyone and
        writable by its owner only, an existing one keeps its permissions. Nothing is written
        when the file was unreadable or cannot be written. False when nothing was recorded.
    */
    bool record (const std::array<std::optional<uint32_t>, 4>& crcs);

private:
    juce::File file;
    RomChecksumFileState state = RomChecksumFileState::absent;
    std::string text;
    RomChecksumList list;
};

} // namespace zarquin
