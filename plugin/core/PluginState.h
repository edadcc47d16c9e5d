#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace zarquin
{

/**
    The blob the host stores with its project: volume, voice count, editor size and the unit
    controller's memory. Little-endian: magic "ZQN2" (bytes '2' 'N' 'Q' 'Z'), float gain, int32
    n, n bytes of unit-UI state, int32 polyphony, int32 editor width, int32 editor height,
    int32 1.
*/
struct PluginState
{
    /** "ZQN2" read as a big-endian number, written little-endian. */
    static constexpr uint32_t magic = 0x5A514E32u;

    static constexpr int minPolyphony = 1, maxPolyphony = 128, defaultPolyphony = 32;
    static constexpr int minEditorWidth = 512, maxEditorWidth = 4096;
    static constexpr int minEditorHeight = 48, maxEditorHeight = 384;

    float outputGain = 1.0f;
    std::vector<uint8_t> uiState;
    int32_t polyphony = defaultPolyphony;
    int32_t editorWidth = 0;
    int32_t editorHeight = 0;

    /** The blob's bytes. */
    std::vector<uint8_t> serialise() const;

    /** What a stored blob asks to restore. */
    struct Restored
    {
        /** Always restored once the magic matches; clamped to 0..1 (NaN gives 0). */
        float outputGain = 0.0f;

        /** False when the state length ran past the blob: only the volume is then taken. */
        bool hasSettings = false;

        /** Clamped to 1..128; 32 when the blob ends before it. */
        int32_t polyphony = defaultPolyphony;

        /** 0 (none) when not positive or when the blob ends before it, else clamped to the editor's limits. */
        int32_t editorWidth = 0, editorHeight = 0;

        /** The unit-UI state; empty means the unit keeps its present memory. */
        std::vector<uint8_t> uiState;
    };

    /** Reads a blob; nothing (no change at all) when it is shorter than 4 bytes or has another magic. */
    static std::optional<Restored> parse (std::span<const uint8_t> blob);

    static float clampGain (float gain) noexcept;
    static int32_t clampPolyphony (int32_t voices) noexcept;
    static int32_t clampEditorWidth (int32_t width) noexcept;
    static int32_t clampEditorHeight (int32_t height) noexcept;
};

} // namespace zarquin
