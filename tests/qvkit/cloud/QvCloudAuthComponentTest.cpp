/*
 * Drives a sign-in panel through the OAuth device flow against a fake HTTP server that plays both
 * services: the panel asks for a device code, then polls the token address until tokens, an error
 * or a timeout ends the run. The fixture points both origins at the server, shortens the panel's
 * clock and collects its reports. Tests start a run, pump the message loop until enough reports or
 * requests are there, then compare them with the server's log. Origins and time scale are static,
 * so tear-down restores them once the panel is gone.
 */
#include "qvkit/cloud/QvBrowserOpener.h"
#include "qvkit/cloud/QvCloudAuthComponent.h"
#include "support/FakeBrowserOpener.h"
#include "support/FakeHttpServer.h"
#include "support/MessagePump.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using qvkit::QvCloudAuthComponent;
using zarquin::test::FakeHttpResponse;
using zarquin::test::FakeHttpRoute;
using zarquin::test::FakeHttpServer;
using zarquin::test::pumpMessagesFor;
using zarquin::test::pumpMessagesUntil;
using ProviderType = qvkit::QvCloudStorageProvider::ProviderType;

namespace
{
    const std::string googleDevicePath = "/device/code";
    const std::string googleTokenPath = "/token";
    const std::string microsoftDevicePath = "/consumers/oauth2/v2.0/devicecode";
    const std::string microsoftTokenPath = "/consumers/oauth2/v2.0/token";

    // One report of the panel. The thread is noted while the callback runs, as it could not be
    // found out afterwards.
    struct Completion
    {
        bool success = false;
        std::string message, accessToken, refreshToken;
        bool onMessageThread = false;
    };

    // The interval is pasted in as raw JSON, so a test can send a number, a quoted string, null or
    // an array; an empty one leaves the key out. The key of the address is a parameter because the
    // services differ: "verification_url" for Google, "verification_uri" for Microsoft.
    std::string deviceReply (const std::string& deviceCode, const std::string& addressKey, const std::string& address,
                             const std::string& interval = "1")
    {
        return "{\"device_code\": \"" + deviceCode + "\", \"user_code\": \"WXYZ-1234\", \"" + addressKey + "\": \""
             + address + "\", \"expires_in\": 1800" + (interval.empty() ? "" : ", \"interval\": " + interval) + "}";
    }

    std::string googleDeviceReply (const std::string& interval = "1")
    {
        return deviceReply ("DEVICE-CODE-1", "verification_url", "https://www.google.com/device", interval);
    }

    // Status 400 also carries the answers that let polling go on, "authorization_pending" and
    // "slow_down", so the panel has to tell them from final errors by the text and not by the
    // status.
    FakeHttpResponse deviceError (const std::string& error)
    {
        return FakeHttpResponse::json (400, "{\"error\": \"" + error + "\"}");
    }

    // The delay holds the reply back on the server, which lets a test cancel the run while its
    // tokens are still on their way.
    FakeHttpResponse tokens (const std::string& access, const std::string& refresh, int delayMs = 0)
    {
        auto response = FakeHttpResponse::json (200, "{\"access_token\": \"" + access + "\", \"refresh_token\": \"" + refresh
                                                         + "\", \"expires_in\": 3599, \"token_type\": \"Bearer\"}");
        response.delayMs = delayMs;
        return response;
    }

    // Keeps the order of the server's log, so index 0 is the first request to that path since the
    // log was last cleared.
    std::vector<zarquin::test::FakeHttpRequest> requestsTo (const FakeHttpServer& server, const std::string& path)
    {
        std::vector<zarquin::test::FakeHttpRequest> found;

        for (const auto& request : server.requests())
            if (request.path == path)
                found.push_back (request);

        return found;
    }

    /** A sign-in panel talking to the fake server for both services, its reports collected. */
    struct CloudAuth : ::testing::Test
    {
        FakeHttpServer server;
        // Held by pointer so that tests can delete the panel in the middle of a callback and put a
        // new one in its place.
        std::unique_ptr<QvCloudAuthComponent> auth = std::make_unique<QvCloudAuthComponent>();
        std::vector<Completion> completions;
        int cancels = 0;

