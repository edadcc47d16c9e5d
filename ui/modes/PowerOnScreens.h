#pragma once

#include <cstdint>

namespace zarquin::ui
{

class Ui;

/** Unit addresses of what the power-on screens show. */
constexpr uint32_t greetingText = 0xC05524;
constexpr uint32_t greetingColumnOrder = 0xC0AD9E;     ///< 16 bytes, low 4 bits a column of the second line
constexpr uint32_t greetingStageCharacters = 0xC0554C; ///< 3 bytes
constexpr uint32_t greetingFinalCharacters = 0xC05535; ///< 16 bytes, one per column of the second line

/** Steps of the second-line animation, and the pause after the last one before mode 0. */
constexpr int greetingAnimationSteps = 64;
constexpr int greetingFinalPause = 1392;

/**
    The start hook: shows the greeting typed from ROM, then the second-line
    animation, and only then enters sound selection. Keys pressed during the
    sequence are held back and replayed 50 ticks after it ends. The timing is
    longer when the stored memory failed to load.
*/
void powerOnStart (Ui& ui, bool loadFailed);

/** Installs the start hook, a power-on listener and the note-activity listener; run once at Ui construction. */
void registerPowerOnScreens (Ui& ui);

} // namespace zarquin::ui
