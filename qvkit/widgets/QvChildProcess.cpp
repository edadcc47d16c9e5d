#include "qvkit/widgets/QvChildProcess.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace qvkit
{

namespace
{
    using Clock = std::chrono::steady_clock;

    // After the command itself has ended, how long something it left behind may keep its
    // output open before that is killed too.
    constexpr auto lingerAfterExit = std::chrono::milliseconds (250);
    // How long a killed command may take to be reaped here before a thread takes that over.
    constexpr auto reapWait = std::chrono::milliseconds (500);
    constexpr int pollSliceMs = 20;

    void closeIfOpen (int& fd)
    {
        if (fd >= 0)
            ::close (fd);

        fd = -1;
    }

    // posix_spawn's dup2 onto 0..2 clears close-on-exec only when the source differs from the
    // target, so the command's ends are moved above the standard descriptors first.
    bool moveAboveStandard (int& fd)
    {
        if (fd > STDERR_FILENO)
            return true;

        const auto moved = ::fcntl (fd, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        ::close (fd);
        fd = moved;
        return fd >= 0;
    }

    void setNonBlocking (int fd)
    {
        const auto flags = ::fcntl (fd, F_GETFL);

        if (flags >= 0)
            ::fcntl (fd, F_SETFL, flags | O_NONBLOCK);
    }

    std::vector<std::string> buildEnvironment (const std::vector<QvChildProcess::EnvironmentChange>& changes)
    {
        std::vector<std::string> result;

        for (auto** entry = environ; entry != nullptr && *entry != nullptr; ++entry)
        {
            const std::string variable (*entry);
            const auto name = variable.substr (0, variable.find ('='));
            const auto changed = std::any_of (changes.begin(), changes.end(), [&] (const auto& c) { return c.first == name; });

            if (! changed)
                result.push_back (variable);
        }

        for (const auto& [name, value] : changes)
            if (value.has_value())
                result.push_back (name + "=" + *value);

        return result;
    }

    std::vector<char*> pointersTo (std::vector<std::string>& strings)
    {
        std::vector<char*> pointers;
        pointers.reserve (strings.size() + 1);

        for (auto& s : strings)
            pointers.push_back (s.data());

        pointers.push_back (nullptr);
        return pointers;
    }

    // Reads what is there, at most a pipe's worth so that a command that writes without end
    // cannot keep the wait from its deadline; false once the stream has closed (or failed).
    bool drain (int fd, std::string& into, std::size_t limit, bool& truncated)
    {
        char buffer[4096];

        for (int reads = 0; reads < 16; ++reads)
        {
            const auto count = ::read (fd, buffer, sizeof (buffer));

            if (count > 0)
            {
                const auto received = static_cast<std::size_t> (count);
                const auto room = limit > into.size() ? limit - into.size() : 0;
                into.append (buffer, std::min (room, received));
                truncated = truncated || received > room;
                continue;
            }

            if (count < 0 && errno == EINTR)
                continue;

            return count < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
        }

        return true;
    }

    void wipe (std::string& secret)
    {
        // volatile, so that clearing a buffer about to be freed is not optimised away.
        auto* bytes = reinterpret_cast<volatile char*> (secret.data());

        for (std::size_t i = 0; i < secret.size(); ++i)
            bytes[i] = 0;

        secret.clear();
        secret.shrink_to_fit();
    }
}

QvChildProcess::~QvChildProcess()
{
    {
        const std::lock_guard lock (mutex);

        if (pid != 0)
            killGroupLocked();

        closeDescriptors();
        wipe (pendingInput);
    }

    reapOrHandOff();
}

bool QvChildProcess::start (const juce::StringArray& arguments, std::string standardInput,
                            const std::vector<EnvironmentChange>& environment)
{
    // Held over the spawn, so that a `kill` from another thread either comes first (and the
    // command never starts) or finds its process id.
    const std::lock_guard lock (mutex);

    if (started || arguments.isEmpty() || killRequested)
    {
        wipe (standardInput);
        return false;
    }

    started = true;

    int input[2] = { -1, -1 }, output[2] = { -1, -1 }, error[2] = { -1, -1 };
    // A socket for standard input, so that writing to a command that has gone raises no SIGPIPE.
    auto ok = ::socketpair (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, input) == 0;
    ok = ok && ::pipe2 (output, O_CLOEXEC) == 0;
    ok = ok && ::pipe2 (error, O_CLOEXEC) == 0;

    for (auto* fd : { &input[1], &output[1], &error[1] })
        ok = ok && moveAboveStandard (*fd);

    pid_t newPid = 0;

    if (ok)
    {
        std::vector<std::string> argumentStrings;

        for (const auto& a : arguments)
            argumentStrings.push_back (a.toStdString());

        auto environmentStrings = buildEnvironment (environment);
        auto argv = pointersTo (argumentStrings);
        auto envp = pointersTo (environmentStrings);

        posix_spawn_file_actions_t actions;
        posix_spawnattr_t attributes;
        posix_spawn_file_actions_init (&actions);
        posix_spawnattr_init (&attributes);

        posix_spawn_file_actions_adddup2 (&actions, input[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, output[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2 (&actions, error[1], STDERR_FILENO);
        posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);

        // A session of its own: its own process group to kill, and no controlling terminal.
        // Signal dispositions and mask as a fresh program expects them, whatever ours are.
        sigset_t noSignals, defaults;
        sigemptyset (&noSignals);
        sigemptyset (&defaults);

        for (const auto s : { SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGHUP, SIGCHLD, SIGALRM, SIGUSR1, SIGUSR2 })
            sigaddset (&defaults, s);

        posix_spawnattr_setflags (&attributes, static_cast<short> (POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF));
        posix_spawnattr_setsigmask (&attributes, &noSignals);
        posix_spawnattr_setsigdefault (&attributes, &defaults);

        ok = ::posix_spawnp (&newPid, argv[0], &actions, &attributes, argv.data(), envp.data()) == 0;

        posix_spawnattr_destroy (&attributes);
        posix_spawn_file_actions_destroy (&actions);
    }

    closeIfOpen (input[1]);
    closeIfOpen (output[1]);
    closeIfOpen (error[1]);

    if (! ok)
    {
        closeIfOpen (input[0]);
        closeIfOpen (output[0]);
        closeIfOpen (error[0]);
        wipe (standardInput);
        return false;
    }

    pid = newPid;
    inputFd = input[0];
    outputFd = output[0];
    errorFd = error[0];

    for (const auto fd : { inputFd, outputFd, errorFd })
        setNonBlocking (fd);

    pendingInput = std::move (standardInput);

    if (pendingInput.empty())
        closeIfOpen (inputFd);

    return true;
}

QvChildProcess::Result QvChildProcess::waitForExit (int timeoutMs, std::size_t outputLimit)
{
    Result result;

    if (getProcessId() == 0)
        return result;

    const auto deadline = Clock::now() + std::chrono::milliseconds (std::max (0, timeoutMs));
    std::optional<Clock::time_point> lingerEnd;
    std::size_t written = 0;
    bool exited = false, reapedElsewhere = false;

    for (;;)
    {
        if (killRequested)
        {
            result.outcome = Outcome::killed;
            break;
        }

        if (! exited)
        {
            // WNOWAIT leaves the process a zombie, so its id (and group id) cannot be reused
            // while the group may still be signalled.
            siginfo_t info {};

            if (::waitid (P_PID, static_cast<id_t> (pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0)
            {
                if (info.si_pid == pid)
                {
                    exited = true;
                    result.exitCode = info.si_code == CLD_EXITED ? info.si_status : -1;
                }
            }
            else if (errno == ECHILD)
            {
                exited = reapedElsewhere = true;   // a host that ignores SIGCHLD reaps for us
            }
        }

        const auto outputOpen = outputFd >= 0 || errorFd >= 0;

        if (exited && ! outputOpen)
        {
            result.outcome = Outcome::exited;
            break;
        }

        const auto now = Clock::now();

        if (exited && ! lingerEnd)
            lingerEnd = now + lingerAfterExit;

        if (now >= deadline || (lingerEnd && now >= *lingerEnd))
        {
            result.outcome = exited ? Outcome::exited : Outcome::timedOut;
            break;
        }

        pollfd fds[3];
        nfds_t count = 0;

        for (const auto fd : { outputFd, errorFd })
            if (fd >= 0)
                fds[count++] = { fd, POLLIN, 0 };

        if (inputFd >= 0)
            fds[count++] = { inputFd, POLLOUT, 0 };

        const auto remaining = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - now).count();
        ::poll (fds, count, static_cast<int> (std::clamp<long long> (remaining, 1, pollSliceMs)));

        if (outputFd >= 0 && ! drain (outputFd, result.standardOutput, outputLimit, result.truncated))
            closeIfOpen (outputFd);

        if (errorFd >= 0 && ! drain (errorFd, result.standardError, outputLimit, result.truncated))
            closeIfOpen (errorFd);

        if (inputFd >= 0)
        {
            const auto sent = ::send (inputFd, pendingInput.data() + written, pendingInput.size() - written, MSG_NOSIGNAL | MSG_DONTWAIT);

            if (sent > 0)
                written += static_cast<std::size_t> (sent);

            const auto failed = sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR;

            if (written >= pendingInput.size() || failed)
            {
                ::shutdown (inputFd, SHUT_WR);
                closeIfOpen (inputFd);
            }
        }
    }

    // Whatever still runs in the group (the command, or what it left holding its output) goes.
    {
        const std::lock_guard lock (mutex);

        if (reapedElsewhere)
            pid = 0;
        else if (result.outcome != Outcome::exited || outputFd >= 0 || errorFd >= 0)
            killGroupLocked();

        closeDescriptors();
        wipe (pendingInput);
    }

    if (result.outcome != Outcome::exited)
        result.exitCode = -1;

    reapOrHandOff();
    return result;
}

void QvChildProcess::kill()
{
    killRequested = true;
    const std::lock_guard lock (mutex);

    if (pid != 0)
        killGroupLocked();
}

pid_t QvChildProcess::getProcessId() const
{
    const std::lock_guard lock (mutex);
    return pid;
}

void QvChildProcess::killGroupLocked()
{
    // Only while the command is unreaped, so the ids still name it and its group. Signalling
    // the command itself as well covers one that has left its group.
    ::kill (-pid, SIGKILL);
    ::kill (pid, SIGKILL);
}

void QvChildProcess::reapOrHandOff()
{
    const auto giveUp = Clock::now() + reapWait;
    pid_t leftOver = 0;

    for (;;)
    {
        {
            // Reaped and forgotten under the lock, so that `kill` never signals a reused id.
            const std::lock_guard lock (mutex);

            if (pid == 0)
                return;

            const auto r = ::waitpid (pid, nullptr, WNOHANG);

            if (r == pid || (r < 0 && errno != EINTR))
            {
                pid = 0;
                return;
            }

            if (Clock::now() >= giveUp)
            {
                leftOver = pid;
                pid = 0;
                break;
            }
        }

        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }

    // A command we may not signal (run as another user) ends in its own time; it is reaped then.
    try
    {
        std::thread ([leftOver]
        {
            while (::waitpid (leftOver, nullptr, 0) < 0 && errno == EINTR) {}
        }).detach();
    }
    catch (...) {}
}

void QvChildProcess::closeDescriptors()
{
    closeIfOpen (inputFd);
    closeIfOpen (outputFd);
    closeIfOpen (errorFd);
}

} // namespace qvkit
