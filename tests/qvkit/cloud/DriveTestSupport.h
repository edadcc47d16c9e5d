#pragma once

#include "CloudTestSupport.h"
#include "qvkit/cloud/QvGoogleDriveProvider.h"

namespace drive_test
{

using namespace cloud_test;

using qvkit::QvGoogleDriveProvider;
using zarquin::test::FakeHttpResponse;
using zarquin::test::FakeHttpRoute;
using zarquin::test::FakeHttpServer;

inline const std::string folderMime = "application/vnd.google-apps.folder";

/** Points both Google origins at the fake server for its lifetime. */
struct GoogleOrigins
{
    explicit GoogleOrigins (const std::string& origin)
    {
        EXPECT_TRUE (QvGoogleDriveProvider::apiOrigin().set (origin));
        EXPECT_TRUE (QvGoogleDriveProvider::oauthOrigin().set (origin));
    }

    ~GoogleOrigins()
    {
        QvGoogleDriveProvider::apiOrigin().reset();
        QvGoogleDriveProvider::oauthOrigin().reset();
    }
};

/** The decoded search query of a look-up of `name` under `parent`. */
inline std::string lookUpQuery (const std::string& parent, const std::string& name, bool folder)
{
    return "'" + parent + "' in parents and name = '" + name + "' and mimeType " + (folder ? "=" : "!=")
         + " '" + folderMime + "' and trashed = false";
}

inline FakeHttpRoute lookUpRoute (const std::string& parent, const std::string& name, bool folder,
                                  std::vector<FakeHttpResponse> responses)
{
    return { "GET", "/drive/v3/files", { { "q", lookUpQuery (parent, name, folder) } }, std::move (responses) };
}

inline FakeHttpRoute listingRoute (const std::string& parent, std::vector<FakeHttpResponse> responses)
{
    return { "GET", "/drive/v3/files", { { "q", "'" + parent + "' in parents and trashed=false" } }, std::move (responses) };
}

/** A look-up or listing reply naming these ids. */
inline FakeHttpResponse filesReply (const std::vector<std::string>& ids)
{
    std::string body = "{\"files\": [";

    for (std::size_t i = 0; i < ids.size(); ++i)
        body += (i > 0 ? ", " : "") + std::string ("{\"id\": \"") + ids[i] + "\"}";

    return FakeHttpResponse::json (200, body + "]}");
}

inline FakeHttpResponse idReply (const std::string& id)
{
    return FakeHttpResponse::json (200, "{\"id\": \"" + id + "\"}");
}

/**
    A temporary HOME, the fake server with both Google origins pointed at it, and a provider made
    after HOME moved (its constructor reads the token file). Tear-down runs the message loop until
    no request of the provider is left, so that none outlives its test.
*/
class DriveTest : public ::testing::Test
{
protected:
    zarquin::test::TemporaryHome home;
    FakeHttpServer server;
    GoogleOrigins origins { server.origin() };
    std::shared_ptr<QvGoogleDriveProvider> drive = std::make_shared<QvGoogleDriveProvider> ("client-id", "client-secret");

    static constexpr const char* accessToken = "ya29.access-token-1";
    static constexpr const char* refreshToken = "1//refresh-token-1";

    void TearDown() override
    {
        EXPECT_TRUE (zarquin::test::pumpMessagesUntil ([this] { return drive.use_count() == 1; }, 20000));
    }

    void signIn() { drive->setTokens (accessToken, refreshToken); }
};

} // namespace drive_test
