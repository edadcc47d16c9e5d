#pragma once

#include "FakeCommandFolder.h"

#include <filesystem>
#include <string>
#include <vector>

namespace zarquin::test
{

/**
    Stand-ins for the browser opener: a FakeCommandFolder (first on PATH for the lifetime of this
    object) holding a script "xdg-open" and a script "test-opener" that do nothing but log how
    they were started, so that no test ever runs the real one. Not for use from several threads.
*/
class FakeBrowserOpener
{
public:
    FakeBrowserOpener();

    const std::filesystem::path& folder() const noexcept { return commands.path(); }

    /** The full path of one of the two scripts ("xdg-open" or "test-opener"). */
    std::filesystem::path script (const std::string& name) const { return commands.path() / name; }

    /** Every start of either script, in order: the script's name, then each argument. */
    std::vector<std::vector<std::string>> invocations() const;

    /** Waits until at least `count` starts are logged; false when the time is up. */
    bool waitForInvocations (std::size_t count, int timeoutMs = 5000) const;

private:
    FakeCommandFolder commands;
};

} // namespace zarquin::test
