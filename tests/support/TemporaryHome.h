#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace zarquin::test
{

/**
    Points HOME at a fresh, empty temporary folder for its lifetime (and hides XDG_CONFIG_HOME),
    so that anything written under the user's application data lands there. Restores both
    variables and removes the folder on destruction. Not for use from several threads.
*/
class TemporaryHome
{
public:
    TemporaryHome();
    ~TemporaryHome();

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

    const std::filesystem::path& path() const noexcept { return home; }

    /** HOME/.config, the application-data folder JUCE uses on Linux. */
    std::filesystem::path applicationData() const { return home / ".config"; }

    /** A fresh empty folder inside the temporary home, for test input trees. */
    std::filesystem::path makeFolder (const std::string& name) const;

private:
    std::filesystem::path home;
    std::optional<std::string> savedHome, savedXdgConfig;
};

} // namespace zarquin::test
