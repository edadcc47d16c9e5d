/*
 * Edits the effect program and its parameters on PagedMode's pages, and holds keys back while a
 * new program settles. A program edit reaches didChange, which starts a countdown; tick carries it
 * through a wait and a busy phase, copies in the program's defaults on the way, and at the end
 * redraws and replays the keys that button queued. The countdown fields and the key queue belong
 * together, so clearSettling resets them as one. pageGroup caches the group whose page table is in
 * use and has to be refreshed before a draw.
 */
#include "ui/modes/EffectsMode.h"

#include "ui/Ui.h"
#include "ui/modes/ProcessorValueScreen.h"
#include "ui/modes/SystemMode.h"

#include <algorithm>
#include <limits>
#include <utility>

namespace zarquin::ui
{

namespace
{
    using namespace effects;


    // Record n starts 16 * n bytes into the table: program 3 reads its group from 0xC1D910.
    uint8_t programPageGroup (const Ui& ui) noexcept
    {
        const RomReader rom (ui.programRom);
        return rom.byteAt (programRecordsAddress + programRecordSize * uint32_t { ui.memory.effectProgram });
    }

    int addSaturated (int a, int b) noexcept
    {
        // Added in 64 bits because int overflow is undefined; INT_MAX + 1 comes back as INT_MAX.
        const auto sum = static_cast<int64_t> (a) + b;
        return static_cast<int> (std::clamp<int64_t> (sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }
}

//==============================================================================
void EffectsMode::enter (Ui& ui)
{
    // A settling left unfinished when the mode was left ends with that visit: its defaults
    // would land on whatever the effect has become since.
    clearSettling();
    // Set before drawing, because pageTableId builds the table number from it.
    pageGroup = programPageGroup (ui);
    ui.drawnPage = -1;
    drawPage (ui);
}

void EffectsMode::memoryChanged (Ui& ui)
{
    // The effect settings were replaced from outside (a preset or sound loaded by MIDI).
    clearSettling();
    followPageGroup (ui);
    PagedMode::memoryChanged (ui);
}

bool EffectsMode::button (Ui& ui, uint8_t b, bool pressed)
{
    // The new program's defaults arrive at the end of the settling; a key acting before them
    // would be overwritten, so every key waits for the whole of it.
    if (settleWait > 0 || settleBusy > 0)
    {
        heldBack.hold (b, pressed);
        // settleBusy is still 0 during the wait, so a key held with 380 ticks of wait left adds
        // 380, not 480.
        ui.extraDelay = addSaturated (ui.extraDelay, addSaturated (settleWait, settleBusy));
        return true;
    }

    if (b == PanelButton::trackUp || b == PanelButton::trackDown)
        return true;

    if (b == PanelButton::editSound && pressed && ui.baseMode == TopLevelMode::editSound)
    {
        ui.selectMode (TopLevelMode::editSound);
        if (auto* editSound = ui.topLevelMode (TopLevelMode::editSound))
            editSound->reselect (ui);
        return true;
    }

    return PagedMode::button (ui, b, pressed);
}

void EffectsMode::tick (Ui& ui, int ticks)
{
    const int n = std::max (ticks, 0);
    if (settleWait > 0)
    {
        settleWait -= n;
        if (settleWait <= 0)
        {
            settleWait = 0;
            // Overshoot is not carried over: a tick of 400 against a wait of 380 still leaves the
            // full 100 busy ticks.
            settleBusy = settleBusyTicks;
        }
    }
    else if (settleBusy > 0)
    {
        const int before = settleBusy;
        settleBusy = std::max (settleBusy - n, 0);
        // A tick longer than one may step over the point; the defaults still arrive once.
        if (before > defaultsAtBusyTicks && settleBusy <= defaultsAtBusyTicks)
        {
            applyPending = true;
            const auto effect = ui.memory.defaultEffect (ui.memory.effectProgram);
            // Element 0 is skipped, so parameter 0 receives element 1.
            std::copy (effect.begin() + 1, effect.end(), ui.memory.effectParams.begin());
            ui.applyEffectSettings();
        }
    }

    // Tested separately from the countdown: one tick of 100 can pass 80 and reach 0, and the
    // defaults are then in place before the keys replay.
    if (settleBusy == 0 && applyPending)
    {
        applyPending = false;
        followPageGroup (ui);
        drawPage (ui);

        // Taken out first: a replayed key may start another settling.
        const auto keys = heldBack.take();
        for (const auto key : keys)
            ui.dispatchButton (static_cast<uint8_t> (key & 0xFF), (key & 0x100) != 0);
    }
}

uint8_t* EffectsMode::dataPointer (Ui& ui, const ParameterDescriptor& entry)
{
    if (entry.address == programDescriptor)
        return &ui.memory.effectProgram;
    if (entry.id >= 0 && entry.id < effectParameterCount)
        return &ui.memory.effectParams[static_cast<std::size_t> (entry.id)];
    return nullptr;
}

void EffectsMode::willChange (Ui& ui, const ParameterDescriptor&)
{
    if (! ui.singleMode)
    {
        ui.memory.presetEdited = true;
    }
    else if (! ui.memory.soundEdited)
    {
        // PagedMode::changeValue reads the old value after this returns, so the step starts from
        // the settings loaded here.
        ui.beginSoundEdit();
        ui.loadEffectSettings (ui.memory.soundForTrack (ui.memory.currentTrack));
    }
}

void EffectsMode::didChange (Ui& ui, const ParameterDescriptor& entry)
{
    ui.applyEffectSettings();
    if (entry.address == programDescriptor && settleWait <= 0)
        settleWait = settleWaitTicks;
}

void EffectsMode::enterOnEntry (Ui& ui, const ParameterDescriptor*)
{
    requestBaseModeStore (ui);
}

void EffectsMode::clearSettling()
{
    settleWait = 0;
    settleBusy = 0;
    applyPending = false;
    heldBack.clear();
}

void EffectsMode::followPageGroup (Ui& ui)
{
    const uint8_t g = programPageGroup (ui);
    if (g == pageGroup)
        return;
    // Read while pageGroup still names the old table. From page 2, a new table of three pages
    // keeps page 2, and one of two pages falls back to page 0.
    const int index = currentPageIndex (ui);
    const RomReader rom (ui.programRom);
    const int table = firstPageTable + g;
    setTablePageIndex (ui, table, index < tablePageCount (rom, table) ? index : 0);
    pageGroup = g;
}

//==============================================================================
void registerEffectsMode (Ui& ui)
{
    // Owned jointly by both lambdas, so the bytes outlive each screen opened on them until a
    // power-on zeroes them.
    auto memory = std::make_shared<ProcessorValueMemory>();

    ui.comboHandlers[PanelButton::effects] = [memory] (Ui& unit)
    {
        unit.pushMode (std::make_unique<ProcessorValueScreen> (memory));
    };

    ui.powerOnListeners.push_back ([memory] (Ui& unit)
    {
        memory->bytes.fill (0);
        if (auto* mode = dynamic_cast<EffectsMode*> (unit.topLevelMode (TopLevelMode::effectsMode)))
            mode->clearSettling();
    });
}

} // namespace zarquin::ui
