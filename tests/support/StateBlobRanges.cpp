/*
 * Cuts a saved state blob into named byte ranges and compares two blobs by those names. A cursor
 * moves through the bytes in the order of the format, taking fixed sizes from the constants and
 * variable ones from count bytes that are read just before the field that includes them. The
 * ranges lie end to end and cover the whole blob, so a field added, dropped or moved in the walk
 * shifts every range after it. Once a field does not fit, the rest becomes one range and later
 * calls add nothing.
 */
#include "support/StateBlobRanges.h"

#include <algorithm>
#include <map>

namespace zarquin::test
{

namespace
{
    constexpr int soundCount = 80;
    constexpr std::size_t soundSize = 204;
    constexpr int slotCount = 17;
    constexpr int presetCount = 80;
    constexpr std::size_t presetBlockBytes = 8 * 16;

    /** Walks the blob field by field; once a field runs past the end the rest is one "truncated" range. */
    class Splitter
    {
    public:
        explicit Splitter (std::span<const uint8_t> data) : blob (data) {}

        // Compares with the bytes left instead of adding to position, so a large size cannot wrap.
        // With a blob of 10 bytes, "header" takes 0 to 5, "globals" needs 18 where 4 are left, and
        // the result ends with "truncated" at offset 6, size 4.
        void field (const std::string& name, std::size_t size)
        {
            if (truncated)
                return;
            if (size > blob.size() - position)
            {
                ranges.push_back ({ "truncated", position, blob.size() - position });
                // At the end of the blob peek() returns 0, so callers that go on reading counts
                // stay within bounds.
                position = blob.size();
                truncated = true;
                return;
            }
            ranges.push_back ({ name, position, size });
            position += size;
        }

        /** A count or length byte at the current position (0 past the end), taken into the named field. */
        std::size_t peek() const noexcept { return position < blob.size() ? blob[position] : 0; }

        /** A field of one count byte followed by count x itemSize bytes. */
        void counted (const std::string& name, std::size_t itemSize)
        {
            // The count byte belongs to the field: a count of 2 with items of 3 bytes takes 1 + 2
            // * 3 = 7 bytes.
            field (name, 1 + peek() * itemSize);
        }

        void preset (const std::string& name)
        {
            counted (name + ".name", 1);
            field (name + ".blocks", presetBlockBytes);
            counted (name + ".selectedTracks", 1);
            field (name + ".effect", 11);
        }

        // Each entry is a key length, the key, a value length and the value, taken as one field. A
        // key of 2 bytes with a value of 5 takes 1 + 2 + 1 + 5 = 9 bytes.
        void namedValues()
        {
            const auto count = peek();
            field ("namedValues.count", 1);
            for (std::size_t i = 0; i < count && ! truncated; ++i)
            {
                const auto keyLength = peek();
                std::string key;
                for (std::size_t k = 0; k < keyLength && position + 1 + k < blob.size(); ++k)
                    key += static_cast<char> (blob[position + 1 + k]);
                const auto valueAt = position + 1 + keyLength;
                // When the value's length byte lies past the end, the 0 is harmless: the key and
                // the two length bytes alone are already more than what is left, so field()
                // records the truncation.
                const auto valueLength = valueAt < blob.size() ? std::size_t { blob[valueAt] } : 0;
                field ("namedValues[" + key + "]", 1 + keyLength + 1 + valueLength);
            }
            if (! truncated && position < blob.size())
                field ("trailing", blob.size() - position);
        }

        std::vector<BlobRange> ranges;

    private:
        std::span<const uint8_t> blob;
        std::size_t position = 0;
        bool truncated = false;
    };
}

std::vector<BlobRange> stateBlobRanges (std::span<const uint8_t> blob)
{
    Splitter s (blob);
    s.field ("header", 6);
    s.field ("globals", 18);
    // The sounds begin at byte 6 + 18 = 24, which puts sounds[2] at 24 + 2 * 204 = 432.
    for (int i = 0; i < soundCount; ++i)
        s.field ("sounds[" + std::to_string (i) + "]", soundSize);
    s.field ("editBuffer", soundSize);
    s.field ("soundEdited", 1);
    for (int i = 0; i < slotCount; ++i)
    {
        const auto slot = "tracks[" + std::to_string (i) + "]";
        s.field (slot + ".blockA", 16);
        s.field (slot + ".blockB", 16);
        s.field (slot + ".playsEditBuffer", 1);
        s.field (slot + ".programChangeBank", 1);
        s.field (slot + ".programTakesEffect", 1);
    }
    s.field ("currentTrack", 1);
    for (int i = 0; i < presetCount; ++i)
        s.preset ("presets[" + std::to_string (i) + "]");
    s.preset ("presetBuffer");
    s.preset ("presetBackup");
    s.field ("currentPreset", 1);
    s.field ("presetEdited", 1);
    s.field ("effectProgram", 1);
    s.field ("effectParams", 10);
    s.counted ("selectedTracks", 1);
    s.counted ("pagePositions", 1);
    s.counted ("entryPositions", 3);
    for (const auto* name : { "soundSubPage", "trackSubPage", "wavePageTable", "soundLayer", "drumRange", "drumNote" })
        s.field (name, 1);
    s.field ("layerMemory", 15);
    s.field ("soloMask", 1);
    s.field ("soloSavedBits", 1);
    s.namedValues();
    return s.ranges;
}

// Matches fields by name and not by offset, so a preset name that grows by one byte is reported
// alone, although everything behind it has moved.
std::set<std::string> changedRanges (std::span<const uint8_t> before, std::span<const uint8_t> after)
{
    const auto bytesByName = [] (std::span<const uint8_t> blob)
    {
        std::map<std::string, std::vector<uint8_t>> fields;
        for (const auto& r : stateBlobRanges (blob))
            fields[r.name].assign (blob.begin() + static_cast<std::ptrdiff_t> (r.offset),
                                   blob.begin() + static_cast<std::ptrdiff_t> (r.offset + r.size));
        return fields;
    };

    const auto a = bytesByName (before);
    const auto b = bytesByName (after);
    std::set<std::string> changed;
    for (const auto& [name, bytes] : a)
        if (const auto other = b.find (name); other == b.end() || other->second != bytes)
            changed.insert (name);
    // The first loop has already compared the names both blobs have; this one adds those found
    // only in the second.
    for (const auto& [name, bytes] : b)
        if (a.find (name) == a.end())
            changed.insert (name);
    return changed;
}

} // namespace zarquin::test
