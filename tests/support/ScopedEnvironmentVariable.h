#pragma once

#include <optional>
#include <string>

namespace zarquin::test
{

/**
    Sets one environment variable (or removes it, given no value) for its lifetime and puts back
    what was there before on destruction, absent included. Not for use from several threads.
*/
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (std::string name, const std::optional<std::string>& value);
    ~ScopedEnvironmentVariable();

    ScopedEnvironmentVariable (const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator= (const ScopedEnvironmentVariable&) = delete;

    /** The value before this object changed it; nothing when the variable was not set. */
    const std::optional<std::string>& previous() const noexcept { return saved; }

private:
    const std::string name;
    const std::optional<std::string> saved;
};

} // namespace zarquin::test
