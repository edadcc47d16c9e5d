#pragma once

#include <juce_core/juce_core.h>

namespace qvkit
{

/**
    Opens a web address from outside (a sign-in service's verification address) in the user's
    browser, safely. JUCE's URL::launchInDefaultBrowser hands the address to /bin/sh on Linux,
    where "$(...)" inside it would run as a command; here the address must pass
    isAcceptableAddress and goes to the opener program as its one argument, with no shell
    between. The opener is "xdg-open", found on PATH; tests replace it with setProgram, which
    production code never calls. The finished opener is reaped by a thread of its own, so no
    zombie process stays behind and the caller never waits for the browser. Thread-safe.
*/
class QvBrowserOpener
{
public:
    /** https, or plain http for a loopback host only (QvServiceOrigin::isAcceptableUrl), at most
        2048 characters, all of them ASCII letters, digits or - . _ ~ : / ? # [ ] @ & = + , %
        with every % starting a two-digit escape. */
    static bool isAcceptableAddress (const juce::String& address);

    /** Starts the opener with the address; false when the address is refused or the opener
        cannot be started. Returns at once. */
    static bool open (const juce::String& address);

    /** The opener program: a name looked up on PATH, or a path. */
    static juce::String getProgram();
    static void setProgram (const juce::String& nameOrPath);

    /** Back to "xdg-open". */
    static void resetProgram();

    static constexpr int maximumAddressLength = 2048;
};

} // namespace qvkit
