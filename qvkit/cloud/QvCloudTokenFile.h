#pragma once

#include <juce_core/juce_core.h>

#include <optional>

namespace qvkit
{

/**
    The file in which a cloud provider keeps its OAuth tokens between runs: one JSON object on one
    line, {"access_token": text, "refresh_token": text, "token_expiry": milliseconds since 1970},
    in the folder "Pellwick/Ombrial" under the user's application-data folder.

    Linux offers no per-user data protection, so the folder is kept owner-only (0700) and the file
    is written owner-only (0600) from its first byte: a temporary file is created exclusively
    beside it and then renamed over it, so that no other user can read a token even for an
    instant. A file left readable by others (an older plain copy) is made owner-only when it is
    read, and rewritten in the owner-only form at the next save.

    Not synchronised: the owner serialises its calls.
*/
class QvCloudTokenFile
{
public:
    struct Tokens
    {
        juce::String accessToken;
        juce::String refreshToken;
        juce::Time expiry;
    };

    /** `fileName` such as "google_drive_tokens.json". */
    explicit QvCloudTokenFile (const juce::String& fileName);

    /** "Pellwick/Ombrial" under the application-data folder (HOME is read at each call). */
    static juce::File getFolder();

    juce::File getFile() const;

    /** Replaces the file whole; false when the folder or the file cannot be written. */
    bool save (const Tokens& tokens) const;

    /** The tokens, when the path is a file whose text parses as a JSON object; a missing key
        gives an empty text or expiry 0. */
    std::optional<Tokens> load() const;

    /** Deletes the file when it exists. */
    void remove() const;

    /** The one-line JSON text of the file. */
    static juce::String toJson (const Tokens& tokens);

    /** A token file is a few hundred bytes; anything longer is not one. */
    static constexpr juce::int64 maximumFileBytes = 64 * 1024;

private:
    const juce::String fileName;
};

} // namespace qvkit
