#pragma once

#include "ui/modes/HeldBackKeys.h"
#include "ui/modes/PagedMode.h"

#include <cstdint>

namespace zarquin::ui
{

/** Unit addresses and offsets of the effect records and the processor-value page. */
namespace effects
{
    constexpr uint32_t programRecordsAddress = 0xC1D8E0;   ///< one record per program, byte 0 its page group
    constexpr uint32_t programRecordSize = 16;
    constexpr int firstPageTable = 144;                    ///< page table of group g: 144 + g
    constexpr uint32_t programDescriptor = 0xC07AB0;       ///< edits the effect program

    constexpr int settleWaitTicks = 380;   ///< after a program change, before the processor works
    constexpr int settleBusyTicks = 100;   ///< the processor's working time
    constexpr int defaultsAtBusyTicks = 80;
}

/**
    Top-level mode 5: the effect program and its ten parameters, page by page
    from the ROM; the program picks the page group. A program change keeps
    the keys back while the processor settles and replays them afterwards; a
    settling left unfinished (the mode left, the effect replaced) is dropped.
*/
class EffectsMode final : public PagedMode
{
public:
    void enter (Ui& ui) override;
    void memoryChanged (Ui& ui) override;
    bool button (Ui& ui, uint8_t button, bool pressed) override;
    void tick (Ui& ui, int ticks) override;
    bool isTransient() const override { return true; }

    int pageTableId (Ui&) override { return effects::firstPageTable + pageGroup; }
    uint8_t* dataPointer (Ui& ui, const ParameterDescriptor& entry) override;
    void willChange (Ui& ui, const ParameterDescriptor& entry) override;
    void didChange (Ui& ui, const ParameterDescriptor& entry) override;
    void enterOnEntry (Ui& ui, const ParameterDescriptor* entry) override;

    /** Forgets a settling in progress and the keys held back during it. */
    void clearSettling();

    uint8_t pageGroup = 0;
    int settleWait = 0;
    int settleBusy = 0;
    bool applyPending = false;
    /** A release of a key pressed before the settling still reaches the mode. */
    HeldBackKeys heldBack { HeldBackKeys::EarlierPresses::releasesKept };

private:
    void followPageGroup (Ui& ui);
};

/** The effects mode's key combination (the processor-value screen) and power-on listener. */
void registerEffectsMode (Ui& ui);

} // namespace zarquin::ui
