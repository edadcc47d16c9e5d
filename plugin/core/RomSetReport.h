#pragma once

#include "plugin/core/RomSet.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace zarquin
{

/** Whether the checksum file could be used. */
enum class RomChecksumFileState : uint8_t
{
    absent,         ///< no file (or folder entry) under its name: nothing is known yet
    read,           ///< read and parsed
    unreadable      ///< something is there but could not be read; nothing can be checked or recorded
};

/**
    What one search for the ROM set found about each slot, and the missing-ROM message built
    from it.

    Slots with a CRC-32 in the checksum file are filled by `identifyRom` from any candidate;
    the files under the canonical names are then offered here, so that a slot the checksum
    file does not list can take the file under its own name (its CRC-32 is then to be recorded),
    and so that a file under a canonical name that was refused says why.
*/
struct RomSetReport
{
    /** Why the file under a slot's canonical name was not taken. */
    enum class Problem : uint8_t
    {
        none,               ///< no file under the name was seen
        unreadable,         ///< it is not a regular file, or could not be read
        wrongSize,          ///< it has another size than the slot's
        checksumDiffers,    ///< its CRC-32 is not the one the checksum file gives
        checksumInvalid,    ///< the checksum file's line for the slot is malformed or disputed
        noChecksum          ///< no CRC-32 is known for it and none can be recorded
    };

    struct Slot
    {
        Problem problem = Problem::none;
        std::string folder;             ///< where the refused file is
        uint64_t size = 0;              ///< its size (wrongSize)
        uint32_t crc = 0;               ///< its CRC-32 (checksumDiffers)
        uint32_t expectedCrc = 0;       ///< the checksum file's value (checksumDiffers)
    };

    /** The checksum file's state and the folder that holds it (or would). */
    RomChecksumFileState checksumFile = RomChecksumFileState::absent;
    std::string checksumFolder;

    std::array<Slot, 4> slots;

    /** The CRC-32 of each slot filled under its canonical name, for the checksum file. */
    std::array<std::optional<uint32_t>, 4> takenByName;

    /**
        Offers the file found under slot `slot`'s canonical name in `folder` to that slot, once
        `identifyRom` has not taken it. An empty slot that the checksum file does not list takes a
        file of the right size, when the file is absent or was read; otherwise the first reason
        for a refusal is noted.
    */
    void offerUnderCanonicalName (std::span<const uint8_t> candidate, std::size_t slot, std::string_view folder,
                                  const RomChecksumList& list, FoundRoms& found);

    /** Notes a file under a canonical name that could not be read, or is too big to be. */
    void noteUnreadable (std::size_t slot, std::string_view folder);
    void noteWrongSize (std::size_t slot, std::string_view folder, uint64_t size);

    /**
        The text of the missing-ROM message for the slots still empty in `found`: the files that
        were not found, one line for each file that was found and refused, and where the checksum
        file is.
    */
    std::string missingRomMessage (const FoundRoms& found) const;

private:
    void note (std::size_t slot, Slot details);
};

} // namespace zarquin
