/*
 * Checks the Drive provider against a fake HTTP server: which requests it sends, in what order and
 * with what content, and what its callbacks report for good, faulty and oversized replies. A
 * typical test signs in, sets the server's routes, starts an operation and pumps messages until
 * the callback has run, then reads the request log. Paths are resolved one component at a time
 * from root, each reply supplying the id that the next request needs, so the routes and the
 * expected log follow that chain. Refused input must leave the log empty.
 */
#include "DriveTestSupport.h"

#include "qvkit/cloud/QvLocalStorageProvider.h"

using namespace drive_test;
using zarquin::test::FakeHttpRequest;

namespace
{
    juce::var parseJson (const std::string& textToParse)
    {
        // The length is passed and the bytes are read as UTF-8, because juce::String's plain char
        // constructor expects ASCII and the names used below include other characters.
        return juce::JSON::parse (juce::String::fromUTF8 (textToParse.data(), static_cast<int> (textToParse.size())));
    }

    // Checks the multipart body byte for byte against its boundary and returns the metadata part.
    juce::var checkMultipart (const FakeHttpRequest& request, const std::string& content)
    {
        const std::string prefix = "multipart/related; boundary=";
        const auto contentType = request.header ("Content-Type");
        // rfind with position 0 can match only at the start, so this is a starts-with test.
        EXPECT_EQ (contentType.rfind (prefix, 0), 0u) << contentType;
        const auto boundary = contentType.substr (prefix.size());
        const std::string boundaryStart = "---qvkit-boundary-";
        EXPECT_EQ (boundary.rfind (boundaryStart, 0), 0u);
        const auto digits = boundary.substr (boundaryStart.size());
        // One to sixteen lowercase hex digits, the width of a 64-bit number without leading zeros.
        EXPECT_TRUE (! digits.empty() && digits.size() <= 16 && digits.find_first_not_of ("0123456789abcdef") == std::string::npos) << digits;

        const auto head = "--" + boundary + "\r\nContent-Type: application/json; charset=UTF-8\r\n\r\n";
        const auto middle = "\r\n--" + boundary + "\r\nContent-Type: application/octet-stream\r\n\r\n";
        const auto tail = "\r\n--" + boundary + "--\r\n";
        const auto metadataEnd = request.body.find (middle);
        EXPECT_NE (metadataEnd, std::string::npos);

        // EXPECT records the failure and carries on, so the function has to leave here before npos
        // is used as a length.
        if (metadataEnd == std::string::npos)
            return {};

        const auto metadata = request.body.substr (head.size(), metadataEnd - head.size());
        // Rebuilding the whole body from the extracted metadata makes a missing line break, an
        // extra byte or altered content fail.
        EXPECT_EQ (request.body, head + metadata + middle + content + tail);
        return parseJson (metadata);
    }

    void expectAuthorisedLast (const FakeHttpRequest& request, const char* token)
    {
        EXPECT_EQ (request.header ("Authorization"), std::string ("Bearer ") + token);

        // headerIndex is negative for an absent header, so a request without Content-Type skips
        // the order check.
        if (request.headerIndex ("Content-Type") >= 0)
        {
            EXPECT_LT (request.headerIndex ("Content-Type"), request.headerIndex ("Authorization"));
        }
    }
}

