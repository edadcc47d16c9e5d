/*
 * Collects ROM images from disk and hands their bytes to identifyRom, which matches them to the
 * slots of a shared FoundRoms. The wide search walks a folder tree and passes files to offerFile,
 * which filters by size before reading and looks inside zip files. The search by canonical name
 * reads fixed names from one folder instead, and notes in the report why a file could not be read.
 */
#include "plugin/RomSearch.h"

#include "plugin/BoundedFileReader.h"

#include <array>

namespace zarquin
{

namespace
{
    bool isRomSize (juce::int64 size) noexcept
    {
        return size == static_cast<juce::int64> (programRomHalfSize)
            || size == static_cast<juce::int64> (waveRomSize);
    }

    // Takes the files of a folder before its subfolders. A depth of 2 at the top becomes 1 and
    // then 0, where only files are offered; this also bounds the walk when a followed link leads
    // back up.
    void searchFolder (const juce::File& folder, int depth, const RomChecksums& expected,
                       FoundRoms& found)
    {
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::yes))
        {
            RomSearch::offerFile (file, expected, found);

            if (allRomsFound (found))
                return;
        }

        if (depth <= 0)
            return;

        for (const auto& sub : folder.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::yes))
        {
            searchFolder (sub, depth - 1, expected, found);

            if (allRomsFound (found))
                return;
        }
    }
}

void RomSearch::offerFile (const juce::File& file, const RomChecksums& expected, FoundRoms& found)
{
    std::vector<uint8_t> bytes;
    const auto size = file.getSize();

    if (file.hasFileExtension ("zip"))
    {
        // A pipe or a device would block the zip reader.
        if (size <= 0 || size >= maxZipFileSize || ! BoundedFileReader::isRegularFile (file))
            return;

        juce::ZipFile zip (file);

        for (int i = 0; i < zip.getNumEntries() && ! allRomsFound (found); ++i)
        {
            const auto* entry = zip.getEntry (i);

            // The size in the entry's header decides before anything is unpacked, so entries of
            // other sizes cost no memory.
            if (entry == nullptr || ! isRomSize (entry->uncompressedSize))
                continue;

            std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));

            if (stream != nullptr && BoundedFileReader::readExactly (*stream, static_cast<std::size_t> (entry->uncompressedSize), bytes))
                identifyRom (bytes, expected, found);
        }

        return;
    }

    // The size is checked again after reading because the file may have changed in between.
    if (isRomSize (size) && BoundedFileReader::readFile (file, largestRomFileSize, bytes)
        && isRomSize (static_cast<juce::int64> (bytes.size())))
        identifyRom (bytes, expected, found);
}

FoundRoms RomSearch::findRomFiles (const juce::File& folder, const RomChecksums& expected)
{
    FoundRoms found;

    if (folder.isDirectory())
        searchFolder (folder, 2, expected, found);

    return found;
}

// The first pass tries every readable file by checksum and keeps its bytes; only then does the
// second pass go by name. In a single pass, a file could take a slot by name that a later file
// matches by checksum.
void RomSearch::offerCanonicalFiles (const juce::File& folder, const RomChecksumList& list,
                                     FoundRoms& found, RomSetReport& report)
{
    constexpr auto slotCount = romFiles.size();
    std::array<std::vector<uint8_t>, slotCount> candidates;
    std::array<bool, slotCount> leftOver {};
    const auto folderName = folder.getFullPathName().toStdString();

    for (std::size_t i = 0; i < slotCount; ++i)
    {
        const auto file = folder.getChildFile (juce::String (romFiles[i].name.data()));

        if (! file.exists())
            continue;

        if (! BoundedFileReader::readFile (file, largestRomFileSize, candidates[i]))
        {
            // A failed read gives no reason, so the size is looked up to tell an oversized file
            // from an unreadable one. The unreadable note is left out when the slot is already
            // filled.
            if (BoundedFileReader::isRegularFile (file) && file.getSize() > static_cast<juce::int64> (largestRomFileSize))
                report.noteWrongSize (i, folderName, static_cast<uint64_t> (file.getSize()));
            else if (found[i].empty())
                report.noteUnreadable (i, folderName);

            continue;
        }

        leftOver[i] = identifyRom (candidates[i], list.expected, found) < 0;
    }

    for (std::size_t i = 0; i < slotCount; ++i)
        if (leftOver[i])
            report.offerUnderCanonicalName (candidates[i], i, folderName, list, found);
}

} // namespace zarquin
