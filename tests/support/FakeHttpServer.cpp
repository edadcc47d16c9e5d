/*
 * Runs a Python HTTP server as a child process and talks to it through files in a temporary
 * folder. setRoutes() writes the answers as JSON to routes.json, the child announces its port in a
 * port file, and requests come back through requests.log, which parseLog() turns into
 * FakeHttpRequest values. The constructor writes a route table before starting the child and
 * returns only when the port is known; the destructor ends the child and reaps it.
 */
#include "FakeHttpServer.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

// POSIX leaves this declaration to the program; it is passed to posix_spawnp so that the child
// inherits the environment.
extern char** environ;

namespace zarquin::test
{

namespace
{
    // Quotes a string for JSON. Bytes from 0x80 up pass through unchanged, so the text must be
    // UTF-8 for the result to be valid JSON.
    std::string jsonText (const std::string& text)
    {
        std::string out = "\"";

        for (const auto c : text)
        {
            const auto byte = static_cast<unsigned char> (c);

            if (c == '"' || c == '\\')
            {
                out += '\\';
                out += c;
            }
            else if (byte < 0x20)
            {
                char escaped[8];
                std::snprintf (escaped, sizeof (escaped), "\\u%04x", byte);
                out += escaped;
            }
            else
            {
                out += c;
            }
        }

        return out + "\"";
    }

    // Response bodies may hold arbitrary bytes, which a JSON string cannot carry directly, so they
    // travel as two hex digits per byte.
    std::string hexText (const std::string& bytes)
    {
        static const char* const digits = "0123456789abcdef";
        std::string out;
        out.reserve (bytes.size() * 2);

        for (const auto c : bytes)
        {
            const auto byte = static_cast<unsigned char> (c);
            out += digits[byte >> 4];
            out += digits[byte & 15];
        }

        return out;
    }

    std::string pairsJson (const TextPairs& pairs)
    {
        std::string out = "[";

        for (std::size_t i = 0; i < pairs.size(); ++i)
            out += (i > 0 ? ", [" : "[") + jsonText (pairs[i].first) + ", " + jsonText (pairs[i].second) + "]";

        return out + "]";
    }

