#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace qvkit
{

/**
    One command run from an argument list, never through a shell: the program is looked up on
    PATH and every argument reaches it as it stands, empty ones included.

    The command runs in a new session and process group of its own, without a controlling
    terminal (so nothing it starts can prompt on one), with no descriptor of ours but the three
    standard ones. Its standard input carries a given text and then ends; its standard output
    and standard error are captured apart, each up to a bound (the rest is read and dropped, so
    the command never stalls on a full pipe).

    `waitForExit` never outlasts its wait by more than a few hundred milliseconds: a command
    still running at the deadline, or told to stop with `kill`, is killed together with its
    whole process group. A command that has exited is reaped; one that cannot be killed (a
    process of another user) is reaped by a small thread of its own once it ends.

    `start` and `waitForExit` belong to one thread; `kill` may come from any thread at any time.
*/
class QvChildProcess
{
public:
    /** How a run ended. */
    enum class Outcome
    {
        notStarted,   ///< the program could not be started (or `start` was not called)
        exited,       ///< it ended by itself; `exitCode` says how
        timedOut,     ///< still running at the deadline: killed
        killed        ///< stopped by `kill`
    };

    struct Result
    {
        Outcome outcome = Outcome::notStarted;
        /** The exit status when it exited normally; -1 when it ended by a signal or did not end. */
        int exitCode = -1;
        std::string standardOutput, standardError;
        /** Whether either stream held more than the bound. */
        bool truncated = false;
    };

    /** A variable to set (a value) or to remove (none) in the command's environment. */
    using EnvironmentChange = std::pair<std::string, std::optional<std::string>>;

    /** Bytes kept of each stream unless told otherwise. */
    static constexpr std::size_t defaultOutputLimit = 64 * 1024;

    QvChildProcess() = default;
    /** Kills a command that is still running and reaps it (or leaves that to a thread of its own). */
    ~QvChildProcess();

    /** Starts `arguments` (the program first). `standardInput` is written to the command and its
        input then closed; the environment is the process's own with `environment` applied.
        False when the list is empty, when the command was stopped by `kill` beforehand, when a
        run was started already, or when the program cannot be started. */
    bool start (const juce::StringArray& arguments,
                std::string standardInput = {},
                const std::vector<EnvironmentChange>& environment = {});

    /** Waits up to `timeoutMs` for the command to end and its output to close, keeping up to
        `outputLimit` bytes of each stream. The standard input text is wiped afterwards. */
    Result waitForExit (int timeoutMs, std::size_t outputLimit = defaultOutputLimit);

    /** Stops the command and everything it started; safe from any thread, before, during or
        after the run. A command not yet started will not start. */
    void kill();

    /** The command's process id while it has not been reaped, else 0. */
    pid_t getProcessId() const;

private:
    void killGroupLocked();
    void reapOrHandOff();
    void closeDescriptors();

    mutable std::mutex mutex;        // guards pid against reaping while `kill` signals it
    pid_t pid = 0;
    bool started = false;
    std::atomic<bool> killRequested { false };
    int inputFd = -1, outputFd = -1, errorFd = -1;
    std::string pendingInput;

    JUCE_DECLARE_NON_COPYABLE (QvChildProcess)
};

} // namespace qvkit
