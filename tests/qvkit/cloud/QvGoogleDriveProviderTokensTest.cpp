/*
 * Exercises the Google Drive provider's token life cycle against a real token file and a fake HTTP
 * server that plays both the token endpoint and the Drive API. The refresh tests plant an expired
 * token file, call loadTokens() so the fixture's provider takes it up, set the routes, then start
 * a request and wait for its callback. What follows is checked in the provider's status, the file
 * on disk and the server's request log, which have to agree. Provider and server belong to the
 * fixture, so state set early in a test carries into its later steps.
 */
#include "DriveTestSupport.h"

using namespace drive_test;
using AuthStatus = qvkit::QvCloudStorageProvider::AuthStatus;

namespace
{
    // Replies are used in the order given, one to a request: the authenticate test passes a 200
    // and then a 503, so its first refresh works and its second fails.
    FakeHttpRoute tokenRoute (std::vector<FakeHttpResponse> responses)
    {
        return { "POST", "/token", {}, std::move (responses) };
    }

    FakeHttpRoute emptyRootListing()
    {
        return listingRoute ("root", { filesReply ({}) });
    }
}

TEST_F (DriveTest, TheTokenFileIsOwnerOnlyInAnOwnerOnlyFolderAndHoldsOneLineOfJson)
{
    // Under this mask ordinary permissions would come out as 0644 for a file and 0755 for a
    // folder, so the stricter modes below must be set by the provider. The mask is process-wide,
    // hence it is put back afterwards.
    const auto oldMask = ::umask (022);
    const auto before = nowMs();
    drive->setTokens ("access-A", "refresh-R");
    const auto after = nowMs();
    ::umask (oldMask);

    const auto file = drive->getTokenFile();
    EXPECT_EQ (file.getFullPathName().toStdString(), (home.applicationData() / "Pellwick/Ombrial/google_drive_tokens.json").string());
    EXPECT_EQ (modeOf (file), 0600u);
    EXPECT_EQ (modeOf (file.getParentDirectory()), 0700u);

    const auto textInFile = file.loadFileAsString();
    EXPECT_FALSE (textInFile.containsAnyOf ("\r\n"));
    const auto json = juce::JSON::parse (textInFile);
    ASSERT_NE (json.getDynamicObject(), nullptr);
    EXPECT_EQ (json.getDynamicObject()->getProperties().getName (0).toString(), "access_token");
    EXPECT_EQ (json.getDynamicObject()->getProperties().getName (2).toString(), "token_expiry");
    EXPECT_EQ (json["access_token"].toString(), "access-A");
    EXPECT_EQ (json["refresh_token"].toString(), "refresh-R");

    // An hour ahead less the 100-second margin.
    const auto expiry = static_cast<juce::int64> (json["token_expiry"]);
    // The provider reads the clock between before and after, so these bracket the result: 3600 s -
    // 100 s = 3500 s, stored as 3500000 ms past the time of the call.
    EXPECT_GE (expiry, before + 3500000);
    EXPECT_LE (expiry, after + 3500000);

    // No temporary file is left beside it.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    // Counting again without ignoreHiddenFiles also catches a leftover whose name starts with a
    // dot.
    EXPECT_EQ (file.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
}

TEST_F (DriveTest, ARestartLoadsTheTokensAndSignOutDeletesThem)
{
    drive->setTokens ("access-A", "refresh-R");
    EXPECT_EQ (drive->getAuthStatus(), AuthStatus::Authenticated);

    // An empty refresh token keeps the one held.
    drive->setTokens ("access-B", "");

    // A second provider stands in for the restarted program. Nothing calls loadTokens() on it
    // here, so it has to pick up the file by itself.
    auto restarted = std::make_shared<QvGoogleDriveProvider> ("client-id", "client-secret");
    EXPECT_EQ (restarted->getAuthStatus(), AuthStatus::Authenticated);
    EXPECT_TRUE (restarted->isTokenValid());
    EXPECT_EQ (juce::JSON::parse (restarted->getTokenFile().loadFileAsString())["refresh_token"].toString(), "refresh-R");

    restarted->signOut();
    EXPECT_EQ (restarted->getAuthStatus(), AuthStatus::NotAuthenticated);
    EXPECT_FALSE (restarted->isTokenValid());
    EXPECT_FALSE (restarted->getTokenFile().exists());
    // Another new provider is needed because restarted could merely have cleared its memory; this
    // one knows just what is on disk.
    EXPECT_EQ (std::make_shared<QvGoogleDriveProvider> ("client-id", "client-secret")->getAuthStatus(), AuthStatus::NotAuthenticated);
}

TEST_F (DriveTest, ATokenFileGivesAuthenticatedOnlyWithAnUnexpiredAccessToken)
{
    const auto file = drive->getTokenFile();
    // The json column holds a label, not the file's text: three of the texts contain an expiry
    // reckoned from nowMs(), so they are built in the loop.
    const struct { const char* json; AuthStatus status; } cases[] = {
        { "ahead", AuthStatus::Authenticated },
        { "expired", AuthStatus::NotAuthenticated },
        { "empty access", AuthStatus::NotAuthenticated },
        { "not json", AuthStatus::NotAuthenticated },
    };

    for (const auto& c : cases)
    {
        const juce::String name (c.json);
        // One minute ahead is still valid, one second ago is not. The last label yields a
        // well-formed JSON array, so that row tests text that parses but is not an object.
        const auto json = name == "ahead"   ? tokenJson ("a", "r", nowMs() + 60000)
                        : name == "expired" ? tokenJson ("a", "r", nowMs() - 1000)
                        : name == "empty access" ? tokenJson ("", "r", nowMs() + 60000)
                        : juce::String ("[\"a\", \"r\"]");
        writeTokenFile (file, json);

        auto provider = std::make_shared<QvGoogleDriveProvider> ("id", "secret");
        EXPECT_EQ (provider->getAuthStatus(), c.status) << c.json;
        // loadTokens() tells whether the file could be used, not whether the user is signed in:
        // the expired and the empty access token give true beside NotAuthenticated.
        EXPECT_EQ (provider->loadTokens(), name != "not json") << c.json;
    }
}

TEST_F (DriveTest, APlainReadableTokenFileIsReadThenKeptOwnerOnly)
{
    const auto file = drive->getTokenFile();
    writeTokenFile (file, tokenJson ("plain-access", "plain-refresh", nowMs() + 60000), 0644);
    ::chmod (file.getParentDirectory().getFullPathName().toRawUTF8(), 0755);

    auto provider = std::make_shared<QvGoogleDriveProvider> ("id", "secret");
    EXPECT_EQ (provider->getAuthStatus(), AuthStatus::Authenticated);
    // Nothing has been saved yet, so the change from 0644 to 0600 comes from loading. The folder
    // is checked only after saveTokens().
    EXPECT_EQ (modeOf (file), 0600u);

    provider->saveTokens();
    EXPECT_EQ (modeOf (file), 0600u);
    EXPECT_EQ (modeOf (file.getParentDirectory()), 0700u);
    EXPECT_EQ (juce::JSON::parse (file.loadFileAsString())["access_token"].toString(), "plain-access");
}

TEST_F (DriveTest, AnExpiredTokenIsRefreshedByAFormPostBeforeTheRequest)
{
    // This refresh token holds characters that mean something in a form body: sent raw, & would
    // end the field and + would be read as a space. The request must escape them, while the file
    // keeps the raw text.
    writeTokenFile (drive->getTokenFile(), tokenJson ("old-access", "1//0g+r/e=f&", nowMs() - 1000));
    // The fixture's provider existed before this file was written, so it must be told to read it.
    ASSERT_TRUE (drive->loadTokens());
    server.setRoutes ({ tokenRoute ({ FakeHttpResponse::json (200, "{\"access_token\": \"new-access\", \"expires_in\": 3600}") }),
                        emptyRootListing() });

    const auto before = nowMs();
    ListResult result;
    drive->listFiles ("root", collect (result));
    ASSERT_TRUE (waitFor (result));
    EXPECT_TRUE (result.ok) << result.message;

    const auto log = server.requests();
    // The refresh has to finish first, since the listing carries the new token. The assertion also
    // guards the indexing below.
    ASSERT_EQ (log.size(), 2u);
    EXPECT_EQ (log[0].path, "/token");
    EXPECT_EQ (log[0].header ("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ (log[0].body, "client_id=client-id&client_secret=client-secret&refresh_token=1%2F%2F0g%2Br%2Fe%3Df%26&grant_type=refresh_token");
    EXPECT_EQ (log[1].header ("Authorization"), "Bearer new-access");

    // The reply's lifetime less 100 seconds; the refresh token stays.
    const auto json = juce::JSON::parse (drive->getTokenFile().loadFileAsString());
    EXPECT_EQ (json["access_token"].toString(), "new-access");
    EXPECT_EQ (json["refresh_token"].toString(), "1//0g+r/e=f&");
    EXPECT_GE (static_cast<juce::int64> (json["token_expiry"]), before + 3500000);
    EXPECT_LE (static_cast<juce::int64> (json["token_expiry"]), nowMs() + 3500000);
}

TEST_F (DriveTest, AShortLivedTokenRefreshesAtMostOncePerRequest)
{
    // Strings, because they are pasted into the reply as JSON numbers. With 0 and -5 the new token
    // has already run out on arrival; the waiting request must go out with it all the same instead
    // of refreshing again.
    for (const auto* expiresIn : { "100", "0", "-5", "1e300" })
    {
        // An expiry of 0 is the epoch, long past, so each round starts with a refresh whatever the
        // last one stored.
        writeTokenFile (drive->getTokenFile(), tokenJson ("old-access", "refresh-R", 0));
        ASSERT_TRUE (drive->loadTokens());
        server.setRoutes ({ tokenRoute ({ FakeHttpResponse::json (200, std::string ("{\"access_token\": \"short\", \"expires_in\": ") + expiresIn + "}") }),
                            emptyRootListing() });
        server.clearRequests();

        ListResult result;
        drive->listFiles ("root", collect (result));
        ASSERT_TRUE (waitFor (result));
        EXPECT_TRUE (result.ok) << expiresIn;

        const auto log = server.requests();
        EXPECT_EQ (countRequests (log, "/token"), 1) << expiresIn;
        EXPECT_EQ (countRequests (log, "/drive/v3/files"), 1) << expiresIn;
    }

    // The lifetime that is trusted: the reply's less 100 s, or half of it when that is longer.
    const struct { double expiresIn; juce::int64 seconds; } lifetimes[] = {
        { 3600, 3500 }, { 300, 200 }, { 200, 100 }, { 100, 50 }, { 1, 0 }, { 0, 0 }, { -5, 0 },
        { std::nan (""), 0 }, { 1e300, 86300 },
    };

    for (const auto& l : lifetimes)
        EXPECT_EQ (QvGoogleDriveProvider::tokenLifetimeSeconds (l.expiresIn), l.seconds) << l.expiresIn;
}

TEST_F (DriveTest, InvalidGrantSignsOut)
{
    signIn();
    ActionResult result;
    drive->parseTokenResponse ("{\"error\": \"invalid_grant\", \"error_description\": \"Token has been expired or revoked.\"}",
                               collect (result));
    // parseTokenResponse() answers before it returns, so the count is read without waiting.
    EXPECT_EQ (result.calls, 1);
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "invalid_grant: Token has been expired or revoked.");
    EXPECT_EQ (drive->getAuthStatus(), AuthStatus::NotAuthenticated);
    EXPECT_FALSE (drive->getTokenFile().exists());
    EXPECT_FALSE (drive->isTokenValid());

    // Through a refresh: the request fails and nothing is left to refresh with.
    writeTokenFile (drive->getTokenFile(), tokenJson ("old", "revoked", 0));
    ASSERT_TRUE (drive->loadTokens());
    // The refresh reply's invalid_grant drops the tokens just as the direct call did. The listing
    // that was waiting for it then fails and is never sent, hence the count of 0 below.
    server.setRoutes ({ tokenRoute ({ FakeHttpResponse::json (400, "{\"error\": \"invalid_grant\"}") }), emptyRootListing() });

    ListResult listing;
    drive->listFiles ("root", collect (listing));
    ASSERT_TRUE (waitFor (listing));
    EXPECT_EQ (listing.message, "API request to list files failed: Authentication required.");
    EXPECT_FALSE (drive->getTokenFile().exists());
    EXPECT_EQ (drive->getAuthStatus(), AuthStatus::NotAuthenticated);
    EXPECT_EQ (countRequests (server.requests(), "/drive/v3/files"), 0);
}

TEST_F (DriveTest, TokenRepliesSetTheStatus)
{
    // A reply without expires_in is accepted. An error without a description keeps the separator,
    // hence the trailing space after invalid_client. That error leaves AuthenticationError, unlike
    // invalid_grant, which signs the user out.
    const struct { const char* reply; bool ok; const char* message; AuthStatus status; } cases[] = {
        { "{\"access_token\": \"t1\"}", true, "", AuthStatus::Authenticated },
        { "{\"error\": \"invalid_client\"}", false, "invalid_client: ", AuthStatus::AuthenticationError },
        { "{\"token_type\": \"Bearer\"}", false, "Failed to parse token response.", AuthStatus::AuthenticationError },
        { "<html>", false, "Failed to parse token response.", AuthStatus::AuthenticationError },
    };

    for (const auto& c : cases)
    {
        ActionResult result;
        drive->parseTokenResponse (c.reply, collect (result));
        EXPECT_EQ (result.ok, c.ok) << c.reply;
        EXPECT_EQ (result.message, c.message);
        EXPECT_EQ (drive->getAuthStatus(), c.status) << c.reply;
    }
}

TEST_F (DriveTest, AuthenticateAnswersLaterOnTheMessageThread)
{
    // Runs one authenticate() call to its end. The callback must come later, during waitFor(), and
    // that wait has to end before result goes out of scope, as collect() fills it.
    const auto answer = [] (QvGoogleDriveProvider& provider)
    {
        ActionResult result;
        provider.authenticate (collect (result));
        EXPECT_EQ (result.calls, 0) << "answered inside authenticate";
        EXPECT_TRUE (waitFor (result));
        return result;
    };

    auto noTokens = answer (*drive);
    EXPECT_EQ (noTokens.message, "device flow authentication required");
    EXPECT_EQ (drive->getAuthStatus(), AuthStatus::NotAuthenticated);

    signIn();
    auto noCredentials = std::make_shared<QvGoogleDriveProvider> ("", "");
    EXPECT_EQ (answer (*noCredentials).message, "Client credentials not set.");
    EXPECT_EQ (answer (*drive).message, "Already authenticated.");

    writeTokenFile (drive->getTokenFile(), tokenJson ("old", "refresh-R", 0));
    ASSERT_TRUE (drive->loadTokens());
    // Two replies for two refreshes: the 200 serves the next answer(), the 503 the one after the
    // expired file is written again.
    server.setRoutes ({ tokenRoute ({ FakeHttpResponse::json (200, "{\"access_token\": \"fresh\", \"expires_in\": 3600}"),
                                      FakeHttpResponse::json (503, "unavailable") }) });
    const auto refreshed = answer (*drive);
    EXPECT_TRUE (refreshed.ok);
    EXPECT_EQ (refreshed.message, "Authentication refreshed successfully.");
    EXPECT_EQ (drive->getAuthStatus(), AuthStatus::Authenticated);

    writeTokenFile (drive->getTokenFile(), tokenJson ("old", "refresh-R", 0));
    ASSERT_TRUE (drive->loadTokens());
    // A refresh that fails gives the same answer as having no tokens at all, so both lead the
    // caller to the device flow.
    EXPECT_EQ (answer (*drive).message, "device flow authentication required");
    EXPECT_EQ (drive->getAuthStatus(), AuthStatus::NotAuthenticated);
}

TEST_F (DriveTest, ASignOutDuringARefreshIsNotUndoneByItsReply)
{
    writeTokenFile (drive->getTokenFile(), tokenJson ("old", "refresh-R", 0));
    ASSERT_TRUE (drive->loadTokens());
    auto slow = FakeHttpResponse::json (200, "{\"access_token\": \"late\", \"refresh_token\": \"late-refresh\", \"expires_in\": 3600}");
    // The delay leaves time for signOut() to run before the reply. The reply brings a refresh
    // token too, so storing it would restore a full sign-in.
    slow.delayMs = 400;
    server.setRoutes ({ tokenRoute ({ slow }), emptyRootListing() });

    ListResult result;
    drive->listFiles ("root", collect (result));
    // Waits until the server has logged the refresh; signing out earlier would leave no late reply
    // to ignore.
    ASSERT_TRUE (zarquin::test::pumpMessagesUntil ([this] { return ! server.requests().empty(); }));
    drive->signOut();

    ASSERT_TRUE (waitFor (result));
    EXPECT_FALSE (result.ok);
    EXPECT_FALSE (drive->isTokenValid());
    EXPECT_EQ (drive->getAuthStatus(), AuthStatus::NotAuthenticated);
    EXPECT_FALSE (drive->getTokenFile().exists());
    EXPECT_EQ (countRequests (server.requests(), "/drive/v3/files"), 0);
}

TEST_F (DriveTest, NoTokenAppearsInAnyText)
{
    // Replies that echo what they were sent, as a misbehaving service might.
    server.setRoutes ({ tokenRoute ({ FakeHttpResponse::json (400, std::string ("{\"error\": \"invalid_request\", \"error_description\": \"bad ")
                                                                    + refreshToken + " for client-secret\"}") }),
                        emptyRootListing(),
                        { "DELETE", "/drive/v3/files/file1", {}, { FakeHttpResponse::json (401, std::string ("{\"error\": \"Bearer ") + accessToken + "\"}") } },
                        lookUpRoute ("root", "c.syx", false, { FakeHttpResponse::json (500, std::string ("token ") + accessToken) }) });
    signIn();

    std::vector<std::string> texts;
    ActionResult deleted, uploaded, authenticated;
    drive->deleteFile ("file1", collect (deleted));
    drive->uploadFile ("c.syx", block ("x"), collect (uploaded));
    ASSERT_TRUE (waitFor (deleted) && waitFor (uploaded));
    texts.push_back (deleted.message);
    texts.push_back (uploaded.message);

    // Writing the same two tokens back as expired forces authenticate() into a refresh, whose 400
    // reply quotes the refresh token and the client secret.
    writeTokenFile (drive->getTokenFile(), tokenJson (accessToken, refreshToken, 0));
    ASSERT_TRUE (drive->loadTokens());
    drive->authenticate (collect (authenticated));
    ASSERT_TRUE (waitFor (authenticated));
    texts.push_back (authenticated.message);

    ActionResult parsed;
    drive->parseTokenResponse (juce::String ("{\"error\": \"x\", \"error_description\": \"") + refreshToken + "\"}", collect (parsed));
    texts.push_back (parsed.message);

    for (const auto& t : texts)
    {
        EXPECT_EQ (t.find (accessToken), std::string::npos) << t;
        EXPECT_EQ (t.find (refreshToken), std::string::npos) << t;
        EXPECT_EQ (t.find ("client-secret"), std::string::npos) << t;
    }

    // An empty message would pass the searches above, so this checks that the delete error still
    // says something.
    EXPECT_NE (deleted.message.find ("Delete failed: "), std::string::npos);
}
