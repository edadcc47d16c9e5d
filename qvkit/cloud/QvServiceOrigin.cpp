/*
 * Keeps the address of a web service behind a spin lock and decides which addresses may take its
 * place. Text offered to set() passes through isAcceptable, which splits it into scheme, host and
 * port and checks each with the small helpers; isAcceptableUrl cuts a full URL down to its origin
 * and asks the same question. The constructor only asserts its value, so a built-in origin has to
 * be acceptable already.
 */
#include "qvkit/cloud/QvServiceOrigin.h"

namespace qvkit
{

namespace
{
    bool isLoopbackHost (const juce::String& host)
    {
        if (host.equalsIgnoreCase ("localhost") || host == "[::1]")
            return true;

        // Four parts are required, so "127.0.0.1.example.com" is not taken for loopback.
        const auto parts = juce::StringArray::fromTokens (host, ".", "");

        if (parts.size() != 4 || parts[0] != "127")
            return false;

        // The length limit comes before getIntValue, so a long run of digits cannot overflow into
        // an acceptable number.
        for (const auto& part : parts)
            if (part.isEmpty() || part.length() > 3 || ! part.containsOnly ("0123456789") || part.getIntValue() > 255)
                return false;

        return true;
    }

    bool isHostName (const juce::String& host)
    {
        if (host == "[::1]")
            return true;

        // With "@", "/", "?" and "#" outside the permitted characters, a user name, path, query or
        // fragment fails here.
        return host.isNotEmpty() && host.length() <= 253
            && host.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-")
            && ! host.startsWithChar ('.') && ! host.startsWithChar ('-');
    }

    bool isPort (const juce::String& port)
    {
        return port.isNotEmpty() && port.length() <= 5 && port.containsOnly ("0123456789")
            && port.getIntValue() >= 1 && port.getIntValue() <= 65535;
    }
}

QvServiceOrigin::QvServiceOrigin (const juce::String& builtInOrigin)
    : builtIn (builtInOrigin), origin (builtInOrigin)
{
    jassert (isAcceptable (builtIn));
}

juce::String QvServiceOrigin::get() const
{
    const juce::SpinLock::ScopedLockType scoped (lock);
    return origin;
}

bool QvServiceOrigin::set (const juce::String& newOrigin)
{
    // Checked before locking, so refused text leaves the current origin in place.
    if (! isAcceptable (newOrigin))
        return false;

    const juce::SpinLock::ScopedLockType scoped (lock);
    origin = newOrigin;
    return true;
}

void QvServiceOrigin::reset()
{
    const juce::SpinLock::ScopedLockType scoped (lock);
    origin = builtIn;
}

bool QvServiceOrigin::isAcceptable (const juce::String& text)
{
    const bool secure = text.startsWith ("https://");

    if (! secure && ! text.startsWith ("http://"))
        return false;

    const auto authority = text.fromFirstOccurrenceOf ("://", false, false);

    // "[::1]:8080": the port follows the closing bracket.
    const auto portColon = authority.startsWithChar ('[') ? authority.indexOf (authority.indexOfChar (']'), ":")
                                                          : authority.indexOfChar (':');
    const auto host = portColon < 0 ? authority : authority.substring (0, portColon);

    if (! isHostName (host))
        return false;

    if (portColon >= 0 && ! isPort (authority.substring (portColon + 1)))
        return false;

    return secure || isLoopbackHost (host);
}

bool QvServiceOrigin::isAcceptableUrl (const juce::String& url)
{
    const auto schemeEnd = url.indexOf ("://");

    if (schemeEnd < 0)
        return false;

    const auto authorityStart = schemeEnd + 3;
    auto end = url.length();

    for (auto separator : { '/', '?', '#' })
    {
        const auto index = url.indexOfChar (authorityStart, separator);

        if (index >= 0)
            end = juce::jmin (end, index);
    }

    return isAcceptable (url.substring (0, end));
}

} // namespace qvkit
