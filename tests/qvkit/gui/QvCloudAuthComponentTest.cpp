/*
 * Tests the device-code sign-in panel as a user sees it, with a fake HTTP server for the service
 * and a fake opener for the browser. SignInWindow points the static settings at both, shortens the
 * panel's times to a twentieth, and undoes this when it goes. Starting a run requests a code,
 * shows the panel and then polls for the token; since the server keeps replying that authorization
 * is pending, no run completes a sign-in here. The tests therefore stop at the code and check
 * layout, copying, opening the link and cancelling.
 */
#include "GuiTestSupport.h"
#include "Screenshot.h"

#include "qvkit/cloud/QvBrowserOpener.h"
#include "qvkit/cloud/QvCloudAuthComponent.h"
#include "support/CloudExchangesEnd.h"
#include "support/FakeBrowserOpener.h"
#include "support/FakeHttpServer.h"
#include "support/MessagePump.h"

#include <memory>
#include <string>
#include <vector>

using qvkit::QvCloudAuthComponent;
using zarquin::test::FakeHttpResponse;
using zarquin::test::OnScreen;
using zarquin::test::pumpMessages;
using zarquin::test::pumpMessagesUntil;

namespace
{
    // The panel's form requests may still be running when the last test ends.
    [[maybe_unused]] auto* const exchangesEnd = ::testing::AddGlobalTestEnvironment (new zarquin::test::CloudExchangesEnd);

    using Rect = juce::Rectangle<int>;

    // The children in the order the panel makes them.
    enum Child { title, instructions, code, urlLink, cancel, copyUrl, copyCode, progress };

    // Children are addressed by position, so the enum must keep the order in which the panel adds
    // them. The caller has to pass a child that is a label, as title, instructions and code are.
    juce::Label& labelOf (QvCloudAuthComponent& auth, Child child)
    {
        return *dynamic_cast<juce::Label*> (auth.getChildComponent (child));
    }

    juce::Button& buttonOf (QvCloudAuthComponent& auth, Child child)
    {
        return *dynamic_cast<juce::Button*> (auth.getChildComponent (child));
    }

    // A window with the panel on it, signing in to Google Drive against a fake server that
    // keeps answering "authorization_pending"; the real browser opener is never reachable.
    struct SignInWindow : qvkit::test::Backdrop
    {
        // Declared before the panel and so destroyed after it: the panel may send requests for as
        // long as it exists.
        zarquin::test::FakeHttpServer server;
        zarquin::test::FakeBrowserOpener opener;
        QvCloudAuthComponent auth;
        std::vector<std::string> events;

        SignInWindow()
        {
            // Origin, time scale and opener program are static and reach beyond this window, so
            // they have to be set before a run and put back by the destructor.
            EXPECT_TRUE (QvCloudAuthComponent::googleOrigin().set (server.origin()));
            QvCloudAuthComponent::setTimeScale (0.05);
            qvkit::QvBrowserOpener::setProgram (opener.script ("test-opener").string());

            server.setRoutes ({ { "POST", "/device/code", {},
                                  { FakeHttpResponse::json (200, "{\"device_code\": \"DEVICE-1\", \"user_code\": \"QJXP-WMTR\", "
                                                                 "\"verification_url\": \"https://www.google.com/device\", "
                                                                 "\"interval\": 5, \"expires_in\": 1800}") } },
                                { "POST", "/token", {}, { FakeHttpResponse::json (400, "{\"error\": \"authorization_pending\"}") } } });

            // Added hidden, because the start of a run is what makes the panel visible.
            addChildComponent (auth);
            setSize (600, 352);
            auth.setTopLeftPosition (16, 16);
            auth.setGoogleCredentials ("client-id", "client-secret");
            auth.setProvider (0);
            auth.onAuthenticationComplete = [this] (bool ok, auto& message, auto&, auto&)
            {
                events.push_back ((ok ? "done: " : "failed: ") + message.toStdString());
            };
        }

        ~SignInWindow() override
        {
            QvCloudAuthComponent::googleOrigin().reset();
            QvCloudAuthComponent::setTimeScale (1.0);
            qvkit::QvBrowserOpener::resetProgram();
        }

        // The code arrives from the server later through the message queue, so the wait has to
        // pump; false means that it did not come in time.
        bool startAndWaitForCode()
        {
            auth.startAuthentication();
            return pumpMessagesUntil ([this] { return labelOf (auth, code).getText() == "QJXP-WMTR"; });
        }
    };
}