//==============================================================================
TEST_F (DriveTest, UploadIntoAnEmptyDriveLooksUpAndCreatesEachFolderThenUploadsTheFile)
{
    signIn();
    // The two folder creation replies are used in order, so "a" becomes folderA and "b" becomes
    // folderB. That gives six requests: look up a, create it, look up b in folderA, create it,
    // look up c.syx in folderB, upload.
    server.setRoutes ({ lookUpRoute ("root", "a", true, { filesReply ({}) }),
                        lookUpRoute ("folderA", "b", true, { filesReply ({}) }),
                        lookUpRoute ("folderB", "c.syx", false, { filesReply ({}) }),
                        { "POST", "/drive/v3/files", {}, { idReply ("folderA"), idReply ("folderB") } },
                        { "POST", "/upload/drive/v3/files", {}, { idReply ("fileC") } } });

    ActionResult result;
    drive->uploadFile ("a/b/c.syx", block (binaryContent()), collect (result));
    ASSERT_TRUE (waitFor (result));
    EXPECT_TRUE (result.ok);
    EXPECT_EQ (result.message, "File uploaded successfully");

    const auto log = server.requests();
    // Stops the test here on a wrong count, since the checks below index the log up to 5.
    ASSERT_EQ (log.size(), 6u);

    const struct { const char* method; const char* path; } expected[] = {
        { "GET", "/drive/v3/files" }, { "POST", "/drive/v3/files" }, { "GET", "/drive/v3/files" },
        { "POST", "/drive/v3/files" }, { "GET", "/drive/v3/files" }, { "POST", "/upload/drive/v3/files" }
    };

    for (std::size_t i = 0; i < log.size(); ++i)
    {
        EXPECT_EQ (log[i].method, expected[i].method) << i;
        EXPECT_EQ (log[i].path, expected[i].path) << i;
        expectAuthorisedLast (log[i], accessToken);
    }

    EXPECT_EQ (log[0].parameter ("q"), lookUpQuery ("root", "a", true));
    EXPECT_EQ (log[0].parameter ("fields"), "files(id)");
    EXPECT_EQ (log[2].parameter ("q"), lookUpQuery ("folderA", "b", true));
    EXPECT_EQ (log[4].parameter ("q"), lookUpQuery ("folderB", "c.syx", false));

    // Positions of the two folder creations in the log, each with the parent id it must carry. The
    // second parent is the id returned by the first creation.
    const std::pair<std::size_t, const char*> creations[] = { { 1, "root" }, { 3, "folderA" } };

    for (const auto& [index, parent] : creations)
    {
        EXPECT_EQ (log[index].header ("Content-Type"), "application/json");
        const auto body = parseJson (log[index].body);
        EXPECT_EQ (body["name"].toString(), index == 1 ? "a" : "b");
        EXPECT_EQ (body["mimeType"].toString(), juce::String (folderMime));
        // Ends the test if parents is not an array, before its first element is read.
        ASSERT_NE (body["parents"].getArray(), nullptr);
        EXPECT_EQ (body["parents"][0].toString(), parent);
    }

    EXPECT_EQ (log[5].parameter ("uploadType"), "multipart");
    const auto metadata = checkMultipart (log[5], binaryContent());
    EXPECT_EQ (metadata["name"].toString(), "c.syx");
    EXPECT_EQ (metadata["parents"][0].toString(), "folderB");
}

TEST_F (DriveTest, UploadingAgainReplacesTheContentOfTheExistingFile)
{
    signIn();
    // Each look-up finds an id, so no folder is created, and the id found for the file turns the
    // upload into a PATCH on it.
    server.setRoutes ({ lookUpRoute ("root", "a", true, { filesReply ({ "folderA" }) }),
                        lookUpRoute ("folderA", "b", true, { filesReply ({ "folderB" }) }),
                        lookUpRoute ("folderB", "c.syx", false, { filesReply ({ "fileC" }) }),
                        { "PATCH", "/upload/drive/v3/files/fileC", {}, { idReply ("fileC") } } });

    ActionResult result;
    // This entry point must resolve the folders a and b from the path just as uploadFile does.
    drive->uploadFileToFolder ("a/b/c.syx", block (binaryContent()), "path", collect (result));
    ASSERT_TRUE (waitFor (result));
    EXPECT_TRUE (result.ok);
    EXPECT_EQ (result.message, "File updated successfully");

    const auto log = server.requests();
    ASSERT_EQ (log.size(), 4u);

    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ (log[i].method, "GET");

    EXPECT_EQ (log[3].method, "PATCH");
    // A media upload sends the bare content without a metadata part, so the file's name and parent
    // stay as they are.
    EXPECT_EQ (log[3].parameter ("uploadType"), "media");
    EXPECT_EQ (log[3].header ("Content-Type"), "application/octet-stream");
    EXPECT_EQ (log[3].body, binaryContent());
    expectAuthorisedLast (log[3], accessToken);
}