        void SetUp() override
        {
            ASSERT_TRUE (QvCloudAuthComponent::googleOrigin().set (server.origin()));
            ASSERT_TRUE (QvCloudAuthComponent::microsoftOrigin().set (server.origin()));
            // One second of the panel takes 20 ms, so its default poll interval of 5 s takes 100
            // ms. Tests that depend on the order of replies and polls choose a slower scale.
            QvCloudAuthComponent::setTimeScale (0.02);

            // The blank, "&", "=", "/" and "+" would break or change a form body if they were sent
            // unescaped.
            auth->setGoogleCredentials ("google client&id=1", "google/secret+value");
            auth->setMicrosoftCredentials ("microsoft-client", "");
            // Appends every report instead of keeping the last one, so that a second report from
            // the same run shows up in the count.
            auth->onAuthenticationComplete = [this] (bool ok, const juce::String& message, const juce::String& access,
                                                     const juce::String& refresh)
            {
                completions.push_back ({ ok, message.toStdString(), access.toStdString(), refresh.toStdString(),
                                         juce::MessageManager::existsAndIsCurrentThread() });
            };
            auth->onCancel = [this] { ++cancels; };
        }

        void TearDown() override
        {
            // The panel goes first, while origins and server still stand; the messages pumped next
            // then run without it, and the static settings are put back last.
            auth.reset();
            // Late replies of the test's requests find the component gone.
            pumpMessagesFor (50);
            QvCloudAuthComponent::googleOrigin().reset();
            QvCloudAuthComponent::microsoftOrigin().reset();
            QvCloudAuthComponent::setTimeScale (1.0);
        }

        // Returns as soon as there are at least `count` reports, counted since the list was last
        // cleared; false means the time ran out. Tests that allow no further report check the
        // exact size themselves.
        bool waitForCompletion (std::size_t count = 1, int timeoutMs = 10000)
        {
            return pumpMessagesUntil ([&] { return completions.size() >= count; }, timeoutMs);
        }

        // Counts what the server has received. The panel may not have seen the reply yet, which is
        // what the cancel tests rely on.
        bool waitForRequests (const std::string& path, std::size_t count, int timeoutMs = 10000)
        {
            return pumpMessagesUntil ([&] { return requestsTo (server, path).size() >= count; }, timeoutMs);
        }

        // Replaces the routes of both steps of the flow. The replies of a list are meant for
        // successive requests; the token list may be empty when the run should end before any
        // poll.
        void setGoogleRoutes (std::vector<FakeHttpResponse> device, std::vector<FakeHttpResponse> token)
        {
            server.setRoutes ({ { "POST", googleDevicePath, {}, std::move (device) },
                                { "POST", googleTokenPath, {}, std::move (token) } });
        }
    };
}

