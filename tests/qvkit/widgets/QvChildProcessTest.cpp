/*
 * Runs real programs through the process class and checks what comes back: outcome, exit code, the
 * two output streams and whether output was cut. The simple cases use run, which starts and waits
 * in one call; the others keep the object to read its process id, pass an environment or kill it
 * from another thread. Elapsed time is measured where a hang is the risk. An object serves for one
 * start only.
 */
#include "qvkit/widgets/QvChildProcess.h"

#include "support/FakeCommandFolder.h"
#include "support/ProcessWatch.h"
#include "support/ScopedEnvironmentVariable.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using qvkit::QvChildProcess;
using Outcome = QvChildProcess::Outcome;
using zarquin::test::endsWithin;
using zarquin::test::hasEnded;
using zarquin::test::secondsSince;

namespace
{
    using Clock = std::chrono::steady_clock;

    // Starts a command in a fresh object and waits for it. EXPECT is used because a fatal ASSERT
    // cannot stand in a function that returns a value; after a failed start the wait still
    // supplies a Result.
    QvChildProcess::Result run (const juce::StringArray& arguments, int timeoutMs = 5000, std::string input = {},
                                std::size_t limit = QvChildProcess::defaultOutputLimit)
    {
        QvChildProcess process;
        EXPECT_TRUE (process.start (arguments, std::move (input))) << arguments.joinIntoString (" ");
        return process.waitForExit (timeoutMs, limit);
    }
}

TEST (QvChildProcess, ArgumentsArriveOneEachAsTheyStandWithoutAShell)
{
    zarquin::test::FakeCommandFolder folder;
    // A shell would create this file through either of the two touch arguments, so its absence at
    // the end shows that none parsed them.
    const auto marker = (folder.path() / "touched").string();

    // printf is a program here, not a shell builtin: nothing parses the arguments on the way.
    const juce::StringArray arguments { "printf", "[%s]\\n", "two words", "", "-n", "--", "it's \"quoted\"",
                                        "$(touch " + juce::String (marker) + ")", "`touch " + juce::String (marker) + "`",
                                        "a;b|c&d>e", "*", "line\nbreak", "caf\xc3\xa9" };
    const auto result = run (arguments);

    std::string expected;

    // Skips the program and its format. printf repeats the format for each argument left, so the
    // empty one gives "[]" on a line of its own.
    for (int i = 2; i < arguments.size(); ++i)
    {
        expected += '[';
        expected += arguments[i].toStdString();
        expected += "]\n";
    }

    EXPECT_EQ (result.outcome, Outcome::exited);
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_EQ (result.standardOutput, expected);
    EXPECT_FALSE (std::filesystem::exists (marker));
}

TEST (QvChildProcess, InputOutputErrorsAndExitCodeAreKeptApart)
{
    struct Case { const char* what; juce::StringArray arguments; std::string input, out, err; int code; };
    const Case cases[] = {
        { "input reaches the command and then ends", { "cat" }, "secret\nmore", "secret\nmore", "", 0 },
        { "no input: it ends at once", { "cat" }, "", "", "", 0 },
        { "two streams and a code", { "sh", "-c", "echo out; echo err >&2; exit 3" }, "", "out\n", "err\n", 3 },
        { "input the command never reads", { "sh", "-c", "exit 0" }, std::string (1 << 20, 'x'), "", "", 0 },
    };

    // cat ends only when its input is closed, so an input left open would time out. The last case
    // has 1 MiB to deliver, more than a pipe holds by default, to a command that exits without
    // reading: the broken pipe must not spoil the result.
    for (const auto& c : cases)
    {
        const auto result = run (c.arguments, 5000, c.input);
        EXPECT_EQ (result.outcome, Outcome::exited) << c.what;
        EXPECT_EQ (result.standardOutput, c.out) << c.what;
        EXPECT_EQ (result.standardError, c.err) << c.what;
        EXPECT_EQ (result.exitCode, c.code) << c.what;
    }
}

