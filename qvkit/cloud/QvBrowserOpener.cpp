#include "qvkit/cloud/QvBrowserOpener.h"

#include "qvkit/cloud/QvServiceOrigin.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

extern char** environ;

namespace qvkit
{

namespace
{
    const char* const defaultProgram = "xdg-open";

    juce::SpinLock programLock;

    juce::String& program()
    {
        static juce::String name (defaultProgram);
        return name;
    }

    bool isHexDigit (juce::juce_wchar c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    }

    void reapWhenFinished (pid_t child)
    {
        const auto reap = [child]
        {
            int status = 0;

            while (waitpid (child, &status, 0) < 0 && errno == EINTR)
                ;
        };

        try
        {
            std::thread (reap).detach();
        }
        catch (const std::exception&)
        {
            // No thread to wait with: the child stays a zombie until the program ends, which is
            // better than making the caller wait for the browser.
        }
    }
}

bool QvBrowserOpener::isAcceptableAddress (const juce::String& address)
{
    if (address.isEmpty() || address.length() > maximumAddressLength || ! QvServiceOrigin::isAcceptableUrl (address))
        return false;

    static const juce::String plain ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-._~:/?#[]@&=+,%");

    if (! address.containsOnly (plain))
        return false;

    for (int i = address.indexOfChar ('%'); i >= 0; i = address.indexOfChar (i + 1, '%'))
        if (i + 2 >= address.length() || ! isHexDigit (address[i + 1]) || ! isHexDigit (address[i + 2]))
            return false;

    return true;
}

juce::String QvBrowserOpener::getProgram()
{
    const juce::SpinLock::ScopedLockType scoped (programLock);
    return program();
}

void QvBrowserOpener::setProgram (const juce::String& nameOrPath)
{
    const juce::SpinLock::ScopedLockType scoped (programLock);
    program() = nameOrPath;
}

void QvBrowserOpener::resetProgram()
{
    setProgram (defaultProgram);
}

bool QvBrowserOpener::open (const juce::String& address)
{
    if (! isAcceptableAddress (address))
        return false;

    const auto opener = getProgram();

    if (opener.isEmpty())
        return false;

    // Both texts outlive the spawn; the child gets its own copies.
    const std::string programText (opener.toRawUTF8());
    const std::string addressText (address.toRawUTF8());
    char* const arguments[] = { const_cast<char*> (programText.c_str()), const_cast<char*> (addressText.c_str()), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;

    if (posix_spawn_file_actions_init (&actions) != 0)
        return false;

    if (posix_spawnattr_init (&attributes) != 0)
    {
        posix_spawn_file_actions_destroy (&actions);
        return false;
    }

    // The opener reads nothing from us and writes nowhere of ours; it gets none of our other
    // descriptors (sockets, files), starts a session of its own like a program the desktop
    // starts, and begins with default signal handling.
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
   #if defined (__GLIBC__) && __GLIBC_PREREQ (2, 34)
    posix_spawn_file_actions_addclosefrom_np (&actions, STDERR_FILENO + 1);
   #endif

    sigset_t noSignals, allSignals;
    sigemptyset (&noSignals);
    sigfillset (&allSignals);
    posix_spawnattr_setsigmask (&attributes, &noSignals);
    posix_spawnattr_setsigdefault (&attributes, &allSignals);
    posix_spawnattr_setflags (&attributes, static_cast<short> (POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID));

    pid_t child = -1;
    const auto result = posix_spawnp (&child, programText.c_str(), &actions, &attributes, arguments, environ);

    posix_spawnattr_destroy (&attributes);
    posix_spawn_file_actions_destroy (&actions);

    if (result != 0)
        return false;

    reapWhenFinished (child);
    return true;
}

} // namespace qvkit
