/*
 * Drives the OneDrive provider's token handling against a fake HTTP server: saving tokens,
 * refreshing them, signing out, and keeping them out of messages. A test typically puts tokens in
 * place, scripts the server's replies before the operation that needs them, and pumps messages
 * until a callback has filled a result struct. It then checks that answer together with the
 * requests the server logged and the token file left behind.
 */
#include "OneDriveTestSupport.h"

using namespace onedrive_test;
using AuthStatus = qvkit::QvCloudStorageProvider::AuthStatus;

namespace
{
    FakeHttpRoute tokenRoute (std::vector<FakeHttpResponse> responses)
    {
        return { "POST", tokenPath, {}, std::move (responses) };
    }

    // ok starts true and status at -1, values the tests here do not expect, so checks for false
    // and 401 pass only once the callback has written them.
    struct ApiResult
    {
        int calls = 0;
        bool ok = true;
        int status = -1;
        std::string reply;
    };

    // The callback writes through a reference, so the result must outlive the request; the tests
    // wait for the answer in the same scope.
    QvOneDriveProvider::ApiCallback collectApi (ApiResult& result)
    {
        return [&result] (bool ok, int status, const juce::var& reply)
        {
            ++result.calls;
            result.ok = ok;
            result.status = status;
            result.reply = text (reply.toString());
        };
    }
}

TEST_F (OneDriveTest, TheTokenFileIsOwnerOnlyAndARefreshTokenInItMeansAuthenticated)
{
    // Under mask 022 a new file would normally get 0644 and a directory 0755, so the 0600 and 0700
    // expected below have to come from the provider itself. The mask is process-wide, hence the
    // restore right after the call.
    const auto oldMask = ::umask (022);
    const auto before = nowMs();
    oneDrive->setTokens ("access-A", "refresh-R");
    ::umask (oldMask);

    const auto file = oneDrive->getTokenFile();
    EXPECT_EQ (file.getFullPathName().toStdString(), (home.applicationData() / "Pellwick/Ombrial/onedrive_tokens.json").string());
    EXPECT_EQ (modeOf (file), 0600u);
    EXPECT_EQ (modeOf (file.getParentDirectory()), 0700u);
    const auto json = juce::JSON::parse (file.loadFileAsString());
    EXPECT_EQ (json["access_token"].toString(), "access-A");
    EXPECT_EQ (json["refresh_token"].toString(), "refresh-R");
    // The provider reads the clock somewhere between before and the nowMs() call below, so both
    // bounds hold however long saving took: 3500 s is 3500000 ms.
    EXPECT_GE (static_cast<juce::int64> (json["token_expiry"]), before + 3500000);
    EXPECT_LE (static_cast<juce::int64> (json["token_expiry"]), nowMs() + 3500000);

    // At the next start: a refresh token is enough, whatever became of the access token.
    const struct { juce::String json; bool loaded; AuthStatus status; } cases[] = {
        { tokenJson ("a", "r", nowMs() + 60000), true, AuthStatus::Authenticated },
        { tokenJson ("a", "r", nowMs() - 1000), true, AuthStatus::Authenticated },
        { tokenJson ("", "r", 0), true, AuthStatus::Authenticated },
        { tokenJson ("a", "", nowMs() + 60000), false, AuthStatus::NotAuthenticated },
        { "[\"a\", \"r\"]", false, AuthStatus::NotAuthenticated },
    };

    // The file has to be written before the provider is made: the status is checked ahead of
    // loadTokens, so the constructor must have read it. The last two rows lack a refresh token,
    // one having an empty string there and the other being an array instead of an object.
    for (const auto& c : cases)
    {
        writeTokenFile (file, c.json);
        auto provider = std::make_shared<QvOneDriveProvider> ("id", "secret");
        EXPECT_EQ (provider->getAuthStatus(), c.status) << c.json;
        EXPECT_EQ (provider->loadTokens(), c.loaded) << c.json;
    }

    oneDrive->signOut();
    EXPECT_EQ (oneDrive->getAuthStatus(), AuthStatus::NotAuthenticated);
    EXPECT_FALSE (oneDrive->isTokenValid());
    EXPECT_FALSE (file.exists());
}

