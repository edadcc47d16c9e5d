#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <initializer_list>

namespace zarquin::test
{

/**
    A FIFO (named pipe) made in place of a file, to show that a reader never waits on one.
    Opening a FIFO for reading blocks until a writer comes, so the call under test runs on a
    thread of its own with a time-out; when it is still waiting, the FIFO is opened for writing
    and closed again, which releases it, and the test fails instead of hanging.
*/
class Fifo
{
public:
    /** Makes the FIFO (its folder too); throws std::runtime_error when that fails. */
    explicit Fifo (std::filesystem::path where);
    ~Fifo();

    Fifo (const Fifo&) = delete;
    Fifo& operator= (const Fifo&) = delete;

    const std::filesystem::path& path() const noexcept { return file; }

    /** Releases a reader blocked on the FIFO: it then reads an end of file. */
    void release() const;

    /**
        Runs `call` and returns true when it ended within the time-out; otherwise releases the
        FIFOs (so that the call can end) and returns false.
    */
    static bool endsWithin (std::chrono::milliseconds timeout, const std::function<void()>& call,
                            std::initializer_list<const Fifo*> fifos);

private:
    std::filesystem::path file;
};

} // namespace zarquin::test
