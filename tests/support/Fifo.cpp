/*
 * Makes a named pipe for a test and runs the code under test on another thread, freeing it through
 * release when it blocks on the pipe.
 */
#include "support/Fifo.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <future>
#include <stdexcept>
#include <thread>

namespace zarquin::test
{

Fifo::Fifo (std::filesystem::path where) : file (std::move (where))
{
    std::filesystem::create_directories (file.parent_path());

    if (::mkfifo (file.c_str(), 0600) != 0)
        throw std::runtime_error ("mkfifo failed: " + file.string());
}

Fifo::~Fifo()
{
    std::error_code ignored;
    std::filesystem::remove (file, ignored);
}

void Fifo::release() const
{
    // Succeeds only while a reader has the FIFO open; closing it gives that reader its end.
    const auto fd = ::open (file.c_str(), O_WRONLY | O_NONBLOCK);

    if (fd >= 0)
        ::close (fd);
}

bool Fifo::endsWithin (std::chrono::milliseconds timeout, const std::function<void()>& call,
                       std::initializer_list<const Fifo*> fifos)
{
    auto done = std::async (std::launch::async, call);

    if (done.wait_for (timeout) == std::future_status::ready)
    {
        // Rethrows on the test's thread whatever the call threw.
        done.get();
        return true;
    }

    // Repeats every 20 ms because one release may come before the reader opens, and the call may
    // open a FIFO several times. A call blocked on anything else keeps this loop running.
    while (done.wait_for (std::chrono::milliseconds (20)) != std::future_status::ready)
        for (const auto* fifo : fifos)
            fifo->release();

    done.get();
    return false;
}

} // namespace zarquin::test
