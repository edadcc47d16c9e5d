#include "TemporaryHome.h"

#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

namespace zarquin::test
{

namespace
{
    std::optional<std::string> readEnvironment (const char* name)
    {
        if (const char* value = std::getenv (name))
            return std::string (value);

        return std::nullopt;
    }

    void restoreEnvironment (const char* name, const std::optional<std::string>& value)
    {
        if (value.has_value())
            setenv (name, value->c_str(), 1);
        else
            unsetenv (name);
    }
}

TemporaryHome::TemporaryHome()
    : savedHome (readEnvironment ("HOME")), savedXdgConfig (readEnvironment ("XDG_CONFIG_HOME"))
{
    auto pattern = (std::filesystem::temp_directory_path() / "zarquin-home-XXXXXX").string();
    std::vector<char> buffer (pattern.begin(), pattern.end());
    buffer.push_back (0);

    if (mkdtemp (buffer.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary home folder");

    home = buffer.data();
    setenv ("HOME", home.c_str(), 1);
    unsetenv ("XDG_CONFIG_HOME");
}

TemporaryHome::~TemporaryHome()
{
    restoreEnvironment ("HOME", savedHome);
    restoreEnvironment ("XDG_CONFIG_HOME", savedXdgConfig);

    std::error_code ignored;
    std::filesystem::remove_all (home, ignored);
}

std::filesystem::path TemporaryHome::makeFolder (const std::string& name) const
{
    const auto folder = home / name;
    std::filesystem::create_directories (folder);
    return folder;
}

} // namespace zarquin::test
