/*
 * Writes two shell scripts that log how they were started, and reads that log back as argument
 * lists. Both scripts append to one file in the command folder. invocations() parses it afresh on
 * each call, and waitForInvocations() polls through invocations().
 */
#include "FakeBrowserOpener.h"

#include <chrono>
#include <sstream>
#include <thread>

namespace zarquin::test
{

namespace
{
    const char* const logName = "starts.log";

    // One record per start; the log name is the folder's own, so it needs no quoting.
    std::string loggingScript (const std::string& name, const std::filesystem::path& log)
    {
        // The quoted "$@" keeps an argument with spaces in one piece, and >> keeps the records of
        // earlier starts.
        return "#!/bin/sh\n"
               "{\n"
               "  printf 'begin %s\\n' '" + name + "'\n"
               "  for argument in \"$@\"; do printf 'arg %s\\n' \"$argument\"; done\n"
               "  printf 'end\\n'\n"
               "} >> '" + log.string() + "'\n";
    }
}

FakeBrowserOpener::FakeBrowserOpener()
{
    for (const auto* name : { "xdg-open", "test-opener" })
        commands.writeScript (name, loggingScript (name, commands.path() / logName));
}

std::vector<std::vector<std::string>> FakeBrowserOpener::invocations() const
{
    std::vector<std::vector<std::string>> starts;
    std::istringstream in (commands.readFile (logName));
    std::vector<std::string> current;
    bool open = false;

    for (std::string line; std::getline (in, line);)
    {
        if (line.rfind ("begin ", 0) == 0)
        {
            current = { line.substr (6) };
            open = true;
        }
        else if (line.rfind ("arg ", 0) == 0 && open)
        {
            current.push_back (line.substr (4));
        }
        else if (line == "end" && open)
        {
            // A start counts only once its end line is there, so a script still writing its record
            // is not reported with missing arguments.
            starts.push_back (current);
            open = false;
        }
    }

    return starts;
}

bool FakeBrowserOpener::waitForInvocations (std::size_t count, int timeoutMs) const
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);

    while (invocations().size() < count)
    {
        // Checked after the log has been read, so even a timeout of 0 looks once before giving up.
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

} // namespace zarquin::test
