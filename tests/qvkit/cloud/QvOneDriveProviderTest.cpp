/*
 * These tests cover the OneDrive provider without a cache. The first group calls its static checks
 * for item paths and download addresses directly; the rest run it against a fake server on this
 * machine. Most of those sign in, set the routes, make a call, pump messages until the callback
 * has run, and then read the server's log to see what was really sent. Apart from the blocking
 * upload, operations answer through the message loop after the call has returned, so each result
 * object must stay alive until its answer has been waited for.
 */
#include "OneDriveTestSupport.h"

using namespace onedrive_test;
using zarquin::test::FakeHttpRequest;

namespace
{
    // The calls field is what waitFor watches; a later test passes it a local struct with just
    // that count and a message.
    struct InfoResult
    {
        int calls = 0;
        bool ok = false;
        qvkit::QvCloudStorageProvider::FileInfo info;
    };

    // The callback keeps a reference, so the result must outlive the request. A description
    // arrives without any message text, which is why only ok and info are stored.
    QvOneDriveProvider::InfoCallback collectInfo (InfoResult& result)
    {
        return [&result] (bool ok, const qvkit::QvCloudStorageProvider::FileInfo& info)
        {
            ++result.calls;
            result.ok = ok;
            result.info = info;
        };
    }
}

//==============================================================================
TEST (QvOneDriveProviderPaths, EachPieceIsEscapedForAUrlPath)
{
    // Slashes stay as separators and each piece is escaped as UTF-8 bytes, so "\xc3\xbc" becomes
    // "%C3%BC". A percent sign that is already there is escaped again: "%2E%2E" becomes
    // "%252E%252E", which decodes to the literal text and not to "..". Pieces that merely contain
    // dots, such as "..." or "a..", are ordinary names.
    const struct { const char* path; const char* encoded; } cases[] = {
        { "my file/a#1.syx", "my%20file/a%231.syx" },
        { "a/b/c.syx", "a/b/c.syx" },
        { "it's (1)!*,$_-.syx", "it's%20(1)!*,$_-.syx" },
        { "\xc3\xbc\xe2\x82\xac.syx", "%C3%BC%E2%82%AC.syx" },
        { "a?b=c&d+e", "a%3Fb%3Dc%26d%2Be" },
        { "100%/%2E%2E", "100%25/%252E%252E" },
        { "x:y/~z", "x%3Ay/%7Ez" },
        { " a ", "%20a%20" },
        { ".../..a/a..", ".../..a/a.." },
    };

    for (const auto& c : cases)
    {
        // The paths hold bytes above 127, which JUCE's plain const char* constructor does not
        // accept as UTF-8.
        const auto path = juce::String::fromUTF8 (c.path);
        EXPECT_TRUE (QvOneDriveProvider::isAcceptablePath (path)) << c.path;
        EXPECT_EQ (QvOneDriveProvider::encodePath (path), c.encoded) << c.path;
    }
}

TEST (QvOneDriveProviderPaths, DotPiecesEmptyPiecesAndBackslashesAreRefused)
{
    // A slash at the start, at the end or doubled leaves an empty piece. A piece of nothing but
    // white space counts as empty too, so "a/ /b" is refused, while " a " in the accepted cases
    // keeps its spaces.
    for (const auto* path : { "", "/", "//x//y/", "/a", "a/", "a//b", " /a", "a/ /b", "\t", ".", "..", "a/./b", "a/../b",
                              "../me/drive", "a/..", "./a", "a\\b", "..\\x" })
    {
        EXPECT_FALSE (QvOneDriveProvider::isAcceptablePath (path)) << path;
        // A refused path encodes to nothing at all, so no partly escaped path can end up in a
        // request address.
        EXPECT_EQ (QvOneDriveProvider::encodePath (path), "") << path;
    }
}

