#include "ui/SystemArea.h"

namespace zarquin::ui
{

SystemArea::SystemArea()
{
    reset();
}

void SystemArea::reset()
{
    runningStatus = 0;
    for (auto& channel : controllerCache)
        channel.fill (-1);
    programCache.fill (-1);
    heldNotes.clear();
    awaitedReply = nullptr;
    replyCountdown = 0;
    lastAcknowledge = -1;
}

} // namespace zarquin::ui
