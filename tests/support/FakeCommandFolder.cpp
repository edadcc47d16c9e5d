/*
 * Keeps a temporary folder at the front of PATH and manages the scripts and data files in it.
 * writeScript() builds on writeFile(), which replaces a file in one step.
 */
#include "FakeCommandFolder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace zarquin::test
{

namespace
{
    std::string searchPathWithFirst (const std::filesystem::path& folder)
    {
        auto searchPath = folder.string();

        // With PATH unset, the folder alone becomes the search path.
        if (const char* const current = std::getenv ("PATH"))
            searchPath.append (":").append (current);

        return searchPath;
    }
}

// Reads folder.path(), so folder must stay declared before searchPath; destruction then restores
// PATH before the folder goes.
FakeCommandFolder::FakeCommandFolder()
    : searchPath ("PATH", searchPathWithFirst (folder.path()))
{
}

void FakeCommandFolder::writeScript (const std::string& name, const std::string& text) const
{
    writeFile (name, text);
    // Needed on each write, since writeFile() puts a newly created file in place of the old one.
    std::filesystem::permissions (path() / name, std::filesystem::perms::owner_all);
}

void FakeCommandFolder::writeFile (const std::string& name, const std::string& contents) const
{
    // Written aside and renamed, so that a script reading it meanwhile sees all of it or none.
    const auto target = path() / name;
    const auto aside = path() / (name + ".writing");
    {
        // The inner block closes the stream, and so flushes it, before the rename.
        std::ofstream stream (aside, std::ios::binary | std::ios::trunc);
        stream << contents;

        if (! stream)
            throw std::runtime_error ("cannot write " + aside.string());
    }
    std::filesystem::rename (aside, target);
}

void FakeCommandFolder::removeFile (const std::string& name) const
{
    // The error_code overload reports failure without throwing.
    std::error_code ignored;
    std::filesystem::remove (path() / name, ignored);
}

std::string FakeCommandFolder::readFile (const std::string& name) const
{
    std::ifstream stream (path() / name, std::ios::binary);
    return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
}

} // namespace zarquin::test
