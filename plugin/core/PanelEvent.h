#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zarquin
{

/** The fourteen panel key codes that the unit controller accepts. */
enum class PanelButton : int32_t
{
    valueDown = 0,
    cursorLeft = 1,
    page = 2,
    valueUp = 3,
    enter = 4,
    trackUp = 8,
    editTrack = 9,
    trackDown = 10,
    presets = 11,
    editSound = 12,
    selectSound = 16,
    cursorRight = 17,
    system = 18,
    effects = 19
};

/** One bit per accepted code. */
constexpr uint32_t validButtonMask = 0xF1F1F;

/** True for the fourteen codes of `PanelButton`. */
constexpr bool isPanelButtonCode (int code) noexcept
{
    return code >= 0 && code < 32 && ((validButtonMask >> code) & 1u) != 0;
}

/** A panel key press or release, handed from the message thread to the unit thread. */
struct PanelEvent
{
    /** A `PanelButton` code; the unit thread hands it on as an unsigned 8-bit value. */
    int32_t button = 0;

    /** True for a press, false for a release. */
    bool pressed = false;
};

static_assert (sizeof (PanelEvent) == 8);
static_assert (offsetof (PanelEvent, button) == 0);
static_assert (offsetof (PanelEvent, pressed) == 4);
static_assert (std::is_trivially_copyable_v<PanelEvent> && std::is_standard_layout_v<PanelEvent>);

} // namespace zarquin