TEST_F (OneDriveTest, TheRefreshSendsTheScopeAndNoClientSecretAndTrusts3500Seconds)
{
    // Unescaped, the & would end the form field early and the + would be read as a space, so this
    // token and the client id show whether the body is encoded.
    writeTokenFile (oneDrive->getTokenFile(), tokenJson ("old-access", "M.R3/r+e=f&", nowMs() - 1000));
    auto provider = std::make_shared<QvOneDriveProvider> ("client*!id", "client-secret");
    ASSERT_EQ (provider->getAuthStatus(), AuthStatus::Authenticated);

    // Loaded with an expired access token: the blocking upload does not refresh.
    EXPECT_FALSE (provider->uploadFileSync ("a.syx", block ("x")));
    EXPECT_TRUE (server.requests().empty());

    server.setRoutes ({ tokenRoute ({ FakeHttpResponse::json (200, "{\"access_token\": \"new-access\", \"expires_in\": 60}") }),
                        { "PUT", contentPath ("a.syx"), {}, { FakeHttpResponse::json (201, "{}") } } });

    const auto before = nowMs();
    ActionResult result;
    provider->uploadFile ("a.syx", block ("x"), collect (result));
    ASSERT_TRUE (waitFor (result));
    EXPECT_TRUE (result.ok) << result.message;

    const auto log = server.requests();
    ASSERT_EQ (log.size(), 2u);
    EXPECT_EQ (log[0].method, "POST");
    EXPECT_EQ (log[0].path, tokenPath);
    EXPECT_EQ (log[0].header ("Content-Type"), "application/x-www-form-urlencoded");
    // Encoded by hand: * is %2A, ! is %21, / is %2F, + is %2B, = is %3D, & is %26 and the space in
    // the scope %20, while the dot stays.
    EXPECT_EQ (log[0].body, "client_id=client%2A%21id&scope=files.ReadWrite%20offline_access"
                            "&refresh_token=M.R3%2Fr%2Be%3Df%26&grant_type=refresh_token");
    EXPECT_EQ (log[0].body.find ("secret"), std::string::npos);
    EXPECT_EQ (log[1].header ("Authorization"), "Bearer new-access");

    // The expiry is 3500 s ahead, not the 60 the service announced; the refresh token stays.
    const auto json = juce::JSON::parse (provider->getTokenFile().loadFileAsString());
    EXPECT_EQ (json["access_token"].toString(), "new-access");
    EXPECT_EQ (json["refresh_token"].toString(), "M.R3/r+e=f&");
    EXPECT_GE (static_cast<juce::int64> (json["token_expiry"]), before + 3500000);
    EXPECT_LE (static_cast<juce::int64> (json["token_expiry"]), nowMs() + 3500000);
    EXPECT_TRUE (provider->uploadFileSync ("a.syx", block ("x")));
}

TEST_F (OneDriveTest, AuthenticateAnswersLaterOnTheMessageThread)
{
    // The four replies go to the four "expired" rows below in that order, since "none" and "valid"
    // send no token request; reordering either list breaks the pairing. The last reply is cut off
    // after 10 of its 1000 bytes, which surfaces as status 0.
    server.setRoutes ({ tokenRoute ({ FakeHttpResponse::json (200, "{\"access_token\": \"fresh\", \"refresh_token\": \"M.R3.second\"}"),
                                      FakeHttpResponse::json (400, "{\"error\": \"invalid_grant\"}"),
                                      FakeHttpResponse::json (200, "{\"access_token\": \"\"}"),
                                      [] { auto r = FakeHttpResponse::json (200, std::string (1000, ' ')); r.truncateAt = 10; return r; }() }) });

    const struct { const char* tokens; bool ok; const char* message; AuthStatus status; } cases[] = {
        { "none", false, "device flow authentication required", AuthStatus::NotAuthenticated },
        { "valid", true, "Already authenticated", AuthStatus::Authenticated },
        { "expired", true, "Refreshed token successfully", AuthStatus::Authenticated },
        { "expired", false, "Refresh token failed. Status: 400, Response: {\"error\": \"invalid_grant\"}", AuthStatus::NotAuthenticated },
        { "expired", false, "Refresh token failed. Status: 200, Response: {\"access_token\": \"\"}", AuthStatus::NotAuthenticated },
        { "expired", false, "Refresh token failed. Status: 0, Response: Connection to server lost.", AuthStatus::NotAuthenticated },
    };

    for (const auto& c : cases)
    {
        const juce::String tokens (c.tokens);

        if (tokens == "none")
            oneDrive->signOut();
        else
            writeTokenFile (oneDrive->getTokenFile(), tokenJson ("access", "M.R3.first", nowMs() + (tokens == "valid" ? 60000 : -1000)));

        // Each row loads afresh, so a failed refresh does not carry over. An expired access token
        // still loads, because a refresh token is there.
        ASSERT_EQ (oneDrive->loadTokens(), tokens != "none");
        ActionResult result;
        oneDrive->authenticate (collect (result));
        // The answer is posted even when no request is needed, as for "none" and "valid", so a
        // caller gets it after authenticate has returned.
        EXPECT_EQ (result.calls, 0) << "answered inside authenticate";
        ASSERT_TRUE (waitFor (result));
        EXPECT_EQ (result.ok, c.ok) << c.message;
        EXPECT_EQ (result.message, c.message);
        EXPECT_EQ (oneDrive->getAuthStatus(), c.status) << c.message;
    }

    EXPECT_EQ (countRequests (server.requests(), tokenPath), 4);
    EXPECT_EQ (server.requests()[0].body.find ("M.R3.first") != std::string::npos, true);
}

