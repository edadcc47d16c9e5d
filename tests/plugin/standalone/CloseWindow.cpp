// Asks an X window to close, as a window manager's close button does (WM_DELETE_WINDOW); the
// virtual displays of the tests run no window manager that could do it.
//   close_window --keep-atoms   creates the window-manager atoms and stays connected until
//                               killed: JUCE only takes part in WM_DELETE_WINDOW when the atom
//                               exists as it starts, and an X server without clients resets.
//   close_window WINDOW_ID      sends the close request.
#include <X11/Xlib.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s --keep-atoms | WINDOW_ID\n", argv[0]);
        return 2;
    }

    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
    {
        std::fprintf (stderr, "cannot open the display\n");
        return 1;
    }

    if (std::strcmp (argv[1], "--keep-atoms") == 0)
    {
        XInternAtom (display, "WM_PROTOCOLS", False);
        XInternAtom (display, "WM_DELETE_WINDOW", False);
        XInternAtom (display, "WM_TAKE_FOCUS", False);
        XSync (display, False);
        std::printf ("ready\n");
        std::fflush (stdout);
        pause();
        return 0;
    }

    XEvent event {};
    event.xclient.type = ClientMessage;
    event.xclient.window = static_cast<Window> (std::strtoul (argv[1], nullptr, 0));
    event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long> (XInternAtom (display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;

    const auto sent = XSendEvent (display, event.xclient.window, False, NoEventMask, &event);
    XSync (display, False);
    XCloseDisplay (display);
    return sent != 0 ? 0 : 1;
}