TEST (QvCloudAuthComponent, LayoutIsCentredOnTheWidth)
{
    struct Case
    {
        int width;
        Rect title, instructions, urlLink, copyUrl, code, copyCode, progress, cancel;
    };

    // w/2 - (w-32)/2 is 16 for both widths; 301 / 2 = 150.
    const Case cases[] = {
        { 568, { 16, 8, 536, 32 }, { 16, 40, 536, 56 }, { 16, 104, 536, 24 }, { 220, 136, 128, 24 },
          { 16, 168, 536, 32 }, { 220, 208, 128, 24 }, { 140, 240, 288, 24 }, { 220, 280, 128, 24 } },
        { 301, { 16, 8, 269, 32 }, { 16, 40, 269, 56 }, { 16, 104, 269, 24 }, { 86, 136, 128, 24 },
          { -118, 168, 536, 32 }, { 86, 208, 128, 24 }, { 6, 240, 288, 24 }, { 86, 280, 128, 24 } },
    };

    // Positions count from half the width, rounded down. At 301 that is 150: the copy buttons, 128
    // wide, start at 150 - 64 = 86 and the bar, 288 wide, at 150 - 144 = 6. The code label keeps
    // its width of 536 and starts at 150 - 268 = -118, running over both edges, while title,
    // instructions and link shrink to 301 - 32 = 269.
    for (const auto& c : cases)
    {
        QvCloudAuthComponent auth;
        auth.setSize (c.width, 320);
        EXPECT_EQ (auth.getChildComponent (title)->getBounds(), c.title) << c.width;
        EXPECT_EQ (auth.getChildComponent (instructions)->getBounds(), c.instructions) << c.width;
        EXPECT_EQ (auth.getChildComponent (urlLink)->getBounds(), c.urlLink) << c.width;
        EXPECT_EQ (auth.getChildComponent (copyUrl)->getBounds(), c.copyUrl) << c.width;
        EXPECT_EQ (auth.getChildComponent (code)->getBounds(), c.code) << c.width;
        EXPECT_EQ (auth.getChildComponent (copyCode)->getBounds(), c.copyCode) << c.width;
        EXPECT_EQ (auth.getChildComponent (progress)->getBounds(), c.progress) << c.width;
        EXPECT_EQ (auth.getChildComponent (cancel)->getBounds(), c.cancel) << c.width;
    }
}

TEST (QvCloudAuthComponent, StartsIdleAndShowsTheCodeOfARun)
{
    SignInWindow window;
    auto& auth = window.auth;

    EXPECT_EQ (auth.getWidth(), 568);
    EXPECT_EQ (auth.getHeight(), 320);
    EXPECT_TRUE (auth.getWantsKeyboardFocus());
    EXPECT_FALSE (auth.isVisible());
    EXPECT_EQ (labelOf (auth, title).getText(), "Google Drive Authentication");
    EXPECT_EQ (labelOf (auth, instructions).getText(),
               "1. Click URL or go to the URL below\n2. Enter the code\n3. Complete authentication");
    EXPECT_EQ (labelOf (auth, code).getText(), "Waiting for code...");
    EXPECT_EQ (buttonOf (auth, urlLink).getButtonText(), "Waiting for code...");
    EXPECT_EQ (buttonOf (auth, urlLink).getTooltip(), "Waiting for code...");

    // There is nothing to copy or open before a code has come; a cancelled run disables these
    // three again.
    for (auto child : { urlLink, copyUrl, copyCode })
        EXPECT_FALSE (buttonOf (auth, child).isEnabled()) << child;

    const std::pair<Child, float> fonts[] = { { title, 22.0f }, { instructions, 15.0f }, { code, 32.0f } };

    for (const auto& [child, height] : fonts)
    {
        auto& label = labelOf (auth, child);
        EXPECT_FLOAT_EQ (label.getFont().getHeight(), height) << child;
        EXPECT_EQ (label.getJustificationType(), juce::Justification (juce::Justification::centred)) << child;
        EXPECT_FALSE (label.isEditableOnSingleClick() || label.isEditableOnDoubleClick()) << child;
        EXPECT_EQ (label.findColour (juce::Label::textColourId), juce::Colour (0xff000000)) << child;
        EXPECT_EQ (label.findColour (juce::Label::backgroundColourId).getAlpha(), 0) << child;
    }

    auth.setProvider (1);
    EXPECT_EQ (labelOf (auth, title).getText(), "OneDrive Authentication");
    // An index of 7 leaves the OneDrive title standing. The return to 0 matters for the run below,
    // as the window has redirected just the Google origin to the fake server.
    auth.setProvider (7);
    EXPECT_EQ (labelOf (auth, title).getText(), "OneDrive Authentication");
    auth.setProvider (0);

    // The panel takes keyboard focus when a run starts, which JUCE grants only to a component that
    // is showing.
    OnScreen screen (window);
    ASSERT_TRUE (window.startAndWaitForCode());
    EXPECT_TRUE (auth.isVisible());
    EXPECT_TRUE (auth.hasKeyboardFocus (true));
    EXPECT_EQ (buttonOf (auth, urlLink).getButtonText(), "https://www.google.com/device");
    EXPECT_EQ (buttonOf (auth, urlLink).getTooltip(), "https://www.google.com/device");
    EXPECT_EQ (labelOf (auth, instructions).getText(),
               "1. Click URL or go to google.com/device\n2. Enter the code\n3. Complete authentication");

    for (auto child : { urlLink, copyUrl, copyCode })
        EXPECT_TRUE (buttonOf (auth, child).isEnabled()) << child;

    // Polls every 250 ms here; a picture once the first has gone out.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return auth.getPollCount() >= 1; }));
    pumpMessages (30);
    qvkit::test::saveScreenshot (window, "qvkit-cloud-auth-panel.png");
}

