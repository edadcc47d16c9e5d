#include "ui/modes/EffectsMode.h"

#include "ui/Ui.h"
#include "ui/modes/SystemMode.h"

#include <algorithm>
#include <cstdio>
#include <limits>
#include <utility>

namespace zarquin::ui
{

namespace
{
    using namespace effects;

    constexpr int editSoundIndex = 1;
    constexpr int effectsModeIndex = 5;
    constexpr uint32_t descriptorSize = 8;
    constexpr int valueByteCount = 4;
    constexpr uint8_t blinkOffCommand = 0x91;

    uint8_t programPageGroup (const Ui& ui) noexcept
    {
        const RomReader rom (ui.programRom);
        return rom.byteAt (programRecordsAddress + 16 * uint32_t { ui.memory.effectProgram });
    }

    int addSaturated (int a, int b) noexcept
    {
        const auto sum = static_cast<int64_t> (a) + b;
        return static_cast<int> (std::clamp<int64_t> (sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    }

    void writeHexByte (Display& display, uint8_t value)
    {
        char text[3] {};
        std::snprintf (text, sizeof (text), "%02X", value);
        display.putChar (static_cast<uint8_t> (text[0]));
        display.putChar (static_cast<uint8_t> (text[1]));
    }

    void blinkOff (Display& display)
    {
        const uint8_t command[] = { blinkOffCommand };
        display.write (command);
    }

    // A combination's action may replace the handlers, so it is copied out before it runs.
    std::function<void (Ui&)> comboFor (const Ui& ui, uint8_t b)
    {
        const auto combo = ui.comboHandlers.find (b);
        return combo != ui.comboHandlers.end() ? combo->second : std::function<void (Ui&)> {};
    }
}

//==============================================================================
void EffectsMode::enter (Ui& ui)
{
    pageGroup = programPageGroup (ui);
    ui.drawnPage = -1;
    drawPage (ui);
}

bool EffectsMode::button (Ui& ui, uint8_t b, bool pressed)
{
    if (settleBusy > 0)
    {
        heldBack.push_back (static_cast<uint16_t> (b | (pressed ? 0x100 : 0)));
        ui.extraDelay = addSaturated (ui.extraDelay, settleBusy);
        return true;
    }

    if (b == PanelButton::trackUp || b == PanelButton::trackDown)
        return true;

    if (b == PanelButton::editSound && pressed && ui.baseMode == editSoundIndex)
    {
        ui.selectMode (editSoundIndex);
        if (auto* editSound = ui.topLevelMode (editSoundIndex))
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
            std::copy (effect.begin() + 1, effect.end(), ui.memory.effectParams.begin());
            applyEffect (ui);
        }
    }

    if (settleBusy == 0 && applyPending)
    {
        applyPending = false;
        followPageGroup (ui);
        drawPage (ui);

        // Taken out first: a replayed key may start another settling.
        const auto keys = std::exchange (heldBack, {});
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
        ui.beginSoundEdit();
        ui.loadEffectSettings (ui.memory.soundForTrack (ui.memory.currentTrack));
    }
}

void EffectsMode::didChange (Ui& ui, const ParameterDescriptor& entry)
{
    applyEffect (ui);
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

void EffectsMode::applyEffect (Ui& ui)
{
    auto& memory = ui.memory;
    const auto& slot = memory.tracks[static_cast<std::size_t> (std::clamp (memory.currentTrack, 1, trackSlotCount - 1))];
    if (slot[TrackSlot::playsEditBuffer] != 0)
    {
        auto& flags = memory.editBuffer[soundRecord::flagsOffset];
        flags = static_cast<uint8_t> ((flags & ~soundRecord::effectNumberMask) | (memory.effectProgram & soundRecord::effectNumberMask));
        std::copy (memory.effectParams.begin(), memory.effectParams.end(),
                   memory.editBuffer.begin() + soundRecord::effectParametersOffset);
    }
    if (! ui.singleMode)
    {
        memory.presetBuffer.effectProgram = memory.effectProgram;
        memory.presetBuffer.effectParams = memory.effectParams;
    }
}

void EffectsMode::followPageGroup (Ui& ui)
{
    const uint8_t g = programPageGroup (ui);
    if (g == pageGroup)
        return;
    const int index = currentPageIndex (ui);
    const RomReader rom (ui.programRom);
    const int table = firstPageTable + g;
    setTablePageIndex (ui, table, index < tablePageCount (rom, table) ? index : 0);
    pageGroup = g;
}

//==============================================================================
ProcessorValueScreen::ProcessorValueScreen (std::shared_ptr<ProcessorValueMemory> m)
    : memory (m != nullptr ? std::move (m) : std::make_shared<ProcessorValueMemory>())
{
}

void ProcessorValueScreen::enter (Ui& ui)
{
    draw (ui);
}

void ProcessorValueScreen::draw (Ui& ui)
{
    auto& display = ui.display;
    display.clear();

    const RomReader rom (ui.programRom);
    for (const auto& item : PagedMode::flattenPage (rom, valuePageOffset))
    {
        if (item.kind == PageItem::text)
        {
            display.showRomText (ui.programRom, item.address);
            continue;
        }
        if (item.kind != PageItem::entry)
            continue;

        const auto entry = ui.romParameters.describe (item.address);
        display.cursor = std::clamp (entry.layout & 0x1F, 0, displayCells - 1);
        display.addTraffic (2);
        display.write (std::span<const uint8_t> (reinterpret_cast<const uint8_t*> (entry.name.data()), entry.name.size()));
        if ((entry.layout & 0x20) != 0)
            display.putChar (' ');
        if ((entry.layout & 0x80) == 0)
            display.putChar ('=');
        if ((entry.layout & 0x40) != 0)
            display.putChar (' ');

        // Only the four memory bytes have a value; other descriptors show their name alone.
        if (item.address < valueDescriptorsAddress)
            continue;
        const uint32_t distance = item.address - valueDescriptorsAddress;
        if (distance % descriptorSize != 0 || distance / descriptorSize >= valueByteCount)
            continue;
        const auto i = distance / descriptorSize;
        if (i == 0)
        {
            display.savedCursors[0] = display.cursor;
            display.blinkOn();
            writeHexByte (display, memory->bytes[0]);
            blinkOff (display);
        }
        else
        {
            writeHexByte (display, memory->bytes[i]);
        }
    }
    ui.drawnPage = -1;
}

void ProcessorValueScreen::redrawSelector (Ui& ui)
{
    auto& display = ui.display;
    display.cursor = std::clamp (display.savedCursors[0], 0, displayCells - 1);
    display.addTraffic (2);
    display.blinkOn();
    writeHexByte (display, memory->bytes[0]);
    blinkOff (display);
}

bool ProcessorValueScreen::button (Ui& ui, uint8_t b, bool pressed)
{
    if (! pressed)
        return true;

    if (ui.isHeld (PanelButton::system) && b != PanelButton::system)
    {
        if (b == PanelButton::effects)
        {
            systemMode = false;
            draw (ui);
        }
        else if (auto action = comboFor (ui, b))
        {
            ui.dropOverlay();   // retires this screen; only the Ui is used from here on
            action (ui);
        }
        return true;
    }

    const auto limits = ui.romParameters.describe (valueDescriptorsAddress);
    const int low = std::clamp (limits.low, 0, 255);
    const int high = std::clamp (limits.high, low, 255);
    auto& selector = memory->bytes[0];
    const uint8_t before = selector;

    switch (b)
    {
        case PanelButton::valueDown:
        case PanelButton::valueUp:
        {
            const uint8_t other = b == PanelButton::valueUp ? PanelButton::valueDown : PanelButton::valueUp;
            if (ui.isHeld (other))
            {
                selector = static_cast<uint8_t> ((low + high) / 2);
            }
            else
            {
                selector = static_cast<uint8_t> (std::clamp (selector + (b == PanelButton::valueUp ? 1 : -1), low, high));
                ui.startRepeat (b, 400, 400, true);
            }
            break;
        }
        case PanelButton::cursorLeft:
        case PanelButton::cursorRight:
            if (ui.isHeld (PanelButton::valueUp))
                selector = static_cast<uint8_t> (high);
            else if (ui.isHeld (PanelButton::valueDown))
                selector = static_cast<uint8_t> (low);
            break;
        case PanelButton::page:
            if (valueRead)
                ui.selectMode (ui.baseMode);
            return true;
        case PanelButton::enter:
            if (systemMode)
            {
                auto action = comboFor (ui, PanelButton::enter);
                ui.dropOverlay();   // retires this screen; only the Ui is used from here on
                if (action)
                    action (ui);
                return true;
            }
            else
            {
                const int value = ui.processorValueReader ? ui.processorValueReader (selector) : 0;
                const auto bits = static_cast<uint32_t> (value);
                memory->bytes[1] = static_cast<uint8_t> (bits >> 16);
                memory->bytes[2] = static_cast<uint8_t> (bits >> 8);
                memory->bytes[3] = static_cast<uint8_t> (bits);
                valueRead = true;
                draw (ui);
            }
            return true;
        case PanelButton::effects:
            ui.selectMode (effectsModeIndex);
            return true;
        case PanelButton::system:
            systemMode = true;
            return true;
        default:
        {
            bool isModeButton = false;
            if (const int mode = Ui::modeForButton (b, isModeButton); isModeButton)
                ui.selectMode (mode);
            return true;
        }
    }

    if (selector != before)
        redrawSelector (ui);
    return true;
}

//==============================================================================
void registerEffectsMode (Ui& ui)
{
    auto memory = std::make_shared<ProcessorValueMemory>();

    ui.comboHandlers[PanelButton::effects] = [memory] (Ui& unit)
    {
        unit.pushMode (std::make_unique<ProcessorValueScreen> (memory));
    };

    ui.powerOnListeners.push_back ([memory] (Ui& unit)
    {
        memory->bytes.fill (0);
        if (auto* mode = dynamic_cast<EffectsMode*> (unit.topLevelMode (effectsModeIndex)))
            mode->clearSettling();
    });
}

} // namespace zarquin::ui
