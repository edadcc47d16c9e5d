/*
 * Checks which service addresses may be used, HTTPS ones and plain HTTP to the machine itself, and
 * that an origin object keeps its current value when it is offered anything else.
 */
#include "qvkit/cloud/QvServiceOrigin.h"

#include <gtest/gtest.h>

using qvkit::QvServiceOrigin;

TEST (QvServiceOrigin, AcceptsHttpsAndPlainHttpOnlyForLoopback)
{
    // The host is judged as a whole: 127.0.0.1.evil.com starts like a loopback address but is an
    // ordinary name. An origin ends after host and port, so even a lone slash is refused, and the
    // port must lie between 1 and 65535.
    const struct { const char* origin; bool accepted; } cases[] = {
        { "https://www.googleapis.com", true },
        { "https://graph.example.org:8443", true },
        { "http://127.0.0.1:8080", true },
        { "http://127.1.2.3", true },
        { "http://localhost:9", true },
        { "http://[::1]:5000", true },
        { "http://www.googleapis.com", false },
        { "http://10.0.0.1:80", false },
        { "http://127.0.0.1.evil.com", false },
        { "http://localhost.evil.com", false },
        { "http://user@127.0.0.1", false },
        { "http://127.0.0.1:8080/path", false },
        { "https://host/", false },
        { "https://host?x", false },
        { "https://host:0", false },
        { "https://host:65536", false },
        { "https://", false },
        { "ftp://127.0.0.1", false },
        { "file:///etc/passwd", false },
        { "HTTP://127.0.0.1", false },
        { "http://256.0.0.1", false },
        { "http://127.0.0.256", false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (QvServiceOrigin::isAcceptable (c.origin), c.accepted) << c.origin;

    EXPECT_TRUE (QvServiceOrigin::isAcceptableUrl ("http://127.0.0.1:99/drive/v3/files?q=x"));
    EXPECT_TRUE (QvServiceOrigin::isAcceptableUrl ("https://host.example?x=1"));
    EXPECT_FALSE (QvServiceOrigin::isAcceptableUrl ("http://example.com/download?x"));
    // The # ends the host, which leaves example.com; the loopback address is just the fragment.
    EXPECT_FALSE (QvServiceOrigin::isAcceptableUrl ("http://example.com#127.0.0.1"));
    EXPECT_FALSE (QvServiceOrigin::isAcceptableUrl ("/relative/path"));
}

TEST (QvServiceOrigin, KeepsItsBuiltInValueUnlessGivenAnAcceptableOne)
{
    QvServiceOrigin origin ("https://service.example");
    EXPECT_EQ (origin.get(), "https://service.example");

    // A refused value changes nothing; the origin in force stays.
    EXPECT_FALSE (origin.set ("http://service.example"));
    EXPECT_EQ (origin.get(), "https://service.example");

    EXPECT_TRUE (origin.set ("http://127.0.0.1:4000"));
    EXPECT_EQ (origin.get(), "http://127.0.0.1:4000");

    origin.reset();
    EXPECT_EQ (origin.get(), "https://service.example");
}
