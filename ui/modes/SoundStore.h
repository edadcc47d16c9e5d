#pragma once

#include <cstdint>

namespace zarquin::ui
{

class Ui;

/** Unit addresses of the sound store flow's texts. */
constexpr uint32_t storeSoundQuestionText = 0xC055CA;
constexpr uint32_t saveNameText = 0xC0566D;
constexpr uint32_t saveLocationText = 0xC05672;
constexpr uint32_t romLocationText = 0xC05733;
constexpr uint32_t soundStoredText = 0xC05664;

/**
    Starts storing the sound edit buffer into a RAM sound. With ask, a question
    first decides whether the current track's sound replaces the edit buffer.
*/
void askStoreSound (Ui& ui, bool ask);

/** Plays the edit buffer on the current track and opens the name screen; keys other than ENTER wait holdTicks. */
void startSoundSave (Ui& ui, int holdTicks);

/** Writes the edit buffer into RAM sound (bank 0, number 0..79); any other location shows a refusal. */
void storeSound (Ui& ui, int bank, int number);

/** Leaves the store flow for the mode of a mode key. */
void leaveStoreFlow (Ui& ui, uint8_t button);

} // namespace zarquin::ui
