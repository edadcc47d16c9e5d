#pragma once

#include "ui/modes/PagedMode.h"

#include <cstdint>

namespace zarquin::ui
{

/** The ROM page table of the global settings. */
constexpr int systemPageTable = 16;

/** Ticks between a SYSTEM release and the next press within which the press is the panic gesture. */
constexpr int panicDoublePressTicks = 120;

/**
    Top-level mode 4: the global settings (UnitMemory::globals), page by page
    from the ROM. Transient, so leaving it returns to the mode it was entered
    from. While SYSTEM is held the other keys run Ui::comboHandlers, and a
    quick second press of SYSTEM releases every held note (panic); the last
    release is kept in the Ui's SystemArea.
*/
class SystemMode final : public PagedMode
{
public:
    void enter (Ui& ui) override;
    bool button (Ui& ui, uint8_t button, bool pressed) override;
    bool isTransient() const override { return true; }

    int pageTableId (Ui&) override { return systemPageTable; }
    uint8_t* dataPointer (Ui& ui, const ParameterDescriptor& entry) override;
    void enterOnEntry (Ui& ui, const ParameterDescriptor* entry) override;
};

/** What ENTER asks for in a mode that edits no sound or preset itself: the store of the base mode's sound or preset. */
void requestBaseModeStore (Ui& ui);

} // namespace zarquin::ui
