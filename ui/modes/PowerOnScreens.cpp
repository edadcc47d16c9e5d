/*
 * Runs the start-up sequence as a mode driven by ticks: the start hook pushes it, and one tick
 * counter decides when each greeting character is typed and when each animation step follows.
 * After the last pause the mode clears the start-up flag, lets the Ui finish and schedules the
 * keys it held back. The text must be loaded by enter before the first tick, because an empty text
 * skips the typing and starts the animation at once.
 */
#include "ui/modes/PowerOnScreens.h"

#include "ui/MidiListeners.h"
#include "ui/Ui.h"
#include "ui/modes/HeldBackKeys.h"

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace zarquin::ui
{

namespace
{
    constexpr int columns = 16;
    constexpr int firstRowCells = displayColumns;
    // A column's stage is its number of visits: visits 1 to 3 show stage characters 0 to 2, visit
    // 4 shows the final character, and a column at 4 is passed over.
    constexpr int stagesBeforeFinal = 3;
    constexpr int passedOverStage = 4;
    constexpr int characterAfterTypingPause = 55;
    constexpr int animationStepTicks = 32;
    constexpr int laterCharacterTicks = 50;
    constexpr int replayDelay = 50;


    /** When characters 0..3 are typed (T0..T3), and T4 from which every further one follows 50 ticks apart. */
    struct Timing
    {
        std::array<int, 4> times;
        int lastTime;
    };

    constexpr Timing loadedTiming { { 538, 547, 905, 955 }, 1005 };
    constexpr Timing resetTiming { { 809, 817, 2011, 2392 }, 2467 };

    class PowerOnScreens : public Mode
    {
    public:
        PowerOnScreens (Ui& owner, const Timing& timing) noexcept : ui (owner), times (timing.times), lastTime (timing.lastTime) {}

        /** A sequence cut short by a forced mode change still ends the start-up. */
        ~PowerOnScreens() override
        {
            // After finish the flag is already clear, and a newer start-up may have set it again,
            // so it is left alone.
            if (! finished)
                ui.startingUp = false;
        }

        void enter (Ui&) override
        {
            text = readRomText (ui.programRom, greetingText, 0);
            ui.drawnPage = -1;
        }

        void refresh (Ui&) override {}

        bool button (Ui&, uint8_t b, bool pressed) override
        {
            // Keys before the first character are dropped, not kept: with loadedTiming a press at
            // tick 537 is lost and one at 538 is held back.
            if (ticks < times[0])
                return true;

            // Whole presses only: the replay never leaves a key held (and repeating) or
            // releases one it never pressed.
            heldBack.hold (b, pressed);
            return true;
        }

        void tick (Ui&, int n) override
        {
            // Ends early within a batch of ticks, because finish has by then retired this mode.
            for (int k = 0; k < n && ! finished; ++k)
                advance();
        }

    private:
        int64_t dueTick (std::size_t i) const noexcept
        {
            if (i < times.size())
                return times[i];
            // Counts on from index 3: with loadedTiming, index 4 is due at 1005 + 50 = 1055 and
            // index 5 at 1105.
            return lastTime + laterCharacterTicks * (static_cast<int64_t> (i) - 3);
        }

        void advance()
        {
            ++ticks;
            // Another start-up may have cleared the flag while it retired an earlier sequence.
            ui.startingUp = true;

            while (typed < text.size())
            {
                if (ticks < dueTick (typed))
                    return;
                const std::array<uint8_t, 2> moveCursor { 0x87, static_cast<uint8_t> (typed) };
                ui.display.write (moveCursor);
                ui.display.putChar (text[typed]);
                ++typed;
                // Each character overwrites this, so the animation starts 55 ticks after the last
                // one.
                nextStepTick = ticks + characterAfterTypingPause;
            }

            if (ticks < nextStepTick)
                return;
            if (steps >= greetingAnimationSteps)
            {
                finish();
                return;
            }
            animationStep();
            ++steps;
            // The 64th step is followed by 1392 ticks instead of 32; the next due tick then
            // finishes.
            nextStepTick = ticks + (steps == greetingAnimationSteps ? greetingFinalPause : animationStepTicks);
        }

        uint8_t columnAt (int position) const noexcept
        {
            const RomReader rom (ui.programRom);
            // The mask keeps the result in 0..15, so it can index columnStage whatever the ROM
            // byte is.
            return static_cast<uint8_t> (rom.byteAt (greetingColumnOrder + static_cast<uint32_t> (position)) & 0x0F);
        }

        void writeAt (int column, uint8_t c)
        {
            const std::array<uint8_t, 3> bytes { 0x87, static_cast<uint8_t> (firstRowCells + column), c };
            ui.display.write (bytes);
        }

        void animationStep()
        {
            const RomReader rom (ui.programRom);

            // The column four places behind loses its character unless it has reached the last stages.
            const auto trailing = columnAt ((columnCursor - 4 + columns) % columns);
            // Adding columns keeps the index from going negative: cursor 1 gives entry 13.
            if (columnStage[trailing] < stagesBeforeFinal)
                writeAt (trailing, ' ');

            uint8_t column = 0;
            // The bound ends the search even when no column is left. If the ROM order names each
            // column once, 16 columns of 4 visits take exactly 64 steps.
            for (int tries = 0; tries < columns; ++tries)
            {
                columnCursor = (columnCursor + 1) % columns;
                column = columnAt (columnCursor);
                if (columnStage[column] < passedOverStage)
                    break;
            }

            // The old count is the index, so stage characters are read only at 0..2; an old count
            // of 3 selects the final character.
            const int stage = columnStage[column]++;
            const auto c = stage + 1 > stagesBeforeFinal ? rom.byteAt (greetingFinalCharacters + column)
                                                         : rom.byteAt (greetingStageCharacters + static_cast<uint32_t> (stage));
            writeAt (column, c);
        }

        void finish()
        {
            finished = true;
            ui.startingUp = false;

            // Taken into a local that the lambda copies, since this mode may be gone when the
            // replay runs.
            auto events = heldBack.take();
            ui.finishPowerOn();   // retires this screen; the Ui keeps it alive until the tick returns
            if (events.empty())
                return;
            ui.scheduleCall (replayDelay, [events] (Ui& later)
            {
                // The low 8 bits are the button and bit 8 the press: 0x105 presses button 5, 0x005
                // releases it.
                for (const auto e : events)
                    later.buttonEvent (e & 0xFF, (e & 0x100) != 0);
            });
        }

        Ui& ui;
        std::array<int, 4> times;
        int lastTime;
        DisplayBytes text;
        std::size_t typed = 0;
        int steps = 0;
        int64_t nextStepTick = 0;
        int columnCursor = 1;
        std::array<int, columns> columnStage {};
        int64_t ticks = 0;
        HeldBackKeys heldBack { HeldBackKeys::EarlierPresses::releasesDropped };
        bool finished = false;
    };
}

void powerOnStart (Ui& ui, bool loadFailed)
{
    ui.memory.noteActivity.fill (0);
    ui.startingUp = true;

    if (loadFailed)
    {
        // Byte 0 is the program and the rest are parameters, so effectParams needs room for one
        // byte less than the effect.
        const auto effect = ui.memory.defaultEffect (0);
        ui.memory.effectProgram = effect[0];
        std::copy (effect.begin() + 1, effect.end(), ui.memory.effectParams.begin());
    }

    ui.pushMode (std::make_unique<PowerOnScreens> (ui, loadFailed ? resetTiming : loadedTiming));
}

void registerPowerOnScreens (Ui& ui)
{
    ui.startHook = powerOnStart;
    // Notes held before the restart are not known to be held any more.
    ui.powerOnListeners.push_back ([] (Ui& unit) { unit.memory.noteActivity.fill (0); });
    ui.midiInputHandlers.push_back (noteActivityListener);
}

} // namespace zarquin::ui
