/*
 * Turns the plugin's settings into the project blob and back. serialise writes the fields as they
 * stand, in one fixed order; parse walks the same order with a Reader whose position moves past
 * each value. Limits are applied on the way in only, by the clamp functions, so a change to the
 * field order must be made on both sides.
 */
#include "plugin/core/PluginState.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace zarquin
{

namespace
{
    // Shifting puts the low byte first on any host: the magic 0x5A514E32 goes out as 32 4E 51 5A.
    void writeUint32 (std::vector<uint8_t>& out, uint32_t value)
    {
        for (int i = 0; i < 4; ++i)
            out.push_back (static_cast<uint8_t> (value >> (8 * i)));
    }

    void writeInt32 (std::vector<uint8_t>& out, int32_t value) { writeUint32 (out, static_cast<uint32_t> (value)); }

    /** Reads like a stream: a value that the data ends inside reads as 0 and uses up the rest. */
    struct Reader
    {
        std::span<const uint8_t> data;
        std::size_t position = 0;

        std::size_t remaining() const noexcept { return data.size() - position; }

        uint32_t readUint32() noexcept
        {
            // Moving to the end, never past it, keeps remaining() from wrapping below zero, and
            // makes later reads give 0 too.
            if (remaining() < 4)
            {
                position = data.size();
                return 0;
            }

            uint32_t value = 0;
            for (int i = 0; i < 4; ++i)
                value |= static_cast<uint32_t> (data[position++]) << (8 * i);
            return value;
        }

        int32_t readInt32() noexcept { return static_cast<int32_t> (readUint32()); }
        float readFloat() noexcept { return std::bit_cast<float> (readUint32()); }
    };
}

float PluginState::clampGain (float gain) noexcept
{
    // NaN compares false with both bounds, so std::clamp would hand it back unchanged.
    if (std::isnan (gain))
        return 0.0f;

    return std::clamp (gain, 0.0f, 1.0f);
}

int32_t PluginState::clampPolyphony (int32_t voices) noexcept
{
    return std::clamp (voices, static_cast<int32_t> (minPolyphony), static_cast<int32_t> (maxPolyphony));
}

int32_t PluginState::clampEditorWidth (int32_t width) noexcept
{
    // Zero and below mean "no size" and must not be raised to the minimum: 0 stays 0, 100 becomes
    // 512, 5000 becomes 4096.
    return width <= 0 ? 0 : std::clamp (width, static_cast<int32_t> (minEditorWidth), static_cast<int32_t> (maxEditorWidth));
}

int32_t PluginState::clampEditorHeight (int32_t height) noexcept
{
    return height <= 0 ? 0 : std::clamp (height, static_cast<int32_t> (minEditorHeight), static_cast<int32_t> (maxEditorHeight));
}

std::vector<uint8_t> PluginState::serialise() const
{
    std::vector<uint8_t> out;
    // 28 is the seven four-byte fields around the state: magic, gain, length, polyphony, width,
    // height and the closing 1.
    out.reserve (28 + uiState.size());
    writeUint32 (out, magic);
    writeUint32 (out, std::bit_cast<uint32_t> (outputGain));
    writeInt32 (out, static_cast<int32_t> (uiState.size()));
    out.insert (out.end(), uiState.begin(), uiState.end());
    writeInt32 (out, polyphony);
    writeInt32 (out, editorWidth);
    writeInt32 (out, editorHeight);
    writeInt32 (out, 1);
    return out;
}

std::optional<PluginState::Restored> PluginState::parse (std::span<const uint8_t> blob)
{
    Reader reader { blob };

    if (blob.size() < 4 || reader.readUint32() != magic)
        return std::nullopt;

    Restored restored;
    restored.outputGain = clampGain (reader.readFloat());

    const auto length = reader.readInt32();

    // Checked before the copy so that it stays inside the blob. hasSettings is still false here,
    // which leaves the gain as the one value to apply.
    if (length < 0 || static_cast<std::size_t> (length) > reader.remaining())
        return restored;

    restored.hasSettings = true;
    const auto start = blob.begin() + static_cast<std::ptrdiff_t> (reader.position);
    restored.uiState.assign (start, start + length);
    reader.position += static_cast<std::size_t> (length);

    // The three values are taken together or not at all. With 8 bytes left the defaults 32, 0 and
    // 0 stay; without this test a missing polyphony would read as 0 and be clamped to 1.
    if (reader.remaining() < 12)
        return restored;

    restored.polyphony = clampPolyphony (reader.readInt32());
    restored.editorWidth = clampEditorWidth (reader.readInt32());
    restored.editorHeight = clampEditorHeight (reader.readInt32());
    return restored;
}

} // namespace zarquin
