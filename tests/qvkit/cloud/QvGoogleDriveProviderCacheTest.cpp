/*
 * Runs the Drive provider with a local cache in front of it against a fake HTTP server. An upload
 * is stored in the cache and answered at once, then a background worker sends it to the server and
 * reports its progress as sync statuses. A download delivers the cached copy first, then compares
 * it with the cloud listing and delivers again if the cloud copy is newer. The tests pump the
 * message loop until the expected reports or callbacks arrive, then check their order together
 * with the server's request log.
 */
#include "DriveTestSupport.h"

using namespace drive_test;

namespace
{
    std::string numberedPath (int number)
    {
        std::string path = "p";
        path += std::to_string (number);
        path += ".syx";
        return path;
    }

    // The names of the files that multipart uploads created, in the order the server received them.
    std::vector<std::string> uploadedNames (const std::vector<zarquin::test::FakeHttpRequest>& log)
    {
        std::vector<std::string> names;

        for (const auto& request : log)
            if (request.method == "POST" && request.path == "/upload/drive/v3/files")
            {
                // The metadata is the first JSON object in the body. Cutting at the first closing
                // brace works because it holds no nested object and the test names contain no
                // braces. Failed attempts are counted too, since the log records requests, not
                // outcomes.
                const auto start = request.body.find ("{");
                const auto end = request.body.find ("}", start);
                names.push_back (text (juce::JSON::parse (juce::String (request.body.substr (start, end - start + 1)))["name"].toString()));
            }

        return names;
    }
}

using DriveCacheTest = CacheTest<DriveTest>;

TEST_F (DriveCacheTest, TenPathsInARowAllReachTheServerOneAfterAnother)
{
    // Look-ups find nothing each time, so every path is created with POST and shows up in
    // uploadedNames; a PATCH would not.
    server.setRoutes ({ { "GET", "/drive/v3/files", {}, { filesReply ({}) } },
                        { "POST", "/upload/drive/v3/files", {}, { idReply ("created") } } });

    for (int i = 0; i < 10; ++i)
    {
        const auto path = numberedPath (i);
        ActionResult result;
        drive->uploadFile (path, block (binaryContent() + path), collect (result));
        ASSERT_EQ (result.calls, 1) << "the cache answers before the call returns";
        EXPECT_TRUE (result.ok);
        EXPECT_EQ (result.message, "");
        EXPECT_EQ (cached (path), binaryContent() + path);
    }

    ASSERT_TRUE (zarquin::test::pumpMessagesUntil ([this] { return sync->count (SyncStatus::Synced) == 10; }, 30000));
    // Leaves time for a stray late report, which would upset the check of the last two reports
    // below.
    zarquin::test::pumpMessagesFor (100);

    std::vector<std::string> expectedNames;

    for (int i = 0; i < 10; ++i)
    {
        const auto path = numberedPath (i);
        expectedNames.push_back (path);
        const auto uploading = sync->indexOf (SyncStatus::Syncing, "Uploading " + path);
        const auto synced = sync->indexOf (SyncStatus::Synced, "Synced: " + path);
        EXPECT_GE (uploading, 0) << path;
        EXPECT_GT (synced, uploading) << path;

        // One upload at a time: the next one starts only after this one is done.
        if (i < 9)
        {
            // indexOf gives positions in the order of reporting, so a smaller index means an
            // earlier report.
            EXPECT_LT (synced, sync->indexOf (SyncStatus::Syncing, "Uploading " + numberedPath (i + 1))) << path;
        }
    }

    EXPECT_EQ (uploadedNames (server.requests()), expectedNames);
    EXPECT_EQ (sync->count (SyncStatus::Error), 0);
    EXPECT_GE (sync->count (SyncStatus::Idle), 1);

    // The worker reports Idle when its last pass has started its upload, before that upload's result.
    const auto reports = sync->copy();
    ASSERT_GE (reports.size(), 2u);
    EXPECT_EQ (reports[reports.size() - 2].status, SyncStatus::Idle);
    EXPECT_EQ (reports[reports.size() - 2].text, "");
    EXPECT_EQ (reports.back().text, "Synced: p9.syx");
}

TEST_F (DriveCacheTest, AFailedUploadStaysPendingAndIsTriedAgainAtTheNextSync)
{
    // The POST replies are used in order: the first attempt gets the 500 and the later ones
    // succeed.
    server.setRoutes ({ { "GET", "/drive/v3/files", {}, { filesReply ({}) } },
                        { "POST", "/upload/drive/v3/files", {}, { FakeHttpResponse::json (500, "{\"error\": \"backendError\"}"),
                                                                  idReply ("created") } } });

    // The callback may be null; the outcome is followed through the sync reports instead.
    drive->uploadFile ("first.syx", block ("one"), nullptr);
    ASSERT_TRUE (zarquin::test::pumpMessagesUntil ([this] { return sync->count (SyncStatus::Error) == 1; }));
    EXPECT_GE (sync->indexOf (SyncStatus::Error, "Sync Error: Upload failed: {\"error\": \"backendError\"}"), 0);

    // Queuing a second path starts another pass, which takes the pending first.syx before
    // second.syx. With the failed attempt that makes three POSTs: first, first, second.
    drive->uploadFile ("second.syx", block ("two"), nullptr);
    ASSERT_TRUE (zarquin::test::pumpMessagesUntil ([this] { return sync->count (SyncStatus::Synced) == 2; }));

    EXPECT_EQ (uploadedNames (server.requests()), (std::vector<std::string> { "first.syx", "first.syx", "second.syx" }));
    EXPECT_LT (sync->indexOf (SyncStatus::Synced, "Synced: first.syx"), sync->indexOf (SyncStatus::Synced, "Synced: second.syx"));
}

