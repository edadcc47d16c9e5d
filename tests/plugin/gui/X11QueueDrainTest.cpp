// X events that Xlib read off the connection while the message thread waited for a reply sit
// in Xlib's queue, which JUCE's loop does not look at; the drain hands them on.
#include <gtest/gtest.h>   // before the X headers, whose macros (None) it would trip over

// The window system's view of the display and its X calls, for making the round trip.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include "GuiTestSupport.h"
#include "plugin/X11QueueDrain.h"

using zarquin::X11QueueDrain;

namespace
{
    struct Pressable : juce::Component
    {
        int downs = 0, ups = 0;
        void mouseDown (const juce::MouseEvent&) override { ++downs; }
        void mouseUp (const juce::MouseEvent&) override { ++ups; }
    };

    /**
        Sends the component's window a button event, then makes a round trip as JUCE's repaints
        do: the reply arrives after the event, so Xlib reads the event into its queue on the way.
    */
    void strandButtonEvent (juce::Component& c, int type)
    {
        auto* display = juce::XWindowSystem::getInstance()->getDisplay();
        auto* x = juce::X11Symbols::getInstance();
        const auto window = (::Window) c.getPeer()->getNativeHandle();

        XEvent event {};
        event.xbutton.type = type;
        event.xbutton.window = window;
        event.xbutton.root = x->xRootWindow (display, x->xDefaultScreen (display));
        event.xbutton.x = 10;
        event.xbutton.y = 10;
        event.xbutton.button = Button1;
        event.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        event.xbutton.same_screen = True;

        const juce::XWindowSystemUtilities::ScopedXLock lock;
        x->xSendEvent (display, window, False, NoEventMask, &event);
        x->xSync (display, False);
        ASSERT_EQ (x->xEventsQueued (display, QueuedAlready), 1);
    }
}

TEST (X11QueueDrain, EventsXlibQueuedDuringARoundTripReachTheirWindow)
{
    Pressable target;
    target.setSize (100, 100);
    zarquin::test::OnScreen screen (target);
    zarquin::test::pumpMessages (100);

    // JUCE's loop alone leaves a queued event waiting for as long as nothing else arrives.
    strandButtonEvent (target, ButtonPress);
    zarquin::test::pumpMessages (300);
    EXPECT_EQ (target.downs, 0);

    X11QueueDrain drain;
    zarquin::test::pumpMessages (5 * X11QueueDrain::intervalMs);
    EXPECT_EQ (target.downs, 1);

    // A release that waited so would leave a panel key held (and repeating).
    strandButtonEvent (target, ButtonRelease);
    zarquin::test::pumpMessages (5 * X11QueueDrain::intervalMs);
    EXPECT_EQ (target.ups, 1);
    EXPECT_FALSE (X11QueueDrain::dispatchQueuedEvents());
}
