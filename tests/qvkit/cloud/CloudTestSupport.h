#pragma once

#include "qvkit/cloud/QvCloudStorageProvider.h"
#include "support/FakeHttpServer.h"
#include "support/MessagePump.h"
#include "support/TemporaryHome.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <memory>
#include <string>
#include <vector>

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

} // namespace cloud_test
