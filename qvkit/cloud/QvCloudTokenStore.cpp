/*
 * Keeps one set of tokens in memory and mirrors each change to the token file while the lock is
 * still held, so two threads cannot leave memory and file in different states by interleaving.
 * Readers work on a copy from current(). The sign-out count in that copy, handed back to store(),
 * ties a service's reply to the sign-in it was requested under.
 */
#include "qvkit/cloud/QvCloudTokenStore.h"

#include "qvkit/cloud/QvHttpRequest.h"

namespace qvkit
{

QvCloudTokenStore::QvCloudTokenStore (const juce::String& fileName)
    : tokenFile (fileName)
{
}

QvCloudTokenStore::Snapshot QvCloudTokenStore::current() const
{
    const juce::ScopedLock scoped (lock);
    return { accessToken, refreshToken, tokenExpiry, signOutCount };
}

bool QvCloudTokenStore::isAccessTokenValid() const
{
    // One copy serves both tests, so the token and the expiry belong to the same moment.
    const auto tokens = current();
    return tokens.accessToken.isNotEmpty() && juce::Time::getCurrentTime() < tokens.expiry;
}

bool QvCloudTokenStore::store (const juce::String& newAccessToken, const juce::String& newRefreshToken,
                               std::optional<juce::Time> expiry, std::optional<int> signOutCountAtRequest)
{
    const juce::ScopedLock scoped (lock);

    // Compared under the lock that signOut() also takes, so no sign-out can slip in between this
    // test and the assignments. A request begun at count 3 is refused once the count is 4.
    if (signOutCountAtRequest.has_value() && *signOutCountAtRequest != signOutCount)
        return false;

    accessToken = newAccessToken;

    if (newRefreshToken.isNotEmpty())
        refreshToken = newRefreshToken;

    if (expiry.has_value())
        tokenExpiry = *expiry;

    // The result is ignored: the new tokens serve this run from memory even when the file cannot
    // be written.
    tokenFile.save ({ accessToken, refreshToken, tokenExpiry });
    return true;
}

void QvCloudTokenStore::signOut()
{
    const juce::ScopedLock scoped (lock);
    accessToken = {};
    refreshToken = {};
    tokenExpiry = juce::Time();
    ++signOutCount;
    tokenFile.remove();
}

void QvCloudTokenStore::save() const
{
    const juce::ScopedLock scoped (lock);
    tokenFile.save ({ accessToken, refreshToken, tokenExpiry });
}

std::optional<QvCloudTokenFile::Tokens> QvCloudTokenStore::load()
{
    const juce::ScopedLock scoped (lock);
    const auto tokens = tokenFile.load();

    // Without a readable file the tokens held stay as they are; loading does not touch the
    // sign-out count.
    if (tokens.has_value())
    {
        accessToken = tokens->accessToken;
        refreshToken = tokens->refreshToken;
        tokenExpiry = tokens->expiry;
    }

    return tokens;
}

juce::File QvCloudTokenStore::getFile() const
{
    return tokenFile.getFile();
}

juce::String QvCloudTokenStore::withoutSecrets (const juce::String& text, const juce::String& clientSecret) const
{
    const auto tokens = current();
    return QvHttpRequest::withoutSecrets (text, { tokens.accessToken, tokens.refreshToken, clientSecret });
}

} // namespace qvkit
