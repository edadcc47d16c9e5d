/*
 * Tests the Wi-Fi commands in two layers: first the pure functions that split and parse nmcli
 * output, word error messages and build argument lists, then whole scans and connection attempts
 * against a fake network manager. The fake is given a reply for each nmcli command and records the
 * programs, arguments and input it saw, so a test can check both the result and what was run to
 * get it. Elapsed time and leftover child processes show whether a timeout or a cancel really
 * ended the command. Cancelling is tested from a second thread that shares the job with the
 * attempt.
 */
#include "qvkit/widgets/QvWiFiCommands.h"

#include "support/FakeNetworkManager.h"
#include "support/ProcessWatch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using qvkit::QvWiFiCommands;
using qvkit::WiFiNetwork;
using zarquin::test::FakeNetworkManager;
using zarquin::test::endsWithin;
using zarquin::test::secondsSince;
using Strings = std::vector<std::string>;

namespace
{
    using Clock = std::chrono::steady_clock;

    Strings toStrings (const juce::StringArray& a)
    {
        Strings result;

        for (const auto& s : a)
            result.push_back (s.toStdString());

        return result;
    }

    // Waits short enough for tests; no pauses around connecting.
    QvWiFiCommands::Settings quickSettings (juce::StringArray prefix = { "sudo", "-n", "--" })
    {
        QvWiFiCommands::Settings settings;
        settings.commandPrefix = prefix;
        // The values are positional, so they depend on the member order of the timing struct. The
        // final 0 removes the pause around connecting, which the cancel test sets to a long value
        // again.
        settings.timing = { 3000, 2000, 2000, 2000, 2000, 2000, 0 };
        return settings;
    }

    // Puts a network into one string, such as "home/72/secured/connected", so that a mismatch in a
    // test shows all fields at once. The last part is left out for a network that isn't connected.
    std::string describe (const WiFiNetwork& n)
    {
        return n.ssid.toStdString() + "/" + std::to_string (n.signal) + (n.isSecured ? "/secured" : "/open")
             + (n.isConnected ? "/connected" : "");
    }

    Strings describe (const std::vector<WiFiNetwork>& networks)
    {
        Strings result;

        for (const auto& n : networks)
            result.push_back (describe (n));

        return result;
    }

    // Names and passwords that a shell, sudo or nmcli's option parsing would take apart.
    const juce::String awkwardSsid = juce::String::fromUTF8 ("-net \"it's\" $(touch SSIDFILE) `id` caf\xc3\xa9");
    // The marker file differs from the one in the SSID, so a test can tell which of the two texts
    // was executed or leaked.
    const std::string awkwardPassword = "-p 'a\"s $(touch PASSFILE) `id` --ask";
}

