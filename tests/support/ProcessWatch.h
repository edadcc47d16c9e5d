#pragma once

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

namespace zarquin::test
{

/** Seconds on the monotonic clock since `start`. */
inline double secondsSince (std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
}

/**
    Whether the process no longer runs: gone, or a zombie waiting for whoever adopted it (its
    state in /proc/PID/stat, after the parenthesised name, is 'Z'). For the processes a test
    expects to be killed or to end.
*/
inline bool hasEnded (int pid)
{
    std::ifstream stat ("/proc/" + std::to_string (pid) + "/stat");
    std::string text;

    if (! std::getline (stat, text))
        return true;

    const auto close = text.rfind (')');
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

/** Waits until hasEnded (looking every 10 ms); false when the limit passes first. */
inline bool endsWithin (int pid, std::chrono::milliseconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;

    while (! hasEnded (pid))
    {
        if (std::chrono::steady_clock::now() > end)
            return false;

        std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }

    return true;
}

} // namespace zarquin::test
