/*
 * These tests cover the OneDrive provider with a folder on disk as a cache in front of it. An
 * upload is answered from the cache at once and sent to the server in the background, with
 * progress and errors recorded by sync. A download delivers the cached copy first, asks the server
 * for the item's description, and fetches the content only if the cloud copy is newer. Each test
 * sets the server's routes, makes its calls, pumps messages until the background work shows, then
 * compares the request log, the cache folder and the recorded statuses.
 */
#include "OneDriveTestSupport.h"

using namespace onedrive_test;

class OneDriveCacheTest : public CacheTest<OneDriveTest>
{
protected:
    /** A cached copy last written at 10:00:00 on 1 May 2024 (file times keep whole seconds). */
    void cacheCopy (const std::string& path, const std::string& content)
    {
        const auto file = cacheFolder.getChildFile (path);
        // A failed ASSERT only leaves this helper, not the test that called it, and it compiles
        // only because the helper returns void.
        ASSERT_TRUE (file.getParentDirectory().createDirectory());
        ASSERT_TRUE (file.replaceWithData (content.data(), content.size()));
        // The time is set last because writing the content would replace it. juce::Time counts
        // months from 0, so 4 is May, and the final false means UTC, to match the "Z" times in the
        // server's replies.
        ASSERT_TRUE (file.setLastModificationTime (juce::Time (2024, 4, 1, 10, 0, 0, 0, false)));
    }
};

TEST_F (OneDriveCacheTest, AnUploadLandsInTheCacheAtOnceAndReachesOneDriveInTheBackground)
{
    server.setRoutes ({ { "PUT", contentPath ("banks/a.syx"), {}, { FakeHttpResponse::json (201, "{}") } },
                        { "PUT", contentPath ("banks/b.syx"), {}, { FakeHttpResponse::json (201, "{}") } } });

    ActionResult first, second;
    oneDrive->uploadFile ("banks/a.syx", block (binaryContent()), collect (first));
    // The extra "b" makes the two bodies differ, so the request log shows which upload came first.
    oneDrive->uploadFile ("banks/b.syx", block (binaryContent() + "b"), collect (second));
    ASSERT_EQ (first.calls, 1) << "the cache answers before the call returns";
    EXPECT_TRUE (first.ok && second.ok);
    EXPECT_EQ (cached ("banks/a.syx"), binaryContent());

    ASSERT_TRUE (zarquin::test::pumpMessagesUntil ([this] { return sync->count (SyncStatus::Synced) == 2; }));
    EXPECT_GE (sync->indexOf (SyncStatus::Syncing, "Uploading banks/a.syx"), 0);
    // The first file is finished before the second one starts: background uploads run one at a
    // time, in the order of the calls.
    EXPECT_LT (sync->indexOf (SyncStatus::Synced, "Synced: banks/a.syx"), sync->indexOf (SyncStatus::Syncing, "Uploading banks/b.syx"));
    EXPECT_GE (sync->count (SyncStatus::Idle), 1);

    const auto log = server.requests();
    ASSERT_EQ (log.size(), 2u);
    EXPECT_EQ (log[0].path, contentPath ("banks/a.syx"));
    EXPECT_EQ (log[0].body, binaryContent());
    EXPECT_EQ (log[1].body, binaryContent() + "b");

    // A path OneDrive would refuse is refused before the cache takes it.
    ActionResult refused;
    oneDrive->uploadFile ("banks/./c.syx", block ("x"), collect (refused));
    EXPECT_EQ (refused.calls, 1);
    EXPECT_EQ (refused.message, "Invalid path: banks/./c.syx");
    // A cache that merely dropped the "." piece would have written banks/c.syx, so that is the
    // file looked for.
    EXPECT_FALSE (cacheFolder.getChildFile ("banks/c.syx").exists());
}

TEST_F (OneDriveCacheTest, ARefusedBackgroundUploadReportsASyncError)
{
    server.setRoutes ({ { "PUT", contentPath ("a.syx"), {}, { FakeHttpResponse::json (507, "{\"error\": \"quotaLimitReached\"}") } } });

    // With no callback, the sync status is the only place where this failure can show.
    oneDrive->uploadFile ("a.syx", block ("x"), nullptr);
    ASSERT_TRUE (zarquin::test::pumpMessagesUntil ([this] { return sync->count (SyncStatus::Error) == 1; }));
    // The text is "Sync Error: " followed by the same message an upload without a cache gives its
    // caller.
    EXPECT_GE (sync->indexOf (SyncStatus::Error, "Sync Error: Upload failed for file: a.syx. Status: 507, Response: {\r\n"
                                                 "  \"error\": \"quotaLimitReached\"\r\n}"), 0);
}

