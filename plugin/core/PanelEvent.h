#pragma once

#include "ui/PanelButton.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>

namespace zarquin
{

/** A panel key press or release, handed from the message thread to the unit thread. */
struct PanelEvent
{
    /** A `ui::PanelButton` code; the unit thread hands it on as an unsigned 8-bit value. */
    int32_t button = 0;

    /** True for a press, false for a release. */
    bool pressed = false;
};

static_assert (sizeof (PanelEvent) == 8);
static_assert (offsetof (PanelEvent, button) == 0);
static_assert (offsetof (PanelEvent, pressed) == 4);
static_assert (std::is_trivially_copyable_v<PanelEvent> && std::is_standard_layout_v<PanelEvent>);

} // namespace zarquin
