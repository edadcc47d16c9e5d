#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

namespace qvkit
{

/**
    One blocking HTTP exchange through JUCE's URL streams, for the cloud providers' workers: the
    address must pass QvServiceOrigin::isAcceptableUrl, redirects are not followed (a redirect
    would carry the request's token or form data to wherever it points), and the reply is read
    whole up to a size limit. Blocks the calling thread; never call it on the message thread.
*/
class QvHttpRequest
{
public:
    struct Reply
    {
        /** A reply stream opened (the server answered). */
        bool opened = false;
        /** The reply was read to its end without a transfer error. */
        bool received = false;
        /** The reply was longer than the limit; its body is then empty. */
        bool tooLarge = false;
        /** The HTTP status; 0 when no reply arrived. */
        int statusCode = 0;
        juce::MemoryBlock body;

        bool isSuccess() const noexcept { return received && ! tooLarge && isSuccessStatus (statusCode); }
        juce::String bodyText() const { return body.toString(); }

        /** For a failed exchange: a fixed text for no reply, a broken or an over-long one, otherwise the
            service's own reply text ("HTTP status " and the status when that is empty). */
        juce::String failureText() const;
    };

    /** An HTTP status in 200..299. */
    static constexpr bool isSuccessStatus (int status) noexcept { return status >= 200 && status <= 299; }

    /** Opens the request with the given options (the redirect count is overridden) and reads the reply.
        After cancelAll it opens nothing. */
    static Reply perform (const juce::URL& url, const juce::URL::InputStreamOptions& options, size_t maximumBytes);

    /**
        For the end of a program: stops every exchange in progress (each ends as failed) and opens
        no more. The workers must be out of JUCE's network code before JUCE shuts down, so a program
        that uses the cloud code calls this, then waitForIdle, before it does. Any thread.
    */
    static void cancelAll();

    /** Waits until no exchange is in progress, at most `timeoutMs`; true when none is. Any thread. */
    static bool waitForIdle (int timeoutMs);

    /** Percent-escaping of the UTF-8 form: ASCII letters, digits and the characters of `keep` stay,
        every other byte becomes "%" and two upper-case hexadecimal digits. */
    static juce::String escape (const juce::String& text, const char* keep);

    /** The leading decimal integer of a text from outside (a reply, a token file), as
        juce::String::getLargeIntValue reads it but held to the 64-bit range instead of overflowing. */
    static juce::int64 parseInteger (const juce::String& text);

    /** An ISO 8601 time from a service ("2024-05-01T10:00:00.1234567Z"), as juce::Time::fromISO8601
        reads it but with a fraction of the second of any length, kept to the millisecond (the
        digits beyond the third are dropped). Time 0 when the text is not such a time. */
    static juce::Time parseTime (const juce::String& text);

    /** juce::JSON::parse, refusing (with a void var) a text nested deeper than maximumJsonDepth:
        JUCE's parser recurses once per level, so a long enough "[[[[..." from outside would
        otherwise overflow the stack. */
    static juce::var parseJson (const juce::String& text);

    /** Far more than any service reply or token file nests. */
    static constexpr int maximumJsonDepth = 64;

    /** Whether a parsed reply is a JSON object (juce::var counts an array as an object too). */
    static bool isJsonObject (const juce::var& value) noexcept { return value.getDynamicObject() != nullptr; }

    /** The text with every occurrence of each secret (a token, a client secret) replaced by "***".
        Secrets shorter than 8 characters are left alone: they would mangle ordinary words and are
        no real secret. */
    static juce::String withoutSecrets (const juce::String& text, std::initializer_list<juce::String> secrets);

    /** Each pair in order as key, ": ", value, CR LF; line breaks inside keys and values are dropped. */
    static juce::String headerText (const juce::StringPairArray& headers);
};

} // namespace qvkit
