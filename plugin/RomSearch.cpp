#include "plugin/RomSearch.h"

#include "plugin/BoundedFileReader.h"

namespace
{
    bool isRomSize (juce::int64 size) noexcept
    {
        return size == static_cast<juce::int64> (zarquin::programRomHalfSize)
            || size == static_cast<juce::int64> (zarquin::waveRomSize);
    }

    void searchFolder (const juce::File& folder, int depth, const zarquin::RomChecksums& expected,
                       zarquin::FoundRoms& found)
    {
        for (const auto& file : folder.findChildFiles (juce::File::findFiles, false, "*", juce::File::FollowSymlinks::yes))
        {
            RomSearch::offerFile (file, expected, found);

            if (zarquin::allRomsFound (found))
                return;
        }

        if (depth <= 0)
            return;

        for (const auto& sub : folder.findChildFiles (juce::File::findDirectories, false, "*", juce::File::FollowSymlinks::yes))
        {
            searchFolder (sub, depth - 1, expected, found);

            if (zarquin::allRomsFound (found))
                return;
        }
    }
}

zarquin::RomChecksums RomSearch::readChecksums (const juce::File& instrumentFolder)
{
    std::vector<uint8_t> bytes;

    if (! BoundedFileReader::readFile (instrumentFolder.getChildFile (juce::String (zarquin::romChecksumsFileName.data())),
                                       zarquin::maxRomChecksumsFileSize, bytes))
        return {};

    return zarquin::parseRomChecksums ({ reinterpret_cast<const char*> (bytes.data()), bytes.size() });
}

void RomSearch::offerFile (const juce::File& file, const zarquin::RomChecksums& expected, zarquin::FoundRoms& found)
{
    std::vector<uint8_t> bytes;
    const auto size = file.getSize();

    if (file.hasFileExtension ("zip"))
    {
        // A pipe or a device would block the zip reader.
        if (size <= 0 || size >= maxZipFileSize || ! BoundedFileReader::isRegularFile (file))
            return;

        juce::ZipFile zip (file);

        for (int i = 0; i < zip.getNumEntries() && ! zarquin::allRomsFound (found); ++i)
        {
            const auto* entry = zip.getEntry (i);

            if (entry == nullptr || ! isRomSize (entry->uncompressedSize))
                continue;

            std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));

            if (stream != nullptr && BoundedFileReader::readExactly (*stream, static_cast<std::size_t> (entry->uncompressedSize), bytes))
                zarquin::identifyRom (bytes, expected, found);
        }

        return;
    }

    if (isRomSize (size) && BoundedFileReader::readFile (file, zarquin::largestRomFileSize, bytes)
        && isRomSize (static_cast<juce::int64> (bytes.size())))
        zarquin::identifyRom (bytes, expected, found);
}

zarquin::FoundRoms RomSearch::findRomFiles (const juce::File& folder, const zarquin::RomChecksums& expected)
{
    zarquin::FoundRoms found;

    if (folder.isDirectory())
        searchFolder (folder, 2, expected, found);

    return found;
}
