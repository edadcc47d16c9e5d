#pragma once

#include "ui/Mode.h"
#include "ui/ParameterDescriptor.h"

#include <cstdint>

namespace zarquin::ui
{

/**
    The two-step choice, reached from SYSTEM mode, of where to store or send
    (the "system.storage" named value) and what (the "system.operation" named
    value); ENTER on the second step runs the store or dump.
*/
class StoreScreens : public Mode
{
public:
    /** dumpEntry: opened from the dump action entry rather than the store one. */
    explicit StoreScreens (bool fromDumpEntry) noexcept : dumpEntry (fromDumpEntry) {}

    void enter (Ui& ui) override;
    bool button (Ui& ui, uint8_t button, bool pressed) override;

    /** The SYSTEM-mode action entry that opens the dump version. */
    static constexpr unsigned dumpEntryAddress = 0xC07444;

private:
    uint32_t descriptorAddress (const Ui& ui) const;
    uint8_t& stepByte (Ui& ui) const;
    void draw (Ui& ui);
    void execute (Ui& ui);

    bool dumpEntry;
    bool secondStep = false;
    bool systemPressed = false;
};

} // namespace zarquin::ui
