#pragma once

#include <juce_events/juce_events.h>

#include <functional>

namespace juce
{
// JUCE's own one-step dispatch of the message queue (its plug-in wrappers declare it the same way);
// runDispatchLoopUntil would need modal loops switched on for the whole library.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace zarquin::test
{

/**
    Runs the JUCE message loop on the calling (message) thread until `done` is true or the time
    is up; returns whether `done` became true. For tests whose results come back as posted
    messages. Header only: include it from test programs that compile JUCE's event code.
*/
inline bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 10000)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > end)
            return false;

        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
    }

    return true;
}

/** Runs the message loop for the given time, whatever arrives. */
inline void pumpMessagesFor (int milliseconds)
{
    pumpMessagesUntil ([] { return false; }, milliseconds);
}

} // namespace zarquin::test