TEST_F (OneDriveCacheTest, ANewerCloudCopyIsDeliveredAfterTheCachedOneAndStoredFirst)
{
    cacheCopy ("a/c.syx", "old");

    // Half a second after the cached copy: newer, which a reader of three-digit fractions only would miss.
    server.setRoutes ({ { "GET", itemPath ("a/c.syx"), {}, { itemReply ("c.syx", address ("/download/c"), "2024-05-01T10:00:00.53Z") } },
                        { "GET", "/download/c", {}, { FakeHttpResponse::bytes (200, binaryContent()) } } });

    // Keeps the content of every delivery in order, so the test can tell "old, then new" from any
    // other sequence.
    std::vector<std::string> deliveries;
    DownloadResult result;
    oneDrive->downloadFile ("a/c.syx", [&] (bool ok, juce::MemoryBlock data, juce::String message)
    {
        // Builds a collector and calls it on the spot, so result counts the calls while the lambda
        // adds its own checks.
        collect (result) (ok, data, message);
        deliveries.push_back (bytesOf (data));

        // The cloud copy is in the cache before it is delivered.
        if (deliveries.size() == 2)
        {
            EXPECT_EQ (cached ("a/c.syx"), binaryContent());
        }
    });
    ASSERT_EQ (result.calls, 1) << "the cached copy comes before the call returns";
    ASSERT_TRUE (waitFor (result, 2));
    EXPECT_EQ (deliveries, (std::vector<std::string> { "old", binaryContent() }));

    // Now the cached copy is the newer one: it alone is delivered, and nothing is fetched.
    server.clearRequests();
    DownloadResult again;
    oneDrive->downloadFile ("a/c.syx", collect (again));
    ASSERT_TRUE (zarquin::test::pumpMessagesUntil ([this] { return ! server.requests().empty(); }));
    // The wait gives a wrong second request or delivery time to turn up; checking the counts
    // straight away could miss it.
    zarquin::test::pumpMessagesFor (300);
    EXPECT_EQ (again.calls, 1);
    EXPECT_EQ (again.data, binaryContent());
    // The single request is the one for the description, which the provider needs in order to
    // compare the times.
    EXPECT_EQ (server.requests().size(), 1u);
}

TEST_F (OneDriveCacheTest, ACloudCopyNoNewerThanTheCachedOneIsNotFetched)
{
    cacheCopy ("c.syx", "cached");
    // This time is 100 nanoseconds before the cached 10:00:00. The seven digits are a fraction of
    // a second: read as 9999999 milliseconds they would push the time to about 12:46 and make the
    // cloud copy look newer. The download route exists so that a wrong fetch would succeed and be
    // noticed.
    server.setRoutes ({ { "GET", itemPath ("c.syx"), {}, { itemReply ("c.syx", address ("/download/c"), "2024-05-01T09:59:59.9999999Z") } },
                        { "GET", "/download/c", {}, { FakeHttpResponse::bytes (200, "cloud") } } });

    DownloadResult result;
    oneDrive->downloadFile ("c.syx", collect (result));
    ASSERT_TRUE (zarquin::test::pumpMessagesUntil ([this] { return ! server.requests().empty(); }));
    zarquin::test::pumpMessagesFor (300);
    EXPECT_EQ (result.calls, 1);
    EXPECT_EQ (result.data, "cached");
    EXPECT_EQ (server.requests().size(), 1u);
}

TEST_F (OneDriveCacheTest, AForbiddenFetchLeavesTheCacheAsItWas)
{
    // The 2030 date makes the cloud copy of hit.syx newer than the cached one, which forces the
    // fetch that then gets a 403.
    server.setRoutes ({ { "GET", itemPath ("miss.syx"), {}, { itemReply ("miss.syx", address ("/download/x"), "2024-05-01T10:00:00Z") } },
                        { "GET", itemPath ("hit.syx"), {}, { itemReply ("hit.syx", address ("/download/x"), "2030-01-01T00:00:00Z") } },
                        { "GET", "/download/x", {}, { FakeHttpResponse::json (403, "{\"error\": \"forbidden\"}") } } });

    DownloadResult miss;
    oneDrive->downloadFile ("miss.syx", collect (miss));
    ASSERT_TRUE (waitFor (miss));
    EXPECT_FALSE (miss.ok);
    EXPECT_EQ (miss.message, "Failed to download file content.");
    // The body of the 403 reply must not be stored as if it were the file.
    EXPECT_FALSE (cacheFolder.getChildFile ("miss.syx").exists());

    // With a cached copy the caller has that, and the failed fetch adds nothing.
    cacheCopy ("hit.syx", "cached");
    DownloadResult hit;
    oneDrive->downloadFile ("hit.syx", collect (hit));
    // The log was not cleared, so the total is 4: a description and a content request for each of
    // the two files.
    ASSERT_TRUE (zarquin::test::pumpMessagesUntil ([this] { return server.requests().size() >= 4; }));
    zarquin::test::pumpMessagesFor (300);
    EXPECT_EQ (hit.calls, 1);
    EXPECT_EQ (hit.data, "cached");
    EXPECT_EQ (cached ("hit.syx"), "cached");
    // The time must stay as well: if the failed fetch moved it forward, the old content could
    // later pass for newer than the cloud copy.
    EXPECT_EQ (cacheFolder.getChildFile ("hit.syx").getLastModificationTime(), juce::Time (2024, 4, 1, 10, 0, 0, 0, false));
}

TEST_F (OneDriveCacheTest, AMissThatTheCloudDoesNotKnowEitherFails)
{
    server.setRoutes ({ { "GET", itemPath ("nowhere.syx"), {}, { FakeHttpResponse::json (404, "{}") } } });

    DownloadResult result;
    oneDrive->downloadFile ("nowhere.syx", collect (result));
    ASSERT_TRUE (waitFor (result));
    // Pumping on after the first answer would expose a second one.
    zarquin::test::pumpMessagesFor (100);
    EXPECT_EQ (result.calls, 1);
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "File not in cache and could not check cloud.");

    // A path the cache may not hold is refused before any request.
    server.clearRequests();
    DownloadResult refused;
    // The OneDrive path check lets a piece that starts with "~" through, as in "x:y/~z", but local
    // storage refuses a path that begins with one. With a cache in use, the stricter rule applies.
    oneDrive->downloadFile ("~/x.syx", collect (refused));
    ASSERT_TRUE (waitFor (refused));
    EXPECT_EQ (refused.message, "Invalid path: ~/x.syx");
    EXPECT_TRUE (server.requests().empty());
}
