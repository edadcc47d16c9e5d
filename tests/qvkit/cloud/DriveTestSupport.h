#pragma once

#include "qvkit/cloud/QvGoogleDriveProvider.h"
#include "support/FakeHttpServer.h"
#include "support/MessagePump.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace drive_test
{

using qvkit::QvGoogleDriveProvider;
using zarquin::test::FakeHttpResponse;
using zarquin::test::FakeHttpRoute;
using zarquin::test::FakeHttpServer;

inline const std::string folderMime = "application/vnd.google-apps.folder";

/** Bytes that a text conversion would damage: NUL, 0x80, 0xFF and a SysEx frame. */
inline std::string binaryContent()
{
    return std::string ("\x00\x80\xFF\xF0\x7F\x00\xF7", 7) + std::string ("\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7", 8);
}

inline juce::MemoryBlock block (const std::string& bytes)
{
    return { bytes.data(), bytes.size() };
}

inline std::string bytesOf (const juce::MemoryBlock& data)
{
    return { static_cast<const char*> (data.getData()), data.getSize() };
}

inline std::string text (const juce::String& s)
{
    return s.toStdString();
}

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

struct ActionResult
{
    int calls = 0;
    bool ok = false;
    std::string message;
};

struct DownloadResult
{
    int calls = 0;
    bool ok = false;
    std::string data, message;
};

/** Collects the results of one callback; `done` once it has been called `expected` times. */
inline qvkit::QvCloudStorageProvider::ActionCallback collect (ActionResult& result)
{
    return [&result] (bool ok, juce::String message)
    {
        ++result.calls;
        result.ok = ok;
        result.message = text (message);
    };
}

inline qvkit::QvCloudStorageProvider::DownloadCallback collect (DownloadResult& result)
{
    return [&result] (bool ok, juce::MemoryBlock data, juce::String message)
    {
        ++result.calls;
        result.ok = ok;
        result.data = bytesOf (data);
        result.message = text (message);
    };
}

template <typename Result>
bool waitFor (const Result& result, int calls = 1, int timeoutMs = 15000)
{
    return zarquin::test::pumpMessagesUntil ([&] { return result.calls >= calls; }, timeoutMs);
}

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
