/*
 * Checks how the processor finds a set of four ROM files, tells them apart and keeps its own
 * copies. The fixture sets up a home folder, a synthetic set and a checksum file; a test then
 * arranges files, constructs a processor, which already tries the ROM folder, and usually calls
 * locateRoms on a picked folder. Results are read from the loaded flag, the program image, the
 * copies on disk and the message about missing files. Files are matched by the CRC-32 listed for
 * their slot, and by canonical name where the checksum file lists none. What the processor writes
 * to disk matters to the next one constructed, so arranging has to come first.
 */
#include "plugin/ZarquinAudioProcessor.h"

#include "plugin/core/RomSet.h"
#include "support/Fifo.h"
#include "support/SyntheticRomSet.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>

using zarquin::ZarquinAudioProcessor;

namespace fs = std::filesystem;
using zarquin::test::SyntheticRomSet;

namespace
{
    // A file that is missing or cannot be opened gives an empty vector, so in a comparison with
    // ROM contents it shows up as a mismatch.
    std::vector<uint8_t> readBytes (const fs::path& file)
    {
        std::ifstream in (file, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    juce::File toJuce (const fs::path& p) { return juce::File (juce::String (p.string())); }

    std::string readText (const fs::path& file)
    {
        const auto bytes = readBytes (file);
        return { bytes.begin(), bytes.end() };
    }

    // Eight lower-case digits with leading zeros, so 0x1A2B becomes 00001a2b; the ninth char holds
    // the terminator. The messages are searched for exactly this form.
    std::string hex32 (uint32_t value)
    {
        char text[9];
        std::snprintf (text, sizeof text, "%08x", static_cast<unsigned> (value));
        return text;
    }

    // GoogleTest builds a new fixture for each test, so nothing on disk is meant to carry over
    // between tests. The folders are built from home, which therefore has to be declared before
    // them.
    class RomSetLoader : public ::testing::Test
    {
    protected:
        zarquin::test::TemporaryHome home;
        SyntheticRomSet set;
        fs::path instrumentFolder = home.applicationData() / "Pellwick" / "Corvane";
        fs::path romFolder = instrumentFolder / "roms";
        fs::path pick = home.makeFolder ("pick");

        // By default the checksums are known and files can go by any name; tests of a first run
        // remove or replace this file.
        void SetUp() override { set.writeChecksumFile (instrumentFolder); }

        // The canonical names and the set's files share one slot order, so index i means the same
        // ROM in both.
        void expectCanonicalCopies() const
        {
            for (std::size_t i = 0; i < 4; ++i)
                EXPECT_EQ (readBytes (romFolder / SyntheticRomSet::canonicalNames[i]), set.files[i]) << i;
        }

        fs::path checksumFile() const { return instrumentFolder / "rom-checksums.txt"; }

        zarquin::RomChecksums zlibChecksums() const
        {
            zarquin::RomChecksums crcs;
            for (std::size_t i = 0; i < 4; ++i)
                crcs[i] = SyntheticRomSet::zlibCrc (set.files[i]);
            return crcs;
        }

        // One line as the checksum file holds it: name, a space, eight hex digits, a newline.
        std::string checksumLine (std::size_t slot) const
        {
            return std::string (SyntheticRomSet::canonicalNames[slot]) + " " + hex32 (SyntheticRomSet::zlibCrc (set.files[slot])) + "\n";
        }

        // Looks for even one copy, since a search that fails must not leave part of a set behind.
        bool anyCanonicalFileIn (const fs::path& folder) const
        {
            for (const auto* name : SyntheticRomSet::canonicalNames)
                if (fs::exists (folder / name))
                    return true;
            return false;
        }

        // Packs the set under names that say nothing about the slots, two of them in subfolders,
        // so only the contents can identify the files. A non-zero paddingBytes adds an entry that
        // makes the archive larger.
        void writeZip (const fs::path& zipFile, std::size_t paddingBytes) const
        {
            juce::ZipFile::Builder builder;
            const char* names[] = { "dumps/a.rom", "dumps/deeper/b.rom", "w1.dat", "w2.dat" };

            for (std::size_t i = 0; i < 4; ++i)
                builder.addEntry (new juce::MemoryInputStream (set.files[i].data(), set.files[i].size(), true),
                                  6, names[i], juce::Time::getCurrentTime());

            if (paddingBytes > 0)
            {
                // The padding is stored without compression, as zeros would otherwise shrink to
                // almost nothing. The stream has to keep its own copy, because this block is gone
                // by the time writeToStream reads the entries.
                juce::MemoryBlock padding (paddingBytes, true);
                builder.addEntry (new juce::MemoryInputStream (padding, true), 0, "padding.dat", juce::Time::getCurrentTime());
            }

            fs::create_directories (zipFile.parent_path());
            juce::FileOutputStream out (toJuce (zipFile));
            ASSERT_TRUE (out.openedOk());
            ASSERT_TRUE (builder.writeToStream (out, nullptr));
        }
    };
}

TEST_F (RomSetLoader, RenamedLooseFilesTwoLevelsDownLoadAndAreCopiedUnderCanonicalNames)
{
    set.writeFiles (pick / "one" / "two", { "p1.bin", "p2", "wave-a.rom", "WAVE_B.BIN" });

    ZarquinAudioProcessor processor;
    // The constructor must not have found the set by itself, or the call below would prove
    // nothing.
    ASSERT_FALSE (processor.romsLoaded.load());
    ASSERT_TRUE (processor.locateRoms (toJuce (pick)));

    EXPECT_TRUE (processor.romsLoaded.load());
    EXPECT_EQ (processor.getProgramRom(), set.programImage);
    expectCanonicalCopies();
}

TEST_F (RomSetLoader, FilesThreeLevelsDownAreNotFound)
{
    // The checksums are known and the files good, so the third folder level is the only thing that
    // keeps them from being found.
    set.writeFiles (pick / "one" / "two" / "three", { "p1.bin", "p2.bin", "w1.bin", "w2.bin" });

    ZarquinAudioProcessor processor;
    EXPECT_FALSE (processor.locateRoms (toJuce (pick)));
    EXPECT_FALSE (processor.romsLoaded.load());
    EXPECT_FALSE (anyCanonicalFileIn (romFolder));
}

TEST_F (RomSetLoader, ZipHoldingTheFourFilesLoads)
{
    writeZip (pick / "archive" / "set.zip", 0);

    ZarquinAudioProcessor processor;
    ASSERT_TRUE (processor.locateRoms (toJuce (pick)));
    EXPECT_EQ (processor.getProgramRom(), set.programImage);
    expectCanonicalCopies();
}

TEST_F (RomSetLoader, ZipOf64MiBOrMoreIsIgnored)
{
    const auto zipFile = pick / "set.zip";
    // 0x4000000 bytes are 64 MiB. With that much stored padding plus the four files the archive is
    // past the limit, although it holds the same good set as the one that loads.
    writeZip (zipFile, 0x4000000);
    ASSERT_GE (fs::file_size (zipFile), 0x4000000u);

    ZarquinAudioProcessor processor;
    EXPECT_FALSE (processor.locateRoms (toJuce (pick)));
    EXPECT_FALSE (anyCanonicalFileIn (romFolder));
}

TEST_F (RomSetLoader, HalvesSwappedUnderEachOthersNamesLoadCorrectly)
{
    // Each file lies under the name of its partner. Since the checksum file lists all four, the
    // contents and not the names must decide the slots; going by name would put the halves of the
    // program image in the wrong order.
    set.writeFiles (romFolder, { SyntheticRomSet::canonicalNames[1], SyntheticRomSet::canonicalNames[0],
                                 SyntheticRomSet::canonicalNames[3], SyntheticRomSet::canonicalNames[2] });

    ZarquinAudioProcessor processor; // the constructor loads from the ROM folder
    ASSERT_TRUE (processor.romsLoaded.load());
    EXPECT_EQ (processor.getProgramRom(), set.programImage);
}

TEST_F (RomSetLoader, SecondLocateTouchesNothing)
{
    set.writeFiles (pick, { "a", "b", "c", "d" });

    ZarquinAudioProcessor processor;
    ASSERT_TRUE (processor.locateRoms (toJuce (pick)));

    // With the copies gone, a second search that did any work would show itself by writing them
    // again.
    for (const auto* name : SyntheticRomSet::canonicalNames)
        fs::remove (romFolder / name);

    // A changed set with a checksum file that matches it, so it would load if the call looked at
    // it. The fixture's own set stays unchanged for the comparison at the end.
    auto other = set;
    other.files[0][0] ^= 0xFF;
    other.writeChecksumFile (instrumentFolder);
    other.writeFiles (pick, { "a", "b", "c", "d" });

    EXPECT_TRUE (processor.locateRoms (toJuce (pick)));
    EXPECT_FALSE (anyCanonicalFileIn (romFolder));
    EXPECT_EQ (processor.getProgramRom(), set.programImage);
}

TEST_F (RomSetLoader, MissingOrBadChecksumFileMatchesNothing)
{
    // Names that are not canonical, so the files cannot be taken by name and everything hangs on
    // the checksum file.
    set.writeFiles (pick, { "a", "b", "c", "d" });
    const auto goodText = set.checksumText();
    const auto upperLine = goodText.find ("zarquin-102-upper.bin");
    // One past the line break, so the texts below can cut out or replace the whole line and leave
    // the others intact.
    const auto upperEnd = goodText.find ('\n', upperLine) + 1;

    // In the second and third text three slots still have good checksums; a single slot without a
    // match is enough to refuse the set.
    const std::string badTexts[] = {
        std::string(),                                                              // empty file
        goodText.substr (0, upperLine) + goodText.substr (upperEnd),                // a line missing
        goodText.substr (0, upperLine) + "zarquin-102-upper.bin xyz\n" + goodText.substr (upperEnd),
    };

    for (const auto& text : badTexts)
    {
        set.writeChecksumFile (instrumentFolder, text);
        ZarquinAudioProcessor processor;
        EXPECT_FALSE (processor.locateRoms (toJuce (pick))) << text;
    }

    fs::remove (instrumentFolder / "rom-checksums.txt");
    ZarquinAudioProcessor processor;
    EXPECT_FALSE (processor.locateRoms (toJuce (pick)));
    EXPECT_FALSE (processor.romsLoaded.load());
}

TEST_F (RomSetLoader, OldApplicationFolderIsMovedIntoPlace)
{
    const auto oldFolder = home.applicationData() / "Application Support" / "Corvane";
    // SetUp has already created the new folder. It has to go, so that the constructor finds the
    // old location alone and the move has a free target.
    fs::remove_all (instrumentFolder);
    set.writeChecksumFile (oldFolder);
    set.writeCanonicalFiles (oldFolder / "roms");

    ZarquinAudioProcessor processor;
    EXPECT_TRUE (processor.romsLoaded.load());
    EXPECT_FALSE (fs::exists (oldFolder));
    expectCanonicalCopies();
}

TEST_F (RomSetLoader, FirstRunTakesCanonicalNamesForSlotsTheChecksumFileDoesNotList)
{
    const auto crcs = zlibChecksums();

    // One row per situation: arrange prepares the disk, then the processor runs, then check looks
    // at what was left behind. messageHas lists pieces the message must contain.
    struct Case
    {
        const char* what;
        std::function<void (SyntheticRomSet&)> arrange;   // writes the picked folder and the checksum file
        bool loads;
        std::vector<std::string> messageHas;
        std::function<void()> check;
    };

    auto altered = set;
    // One flipped bit is enough, as CRC-32 detects every single-bit change.
    altered.files[2][1000] ^= 0x01;
    const auto alteredCrc = SyntheticRomSet::zlibCrc (altered.files[2]);
    // Lists slots 0 and 3 only, and drops the last line break. The lines added for slots 1 and 2
    // must still start on a line of their own, or the first would run into the entry of slot 3.
    const std::string ownText = "# mine\n" + checksumLine (0) + checksumLine (3).substr (0, checksumLine (3).size() - 1);

    const Case cases[] = {
        { "canonical names, no checksum file",
          [&] (SyntheticRomSet& s) { s.writeCanonicalFiles (pick); },
          true, {},
          [&]
          {
              // All four checksums recorded, in a new file that only its owner may change.
              EXPECT_EQ (zarquin::parseRomChecksums (readText (checksumFile())), crcs);
              // The word struct is needed because stat is also the name of the function called
              // below.
              struct stat info {};
              ASSERT_EQ (::stat (checksumFile().c_str(), &info), 0);
              EXPECT_NE (info.st_mode & S_IWUSR, 0u);
              EXPECT_EQ (info.st_mode & (S_IWGRP | S_IWOTH), 0u);
          } },
        { "renamed files, no checksum file",
          [&] (SyntheticRomSet& s) { s.writeFiles (pick, { "a.bin", "b.bin", "c.bin", "d.bin" }); },
          false,
          { "Not found: zarquin-102-upper.bin, zarquin-102-lower.bin, vohrn-u25.bin, vohrn-u26.bin.\n",
            "rom-checksums.txt in " + instrumentFolder.string() + " gives for each" },
          [&] { EXPECT_FALSE (fs::exists (checksumFile())) << "nothing recorded"; } },
        { "a listed checksum that differs",
          [&] (SyntheticRomSet& s)
          {
              // The checksum file lists the good set while the picked folder holds the altered
              // file under its proper name: a listed checksum outranks the name, and the file must
              // not be rewritten to fit.
              s.writeChecksumFile (instrumentFolder);
              altered.writeCanonicalFiles (pick);
          },
          false,
          { "vohrn-u25.bin in " + pick.string() + " was found, but its CRC-32 is " + hex32 (alteredCrc)
                + ", not the " + hex32 (*crcs[2]) + " that rom-checksums.txt gives.\n" },
          [&] { EXPECT_EQ (readText (checksumFile()), set.checksumText()); } },
        { "a checksum file that starts with a byte-order mark",
          [&] (SyntheticRomSet& s)
          {
              // These three bytes are the UTF-8 byte-order mark. The files are renamed, so the set
              // loads only if the checksums after the mark are understood.
              s.writeChecksumFile (instrumentFolder, "\xEF\xBB\xBF" + s.checksumText());
              s.writeFiles (pick, { "a.bin", "b.bin", "c.bin", "d.bin" });
          },
          true, {},
          [&] { EXPECT_EQ (readText (checksumFile()), "\xEF\xBB\xBF" + set.checksumText()) << "kept as it was"; } },
        { "a checksum file with lines for two slots",
          [&] (SyntheticRomSet& s)
          {
              s.writeChecksumFile (instrumentFolder, ownText);
              s.writeCanonicalFiles (pick);
          },
          true, {},
          [&]
          {
              // Its own lines stay as they were; the two new ones follow.
              const auto text = readText (checksumFile());
              EXPECT_EQ (text.substr (0, ownText.size()), ownText);
              EXPECT_EQ (zarquin::parseRomChecksums (text), crcs);
          } },
    };

    for (const auto& c : cases)
    {
        // The ROM folder lies inside the instrument folder, so this also removes the copies and
        // recorded checksums of the row before.
        fs::remove_all (instrumentFolder);
        fs::remove_all (pick);
        auto s = set;
        c.arrange (s);

        ZarquinAudioProcessor processor;
        // The ROM folder is still empty at this point, so whatever loads afterwards comes from the
        // picked folder.
        ASSERT_FALSE (processor.romsLoaded.load()) << c.what;
        EXPECT_EQ (processor.locateRoms (toJuce (pick)), c.loads) << c.what;

        if (c.loads)
        {
            EXPECT_EQ (processor.getProgramRom(), set.programImage) << c.what;
            expectCanonicalCopies();
        }

        const auto message = processor.getMissingRomMessage().toStdString();
        // The message must be empty exactly when the set loads.
        EXPECT_EQ (message.empty(), c.loads) << c.what << ": " << message;

        for (const auto& part : c.messageHas)
            EXPECT_NE (message.find (part), std::string::npos) << c.what << ": " << message << "\nlacks: " << part;

        c.check();
    }
}

TEST_F (RomSetLoader, ChecksumsRecordedOnTheFirstRunVerifyTheSetOnTheNextStart)
{
    fs::remove (checksumFile());
    set.writeCanonicalFiles (romFolder);

    // Copied in by hand, without a checksum file: the constructor takes them by name.
    {
        // The inner scope ends the first processor before the second starts, as closing and
        // reopening the plug-in would.
        ZarquinAudioProcessor first;
        ASSERT_TRUE (first.romsLoaded.load());
    }
    EXPECT_EQ (zarquin::parseRomChecksums (readText (checksumFile())), zlibChecksums());

    {
        ZarquinAudioProcessor second;
        EXPECT_TRUE (second.romsLoaded.load());
    }

    // A file that changes afterwards is refused by its recorded checksum.
    auto changed = set.files[3];
    // The name is still right, but the recorded checksum now decides, so the altered file is
    // refused rather than taken by name as on the first run.
    changed[7] ^= 0x80;
    SyntheticRomSet::writeFile (romFolder / SyntheticRomSet::canonicalNames[3], changed);

    ZarquinAudioProcessor third;
    EXPECT_FALSE (third.romsLoaded.load());
    const auto message = third.getMissingRomMessage().toStdString();
    EXPECT_NE (message.find ("vohrn-u26.bin in " + romFolder.string() + " was found, but its CRC-32 is "
                             + hex32 (SyntheticRomSet::zlibCrc (changed)) + ", not the "
                             + hex32 (SyntheticRomSet::zlibCrc (set.files[3]))),
               std::string::npos) << message;
}

// Opening a FIFO for reading normally waits until someone opens it for writing, so a loader that
// opened one like a regular file could hang its host. Each search therefore runs under a time
// limit.
TEST_F (RomSetLoader, FifosAmongTheCandidatesOrAsTheChecksumFileBlockNothing)
{
    using zarquin::test::Fifo;
    constexpr auto timeout = std::chrono::seconds (5);
    // Starts as true, so that the EXPECT_FALSE checks fail if the search never gets as far as
    // storing its result.
    bool located = true;
    std::string message;

    // The processor is constructed inside the timed function because its constructor already reads
    // the checksum file and the ROM folder.
    const auto locate = [&]
    {
        ZarquinAudioProcessor processor;
        located = processor.locateRoms (toJuce (pick));
        message = processor.getMissingRomMessage().toStdString();
    };

    {
        // FIFOs under a canonical name in the picked folder and in the ROM folder, a loose one
        // of another name and one named like a zip file; the other three files are good.
        set.writeFiles (pick, { "upper.bin", SyntheticRomSet::canonicalNames[1], SyntheticRomSet::canonicalNames[2],
                                SyntheticRomSet::canonicalNames[3] });
        // The regular file written for slot 0 makes way for a FIFO of the same name, so no
        // readable file for that slot is left.
        fs::remove (pick / "upper.bin");
        // Without a checksum file the canonical names count, which makes the FIFO named after slot
        // 0 a candidate.
        fs::remove (checksumFile());
        const Fifo inPick (pick / SyntheticRomSet::canonicalNames[0]);
        const Fifo inRomFolder (romFolder / SyntheticRomSet::canonicalNames[0]);
        const Fifo loose (pick / "upper.bin");
        const Fifo zip (pick / "set.zip");

        EXPECT_TRUE (Fifo::endsWithin (timeout, locate, { &inPick, &inRomFolder, &loose, &zip }));
        EXPECT_FALSE (located);
        // The FIFO is reported as found but unreadable, not as missing, so the user learns which
        // path is at fault.
        EXPECT_NE (message.find ("zarquin-102-upper.bin in " + pick.string() + " could not be read.\n"), std::string::npos) << message;
    }

    // A FIFO as the checksum file: the processor's constructor (a host's plug-in scan) goes on,
    // and since nothing can be checked against it nor recorded, nothing is taken by name.
    set.writeCanonicalFiles (pick);
    // All four files are good and properly named this time. Only the checksum file stands in the
    // way, because an unreadable one is not treated like an absent one.
    const Fifo checksums (checksumFile());

    EXPECT_TRUE (Fifo::endsWithin (timeout, locate, { &checksums }));
    EXPECT_FALSE (located);
    EXPECT_NE (message.find ("vohrn-u26.bin in " + pick.string() + " was found, but there is no CRC-32 to check it against."),
               std::string::npos) << message;
    EXPECT_NE (message.find ("rom-checksums.txt in " + instrumentFolder.string() + " could not be read"), std::string::npos)
        << message;
    // Recording checksums must not replace the FIFO with a regular file.
    EXPECT_EQ (fs::status (checksumFile()).type(), fs::file_type::fifo) << "left as it was";
}
