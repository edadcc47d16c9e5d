#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <dlfcn.h>

namespace
{
    // Without a window manager the virtual display lacks atoms JUCE asks about; a standalone
    // JUCE program ignores such X errors with a handler of its own, which a test program does
    // not get, so it installs the same kind of handler here instead of being ended by Xlib's.
    int ignoreXError (void*, void*) { return 0; }

    void tolerateXErrors()
    {
        using Handler = int (*) (void*, void*);
        using SetHandler = Handler (*) (Handler);

        if (auto* x11 = dlopen ("libX11.so.6", RTLD_NOW | RTLD_NOLOAD))
            if (auto* setHandler = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
                setHandler (ignoreXError);
    }
}

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    juce::Desktop::getInstance();
    tolerateXErrors();
    return RUN_ALL_TESTS();
}
