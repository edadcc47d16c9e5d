/*
 * Creates the folder on construction and deletes it on destruction.
 */
#include "TemporaryFolder.h"

#include <cstdlib>
#include <stdexcept>
#include <system_error>

namespace zarquin::test
{

TemporaryFolder::TemporaryFolder (const std::string& prefix)
{
    auto pattern = (std::filesystem::temp_directory_path() / (prefix + "XXXXXX")).string();

    // mkdtemp replaces the X's in place, so pattern then holds the real name.
    if (mkdtemp (pattern.data()) == nullptr)
        throw std::runtime_error ("cannot create a temporary folder " + pattern);

    folder = pattern;
}

TemporaryFolder::~TemporaryFolder()
{
    // Keeps a failed removal from throwing.
    std::error_code ignored;
    std::filesystem::remove_all (folder, ignored);
}

} // namespace zarquin::test
