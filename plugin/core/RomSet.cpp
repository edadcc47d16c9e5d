/*
 * Matches candidate files to the four ROM slots by size and CRC-32, and joins the two program
 * halves into one image. parseRomChecksumList comes first, since identifyRom compares against its
 * expected values; identifyRom then runs once per candidate and gathers copies in the caller's
 * FoundRoms. The index into romFiles ties it all together: the expected, listed and found arrays
 * use the same slot numbers.
 */
#include "plugin/core/RomSet.h"

#include "plugin/core/Crc32.h"

#include <algorithm>

namespace zarquin
{

namespace
{
    // '\r' counts as blank so that lines ending in CR LF lose it when trimmed; '\n' is already
    // gone by then.
    bool isBlank (char c) noexcept { return c == ' ' || c == '\t' || c == '\r'; }

    std::string_view trimmed (std::string_view s) noexcept
    {
        while (! s.empty() && isBlank (s.front()))
            s.remove_prefix (1);

        while (! s.empty() && isBlank (s.back()))
            s.remove_suffix (1);

        return s;
    }

    std::optional<uint32_t> parseHex32 (std::string_view s) noexcept
    {
        // A bare "0x" is too short to lose its prefix and is then refused at the 'x'.
        if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X'))
            s.remove_prefix (2);

        // Eight digits fill 32 bits exactly, so the shifts below lose nothing.
        if (s.empty() || s.size() > 8)
            return std::nullopt;

        uint32_t value = 0;

        for (const auto c : s)
        {
            uint32_t digit = 0;

            if (c >= '0' && c <= '9')      digit = static_cast<uint32_t> (c - '0');
            else if (c >= 'a' && c <= 'f') digit = static_cast<uint32_t> (c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') digit = static_cast<uint32_t> (c - 'A' + 10);
            else                           return std::nullopt;

            value = (value << 4) | digit;
        }

        return value;
    }

}

int romSlotOfName (std::string_view name) noexcept
{
    for (std::size_t i = 0; i < romFiles.size(); ++i)
        if (romFiles[i].name == name)
            return static_cast<int> (i);

    return -1;
}

RomChecksums parseRomChecksums (std::string_view text)
{
    return parseRomChecksumList (text).expected;
}

RomChecksumList parseRomChecksumList (std::string_view text)
{
    RomChecksumList list;
    auto& result = list.expected;
    // Marks slots with a bad or conflicting line until the whole text is read. Clearing the entry
    // at once would let a later line fill it again: with the values 11, 22, 11 for one name, the
    // third would look valid.
    std::array<bool, 4> spoiled {};

    // Many editors start a UTF-8 file with a byte-order mark.
    if (constexpr std::string_view byteOrderMark = "\xEF\xBB\xBF"; text.substr (0, byteOrderMark.size()) == byteOrderMark)
        text.remove_prefix (byteOrderMark.size());

    while (! text.empty())
    {
        // Without a final newline `end` is npos: substr then takes the whole rest, and the emptied
        // text ends the loop.
        const auto end = text.find ('\n');
        auto line = trimmed (text.substr (0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr (end + 1);

        if (line.empty() || line.front() == '#')
            continue;

        // A line with no blank is all name; its value is then empty, fails to parse and spoils the
        // slot.
        const auto blank = std::find_if (line.begin(), line.end(), isBlank);
        const auto name = line.substr (0, static_cast<std::size_t> (blank - line.begin()));
        const auto slot = romSlotOfName (name);

        if (slot < 0)
            continue;

        // Set before the value is parsed, so that a malformed line still claims its slot.
        list.listed[static_cast<std::size_t> (slot)] = true;

        const auto value = parseHex32 (trimmed (line.substr (name.size())));
        auto& entry = result[static_cast<std::size_t> (slot)];

        if (! value.has_value() || (entry.has_value() && *entry != *value))
            spoiled[static_cast<std::size_t> (slot)] = true;
        else
            entry = value;
    }

    for (std::size_t i = 0; i < result.size(); ++i)
        if (spoiled[i])
            result[i].reset();

    return list;
}

bool allRomsFound (const FoundRoms& found) noexcept
{
    return std::all_of (found.begin(), found.end(), [] (const auto& slot) { return ! slot.empty(); });
}

int identifyRom (std::span<const uint8_t> candidate, const RomChecksums& expected, FoundRoms& found)
{
    // Computed at most once, and only when an unfilled slot of the same size has an expected
    // value, so other files cost no checksum.
    std::optional<uint32_t> crc;
    int taken = -1;

    for (std::size_t i = 0; i < romFiles.size(); ++i)
    {
        if (! found[i].empty() || candidate.size() != romFiles[i].size || ! expected[i].has_value())
            continue;

        if (! crc.has_value())
            crc = crc32 (candidate);

        if (*crc == *expected[i])
        {
            // The search goes on after a match: two slots with the same size and expected CRC-32
            // are both filled by one candidate, and the lower index is returned.
            found[i].assign (candidate.begin(), candidate.end());

            if (taken < 0)
                taken = static_cast<int> (i);
        }
    }

    return taken;
}

bool joinProgramRom (std::vector<uint8_t>& out, const std::vector<uint8_t>& upper, const std::vector<uint8_t>& lower)
{
    if (upper.size() != lower.size() || upper.empty())
        return false;

    // `out` must be a different vector from both halves, as resizing it would change the input
    // under the loop. Byte i of the halves goes to 2i and 2i + 1, so two halves of 0x10000 bytes
    // give 0x20000.
    out.resize (upper.size() * 2);

    for (std::size_t i = 0; i < upper.size(); ++i)
    {
        out[2 * i] = upper[i];
        out[2 * i + 1] = lower[i];
    }

    return true;
}

} // namespace zarquin
