#pragma once

#include "CloudTestSupport.h"
#include "qvkit/cloud/QvOneDriveProvider.h"

#include <sys/stat.h>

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
struct OneDriveOrigins
{
    explicit OneDriveOrigins (const std::string& origin)
    {
        EXPECT_TRUE (QvOneDriveProvider::graphOrigin().set (origin));
        EXPECT_TRUE (QvOneDriveProvider::identityOrigin().set (origin));
    }

    ~OneDriveOrigins()
    {
        QvOneDriveProvider::graphOrigin().reset();
        QvOneDriveProvider::identityOrigin().reset();
    }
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

inline juce::int64 nowMs()
{
    return juce::Time::getCurrentTime().toMilliseconds();
}

inline juce::String tokenJson (const juce::String& access, const juce::String& refresh, juce::int64 expiry)
{
    return "{\"access_token\": \"" + access + "\", \"refresh_token\": \"" + refresh + "\", \"token_expiry\": " + juce::String (expiry) + "}";
}

/** Writes a token file by hand, as an earlier run would have left it. */
inline void writeTokenFile (const juce::File& file, const juce::String& json)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (json));
    ::chmod (file.getFullPathName().toRawUTF8(), 0600);
}

/**
    A temporary HOME, the fake server with both origins pointed at it, and a provider made after
    HOME moved (its constructor reads the token file). Tear-down runs the message loop until no
    work of the provider is left, so that none outlives its test.
*/
class OneDriveTest : public ::testing::Test
{
protected:
    zarquin::test::TemporaryHome home;
    FakeHttpServer server;
    OneDriveOrigins origins { server.origin() };
    std::shared_ptr<QvOneDriveProvider> oneDrive = std::make_shared<QvOneDriveProvider> ("client-id", "client-secret");

    static constexpr const char* accessToken = "EwB.access-token-1";
    static constexpr const char* refreshToken = "M.R3.refresh-token-1";

    void TearDown() override
    {
        EXPECT_TRUE (zarquin::test::pumpMessagesUntil ([this] { return oneDrive.use_count() == 1; }, 20000));
        zarquin::test::pumpMessagesFor (20);
    }

    void signIn() { oneDrive->setTokens (accessToken, refreshToken); }

    /** A download address on the fake server. */
    std::string address (const std::string& pathAndQuery) const { return server.origin() + pathAndQuery; }
};

} // namespace onedrive_test
