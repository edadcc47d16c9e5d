#pragma once

#include "ScopedEnvironmentVariable.h"
#include "TemporaryFolder.h"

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
    TemporaryHome() = default;

    TemporaryHome (const TemporaryHome&) = delete;
    TemporaryHome& operator= (const TemporaryHome&) = delete;

    const std::filesystem::path& path() const noexcept { return folder.path(); }

    /** HOME/.config, the application-data folder JUCE uses on Linux. */
    std::filesystem::path applicationData() const { return path() / ".config"; }

    /** A fresh empty folder inside the temporary home, for test input trees. */
    std::filesystem::path makeFolder (const std::string& name) const;

private:
    TemporaryFolder folder { "zarquin-home-" };
    ScopedEnvironmentVariable home { "HOME", folder.path().string() };
    ScopedEnvironmentVariable xdgConfig { "XDG_CONFIG_HOME", std::nullopt };
};

} // namespace zarquin::test