// Follows one complete run: what the panel reports, the exact form bodies and headers it sends,
// and the time between its polls.
TEST_F (CloudAuth, GoogleSignInPollsThroughPendingAndSlowDownThenCompletes)
{
    // 1 s on the component's clock is 100 ms here: polls every 200 ms, then every 700 ms after "slow_down".
    QvCloudAuthComponent::setTimeScale (0.1);
    setGoogleRoutes ({ FakeHttpResponse::json (200, googleDeviceReply ("2")) },
                     { deviceError ("authorization_pending"), deviceError ("slow_down"), deviceError ("authorization_pending"),
                       tokens ("ACCESS-TOKEN-1", "REFRESH-TOKEN-1") });

    auth->setProvider (0);
    auth->startAuthentication();
    EXPECT_TRUE (auth->isVisible());
    EXPECT_TRUE (auth->isRunning());
    // The first bit of progress is shown before any reply has come, as the message loop has not
    // run since the start.
    EXPECT_DOUBLE_EQ (auth->getProgress(), 0.1);
    ASSERT_TRUE (waitForCompletion());

    ASSERT_EQ (completions.size(), 1u);
    EXPECT_TRUE (completions[0].success);
    EXPECT_EQ (completions[0].message, "");
    EXPECT_EQ (completions[0].accessToken, "ACCESS-TOKEN-1");
    EXPECT_EQ (completions[0].refreshToken, "REFRESH-TOKEN-1");
    EXPECT_TRUE (completions[0].onMessageThread);
    EXPECT_EQ (auth->getProviderType(), ProviderType::GoogleDrive);
    EXPECT_FALSE (auth->isRunning());
    EXPECT_DOUBLE_EQ (auth->getProgress(), 1.0);
    // The service asked for 2 seconds and the single "slow_down" added 5.
    EXPECT_EQ (auth->getPollInterval(), 7);
    EXPECT_EQ (auth->getPollCount(), 4);

    const auto device = requestsTo (server, googleDevicePath);
    ASSERT_EQ (device.size(), 1u);
    EXPECT_EQ (device[0].method, "POST");
    // The client id "google client&id=1" must arrive as one value, with its blank as %20, "&" as
    // %26 and "=" as %3D.
    EXPECT_EQ (device[0].body, "client_id=google%20client%26id%3D1&scope=https%3A%2F%2Fwww.googleapis.com%2Fauth%2Fdrive.file");
    EXPECT_EQ (device[0].header ("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ (device[0].header ("Accept"), "application/json");
    EXPECT_EQ (device[0].header ("User-Agent"), "QVKIT CloudAuth/1.0");
    // Pins the order of the headers as well as their values.
    EXPECT_LT (device[0].headerIndex ("Content-Type"), device[0].headerIndex ("Accept"));
    EXPECT_LT (device[0].headerIndex ("Accept"), device[0].headerIndex ("User-Agent"));

    const auto polls = requestsTo (server, googleTokenPath);
    ASSERT_EQ (polls.size(), 4u);

    // The secret's "/" and "+" are escaped, whereas the colons of the grant type go out as they
    // are.
    for (const auto& poll : polls)
        EXPECT_EQ (poll.body, "client_id=google%20client%26id%3D1&client_secret=google%2Fsecret%2Bvalue"
                              "&device_code=DEVICE-CODE-1&grant_type=urn:ietf:params:oauth:grant-type:device_code");

    // A timer may run a millisecond early; the upper bound of the first gaps keeps 200 apart from 700.
    const auto gap = [&] (std::size_t later, double earlier) { return polls[later].receivedMs - earlier; };
    // "slow_down" is the answer to the second poll, so the gaps before polls 0 and 1 are still 200
    // ms and those before polls 2 and 3 are 700 ms. The last gap shows that the longer interval
    // stays after an ordinary pending reply.
    EXPECT_GE (gap (0, device[0].receivedMs), 195.0);
    EXPECT_GE (gap (1, polls[0].receivedMs), 195.0);
    EXPECT_LT (gap (1, polls[0].receivedMs), 650.0);
    EXPECT_GE (gap (2, polls[1].receivedMs), 695.0);
    EXPECT_GE (gap (3, polls[2].receivedMs), 695.0);

    // Hidden 1000 ms (here 100 ms) later; nothing more is sent or reported.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! auth->isVisible(); }, 2000));
    pumpMessagesFor (300);
    EXPECT_EQ (completions.size(), 1u);
    EXPECT_EQ (requestsTo (server, googleTokenPath).size(), 4u);
}

// The selection is switched between two polls; the run must stay with the service, client id and
// device code it began with.
TEST_F (CloudAuth, OneDriveSignInKeepsItsServiceWhenTheSelectionChangesDuringTheRun)
{
    // No "interval": 5 s, here 100 ms. An empty client secret goes out as an empty value.
    server.setRoutes ({ { "POST", microsoftDevicePath, {},
                          { FakeHttpResponse::json (200, deviceReply ("MS-DEVICE-CODE", "verification_uri",
                                                                      "https://microsoft.com/devicelogin", "")) } },
                        { "POST", microsoftTokenPath, {},
                          { deviceError ("authorization_pending"), deviceError ("authorization_pending"),
                            FakeHttpResponse::json (200, "{\"access_token\": \"MS-ACCESS\", \"expires_in\": 3600}") } } });

    auth->setProvider (1);
    auth->startAuthentication();
    // Changing the selection before the first poll arrived would not show that a run already
    // polling keeps its service.
    ASSERT_TRUE (waitForRequests (microsoftTokenPath, 1));
    EXPECT_EQ (auth->getPollInterval(), 5);

    auth->setProvider (0);
    ASSERT_TRUE (waitForCompletion());

    ASSERT_EQ (completions.size(), 1u);
    EXPECT_TRUE (completions[0].success);
    EXPECT_EQ (completions[0].accessToken, "MS-ACCESS");
    // The token reply has no "refresh_token"; the sign-in still succeeds and reports an empty one.
    EXPECT_EQ (completions[0].refreshToken, "");
    // Names the service of the run and not the selection, which has been Google since the switch
    // above.
    EXPECT_EQ (auth->getProviderType(), ProviderType::OneDrive);

    const auto device = requestsTo (server, microsoftDevicePath);
    ASSERT_EQ (device.size(), 1u);
    EXPECT_EQ (device[0].body, "client_id=microsoft-client&scope=Files.ReadWrite%20offline_access");

    // Every poll, also those after the change, went to the service the run started with.
    const auto polls = requestsTo (server, microsoftTokenPath);
    // With polls 100 ms apart another may leave before the tokens are handled, so three is a lower
    // bound.
    ASSERT_GE (polls.size(), 3u);

    for (const auto& poll : polls)
        EXPECT_EQ (poll.body, "client_id=microsoft-client&client_secret=&device_code=MS-DEVICE-CODE"
                              "&grant_type=urn:ietf:params:oauth:grant-type:device_code");

    EXPECT_TRUE (requestsTo (server, googleDevicePath).empty());
    EXPECT_TRUE (requestsTo (server, googleTokenPath).empty());

    // The next run is the newly selected service's.
    server.setRoutes ({ { "POST", googleDevicePath, {}, { deviceError ("invalid_client") } } });
    // No new setProvider call: the choice made during the first run takes effect here.
    auth->startAuthentication();
    EXPECT_EQ (auth->getProviderType(), ProviderType::GoogleDrive);
    // The first run's report is still in the list, so the second run is over when there are two.
    ASSERT_TRUE (waitForCompletion (2));
    EXPECT_EQ (requestsTo (server, googleDevicePath).size(), 1u);
}

// Each row is one run that has to fail, with its device replies, its token replies and the exact
// text reported. All rows use the same panel, so every row after the first also shows that a
// failed run does not spoil the next.
TEST_F (CloudAuth, FailuresEndTheRunWithTheirTexts)
{
    struct Case
    {
        const char* what;
        std::vector<FakeHttpResponse> device, token;
        std::string message;
    };

    // The target is on the same server, so a redirect that was followed would be seen in its log
    // as a request to "/elsewhere".
    auto redirect = FakeHttpResponse::bytes (302, "");
    redirect.headers.push_back ({ "Location", "/elsewhere" });
    // 1024 blanks repeated 65 times make 66,560 bytes, which is expected to be refused for its
    // size before anything tries to parse it.
    auto tooLong = FakeHttpResponse::json (200, std::string (1024, ' '));
    tooLong.repeat = 65;

    // A refused device request is reported with the reply's body if it has one, otherwise with the
    // status, as for 302. An error object gives "error: description", or the error alone when
    // there is no description. The deeply nested body is 60,006 bytes and is expected to fail for
    // its form, not its length.
    const Case cases[] = {
        { "access denied, after pending", { FakeHttpResponse::json (200, googleDeviceReply()) },
          { deviceError ("authorization_pending"),
            FakeHttpResponse::json (400, "{\"error\": \"access_denied\", \"error_description\": \"The user said no\"}") },
          "access_denied: The user said no" },
        { "expired token", { FakeHttpResponse::json (200, googleDeviceReply()) },
          { deviceError ("authorization_pending"), deviceError ("expired_token") }, "expired_token" },
        { "an error with status 200", { FakeHttpResponse::json (200, googleDeviceReply()) },
          { FakeHttpResponse::json (200, "{\"error\": \"invalid_grant\", \"error_description\": \"Bad grant\"}") },
          "invalid_grant: Bad grant" },
        { "an echoed secret is blanked", { FakeHttpResponse::json (200, googleDeviceReply()) },
          { FakeHttpResponse::json (401, "{\"error\": \"invalid_client\", \"error_description\": "
                                         "\"google/secret+value is wrong\"}") },
          "invalid_client: *** is wrong" },
        { "device code with status 201", { FakeHttpResponse::json (201, googleDeviceReply()) }, {},
          "Failed to request device code: " + googleDeviceReply() },
        { "device code refused", { deviceError ("invalid_client") }, {},
          "Failed to request device code: {\"error\": \"invalid_client\"}" },
        { "device code redirected", { redirect }, {}, "Failed to request device code: HTTP status 302" },
        { "device code connection dropped", { FakeHttpResponse::dropped() }, {},
          "Failed to request device code: Failed to connect to server" },
        { "device code reply too long", { tooLong }, {}, "Failed to request device code: Reply from server too large." },
        { "device code error with status 200",
          { FakeHttpResponse::json (200, "{\"error\": \"invalid_scope\", \"error_description\": \"Scope is bad\"}") }, {},
          "invalid_scope: Scope is bad" },
        { "device code reply not an object", { FakeHttpResponse::json (200, "[1, 2]") }, {}, "Invalid response format" },
        { "device code reply not JSON", { FakeHttpResponse::json (200, "<html>") }, {}, "Invalid response format" },
        { "device code reply nested too deep", { FakeHttpResponse::json (200, "{\"a\": " + std::string (60000, '[')) }, {},
          "Invalid response format" },
        { "device code reply without a user code",
          { FakeHttpResponse::json (200, "{\"device_code\": \"D\", \"verification_url\": \"https://www.google.com/device\"}") }, {},
          "Incomplete device code response" },
        { "device code reply with the other service's address key",
          { FakeHttpResponse::json (200, deviceReply ("D", "verification_uri", "https://www.google.com/device")) }, {},
          "Incomplete device code response" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        completions.clear();
        // Without this the polls of earlier rows would be counted in the comparison with this
        // run's poll count below.
        server.clearRequests();
        setGoogleRoutes (c.device, c.token);

        auth->startAuthentication();
        ASSERT_TRUE (waitForCompletion());

        // Polls may overlap at this clock: every one sent before the end arrives, and no other.
        const auto polls = static_cast<std::size_t> (auth->getPollCount());
        // The run can be over before the server has logged its last request. In rows that never
        // poll the count is 0 and this returns at once.
        EXPECT_TRUE (waitForRequests (googleTokenPath, polls));
        // Ten poll intervals of 20 ms, time for a timer left running to give itself away.
        pumpMessagesFor (200);

        ASSERT_EQ (completions.size(), 1u);
        EXPECT_FALSE (completions[0].success);
        EXPECT_EQ (completions[0].message, c.message);
        EXPECT_EQ (completions[0].accessToken, "");
        EXPECT_EQ (completions[0].refreshToken, "");
        EXPECT_FALSE (auth->isRunning());
        EXPECT_DOUBLE_EQ (auth->getProgress(), 0.0);
        // The panel stays up after a failure, and polls no more.
        EXPECT_TRUE (auth->isVisible());
        // Each token reply of the row takes a poll to fetch it; overlapping polls can only add to
        // that.
        EXPECT_GE (polls, c.token.size());
        // The count read at the end of the run must still hold after the 200 ms: no tick came in
        // between.
        EXPECT_EQ (static_cast<std::size_t> (auth->getPollCount()), polls);
        EXPECT_EQ (requestsTo (server, googleTokenPath).size(), polls);
        EXPECT_TRUE (requestsTo (server, "/elsewhere").empty());
    }
}

// A run that lacks a client id fails inside startAuthentication itself, while an unknown service
// fails like a lost connection, through the message loop.
TEST_F (CloudAuth, AMissingClientIdOrAnUnknownServiceFailsWithoutARequest)
{
    struct Case
    {
        int provider;
        const char* message;
    };

    const Case cases[] = { { 0, "Google credentials not set" }, { 1, "OneDrive credentials not set" } };
    // The secrets stay filled in, so the empty id alone has to stop the run.
    auth->setGoogleCredentials ("", "google-secret");
    auth->setMicrosoftCredentials ("", "microsoft-secret");

    for (const auto& c : cases)
    {
        completions.clear();
        auth->setProvider (c.provider);
        auth->startAuthentication();

        // At once, not posted.
        ASSERT_EQ (completions.size(), 1u);
        EXPECT_FALSE (completions[0].success);
        EXPECT_EQ (completions[0].message, c.message);
        EXPECT_FALSE (auth->isRunning());
    }

    // A service the panel does not know has no address to ask.
    completions.clear();
    // 0 and 1 are the known services. The credentials are still empty here, yet the text expected
    // is the connection failure and not one about credentials.
    auth->setProvider (5);
    auth->startAuthentication();
    ASSERT_TRUE (waitForCompletion());
    EXPECT_EQ (completions[0].message, "Failed to request device code: Failed to connect to server");

    pumpMessagesFor (100);
    // The log is never cleared in this test, so this covers the three runs together.
    EXPECT_TRUE (server.requests().empty());
}

// Start is called again at two points of a run, while the device code is awaited and while it
// polls. Neither call may send a second device request or reset the counters.
TEST_F (CloudAuth, StartDuringARunDoesNothingAndARunAfterAFailureStartsAfresh)
{
    // Polls 300 ms apart, so that each reply is in before the next poll.
    QvCloudAuthComponent::setTimeScale (0.1);
    setGoogleRoutes ({ FakeHttpResponse::json (200, googleDeviceReply ("3")) },
                     { deviceError ("slow_down"), deviceError ("access_denied") });

    auth->startAuthentication();
    auth->startAuthentication();
    ASSERT_TRUE (waitForRequests (googleTokenPath, 1));
    // The first poll has arrived by now, so this start meets a run in its polling stage.
    auth->startAuthentication();
    ASSERT_TRUE (waitForCompletion());
    EXPECT_EQ (completions[0].message, "access_denied");
    EXPECT_EQ (requestsTo (server, googleDevicePath).size(), 1u);
    // 3 seconds from the service plus 5 for "slow_down". A restart would have lost that addition.
    EXPECT_EQ (auth->getPollInterval(), 8);
    EXPECT_EQ (auth->getPollCount(), 2);

    auth->startAuthentication();
    EXPECT_TRUE (auth->isRunning());
    // Checked without pumping messages: the start itself clears the 2 polls and the interval of 8
    // left by the failed run, before any reply arrives.
    EXPECT_EQ (auth->getPollCount(), 0);
    EXPECT_EQ (auth->getPollInterval(), 5);
    EXPECT_TRUE (waitForRequests (googleDevicePath, 2));
}

// The first part feeds device replies straight to the panel without a run, the second checks the
// same upper limit on the way through "slow_down".
TEST_F (CloudAuth, ThePollIntervalIsHeldToOneToSixtySeconds)
{
    struct Case
    {
        const char* interval;
        int seconds;
    };

    // A huge value must not overflow on its way to an int.
    const Case cases[] = { { "0", 1 }, { "-3", 1 }, { "2.9", 2 }, { "\"8\"", 8 }, { "61", 60 }, { "1000", 60 },
                           { "1e300", 60 }, { "-1e300", 1 }, { "null", 1 },
                           { "[7]", 1 }, { "", 5 } };

    for (const auto& c : cases)
    {
        // Puts the interval back to its default of 5, so that the last row, whose reply has no
        // interval, does not inherit the value of the row before.
        auth->cancelAuthentication();
        auth->handleDeviceCodeResponse (googleDeviceReply (c.interval));
        // Fractions are cut off, 2.9 to 2, and a quoted number is read as a number. A key that is
        // present but holds null or an array gives 1; the default of 5 is for a missing key.
        EXPECT_EQ (auth->getPollInterval(), c.seconds) << c.interval;
    }

    // Nothing was running, so none of those replies made a poll.
    pumpMessagesFor (100);
    EXPECT_TRUE (server.requests().empty());
    EXPECT_TRUE (completions.empty());

    // "slow_down" stops at 60 seconds too: 58 -> 60 -> 60.
    QvCloudAuthComponent::setTimeScale (0.001);
    // 58 + 5 would be 63 and is held at 60, and the second "slow_down" leaves it there. At this
    // scale 60 seconds pass in 60 ms.
    setGoogleRoutes ({ FakeHttpResponse::json (200, googleDeviceReply ("58")) },
                     { deviceError ("slow_down"), deviceError ("slow_down"), deviceError ("access_denied") });
    auth->startAuthentication();
    ASSERT_TRUE (waitForCompletion());
    EXPECT_EQ (auth->getPollInterval(), 60);
}

// A service that stays pending is asked 120 times; the tick after that reports the timeout instead
// of sending a request.
TEST_F (CloudAuth, TheHundredAndTwentyFirstTickTimesOutWithoutARequest)
{
    // 1 s polls at a hundredth of the clock.
    QvCloudAuthComponent::setTimeScale (0.01);
    setGoogleRoutes ({ FakeHttpResponse::json (200, googleDeviceReply()) }, { deviceError ("authorization_pending") });

    auth->startAuthentication();
    // 121 ticks of 10 ms take a little over a second at best, so 30 seconds leaves room for a slow
    // machine.
    ASSERT_TRUE (waitForCompletion (1, 30000));
    EXPECT_EQ (completions[0].message, "Authentication timeout");

    EXPECT_TRUE (waitForRequests (googleTokenPath, 120));
    pumpMessagesFor (200);
    // The wait above is content with 120 or more; this one, after a pause, rules out a 121st
    // request.
    EXPECT_EQ (requestsTo (server, googleTokenPath).size(), 120u);
    EXPECT_EQ (completions.size(), 1u);
}

// Covers three late arrivals: tokens after a cancel, a device code after a cancel, and tokens of a
// cancelled run while or after the next run has its own.
TEST_F (CloudAuth, RepliesAfterTheirRunEndedCompleteNothing)
{
    // Polls every 200 ms, so that exactly one is sent before the cancel.
    QvCloudAuthComponent::setTimeScale (0.1);

    // A token reply that arrives after a cancel.
    setGoogleRoutes ({ FakeHttpResponse::json (200, googleDeviceReply ("2")) }, { tokens ("LATE-ACCESS", "LATE-REFRESH", 400) });
    auth->startAuthentication();
    ASSERT_TRUE (waitForRequests (googleTokenPath, 1));
    // Falls into the 400 ms in which the server still holds back the tokens, and before the next
    // poll is due at 200 ms.
    auth->cancelAuthentication();

    // A cancel on the message thread takes effect before it returns: all of this is checked
    // without running the loop.
    EXPECT_FALSE (auth->isRunning());
    EXPECT_FALSE (auth->isVisible());
    EXPECT_EQ (auth->getPollCount(), 0);
    EXPECT_EQ (auth->getPollInterval(), 5);
    EXPECT_DOUBLE_EQ (auth->getProgress(), 0.0);
    // Longer than the 400 ms delay, so the late tokens do arrive before the list of reports is
    // found empty.
    pumpMessagesFor (700);
    EXPECT_TRUE (completions.empty());
    EXPECT_EQ (requestsTo (server, googleTokenPath).size(), 1u);

    // A device-code reply that arrives after a cancel starts no polling.
    server.clearRequests();
    auto slowDevice = FakeHttpResponse::json (200, googleDeviceReply());
    // Leaves time to cancel before the device code is there. A run wrongly revived by it would
    // poll about 100 ms later, well within the 700 ms pumped below.
    slowDevice.delayMs = 300;
    setGoogleRoutes ({ slowDevice }, { tokens ("LATE-ACCESS", "LATE-REFRESH") });
    auth->startAuthentication();
    ASSERT_TRUE (waitForRequests (googleDevicePath, 1));
    auth->cancelAuthentication();
    pumpMessagesFor (700);
    EXPECT_TRUE (requestsTo (server, googleTokenPath).empty());
    EXPECT_TRUE (completions.empty());

    // A cancelled run's late tokens do not complete the next run, which still completes with its own.
    server.clearRequests();
    setGoogleRoutes ({ FakeHttpResponse::json (200, googleDeviceReply()),
                       FakeHttpResponse::json (200, deviceReply ("DEVICE-CODE-2", "verification_url", "https://www.google.com/device")) },
                     { tokens ("OLD-ACCESS", "OLD-REFRESH", 500), deviceError ("authorization_pending"), tokens ("NEW-ACCESS", "NEW-REFRESH") });
    auth->startAuthentication();
    // Makes sure that the delayed first token reply goes to the run about to be cancelled and not
    // to its successor.
    ASSERT_TRUE (waitForRequests (googleTokenPath, 1));
    auth->cancelAuthentication();
    // Starts straight away, with the old run's token reply still outstanding.
    auth->startAuthentication();
    ASSERT_TRUE (waitForCompletion());
    // The old tokens are due 500 ms after their poll, probably later than the new run's own, so
    // their arrival is waited for before the reports are counted.
    pumpMessagesFor (800);

    ASSERT_EQ (completions.size(), 1u);
    EXPECT_TRUE (completions[0].success);
    EXPECT_EQ (completions[0].accessToken, "NEW-ACCESS");
    // The last poll has to carry the second run's device code, not the one left from the cancelled
    // run.
    EXPECT_NE (requestsTo (server, googleTokenPath).back().body.find ("device_code=DEVICE-CODE-2"), std::string::npos);
}

// Statuses 307 and 308 ask a client to repeat the POST with its body at the new address, which
// here would hand client id and secret to a second server.
TEST_F (CloudAuth, RedirectsNeverCarryTheFormToAnotherServer)
{
    // Answers both paths with usable replies, so a followed redirect would complete the sign-in
    // with the wrong tokens and be noticed, besides showing in this server's log.
    FakeHttpServer elsewhere;
    elsewhere.setRoutes ({ { "POST", googleDevicePath, {}, { FakeHttpResponse::json (200, googleDeviceReply()) } },
                           { "POST", googleTokenPath, {}, { tokens ("STOLEN", "STOLEN") } } });

    auto moved = [&] (int status, const std::string& path)
    {
        auto response = FakeHttpResponse::bytes (status, "");
        response.headers.push_back ({ "Location", elsewhere.origin() + path });
        return response;
    };

    // A moved token endpoint is a failed poll; the next poll is answered.
    setGoogleRoutes ({ FakeHttpResponse::json (200, googleDeviceReply()) },
                     { moved (307, googleTokenPath), moved (308, googleTokenPath), tokens ("ACCESS", "REFRESH") });
    auth->startAuthentication();
    ASSERT_TRUE (waitForCompletion());
    EXPECT_TRUE (completions[0].success);
    EXPECT_EQ (completions[0].accessToken, "ACCESS");
    // Two redirected polls and the one that was answered; more may have left meanwhile.
    EXPECT_GE (auth->getPollCount(), 3);

    completions.clear();
    // For the device request there is no next attempt: the same status that a poll survives ends
    // the run here.
    setGoogleRoutes ({ moved (307, googleDevicePath) }, {});
    auth->startAuthentication();
    ASSERT_TRUE (waitForCompletion());
    EXPECT_EQ (completions[0].message, "Failed to request device code: HTTP status 307");

    pumpMessagesFor (100);
    // Both runs are covered, as this log is not cleared between them.
    EXPECT_TRUE (elsewhere.requests().empty());
}

// The address in a device reply comes from outside, so it has to pass the browser opener's rules
// before it is used: a shell expression, a file address and plain http to a remote host each end
// the run.
TEST_F (CloudAuth, AHostileVerificationAddressIsRefusedAndNeverRun)
{
    const zarquin::test::FakeBrowserOpener opener;
    // Selects the default opener, the name under which the fake is found, whatever was configured
    // before.
    qvkit::QvBrowserOpener::resetProgram();
    const auto marker = opener.folder() / "created-by-the-address";

    for (const auto& address : { "https://www.google.com/device$(touch " + marker.string() + ")",
                                 "file://" + marker.string(),
                                 std::string ("http://www.google.com/device") })
    {
        SCOPED_TRACE (address);
        completions.clear();
        // Tokens are ready on purpose: if the panel went on to poll despite the address, the
        // sign-in would succeed and the checks below would fail.
        setGoogleRoutes ({ FakeHttpResponse::json (200, deviceReply ("D-1", "verification_url", address)) },
                         { tokens ("ACCESS", "REFRESH") });

        auth->startAuthentication();
        ASSERT_TRUE (waitForCompletion());
        EXPECT_FALSE (completions[0].success);
        EXPECT_EQ (completions[0].message, "Invalid verification address");
    }

    pumpMessagesFor (200);
    // The refusal also stops the flow itself, so the device code is never used for a poll.
    EXPECT_TRUE (requestsTo (server, googleTokenPath).empty());
    EXPECT_TRUE (opener.invocations().empty());
    EXPECT_FALSE (std::filesystem::exists (marker));
}

// Both calls may come from a thread other than the message thread; their effects on the panel and
// the report must still happen on the message thread.
TEST_F (CloudAuth, FailureAndCancelFromAnotherThreadArePostedToTheMessageThread)
{
    setGoogleRoutes ({ FakeHttpResponse::json (200, googleDeviceReply()) }, { deviceError ("authorization_pending") });
    auth->startAuthentication();
    ASSERT_TRUE (waitForRequests (googleTokenPath, 1));

    // Joining at once means that showError has returned by the next line. The loop has not run
    // since, so a report found there would have been made on the wrong thread.
    std::thread ([this] { auth->showError ("Stopped elsewhere"); }).join();
    EXPECT_TRUE (completions.empty());
    ASSERT_TRUE (waitForCompletion());
    EXPECT_EQ (completions[0].message, "Stopped elsewhere");
    EXPECT_TRUE (completions[0].onMessageThread);
    EXPECT_FALSE (auth->isRunning());

    // The panel is still visible after the failure above, so its hiding can be put down to this
    // cancel, and it happens only once messages are pumped.
    std::thread ([this] { auth->cancelAuthentication(); }).join();
    EXPECT_TRUE (auth->isVisible());
    EXPECT_TRUE (pumpMessagesUntil ([&] { return ! auth->isVisible(); }, 2000));
}

// Deletes the panel from within its own callbacks for a success, a failure and a cancel. The panel
// must not touch its members after such a call has returned.
TEST_F (CloudAuth, AnOwnerMayDeleteThePanelFromItsCallbacks)
{
    setGoogleRoutes ({ FakeHttpResponse::json (200, googleDeviceReply()) }, { tokens ("ACCESS", "REFRESH") });
    // The report is stored before the reset because the reset destroys the panel together with the
    // callback it holds; nothing may follow it here.
    auth->onAuthenticationComplete = [this] (bool ok, auto&, auto& access, auto&)
    {
        completions.push_back ({ ok, {}, access.toStdString(), {}, true });
        auth.reset();
    };
    auth->startAuthentication();
    ASSERT_TRUE (waitForCompletion());
    EXPECT_EQ (auth, nullptr);
    // The delayed hide finds the panel gone.
    pumpMessagesFor (100);

    // The same from a failure, and from Escape.
    auth = std::make_unique<QvCloudAuthComponent>();
    auth->onAuthenticationComplete = [this] (bool ok, auto&, auto&, auto&)
    {
        completions.push_back ({ ok, {}, {}, {}, true });
        auth.reset();
    };
    // The new panel has no credentials, so this fails at once and the callback deletes the panel
    // while startAuthentication is still running.
    auth->startAuthentication();
    EXPECT_EQ (auth, nullptr);
    // One report from the successful run and one from this failure.
    ASSERT_EQ (completions.size(), 2u);
    EXPECT_FALSE (completions[1].success);

    auth = std::make_unique<QvCloudAuthComponent>();
    auth->onCancel = [this] { ++cancels; auth.reset(); };
    // The key handler still has to return true for a key it used, although the panel it belongs to
    // was deleted during the call.
    EXPECT_TRUE (auth->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_EQ (cancels, 1);
    EXPECT_EQ (auth, nullptr);
}
