/*
 * Checks which web addresses the browser opener accepts and what it starts for them. Acceptance is
 * tested on the predicate alone, from a table; the other tests open addresses through a fake
 * opener that logs its own name and arguments, so the exact command can be compared. The program
 * to start is shared static state, so the tests that open something first reset it and hold a
 * guard that resets it again at their end. Ended children are counted from /proc, which ties these
 * tests to Linux.
 */
#include "qvkit/cloud/QvBrowserOpener.h"
#include "support/FakeBrowserOpener.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <unistd.h>

using qvkit::QvBrowserOpener;
using zarquin::test::FakeBrowserOpener;

namespace
{
    // Children of this process that have ended and not been waited for.
    int zombieChildren()
    {
        int zombies = 0;

        // Entries of /proc that are not processes, and processes that vanish during the scan, give
        // no stat line and are skipped below.
        for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
        {
            std::ifstream in (entry.path() / "stat");
            std::string stat;

            if (! std::getline (in, stat))
                continue;

            // "pid (name) state ppid ...": the name may hold spaces, so read after its last ')'.
            const auto close = stat.rfind (')');

            if (close == std::string::npos)
                continue;

            char state = 0;
            long parent = 0;
            // For "42 (my prog) Z 7 ..." this leaves " Z 7 ...", and the stream skips the blanks:
            // state becomes 'Z' and parent 7.
            std::istringstream rest (stat.substr (close + 1));
            rest >> state >> parent;

            // Zombies of other processes on the machine must not count, hence the test of the
            // parent.
            if (state == 'Z' && parent == static_cast<long> (getpid()))
                ++zombies;
        }

        return zombies;
    }

    // Polls, because the opener's child may end, and be waited for, some time after its invocation
    // was logged. A child that is still running is no zombie and does not hold this up.
    bool waitForNoZombies()
    {
        // 400 rounds of 5 ms give at least 2 seconds before the wait is given up.
        for (int i = 0; i < 400; ++i)
        {
            if (zombieChildren() == 0)
                return true;

            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }

        return false;
    }

    // Works from its destructor, so the program is also reset when a failed ASSERT leaves the test
    // early.
    struct ProgramGuard
    {
        ~ProgramGuard() { QvBrowserOpener::resetProgram(); }
    };
}

TEST (QvBrowserOpener, AcceptsOnlyPlainHttpsAddresses)
{
    struct Case
    {
        const char* address;
        bool accepted;
    };

    // Plain http passes for the loopback hosts but not for example.com. A percent sign needs two
    // hex digits after it, so "%C3%A9" passes while "%zz" and "%4" fail, as do the same two bytes
    // sent raw.
    const Case cases[] = {
        { "https://www.google.com/device", true },
        { "https://microsoft.com/devicelogin", true },
        { "https://example.com:8443/a/b?user_code=AB-CD&x=1#top", true },
        { "https://example.com/caf%C3%A9", true },
        { "http://127.0.0.1:8080/device", true },
        { "http://localhost/device", true },
        { "http://example.com/device", false },
        { "file:///etc/passwd", false },
        { "FILE:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "ftp://example.com/", false },
        { "https://", false },
        { "", false },
        { "https://www.google.com/device$(touch /tmp/x)", false },
        { "https://www.google.com/device`id`", false },
        { "https://www.google.com/device;id", false },
        { "https://www.google.com/device|id", false },
        { "https://www.google.com/a b", false },
        { "https://www.google.com/a\"b", false },
        { "https://www.google.com/a'b", false },
        { "https://www.google.com/a\nb", false },
        { "https://www.google.com/a\\b", false },
        { "https://www.google.com/%zz", false },
        { "https://www.google.com/%4", false },
        { "https://www.google.com/caf\xc3\xa9", false },
        { "https://user@www.google.com/", false },
        { "https://www.google.com$(id)/", false },
        { " https://www.google.com/", false },
        { "-https://www.google.com/", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (QvBrowserOpener::isAcceptableAddress (juce::String::fromUTF8 (c.address)), c.accepted) << c.address;

    const juce::String longest = "https://example.com/" + juce::String::repeatedString ("a", QvBrowserOpener::maximumAddressLength - 20);
    EXPECT_TRUE (QvBrowserOpener::isAcceptableAddress (longest));
    EXPECT_FALSE (QvBrowserOpener::isAcceptableAddress (longest + "a"));
}

TEST (QvBrowserOpener, StartsTheOpenerFromPathWithTheAddressAsItsOneArgumentAndReapsIt)
{
    // Made before the guard and therefore destroyed after it: the program is reset while the fake
    // still exists.
    const FakeBrowserOpener fake;
    const ProgramGuard guard;
    QvBrowserOpener::resetProgram();

    const juce::String address ("https://example.com/device?user_code=AB-CD&x=1");
    ASSERT_TRUE (QvBrowserOpener::open (address));
    // A true result from open says nothing about how far the script has come, so its log entry is
    // waited for before it is read.
    ASSERT_TRUE (fake.waitForInvocations (1));

    const auto starts = fake.invocations();
    ASSERT_EQ (starts.size(), 1u);
    // The whole address arrives as a single argument although it holds "?" and "&", which a shell
    // would have interpreted.
    EXPECT_EQ (starts[0], (std::vector<std::string> { "xdg-open", address.toStdString() }));
    EXPECT_TRUE (waitForNoZombies());

    // A configured opener by its path.
    QvBrowserOpener::setProgram (fake.script ("test-opener").string());
    ASSERT_TRUE (QvBrowserOpener::open ("http://127.0.0.1:9/x"));
    ASSERT_TRUE (fake.waitForInvocations (2));
    // The log keeps growing over the test, so the second start is entry 1.
    EXPECT_EQ (fake.invocations()[1], (std::vector<std::string> { "test-opener", "http://127.0.0.1:9/x" }));
    EXPECT_TRUE (waitForNoZombies());

    // An opener that cannot be found is a failure, not a hang.
    QvBrowserOpener::setProgram ((fake.folder() / "missing-opener").string());
    EXPECT_FALSE (QvBrowserOpener::open (address));
}

TEST (QvBrowserOpener, RefusesHostileAddressesWithoutStartingAnything)
{
    const FakeBrowserOpener fake;
    const ProgramGuard guard;
    QvBrowserOpener::resetProgram();

    // Appears only if something carries out the "touch" in the addresses below, so it shows a
    // shell at work even when no opener was logged.
    const auto marker = fake.folder() / "created-by-the-address";
    const auto m = marker.string();

    // The last entry is spelled out as a std::string because the elements of the braced list must
    // share one type with the concatenated ones.
    for (const auto& address : { "https://www.google.com/device$(touch " + m + ")",
                                 "https://www.google.com/device\"$(touch " + m + ")\"",
                                 "https://www.google.com/`touch " + m + "`",
                                 "https://www.google.com/;touch " + m,
                                 "file://" + m,
                                 std::string ("file:///bin/sh") })
    {
        EXPECT_FALSE (QvBrowserOpener::open (juce::String (address))) << address;
    }

    // Time enough for a started opener to have logged itself.
    std::this_thread::sleep_for (std::chrono::milliseconds (200));
    // The two checks complement each other: the log shows a start of the opener, the marker shows
    // that text of an address was run as a command.
    EXPECT_TRUE (fake.invocations().empty());
    EXPECT_FALSE (std::filesystem::exists (marker));
}
