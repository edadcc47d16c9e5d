#pragma once

#include "qvkit/cloud/QvCloudStorageProvider.h"
#include "qvkit/cloud/QvLocalStorageProvider.h"
#include "qvkit/cloud/QvServiceOrigin.h"
#include "support/FakeHttpServer.h"
#include "support/MessagePump.h"
#include "support/TemporaryHome.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

#include <sys/stat.h>

/** What the cloud tests share, whatever the provider. */
namespace cloud_test
{

using zarquin::test::FakeHttpResponse;
using zarquin::test::FakeHttpRoute;
using zarquin::test::FakeHttpServer;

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

struct ListResult
{
    int calls = 0;
    bool ok = false;
    std::string message;
};

/** Collects the results of a callback: how often it came and what it last brought. */
inline std::function<void (bool, juce::String)> collect (ActionResult& result)
{
    return [&result] (bool ok, juce::String message)
    {
        ++result.calls;
        result.ok = ok;
        result.message = text (message);
    };
}

inline std::function<void (bool, juce::MemoryBlock, juce::String)> collect (DownloadResult& result)
{
    return [&result] (bool ok, juce::MemoryBlock data, juce::String message)
    {
        ++result.calls;
        result.ok = ok;
        result.data = bytesOf (data);
        result.message = text (message);
    };
}

inline qvkit::QvCloudStorageProvider::ListCallback collect (ListResult& result)
{
    return [&result] (bool ok, juce::Array<qvkit::QvCloudStorageProvider::FileInfo>, juce::String message)
    {
        ++result.calls;
        result.ok = ok;
        result.message = text (message);
    };
}

/** Runs the message loop until the callback has come `calls` times. */
template <typename Result>
bool waitFor (const Result& result, int calls = 1, int timeoutMs = 15000)
{
    return zarquin::test::pumpMessagesUntil ([&] { return result.calls >= calls; }, timeoutMs);
}

using SyncStatus = qvkit::QvCloudStorageProvider::SyncStatus;

struct SyncReport
{
    SyncStatus status;
    std::string text;
};

// Sync reports arrive on the background worker and on the message thread.
struct SyncLog
{
    std::mutex lock;
    std::vector<SyncReport> reports;

    void add (SyncStatus status, const juce::String& text)
    {
        const std::scoped_lock scoped (lock);
        reports.push_back ({ status, cloud_test::text (text) });
    }

    std::vector<SyncReport> copy()
    {
        const std::scoped_lock scoped (lock);
        return reports;
    }

    int count (SyncStatus status)
    {
        const auto all = copy();
        return static_cast<int> (std::count_if (all.begin(), all.end(), [status] (const auto& r) { return r.status == status; }));
    }

    int indexOf (SyncStatus status, const std::string& text)
    {
        const auto all = copy();

        for (std::size_t i = 0; i < all.size(); ++i)
            if (all[i].status == status && all[i].text == text)
                return static_cast<int> (i);

        return -1;
    }
};

inline int countRequests (const std::vector<zarquin::test::FakeHttpRequest>& log, const std::string& path)
{
    return static_cast<int> (std::count_if (log.begin(), log.end(), [&] (const auto& r) { return r.path == path; }));
}

//==============================================================================
inline juce::int64 nowMs()
{
    return juce::Time::getCurrentTime().toMilliseconds();
}

/** The permission bits of the file or folder itself (a link is not followed). */
inline mode_t modeOf (const juce::File& file)
{
    struct stat info {};
    EXPECT_EQ (::lstat (file.getFullPathName().toRawUTF8(), &info), 0) << file.getFullPathName();
    return info.st_mode & 0777;
}

inline juce::String tokenJson (const juce::String& access, const juce::String& refresh, juce::int64 expiry)
{
    return "{\"access_token\": \"" + access + "\", \"refresh_token\": \"" + refresh + "\", \"token_expiry\": " + juce::String (expiry) + "}";
}

/** Writes a token file by hand, as an earlier run, an older version or another program might have left it. */
inline void writeTokenFile (const juce::File& file, const juce::String& json, mode_t mode = 0600)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (json));
    ::chmod (file.getFullPathName().toRawUTF8(), mode);
}

//==============================================================================
/** Points the given origins at the fake server for its lifetime; back to their built-in ones after. */
class PointedOrigins
{
public:
    PointedOrigins (std::initializer_list<qvkit::QvServiceOrigin*> origins, const std::string& origin)
        : pointed (origins)
    {
        for (auto* o : pointed)
            EXPECT_TRUE (o->set (origin));
    }

    ~PointedOrigins()
    {
        for (auto* o : pointed)
            o->reset();
    }

    PointedOrigins (const PointedOrigins&) = delete;
    PointedOrigins& operator= (const PointedOrigins&) = delete;

private:
    const std::vector<qvkit::QvServiceOrigin*> pointed;
};

/**
    A temporary HOME, the fake server with the provider's origins (`Origins`, a PointedOrigins
    made from the server's origin) pointed at it, and a provider made after HOME moved (its
    constructor reads the token file). Tear-down runs the message loop until no work of the
    provider is left, and a little longer for results posted without it, so that none outlives
    its test.
*/
template <typename Provider, typename Origins>
class ProviderTest : public ::testing::Test
{
protected:
    zarquin::test::TemporaryHome home;
    FakeHttpServer server;
    Origins origins { server.origin() };
    std::shared_ptr<Provider> providerUnderTest = std::make_shared<Provider> ("client-id", "client-secret");

    void TearDown() override
    {
        EXPECT_TRUE (zarquin::test::pumpMessagesUntil ([this] { return providerUnderTest.use_count() == 1; }, 20000));
        zarquin::test::pumpMessagesFor (20);
    }
};

/**
    A provider fixture (`Fixture`, a ProviderTest) whose provider has a local cache in a folder of
    the temporary HOME, its sync reports logged, and is signed in.
*/
template <typename Fixture>
class CacheTest : public Fixture
{
protected:
    std::shared_ptr<qvkit::QvLocalStorageProvider> cache = std::make_shared<qvkit::QvLocalStorageProvider> ("");
    std::shared_ptr<SyncLog> sync = std::make_shared<SyncLog>();
    juce::File cacheFolder { this->home.makeFolder ("cache").string() };

    void SetUp() override
    {
        cache->setBaseDirectory (cacheFolder);
        this->providerUnderTest->setCacheProvider (cache);
        this->providerUnderTest->onSyncStatusChanged = [log = sync] (SyncStatus status, const juce::String& text) { log->add (status, text); };
        this->signIn();
    }

    void TearDown() override
    {
        Fixture::TearDown();
        this->providerUnderTest->onSyncStatusChanged = nullptr;
    }

    /** The cached copy's bytes; empty when there is none. */
    std::string cached (const std::string& path) const
    {
        juce::MemoryBlock data;
        cacheFolder.getChildFile (path).loadFileAsData (data);
        return bytesOf (data);
    }
};

} // namespace cloud_test
