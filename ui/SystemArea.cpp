#include "ui/SystemArea.h"

namespace zarquin::ui
{

namespace
{
    /** The next messages are sent whole: no running status, nothing cached as sent. */
    void forgetSentMidi (SystemArea& area) noexcept
    {
        area.runningStatus = 0;
        for (auto& channel : area.controllerCache)
            channel.fill (-1);
        area.programCache.fill (-1);
    }
}

SystemArea::SystemArea() noexcept
{
    forgetSentMidi (*this);
}

void SystemArea::resetAtPowerOn() noexcept
{
    forgetSentMidi (*this);
    heldNotes.clear();
    awaitedReply = nullptr;
    replyCountdown = 0;
    lastAcknowledge = -1;
}

} // namespace zarquin::ui
