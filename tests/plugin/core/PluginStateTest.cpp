/*
 * Checks the byte layout of the saved plugin state and how parse treats blobs that are foreign,
 * cut short or out of range. A wrong or incomplete magic rejects the whole blob, whereas damage
 * after it still gives a state in which the unread values keep their defaults. The helpers blob
 * and le32 put test input together field by field. The range test sends its values through
 * serialise and parse, so it checks what a saved state gives when it is loaded again.
 */
#include "plugin/core/PluginState.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using zarquin::PluginState;

namespace
{
    std::vector<uint8_t> blob (std::initializer_list<std::vector<uint8_t>> parts)
    {
        std::vector<uint8_t> out;
        for (const auto& p : parts)
            out.insert (out.end(), p.begin(), p.end());
        return out;
    }

    std::vector<uint8_t> le32 (uint32_t v)
    {
        // Lowest byte first: 0x3F000000, which is 0.5f, becomes 00 00 00 3F.
        return { uint8_t (v), uint8_t (v >> 8), uint8_t (v >> 16), uint8_t (v >> 24) };
    }

    const std::vector<uint8_t> magic { '2', 'N', 'Q', 'Z' };
}

TEST (PluginState, SerialisesTheDocumentedBytes)
{
    PluginState state;
    state.outputGain = 0.5f;
    state.uiState = { 0xAA, 0xBB };
    state.polyphony = 48;
    state.editorWidth = 1024;
    state.editorHeight = 96;

    // After the magic come the gain, the length of the UI state, the state itself, polyphony,
    // width, height and a closing 1. The numbers are little-endian, so 1024 = 0x400 is written as
    // 00 04 00 00.
    const std::vector<uint8_t> expected {
        '2', 'N', 'Q', 'Z',
        0x00, 0x00, 0x00, 0x3F,     // 0.5f
        0x02, 0x00, 0x00, 0x00,
        0xAA, 0xBB,
        0x30, 0x00, 0x00, 0x00,
        0x00, 0x04, 0x00, 0x00,
        0x60, 0x00, 0x00, 0x00,
        0x01, 0x00, 0x00, 0x00,
    };
    EXPECT_EQ (state.serialise(), expected);

    const auto restored = PluginState::parse (expected);
    ASSERT_TRUE (restored.has_value());
    EXPECT_EQ (restored->outputGain, 0.5f);
    EXPECT_TRUE (restored->hasSettings);
    EXPECT_EQ (restored->uiState, state.uiState);
    EXPECT_EQ (restored->polyphony, 48);
    EXPECT_EQ (restored->editorWidth, 1024);
    EXPECT_EQ (restored->editorHeight, 96);
}

TEST (PluginState, RejectsOtherMagicAndShortBlobs)
{
    // The last blob is well formed except for its magic, which comes out as 1NQZ, so the first
    // character alone has to reject it.
    const std::vector<uint8_t> rejected[] = {
        {},
        { '2', 'N', 'Q' },
        { 'Z', 'Q', 'N', '2', 0, 0, 0x80, 0x3F },   // the magic written big-endian
        blob ({ le32 (0x5A514E31), le32 (0x3F800000), le32 (0) }),
    };

    for (const auto& b : rejected)
        EXPECT_FALSE (PluginState::parse (b).has_value()) << b.size();
}

TEST (PluginState, TruncatedAndOddBlobs)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        float gain;
        bool hasSettings;
        std::size_t uiStateSize;
        int polyphony, width, height;
    };

    const auto half = le32 (0x3F000000);
    // The defaults are gain 0, polyphony 32 and size 0 by 0. A state length that is negative or
    // exceeds the bytes left clears hasSettings, and nothing after it is read: the 64 voices in
    // the negative length row stay at 32. The three settings count only together, as twelve bytes.
    // With eleven, even the complete 64 and 800 are ignored. The closing 1 may be absent.
    const Case cases[] = {
        { "magic only", magic, 0.0f, true, 0, 32, 0, 0 },
        { "gain cut short", blob ({ magic, { 0x00, 0x00 } }), 0.0f, true, 0, 32, 0, 0 },
        { "three state bytes, nothing after", blob ({ magic, half, le32 (3), { 1, 2, 3 } }), 0.5f, true, 3, 32, 0, 0 },
        { "length past the end", blob ({ magic, half, le32 (5), { 1, 2, 3 } }), 0.5f, false, 0, 32, 0, 0 },
        { "negative length", blob ({ magic, half, le32 (0xFFFFFFFF), le32 (64), le32 (800), le32 (75) }), 0.5f, false, 0, 32, 0, 0 },
        { "eleven bytes after the state", blob ({ magic, half, le32 (0), le32 (64), le32 (800), { 1, 2, 3 } }), 0.5f, true, 0, 32, 0, 0 },
        { "no trailing one needed", blob ({ magic, half, le32 (0), le32 (64), le32 (800), le32 (75) }), 0.5f, true, 0, 64, 800, 75 },
    };

    for (const auto& c : cases)
    {
        const auto r = PluginState::parse (c.bytes);
        ASSERT_TRUE (r.has_value()) << c.what;
        EXPECT_EQ (r->outputGain, c.gain) << c.what;
        EXPECT_EQ (r->hasSettings, c.hasSettings) << c.what;
        EXPECT_EQ (r->uiState.size(), c.uiStateSize) << c.what;
        EXPECT_EQ (r->polyphony, c.polyphony) << c.what;
        EXPECT_EQ (r->editorWidth, c.width) << c.what;
        EXPECT_EQ (r->editorHeight, c.height) << c.what;
    }
}

TEST (PluginState, RestoredValuesAreClampedToTheirRanges)
{
    struct Case { float gain; int32_t voices, width, height; float gainOut; int32_t voicesOut, widthOut, heightOut; };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();

    // The gain is held to 0 to 1, with NaN read as 0, and the voices to 1 to 128. A width or
    // height of zero or less becomes 0. Other widths are held to 512 to 4096 and heights to 48 to
    // 384, so 100 by 10 becomes 512 by 48.
    const Case cases[] = {
        { nan, 0, 0, 0, 0.0f, 1, 0, 0 },
        { inf, 500, -5, -1, 1.0f, 128, 0, 0 },
        { -inf, 128, 100, 10, 0.0f, 128, 512, 48 },
        { 1.0e30f, -7, 99999, 5000, 1.0f, 1, 4096, 384 },
        { -0.25f, 1, 2048, 192, 0.0f, 1, 2048, 192 },
        { 0.75f, 33, 512, 48, 0.75f, 33, 512, 48 },
    };

    for (const auto& c : cases)
    {
        PluginState state;
        state.outputGain = c.gain;
        state.polyphony = c.voices;
        state.editorWidth = c.width;
        state.editorHeight = c.height;

        const auto r = PluginState::parse (state.serialise());
        ASSERT_TRUE (r.has_value());
        EXPECT_EQ (r->outputGain, c.gainOut) << c.gain;
        EXPECT_EQ (r->polyphony, c.voicesOut) << c.voices;
        EXPECT_EQ (r->editorWidth, c.widthOut) << c.width;
        EXPECT_EQ (r->editorHeight, c.heightOut) << c.height;
    }
}