    // Gives an empty string when the file cannot be opened, so a log that does not exist yet reads
    // as no requests.
    std::string readFile (const std::filesystem::path& path)
    {
        std::ifstream in (path, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    bool equalsIgnoringCase (const std::string& a, const std::string& b)
    {
        // The casts matter because std::tower-style character functions such as std::tolower are
        // undefined for negative char values.
        return a.size() == b.size()
            && std::equal (a.begin(), a.end(), b.begin(), [] (char x, char y)
                           { return std::tolower (static_cast<unsigned char> (x)) == std::tolower (static_cast<unsigned char> (y)); });
    }

    FakeHttpResponse withContentType (int status, std::string body, const char* contentType)
    {
        FakeHttpResponse response;
        response.status = status;
        response.body = std::move (body);
        response.headers = { { "Content-Type", contentType } };
        return response;
    }

    // Reads the fields of the request log; stops at a record that is not complete yet.
    std::vector<FakeHttpRequest> parseLog (const std::string& log)
    {
        // A field is a line with a tag and one or two byte counts, then that many bytes, then one
        // closing byte. For "param 1 2", a newline and "qab", a is "q" and b is "ab". Because
        // lengths rather than separators mark the values, a body may contain newlines.
        std::vector<FakeHttpRequest> requests;
        FakeHttpRequest current;
        std::size_t position = 0;

        while (position < log.size())
        {
            const auto lineEnd = log.find ('\n', position);

            if (lineEnd == std::string::npos)
                break;

            std::istringstream line (log.substr (position, lineEnd - position));
            std::string tag;
            std::size_t first = 0, second = 0;
            line >> tag >> first;
            // Without a second count, second stays 0, so the length sum below also holds for
            // fields with a single value.
            const bool isPair = static_cast<bool> (line >> second);
            position = lineEnd + 1;

            // The extra 1 is the closing byte. A field still being written ends the parse here,
            // and a later call reads the log again from the start.
            if (position + first + second + 1 > log.size())
                break;

            const auto a = log.substr (position, first);
            const auto b = log.substr (position + first, second);
            position += first + second + 1;

            if (tag == "method")
                current.method = a;
            else if (tag == "path")
                current.path = a;
            else if (tag == "query")
                current.query = a;
            else if (tag == "body")
                current.body = a;
            else if (tag == "time")
                current.receivedMs = std::strtod (a.c_str(), nullptr);
            else if (tag == "param" && isPair)
                current.parameters.emplace_back (a, b);
            else if (tag == "header" && isPair)
                current.headers.emplace_back (a, b);
            else if (tag == "end")
            {
                // Only the end tag hands a request over, so one whose last fields are not logged
                // yet is left out.
                requests.push_back (std::move (current));
                current = {};
            }
        }

        return requests;
    }
}

FakeHttpResponse FakeHttpResponse::json (int status, std::string body)
{
    return withContentType (status, std::move (body), "application/json");
}

FakeHttpResponse FakeHttpResponse::bytes (int status, std::string body)
{
    return withContentType (status, std::move (body), "application/octet-stream");
}

FakeHttpResponse FakeHttpResponse::dropped()
{
    FakeHttpResponse response;
    response.drop = true;
    return response;
}

// Returns the first match. An absent parameter and one with an empty value both give an empty
// string.
std::string FakeHttpRequest::parameter (const std::string& name) const
{
    for (const auto& [key, value] : parameters)
        if (key == name)
            return value;

    return {};
}

std::string FakeHttpRequest::header (const std::string& name) const
{
    const auto index = headerIndex (name);
    return index < 0 ? std::string() : headers[static_cast<std::size_t> (index)].second;
}

// Compares names without regard to case, as HTTP requires, and gives the first match or -1. Unlike
// header(), this tells an absent header from an empty one.
int FakeHttpRequest::headerIndex (const std::string& name) const
{
    for (std::size_t i = 0; i < headers.size(); ++i)
        if (equalsIgnoringCase (headers[i].first, name))
            return static_cast<int> (i);

    return -1;
}

FakeHttpServer::FakeHttpServer()
{
    // Comes before the spawn, so that the child finds a route table from its first moment.
    setRoutes ({});

    const auto script = std::string (ZARQUIN_FAKE_HTTP_SERVER_SCRIPT);
    const auto folderText = folder.path().string();
    const auto parent = std::to_string (getpid());
    const auto output = (folder.path() / "server-output.txt").string();
    std::vector<std::string> arguments { "python3", script, "--folder", folderText, "--parent-pid", parent };
    // Holds pointers into the strings of arguments, which must therefore stay unchanged and alive
    // until the spawn call. The list ends with a null pointer, as exec requires.
    std::vector<char*> argv;

    for (auto& argument : arguments)
        argv.push_back (argument.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Standard output goes to a file and standard error follows it there, so that the child's own
    // messages can be quoted in the exception if startup fails.
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
    const auto spawned = posix_spawnp (&process, "python3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);

    // posix_spawnp returns the error number directly instead of setting errno.
    if (spawned != 0)
    {
        process = -1;
        throw std::runtime_error ("cannot start python3 for the fake server");
    }

    const auto portFile = folder.path() / "port";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (20);

    while (! std::filesystem::exists (portFile))
    {
        int status = 0;
        // With WNOHANG, waitpid returns 0 while the child runs and its process id once it has
        // ended, which also reaps it. A child that fails early is thus noticed without waiting out
        // the 20 seconds.
        const bool exited = waitpid (process, &status, WNOHANG) == process;

        if (exited || std::chrono::steady_clock::now() > deadline)
        {
            // A constructor that throws gets no destructor call, so a child that is still running
            // has to be killed and reaped here.
            if (! exited)
            {
                kill (process, SIGKILL);
                waitpid (process, &status, 0);
            }

            const auto message = "the fake server did not start: " + readFile (output);
            process = -1;
            throw std::runtime_error (message);
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    port = std::stoi (readFile (portFile));
}

FakeHttpServer::~FakeHttpServer()
{
    // The guard matters because kill() with -1 would signal every process the user may signal.
    if (process > 0)
    {
        kill (process, SIGTERM);
        int status = 0;
        bool ended = false;

        // Allows about two seconds, 200 rounds of 10 ms, for an orderly exit before SIGKILL.
        // Either way waitpid collects the child, so no zombie remains.
        for (int i = 0; i < 200 && ! ended; ++i)
        {
            ended = waitpid (process, &status, WNOHANG) == process;

            if (! ended)
                std::this_thread::sleep_for (std::chrono::milliseconds (10));
        }

        if (! ended)
        {
            kill (process, SIGKILL);
            waitpid (process, &status, 0);
        }
    }
}

std::string FakeHttpServer::origin() const
{
    return "http://127.0.0.1:" + std::to_string (port);
}

// Replaces the whole table rather than adding to it; an empty vector leaves a table without
// routes.
void FakeHttpServer::setRoutes (const std::vector<FakeHttpRoute>& routes)
{
    std::string json = "{\"routes\": [";

    for (std::size_t i = 0; i < routes.size(); ++i)
    {
        const auto& route = routes[i];
        json += i > 0 ? ",\n" : "\n";
        json += "{\"method\": " + jsonText (route.method) + ", \"path\": " + jsonText (route.path)
              + ", \"queryContains\": " + pairsJson (route.queryContains) + ", \"responses\": [";

        for (std::size_t j = 0; j < route.responses.size(); ++j)
        {
            const auto& response = route.responses[j];
            json += (j > 0 ? ", " : "") + std::string ("{\"status\": ") + std::to_string (response.status)
                  + ", \"headers\": " + pairsJson (response.headers)
                  + ", \"bodyHex\": \"" + hexText (response.body) + "\""
                  + ", \"repeat\": " + std::to_string (response.repeat)
                  + ", \"drop\": " + (response.drop ? "true" : "false")
                  + ", \"truncateAt\": " + std::to_string (response.truncateAt)
                  + ", \"delayMs\": " + std::to_string (response.delayMs) + "}";
        }

        json += "]}";
    }

    json += "\n]}\n";

    // Written beside the table and renamed over it, so that the server never reads half a table.
    const auto temporary = folder.path() / ("routes-" + std::to_string (++routeVersion) + ".json");
    {
        // The block closes the file before the rename, so the buffered text has been written out
        // when the new name appears.
        std::ofstream out (temporary, std::ios::binary | std::ios::trunc);
        out << json;
    }
    std::filesystem::rename (temporary, folder.path() / "routes.json");
}

std::vector<FakeHttpRequest> FakeHttpServer::allRequests() const
{
    return parseLog (readFile (folder.path() / "requests.log"));
}

std::vector<FakeHttpRequest> FakeHttpServer::requests() const
{
    auto all = allRequests();
    // Drops the requests that clearRequests() has already counted; the minimum keeps the erase
    // within the vector if the log holds fewer.
    all.erase (all.begin(), all.begin() + static_cast<std::ptrdiff_t> (std::min (requestsCleared, all.size())));
    return all;
}

void FakeHttpServer::clearRequests()
{
    // Leaves the log untouched and only remembers how many complete requests it holds. With three
    // logged, requests() starts at the fourth while allRequests() still returns the first three
    // too.
    requestsCleared = allRequests().size();
}

} // namespace zarquin::test
