/*
 * Fakes the two network tools with bash scripts that exchange everything with this object through
 * files in one folder. The constructor writes the scripts. After that, reply and refuseSudo write
 * or delete small files which a script looks up on each run, so a new answer applies from the next
 * run. In the other direction the scripts append to logs, which the query methods read afresh each
 * time and which nothing here empties.
 */
#include "FakeNetworkManager.h"

#include <sstream>

namespace zarquin::test
{

namespace
{
    // Logs "<program> <argument count>" and then each argument as its byte length on a line and
    // the argument on the next, so that any argument (spaces, quotes, line breaks) reads back
    // exactly; the whole record goes in one write. LC_ALL=C makes ${#a} count bytes.
    std::string logging (const std::string& program, const std::string& folder)
    {
        // For "nmcli device wifi rescan" the record holds the lines "nmcli 3", 6, device, 4, wifi,
        // 6, rescan. The script bodies appended to this text rely on the dir it sets.
        return "#!/bin/bash\n"
               "LC_ALL=C\n"
               "dir='" + folder + "'\n"
               "record=\"" + program + " $#\"$'\\n'\n"
               "for a in \"$@\"; do record+=\"${#a}\"$'\\n'\"$a\"$'\\n'; done\n"
               "printf '%s' \"$record\" >> \"$dir/calls.log\"\n"
               "{ tr '\\0' ' ' < /proc/$$/cmdline; echo; } >> \"$dir/cmdlines.log\"\n";
    }
}

FakeNetworkManager::FakeNetworkManager()
{
    const auto dir = fakes.path().string();

    // Logging comes before the refusal check, so a refused run still shows in calls(), with no
    // nmcli entry after it. An accepted nmcli run gives two entries, one from each script.
    fakes.writeScript ("sudo", logging ("sudo", dir) +
        "while [ $# -gt 0 ]; do\n"
        "  case \"$1\" in\n"
        "    -n) shift ;;\n"
        "    --) shift; break ;;\n"
        "    -*) echo \"sudo: unknown option $1\" >&2; exit 1 ;;\n"
        "    *) break ;;\n"
        "  esac\n"
        "done\n"
        "if [ -f \"$dir/sudo.refuse\" ]; then echo 'sudo: a password is required' >&2; exit 1; fi\n"
        "exec \"$@\"\n");

    // The option --ask is shifted off before three words pick the reply name, but is logged
    // already. The input line is read before any sleep, so it is recorded even when the caller
    // stops waiting. Without an .exit file the code is 0.
    fakes.writeScript ("nmcli", logging ("nmcli", dir) +
        "ask=no\n"
        "if [ \"$1\" = --ask ]; then ask=yes; shift; fi\n"
        "case \"$1 $2 $3\" in\n"
        "  'device wifi rescan') what=rescan ;;\n"
        "  '-t -f SSID,SIGNAL,SECURITY,ACTIVE') what=list ;;\n"
        "  'connection down preconfigured') what=down ;;\n"
        "  'device wifi connect') what=connect ;;\n"
        "  'connection show --active') what=check ;;\n"
        "  *) echo 'Error: unknown command' >&2; exit 2 ;;\n"
        "esac\n"
        "if [ $ask = yes ]; then IFS= read -r answer; printf '%s\\n' \"$answer\" >> \"$dir/answers.log\"; fi\n"
        "if [ -f \"$dir/$what.child\" ]; then sleep 60 & echo $! > \"$dir/$what.childpid\"; fi\n"
        "if [ -f \"$dir/$what.sleep\" ]; then sleep \"$(cat \"$dir/$what.sleep\")\"; fi\n"
        "if [ -f \"$dir/$what.out\" ]; then cat \"$dir/$what.out\"; fi\n"
        "if [ -f \"$dir/$what.err\" ]; then cat \"$dir/$what.err\" >&2; fi\n"
        "exit \"$(cat \"$dir/$what.exit\" 2>/dev/null || echo 0)\"\n");
}

void FakeNetworkManager::reply (const std::string& command, const Reply& r) const
{
    const auto set = [this, &command] (const std::string& suffix, bool present, const std::string& contents)
    {
        if (present)
            fakes.writeFile (command + suffix, contents);
        else
            fakes.removeFile (command + suffix);
    };

    // Files for unset parts are deleted, not just skipped; otherwise an earlier reply would leak
    // into this one.
    set (".out", ! r.standardOutput.empty(), r.standardOutput);
    set (".err", ! r.standardError.empty(), r.standardError);
    set (".exit", true, std::to_string (r.exitCode));
    set (".sleep", r.sleepSeconds > 0.0, std::to_string (r.sleepSeconds));
    set (".child", r.leaveChildBehind, "");
    // An id left from an earlier run would otherwise be taken for this reply's child.
    fakes.removeFile (command + ".childpid");
}

void FakeNetworkManager::refuseSudo (bool refuse) const
{
    if (refuse)
        fakes.writeFile ("sudo.refuse", "");
    else
        fakes.removeFile ("sudo.refuse");
}

std::vector<FakeNetworkManager::Call> FakeNetworkManager::calls() const
{
    std::vector<Call> result;
    std::istringstream log (fakes.readFile ("calls.log"));
    std::string program;
    std::size_t count = 0;

    while (log >> program >> count)
    {
        log.get();   // the line break
        Call call { program, {} };

        for (std::size_t i = 0; i < count && log; ++i)
        {
            std::size_t length = 0;
            log >> length;
            // Takes exactly one line break, because skipping whitespace would lose an argument's
            // leading spaces. An argument of a, line break, b has length 3, so its inner break is
            // read as data.
            log.get();
            std::string argument (length, '\0');
            log.read (argument.data(), static_cast<std::streamsize> (length));
            log.get();
            call.arguments.push_back (argument);
        }

        result.push_back (std::move (call));
    }

    return result;
}

std::vector<std::vector<std::string>> FakeNetworkManager::nmcliCallsWith (const std::string& word) const
{
    std::vector<std::vector<std::string>> result;

    for (const auto& call : calls())
        if (call.program == "nmcli")
            for (const auto& argument : call.arguments)
                if (argument == word)
                {
                    result.push_back (call.arguments);
                    // Keeps a call that holds the word twice from being listed twice.
                    break;
                }

    return result;
}

std::string FakeNetworkManager::commandLines() const
{
    return fakes.readFile ("cmdlines.log");
}

std::vector<std::string> FakeNetworkManager::answersRead() const
{
    std::vector<std::string> result;
    std::istringstream log (fakes.readFile ("answers.log"));

    for (std::string line; std::getline (log, line);)
        result.push_back (line);

    return result;
}

std::optional<int> FakeNetworkManager::childLeftBehind (const std::string& command) const
{
    const auto text = fakes.readFile (command + ".childpid");

    if (text.empty())
        return std::nullopt;

    return std::stoi (text);
}

} // namespace zarquin::test