TEST_F (DriveTest, AFileAtTheTopGoesToRootWithoutAFolderLookUp)
{
    signIn();
    server.setRoutes ({ lookUpRoute ("root", "c.syx", false, { filesReply ({}) }),
                        { "POST", "/upload/drive/v3/files", {}, { idReply ("fileC") } } });

    // The leading slash must be dropped, not taken as a folder with an empty name, which would add
    // a look-up. Clearing the log each round keeps the file look-up at index 0.
    for (const auto* path : { "c.syx", "/c.syx" })
    {
        server.clearRequests();
        ActionResult result;
        drive->uploadFile (path, block ("F0 F7"), collect (result));
        ASSERT_TRUE (waitFor (result));
        EXPECT_TRUE (result.ok) << path;

        const auto log = server.requests();
        ASSERT_EQ (log.size(), 2u) << path;
        EXPECT_EQ (log[0].parameter ("q"), lookUpQuery ("root", "c.syx", false));
        EXPECT_EQ (checkMultipart (log[1], "F0 F7")["parents"][0].toString(), "root");
    }
}

TEST_F (DriveTest, DownloadWalksTheListingsFolderByFolderAndFetchesTheFileById)
{
    signIn();
    const auto entry = [] (const char* id, const char* name, bool folder)
    {
        return std::string ("{\"id\": \"") + id + "\", \"name\": \"" + name + "\", \"mimeType\": \""
             + (folder ? folderMime : std::string ("application/octet-stream")) + "\"}";
    };

    // A file and a folder of one name: the folder continues the walk, the file ends it.
    server.setRoutes ({ listingRoute ("root", { FakeHttpResponse::json (200, "{\"files\": [" + entry ("fileA", "a", false) + ", "
                                                                         + entry ("folderA", "a", true) + ", "
                                                                         + entry ("folderO", "only", true) + "]}") }),
                        listingRoute ("folderA", { FakeHttpResponse::json (200, "{\"files\": [" + entry ("folderC", "c.syx", true) + ", "
                                                                            + entry ("fileC", "c.syx", false) + "]}") }),
                        { "GET", "/drive/v3/files/fileC", { { "alt", "media" } }, { FakeHttpResponse::bytes (200, binaryContent()) } } });

    // Both names are listed twice. For "a" the walk must take folderA although fileA comes first,
    // and for "c.syx" it must take fileC although folderC comes first.
    DownloadResult result;
    drive->downloadFile ("a/c.syx", collect (result));
    ASSERT_TRUE (waitFor (result));
    EXPECT_TRUE (result.ok) << result.message;
    EXPECT_EQ (result.data, binaryContent());
    EXPECT_EQ (result.message, "");

    const auto log = server.requests();
    ASSERT_EQ (log.size(), 3u);
    EXPECT_EQ (log[0].parameter ("q"), "'root' in parents and trashed=false");
    EXPECT_EQ (log[0].parameter ("fields"), "files(id,name,mimeType,modifiedTime,size)");
    EXPECT_EQ (log[1].parameter ("q"), "'folderA' in parents and trashed=false");
    EXPECT_EQ (log[2].path, "/drive/v3/files/fileC");
    expectAuthorisedLast (log[2], accessToken);

    // A last component that names only a folder is not found.
    DownloadResult folderOnly;
    drive->downloadFile ("only", collect (folderOnly));
    ASSERT_TRUE (waitFor (folderOnly));
    EXPECT_FALSE (folderOnly.ok);
    EXPECT_EQ (folderOnly.message, "File or folder not found: only");
    EXPECT_TRUE (folderOnly.data.empty());
}

