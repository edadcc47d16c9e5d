#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zarquin
{

/**
    Whole-file and whole-stream reads with a size bound, for files that come from outside
    (ROM candidates, zip entries, SysEx files, the checksum file).

    Only regular files are read: a FIFO, a device or a socket under a file's name is refused
    without waiting for it, since opening one for reading can block the caller for good.
*/
struct BoundedFileReader
{
    /**
        Reads the whole file into `out` when it is a regular file that opens and holds at most
        `maxSize` bytes (also while it is being read); false otherwise, with `out` left empty.
    */
    static bool readFile (const juce::File& file, std::size_t maxSize, std::vector<uint8_t>& out);

    /** True when the file (symbolic links followed) exists and is a regular file. */
    static bool isRegularFile (const juce::File& file);

    /**
        Reads exactly `size` bytes from a stream into `out`; false, with `out` left empty, when
        the stream ends earlier.
    */
    static bool readExactly (juce::InputStream& stream, std::size_t size, std::vector<uint8_t>& out);
};

} // namespace zarquin