TEST (QvWiFiCommands, TerseLinesSplitOnlyAtUnescapedColons)
{
    struct Case { const char* line; Strings fields; };
    const Case cases[] = {
        { "home:72:WPA2:yes", { "home", "72", "WPA2", "yes" } },
        { ":40::no", { "", "40", "", "no" } },
        { "x\\:99\\:WPA2\\:yes:40:--:no", { "x:99:WPA2:yes", "40", "--", "no" } },
        { "back\\\\slash:50:WPA1 WPA2:no", { "back\\slash", "50", "WPA1 WPA2", "no" } },
        { "trail\\\\:30:WEP:no", { "trail\\", "30", "WEP", "no" } },
        { "lone\\", { "lone\\" } },
        { "", { "" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (toStrings (QvWiFiCommands::splitTerseLine (c.line)), c.fields) << c.line;
}

TEST (QvWiFiCommands, ListOutputBecomesSortedNetworks)
{
    struct Case { const char* what; const char* output; Strings networks; };
    // Each line holds name, signal, security and active flag, in that order. In the case of the
    // escaped name, the line has just three unescaped colons, so the name is x:99:WPA2:yes, the
    // signal 40, the security "--" and the flag no. Had the escaped colons split too, it would
    // have read as a secured, connected network called x. The expected lists also fix the sorting,
    // so their order matters.
    const Case cases[] = {
        { "a secured connected network and an open one",
          "home:72:WPA2:yes\nopen:40::no", { "home/72/secured/connected", "open/40/open" } },
        { "\"--\" security is open; only exactly \"yes\" is connected",
          "dash:20:--:no\ncase:20:WPA2:Yes", { "case/20/secured", "dash/20/open" } },
        { "an empty SSID and a line of three fields are skipped",
          ":55:WPA2:no\nthree:10:WPA2\nkept:10:WPA2:no", { "kept/10/secured" } },
        { "an escaped name cannot pose as a connected network",
          "x\\:99\\:WPA2\\:yes:40:--:no", { "x:99:WPA2:yes/40/open" } },
        { "signals outside 0..100 are held to it, a fifth field is ignored",
          "big:250:WEP:no\nneg:-5::no:extra", { "big/100/secured", "neg/0/open" } },
        { "blank lines and Windows line ends",
          "\n  \nwin:60:WPA2:no\r\n", { "win/60/secured" } },
        { "connected first, then by name ignoring case",
          "charlie:1::no\nAlpha:2::no\nbeta:3::yes", { "beta/3/open/connected", "Alpha/2/open", "charlie/1/open" } },
        { "two connected ones sort among themselves",
          "zed:1::yes\nbob:2::no\nAmy:3::yes", { "Amy/3/open/connected", "zed/1/open/connected", "bob/2/open" } },
        { "the same name twice (two access points) keeps both in their order",
          "mesh:80:WPA2:no\nmesh:30:WPA2:no", { "mesh/80/secured", "mesh/30/secured" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (describe (QvWiFiCommands::parseNetworkList (c.output)), c.networks) << c.what;
}

TEST (QvWiFiCommands, ConnectFailuresAreMappedFromTheOutput)
{
    const juce::String twoHundred = juce::String::repeatedString ("0123456789", 20);

    struct Case { juce::String output, expected; };
    // Some outputs match more than one message, so these cases fix which wins. The first one holds
    // "Connection activation failed" as well as the supplicant error, and the password message
    // comes out. The fourth says that the network could not be found, yet counts as a failed
    // activation. Text that matches nothing is quoted, cut to 50 characters and with line breaks
    // and tabs turned into spaces.
    const Case cases[] = {
        { "Error: Connection activation failed: (7) Secrets were required. 802.1X supplicant failed",
          "Authentication failed - incorrect password" },
        { "Error: supplicant failed", "Authentication failed - incorrect password" },
        { "Error: No network with SSID 'home' found.", "Network not found: home" },
        { "Error: Connection activation failed: (53) The Wi-Fi network could not be found.", "Connection activation failed" },
        { twoHundred, "Connection failed: " + twoHundred.substring (0, 50) },
        { "Error:\nsomething\tunexpected", "Connection failed: Error: something unexpected" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (QvWiFiCommands::describeConnectFailure (c.output, "home"), c.expected) << c.output;
}

TEST (QvWiFiCommands, CommandsAreArgumentListsBehindAConfigurablePrefix)
{
    const QvWiFiCommands viaSudo;
    // An empty prefix makes nmcli itself the program to start, with no sudo before it.
    const QvWiFiCommands direct (quickSettings ({}));

    struct Case { juce::StringArray arguments; Strings expected; };
    // With -n sudo fails instead of asking for a password, and -- ends sudo's own options. The
    // fields after -f must keep the order that the list parser expects. The connect command takes
    // just a flag saying whether there is a password, which adds --ask, so the password has no way
    // into the arguments. An empty SSID still remains as an argument of its own.
    const Case cases[] = {
        { viaSudo.rescanCommand(), { "sudo", "-n", "--", "nmcli", "device", "wifi", "rescan" } },
        { viaSudo.listCommand(), { "sudo", "-n", "--", "nmcli", "-t", "-f", "SSID,SIGNAL,SECURITY,ACTIVE", "device", "wifi", "list" } },
        { viaSudo.takeDownCommand(), { "sudo", "-n", "--", "nmcli", "connection", "down", "preconfigured" } },
        { viaSudo.connectCommand ("my net", false), { "sudo", "-n", "--", "nmcli", "device", "wifi", "connect", "my net" } },
        { viaSudo.connectCommand ("my net", true), { "sudo", "-n", "--", "nmcli", "--ask", "device", "wifi", "connect", "my net" } },
        { viaSudo.checkCommand(), { "sudo", "-n", "--", "nmcli", "connection", "show", "--active" } },
        { direct.rescanCommand(), { "nmcli", "device", "wifi", "rescan" } },
        { direct.connectCommand ("", true), { "nmcli", "--ask", "device", "wifi", "connect", "" } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (toStrings (c.arguments), c.expected);

    // The waits the selector is built with unless a test shortens them.
    const auto& timing = viaSudo.getSettings().timing;
    EXPECT_EQ (timing.rescanIntervalMs, 3000);
    EXPECT_EQ (timing.rescanWaitMs, 3000);
    EXPECT_EQ (timing.listWaitMs, 5000);
    EXPECT_EQ (timing.takeDownWaitMs, 5000);
    EXPECT_EQ (timing.connectWaitMs, 15000);
    EXPECT_EQ (timing.checkWaitMs, 3000);
    EXPECT_EQ (timing.settleMs, 2000);
}

TEST (QvWiFiCommands, ScanRescansThenListsAndReportsEachFailure)
{
    using Outcome = QvWiFiCommands::ScanOutcome;

    struct Case
    {
        const char* what;
        juce::StringArray prefix;
        // A reply is written in order as standard output, standard error, exit status and the
        // seconds the command takes. Values left out keep their defaults.
        FakeNetworkManager::Reply rescan, list;
        bool refuseSudo;
        Outcome outcome;
        Strings networks;
        // Upper limit in seconds for the whole scan. A command that would take 30 seconds is cut
        // off after its wait of 2000 ms, so 3.5 leaves room for that wait and the other command,
        // while 2.0 is for scans that should not have to wait at all.
        double atMost;
    };

    const Case cases[] = {
        { "listed", { "sudo", "-n", "--" }, {}, { "b:50:WPA2:no\na:60::yes\n" }, false, Outcome::listed, { "a/60/open/connected", "b/50/secured" }, 2.0 },
        { "a failing rescan still lists", { "sudo", "-n", "--" }, { "", "Error: Scanning not allowed", 1 }, { "a:60::no" }, false, Outcome::listed, { "a/60/open" }, 2.0 },
        { "a slow rescan is killed at its wait", { "sudo", "-n", "--" }, { "", "", 0, 30.0 }, { "a:60::no" }, false, Outcome::listed, { "a/60/open" }, 3.5 },
        { "no sudo needed", {}, {}, { "a:60::no" }, false, Outcome::listed, { "a/60/open" }, 2.0 },
        { "empty output", { "sudo", "-n", "--" }, {}, { "  \n" }, false, Outcome::noNetworks, {}, 2.0 },
        { "sudo wants a password", { "sudo", "-n", "--" }, {}, { "a:60::no" }, true, Outcome::listFailed, {}, 2.0 },
        { "the list command fails", { "sudo", "-n", "--" }, {}, { "a:60::no", "Error: NetworkManager is not running.", 8 }, false, Outcome::listFailed, {}, 2.0 },
        { "the list command hangs", { "sudo", "-n", "--" }, {}, { "a:60::no", "", 0, 30.0 }, false, Outcome::listFailed, {}, 3.5 },
        { "errors on standard error are not networks", { "sudo", "-n", "--" }, {}, { "a:60::no", "Warning: x:1:WPA2:yes" }, false, Outcome::listed, { "a/60/open" }, 2.0 },
        { "the rescan cannot start", { "zarquin-no-such-sudo" }, {}, {}, false, Outcome::rescanFailed, {}, 2.0 },
    };

    for (const auto& c : cases)
    {
        FakeNetworkManager fake;
        fake.reply ("rescan", c.rescan);
        fake.reply ("list", c.list);
        fake.refuseSudo (c.refuseSudo);

        const QvWiFiCommands commands (quickSettings (c.prefix));
        QvWiFiCommands::Job job;
        const auto start = Clock::now();
        const auto result = commands.scan (job);

        EXPECT_EQ (result.outcome, c.outcome) << c.what;
        EXPECT_EQ (describe (result.networks), c.networks) << c.what;
        EXPECT_LT (secondsSince (start), c.atMost) << c.what;

        // With a prefix program that doesn't exist neither sudo nor nmcli runs, so the list of
        // programs below doesn't apply.
        if (c.outcome == Outcome::rescanFailed)
            continue;

        Strings programs;

        for (const auto& call : fake.calls())
            programs.push_back (call.program);

        // The fake records sudo and the nmcli started by it as separate calls, so a scan through
        // sudo gives four entries, one pair each for rescan and list. A refusing sudo doesn't
        // start nmcli and leaves two entries, which also shows that the list is still tried after
        // the refused rescan.
        const Strings expected = c.prefix.isEmpty() ? Strings { "nmcli", "nmcli" }
                               : c.refuseSudo       ? Strings { "sudo", "sudo" }
                                                    : Strings { "sudo", "nmcli", "sudo", "nmcli" };
        EXPECT_EQ (programs, expected) << c.what;
    }
}

TEST (QvWiFiCommands, TheSsidIsOneArgumentAndThePasswordOnlyNmclisInput)
{
    // The empty password stands for an open network: --ask must then be missing and nothing may be
    // read as an answer.
    for (const auto* password : { awkwardPassword.c_str(), "" })
    {
        FakeNetworkManager fake;
        const auto folder = fake.folder().path();
        const auto withPassword = *password != 0;

        // The marker files would appear in the working folder if anything ran them.
        const auto previous = std::filesystem::current_path();
        std::filesystem::current_path (folder);

        const QvWiFiCommands commands (quickSettings());
        QvWiFiCommands::Job job;
        const auto result = commands.connect (job, awkwardSsid, password);
        // The working folder belongs to the whole process. It is put back before the checks
        // because a failing ASSERT leaves the function at once and would let later tests run in
        // the fake's folder.
        std::filesystem::current_path (previous);

        EXPECT_TRUE (result.success);
        EXPECT_EQ (result.message, "Successfully connected to: " + awkwardSsid);
        EXPECT_FALSE (result.cancelled);

        // Take down, connect, check: each through sudo -n.
        const auto calls = fake.calls();
        const auto ssid = awkwardSsid.toStdString();
        const auto connect = withPassword ? Strings { "--ask", "device", "wifi", "connect", ssid }
                                          : Strings { "device", "wifi", "connect", ssid };
        Strings viaSudo { "-n", "--", "nmcli" };
        viaSudo.insert (viaSudo.end(), connect.begin(), connect.end());

        // Three commands with two records each, sudo before nmcli: 0 and 1 take the old connection
        // down, 2 and 3 connect, 4 and 5 check. It is an ASSERT because the lines below index into
        // the calls.
        ASSERT_EQ (calls.size(), 6u);
        EXPECT_EQ (calls[1].arguments, (Strings { "connection", "down", "preconfigured" }));
        EXPECT_EQ (calls[2].program, "sudo");
        EXPECT_EQ (calls[2].arguments, viaSudo);
        EXPECT_EQ (calls[3].arguments, connect);
        EXPECT_EQ (calls[5].arguments, (Strings { "connection", "show", "--active" }));

        // The password must arrive byte for byte as one answer on nmcli's input, quotes and spaces
        // included.
        EXPECT_EQ (fake.answersRead(), withPassword ? Strings { awkwardPassword } : Strings {});
        EXPECT_FALSE (std::filesystem::exists (folder / "SSIDFILE"));
        EXPECT_FALSE (std::filesystem::exists (folder / "PASSFILE"));

        if (withPassword)
        {
            for (const auto& call : calls)
                for (const auto& argument : call.arguments)
                    EXPECT_EQ (argument.find ("PASSFILE"), std::string::npos) << argument;

            // The command lines as every other user of the machine sees them.
            EXPECT_NE (fake.commandLines().find ("SSIDFILE"), std::string::npos);
            EXPECT_EQ (fake.commandLines().find ("PASSFILE"), std::string::npos);
        }
    }
}

TEST (QvWiFiCommands, FailedConnectionsGiveTheirMessages)
{
    struct Case { const char* what; juce::StringArray prefix; FakeNetworkManager::Reply reply; std::string password; juce::String message; };
    // In the masking case the message puts standard error before standard output and trims the
    // end, although the prompt comes first in the reply. The nine characters of the password
    // become eight asterisks, so the mask doesn't give away its length. The cases with an empty
    // password connect without --ask.
    const Case cases[] = {
        { "wrong password", { "sudo", "-n", "--" }, { "", "Error: Connection activation failed: 802.1X supplicant failed", 4 }, "secret-pw",
          "Authentication failed - incorrect password" },
        { "not in range", { "sudo", "-n", "--" }, { "", "Error: No network with SSID 'cafe' found.", 10 }, "secret-pw", "Network not found: cafe" },
        { "activation", { "sudo", "-n", "--" }, { "", "Error: Connection activation failed: (1) Unknown error", 4 }, "", "Connection activation failed" },
        { "other, errors first and the password masked", { "sudo", "-n", "--" },
          { "Password: ", "Error: key secret-pw refused", 4 }, "secret-pw", "Connection failed: Error: key ******** refused Password:" },
        { "a password with a line break is refused before anything runs", { "sudo", "-n", "--" }, {}, "line\nbreak",
          "Connection failed: the password holds a line break" },
        { "the command cannot start", { "zarquin-no-such-sudo" }, {}, "", "Failed to start connection process" },
    };

    for (const auto& c : cases)
    {
        FakeNetworkManager fake;
        fake.reply ("connect", c.reply);

        const QvWiFiCommands commands (quickSettings (c.prefix));
        QvWiFiCommands::Job job;
        const auto result = commands.connect (job, "cafe", c.password);

        EXPECT_FALSE (result.success) << c.what;
        EXPECT_FALSE (result.cancelled) << c.what;
        EXPECT_EQ (result.message, c.message) << c.what;
        // "show" occurs in the check command alone, so an empty result means that the attempt
        // stopped at the failed step.
        EXPECT_TRUE (fake.nmcliCallsWith ("show").empty()) << c.what << ": no check after a failure";

        // Not even the take-down may have run, so a password that can't be used leaves the present
        // connection up.
        if (c.password.find ('\n') != std::string::npos)
        {
            EXPECT_TRUE (fake.calls().empty()) << c.what;
        }
    }
}

TEST (QvWiFiCommands, AConnectThatOutlivesItsWaitIsKilledWithItsChildren)
{
    FakeNetworkManager fake;
    // The final true makes the fake command leave a child process behind. Killing just the command
    // would let that child live on, so the test looks at both.
    fake.reply ("connect", { "", "", 0, 30.0, true });

    auto settings = quickSettings();
    // Far below the 30 seconds of the reply, so the attempt can end within the 2 seconds checked
    // below only if the timeout cuts it short.
    settings.timing.connectWaitMs = 500;
    const QvWiFiCommands commands (settings);
    QvWiFiCommands::Job job;

    const auto start = Clock::now();
    const auto result = commands.connect (job, "slow", "password1");

    EXPECT_FALSE (result.success);
    EXPECT_EQ (result.message, "Connection timeout");
    EXPECT_LT (secondsSince (start), 2.0);

    const auto child = fake.childLeftBehind ("connect");
    ASSERT_TRUE (child.has_value());
    // A killed process may take a moment to disappear, so the child gets up to two seconds.
    EXPECT_TRUE (endsWithin (*child, std::chrono::milliseconds (2000)));
}

TEST (QvWiFiCommands, CancelStopsTheAttemptWhereverItIs)
{
    // While the connect command runs: it is killed and there is nothing to report.
    {
        FakeNetworkManager fake;
        fake.reply ("connect", { "", "", 0, 30.0, true });
        const QvWiFiCommands commands (quickSettings());
        QvWiFiCommands::Job job;
        QvWiFiCommands::ConnectResult result;

        const auto start = Clock::now();
        std::thread attempt ([&] { result = commands.connect (job, "slow", "password1"); });

        // The child's existence proves that the connect command is running, so the cancel hits
        // that step and not the take-down before it. The limit of five seconds keeps the test from
        // hanging if the child doesn't appear.
        while (! fake.childLeftBehind ("connect").has_value() && secondsSince (start) < 5.0)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));

        job.cancel();
        // The other thread writes the result, so it must have ended before the result is read.
        attempt.join();

        EXPECT_TRUE (result.cancelled);
        EXPECT_LT (secondsSince (start), 2.0);
        ASSERT_TRUE (fake.childLeftBehind ("connect").has_value());
        EXPECT_TRUE (endsWithin (*fake.childLeftBehind ("connect"), std::chrono::milliseconds (2000)));
        EXPECT_TRUE (fake.nmcliCallsWith ("show").empty());
    }

    // During the pause before connecting: the connect command never starts.
    {
        FakeNetworkManager fake;
        auto settings = quickSettings();
        // A pause this long can't run out during the test. Ending in under two seconds therefore
        // means that the cancel interrupts the pause and doesn't just take effect after it.
        settings.timing.settleMs = 30000;
        const QvWiFiCommands commands (settings);
        QvWiFiCommands::Job job;
        QvWiFiCommands::ConnectResult result;

        const auto start = Clock::now();
        std::thread attempt ([&] { result = commands.connect (job, "home", "password1"); });
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        job.cancel();
        attempt.join();

        EXPECT_TRUE (result.cancelled);
        EXPECT_LT (secondsSince (start), 2.0);
        EXPECT_TRUE (fake.nmcliCallsWith ("connect").empty());
        // The password is handed over only to a running connect command, so a cancel before that
        // leaves no answer read.
        EXPECT_TRUE (fake.answersRead().empty());
    }
}
