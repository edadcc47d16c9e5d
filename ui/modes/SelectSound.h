#pragma once

#include "ui/Mode.h"

#include <cstdint>

namespace zarquin::ui
{

/** Unit addresses of what the sound selection and store screens show. */
constexpr uint32_t bankNameDescriptor = 0xC07052;       ///< string list: RAM, ROM bank 1, ..., 4 = ROM bank 2
constexpr uint32_t trackStateDescriptor = 0xC0701A;     ///< string list: 0 for state 3, 1 otherwise
constexpr uint32_t midiChannelText = 0xC05FCE;

/**
    Top-level mode 0: chooses the bank and number of the sound the current
    track plays, changes the current track, and starts the sound store flow
    with ENTER. Keys 8, 10 and 16 leave a shown message up.
*/
class SelectSound : public Mode
{
public:
    void enter (Ui& ui) override;
    void refresh (Ui& ui) override { draw (ui); }
    bool button (Ui& ui, uint8_t button, bool pressed) override;
    int ledIndex() const override { return 1; }
    bool ignoredUnderMessage (uint8_t button) const override;

private:
    void draw (Ui& ui);

    bool selectArmed = false;
    bool trackComboUsed = false;
};

/** The bank after the SELECT SOUND / PAGE switch: 0 becomes 1, anything else 0. */
constexpr int switchedBank (int bank) noexcept { return bank == 0 ? 1 : 0; }

/** A sound location as the selection and store screens choose it: a bank byte and a number 0..99. */
struct SoundLocation
{
    int bank = 0;
    int number = 0;
};

/** The location a value key steps to (delta +1 or -1): past 99 the number wraps to 0, below 0 to 99, in the other bank. */
constexpr SoundLocation steppedLocation (SoundLocation from, int delta) noexcept
{
    constexpr int highestNumber = 99;
    const int n = from.number + delta;
    if (n >= 0 && n <= highestNumber)
        return { from.bank, n };
    return { switchedBank (from.bank), n > highestNumber ? 0 : highestNumber };
}

/** Writes the bank name of a location (list element 4 for the ROM bank 2 numbers 80..99). */
void writeBankName (Ui& ui, int bank, int number);

/** Writes the 16 characters of a sound's name at the cursor. */
void writeSoundName (Ui& ui, const uint8_t* sound);

} // namespace zarquin::ui
