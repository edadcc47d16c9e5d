#pragma once

#include "CloudTestSupport.h"
#include "qvkit/cloud/QvOneDriveProvider.h"

namespace onedrive_test
{

using namespace cloud_test;
using qvkit::QvOneDriveProvider;

inline const std::string tokenPath = "/consumers/oauth2/v2.0/token";

/** The path of an item's description on the fake server, as sent (escaped). */
inline std::string itemPath (const std::string& encodedPath)
{
    return "/v1.0/me/drive/root:/" + encodedPath;
}

inline std::string contentPath (const std::string& encodedPath)
{
    return itemPath (encodedPath) + ":/content";
}

/** Points the Graph and identity origins at the fake server for its lifetime. */
struct OneDriveOrigins : PointedOrigins
{
    explicit OneDriveOrigins (const std::string& origin)
        : PointedOrigins ({ &QvOneDriveProvider::graphOrigin(), &QvOneDriveProvider::identityOrigin() }, origin) {}
};

/** An item description as Graph gives it; an empty address leaves the download address out. */
inline FakeHttpResponse itemReply (const std::string& name, const std::string& address, const std::string& modified,
                                   bool folder = false)
{
    std::string body = "{\"name\": \"" + name + "\", \"size\": 15, \"lastModifiedDateTime\": \"" + modified + "\"";

    if (! address.empty())
        body += ", \"@microsoft.graph.downloadUrl\": \"" + address + "\"";

    if (folder)
        body += ", \"folder\": {\"childCount\": 0}";

    return FakeHttpResponse::json (200, body + "}");
}

/** The OneDrive provider against the fake server (ProviderTest). */
class OneDriveTest : public ProviderTest<QvOneDriveProvider, OneDriveOrigins>
{
protected:
    /** The provider under its own name. */
    std::shared_ptr<QvOneDriveProvider>& oneDrive = providerUnderTest;

    static constexpr const char* accessToken = "EwB.access-token-1";
    static constexpr const char* refreshToken = "M.R3.refresh-token-1";

    void signIn() { oneDrive->setTokens (accessToken, refreshToken); }

    /** A download address on the fake server. */
    std::string address (const std::string& pathAndQuery) const { return server.origin() + pathAndQuery; }
};

} // namespace onedrive_test
