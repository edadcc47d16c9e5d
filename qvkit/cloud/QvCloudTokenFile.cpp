/*
 * Writes the token file with plain POSIX calls, so that its mode and its replacement stay under
 * control, and reads it back through JUCE. Saving makes the folder owner-only, writes the JSON to
 * a temporary file beside the target and renames it over; a failure on the way leaves the earlier
 * file as it was. Loading first narrows the file's mode, then reads a bounded amount and takes
 * nothing but a JSON object. The path is worked out anew at each call, and the file name is the
 * only state held.
 */
#include "qvkit/cloud/QvCloudTokenFile.h"

#include "qvkit/cloud/QvHttpRequest.h"

#include <cerrno>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qvkit
{

namespace
{
    constexpr mode_t ownerOnlyFolder = 0700;
    constexpr mode_t ownerOnlyFile = 0600;

    // Creates the folder and its missing ancestors owner-only and narrows an existing folder to
    // owner-only; a folder that is a link, or someone else's, is not used.
    bool prepareFolder (const juce::File& folder)
    {
        std::vector<juce::File> missing;

        // Collects the absent folders from the deepest upwards: for a/b/c with only a present the
        // list is c, b. The loop below therefore runs in reverse, parents first.
        for (auto step = folder; ! step.exists() && ! step.isRoot(); step = step.getParentDirectory())
            missing.push_back (step);

        // EEXIST counts as success, because another process may create the same folder between the
        // walk above and this call.
        for (auto it = missing.rbegin(); it != missing.rend(); ++it)
            if (::mkdir (it->getFullPathName().toRawUTF8(), ownerOnlyFolder) != 0 && errno != EEXIST)
                return false;

        struct stat info {};

        // lstat describes a symbolic link itself instead of its target, so a link fails the
        // directory test.
        if (::lstat (folder.getFullPathName().toRawUTF8(), &info) != 0 || ! S_ISDIR (info.st_mode) || info.st_uid != ::geteuid())
            return false;

        // The mask 077 picks the group and other bits: 0755 leaves 055 and is narrowed, 0700
        // leaves 0 and needs no chmod.
        return (info.st_mode & 077) == 0 || ::chmod (folder.getFullPathName().toRawUTF8(), ownerOnlyFolder) == 0;
    }

    bool writeAll (int descriptor, const char* bytes, size_t count)
    {
        while (count > 0)
        {
            const auto written = ::write (descriptor, bytes, count);

            // A signal can interrupt write before it has taken a byte; the same range is then
            // tried again.
            if (written < 0 && errno == EINTR)
                continue;

            if (written <= 0)
                return false;

            // write may take fewer bytes than asked: with 200 of 300 written, the pointer moves on
            // by 200 and 100 remain for the next round.
            bytes += written;
            count -= static_cast<size_t> (written);
        }

        return true;
    }

    // Best effort: the result of chmod is ignored, and load() goes on reading either way.
    void narrowToOwnerOnly (const juce::File& file)
    {
        struct stat info {};
        // Held in a variable because toRawUTF8() points into the string, which must outlive path.
        const auto fullPath = file.getFullPathName();
        const auto* path = fullPath.toRawUTF8();

        if (::stat (path, &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid() && (info.st_mode & 077) != 0)
            ::chmod (path, ownerOnlyFile);
    }
}

QvCloudTokenFile::QvCloudTokenFile (const juce::String& name)
    : fileName (name)
{
}

juce::File QvCloudTokenFile::getFolder()
{
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("Pellwick/Ombrial");
}

juce::File QvCloudTokenFile::getFile() const
{
    return getFolder().getChildFile (fileName);
}

juce::String QvCloudTokenFile::toJson (const Tokens& tokens)
{
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty ("access_token", tokens.accessToken);
    object->setProperty ("refresh_token", tokens.refreshToken);
    object->setProperty ("token_expiry", tokens.expiry.toMilliseconds());
    // The var takes over the reference-counted object that the unique_ptr releases.
    return juce::JSON::toString (juce::var (object.release()), true);
}

bool QvCloudTokenFile::save (const Tokens& tokens) const
{
    const auto folder = getFolder();

    if (! prepareFolder (folder))
        return false;

    const auto text = toJson (tokens);
    const auto target = folder.getChildFile (fileName).getFullPathName();

    // mkostemp creates the file exclusively with mode 0600; the rename then swaps it in whole.
    std::string temporary = folder.getChildFile ("." + fileName + ".XXXXXX").getFullPathName().toStdString();
    // mkostemp replaces the six X in place, so it needs a writable buffer, and temporary
    // afterwards holds the real name for rename and unlink.
    const int descriptor = ::mkostemp (temporary.data(), O_CLOEXEC);

    if (descriptor < 0)
        return false;

    // The bytes are flushed to disk before the rename, so that the target's name does not come to
    // stand for contents still unwritten.
    bool ok = ::fchmod (descriptor, ownerOnlyFile) == 0
           && writeAll (descriptor, text.toRawUTF8(), text.getNumBytesAsUTF8())
           && ::fsync (descriptor) == 0;
    // close stands left of the && so that it runs after a failed write too; its own failure also
    // counts, since it can report a late write error.
    ok = ::close (descriptor) == 0 && ok;
    ok = ok && ::rename (temporary.c_str(), target.toRawUTF8()) == 0;

    if (! ok)
        ::unlink (temporary.c_str());

    return ok;
}

std::optional<QvCloudTokenFile::Tokens> QvCloudTokenFile::load() const
{
    const auto file = getFile();

    if (! file.existsAsFile())
        return std::nullopt;

    narrowToOwnerOnly (file);

    juce::FileInputStream in (file);

    if (! in.openedOk())
        return std::nullopt;

    juce::MemoryBlock bytes;

    // One byte more than the limit is asked for: a file of exactly 65536 bytes is accepted, while
    // a longer one yields 65537 and is refused without reading the rest.
    if (in.readIntoMemoryBlock (bytes, maximumFileBytes + 1) > static_cast<size_t> (maximumFileBytes))
        return std::nullopt;

    const auto json = QvHttpRequest::parseJson (bytes.toString());

    // juce::var counts an array as an object too.
    if (json.getDynamicObject() == nullptr)
        return std::nullopt;

    Tokens tokens;
    tokens.accessToken = json["access_token"].toString();
    tokens.refreshToken = json["refresh_token"].toString();
    tokens.expiry = juce::Time (QvHttpRequest::parseInteger (json["token_expiry"].toString()));
    return tokens;
}

void QvCloudTokenFile::remove() const
{
    const auto file = getFile();

    if (file.exists())
        file.deleteFile();
}

} // namespace qvkit