TEST (QvOneDriveProviderPaths, ADownloadAddressIsHttpsOrTheGraphOriginItself)
{
    const struct { const char* address; bool acceptable; } cases[] = {
        { "https://public.example.net/download?sig=1", true },
        { "https://public.example.net", true },
        { "http://127.0.0.1:9/x", true },
        { "http://127.0.0.1:9", true },
        { "http://127.0.0.1:9?x", true },
        { "file:///etc/passwd", false },
        { "http://public.example.net/x", false },
        { "http://127.0.0.1:10/x", false },
        { "http://127.0.0.1:99/x", false },
        { "ftp://public.example.net/x", false },
        { "https://user@public.example.net/x", false },
        { "HTTPS://public.example.net/x", false },
        { "//public.example.net/x", false },
        { "", false },
    };

    // The origin is static and so shared by every provider in the process. The reset further down
    // brings back the real one, both for the last two checks and so that this value does not stay
    // behind.
    ASSERT_TRUE (QvOneDriveProvider::graphOrigin().set ("http://127.0.0.1:9"));

    for (const auto& c : cases)
        EXPECT_EQ (QvOneDriveProvider::isAcceptableDownloadAddress (c.address), c.acceptable) << c.address;

    // With the real, https origin no plain http address is fetched at all.
    QvOneDriveProvider::graphOrigin().reset();
    EXPECT_FALSE (QvOneDriveProvider::isAcceptableDownloadAddress ("http://127.0.0.1:9/x"));
    EXPECT_TRUE (QvOneDriveProvider::isAcceptableDownloadAddress ("https://graph.microsoft.com/x"));
}

//==============================================================================
TEST_F (OneDriveTest, AnUploadIsOnePutOfTheBytesToTheItemPath)
{
    signIn();
    // contentPath takes the path already escaped, while uploadFile is given the plain name. Left
    // as it is, the "#" would start a fragment and cut the address short.
    server.setRoutes ({ { "PUT", contentPath ("presets/my%20file%231.syx"), {}, { FakeHttpResponse::json (201, "{\"id\": \"item1\"}") } } });

    ActionResult result;
    oneDrive->uploadFile ("presets/my file#1.syx", block (binaryContent()), collect (result));
    // Nothing may be answered inside the call itself; the callback comes through the message loop.
    EXPECT_EQ (result.calls, 0);
    ASSERT_TRUE (waitFor (result));
    EXPECT_TRUE (result.ok);
    EXPECT_EQ (result.message, "Upload successful");

    const auto log = server.requests();
    // One request in all: the upload asks for no description before or after it.
    ASSERT_EQ (log.size(), 1u);
    EXPECT_EQ (log[0].method, "PUT");
    EXPECT_EQ (log[0].body, binaryContent());
    EXPECT_EQ (log[0].header ("Content-Type"), "application/octet-stream");
    EXPECT_EQ (log[0].header ("Authorization"), std::string ("Bearer ") + accessToken);
    // The order of the headers is fixed as well: Content-Type goes before Authorization.
    EXPECT_LT (log[0].headerIndex ("Content-Type"), log[0].headerIndex ("Authorization"));
}

TEST_F (OneDriveTest, ARefusedUploadReportsTheStatusAndTheServiceReply)
{
    signIn();
    server.setRoutes ({ { "PUT", contentPath ("a.syx"), {}, { FakeHttpResponse::json (403, "{\"error\": \"accessDenied\"}") } },
                        { "PUT", contentPath ("b.syx"), {}, { FakeHttpResponse::json (500, "") } },
                        { "PUT", contentPath ("c.syx"), {}, { FakeHttpResponse::dropped() } } });

    // The reply is written back in JUCE's multi-line JSON form, whose lines end in CR LF.
    const struct { const char* path; const char* message; } cases[] = {
        { "a.syx", "Upload failed for file: a.syx. Status: 403, Response: {\r\n  \"error\": \"accessDenied\"\r\n}" },
        { "b.syx", "Upload failed for file: b.syx. Status: 500, Response: null" },
        { "c.syx", "Upload failed for file: c.syx. Status: 0, Response: \"Network error: Stream creation failed.\"" },
    };

    // The response part is always JSON text: an empty body shows as null, and a connection that
    // was dropped gives status 0 with the error as a quoted string.
    for (const auto& c : cases)
    {
        ActionResult result;
        oneDrive->uploadFile (c.path, block ("x"), collect (result));
        ASSERT_TRUE (waitFor (result));
        EXPECT_FALSE (result.ok);
        EXPECT_EQ (result.message, c.message);
    }
}

