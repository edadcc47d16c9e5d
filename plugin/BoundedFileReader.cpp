#include "plugin/BoundedFileReader.h"

#include <algorithm>

bool BoundedFileReader::readExactly (juce::InputStream& stream, std::size_t size, std::vector<uint8_t>& out)
{
    out.assign (size, 0);
    std::size_t done = 0;

    while (done < size)
    {
        const auto chunk = static_cast<int> (std::min<std::size_t> (size - done, 1 << 20));
        const auto got = stream.read (out.data() + done, chunk);

        if (got <= 0)
        {
            out.clear();
            return false;
        }

        done += static_cast<std::size_t> (got);
    }

    return true;
}

bool BoundedFileReader::readFile (const juce::File& file, std::size_t maxSize, std::vector<uint8_t>& out)
{
    out.clear();

    if (! file.existsAsFile() || file.getSize() < 0 || static_cast<uint64_t> (file.getSize()) > maxSize)
        return false;

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return false;

    // The size is taken from the stream, and one byte beyond the bound is asked for, so that a
    // file that grows while it is read is refused rather than cut.
    const auto size = static_cast<std::size_t> (std::max<juce::int64> (stream.getTotalLength(), 0));

    if (size > maxSize || ! readExactly (stream, size, out))
        return false;

    char extra = 0;
    if (stream.read (&extra, 1) > 0)
    {
        out.clear();
        return false;
    }

    return true;
}
