/*
 * Moves raw SysEx bytes between disk and memory and scans them for a message of the unit. The scan
 * works in place, going from one start byte to the next, and writing goes through a temporary file
 * that replaces the target only once its size is confirmed.
 */
#include "plugin/SysExFile.h"

#include "plugin/BoundedFileReader.h"
#include "ui/SysExMessages.h"

#include <algorithm>

namespace zarquin
{

bool SysExFile::read (const juce::File& file, std::vector<uint8_t>& bytes)
{
    return BoundedFileReader::readFile (file, maxFileSize, bytes);
}

bool SysExFile::containsUnitMessage (std::span<const uint8_t> bytes) noexcept
{
    constexpr std::ptrdiff_t headerSize = 6;
    auto start = std::find (bytes.begin(), bytes.end(), ui::sysExStart);

    while (start != bytes.end())
    {
        const auto end = std::find (start + 1, bytes.end(), ui::sysExEnd);

        if (end == bytes.end())
            return false;

        // The distance counts the start byte but not the end byte, so the shortest match is seven
        // bytes, with 0xF7 at index 6. Testing it first keeps start[1] and start[2] inside the
        // message.
        if (end - start >= headerSize && start[1] == ui::manufacturerId && start[2] == ui::deviceFamily)
            return true;

        start = std::find (end, bytes.end(), ui::sysExStart);
    }

    return false;
}

bool SysExFile::write (const juce::File& file, std::span<const uint8_t> bytes)
{
    // Empty input is refused so that it cannot replace an existing file with an empty one.
    if (bytes.empty() || file.isDirectory())
        return false;

    juce::TemporaryFile temporary (file, juce::TemporaryFile::useHiddenFile);

    {
        juce::FileOutputStream out (temporary.getFile(), 16384);

        if (! out.openedOk())
            return false;

        const auto written = out.write (bytes.data(), bytes.size());
        out.flush();

        if (! written || out.getStatus().failed())
            return false;
    }

    // A short write does not always show in the stream's status: check what reached the disk.
    if (temporary.getFile().getSize() != static_cast<juce::int64> (bytes.size()))
        return false;

    return temporary.overwriteTargetFileWithTemporary();
}

} // namespace zarquin
