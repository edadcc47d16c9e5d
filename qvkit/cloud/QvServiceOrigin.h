#pragma once

#include <juce_core/juce_core.h>

namespace qvkit
{

/**
    The scheme, host and port of one web service that a provider talks to ("https://host" or
    "https://host:port"), with its built-in value. The providers' origins are never changed by
    the library itself; a test points one at a fake server on its own machine with set().

    Only https is accepted, and plain http only for a loopback host (localhost, 127.x.y.z,
    [::1]), so that tokens and secrets never travel unencrypted over a network. Thread-safe.
*/
class QvServiceOrigin
{
public:
    explicit QvServiceOrigin (const juce::String& builtInOrigin);

    juce::String get() const;

    /** Replaces the origin; false, and nothing changes, when isAcceptable refuses it. */
    bool set (const juce::String& newOrigin);

    /** Back to the built-in origin. */
    void reset();

    /** "https://" or, for a loopback host only, "http://", then a host name (or a bracketed
        "[::1]") and an optional port 1..65535; no user name, path, query or fragment. */
    static bool isAcceptable (const juce::String& origin);

    /** Whether an absolute URL starts with an acceptable origin followed by "/", "?" or nothing. */
    static bool isAcceptableUrl (const juce::String& url);

private:
    const juce::String builtIn;
    mutable juce::SpinLock lock;
    juce::String origin;
};

} // namespace qvkit