TEST_F (OneDriveTest, HostilePathsAreRefusedBeforeAnyRequest)
{
    signIn();

    for (const auto* path : { "", "/", "//x//y/", "a/../../me/drive/items/1", "./a.syx", "a/ /b", "a\\..\\b" })
    {
        // The empty path has a message of its own; every other refused path is repeated in the
        // text.
        const std::string expected = *path == 0 ? "File path cannot be empty." : std::string ("Invalid path: ") + path;
        ActionResult uploaded;
        oneDrive->uploadFile (path, block ("x"), collect (uploaded));
        DownloadResult downloaded;
        oneDrive->downloadFile (path, collect (downloaded));
        InfoResult described;
        oneDrive->getItemMetadata (path, collectInfo (described));
        // The blocking form has no callback to carry a message, so it can only return false.
        EXPECT_FALSE (oneDrive->uploadFileSync (path, block ("x"))) << path;

        // All three must have answered before the pass ends, because their callbacks refer to
        // variables that go out of scope with it.
        ASSERT_TRUE (waitFor (uploaded) && waitFor (downloaded) && waitFor (described));
        EXPECT_EQ (uploaded.message, expected);
        EXPECT_EQ (downloaded.message, expected);
        EXPECT_FALSE (uploaded.ok || downloaded.ok || described.ok);
    }

    // Allows time for a stray request to arrive before the log is expected to be empty.
    zarquin::test::pumpMessagesFor (100);
    EXPECT_TRUE (server.requests().empty());

    // The text ends at a NUL: nothing after it reaches the address.
    server.setRoutes ({ { "PUT", contentPath ("a.syx"), {}, { FakeHttpResponse::json (200, "{}") } } });
    ActionResult result;
    // The length is given so that the std::string does not stop at the NUL: 5 characters for
    // "a.syx", 1 for the NUL and 8 for "/../../x" make 14.
    oneDrive->uploadFile (juce::String (std::string ("a.syx\0/../../x", 14)), block ("x"), collect (result));
    ASSERT_TRUE (waitFor (result));
    EXPECT_TRUE (result.ok);
    ASSERT_EQ (server.requests().size(), 1u);
    EXPECT_EQ (server.requests()[0].path, contentPath ("a.syx"));
}

TEST_F (OneDriveTest, ADownloadReadsTheDescriptionThenFetchesItsAddressWithoutTheToken)
{
    signIn();
    // The first reply describes the item and carries the address of its content; the second route
    // serves the content from that address.
    server.setRoutes ({ { "GET", itemPath ("a/c.syx"), {},
                          { itemReply ("c.syx", address ("/download/c1?sig=a%2Bb&x=1"), "2024-05-01T10:00:00.1234567Z") } },
                        { "GET", "/download/c1", {}, { FakeHttpResponse::bytes (200, binaryContent()) } } });

    DownloadResult result;
    oneDrive->downloadFile ("a/c.syx", collect (result));
    ASSERT_TRUE (waitFor (result));
    EXPECT_TRUE (result.ok) << result.message;
    EXPECT_EQ (result.data, binaryContent());
    EXPECT_EQ (result.message, "");

    const auto log = server.requests();
    ASSERT_EQ (log.size(), 2u);
    EXPECT_EQ (log[0].header ("Authorization"), std::string ("Bearer ") + accessToken);
    EXPECT_EQ (log[1].method, "GET");
    // The query must arrive exactly as given. Decoding "%2B" to "+", or escaping it again to
    // "%252B", would change the value of sig.
    EXPECT_EQ (log[1].query, "sig=a%2Bb&x=1");
    // An index of -1 means the header is absent: the access token goes with the description
    // request only.
    EXPECT_EQ (log[1].headerIndex ("Authorization"), -1);

    // Looks through every header value, in case the token was sent under another name.
    for (const auto& [name, value] : log[1].headers)
        EXPECT_EQ (value.find (accessToken), std::string::npos) << name;
}

