/*
 * Runs blocking HTTP exchanges and holds the text helpers that prepare requests and read what
 * services send back. perform builds a stream on the caller's stack and keeps it in one
 * process-wide set while the exchange lasts; cancelAll walks that set and waitForIdle waits for it
 * to empty, all under one mutex. A reply moves through stages (opened, received, then status and
 * body), and failureText names the first stage that went wrong. Nothing clears the cancelled flag
 * once it is set, so a later exchange ends as one that never opened.
 */
#include "qvkit/cloud/QvHttpRequest.h"

#include "qvkit/cloud/QvServiceOrigin.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <cstring>
#include <limits>
#include <string>

namespace qvkit
{

// The tests follow the order in which perform fills the reply, so an early break hides the later
// fields, which then still hold their defaults. A complete 403 reply with the body "quota" gives
// "quota"; an empty 503 gives "HTTP status 503".
juce::String QvHttpRequest::Reply::failureText() const
{
    if (! opened)
        return "Failed to connect to server.";

    if (! received)
        return "Connection to server lost.";

    if (tooLarge)
        return "Reply from server too large.";

    const auto text = bodyText();
    return text.isNotEmpty() ? text : "HTTP status " + juce::String (statusCode);
}

namespace
{
    // The exchanges in progress, so that a program's end can stop them.
    struct Exchanges
    {
        std::mutex lock;
        std::condition_variable idle;
        // Borrowed pointers: each stream lives on the stack of perform and leaves the set before
        // it is destroyed.
        std::set<juce::WebInputStream*> running;
        bool cancelled = false;
    };

    // Built on first use; C++ lets one thread construct it while others that arrive together wait.
    Exchanges& exchanges()
    {
        static Exchanges instance;
        return instance;
    }

    // Registers a stream for its lifetime; false when the program has cancelled every exchange.
    class ExchangeScope
    {
    public:
        explicit ExchangeScope (juce::WebInputStream& s) : stream (s)
        {
            // Testing the flag and entering the set under one lock leaves no gap: a stream is
            // either in the set when cancelAll walks it or is turned away here.
            const std::scoped_lock guard (exchanges().lock);
            registered = ! exchanges().cancelled && exchanges().running.insert (&stream).second;
        }

        ~ExchangeScope()
        {
            // A stream that was turned away never entered the set, so there is nothing to erase
            // and no waiter to wake.
            if (! registered)
                return;

            const std::scoped_lock guard (exchanges().lock);
            exchanges().running.erase (&stream);
            exchanges().idle.notify_all();
        }

        ExchangeScope (const ExchangeScope&) = delete;
        ExchangeScope& operator= (const ExchangeScope&) = delete;

        bool isRegistered() const noexcept { return registered; }