TEST (QvCloudAuthComponent, CopyButtonsFillTheClipboardAndSayCopiedForASecond)
{
    SignInWindow window;
    auto& auth = window.auth;
    OnScreen screen (window);
    ASSERT_TRUE (window.startAndWaitForCode());

    struct Case
    {
        Child button;
        const char* text;
        const char* clipboard;
    };

    const Case cases[] = { { copyCode, "Copy Code", "QJXP-WMTR" }, { copyUrl, "Copy URL", "https://www.google.com/device" } };

    for (const auto& c : cases)
    {
        // Puts other text in the clipboard first, so that a value left from before cannot pass as
        // the button's work.
        juce::SystemClipboard::copyTextToClipboard ("something else");
        screen.click (screen.centreOf (buttonOf (auth, c.button)));
        EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), c.clipboard);
        EXPECT_EQ (buttonOf (auth, c.button).getButtonText(), "Copied!");

        // A second press while "Copied!" shows: the text still comes back, 1000 ms (here 50) after it.
        screen.click (screen.centreOf (buttonOf (auth, c.button)));
        EXPECT_EQ (buttonOf (auth, c.button).getButtonText(), "Copied!");
        // If the second press took "Copied!" for the button's own text, the timer would restore
        // that and the label would never return.
        EXPECT_TRUE (pumpMessagesUntil ([&] { return buttonOf (auth, c.button).getButtonText() == c.text; }, 2000)) << c.text;
        // Three times the 50 ms, so a timer left from the first press would have fired and shown
        // by now.
        pumpMessages (150);
        EXPECT_EQ (buttonOf (auth, c.button).getButtonText(), c.text);
    }
}

TEST (QvCloudAuthComponent, TheLinkOpensTheAddressThroughTheConfiguredOpenerOnly)
{
    SignInWindow window;
    OnScreen screen (window);
    ASSERT_TRUE (window.startAndWaitForCode());

    screen.click (screen.centreOf (buttonOf (window.auth, urlLink)));
    ASSERT_TRUE (window.opener.waitForInvocations (1));
    // The wait above ends at the first start; this extra time lets a second one, by another route,
    // turn up.
    pumpMessages (200);

    // JUCE's own launcher would have gone to the shell and to "xdg-open".
    const auto starts = window.opener.invocations();
    ASSERT_EQ (starts.size(), 1u);
    EXPECT_EQ (starts[0], (std::vector<std::string> { "test-opener", "https://www.google.com/device" }));
}

TEST (QvCloudAuthComponent, EscapeReportsBeforeTheResetAndCancelAfterIt)
{
    SignInWindow window;
    auto& auth = window.auth;
    OnScreen screen (window);

    // What the panel showed when onCancel came.
    std::vector<std::string> seen;
    // The state has to be recorded inside the callback, as by the time the test looks again both
    // ways of cancelling have reset the panel.
    auth.onCancel = [&]
    {
        seen.push_back (std::string (auth.isRunning() ? "running, " : "stopped, ") + (auth.isVisible() ? "shown, " : "hidden, ")
                        + labelOf (auth, code).getText().toStdString());
    };

    ASSERT_TRUE (window.startAndWaitForCode());
    EXPECT_TRUE (screen.key (juce::KeyPress::escapeKey));
    ASSERT_TRUE (window.startAndWaitForCode());
    screen.click (screen.centreOf (buttonOf (auth, cancel)));

    // After Escape a handler still sees the running panel and its code; after the Cancel button it
    // finds them gone. Code in onCancel has to cope with both orders.
    EXPECT_EQ (seen, (std::vector<std::string> { "running, shown, QJXP-WMTR", "stopped, hidden, Waiting for code..." }));
    EXPECT_FALSE (auth.isRunning());
    EXPECT_FALSE (auth.isVisible());
    EXPECT_EQ (buttonOf (auth, urlLink).getButtonText(), "Waiting for code...");

    for (auto child : { urlLink, copyUrl, copyCode })
        EXPECT_FALSE (buttonOf (auth, child).isEnabled()) << child;

    // Cancelling reports through onCancel alone and must not fire onAuthenticationComplete as
    // well.
    EXPECT_TRUE (window.events.empty());

    // Other keys go to the parent.
    EXPECT_FALSE (auth.keyPressed (juce::KeyPress ('a')));
}
