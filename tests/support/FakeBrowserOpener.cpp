#include "FakeBrowserOpener.h"

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <sys/stat.h>

namespace zarquin::test
{

namespace
{
    void writeScript (const std::filesystem::path& path, const std::string& name, const std::filesystem::path& log)
    {
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        // One record per start; the log name is the folder's own, so it needs no quoting.
        out << "#!/bin/sh\n"
            << "{\n"
            << "  printf 'begin %s\\n' '" << name << "'\n"
            << "  for argument in \"$@\"; do printf 'arg %s\\n' \"$argument\"; done\n"
            << "  printf 'end\\n'\n"
            << "} >> '" << log.string() << "'\n";
        out.close();
        chmod (path.c_str(), 0700);
    }
}

FakeBrowserOpener::FakeBrowserOpener()
{
    auto pattern = (std::filesystem::temp_directory_path() / "fake-opener-XXXXXX").string();

    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create the fake opener's folder");

    directory = pattern;

    for (const auto* name : { "xdg-open", "test-opener" })
        writeScript (directory / name, name, directory / "starts.log");

    if (const char* path = std::getenv ("PATH"))
        savedPath = path;

    const auto newPath = directory.string() + (savedPath.has_value() ? ":" + *savedPath : std::string());
    setenv ("PATH", newPath.c_str(), 1);
}

FakeBrowserOpener::~FakeBrowserOpener()
{
    if (savedPath.has_value())
        setenv ("PATH", savedPath->c_str(), 1);
    else
        unsetenv ("PATH");

    std::error_code ignored;
    std::filesystem::remove_all (directory, ignored);
}

std::vector<std::vector<std::string>> FakeBrowserOpener::invocations() const
{
    std::vector<std::vector<std::string>> starts;
    std::ifstream in (directory / "starts.log");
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
        if (std::chrono::steady_clock::now() > deadline)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    return true;
}

} // namespace zarquin::test
