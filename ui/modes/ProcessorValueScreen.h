#pragma once

#include "ui/Mode.h"

#include <array>
#include <cstdint>
#include <memory>

namespace zarquin::ui
{

namespace processorValues
{
    constexpr int pageOffset = 572;                        ///< page record of the screen
    constexpr uint32_t descriptorsAddress = 0xC06F22;      ///< 8 bytes each, one per memory byte; the first is the selector
}

/** What the processor-value screen keeps between its openings: byte 0 the selector, 1..3 the value read last. */
struct ProcessorValueMemory
{
    std::array<uint8_t, 4> bytes {};
};

/** The service overlay (SYSTEM + EFFECTS) that reads a value of the sound processor. */
class ProcessorValueScreen final : public Mode
{
public:
    explicit ProcessorValueScreen (std::shared_ptr<ProcessorValueMemory> memory);

    void enter (Ui& ui) override;
    bool button (Ui& ui, uint8_t button, bool pressed) override;

private:
    void draw (Ui& ui);
    void redrawSelector (Ui& ui);

    std::shared_ptr<ProcessorValueMemory> memory;
    bool valueRead = false;
    bool systemMode = false;
};

} // namespace zarquin::ui
