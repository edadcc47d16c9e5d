#pragma once

#include "ui/Mode.h"

#include <cstdint>

namespace zarquin::ui
{

/** Unit addresses of what preset mode shows. */
constexpr uint32_t presetNumberDescriptor = 0xC07042;   ///< its name heads the preset number
constexpr uint32_t presetEditedText = 0xC06038;         ///< replaces the name while the preset is edited

/**
    Top-level mode 3: selects and loads one of the 80 presets, shows which of
    the eight tracks take part, compares the edited with the stored preset
    (PRESETS again) and starts the preset store flow with ENTER.

    While a value key is held every other key is parked, so a repeating step
    cannot be disturbed; keys 2, 8 and 10 leave a shown message up.
*/
class PresetMode : public Mode
{
public:
    void enter (Ui& ui) override;
    void reselect (Ui& ui) override;
    void refresh (Ui& ui) override { draw (ui); }
    bool button (Ui& ui, uint8_t button, bool pressed) override;
    int ledIndex() const override { return 3; }
    bool ignoredUnderMessage (uint8_t button) const override;
    bool parksButton (Ui& ui, uint8_t button) override;

private:
    void draw (Ui& ui);

    bool trackKeysTogether = false;
};

/** The current preset number, kept within 0..79 whatever the memory holds. */
int currentPresetNumber (const Ui& ui) noexcept;

/**
    The preset a key chooses from `current`: value keys step by one (79 and 0
    wrap), cursor keys step the bank (tens digit, 0..7 wrapping) and keep the
    ones digit. Any other key keeps the preset.
*/
int steppedPreset (int current, uint8_t button) noexcept;

/** The compare toggle: the stored version of the current preset plays, or the edited one comes back. */
void comparePreset (Ui& ui);

/** True while a value key is held and the press is of another key. */
bool parkedWhileValueKeyHeld (const Ui& ui, uint8_t button);

/** Installs the preset store request and the program-change listener; run once at Ui construction. */
void registerPresetMode (Ui& ui);

} // namespace zarquin::ui