TEST (QvChildProcess, OutputIsBoundedAndTheRestDrained)
{
    // 1 MB is far beyond a pipe's buffer: the command finishes only because the rest is read.
    const auto result = run ({ "head", "-c", "1000000", "/dev/zero" }, 5000, {}, 1000);
    EXPECT_EQ (result.outcome, Outcome::exited);
    // Closing the pipe at the limit would have ended head with an error or a signal instead of 0.
    EXPECT_EQ (result.exitCode, 0);
    EXPECT_EQ (result.standardOutput.size(), 1000u);
    EXPECT_TRUE (result.truncated);
}

TEST (QvChildProcess, AnEndlessFloodOfOutputStillEndsAtTheDeadline)
{
    // The reader never finds the pipe empty: the wait must end by the clock all the same.
    for (const auto* stream : { "1", "2" })
    {
        const auto start = Clock::now();
        // Four writers keep the chosen stream full while wait keeps the shell alive. The limit of
        // 1000 holds for standard error too.
        const auto result = run ({ "sh", "-c", std::string ("for i in 1 2 3 4; do cat /dev/zero >&") + stream + " & done; wait" }, 300, {}, 1000);
        EXPECT_EQ (result.outcome, Outcome::timedOut) << stream;
        EXPECT_LT (secondsSince (start), 1.5) << stream;
        EXPECT_TRUE (result.truncated) << stream;
    }
}

TEST (QvChildProcess, ACommandThatOutlivesItsWaitIsKilledWithWhatItStarted)
{
    zarquin::test::FakeCommandFolder folder;
    const auto pidFile = (folder.path() / "child").string();

    // atMost is in seconds, far below the 60 of the sleeps, so the wait cannot have sat them out.
    struct Case { const char* what; std::string script; Outcome outcome; double atMost; };
    const Case cases[] = {
        // The background sleep holds the output open as well.
        { "still running at the deadline", "sleep 60 & echo $! > '" + pidFile + "'; sleep 60", Outcome::timedOut, 1.5 },
        // Ended by itself, but what it left behind keeps the output open: that goes too.
        { "leaves a child holding the output", "sleep 60 & echo $! > '" + pidFile + "'; exit 0", Outcome::exited, 1.5 },
    };

    for (const auto& c : cases)
    {
        // Otherwise a pid written by the case before could be read as this one's.
        folder.removeFile ("child");
        const auto start = Clock::now();
        QvChildProcess process;
        ASSERT_TRUE (process.start ({ "sh", "-c", c.script }));
        // Taken before the wait, which resets the id to 0.
        const auto pid = process.getProcessId();
        const auto result = process.waitForExit (500);

        EXPECT_EQ (result.outcome, c.outcome) << c.what;
        EXPECT_LT (secondsSince (start), c.atMost) << c.what;
        EXPECT_EQ (process.getProcessId(), 0) << c.what;
        // -1 means there is no such child left to collect. A zombie would give its pid, a running
        // child 0.
        EXPECT_EQ (::waitpid (pid, nullptr, WNOHANG), -1) << c.what << ": reaped already";

        const auto child = folder.readFile ("child");
        ASSERT_FALSE (child.empty()) << c.what;
        // The sleep is the shell's child, not ours, so waitpid cannot ask about it; it gets up to
        // 2 s to disappear.
        EXPECT_TRUE (endsWithin (std::stoi (child), std::chrono::milliseconds (2000))) << c.what;
    }
}

