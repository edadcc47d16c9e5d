#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

// Widgets need JUCE's message manager (their timers post to it); the tests never run its loop,
// so timers fire only when a test calls the callback itself.
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
