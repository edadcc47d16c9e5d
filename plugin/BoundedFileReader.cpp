#include "plugin/BoundedFileReader.h"

#include <algorithm>

#if ! JUCE_WINDOWS
 #include <cerrno>
 #include <fcntl.h>
 #include <sys/stat.h>
 #include <unistd.h>
#endif

namespace zarquin
{

namespace
{
    constexpr std::size_t chunkSize = 1 << 20;

   #if ! JUCE_WINDOWS
    // Closes a descriptor on every way out.
    struct Descriptor
    {
        int fd = -1;
        ~Descriptor() { if (fd >= 0) ::close (fd); }
    };

    // Reads until the end of the file; false on an error or when more than maxSize bytes come.
    bool readToEnd (int fd, std::size_t maxSize, std::vector<uint8_t>& out)
    {
        for (;;)
        {
            // One byte beyond the bound is asked for, so that a file that grows while it is read
            // is refused rather than cut.
            const auto room = maxSize + 1 - out.size();
            const auto want = std::min (room, chunkSize);
            const auto done = out.size();
            out.resize (done + want);
            const auto got = ::read (fd, out.data() + done, want);

            if (got < 0 && errno == EINTR)
            {
                out.resize (done);
                continue;
            }

            if (got < 0)
                return false;

            out.resize (done + static_cast<std::size_t> (got));

            if (got == 0)
                return true;

            if (out.size() > maxSize)
                return false;
        }
    }
   #endif
}

bool BoundedFileReader::readExactly (juce::InputStream& stream, std::size_t size, std::vector<uint8_t>& out)
{
    out.assign (size, 0);
    std::size_t done = 0;

    while (done < size)
    {
        const auto chunk = static_cast<int> (std::min<std::size_t> (size - done, chunkSize));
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

bool BoundedFileReader::isRegularFile (const juce::File& file)
{
   #if JUCE_WINDOWS
    return file.existsAsFile();
   #else
    struct stat info {};
    return ::stat (file.getFullPathName().toRawUTF8(), &info) == 0 && S_ISREG (info.st_mode);
   #endif
}

bool BoundedFileReader::readFile (const juce::File& file, std::size_t maxSize, std::vector<uint8_t>& out)
{
    out.clear();

   #if JUCE_WINDOWS
    if (! file.existsAsFile() || file.getSize() < 0 || static_cast<uint64_t> (file.getSize()) > maxSize)
        return false;

    juce::FileInputStream stream (file);

    if (! stream.openedOk())
        return false;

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
   #else
    // Opened without waiting (a FIFO would otherwise block here until a writer comes), then
    // checked on the open descriptor, so that what is read is what was checked.
    Descriptor d { ::open (file.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) };

    if (d.fd < 0)
        return false;

    struct stat info {};

    if (::fstat (d.fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < 0
        || static_cast<uint64_t> (info.st_size) > maxSize)
        return false;

    out.reserve (static_cast<std::size_t> (info.st_size) + 1);

    if (! readToEnd (d.fd, maxSize, out))
    {
        out.clear();
        return false;
    }

    return true;
   #endif
}

} // namespace zarquin
