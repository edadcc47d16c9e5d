#include "FakeCommandFolder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

namespace zarquin::test
{

FakeCommandFolder::FakeCommandFolder()
{
    if (const char* value = std::getenv ("PATH"))
        savedPath = value;

    auto pattern = (std::filesystem::temp_directory_path() / "zarquin-fakes-XXXXXX").string();
    std::vector<char> buffer (pattern.begin(), pattern.end());
    buffer.push_back (0);

    if (mkdtemp (buffer.data()) == nullptr)
        throw std::runtime_error ("cannot create a folder for fake commands");

    folder = buffer.data();
    const auto path = folder.string() + (savedPath.has_value() ? ":" + *savedPath : std::string());
    setenv ("PATH", path.c_str(), 1);
}

FakeCommandFolder::~FakeCommandFolder()
{
    if (savedPath.has_value())
        setenv ("PATH", savedPath->c_str(), 1);
    else
        unsetenv ("PATH");

    std::error_code ignored;
    std::filesystem::remove_all (folder, ignored);
}

void FakeCommandFolder::writeScript (const std::string& name, const std::string& text) const
{
    writeFile (name, text);
    std::filesystem::permissions (folder / name, std::filesystem::perms::owner_all);
}

void FakeCommandFolder::writeFile (const std::string& name, const std::string& contents) const
{
    // Written aside and renamed, so that a script reading it meanwhile sees all of it or none.
    const auto target = folder / name;
    const auto aside = folder / (name + ".writing");
    {
        std::ofstream stream (aside, std::ios::binary | std::ios::trunc);
        stream << contents;

        if (! stream)
            throw std::runtime_error ("cannot write " + aside.string());
    }
    std::filesystem::rename (aside, target);
}

void FakeCommandFolder::removeFile (const std::string& name) const
{
    std::error_code ignored;
    std::filesystem::remove (folder / name, ignored);
}

std::string FakeCommandFolder::readFile (const std::string& name) const
{
    std::ifstream stream (folder / name, std::ios::binary);
    return { std::istreambuf_iterator<char> (stream), std::istreambuf_iterator<char>() };
}

} // namespace zarquin::test
