#pragma once

#include <cstdint>

namespace zarquin::ui
{

class Ui;

/** Unit addresses of the preset store flow's texts. */
constexpr uint32_t storePresetQuestionText = 0xC055DC;
constexpr uint32_t presetNameText = 0xC05696;
constexpr uint32_t presetLocationText = 0xC05672;
constexpr uint32_t presetLocationDescriptor = 0xC0703A; ///< its name heads the target number
constexpr uint32_t presetStoredText = 0xC05664;

/** Hold times of the name screen: keys other than ENTER wait this long after it opens. */
constexpr int presetSaveHoldTicks = 195;
constexpr int presetSaveHoldAfterYes = 225;
constexpr int presetSaveHoldAfterNo = 235;

/**
    The store request of preset play (Ui::storeRequestHandler). From preset
    mode with an unedited preset a question first decides whether the stored
    version (yes) or the edited one (no) is to be stored.
*/
void requestPresetStore (Ui& ui, bool fromPresetMode);

/** Keeps the live preset as the compare backup and opens the name screen; keys other than ENTER wait holdTicks. */
void startPresetSave (Ui& ui, int holdTicks);

/** Replaces the name screen with the location screen, the edited version shown. */
void openPresetLocation (Ui& ui, bool backupFirst);

/** Writes the edited preset into the current preset number, then returns to preset mode with a message. */
void storePreset (Ui& ui);

/** Leaves the preset store flow for the mode of a mode key. */
void leaveToMode (Ui& ui, uint8_t button);

} // namespace zarquin::ui
