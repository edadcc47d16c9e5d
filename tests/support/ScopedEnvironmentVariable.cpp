/*
 * Swaps one environment variable for the lifetime of an object: the old value is read before the
 * new one is written, and the destructor writes it back, with an empty optional standing for an
 * absent variable.
 */
#include "ScopedEnvironmentVariable.h"

#include <cstdlib>
#include <utility>

namespace zarquin::test
{

namespace
{
    std::optional<std::string> readEnvironment (const std::string& name)
    {
        // Copied at once, because a later setenv or unsetenv may invalidate the pointer.
        if (const char* value = std::getenv (name.c_str()))
            return std::string (value);

        return std::nullopt;
    }

    void writeEnvironment (const std::string& name, const std::optional<std::string>& value)
    {
        if (value.has_value())
            setenv (name.c_str(), value->c_str(), 1);
        else
            unsetenv (name.c_str());
    }
}

// The member name is declared before saved, so readEnvironment already sees the moved-in text.
ScopedEnvironmentVariable::ScopedEnvironmentVariable (std::string variable, const std::optional<std::string>& value)
    : name (std::move (variable)), saved (readEnvironment (name))
{
    writeEnvironment (name, value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable()
{
    writeEnvironment (name, saved);
}

} // namespace zarquin::test
