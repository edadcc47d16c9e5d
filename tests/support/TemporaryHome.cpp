/*
 * Creates a folder below the temporary home, parents included; an existing one is kept.
 */
#include "TemporaryHome.h"

namespace zarquin::test
{

std::filesystem::path TemporaryHome::makeFolder (const std::string& name) const
{
    const auto created = path() / name;
    std::filesystem::create_directories (created);
    return created;
}

} // namespace zarquin::test
