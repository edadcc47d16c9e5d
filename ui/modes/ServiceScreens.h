#pragma once

#include "ui/Mode.h"

#include <cstdint>

namespace zarquin::ui
{

class Ui;

/** Unit addresses and numbers of what the service functions show. */
constexpr uint32_t factoryResetQuestionText = 0xC0563C;
constexpr uint32_t presetResetQuestionText = 0xC0562E;
constexpr uint32_t serviceInfoText = 0xC0554F;
constexpr uint32_t resettingPresetsText = 0xC056B9;
constexpr uint32_t analogTestSpecialDescriptor = 0xC06EDA;   ///< shows 85 where every other entry shows 127
constexpr int analogTestPageTable = 23;
constexpr int presetResetTicks = 1220;

/** A screen that shows ROM pages with fixed values instead of memory; advance takes the keys it does not treat itself. */
class DiagnosticScreen : public Mode
{
public:
    /** A key press the screen leaves to its subclass; true when handled. */
    virtual bool advance (Ui& ui, uint8_t button, bool pressed) = 0;

protected:
    /** Draws the page record at an offset: texts as they are, each descriptor as its name and layout, then valueFor's text. */
    void drawTestPage (Ui& ui, int pageOffset);

    /** The value a descriptor shows. */
    virtual int valueFor (uint32_t descriptorAddress) const = 0;
};

/** The test display: the first two pages of a ROM page table with fixed values; the cursor keys and PAGE switch page. */
class AnalogTests final : public DiagnosticScreen
{
public:
    void enter (Ui& ui) override;
    bool button (Ui& ui, uint8_t button, bool pressed) override;
    bool advance (Ui& ui, uint8_t button, bool pressed) override;

private:
    int valueFor (uint32_t descriptorAddress) const override;

    int pageIndex = 0;
};

/** Counts down while it shows its text, swallowing every key, then replaces all presets with the defaults and opens preset mode. */
class ResettingPresets final : public Mode
{
public:
    void enter (Ui& ui) override;
    void refresh (Ui&) override {}
    bool button (Ui&, uint8_t, bool) override { return true; }
    void tick (Ui& ui, int ticks) override;

private:
    int ticksLeft = presetResetTicks;
};

/**
    Installs the service key combinations (SYSTEM + value down, PAGE, value up,
    ENTER, PRESETS) and wraps the start hook so every power-on first resets the
    MIDI exchange state; run once at Ui construction, after the power-on screens.
*/
void registerServiceScreens (Ui& ui);

} // namespace zarquin::ui