TEST_F (OneDriveTest, ARequestWhoseRefreshFailsAnswers401WithTheRefreshMessage)
{
    // With neither a valid access token nor a refresh token there is nothing to ask the service
    // for, so the 401 is the provider's own.
    writeTokenFile (oneDrive->getTokenFile(), tokenJson ("old", "", nowMs() - 1000));
    oneDrive->loadTokens();
    const auto url = QvOneDriveProvider::graphOrigin().get() + juce::String (itemPath ("a.syx"));

    ApiResult noRefreshToken;
    oneDrive->makeApiRequest (url, "GET", {}, {}, collectApi (noRefreshToken));
    ASSERT_TRUE (waitFor (noRefreshToken));
    EXPECT_FALSE (noRefreshToken.ok);
    EXPECT_EQ (noRefreshToken.status, 401);
    EXPECT_EQ (noRefreshToken.reply, "No refresh token available.");

    writeTokenFile (oneDrive->getTokenFile(), tokenJson ("old", "M.R3.refresh", nowMs() - 1000));
    oneDrive->loadTokens();
    server.setRoutes ({ tokenRoute ({ FakeHttpResponse::json (401, "{\"error\": \"invalid_client\"}") }) });

    ApiResult refused;
    oneDrive->makeApiRequest (url, "GET", {}, {}, collectApi (refused));
    ASSERT_TRUE (waitFor (refused));
    EXPECT_FALSE (refused.ok);
    EXPECT_EQ (refused.status, 401);
    EXPECT_EQ (refused.reply, "Refresh token failed. Status: 401, Response: {\"error\": \"invalid_client\"}");
    EXPECT_EQ (countRequests (server.requests(), itemPath ("a.syx")), 0);

    // A failed refresh leaves the status as it was.
    EXPECT_EQ (oneDrive->getAuthStatus(), AuthStatus::Authenticated);
}

TEST_F (OneDriveTest, ASignOutDuringARefreshIsNotUndoneByItsReply)
{
    writeTokenFile (oneDrive->getTokenFile(), tokenJson ("old", "M.R3.refresh", nowMs() - 1000));
    oneDrive->loadTokens();
    auto slow = FakeHttpResponse::json (200, "{\"access_token\": \"late\", \"refresh_token\": \"M.R3.late\"}");
    slow.delayMs = 400;
    server.setRoutes ({ tokenRoute ({ slow }) });

    ActionResult result;
    oneDrive->uploadFile ("a.syx", block ("x"), collect (result));
    // Waiting until the server has logged the refresh puts the sign-out between request and reply;
    // without it the sign-out could come before anything was sent.
    ASSERT_TRUE (zarquin::test::pumpMessagesUntil ([this] { return ! server.requests().empty(); }));
    oneDrive->signOut();

    ASSERT_TRUE (waitFor (result));
    EXPECT_FALSE (result.ok);
    EXPECT_FALSE (oneDrive->isTokenValid());
    EXPECT_EQ (oneDrive->getAuthStatus(), AuthStatus::NotAuthenticated);
    EXPECT_FALSE (oneDrive->getTokenFile().exists());
    // Just the refresh was logged: the upload must not follow with the late token.
    EXPECT_EQ (server.requests().size(), 1u);
}

TEST_F (OneDriveTest, NoTokenAppearsInAnyText)
{
    // Replies that echo what they were sent, as a misbehaving service might.
    server.setRoutes ({ tokenRoute ({ FakeHttpResponse::json (400, std::string ("{\"error\": \"bad ") + refreshToken + "\"}") }),
                        { "PUT", contentPath ("a.syx"), {}, { FakeHttpResponse::json (401, std::string ("{\"error\": \"Bearer ") + accessToken + "\"}") } } });
    signIn();

    ActionResult uploaded, authenticated;
    oneDrive->uploadFile ("a.syx", block ("x"), collect (uploaded));
    ASSERT_TRUE (waitFor (uploaded));

    // Expiry 0 lies in the past, so authenticate has to refresh and receives the 400 that echoes
    // the refresh token.
    writeTokenFile (oneDrive->getTokenFile(), tokenJson (accessToken, refreshToken, 0));
    oneDrive->loadTokens();
    oneDrive->authenticate (collect (authenticated));
    ASSERT_TRUE (waitFor (authenticated));

    for (const auto& t : { uploaded.message, authenticated.message })
    {
        // The mask must be present as well; the two absence checks alone would also pass for an
        // empty message.
        EXPECT_NE (t.find ("***"), std::string::npos) << t;
        EXPECT_EQ (t.find (accessToken), std::string::npos) << t;
        EXPECT_EQ (t.find (refreshToken), std::string::npos) << t;
    }
}
