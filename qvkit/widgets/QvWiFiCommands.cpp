/*
 * Runs Wi-Fi actions as nmcli child processes and turns their output into sorted rows and short
 * messages. Each command goes through Job::run, which stores the process under the job's mutex so
 * that a cancel from another thread can kill it. After a command or pause, scan and connect look
 * at the job's flag and leave early with a result marked as cancelled. The flag is never cleared,
 * so each scan or attempt needs a new Job. Output bytes pass through textFromBytes before anything
 * parses or matches them.
 */
#include "qvkit/widgets/QvWiFiCommands.h"

#include <algorithm>
#include <chrono>
#include <optional>

namespace qvkit
{

namespace
{
    using Outcome = QvChildProcess::Outcome;

    // nmcli's messages are matched as English texts; UTF-8 keeps SSIDs as they are. LANGUAGE
    // would override the messages' language even so.
    const std::vector<QvChildProcess::EnvironmentChange> commandEnvironment {
        { "LC_ALL", std::string ("C.UTF-8") },
        { "LANGUAGE", std::nullopt },
    };

    // Writes through a volatile pointer because the compiler could drop plain stores to memory
    // that is about to be released. The string is cleared last: clearing alone would leave the
    // bytes in place, and the loop needs the old size.
    void wipe (std::string& secret)
    {
        auto* bytes = reinterpret_cast<volatile char*> (secret.data());

        for (std::size_t i = 0; i < secret.size(); ++i)
            bytes[i] = 0;

        secret.clear();
    }

