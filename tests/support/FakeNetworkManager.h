#pragma once

#include "FakeCommandFolder.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zarquin::test
{

/**
    Fake `sudo` and `nmcli` scripts first on PATH. Each run logs the arguments it was given and
    its own /proc command line; sudo drops its `-n` and `--` and runs the rest; nmcli answers the
    five commands of the Wi-Fi selector as told, reading one line from its input when started
    with `--ask`.
*/
class FakeNetworkManager
{
public:
    /** nmcli's commands: "rescan", "list", "down", "connect" and "check". */
    struct Reply
    {
        Reply (std::string out = {}, std::string error = {}, int code = 0, double sleep = 0.0, bool leaveChild = false)
            : standardOutput (std::move (out)), standardError (std::move (error)), exitCode (code),
              sleepSeconds (sleep), leaveChildBehind (leaveChild) {}

        std::string standardOutput, standardError;
        int exitCode = 0;
        /** Seconds to sleep before answering (in a child process, as a real tool would wait). */
        double sleepSeconds = 0.0;
        /** Leaves a long sleep running in the background, holding the output open. */
        bool leaveChildBehind = false;
    };

    struct Call
    {
        std::string program;                 ///< "sudo" or "nmcli"
        std::vector<std::string> arguments;
    };

    FakeNetworkManager();

    /** Sets how nmcli answers one of its commands (by default: no output, exit code 0). */
    void reply (const std::string& command, const Reply& reply) const;

    /** Makes sudo refuse as it does when it would need a password. */
    void refuseSudo (bool refuse) const;

    /** Every run so far, in order. */
    std::vector<Call> calls() const;
    /** The argument lists of nmcli's runs (`--ask` included) that hold `word`. */
    std::vector<std::vector<std::string>> nmcliCallsWith (const std::string& word) const;
    /** Every run's command line as /proc showed it, NULs as spaces, one per line. */
    std::string commandLines() const;
    /** The lines nmcli read from its input, one per `--ask` run. */
    std::vector<std::string> answersRead() const;
    /** The process id of the background child a command left behind, once it has started. */
    std::optional<int> childLeftBehind (const std::string& command) const;

    const FakeCommandFolder& folder() const noexcept { return fakes; }

private:
    FakeCommandFolder fakes;
};

} // namespace zarquin::test
