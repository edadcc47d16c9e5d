#pragma once

#include <juce_events/juce_events.h>

namespace zarquin
{

/**
    Hands JUCE the X events that Xlib has already read off the display connection.

    JUCE 7's message loop on Linux takes X events only when the connection's socket has data. A
    round trip made elsewhere on the message thread (a repaint's check for finished image
    transfers, a pointer query) reads whatever events arrived meanwhile into Xlib's own queue,
    where they then wait for the next event on the socket. On a quiet display that may never
    come: a window close request goes unanswered, a mouse release never lets go of a key. While
    one of these exists, Xlib's queue is looked at every few milliseconds and whatever waits
    there goes through JUCE's own X handler.

    Message thread only. Without an X display (or off Linux) it does nothing.
*/
class X11QueueDrain : private juce::Timer
{
public:
    X11QueueDrain();
    ~X11QueueDrain() override;

    X11QueueDrain (const X11QueueDrain&) = delete;
    X11QueueDrain& operator= (const X11QueueDrain&) = delete;

    /** Dispatches the events Xlib holds queued through JUCE's X handler; true when there were any. */
    static bool dispatchQueuedEvents();

    /** How often the queue is looked at: a waiting event is taken within this time. */
    static constexpr int intervalMs = 10;

private:
    void timerCallback() override;
};

} // namespace zarquin