    // For a message that may be shown: no line breaks or other control characters.
    juce::String printable (const juce::String& text)
    {
        juce::String result;

        for (const auto c : text)
            result += (c < 0x20 || c == 0x7f) ? juce::juce_wchar (' ') : c;

        return result;
    }
}

void QvWiFiCommands::Job::cancel()
{
    std::shared_ptr<QvChildProcess> running;
    {
        // Setting the flag and taking the process under one lock leaves run no gap: either it sees
        // the flag and starts nothing, or its process is found here. The lock also keeps pause
        // from missing the wake-up between testing the flag and going to sleep.
        const std::lock_guard lock (mutex);
        cancelled = true;
        running = current;
    }

    wake.notify_all();

    // Killed outside the lock; the shared pointer keeps the process alive even if run drops its
    // own meanwhile.
    if (running != nullptr)
        running->kill();
}

QvChildProcess::Result QvWiFiCommands::Job::run (const juce::StringArray& arguments, int waitMs, std::string standardInput)
{
    auto process = std::make_shared<QvChildProcess>();
    {
        const std::lock_guard lock (mutex);

        if (cancelled)
        {
            wipe (standardInput);
            return {};
        }

        current = process;
    }

    // A cancel from here on reaches the process: before its start it keeps it from starting.
    QvChildProcess::Result result;

    // A failed start leaves the default result, the same one that a cancelled job gets.
    if (process->start (arguments, std::move (standardInput), commandEnvironment))
        result = process->waitForExit (waitMs);

    const std::lock_guard lock (mutex);
    current.reset();
    return result;
}

bool QvWiFiCommands::Job::pause (int milliseconds)
{
    std::unique_lock lock (mutex);
    // The predicate makes an already cancelled job return at once and ignores spurious wake-ups. A
    // negative pause counts as zero.
    wake.wait_for (lock, std::chrono::milliseconds (std::max (0, milliseconds)), [this] { return cancelled.load(); });
    return ! cancelled;
}

QvWiFiCommands::QvWiFiCommands() : QvWiFiCommands (Settings {})
{
}

QvWiFiCommands::QvWiFiCommands (Settings s) : settings (std::move (s))
{
}

juce::StringArray QvWiFiCommands::command (std::initializer_list<const char*> arguments) const
{
    // With the default prefix, a rescan becomes: sudo -n -- nmcli device wifi rescan.
    auto result = settings.commandPrefix;
    result.add ("nmcli");

    for (const auto* a : arguments)
        result.add (a);

    return result;
}

juce::StringArray QvWiFiCommands::rescanCommand() const   { return command ({ "device", "wifi", "rescan" }); }
// parseNetworkList reads these fields by position, so their order here and the indices there must
// change together.
juce::StringArray QvWiFiCommands::listCommand() const     { return command ({ "-t", "-f", "SSID,SIGNAL,SECURITY,ACTIVE", "device", "wifi", "list" }); }
juce::StringArray QvWiFiCommands::takeDownCommand() const { return command ({ "connection", "down", "preconfigured" }); }
juce::StringArray QvWiFiCommands::checkCommand() const    { return command ({ "connection", "show", "--active" }); }

juce::StringArray QvWiFiCommands::connectCommand (const juce::String& ssid, bool passwordOnInput) const
{
    auto result = passwordOnInput ? command ({ "--ask", "device", "wifi", "connect" })
                                  : command ({ "device", "wifi", "connect" });
    // Added as one list element, so spaces in an SSID do not split it.
    result.add (ssid);
    return result;
}

QvWiFiCommands::ScanResult QvWiFiCommands::scan (Job& job) const
{
    // Starts out as cancelled, so the early returns below need not set an outcome.
    ScanResult result;
    const auto rescan = job.run (rescanCommand(), settings.timing.rescanWaitMs);

    if (job.isCancelled())
        return result;

    // A rescan that fails or is slow still leaves the last scan's list to read.
    if (rescan.outcome == Outcome::notStarted)
    {
        result.outcome = ScanOutcome::rescanFailed;
        return result;
    }

    const auto list = job.run (listCommand(), settings.timing.listWaitMs);

    if (job.isCancelled())
        return result;

    // The exit code counts only once the process has exited by itself.
    if (list.outcome != Outcome::exited || list.exitCode != 0)
    {
        result.outcome = ScanOutcome::listFailed;
        return result;
    }

    auto output = textFromBytes (list.standardOutput);

    // A cut-off last line would list a network with a cut-off name or signal.
    if (list.truncated)
        output = output.upToLastOccurrenceOf ("\n", false, false);

    output = output.trim();

    if (output.isEmpty())
    {
        result.outcome = ScanOutcome::noNetworks;
        return result;
    }

    result.outcome = ScanOutcome::listed;
    // The list can still be empty here: a hidden network's line, such as ":70:WPA2:no", is
    // skipped.
    result.networks = parseNetworkList (output);
    return result;
}

QvWiFiCommands::ConnectResult QvWiFiCommands::connect (Job& job, const juce::String& ssid, std::string password) const
{
    ConnectResult result;
    result.cancelled = true;

    // The destructor wipes the password on every way out, including the early returns.
    struct Wiper { std::string& s; ~Wiper() { wipe (s); } } wiper { password };

    // A line break would end the answer early and answer nmcli's next question with the rest.
    if (password.find_first_of ("\r\n") != std::string::npos)
        return { false, "Connection failed: the password holds a line break", false };

    // Its result is not looked at, so the attempt goes on even when the profile was not up. A
    // cancel during it is caught by the pause below.
    job.run (takeDownCommand(), settings.timing.takeDownWaitMs);

    if (! job.pause (settings.timing.settleMs))
        return result;

    // An empty password means an open network: nmcli is then not told to ask and gets no input.
    const auto withPassword = ! password.empty();
    const auto connectRun = job.run (connectCommand (ssid, withPassword), settings.timing.connectWaitMs,
                                     withPassword ? password + "\n" : std::string());

    if (job.isCancelled())
        return result;

    result.cancelled = false;

    if (connectRun.outcome == Outcome::notStarted)
        return { false, "Failed to start connection process", false };

    if (connectRun.outcome != Outcome::exited)
        return { false, "Connection timeout", false };

    if (connectRun.exitCode != 0)
    {
        // Errors first, so that they lead any part of the output that is shown; the password
        // cannot be part of it, whatever the tool echoes.
        auto bytes = connectRun.standardError + "\n" + connectRun.standardOutput;

        // The password must not be empty here, since an empty search text matches everywhere and
        // the loop would never end. Masking works on the raw bytes, before textFromBytes can alter
        // them. The search resumes behind the mask, so a password of asterisks is not found again
        // inside its own replacement.
        if (withPassword)
        {
            const std::string mask (8, '*');

            for (auto at = bytes.find (password); at != std::string::npos; at = bytes.find (password, at + mask.size()))
                bytes.replace (at, password.size(), mask);
        }

        const auto output = textFromBytes (bytes).trim();
        wipe (bytes);
        return { false, describeConnectFailure (output, ssid), false };
    }

    result = { true, "Successfully connected to: " + ssid, false };

    // The check's result does not change the outcome, but a cancel during this pause or check
    // still marks the result as cancelled.
    if (job.pause (settings.timing.settleMs))
        job.run (checkCommand(), settings.timing.checkWaitMs);

    result.cancelled = job.isCancelled();
    return result;
}

juce::StringArray QvWiFiCommands::splitTerseLine (const juce::String& line)
{
    // Byte by byte: "\\" and ":" are ASCII, which never occurs inside a multi-byte character.
    const auto bytes = line.toStdString();
    juce::StringArray fields;
    std::string field;

    for (std::size_t i = 0; i < bytes.size(); ++i)
    {
        // A backslash makes the next byte literal: "My\:Net:70:WPA2:yes" gives "My:Net", "70",
        // "WPA2" and "yes". A lone backslash at the end of the line is kept.
        if (bytes[i] == '\\' && i + 1 < bytes.size())
            field += bytes[++i];
        else if (bytes[i] == ':')
            fields.add (juce::String::fromUTF8 (std::exchange (field, {}).c_str()));
        else
            field += bytes[i];
    }

    // The last field has no colon behind it, so even an empty line gives one empty field.
    fields.add (juce::String::fromUTF8 (field.c_str()));
    return fields;
}

std::vector<WiFiNetwork> QvWiFiCommands::parseNetworkList (const juce::String& output)
{
    std::vector<WiFiNetwork> networks;

    for (const auto& line : juce::StringArray::fromLines (output))
    {
        const auto fields = splitTerseLine (line);

        if (fields.size() < 4 || fields[0].isEmpty())
            continue;

        WiFiNetwork network;
        network.ssid = fields[0];
        // Text that is no number reads as 0, and 120 becomes 100.
        network.signal = std::clamp (fields[1].trim().getIntValue(), 0, 100);
        network.isSecured = fields[2].isNotEmpty() && fields[2] != "--";
        // An exact match, which relies on the English output requested by commandEnvironment.
        network.isConnected = fields[3] == "yes";
        networks.push_back (std::move (network));
    }

    sortNetworks (networks);
    return networks;
}

void QvWiFiCommands::sortNetworks (std::vector<WiFiNetwork>& networks)
{
    std::stable_sort (networks.begin(), networks.end(), [] (const WiFiNetwork& a, const WiFiNetwork& b)
    {
        // SSIDs are compared only when both flags agree, which keeps the ordering consistent, as
        // the sort requires.
        if (a.isConnected != b.isConnected)
            return a.isConnected;

        return a.ssid.compareIgnoreCase (b.ssid) < 0;
    });
}

juce::String QvWiFiCommands::describeConnectFailure (const juce::String& output, const juce::String& ssid)
{
    // The first match wins, so the order of these tests decides when the output holds several of
    // the texts.
    if (output.contains ("supplicant failed"))   // also "802.1X supplicant failed"
        return "Authentication failed - incorrect password";

    if (output.contains ("No network with SSID"))
        return "Network not found: " + ssid;

    if (output.contains ("Connection activation failed"))
        return "Connection activation failed";

    // Cut to 50 characters first; printable replaces one for one, so the length stays within that.
    return "Connection failed: " + printable (output.substring (0, 50));
}

juce::String QvWiFiCommands::textFromBytes (const std::string& bytes)
{
    std::string cleaned (bytes);
    std::replace (cleaned.begin(), cleaned.end(), '\0', ' ');

    // One bad byte sends the whole text down this path, so valid accented letters are lost too:
    // "Caf" followed by byte 0xe9 becomes "Caf" and one U+FFFD. The unsigned cast matters where
    // char is signed, as 0xe9 would otherwise be negative and pass for ASCII.
    if (! juce::CharPointer_UTF8::isValidString (cleaned.data(), static_cast<int> (cleaned.size())))
    {
        // Not UTF-8: ASCII kept, every other byte a replacement character.
        std::string ascii;
        ascii.reserve (cleaned.size());

        for (const auto byte : cleaned)
            ascii += static_cast<unsigned char> (byte) < 0x80 ? std::string (1, byte) : std::string ("\xef\xbf\xbd");

        cleaned.swap (ascii);
    }

    return juce::String::fromUTF8 (cleaned.data(), static_cast<int> (cleaned.size()));
}

} // namespace qvkit
