#pragma once

#include "../MessagePump.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace zarquin::test
{

/** Runs the message loop for a while, so that posted messages and async callbacks arrive. */
inline void pumpMessages (int milliseconds = 50)
{
    pumpMessagesFor (milliseconds);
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

    /** A short click: a release held longer than 300 ms would count as a long press. */
    void click (juce::Point<float> where)
    {
        move (where);
        press (where);
        send (where, {}, 20);
    }

    /** A click with the right button. */
    void rightClick (juce::Point<float> where)
    {
        move (where);
        send (where, juce::ModifierKeys::rightButtonModifier);
        send (where, {}, 20);
    }

    /** Two clicks close enough in time to count as a double click. */
    void doubleClick (juce::Point<float> where, juce::ModifierKeys buttons = juce::ModifierKeys::leftButtonModifier)
    {
        move (where);
        send (where, buttons);
        send (where, {}, 20);
        send (where, buttons, 20);
        send (where, {}, 20);
    }

    void wheel (juce::Point<float> where, float deltaY)
    {
        move (where);
        juce::MouseWheelDetails details { 0.0f, deltaY, false, false, false };
        peer().handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, where,
                                 juce::Time::currentTimeMillis() + (timeOffset += 300), details);
    }

    /** The centre of a child's bounds in the top-level component's coordinates. */
    juce::Point<float> centreOf (juce::Component& child) const
    {
        return component.getLocalPoint (&child, child.getLocalBounds().toFloat().getCentre());
    }

    bool key (int keyCode) { return peer().handleKeyPress (juce::KeyPress (keyCode)); }

    /** Types text one character at a time, as key presses that carry the character. */
    void type (const juce::String& text)
    {
        for (const auto character : text)
            peer().handleKeyPress (juce::KeyPress (static_cast<int> (character), {}, character));
    }

private:
    // Events are 300 ms apart unless told otherwise, so that clicks do not join into double clicks.
    void send (juce::Point<float> where, juce::ModifierKeys buttons, int stepMs = 300)
    {
        peer().handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, where, buttons,
                                 juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                                 juce::Time::currentTimeMillis() + (timeOffset += stepMs));
    }

    juce::Component& component;
    juce::int64 timeOffset = 0;
};

} // namespace zarquin::test