TEST_F (OneDriveTest, ADownloadFailsWithoutContentForEachFault)
{
    signIn();
    auto huge = FakeHttpResponse::json (200, std::string (1 << 20, ' '));
    // Shifting right by 20 turns the limit into whole mebibytes, rounded down, so one block more
    // is over the limit whatever its exact value.
    huge.repeat = static_cast<int> (QvOneDriveProvider::maximumReplyBytes >> 20) + 1;
    // Describes a file whose content is said to be at the given address, so the cases below differ
    // only in that address.
    const auto at = [] (const char* address) { return itemReply ("x.syx", address, "2024-01-01T00:00:00Z"); };
    const auto stamp = "2024-01-01T00:00:00Z";

    // "cut" announces 1000 bytes but ends after 10, which must not pass for a complete file in
    // spite of its status 200. "nested" is a million opening brackets, which a parser that
    // recurses without a limit would follow until the stack ran out.
    server.setRoutes ({ { "GET", itemPath ("folder"), {}, { itemReply ("folder", "", stamp, true) } },
                        { "GET", itemPath ("passwd"), {}, { at ("file:///etc/passwd") } },
                        { "GET", itemPath ("plain"), {}, { at ("http://public.example.net/x") } },
                        { "GET", itemPath ("otherport"), {}, { at ("http://127.0.0.1:1/x") } },
                        { "GET", itemPath ("forbidden"), {}, { itemReply ("f", address ("/download/f"), stamp) } },
                        { "GET", "/download/f", {}, { FakeHttpResponse::json (403, "{\"error\": \"forbidden\"}") } },
                        { "GET", itemPath ("cut"), {}, { itemReply ("f", address ("/download/cut"), stamp) } },
                        { "GET", "/download/cut", {}, { [] { auto r = FakeHttpResponse::bytes (200, std::string (1000, 'x')); r.truncateAt = 10; return r; }() } },
                        { "GET", itemPath ("huge"), {}, { huge } },
                        { "GET", itemPath ("nested"), {}, { FakeHttpResponse::json (200, std::string (1 << 20, '[')) } },
                        { "GET", itemPath ("missing"), {}, { FakeHttpResponse::json (404, "{\"error\": {\"code\": \"itemNotFound\"}}") } } });

    // The last column shows how far each download gets: 0 is refused before any request, 1 stops
    // after the description, so an unacceptable address is never contacted, and 2 means the
    // content was asked for but could not be used.
    const struct { const char* path; const char* message; int requests; } cases[] = {
        { "", "File path cannot be empty.", 0 },
        { "folder", "Failed to download file content.", 1 },
        { "passwd", "Failed to download file content.", 1 },
        { "plain", "Failed to download file content.", 1 },
        { "otherport", "Failed to download file content.", 1 },
        { "forbidden", "Failed to download file content.", 2 },
        { "cut", "Failed to download file content.", 2 },
        { "huge", "File not found or metadata request failed.", 1 },
        { "nested", "File not found or metadata request failed.", 1 },
        { "missing", "File not found or metadata request failed.", 1 },
    };

    for (const auto& c : cases)
    {
        // Clears the log so that the count at the end of the pass belongs to this case alone.
        server.clearRequests();
        DownloadResult result;
        oneDrive->downloadFile (c.path, collect (result));
        // The longer limit leaves time for the huge reply to come in.
        ASSERT_TRUE (waitFor (result, 1, 30000));
        EXPECT_FALSE (result.ok) << c.path;
        EXPECT_EQ (result.data, "") << c.path;
        EXPECT_EQ (result.message, c.message) << c.path;
        EXPECT_EQ (static_cast<int> (server.requests().size()), c.requests) << c.path;
    }
}