TEST_F (DriveTest, ADownloadThatFailsDeliversNoContent)
{
    signIn();
    // The four ways to fail are an error status, no reply at all, a body cut off after 5 bytes,
    // and a body over the limit. For the last, a 1 MiB block is repeated once more than the limit
    // has whole MiB, so a limit of 8 MiB would give 9 repeats, without holding the full body in
    // one string.
    const struct { FakeHttpResponse reply; const char* message; } cases[] = {
        { FakeHttpResponse::json (403, "{\"error\": {\"code\": 403}}"), "Download failed. Status: 403" },
        { FakeHttpResponse::dropped(), "Failed to create download stream." },
        { [] { auto r = FakeHttpResponse::bytes (200, binaryContent()); r.truncateAt = 5; return r; }(), "Download interrupted." },
        { [] { auto r = FakeHttpResponse::bytes (200, std::string (1 << 20, 'x'));
               r.repeat = static_cast<int> (QvGoogleDriveProvider::maximumDownloadBytes >> 20) + 1; return r; }(), "Download too large." },
    };

    for (const auto& c : cases)
    {
        server.setRoutes ({ { "GET", "/drive/v3/files/file1", {}, { c.reply } } });
        DownloadResult result;
        drive->downloadFileById ("file1", collect (result));
        // The oversized reply has to be transferred up to the limit first, hence the timeout of 30
        // seconds.
        ASSERT_TRUE (waitFor (result, 1, 30000));
        EXPECT_FALSE (result.ok) << c.message;
        EXPECT_EQ (result.message, c.message);
        // Bytes received before the failure must not be handed on as content.
        EXPECT_TRUE (result.data.empty());
    }
}

