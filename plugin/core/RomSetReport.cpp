/*
 * Decides whether a file may fill a slot by its name alone, and words the message about the slots
 * left empty. The caller sets checksumFile and checksumFolder first, since the decision reads the
 * one and the message both. Each offer to an empty slot then ends in a copy in `found` with its
 * CRC-32 in takenByName, in a noted problem, or in no change. missingRomMessage reads the notes
 * beside `found`, so a problem noted for a slot that is filled after all is not shown.
 */
#include "plugin/core/RomSetReport.h"

#include "plugin/core/Crc32.h"

#include <cstdio>

namespace zarquin
{

namespace
{
    std::string hex32 (uint32_t value)
    {
        // Eight digits and the terminator; zero padding makes 0x1f read 0000001f.
        char text[9];
        std::snprintf (text, sizeof text, "%08x", static_cast<unsigned> (value));
        return text;
    }

    std::string nameOf (std::size_t slot) { return std::string (romFiles[slot].name); }
}

// The first problem noted for a slot stays, so the message names the first refused file even when
// several folders hold one. An index past the slots is ignored.
void RomSetReport::note (std::size_t slot, Slot details)
{
    if (slot < slots.size() && slots[slot].problem == Problem::none)
        slots[slot] = std::move (details);
}

void RomSetReport::noteUnreadable (std::size_t slot, std::string_view folder)
{
    note (slot, { Problem::unreadable, std::string (folder) });
}

void RomSetReport::noteWrongSize (std::size_t slot, std::string_view folder, uint64_t size)
{
    note (slot, { Problem::wrongSize, std::string (folder), size });
}

void RomSetReport::offerUnderCanonicalName (std::span<const uint8_t> candidate, std::size_t slot, std::string_view folder,
                                            const RomChecksumList& list, FoundRoms& found)
{
    // The bound also covers the indexing of romFiles, the list and takenByName below, which have
    // four entries each. A filled slot keeps what it has.
    if (slot >= found.size() || ! found[slot].empty())
        return;

    // Tested before the checksum, so a file of the wrong size is never hashed.
    if (candidate.size() != romFiles[slot].size)
    {
        noteWrongSize (slot, folder, candidate.size());
        return;
    }

    const auto crc = crc32 (candidate);

    // An expected value settles the matter here either way: a file with a known CRC-32 is not
    // taken on its name.
    if (list.expected[slot].has_value())
    {
        // identifyRom takes a matching file, so one that reaches here differs.
        if (crc != *list.expected[slot])
            note (slot, { Problem::checksumDiffers, std::string (folder), candidate.size(), crc, *list.expected[slot] });

        return;
    }

    // Listed but without an expected value means a malformed line or lines that disagree. Taking
    // the file by name would pass over what the checksum file says about it.
    if (list.listed[slot])
    {
        note (slot, { Problem::checksumInvalid, std::string (folder) });
        return;
    }

    // Without a readable checksum file nothing could be recorded, nor could lines that it may
    // hold be kept: the name alone is not enough then.
    if (checksumFile == RomChecksumFileState::unreadable)
    {
        note (slot, { Problem::noChecksum, std::string (folder) });
        return;
    }

    // Reached when the checksum file is absent, or was read and has no line for this slot. The
    // copy and its CRC-32 are stored together, so takenByName has a value only for slots filled
    // here.
    found[slot].assign (candidate.begin(), candidate.end());
    takenByName[slot] = crc;
}

std::string RomSetReport::missingRomMessage (const FoundRoms& found) const
{
    const auto checksumName = std::string (romChecksumsFileName);
    std::string missing, refused;

    // Two texts grow side by side: `missing` is one comma-separated list of names, `refused` has a
    // full line per file. They are joined after the loop, so the names come first whatever the
    // slot order.
    for (std::size_t i = 0; i < slots.size(); ++i)
    {
        if (! found[i].empty())
            continue;

        const auto& s = slots[i];
        const auto where = nameOf (i) + " in " + s.folder;

        switch (s.problem)
        {
            case Problem::none:
                missing += (missing.empty() ? "" : ", ") + nameOf (i);
                break;

            case Problem::unreadable:
                refused += where + " could not be read.\n";
                break;

            case Problem::wrongSize:
                refused += where + " has " + std::to_string (s.size) + " bytes instead of "
                         + std::to_string (romFiles[i].size) + ".\n";
                break;

            case Problem::checksumDiffers:
                refused += where + " was found, but its CRC-32 is " + hex32 (s.crc) + ", not the "
                         + hex32 (s.expectedCrc) + " that " + checksumName + " gives.\n";
                break;

            case Problem::checksumInvalid:
                refused += where + " was found, but its line in " + checksumName + " is not a valid CRC-32.\n";
                break;

            case Problem::noChecksum:
                refused += where + " was found, but there is no CRC-32 to check it against.\n";
                break;
        }
    }

    std::string text;

    if (! missing.empty())
        text += "Not found: " + missing + ".\n";

    text += refused;

    if (checksumFile == RomChecksumFileState::unreadable)
        text += checksumName + " in " + checksumFolder + " could not be read, so no file can be checked"
                " against it or recorded in it.\n";

    // Added whatever the slots hold, even when none is empty, so the text makes sense only while
    // allRomsFound is false.
    text += "\nThe ROM files are recognised by the CRC-32 that " + checksumName + " in " + checksumFolder
          + " gives for each, under any name, loose or in a zip. A file without a line there is taken"
            " only under its own name, and its CRC-32 is then added.";
    return text;
}

} // namespace zarquin