TEST_F (OneDriveTest, ADescriptionReadsNameAddressTimeSizeAndFolder)
{
    signIn();
    server.setRoutes ({ { "GET", itemPath ("seven.syx"), {}, { itemReply ("seven.syx", "https://dl.example.net/7", "2024-05-01T10:00:00.1234567Z") } },
                        { "GET", itemPath ("two.syx"), {}, { itemReply ("two.syx", "https://dl.example.net/2", "2024-05-01T10:00:00.12Z") } },
                        { "GET", itemPath ("dir"), {}, { itemReply ("dir", "", "2024-05-01T10:00:00Z", true) } } });

    InfoResult seven, two, dir;
    // The three requests are started together, each with its own result, so the order in which
    // they finish does not matter.
    oneDrive->getItemMetadata ("seven.syx", collectInfo (seven));
    oneDrive->getItemMetadata ("two.syx", collectInfo (two));
    oneDrive->getItemMetadata ("dir", collectInfo (dir));
    ASSERT_TRUE (waitFor (seven) && waitFor (two) && waitFor (dir));

    ASSERT_TRUE (seven.ok && two.ok && dir.ok);
    EXPECT_EQ (seven.info.name, "seven.syx");
    // The id field holds the download address, not an identifier. A folder has no such address, so
    // its id is empty.
    EXPECT_EQ (seven.info.id, "https://dl.example.net/7");
    EXPECT_EQ (seven.info.mimeType, "");
    EXPECT_EQ (seven.info.size, 15);
    EXPECT_FALSE (seven.info.isFolder);
    // The fraction .1234567 becomes 123 milliseconds; digits after the third are dropped. Month 4
    // is May and the final false means UTC.
    EXPECT_EQ (seven.info.modifiedTime, juce::Time (2024, 4, 1, 10, 0, 0, 123, false));
    // A fraction of .12 is 120 milliseconds, so the first time is later by 3.
    EXPECT_GT (seven.info.modifiedTime, two.info.modifiedTime);
    EXPECT_TRUE (dir.info.isFolder);
    EXPECT_EQ (dir.info.id, "");
}

TEST_F (OneDriveTest, TheBlockingUploadIsOnePutThatChecksTheStatus)
{
    // No valid token: false at once, and no refresh is tried.
    EXPECT_FALSE (oneDrive->uploadFileSync ("a.syx", block ("x")));
    EXPECT_TRUE (server.requests().empty());

    signIn();
    // One route with three replies, used in turn by the three uploads below: 200 gives true, while
    // 409 and the dropped connection give false.
    server.setRoutes ({ { "PUT", contentPath ("a.syx"), {}, { FakeHttpResponse::json (200, "{}"), FakeHttpResponse::json (409, "{}"),
                                                               FakeHttpResponse::dropped() } } });

    EXPECT_TRUE (oneDrive->uploadFileSync ("a.syx", block (binaryContent())));
    EXPECT_FALSE (oneDrive->uploadFileSync ("a.syx", block ("x")));
    EXPECT_FALSE (oneDrive->uploadFileSync ("a.syx", block ("x")));

    const auto log = server.requests();
    // Three calls and three requests: a failed upload is not tried again.
    ASSERT_EQ (log.size(), 3u);
    EXPECT_EQ (log[0].method, "PUT");
    EXPECT_EQ (log[0].body, binaryContent());
    EXPECT_EQ (log[0].header ("Content-Type"), "application/octet-stream");
    EXPECT_EQ (log[0].header ("Authorization"), std::string ("Bearer ") + accessToken);
}