TEST_F (DriveCacheTest, AQueuedPathWhoseCachedCopyIsGoneReportsACacheError)
{
    // Queued directly, without uploadFile, so nothing was ever put in the cache for this path. The
    // worker must report the error, go on to Idle and send no request.
    drive->queueBackgroundSync ("missing.syx");
    ASSERT_TRUE (zarquin::test::pumpMessagesUntil ([this] { return sync->count (SyncStatus::Idle) == 1; }));

    const auto reports = sync->copy();
    ASSERT_EQ (reports.size(), 3u);
    EXPECT_EQ (reports[0].text, "Uploading missing.syx");
    EXPECT_EQ (reports[1].status, SyncStatus::Error);
    EXPECT_EQ (reports[1].text, "Sync Error: Could not read from cache for upload.");
    EXPECT_EQ (reports[2].status, SyncStatus::Idle);
    EXPECT_TRUE (server.requests().empty());
}

TEST_F (DriveCacheTest, ANewerCloudCopyIsDeliveredAfterTheCachedOneAndReplacesIt)
{
    ASSERT_TRUE (cacheFolder.getChildFile ("a/c.syx").getParentDirectory().createDirectory());
    ASSERT_TRUE (cacheFolder.getChildFile ("a/c.syx").replaceWithText ("old"));
    // juce::Time counts months from 0, so this is 1 January 2020, older than the listing's
    // modifiedTime of 2024 for c.syx. That difference is what triggers the fetch.
    cacheFolder.getChildFile ("a/c.syx").setLastModificationTime (juce::Time (2020, 0, 1, 0, 0));

    const auto entry = [] (const char* id, const char* name, const char* mime, const char* time)
    {
        return FakeHttpResponse::json (200, std::string ("{\"files\": [{\"id\": \"") + id + "\", \"name\": \"" + name
                                            + "\", \"mimeType\": \"" + mime + "\", \"modifiedTime\": \"" + time + "\"}]}");
    };

    server.setRoutes ({ listingRoute ("root", { entry ("folderA", "a", folderMime.c_str(), "2021-01-01T00:00:00.000Z") }),
                        listingRoute ("folderA", { entry ("fileC", "c.syx", "application/octet-stream", "2024-01-01T00:00:00.000Z") }),
                        { "GET", "/drive/v3/files/fileC", {}, { FakeHttpResponse::bytes (200, binaryContent()) } } });

    DownloadResult result;
    std::vector<std::string> deliveries;
    drive->downloadFile ("a/c.syx", [&] (bool ok, juce::MemoryBlock data, juce::String message)
    {
        // The result counts the calls, while deliveries keeps each content, so that the order of
        // old and new can be checked.
        collect (result) (ok, data, message);
        deliveries.push_back (bytesOf (data));
    });
    ASSERT_EQ (result.calls, 1) << "the cached copy comes before the call returns";
    ASSERT_TRUE (waitFor (result, 2));
    EXPECT_EQ (deliveries, (std::vector<std::string> { "old", binaryContent() }));
    EXPECT_TRUE (result.ok);
    EXPECT_EQ (cached ("a/c.syx"), binaryContent());

    // Now the cached copy is the newer one: it alone is delivered.
    server.clearRequests();
    // The copy was just written to the cache, so its file time is later than 2024. Only the
    // listings of root and folderA are requested, and the content is not fetched again.
    DownloadResult again;
    drive->downloadFile ("a/c.syx", collect (again));
    zarquin::test::pumpMessagesUntil ([this] { return server.requests().size() >= 2; });
    // Allows time for an unwanted third request or second delivery to show up before the counts
    // are checked.
    zarquin::test::pumpMessagesFor (300);
    EXPECT_EQ (again.calls, 1);
    EXPECT_EQ (again.data, binaryContent());
    EXPECT_EQ (server.requests().size(), 2u);
}

TEST_F (DriveCacheTest, AMissThatTheCloudDoesNotKnowEitherFails)
{
    server.setRoutes ({ listingRoute ("root", { filesReply ({}) }) });

    DownloadResult result;
    drive->downloadFile ("nowhere.syx", collect (result));
    ASSERT_TRUE (waitFor (result));
    // Waits a little longer, so that a second callback would be noticed.
    zarquin::test::pumpMessagesFor (100);
    EXPECT_EQ (result.calls, 1);
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "File not in cache and could not check cloud.");
}

TEST_F (DriveCacheTest, AFailedCloudFetchLeavesTheCacheAlone)
{
    // The listing succeeds and names the file, so the failure comes only from the content request.
    server.setRoutes ({ listingRoute ("root", { FakeHttpResponse::json (200, "{\"files\": [{\"id\": \"fileC\", \"name\": \"c.syx\", "
                                                                              "\"mimeType\": \"text/plain\", \"modifiedTime\": \"2024-01-01T00:00:00Z\"}]}") }),
                        { "GET", "/drive/v3/files/fileC", {}, { FakeHttpResponse::json (403, "{\"error\": \"forbidden\"}") } } });

    DownloadResult result;
    drive->downloadFile ("c.syx", collect (result));
    ASSERT_TRUE (waitFor (result));
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "Download failed. Status: 403");
    // The body of the 403 reply must not be stored as if it were the file.
    EXPECT_FALSE (cacheFolder.getChildFile ("c.syx").exists());
}
