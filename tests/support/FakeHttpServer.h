#pragma once

#include "TemporaryFolder.h"

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

namespace zarquin::test
{

using TextPairs = std::vector<std::pair<std::string, std::string>>;

/** One scripted reply. */
struct FakeHttpResponse
{
    int status = 200;
    /** Bytes of the body; sent `repeat` times in a row (a long reply without a long script). */
    std::string body;
    TextPairs headers;
    int repeat = 1;
    /** Closes the connection without any reply. */
    bool drop = false;
    /** When not negative: announces the whole length, sends this many body bytes and closes the
        connection 300 ms later. */
    long truncateAt = -1;
    int delayMs = 0;

    static FakeHttpResponse json (int status, std::string body);
    static FakeHttpResponse bytes (int status, std::string body);
    static FakeHttpResponse dropped();
};

/** Answers the requests whose method and path are these and whose every listed query parameter
    (decoded) contains its text; its responses are served in turn, the last one again and again. */
struct FakeHttpRoute
{
    std::string method;
    std::string path;
    TextPairs queryContains;
    std::vector<FakeHttpResponse> responses;
};

/** One request as the server received it. */
struct FakeHttpRequest
{
    std::string method;
    /** The path and the query as sent (still escaped). */
    std::string path, query;
    /** Query parameters decoded, in order. */
    TextPairs parameters;
    /** Headers in the order received. */
    TextPairs headers;
    std::string body;
    /** When the request had arrived whole, in milliseconds on the monotonic clock. */
    double receivedMs = 0.0;

    /** The first parameter of that name, or an empty text. */
    std::string parameter (const std::string& name) const;
    /** The first header of that name (any case), or an empty text. */
    std::string header (const std::string& name) const;
    /** Position of the header in the order received, or -1. */
    int headerIndex (const std::string& name) const;
};

/**
    A scripted HTTP server on 127.0.0.1 (tests/support/fake_http_server.py) on a free port, for
    the network tests: set its routes, point the code under test at origin(), read back what it
    sent. The server process is started by the constructor (which throws when it does not come
    up) and ended by the destructor, also when a test fails; it also ends by itself when the test
    process goes. Use from one thread.
*/
class FakeHttpServer
{
public:
    FakeHttpServer();
    ~FakeHttpServer();

    FakeHttpServer (const FakeHttpServer&) = delete;
    FakeHttpServer& operator= (const FakeHttpServer&) = delete;

    /** "http://127.0.0.1:PORT". */
    std::string origin() const;

    /** Replaces the whole route table; the turns of every route start again. */
    void setRoutes (const std::vector<FakeHttpRoute>& routes);

    /** Every request received since the start or since the last clearRequests. */
    std::vector<FakeHttpRequest> requests() const;
    void clearRequests();

private:
    std::vector<FakeHttpRequest> allRequests() const;

    TemporaryFolder folder { "fake-http-" };
    pid_t process = -1;
    int port = 0;
    std::size_t requestsCleared = 0;
    int routeVersion = 0;
};

} // namespace zarquin::test
