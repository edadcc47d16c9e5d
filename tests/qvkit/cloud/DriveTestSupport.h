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
struct GoogleOrigins : PointedOrigins
{
    explicit GoogleOrigins (const std::string& origin)
        : PointedOrigins ({ &QvGoogleDriveProvider::apiOrigin(), &QvGoogleDriveProvider::oauthOrigin() }, origin) {}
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

/** The Google Drive provider against the fake server (ProviderTest). */
class DriveTest : public ProviderTest<QvGoogleDriveProvider, GoogleOrigins>
{
protected:
    /** The provider under its own name. */
    std::shared_ptr<QvGoogleDriveProvider>& drive = providerUnderTest;

    static constexpr const char* accessToken = "ya29.access-token-1";
    static constexpr const char* refreshToken = "1//refresh-token-1";

    void signIn() { drive->setTokens (accessToken, refreshToken); }
};

} // namespace drive_test
