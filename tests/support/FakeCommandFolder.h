#pragma once

#include "ScopedEnvironmentVariable.h"
#include "TemporaryFolder.h"

#include <filesystem>
#include <string>

namespace zarquin::test
{

/**
    A fresh temporary folder put first on PATH for its lifetime, in which a test writes scripts
    that stand in for the system tools a component starts, so that the real ones are never run.
    Restores PATH and removes the folder on destruction. Not for use from several threads.
*/
class FakeCommandFolder
{
public:
    FakeCommandFolder();

    FakeCommandFolder (const FakeCommandFolder&) = delete;
    FakeCommandFolder& operator= (const FakeCommandFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return folder.path(); }

    /** Writes an executable script (its first line included) under `name`. */
    void writeScript (const std::string& name, const std::string& text) const;

    void writeFile (const std::string& name, const std::string& contents) const;
    void removeFile (const std::string& name) const;
    /** The file's bytes; empty when it does not exist. */
    std::string readFile (const std::string& name) const;

private:
    TemporaryFolder folder { "zarquin-fakes-" };
    ScopedEnvironmentVariable searchPath;
};

} // namespace zarquin::test