TEST_F (OneDriveTest, TheOperationsGraphDoesNotOfferHereAnswerNotImplementedLater)
{
    // No test token is set here: these answers depend neither on being signed in nor on the
    // server.
    ActionResult uploaded, deleted, created;
    DownloadResult downloaded;
    // listFiles passes its callback a file array as well, so the shared collectors do not fit and
    // this small struct takes their place.
    struct { int calls = 0; std::string message; } listed;

    oneDrive->listFiles ("root", [&listed] (bool, juce::Array<qvkit::QvCloudStorageProvider::FileInfo>, juce::String message)
    {
        ++listed.calls;
        listed.message = text (message);
    });
    oneDrive->uploadFileToFolder ("a.syx", block ("x"), "root", collect (uploaded));
    oneDrive->downloadFileById ("id", collect (downloaded));
    oneDrive->deleteFile ("id", collect (deleted));
    oneDrive->createFolder ("f", "root", collect (created));
    // A missing callback is accepted here too.
    oneDrive->deleteFile ("id", nullptr);

    // The sum is still 0, so none of them answered inside its call. The local provider gives the
    // same text for such operations, but at once.
    EXPECT_EQ (listed.calls + uploaded.calls + downloaded.calls + deleted.calls + created.calls, 0);
    ASSERT_TRUE (waitFor (listed) && waitFor (uploaded) && waitFor (downloaded) && waitFor (deleted) && waitFor (created));

    for (const auto& message : { listed.message, uploaded.message, downloaded.message, deleted.message, created.message })
        EXPECT_EQ (message, "Not implemented");

    EXPECT_FALSE (uploaded.ok || downloaded.ok || deleted.ok || created.ok);
    EXPECT_TRUE (server.requests().empty());
}

TEST_F (OneDriveTest, AProviderLetGoWhileARequestIsInFlightNeverCallsBack)
{
    signIn();
    auto slow = itemReply ("a.syx", "https://dl.example.net/a", "2024-01-01T00:00:00Z");
    // The delay keeps the request open long enough for the provider to be released in the
    // meantime.
    slow.delayMs = 300;
    server.setRoutes ({ { "GET", itemPath ("a.syx"), {}, { slow } } });

    // A provider of its own, not the fixture's, so that this pointer is the only lasting owner and
    // reset really lets go of it.
    auto provider = std::make_shared<QvOneDriveProvider> ("client-id", "client-secret");
    std::weak_ptr<QvOneDriveProvider> watch = provider;
    struct { int calls = 0; } result;
    provider->makeApiRequest (QvOneDriveProvider::graphOrigin().get() + juce::String (itemPath ("a.syx")), "GET", {}, {},
                              [&result] (bool, int, const juce::var&) { ++result.calls; });

    // The worker holds the provider only while it runs; its posted result finds it gone.
    ASSERT_TRUE (zarquin::test::pumpMessagesUntil ([this] { return ! server.requests().empty(); }));
    // Released only after the server has seen the request, so the worker is certain to be running
    // at this point.
    provider.reset();
    EXPECT_TRUE (zarquin::test::pumpMessagesUntil ([&watch] { return watch.expired(); }));
    // Longer than the 300 ms delay, so the posted result has had its turn in the message loop
    // before the count is checked.
    zarquin::test::pumpMessagesFor (500);
    EXPECT_EQ (result.calls, 0);

    // This provider lives on the stack with no shared_ptr owning it. A request needs shared
    // ownership to keep the provider alive for its worker, so the call throws instead of starting
    // one.
    QvOneDriveProvider unowned ("client-id", "client-secret");
    EXPECT_THROW (unowned.makeApiRequest ("https://graph.microsoft.com/v1.0/me", "GET", {}, {}, nullptr), std::bad_weak_ptr);
}
