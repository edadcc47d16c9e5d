#include "plugin/X11QueueDrain.h"

#if JUCE_LINUX || JUCE_BSD
 #include <vector>

 // The window system's own view of the display, and the X calls it loaded.
 #define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
 #include <juce_gui_basics/juce_gui_basics.h>

 // JUCE's entry for running the callback of one watched file descriptor (the X connection's
 // here) as its message loop would; declared in a header of its own, outside the module header.
 #include <juce_events/native/juce_linux_EventLoopInternal.h>
#endif

namespace zarquin
{

X11QueueDrain::X11QueueDrain()
{
    startTimer (intervalMs);
}

X11QueueDrain::~X11QueueDrain()
{
    stopTimer();
}

bool X11QueueDrain::dispatchQueuedEvents()
{
   #if JUCE_LINUX || JUCE_BSD
    auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();
    auto* display = windowSystem != nullptr ? windowSystem->getDisplay() : nullptr;

    if (display == nullptr)
        return false;

    int queued = 0;
    int connection = -1;

    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* x = juce::X11Symbols::getInstance();
        queued = x->xEventsQueued (display, QueuedAlready);
        connection = x->xConnectionNumber (display);
    }

    if (queued <= 0)
        return false;

    // The handler reads on while Xlib has events, so it takes the whole queue.
    juce::LinuxEventLoopInternal::invokeEventLoopCallbackForFd (connection);
    return true;
   #else
    return false;
   #endif
}

void X11QueueDrain::timerCallback()
{
    dispatchQueuedEvents();
}

} // namespace zarquin
