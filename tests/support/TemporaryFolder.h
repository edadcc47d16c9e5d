#pragma once

#include <filesystem>
#include <string>

namespace zarquin::test
{

/**
    A fresh, empty folder in the system's temporary folder ("<prefix>XXXXXX", made with mkdtemp,
    so only its owner may enter it), removed with all it holds on destruction. The constructor
    throws std::runtime_error when the folder cannot be made.
*/
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const std::string& prefix);
    ~TemporaryFolder();

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    const std::filesystem::path& path() const noexcept { return folder; }

private:
    std::filesystem::path folder;
};

} // namespace zarquin::test