TEST_F (DriveTest, ListFilesReadsEachEntryAndListsRootForAnEmptyFolderId)
{
    signIn();
    // The bare 7 is not an object and must be skipped, which leaves two files out of three
    // entries. The folder has no size and reads as 0, while the file's size arrives as a string
    // and must become a number.
    server.setRoutes ({ listingRoute ("root", { FakeHttpResponse::json (200, R"({"files": [
        {"id": "f1", "name": "folder", "mimeType": "application/vnd.google-apps.folder"},
        7,
        {"id": "x2", "name": "bank.syx", "mimeType": "application/octet-stream",
         "modifiedTime": "2024-03-05T10:20:30.250Z", "size": "17405"}]})") }) });

    struct { int calls = 0; bool ok = false; juce::Array<qvkit::QvCloudStorageProvider::FileInfo> files; } result;
    drive->listFiles ("", [&result] (bool ok, juce::Array<qvkit::QvCloudStorageProvider::FileInfo> files, juce::String)
    {
        ++result.calls;
        result.ok = ok;
        result.files = files;
    });
    ASSERT_TRUE (waitFor (result));
    ASSERT_TRUE (result.ok);
    ASSERT_EQ (result.files.size(), 2);

    EXPECT_EQ (result.files[0].id, "f1");
    EXPECT_TRUE (result.files[0].isFolder);
    EXPECT_EQ (result.files[0].size, 0);

    EXPECT_EQ (result.files[1].name, "bank.syx");
    EXPECT_FALSE (result.files[1].isFolder);
    EXPECT_EQ (result.files[1].size, 17405);
    // 2024-03-05 is day 19787 after 1970-01-01.
    EXPECT_EQ (result.files[1].modifiedTime.toMilliseconds(), ((19787LL * 24 + 10) * 60 + 20) * 60000 + 30250);
}

TEST_F (DriveTest, DeleteSucceedsOnlyOnASuccessStatusWithAnEmptyReply)
{
    signIn();
    // The failure text is the reply's body if it has one, otherwise the status, and a connection
    // error when no reply came.
    const struct { FakeHttpResponse reply; bool ok; const char* message; } cases[] = {
        { FakeHttpResponse::bytes (204, ""), true, "File deleted." },
        { FakeHttpResponse::json (404, "{\"error\": \"notFound\"}"), false, "Delete failed: {\"error\": \"notFound\"}" },
        { FakeHttpResponse::bytes (503, ""), false, "Delete failed: HTTP status 503" },
        { FakeHttpResponse::dropped(), false, "Delete failed: Failed to connect to server." },
    };

    for (const auto& c : cases)
    {
        // Setting the routes again replaces the previous reply for the same address.
        server.setRoutes ({ { "DELETE", "/drive/v3/files/file1", {}, { c.reply } } });
        ActionResult result;
        drive->deleteFile ("file1", collect (result));
        ASSERT_TRUE (waitFor (result));
        EXPECT_EQ (result.ok, c.ok) << c.message;
        EXPECT_EQ (result.message, c.message);
    }
}

TEST_F (DriveTest, AFailedLookUpCreatesNothing)
{
    signIn();
    // None of these may be read as "not there", because that answer leads to a creation and Drive
    // allows several items of one name in a folder. The 503 carries a well-formed empty listing,
    // so the status has to be checked before the body. The last one is a listing whose entry has
    // no id, which is not an empty result either.
    const FakeHttpResponse faults[] = {
        FakeHttpResponse::json (500, "{\"error\": \"backendError\"}"),
        FakeHttpResponse::json (429, "{\"error\": \"rateLimitExceeded\"}"),
        FakeHttpResponse::json (503, "{\"files\": []}"),
        FakeHttpResponse::dropped(),
        FakeHttpResponse::json (200, "<html>not a listing</html>"),
        FakeHttpResponse::json (200, "{\"files\": [{\"name\": \"no id\"}]}"),
    };

    for (const auto& fault : faults)
    {
        // A fault on the folder look-up...
        server.setRoutes ({ lookUpRoute ("root", "a", true, { fault }),
                            { "POST", "/drive/v3/files", {}, { idReply ("folderA") } } });
        server.clearRequests();
        ActionResult folder;
        drive->uploadFile ("a/c.syx", block ("x"), collect (folder));
        ASSERT_TRUE (waitFor (folder));
        EXPECT_FALSE (folder.ok);
        EXPECT_EQ (folder.message, "Failed to create folder path: API connection failed while checking for folder.");
        // The creation route is set and would have answered, so a single request shows that
        // neither a creation nor a retry followed the fault.
        EXPECT_EQ (server.requests().size(), 1u);

        // ...and on the file look-up.
        server.setRoutes ({ lookUpRoute ("root", "c.syx", false, { fault }),
                            { "POST", "/upload/drive/v3/files", {}, { idReply ("fileC") } } });
        server.clearRequests();
        ActionResult file;
        drive->uploadFile ("c.syx", block ("x"), collect (file));
        ASSERT_TRUE (waitFor (file));
        EXPECT_FALSE (file.ok);
        EXPECT_EQ (file.message, "API connection failed while checking for existing file.");
        EXPECT_EQ (server.requests().size(), 1u);
    }
}

TEST_F (DriveTest, AFailedCreationReportsTheServiceText)
{
    signIn();
    // The folder creation fails by its status. The file upload is answered with 200 but without an
    // id, and that must count as a failure too.
    server.setRoutes ({ lookUpRoute ("root", "a", true, { filesReply ({}) }),
                        { "POST", "/drive/v3/files", {}, { FakeHttpResponse::json (403, "{\"error\": \"forbidden\"}") } },
                        lookUpRoute ("root", "c.syx", false, { filesReply ({}) }),
                        { "POST", "/upload/drive/v3/files", {}, { FakeHttpResponse::json (200, "{\"kind\": \"drive#file\"}") } } });

    ActionResult folder;
    drive->uploadFile ("a/c.syx", block ("x"), collect (folder));
    ASSERT_TRUE (waitFor (folder));
    EXPECT_EQ (folder.message, "Failed to create folder path: Failed to create folder: {\"error\": \"forbidden\"}");

    ActionResult file;
    drive->uploadFile ("c.syx", block ("x"), collect (file));
    ASSERT_TRUE (waitFor (file));
    EXPECT_FALSE (file.ok);
    EXPECT_EQ (file.message, "Upload failed: {\"kind\": \"drive#file\"}");
}

TEST_F (DriveTest, HostileNamesAreEscapedForTheQueryAndRoundTrip)
{
    signIn();
    // Quote, backslash, ampersand, plus, non-ASCII, and the URL's own separators.
    const std::string name = "it's a \\ & + \xc3\xbc #1 %41 ?=;";
    // In Drive's query language a quote and a backslash inside a string each need a backslash in
    // front. The other characters matter only to the URL encoding, which the server has undone by
    // the time the parameter is compared.
    const std::string quotedName = "it\\'s a \\\\ & + \xc3\xbc #1 %41 ?=;";
    // In JSON only the backslash needs escaping here, so the apostrophe stays as it is, unlike in
    // the query form.
    const auto jsonName = std::string ("it's a \\\\ & + \xc3\xbc #1 %41 ?=;");

    server.setRoutes ({ lookUpRoute ("root", quotedName, true, { filesReply ({}) }),
                        { "POST", "/drive/v3/files", {}, { idReply ("folderH") } },
                        listingRoute ("root", { FakeHttpResponse::json (200, "{\"files\": [{\"id\": \"folderH\", \"name\": \"" + jsonName
                                                                              + "\", \"mimeType\": \"" + folderMime + "\"}]}") }),
                        listingRoute ("folderH", { FakeHttpResponse::json (200, "{\"files\": [{\"id\": \"fileH\", \"name\": \"" + jsonName
                                                                               + "\", \"mimeType\": \"text/plain\"}]}") }),
                        { "GET", "/drive/v3/files/fileH", {}, { FakeHttpResponse::bytes (200, binaryContent()) } } });

    const auto juceName = juce::String::fromUTF8 (name.data(), static_cast<int> (name.size()));
    ActionResult created;
    drive->createFolder (juceName, "", collect (created));
    ASSERT_TRUE (waitFor (created));
    EXPECT_TRUE (created.ok) << created.message;

    auto log = server.requests();
    ASSERT_EQ (log.size(), 2u);
    EXPECT_EQ (log[0].parameter ("q"), lookUpQuery ("root", quotedName, true));
    // The path must end where the query begins, so the name's own "#" and "?" have not split the
    // address.
    EXPECT_EQ (log[0].path, "/drive/v3/files");
    EXPECT_EQ (parseJson (log[1].body)["name"].toString(), juceName);

    server.clearRequests();
    DownloadResult downloaded;
    // Folder and file share the name, so it is matched in two listings. The three requests are the
    // listing of root, the listing of folderH and the fetch of fileH.
    drive->downloadFile (juceName + "/" + juceName, collect (downloaded));
    ASSERT_TRUE (waitFor (downloaded));
    EXPECT_TRUE (downloaded.ok) << downloaded.message;
    EXPECT_EQ (downloaded.data, binaryContent());
    EXPECT_EQ (server.requests().size(), 3u);
}

TEST_F (DriveTest, CreateFolderTakesTheWholeNameAsOneFolder)
{
    signIn();
    server.setRoutes ({ lookUpRoute ("parent1", "x/y", true, { filesReply ({}) }),
                        { "POST", "/drive/v3/files", {}, { idReply ("folderXY") } } });

    ActionResult result;
    // Unlike the path given to uploadFile, the name is not split at "/", because a Drive name may
    // contain one. One look-up and one creation therefore carry "x/y" whole.
    drive->createFolder ("x/y", "parent1", collect (result));
    ASSERT_TRUE (waitFor (result));
    EXPECT_TRUE (result.ok);
    EXPECT_EQ (result.message, "");

    const auto log = server.requests();
    ASSERT_EQ (log.size(), 2u);
    EXPECT_EQ (parseJson (log[1].body)["name"].toString(), "x/y");
    EXPECT_EQ (parseJson (log[1].body)["parents"][0].toString(), "parent1");
}

TEST_F (DriveTest, HostileIdsAndPathsAreRefusedBeforeAnyRequest)
{
    signIn();
    // Put into an address unchecked, these would alter it: ".." climbs, "?" starts a query, "#"
    // cuts the rest off and an empty id addresses the whole collection. "id%2F" shows that a
    // ready-made escape is refused as well.
    const char* const ids[] = { "", "../x", "a/b", "id?alt=media", "id#x", "a b", "\xc3\xbc", "id%2F", "..", };

    for (const auto* id : ids)
    {
        ActionResult deleted;
        drive->deleteFile (id, collect (deleted));
        DownloadResult downloaded;
        drive->downloadFileById (id, collect (downloaded));
        ASSERT_TRUE (waitFor (deleted) && waitFor (downloaded));
        EXPECT_EQ (deleted.message, "Invalid file id.") << id;
        EXPECT_EQ (downloaded.message, "Invalid file id.") << id;
        EXPECT_FALSE (deleted.ok || downloaded.ok);
    }

    ActionResult tooLong;
    // The letters themselves are allowed, so this id is refused for its length alone.
    drive->deleteFile (juce::String::repeatedString ("a", 257), collect (tooLong));
    ASSERT_TRUE (waitFor (tooLong));
    EXPECT_EQ (tooLong.message, "Invalid file id.");

    // With a cache, the path must be one the cache may hold.
    auto cache = std::make_shared<qvkit::QvLocalStorageProvider> ("");
    cache->setBaseDirectory (juce::File (home.makeFolder ("cache").string()));
    drive->setCacheProvider (cache);

    for (const auto* path : { "../outside.syx", "a/../../outside.syx", "/etc/passwd", "~/x", "a\\b" })
    {
        ActionResult uploaded;
        drive->uploadFile (path, block ("x"), collect (uploaded));
        DownloadResult downloaded;
        drive->downloadFile (path, collect (downloaded));
        // No messages are pumped before this check: with a cache set, a refused path is answered
        // before the call returns.
        EXPECT_EQ (uploaded.calls, 1) << path;
        EXPECT_EQ (downloaded.calls, 1) << path;
        EXPECT_EQ (uploaded.message, std::string ("Invalid path: ") + path);
        EXPECT_EQ (downloaded.message, std::string ("Invalid path: ") + path);
    }

    // Gives a wrongly started request time to reach the server before the log is checked.
    zarquin::test::pumpMessagesFor (200);
    EXPECT_TRUE (server.requests().empty());
}

TEST_F (DriveTest, AnIdFromAReplyIsCheckedBeforeItGoesIntoAnAddress)
{
    signIn();
    // The look-up claims that the file exists under an id with path steps in it. Used as it is,
    // that id would redirect the PATCH, so the update must stop after the look-up, the one request
    // logged.
    server.setRoutes ({ lookUpRoute ("root", "c.syx", false, { filesReply ({ "../../evil" }) }) });

    ActionResult result;
    drive->uploadFile ("c.syx", block ("x"), collect (result));
    ASSERT_TRUE (waitFor (result));
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "Update failed: Invalid file id.");
    EXPECT_EQ (server.requests().size(), 1u);
}

TEST_F (DriveTest, AnEmptyPathIsAnInvalidFilePath)
{
    signIn();

    // Each of these has no usable component left once it is split at "/" and blank parts are
    // dropped.
    for (const auto* path : { "", "/", "//", " / " })
    {
        DownloadResult result;
        drive->downloadFile (path, collect (result));
        // Without a cache even an immediate refusal comes through the message loop, so the
        // callback never runs inside the call.
        EXPECT_EQ (result.calls, 0) << "answered before the call returned";
        ASSERT_TRUE (waitFor (result));
        EXPECT_EQ (result.message, "Invalid file path");
    }

    EXPECT_TRUE (server.requests().empty());
}

TEST_F (DriveTest, AListingLongerThanTheLimitFails)
{
    signIn();
    // A block of spaces repeated until it passes the reply limit. The message checked below tells
    // the size failure apart from a parse failure.
    auto huge = FakeHttpResponse::json (200, std::string (1 << 20, ' '));
    huge.repeat = static_cast<int> (QvGoogleDriveProvider::maximumReplyBytes >> 20) + 1;
    server.setRoutes ({ listingRoute ("root", { huge }) });

    // ok starts as true, so the check for false passes only if the callback has set it.
    struct { int calls = 0; bool ok = true; std::string message; } result;
    drive->listFiles ("root", [&result] (bool ok, juce::Array<qvkit::QvCloudStorageProvider::FileInfo> files, juce::String message)
    {
        ++result.calls;
        // Folds two rules into one flag: the call must not succeed, and it must not deliver
        // entries along with the error.
        result.ok = ok || ! files.isEmpty();
        result.message = text (message);
    });
    ASSERT_TRUE (waitFor (result, 1, 30000));
    EXPECT_FALSE (result.ok);
    EXPECT_EQ (result.message, "API request to list files failed: Reply from server too large.");
}

TEST_F (DriveTest, BlockingUploadChecksEveryStatus)
{
    // No valid token: false at once, no request.
    EXPECT_FALSE (drive->uploadFileSync ("a/c.syx", block ("x")));
    EXPECT_TRUE (server.requests().empty());

    signIn();
    // The file look-up has two replies, first nothing and then fileC, so the first upload creates
    // the file with POST and the second updates it with PATCH.
    server.setRoutes ({ lookUpRoute ("root", "a", true, { filesReply ({}) }),
                        { "POST", "/drive/v3/files", {}, { idReply ("folderA") } },
                        lookUpRoute ("folderA", "c.syx", false, { filesReply ({}), filesReply ({ "fileC" }) }),
                        { "POST", "/upload/drive/v3/files", {}, { idReply ("fileC") } },
                        { "PATCH", "/upload/drive/v3/files/fileC", {}, { FakeHttpResponse::json (500, "{}") } } });

    // The blocking call returns its result directly, so the log can be read without pumping
    // messages.
    EXPECT_TRUE (drive->uploadFileSync ("a/c.syx", block (binaryContent())));
    auto log = server.requests();
    ASSERT_EQ (log.size(), 4u);
    EXPECT_EQ (log[1].method, "POST");
    EXPECT_EQ (checkMultipart (log[3], binaryContent())["parents"][0].toString(), "folderA");

    // The second time the file exists, and its update fails with 500.
    server.clearRequests();
    EXPECT_FALSE (drive->uploadFileSync ("a/c.syx", block (binaryContent())));
    log = server.requests();
    // The look-up for "a" still answers empty, so the folder is created again in this round: GET,
    // POST, GET, then the PATCH that fails.
    ASSERT_EQ (log.size(), 4u);
    EXPECT_EQ (log[3].method, "PATCH");

    // A failed folder look-up ends the upload.
    server.setRoutes ({ lookUpRoute ("root", "a", true, { FakeHttpResponse::json (503, "{}") }) });
    server.clearRequests();
    EXPECT_FALSE (drive->uploadFileSync ("a/c.syx", block ("x")));
    EXPECT_EQ (server.requests().size(), 1u);
}

TEST_F (DriveTest, WorkInFlightKeepsTheProviderAliveAndAnUnownedProviderCannotStartAny)
{
    signIn();
    auto slow = filesReply ({});
    // The delay keeps the request running while the test lets go of the provider.
    slow.delayMs = 300;
    server.setRoutes ({ listingRoute ("root", { slow }) });

    auto provider = std::make_shared<QvGoogleDriveProvider> ("client-id", "client-secret");
    std::weak_ptr<QvGoogleDriveProvider> watch = provider;
    struct { int calls = 0; bool ok = false; } result;
    provider->listFiles ("root", [&result] (bool ok, juce::Array<qvkit::QvCloudStorageProvider::FileInfo>, juce::String)
    {
        ++result.calls;
        result.ok = ok;
    });
    // Drops the test's only owning reference. The weak pointer stays valid because the running
    // work holds a reference of its own.
    provider.reset();
    EXPECT_FALSE (watch.expired());

    ASSERT_TRUE (waitFor (result));
    EXPECT_TRUE (result.ok);
    // That reference may be released a little after the callback has run, so the test waits for it
    // instead of checking once.
    EXPECT_TRUE (zarquin::test::pumpMessagesUntil ([&watch] { return watch.expired(); }));

    QvGoogleDriveProvider unowned ("client-id", "client-secret");
    // An object on the stack has no shared_ptr for the work to share, so asking for one throws
    // before anything is started. A null callback is enough here, as it is never reached.
    EXPECT_THROW (unowned.listFiles ("root", nullptr), std::bad_weak_ptr);
}
