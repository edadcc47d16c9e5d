/*
 * Stores and reads files below one folder on disk, answering through the callback before each
 * method returns. uploadFile and downloadFile first test the path's text with isAcceptablePath,
 * then resolve it and test that the result lies under the storage folder, and only then touch the
 * file. uploadFileToFolder and downloadFileById turn their arguments into a path and pass through
 * the same checks. directoryLock guards the base directory, which may be changed while another
 * thread reads it.
 */
#include "qvkit/cloud/QvLocalStorageProvider.h"

namespace qvkit
{

namespace
{
    const char* const notImplemented = "Not implemented";

    juce::String invalidPathMessage (const juce::String& path)
    {
        return "Invalid path: " + path;
    }
}

QvLocalStorageProvider::QvLocalStorageProvider (const juce::String& path)
    : storagePath (path)
{
    // Local files need no sign-in; this keeps the inherited field in step with getAuthStatus,
    // which returns the same constant.
    authStatus = AuthStatus::Authenticated;
}

void QvLocalStorageProvider::authenticate (ActionCallback callback)
{
    if (callback)
        callback (true, {});
}

bool QvLocalStorageProvider::isAcceptablePath (const juce::String& path)
{
    // juce::File reads a leading "/" or "~" as an absolute path, and resolves ".." only at the
    // start of a child path, so any ".." further in would walk out through the file system.
    if (path.isEmpty() || path.startsWithChar ('/') || path.startsWithChar ('~') || path.containsChar ('\\'))
        return false;

    // Compares whole components, so "a/../b" is refused while a name such as "notes..txt" passes.
    for (const auto& piece : juce::StringArray::fromTokens (path, "/", ""))
        if (piece == "..")
            return false;

    return true;
}

void QvLocalStorageProvider::uploadFile (const juce::String& path, const juce::MemoryBlock& data, ActionCallback callback)
{
    // Captures the callback by reference, which holds only because report is never kept beyond
    // this call.
    const auto report = [&callback] (bool ok, const juce::String& message)
    {
        if (callback)
            callback (ok, message);
    };

    if (! isAcceptablePath (path))
        return report (false, invalidPathMessage (path));

    // Read once, so the check and the write use the same folder even if setBaseDirectory runs in
    // between.
    const auto directory = getStorageDirectory();

    if (! directory.isDirectory() && directory.createDirectory().failed())
        return report (false, "Failed to create local storage directory.");

    const auto target = directory.getChildFile (path);

    // The second barrier, on the resolved file instead of the text: it catches a path that the
    // platform resolves to a place outside the folder, or to the folder itself.
    if (! target.isAChildOf (directory))
        return report (false, invalidPathMessage (path));

    // A path such as "a/b/c.txt" needs its folders "a/b" before the file can be written.
    const auto parent = target.getParentDirectory();

    if (! parent.isDirectory() && parent.createDirectory().failed())
        return report (false, "Could not create directory: " + parent.getFullPathName());

    if (! target.replaceWithData (data.getData(), data.getSize()))
        return report (false, "Failed to write to local file.");

    report (true, {});
}

bool QvLocalStorageProvider::uploadFileSync (const juce::String&, const juce::MemoryBlock&)
{
    return false;
}

void QvLocalStorageProvider::downloadFile (const juce::String& path, DownloadCallback callback)
{
    const auto report = [&callback] (bool ok, juce::MemoryBlock data, const juce::String& message)
    {
        if (callback)
            callback (ok, std::move (data), message);
    };

    if (! isAcceptablePath (path))
        return report (false, {}, invalidPathMessage (path));

    const auto directory = getStorageDirectory();
    const auto target = directory.getChildFile (path);

    if (! target.isAChildOf (directory))
        return report (false, {}, invalidPathMessage (path));

    // Tested apart from the read so that a missing file and an unreadable one get different
    // messages. A folder of that name also counts as not found.
    if (! target.existsAsFile())
        return report (false, {}, "File not found.");

    juce::MemoryBlock data;

    if (! target.loadFileAsData (data))
        return report (false, {}, "Failed to read from local file.");

    report (true, std::move (data), {});
}

void QvLocalStorageProvider::listFiles (const juce::String&, ListCallback callback)
{
    if (callback)
        callback (false, {}, notImplemented);
}

void QvLocalStorageProvider::uploadFileToFolder (const juce::String& fileName, const juce::MemoryBlock& data,
                                                 const juce::String& folderId, ActionCallback callback)
{
    juce::String path;

    // Drops at most one trailing separator: "docs/" and "docs" both give "docs/a.txt" for "a.txt".
    // The folder "/" gives "/a.txt", which uploadFile then refuses as absolute.
    if (folderId.isEmpty())
        path = fileName;
    else if (folderId.endsWithChar ('/') || folderId.endsWithChar ('\\'))
        path = folderId.dropLastCharacters (1) + "/" + fileName;
    else
        path = folderId + "/" + fileName;

    uploadFile (path, data, std::move (callback));
}

void QvLocalStorageProvider::downloadFileById (const juce::String& fileId, DownloadCallback callback)
{
    downloadFile (fileId, std::move (callback));
}

void QvLocalStorageProvider::deleteFile (const juce::String&, ActionCallback callback)
{
    if (callback)
        callback (false, notImplemented);
}

void QvLocalStorageProvider::createFolder (const juce::String&, const juce::String&, ActionCallback callback)
{
    if (callback)
        callback (false, notImplemented);
}

void QvLocalStorageProvider::setBaseDirectory (const juce::File& directory)
{
    const juce::SpinLock::ScopedLockType lock (directoryLock);
    baseDirectory = directory;
}

juce::File QvLocalStorageProvider::getStorageDirectory() const
{
    {
        // The inner block releases the spin lock before the default folder is looked up, so other
        // threads spin only for the time of a copy.
        const juce::SpinLock::ScopedLockType lock (directoryLock);

        if (baseDirectory != juce::File())
            return baseDirectory;
    }

    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory).getChildFile ("OmbrialLocal");
}

} // namespace qvkit
