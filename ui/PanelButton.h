#pragma once

#include <cstdint>

namespace zarquin::ui
{

/**
    The fourteen front-panel button codes that the Ui accepts; the panel and
    the arrow keys send them. Screens receive codes as plain bytes, so the
    names are scoped but convert implicitly (PanelButton::valueUp == 3).
*/
struct PanelButton
{
    enum Code : uint8_t
    {
        valueDown = 0,      ///< value -; with valueUp held: default value
        cursorLeft = 1,
        page = 2,
        valueUp = 3,
        enter = 4,
        trackUp = 8,
        editTrack = 9,      ///< mode button: EditTrack
        trackDown = 10,
        presets = 11,       ///< mode button: PresetMode
        editSound = 12,     ///< mode button: EditSound
        selectSound = 16,   ///< mode button: SelectSound
        cursorRight = 17,
        system = 18,        ///< mode button: SystemMode; SYSTEM combinations
        effects = 19        ///< mode button: EffectsMode
    };
};

/** One bit per accepted code. */
constexpr uint32_t validButtonMask = 0xF1F1F;

/** True for the codes of PanelButton; anything else, negative codes included, is dropped. */
constexpr bool isValidButton (int32_t code) noexcept
{
    return code >= 0 && code < 20 && ((validButtonMask >> code) & 1u) != 0;
}

} // namespace zarquin::ui