TEST (QvChildProcess, KillFromAnotherThreadEndsTheWaitAtOnce)
{
    QvChildProcess process;
    ASSERT_TRUE (process.start ({ "sleep", "60" }));
    const auto pid = process.getProcessId();

    const auto start = Clock::now();
    // The thread holds a reference to process, so it must be joined before process goes out of
    // scope. The 100 ms give the wait below time to begin.
    std::thread killer ([&process]
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (100));
        process.kill();
    });
    // 30 s is far above the 1.5 s allowed, so running into the timeout cannot pass for a kill.
    const auto result = process.waitForExit (30000);
    killer.join();

    EXPECT_EQ (result.outcome, Outcome::killed);
    EXPECT_LT (secondsSince (start), 1.5);
    EXPECT_TRUE (hasEnded (pid));
    EXPECT_EQ (::waitpid (pid, nullptr, WNOHANG), -1);

    // A kill before the start keeps the command from starting; so does a second start.
    QvChildProcess early;
    early.kill();
    EXPECT_FALSE (early.start ({ "true" }));
    EXPECT_EQ (early.waitForExit (100).outcome, Outcome::notStarted);
    EXPECT_FALSE (process.start ({ "true" }));
}

TEST (QvChildProcess, AProgramThatCannotStartIsReported)
{
    QvChildProcess missing;
    // The failure shows in start itself, not later as an exit code.
    EXPECT_FALSE (missing.start ({ "zarquin-no-such-program" }));
    EXPECT_EQ (missing.waitForExit (100).outcome, Outcome::notStarted);

    QvChildProcess empty;
    EXPECT_FALSE (empty.start ({}));
}

TEST (QvChildProcess, RunsInASessionOfItsOwnWithOnlyTheStandardDescriptorsAndTheGivenEnvironment)
{
    // A descriptor of ours that is not close-on-exec must not reach the command.
    const auto opened = ::open ("/dev/null", O_RDONLY);
    // F_DUPFD gives the lowest free descriptor from 100 up with close-on-exec clear, so exec alone
    // would pass it on.
    const auto leaked = ::fcntl (opened, F_DUPFD, 100);
    ::close (opened);
    ASSERT_GE (leaked, 100);

    // Both are in our own environment, so without the changes passed to start the command would
    // inherit "old" and "here".
    const zarquin::test::ScopedEnvironmentVariable changed ("ZARQUIN_CHANGED", std::string ("old"));
    const zarquin::test::ScopedEnvironmentVariable removed ("ZARQUIN_REMOVED", std::string ("here"));

    QvChildProcess process;
    // Prints three parts, read in this order below: descriptor names, a line with session id and
    // pid, and the variables. Field 6 of the stat file is the session id. ${ZARQUIN_REMOVED-unset}
    // yields "unset" only if the variable does not exist, which tells removal from an empty value.
    ASSERT_TRUE (process.start ({ "sh", "-c", "ls /proc/$$/fd; echo \"sid $(cut -d' ' -f6 /proc/$$/stat) pid $$\"; "
                                              "echo \"[$ZARQUIN_CHANGED][${ZARQUIN_REMOVED-unset}][$ZARQUIN_ADDED]\"" },
                                 {}, { { "ZARQUIN_CHANGED", std::string ("new") }, { "ZARQUIN_REMOVED", std::nullopt },
                                       { "ZARQUIN_ADDED", std::string ("added") } }));
    const auto result = process.waitForExit (5000);
    ::close (leaked);

    ASSERT_EQ (result.outcome, Outcome::exited);
    std::istringstream lines (result.standardOutput);
    std::string line;
    std::vector<std::string> descriptors;

    // Ends with the sid line still held in line, which is parsed further down.
    while (std::getline (lines, line) && line.rfind ("sid ", 0) != 0)
        descriptors.push_back (line);

    // Besides the three, only ls's own descriptor for the folder it reads (3).
    EXPECT_LE (descriptors.size(), 4u);

    for (const auto& d : descriptors)
        EXPECT_TRUE (d == "0" || d == "1" || d == "2" || d == "3") << d;

    // The session id is the command's own process id.
    std::istringstream ids (line);
    std::string sidWord, sid, pidWord, pid;
    ids >> sidWord >> sid >> pidWord >> pid;
    EXPECT_EQ (sid, pid);

    ASSERT_TRUE (std::getline (lines, line));
    EXPECT_EQ (line, "[new][unset][added]");
}
