/*
 * Pins down the static helpers that build requests and read replies: escaping, header text,
 * numbers, times, JSON and the blanking of secrets. Those tests are mostly tables of input and
 * expected output and need no network. Only the perform() test talks to a fake server, to check
 * the size limit, failure texts, redirects and the refusal of plain http.
 */
#include "qvkit/cloud/QvHttpRequest.h"
#include "support/FakeHttpServer.h"

#include <gtest/gtest.h>

using qvkit::QvHttpRequest;
using zarquin::test::FakeHttpResponse;

TEST (QvHttpRequest, EscapesEveryByteOutsideTheKeptSet)
{
    // Letters and digits stay without being listed in keep; other characters stay only if listed,
    // so the comma passes in the second row and becomes %2C in the last. Text is escaped per UTF-8
    // byte: the two bytes c3 bc become %C3%BC.
    const struct { const char* text; const char* keep; const char* escaped; } cases[] = {
        { "a Z9", "", "a%20Z9" },
        { "it's (x)!*", ",$_-.*!'()", "it's%20(x)!*" },
        { "=&+/?#%~", ",$_-.*!'()", "%3D%26%2B%2F%3F%23%25%7E" },
        { "\xc3\xbc\xe2\x82\xac", "", "%C3%BC%E2%82%AC" },
        { "-._~", "_-.~()", "-._~" },
        { ",", "_-.~()", "%2C" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (QvHttpRequest::escape (juce::String::fromUTF8 (c.text), c.keep), c.escaped) << c.text;
}

TEST (QvHttpRequest, ParsesIntegersWithoutOverflow)
{
    // Leading spaces are skipped, reading stops at the first non-digit, and no digits give 0.
    // Results are held within plus or minus 9223372036854775807, so even the lowest int64 comes
    // back one higher.
    const struct { const char* text; juce::int64 value; } cases[] = {
        { "17405", 17405 }, { "  -42x", -42 }, { "", 0 }, { "abc", 0 },
        { "9223372036854775807", 9223372036854775807LL },
        { "9223372036854775808", 9223372036854775807LL },
        { "-9223372036854775808", -9223372036854775807LL },
        { "123456789012345678901234567890", 9223372036854775807LL },
    };

    for (const auto& c : cases)
        EXPECT_EQ (QvHttpRequest::parseInteger (c.text), c.value) << c.text;
}

TEST (QvHttpRequest, HeaderTextKeepsTheOrderAndDropsLineBreaksInsideValues)
{
    juce::StringPairArray headers;
    headers.set ("Content-Type", "application/json");
    // Left in, the line break would start a header of its own; with it removed, the rest is joined
    // to the value.
    headers.set ("Authorization", "Bearer abc\r\nX-Injected: 1");
    EXPECT_EQ (QvHttpRequest::headerText (headers), "Content-Type: application/json\r\nAuthorization: Bearer abcX-Injected: 1\r\n");
}

TEST (QvHttpRequest, ReadsARepliesWithinTheLimitAndRefusesPlainHttpToOtherHosts)
{
    zarquin::test::FakeHttpServer server;
    server.setRoutes ({ { "GET", "/small", {}, { FakeHttpResponse::bytes (200, "0123456789") } },
                        { "GET", "/missing", {}, { FakeHttpResponse::bytes (404, "") } },
                        { "GET", "/redirect", {}, { [] { auto r = FakeHttpResponse::bytes (302, "");
                                                          r.headers.push_back ({ "Location", "/small" }); return r; }() } } });

    const juce::URL::InputStreamOptions options (juce::URL::ParameterHandling::inAddress);
    const auto small = QvHttpRequest::perform (juce::URL (juce::String (server.origin()) + "/small"), options, 10);
    EXPECT_TRUE (small.isSuccess());
    EXPECT_EQ (small.bodyText(), "0123456789");

    // The limit is inclusive: the ten-byte body passed with 10 and fails with 9. A body over the
    // limit is dropped whole, not cut short.
    const auto tooLong = QvHttpRequest::perform (juce::URL (juce::String (server.origin()) + "/small"), options, 9);
    EXPECT_TRUE (tooLong.tooLarge);
    EXPECT_FALSE (tooLong.isSuccess());
    EXPECT_EQ (tooLong.body.getSize(), 0u);
    EXPECT_EQ (tooLong.failureText(), "Reply from server too large.");

    const auto missing = QvHttpRequest::perform (juce::URL (juce::String (server.origin()) + "/missing"), options, 10);
    EXPECT_FALSE (missing.isSuccess());
    EXPECT_EQ (missing.statusCode, 404);
    EXPECT_EQ (missing.failureText(), "HTTP status 404");

    // A redirect is not followed: it could carry the request's secrets elsewhere.
    const auto redirected = QvHttpRequest::perform (juce::URL (juce::String (server.origin()) + "/redirect"), options, 10);
    EXPECT_EQ (redirected.statusCode, 302);
    EXPECT_FALSE (redirected.isSuccess());
    // Two for /small and one each for /missing and /redirect; a followed redirect would have made
    // a fifth.
    EXPECT_EQ (server.requests().size(), 4u);

    // Plain http leaves the machine for no one: no request is made.
    const auto refused = QvHttpRequest::perform (juce::URL ("http://192.0.2.1/x"), options, 10);
    EXPECT_FALSE (refused.opened);
    EXPECT_EQ (refused.failureText(), "Failed to connect to server.");
}

TEST (QvHttpRequest, ReadsServiceTimesWithAFractionOfAnyLength)
{
    const auto utc = [] (int hours, int minutes, int seconds, int milliseconds)
    {
        // juce::Time counts months from 0, so 4 is May; the final false means the fields are UTC,
        // not local time.
        return juce::Time (2024, 4, 1, hours, minutes, seconds, milliseconds, false).toMilliseconds();
    };

    // Digits past the third are cut, not rounded: .9999999 gives 999 ms and never reaches the next
    // second. An offset is taken off, so 10:00 at +02:00 is 08:00 UTC. Text that cannot be read
    // gives time 0.
    const struct { const char* text; juce::int64 milliseconds; } cases[] = {
        { "2024-05-01T10:00:00Z", utc (10, 0, 0, 0) },
        { "2024-05-01T10:00:00.5Z", utc (10, 0, 0, 500) },
        { "2024-05-01T10:00:00.53Z", utc (10, 0, 0, 530) },
        { "2024-05-01T10:00:00.999Z", utc (10, 0, 0, 999) },
        { "2024-05-01T10:00:00.1234567Z", utc (10, 0, 0, 123) },
        { "2024-05-01T10:00:00.9999999Z", utc (10, 0, 0, 999) },
        { "2024-05-01T10:00:00.25+02:00", utc (8, 0, 0, 250) },
        { "2024-05-01T10:00:00,75Z", utc (10, 0, 0, 750) },
        { "2024-05-01T10:00:00.Z", 0 },
        { "yesterday", 0 },
        { "", 0 },
    };

    for (const auto& c : cases)
        EXPECT_EQ (QvHttpRequest::parseTime (c.text).toMilliseconds(), c.milliseconds) << c.text;

    EXPECT_GT (QvHttpRequest::parseTime ("2024-05-01T10:00:00.1234567Z"), QvHttpRequest::parseTime ("2024-05-01T10:00:00.12Z"));
}

TEST (QvHttpRequest, JsonNestedDeeperThanTheLimitIsRefusedNotRecursedInto)
{
    const auto nested = [] (int depth) { return juce::String::repeatedString ("[", depth) + juce::String::repeatedString ("]", depth); };

    EXPECT_TRUE (QvHttpRequest::parseJson (nested (QvHttpRequest::maximumJsonDepth)).isArray());
    EXPECT_TRUE (QvHttpRequest::parseJson (nested (QvHttpRequest::maximumJsonDepth + 1)).isVoid());
    // About four million unclosed brackets: recursing once for each could exhaust the stack, so
    // the depth must be checked before parsing.
    EXPECT_TRUE (QvHttpRequest::parseJson (juce::String::repeatedString ("[", 4 << 20)).isVoid());
    EXPECT_TRUE (QvHttpRequest::parseJson (juce::String::repeatedString ("{\"a\":", 1 << 20)).isVoid());

    // Brackets inside strings, escaped quotes included, are text.
    const auto inString = "{\"a\": \"" + juce::String::repeatedString ("[{", 100) + "\\\"" + juce::String::repeatedString ("[", 100) + "\"}";
    // 200 characters from the bracket pairs, 1 for the unescaped quote and 100 from the last run.
    EXPECT_EQ (QvHttpRequest::parseJson (inString)["a"].toString().length(), 200 + 1 + 100);
    EXPECT_TRUE (QvHttpRequest::parseJson ("not json").isVoid());

    // JUCE's parser takes single-quoted strings as well: a double quote or closing brackets
    // inside one must not hide the nesting that follows.
    const auto deep = juce::String::repeatedString ("[", 1 << 20);
    // A depth check that knew only double quotes would take this one as the start of a string and
    // miss all the brackets after it.
    EXPECT_TRUE (QvHttpRequest::parseJson ("['\"', " + deep).isVoid());
    // Counted as real, the closing brackets in the string would offset the equal number of opening
    // ones that follow.
    EXPECT_TRUE (QvHttpRequest::parseJson ("['" + juce::String::repeatedString ("]", 1 << 20) + "', " + deep).isVoid());

    const auto singleQuoted = QvHttpRequest::parseJson ("['[{\\'\"', 1]");
    ASSERT_TRUE (singleQuoted.isArray());
    EXPECT_EQ (singleQuoted[0].toString(), "[{'\"");
    EXPECT_EQ (static_cast<int> (singleQuoted[1]), 1);
}

TEST (QvHttpRequest, SecretsAreBlankedWhereverTheyStandButShortOnesAreLeftAlone)
{
    EXPECT_EQ (QvHttpRequest::withoutSecrets ("a ya29.token-1 b ya29.token-1 c s3cret-value",
                                              { "ya29.token-1", "s3cret-value", "abc", {} }).toStdString(),
               "a *** b *** c ***");
    // Eight characters is the shortest secret that is blanked: seven stay as they are. Blanking
    // very short ones would damage ordinary words, and an empty one has nothing to match.
    EXPECT_EQ (QvHttpRequest::withoutSecrets ("a 1234567 b", { "1234567" }).toStdString(), "a 1234567 b");
    EXPECT_EQ (QvHttpRequest::withoutSecrets ("a 12345678 b", { "12345678" }).toStdString(), "a *** b");
}
