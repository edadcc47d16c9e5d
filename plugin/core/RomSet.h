#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace zarquin
{

/** One file of the ROM set: its canonical name and its exact size. */
struct RomFile
{
    std::string_view name;
    std::size_t size;
};

/** The four files of the ROM set; the order is the order of the found-file slots. */
constexpr std::array<RomFile, 4> romFiles { {
    { "zarquin-102-upper.bin", 0x10000 },   // program ROM, even bytes of the joined image
    { "zarquin-102-lower.bin", 0x10000 },   // program ROM, odd bytes
    { "vohrn-u25.bin", 0x80000 },           // wave ROM U25
    { "vohrn-u26.bin", 0x80000 },           // wave ROM U26
} };

constexpr std::size_t programRomHalfSize = 0x10000;
constexpr std::size_t waveRomSize = 0x80000;

/** The largest file any slot can take; nothing bigger is ever read whole. */
constexpr std::size_t largestRomFileSize = waveRomSize;

/**
    Name of the text file, beside the "roms" folder, that gives each ROM file's expected CRC-32:
    one line per canonical file name, the name and its CRC-32 in hex, separated by blanks.
*/
constexpr std::string_view romChecksumsFileName = "rom-checksums.txt";

/** The longest checksum file that is read; a longer one counts as malformed. */
constexpr std::size_t maxRomChecksumsFileSize = 16384;

/** The expected CRC-32 of each slot; an empty entry never matches. */
using RomChecksums = std::array<std::optional<uint32_t>, 4>;

/** What the checksum file says about each slot. */
struct RomChecksumList
{
    /** The CRC-32 of each slot with a valid line (repeated lines that agree count once). */
    RomChecksums expected;

    /**
        The slots that any line names, valid or not: a slot whose line is malformed, or whose
        lines disagree, has no expected value but is still claimed by the file.
    */
    std::array<bool, 4> listed {};
};

/**
    Reads the checksum file's text. A line is "<canonical name> <hex CRC>" (an optional 0x,
    1 to 8 hex digits); blank lines and lines starting with '#' are skipped, and so is a UTF-8
    byte-order mark at the start. A malformed line
    for a name, or two lines that disagree, leave that slot without an expected value; unknown
    names are ignored.
*/
RomChecksumList parseRomChecksumList (std::string_view text);

/** The expected values of `parseRomChecksumList`. */
RomChecksums parseRomChecksums (std::string_view text);

/** The slot whose canonical name this is; -1 for any other name. */
int romSlotOfName (std::string_view name) noexcept;

/** The four found-file slots; an empty vector is an unfilled slot. */
using FoundRoms = std::array<std::vector<uint8_t>, 4>;

/** True when every slot is filled. */
bool allRomsFound (const FoundRoms& found) noexcept;

/**
    Offers one candidate to the slots, in order: a slot that is still empty, whose size equals
    the candidate's and whose expected CRC-32 equals the candidate's takes a copy of it.
    Returns the first slot that took it, or -1.
*/
int identifyRom (std::span<const uint8_t> candidate, const RomChecksums& expected, FoundRoms& found);

/**
    Interleaves the two program ROM halves into the joined image (upper half at even offsets).
    False, with `out` unchanged, when the sizes differ or the upper half is empty.
*/
bool joinProgramRom (std::vector<uint8_t>& out, const std::vector<uint8_t>& upper, const std::vector<uint8_t>& lower);

} // namespace zarquin
