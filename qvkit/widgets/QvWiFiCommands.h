#pragma once

#include "qvkit/widgets/QvChildProcess.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace qvkit
{

/** One network in range as NetworkManager lists it. */
struct WiFiNetwork
{
    juce::String ssid;
    int signal = 0;            ///< 0..100
    bool isConnected = false;
    bool isSecured = false;
};

/**
    The NetworkManager commands behind `QvWiFiSelector`, and the reading of what they print.

    Every command is an argument list: the configured prefix (by default `sudo -n --`, so that
    sudo fails at once instead of asking for a password; empty where the user may run nmcli
    directly), then `nmcli` and its arguments. An SSID is always one argument. A password is
    never an argument: `nmcli --ask` reads it from its standard input, so it shows in no
    process list and no sudo log. Commands run with English, UTF-8 messages so that their
    texts can be recognised.

    `scan` and `connect` block for up to their commands' waits and belong on a worker thread;
    the rest may be called from any thread.
*/
class QvWiFiCommands
{
public:
    /** How long each command may take and how long the pauses around connecting last, in ms. */
    struct Timing
    {
        int rescanIntervalMs = 3000;
        int rescanWaitMs = 3000;
        int listWaitMs = 5000;
        int takeDownWaitMs = 5000;
        int connectWaitMs = 15000;
        int checkWaitMs = 3000;
        int settleMs = 2000;     ///< before connecting, and after a success before the check
    };

    struct Settings
    {
        /** Put before `nmcli` in every command. */
        juce::StringArray commandPrefix { "sudo", "-n", "--" };
        Timing timing;
    };

    /**
        A run of commands that another thread can stop: `cancel` kills the command that is
        running, cuts a pause short, and keeps any further command from starting.
    */
    class Job
    {
    public:
        void cancel();
        bool isCancelled() const noexcept { return cancelled; }

        /** Runs one command to its end or its wait; `notStarted` once cancelled. */
        QvChildProcess::Result run (const juce::StringArray& arguments, int waitMs, std::string standardInput = {});

        /** Pauses; false when cancelled (at once or on the way). */
        bool pause (int milliseconds);

    private:
        std::mutex mutex;
        std::condition_variable wake;
        std::atomic<bool> cancelled { false };
        std::shared_ptr<QvChildProcess> current;
    };

    enum class ScanOutcome { listed, noNetworks, rescanFailed, listFailed, cancelled };

    struct ScanResult
    {
        ScanOutcome outcome = ScanOutcome::cancelled;
        std::vector<WiFiNetwork> networks;   ///< in display order
    };

    struct ConnectResult
    {
        bool success = false;
        juce::String message;
        bool cancelled = false;   ///< stopped by `Job::cancel`: there is nothing to report
    };

    /** With the default settings. */
    QvWiFiCommands();
    explicit QvWiFiCommands (Settings settings);

    const Settings& getSettings() const noexcept { return settings; }

    juce::StringArray rescanCommand() const;
    juce::StringArray listCommand() const;
    juce::StringArray takeDownCommand() const;
    /** With `passwordOnInput`, nmcli asks for the password and reads it from its input. */
    juce::StringArray connectCommand (const juce::String& ssid, bool passwordOnInput) const;
    juce::StringArray checkCommand() const;

    /** Rescans, then lists. A list command that fails, times out or exits with an error leaves
        `listFailed`, never an empty list. */
    ScanResult scan (Job& job) const;

    /** Takes the preconfigured profile down, pauses, connects, and after a success pauses and
        checks. The password (wiped afterwards) goes to nmcli's input only. */
    ConnectResult connect (Job& job, const juce::String& ssid, std::string password) const;

    /** Splits one line of nmcli's terse output at its unescaped colons, undoing the tool's
        escapes ("\:" for a colon and "\\" for a backslash inside a field). */
    static juce::StringArray splitTerseLine (const juce::String& line);

    /** The networks in a list command's output: lines of fewer than four fields, and those with
        an empty SSID, are skipped; the result is sorted. */
    static std::vector<WiFiNetwork> parseNetworkList (const juce::String& output);

    /** Connected networks first, each group by SSID ignoring case; equal ones keep their order. */
    static void sortNetworks (std::vector<WiFiNetwork>& networks);

    /** The message for a connect command that exited with an error, from its output. */
    static juce::String describeConnectFailure (const juce::String& output, const juce::String& ssid);

    /** Command output as text: invalid UTF-8 and NUL bytes cannot get through. */
    static juce::String textFromBytes (const std::string& bytes);

private:
    juce::StringArray command (std::initializer_list<const char*> arguments) const;

    Settings settings;
};

} // namespace qvkit
