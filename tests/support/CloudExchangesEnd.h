#pragma once

#include "qvkit/cloud/QvHttpRequest.h"

#include <gtest/gtest.h>

namespace zarquin::test
{

/**
    Stops the cloud code's exchanges still in progress once every test has run, and waits for
    their workers to leave JUCE's network code, which must happen before JUCE shuts down at the
    end of main. A test program that starts cloud requests registers it once.
*/
class CloudExchangesEnd : public ::testing::Environment
{
public:
    void TearDown() override
    {
        qvkit::QvHttpRequest::cancelAll();
        EXPECT_TRUE (qvkit::QvHttpRequest::waitForIdle (10000)) << "a cloud exchange outlived its cancel";
    }
};

} // namespace zarquin::test
