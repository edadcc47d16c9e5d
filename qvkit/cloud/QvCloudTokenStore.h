#pragma once

#include "qvkit/cloud/QvCloudTokenFile.h"

#include <optional>

namespace qvkit
{

/**
    A cloud provider's OAuth tokens and the token file they are kept in, shared between the
    message thread and the provider's workers: every call takes one lock, and the file is written
    under it, so the file always holds the tokens last stored.

    A sign-out is counted. A refresh takes the count when it starts and hands it back with its
    reply, so that a reply arriving after a sign-out cannot sign the user in again.
*/
class QvCloudTokenStore
{
public:
    struct Snapshot
    {
        juce::String accessToken, refreshToken;
        juce::Time expiry;
        int signOutCount = 0;
    };

    /** `fileName` such as "onedrive_tokens.json" (QvCloudTokenFile). */
    explicit QvCloudTokenStore (const juce::String& fileName);

    Snapshot current() const;

    /** The access token is not empty and has not expired. */
    bool isAccessTokenValid() const;

    /** Takes the access token; the refresh token only when it is not empty (an empty one would
        lose the sign-in); the expiry when one is given. Then saves the file. False, with nothing
        changed, when `signOutCountAtRequest` is given and a sign-out has come since. */
    bool store (const juce::String& accessToken, const juce::String& refreshToken, std::optional<juce::Time> expiry,
                std::optional<int> signOutCountAtRequest = std::nullopt);

    /** Forgets the tokens, counts the sign-out and deletes the file. */
    void signOut();

    /** Writes the tokens held; a failure is not reported (the tokens stay in memory). */
    void save() const;

    /** Replaces the tokens held with the file's; nothing when there is no readable token file. */
    std::optional<QvCloudTokenFile::Tokens> load();

    juce::File getFile() const;

    /** A service's text with the tokens and the client secret blanked out, should it echo them. */
    juce::String withoutSecrets (const juce::String& text, const juce::String& clientSecret) const;

private:
    mutable juce::CriticalSection lock;
    juce::String accessToken, refreshToken;
    juce::Time tokenExpiry;
    int signOutCount = 0;
    const QvCloudTokenFile tokenFile;
};

} // namespace qvkit
