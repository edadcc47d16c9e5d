#pragma once

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <vector>

namespace zarquin::test
{

/** One named field of a unit-UI state blob: where it starts and how many bytes it takes. */
struct BlobRange
{
    std::string name;       ///< "globals", "sounds[12]", "tracks[3].blockB", "presetBuffer.name", "namedValues[key]", ...
    std::size_t offset = 0;
    std::size_t size = 0;
};

/**
    Splits a blob written by UnitMemory::saveState into its fields, in order, by
    the format's own counts and lengths. A blob that ends inside a field gives a
    last range named "truncated".

    Names: "header", "globals", "sounds[i]", "editBuffer", "soundEdited",
    "tracks[i].blockA" / ".blockB" / ".playsEditBuffer" / ".programChangeBank" /
    ".programTakesEffect", "currentTrack", "presets[i].name" / ".blocks" /
    ".selectedTracks" / ".effect" (likewise "presetBuffer." and "presetBackup."),
    "currentPreset", "presetEdited", "effectProgram", "effectParams",
    "selectedTracks", "pagePositions", "entryPositions", then each byte of the
    page memory by its field name ("soundSubPage", ..., "layerMemory",
    "soloMask", "soloSavedBits"), "namedValues[key]" per entry, and "trailing"
    for bytes after the last entry.
*/
std::vector<BlobRange> stateBlobRanges (std::span<const uint8_t> blob);

/** The names of the fields whose bytes differ between two blobs (a field only one of them has counts too). */
std::set<std::string> changedRanges (std::span<const uint8_t> before, std::span<const uint8_t> after);

} // namespace zarquin::test
