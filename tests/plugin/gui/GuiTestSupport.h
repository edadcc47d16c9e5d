#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace juce
{
    // JUCE's own message-loop step on Linux; the tests run the loop by hand with it.
    bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace zarquin::test
{

/** Runs the message loop for a while, so that posted messages and async callbacks arrive. */
inline void pumpMessages (int milliseconds = 50)
{
    const auto end = juce::Time::getMillisecondCounterHiRes() + milliseconds;

    while (juce::Time::getMillisecondCounterHiRes() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}

/**
    Puts a component on the (virtual) desktop as a window of its own and sends it real mouse
    and key events through its peer, as the window system would.
*/
class OnScreen
{
public:
    explicit OnScreen (juce::Component& c) : component (c)
    {
        component.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar | juce::ComponentPeer::windowHasDropShadow);
        component.setTopLeftPosition (40, 40);
        component.setVisible (true);
        pumpMessages (30);
    }

    ~OnScreen()
    {
        component.removeFromDesktop();
    }

    juce::ComponentPeer& peer() const
    {
        auto* p = component.getPeer();
        EXPECT_NE (p, nullptr);
        return *p;
    }

    void move (juce::Point<float> where) { send (where, {}); }
    void press (juce::Point<float> where) { send (where, juce::ModifierKeys::leftButtonModifier); }
    void drag (juce::Point<float> where) { send (where, juce::ModifierKeys::leftButtonModifier); }
    void release (juce::Point<float> where) { send (where, {}); }

    void click (juce::Point<float> where)
    {
        move (where);
        press (where);
        release (where);
    }

    /** The centre of a child's bounds in the top-level component's coordinates. */
    juce::Point<float> centreOf (juce::Component& child) const
    {
        return component.getLocalPoint (&child, child.getLocalBounds().toFloat().getCentre());
    }

    bool key (int keyCode) { return peer().handleKeyPress (juce::KeyPress (keyCode)); }

private:
    void send (juce::Point<float> where, juce::ModifierKeys buttons)
    {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, buttons,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::Time::currentTimeMillis() + (timeOffset += 300));
    }

    juce::Component& component;
    juce::int64 timeOffset = 0;
};

} // namespace zarquin::test
