/*
 * Checks that SysEx files are saved whole or not at all, that reads refuse what is missing, too
 * big or not a regular file, and that a dump is recognised by its content. Each test that touches
 * the disk works in a TemporaryHome of its own. Files are prepared and checked with plain streams,
 * so a mistake in SysExFile cannot hide behind its own counterpart. FileSizeLimit makes a save
 * fail half way without needing a full disk.
 */
#include "plugin/SysExFile.h"

#include "support/Fifo.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <sys/resource.h>

using zarquin::SysExFile;

namespace fs = std::filesystem;

namespace
{
    juce::File toJuce (const fs::path& p) { return juce::File (juce::String (p.string())); }

    std::vector<uint8_t> readBytes (const fs::path& file)
    {
        std::ifstream in (file, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    void writeBytes (const fs::path& file, const std::vector<uint8_t>& bytes)
    {
        // Opening truncates an existing file, and leaving the function flushes and closes the
        // stream, so the bytes can be read back at once.
        std::ofstream out (file, std::ios::binary);
        out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
    }

    // Limits the size of any file this process writes, so that a save fails part way.
    struct FileSizeLimit
    {
        rlimit saved {};
        void (*savedHandler) (int) = nullptr;

        explicit FileSizeLimit (rlim_t bytes)
        {
            getrlimit (RLIMIT_FSIZE, &saved);
            // By default SIGXFSZ ends the process. Ignored, it lets the write that crosses the
            // limit return an error instead, so it has to be set before the limit is lowered.
            savedHandler = std::signal (SIGXFSZ, SIG_IGN);
            rlimit limit = saved;
            // Only the soft limit goes down. The hard limit stays, so the destructor may raise the
            // soft one again without privileges.
            limit.rlim_cur = bytes;
            setrlimit (RLIMIT_FSIZE, &limit);
        }

        ~FileSizeLimit()
        {
            setrlimit (RLIMIT_FSIZE, &saved);
            std::signal (SIGXFSZ, savedHandler);
        }
    };
}

TEST (SysExFile, SaveReplacesALongerFileWithExactlyTheDump)
{
    zarquin::test::TemporaryHome home;
    const auto file = home.path() / "bank.syx";
    // The old content is 5000 bytes and the dump 5, so overwriting in place without truncating
    // would leave 4995 old bytes behind and fail the comparison.
    writeBytes (file, std::vector<uint8_t> (5000, 0x55));

    const std::vector<uint8_t> dump { 0xF0, 0x43, 0x00, 0x7F, 0xF7 };
    ASSERT_TRUE (SysExFile::write (toJuce (file), dump));
    EXPECT_EQ (readBytes (file), dump);

    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator (home.path()))
        ++entries;
    EXPECT_EQ (entries, 1u) << "no temporary file may be left behind";
}

TEST (SysExFile, FailedSaveKeepsTheOldFile)
{
    zarquin::test::TemporaryHome home;
    const auto file = home.path() / "sound.syx";
    const std::vector<uint8_t> old { 0xF0, 1, 2, 3, 0xF7 };
    writeBytes (file, old);

    std::vector<uint8_t> dump (200000, 0x11);
    dump.front() = 0xF0;
    dump.back() = 0xF7;

    {
        // The limit of 4096 bytes is far below the 200000 of the dump. It ends with this block, so
        // the refusals further down have causes of their own.
        FileSizeLimit limit (4096);
        EXPECT_FALSE (SysExFile::write (toJuce (file), dump));
    }

    EXPECT_EQ (readBytes (file), old);
    EXPECT_FALSE (SysExFile::write (toJuce (file), {}));
    EXPECT_FALSE (SysExFile::write (toJuce (home.path()), dump)) << "a folder is not replaced";
    EXPECT_EQ (readBytes (file), old);
}

TEST (SysExFile, ReadsAreBounded)
{
    zarquin::test::TemporaryHome home;
    std::vector<uint8_t> bytes;

    EXPECT_FALSE (SysExFile::read (toJuce (home.path() / "missing.syx"), bytes));

    const auto atLimit = home.path() / "at-limit.syx";
    writeBytes (atLimit, std::vector<uint8_t> (SysExFile::maxFileSize, 0xF7));
    EXPECT_TRUE (SysExFile::read (toJuce (atLimit), bytes));
    EXPECT_EQ (bytes.size(), SysExFile::maxFileSize);

    const auto tooBig = home.path() / "too-big.syx";
    writeBytes (tooBig, std::vector<uint8_t> (SysExFile::maxFileSize + 1, 0xF7));
    // The vector still holds the maxFileSize bytes of the previous read, so finding it empty
    // afterwards shows that a refused read clears it.
    EXPECT_FALSE (SysExFile::read (toJuce (tooBig), bytes));
    EXPECT_TRUE (bytes.empty());
}

TEST (SysExFile, AFifoChosenAsASysExFileIsRefusedWithoutWaiting)
{
    zarquin::test::TemporaryHome home;
    const zarquin::test::Fifo fifo (home.path() / "pipe.syx");
    // Both results start with the opposite of what is expected, so the checks cannot pass unless
    // the read sets them.
    std::vector<uint8_t> bytes { 1 };
    bool read = true;

    // Opening a FIFO for reading normally blocks until a writer appears, hence the time limit
    // around the call.
    EXPECT_TRUE (zarquin::test::Fifo::endsWithin (std::chrono::seconds (5),
                                                  [&] { read = SysExFile::read (toJuce (fifo.path()), bytes); },
                                                  { &fifo }));
    EXPECT_FALSE (read);
    EXPECT_TRUE (bytes.empty());
}

TEST (SysExFile, RecognisesFilesWithAMessageForTheUnit)
{
    struct Case { std::vector<uint8_t> bytes; bool expected; };
    // The last case puts a stray byte and a complete foreign message in front, so the search must
    // go on past the first F0 to F7 pair.
    const Case cases[] = {
        { {}, false },
        { { 0x90, 0x3C, 0x40 }, false },
        { { 0xF0, 0x0F, 0x06, 0x00, 0x00, 0x02, 0x01 }, false },                  // never ended
        { { 0xF7, 0x0F, 0x06, 0x00, 0x00, 0x02, 0xF0 }, false },                  // end before start
        { { 0xF0, 0xF7 }, false },
        { { 0xF0, 0x43, 0x10, 0x00, 0x00, 0x02, 0xF7 }, false },                  // another maker's
        { { 0xF0, 0x0F, 0x06, 0x00, 0xF7 }, false },                              // header cut short
        { { 0xF0, 0x0F, 0x06, 0x00, 0x00, 0x02, 0xF7 }, true },
        { { 0x00, 0xF0, 0x43, 0xF7, 0xF0, 0x0F, 0x06, 0x00, 0x00, 0x05, 0x01, 0x02, 0xF7 }, true },
    };

    for (const auto& c : cases)
        EXPECT_EQ (SysExFile::containsUnitMessage (c.bytes), c.expected) << c.bytes.size();
}
