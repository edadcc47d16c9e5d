#include "support/CloudExchangesEnd.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

// The providers post their results to JUCE's message queue; this thread is the message thread,
// and the tests run its loop themselves until the results have come (tests/support/MessagePump.h).
int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new zarquin::test::CloudExchangesEnd);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