    private:
        juce::WebInputStream& stream;
        bool registered = false;
    };
}

void QvHttpRequest::cancelAll()
{
    // Held for the whole loop, so an ExchangeScope that is ending has to wait and no stream in the
    // set can be destroyed while it is being cancelled.
    const std::scoped_lock guard (exchanges().lock);
    exchanges().cancelled = true;

    for (auto* stream : exchanges().running)
        stream->cancel();
}

bool QvHttpRequest::waitForIdle (int timeoutMs)
{
    std::unique_lock guard (exchanges().lock);
    // A negative timeout counts as 0, which still tests the set and so gives a plain "is anything
    // running" answer.
    return exchanges().idle.wait_for (guard, std::chrono::milliseconds (std::max (0, timeoutMs)),
                                      [] { return exchanges().running.empty(); });
}

QvHttpRequest::Reply QvHttpRequest::perform (const juce::URL& url, const juce::URL::InputStreamOptions& options,
                                             size_t maximumBytes)
{
    Reply reply;

    // A refused address returns the default reply, so failureText reports it like a server that
    // could not be reached.
    if (! QvServiceOrigin::isAcceptableUrl (url.toString (false)))
        return reply;

    // As juce::URL::createInputStream builds it, but held where cancelAll can reach it.
    juce::WebInputStream stream (url, options.getParameterHandling() == juce::URL::ParameterHandling::inPostData);

    if (options.getExtraHeaders().isNotEmpty())
        stream.withExtraHeaders (options.getExtraHeaders());

    if (options.getConnectionTimeoutMs() != 0)
        stream.withConnectionTimeout (options.getConnectionTimeoutMs());

    if (options.getHttpRequestCmd().isNotEmpty())
        stream.withCustomRequestCommand (options.getHttpRequestCmd());

    stream.withNumRedirectsToFollow (0);

    // Declared after the stream and so destroyed before it: the pointer leaves the set while the
    // stream still exists.
    const ExchangeScope scope (stream);

    if (! scope.isRegistered() || ! stream.connect (nullptr) || stream.isError())
        return reply;

    const auto status = stream.getStatusCode();
    auto* web = &stream;

    reply.opened = true;
    const auto announced = web->getTotalLength();

    // An announced length over the limit ends the exchange before any of the body is read. An
    // unknown length is negative and passes on to the check inside the loop.
    if (announced > static_cast<juce::int64> (maximumBytes))
    {
        reply.received = true;
        reply.tooLarge = true;
        reply.statusCode = status;
        return reply;
    }

    juce::MemoryBlock body;
    char buffer[16384];

    for (;;)
    {
        const auto count = web->read (buffer, static_cast<int> (sizeof (buffer)));

        // Both the end of the body and a broken transfer land here; the test after the loop tells
        // them apart.
        if (count <= 0)
            break;

        // Checked before appending, so the block never grows past the limit. With a limit of
        // 20000, a first read of 16384 bytes is kept and a second of 5000 would make 21384, so the
        // reply counts as too large.
        if (body.getSize() + static_cast<size_t> (count) > maximumBytes)
        {
            reply.received = true;
            reply.tooLarge = true;
            reply.statusCode = status;
            return reply;
        }

        body.append (buffer, static_cast<size_t> (count));
    }

    // A connection that drops before the announced length is a failed exchange, not a short reply.
    if (web->isError() || (announced >= 0 && static_cast<juce::int64> (body.getSize()) != announced))
        return reply;

    // The status is copied only now, so an exchange that broke off reports 0 and cannot pass for a
    // success.
    reply.received = true;
    reply.statusCode = status;
    reply.body = std::move (body);
    return reply;
}

// Works byte by byte on the UTF-8 form, so one character can give several escapes: a space becomes
// "%20" and "é", the bytes C3 A9, becomes "%C3%A9".
juce::String QvHttpRequest::escape (const juce::String& text, const char* keep)
{
    static const char* const hexDigits = "0123456789ABCDEF";
    const auto* bytes = text.toRawUTF8();
    const auto length = text.getNumBytesAsUTF8();

    juce::MemoryOutputStream out;

    for (size_t i = 0; i < length; ++i)
    {
        const auto byte = static_cast<unsigned char> (bytes[i]);
        const bool letterOrDigit = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') || (byte >= '0' && byte <= '9');

        // strchr also matches the terminating NUL of the keep text, hence the separate test for 0.
        // Bytes from 0x80 up belong to multi-byte characters and are escaped.
        if (letterOrDigit || (byte != 0 && byte < 0x80 && std::strchr (keep, byte) != nullptr))
        {
            out.writeByte (static_cast<char> (byte));
        }
        else
        {
            out.writeByte ('%');
            out.writeByte (hexDigits[byte >> 4]);
            out.writeByte (hexDigits[byte & 15]);
        }
    }

    return out.toUTF8();
}

// Reading stops at the first character that is not a digit: "12abc" gives 12, while an empty text
// or one without leading digits gives 0.
juce::int64 QvHttpRequest::parseInteger (const juce::String& text)
{
    constexpr auto largest = std::numeric_limits<juce::int64>::max();
    auto p = text.getCharPointer().findEndOfWhitespace();
    const bool negative = *p == '-';

    if (negative)
        ++p;

    juce::int64 value = 0;

    for (auto c = p.getAndAdvance(); c >= '0' && c <= '9'; c = p.getAndAdvance())
    {
        const auto digit = static_cast<juce::int64> (c - '0');

        // Tests before multiplying, since signed overflow is undefined. At 922337203685477580 a
        // further 7 still fits and gives the largest value exactly; a further 8 makes the right
        // side one smaller, so the result is held at the limit.
        if (value > (largest - digit) / 10)
            return negative ? -largest : largest;

        value = value * 10 + digit;
    }

    return negative ? -value : value;
}

// Scans the text once for its bracket depth before the recursive parser sees it. The scan does not
// judge whether the JSON is well formed; that is left to the parser.
juce::var QvHttpRequest::parseJson (const juce::String& text)
{
    const auto* bytes = text.toRawUTF8();
    int depth = 0;
    char quote = 0;
    bool escaped = false;

    for (auto* p = bytes; *p != 0; ++p)
    {
        const auto c = *p;

        if (quote != 0)
        {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string and expose the brackets after it.
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == quote)
                quote = 0;
        }
        else if (c == '"' || c == '\'')
        {
            // JUCE's parser takes single-quoted strings too: a bracket or the other quote
            // inside one is text to it, so it must be text here as well.
            quote = c;
        }
        else if (c == '[' || c == '{')
        {
            if (++depth > maximumJsonDepth)
                return {};
        }
        else if (c == ']' || c == '}')
        {
            --depth;
        }
    }

    return juce::JSON::parse (text);
}

juce::Time QvHttpRequest::parseTime (const juce::String& text)
{
    // JUCE reads exactly three digits after the decimal sign; services send from one to seven.
    const auto bytes = text.toStdString();
    const auto timeStart = bytes.find ('T');
    // The search starts at the "T", so only a decimal sign in the time part counts.
    const auto sign = timeStart == std::string::npos ? std::string::npos : bytes.find_first_of (".,", timeStart);

    if (sign == std::string::npos)
        return juce::Time::fromISO8601 (text);

    auto end = sign + 1;

    while (end < bytes.size() && bytes[end] >= '0' && bytes[end] <= '9')
        ++end;

    if (end == sign + 1)
        return juce::Time::fromISO8601 (text);

    // Cuts or pads the fraction to three digits and keeps what follows, such as the zone:
    // ".1234567Z" becomes ".123Z" and ".5Z" becomes ".500Z". Padding goes on the right because the
    // digits are a fraction, so 5 means 500 milliseconds.
    auto milliseconds = bytes.substr (sign + 1, std::min<size_t> (end - sign - 1, 3));
    milliseconds.resize (3, '0');
    return juce::Time::fromISO8601 (juce::String (bytes.substr (0, sign + 1) + milliseconds + bytes.substr (end)));
}

juce::String QvHttpRequest::withoutSecrets (const juce::String& text, std::initializer_list<juce::String> secrets)
{
    auto result = text;

    for (const auto& secret : secrets)
        if (secret.length() >= 8)
            result = result.replace (secret, "***");

    return result;
}

juce::String QvHttpRequest::headerText (const juce::StringPairArray& headers)
{
    juce::String text;

    // A line break inside a value (a token from a reply, say) would start a header of its own.
    for (int i = 0; i < headers.size(); ++i)
        text << headers.getAllKeys()[i].removeCharacters ("\r\n") << ": "
             << headers.getAllValues()[i].removeCharacters ("\r\n") << "\r\n";

    return text;
}

} // namespace qvkit
