#include "plugin/ZarquinAudioProcessor.h"

#include "support/SyntheticRomSet.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace fs = std::filesystem;
using zarquin::test::SyntheticRomSet;

namespace
{
    std::vector<uint8_t> readBytes (const fs::path& file)
    {
        std::ifstream in (file, std::ios::binary);
        return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
    }

    juce::File toJuce (const fs::path& p) { return juce::File (juce::String (p.string())); }

    class RomSetLoader : public ::testing::Test
    {
    protected:
        zarquin::test::TemporaryHome home;
        SyntheticRomSet set;
        fs::path instrumentFolder = home.applicationData() / "Pellwick" / "Corvane";
        fs::path romFolder = instrumentFolder / "roms";
        fs::path pick = home.makeFolder ("pick");

        void SetUp() override { set.writeChecksumFile (instrumentFolder); }

        void expectCanonicalCopies() const
        {
            for (std::size_t i = 0; i < 4; ++i)
                EXPECT_EQ (readBytes (romFolder / SyntheticRomSet::canonicalNames[i]), set.files[i]) << i;
        }

        bool anyCanonicalFileIn (const fs::path& folder) const
        {
            for (const auto* name : SyntheticRomSet::canonicalNames)
                if (fs::exists (folder / name))
                    return true;
            return false;
        }

        void writeZip (const fs::path& zipFile, std::size_t paddingBytes) const
        {
            juce::ZipFile::Builder builder;
            const char* names[] = { "dumps/a.rom", "dumps/deeper/b.rom", "w1.dat", "w2.dat" };

            for (std::size_t i = 0; i < 4; ++i)
                builder.addEntry (new juce::MemoryInputStream (set.files[i].data(), set.files[i].size(), true),
                                  6, names[i], juce::Time::getCurrentTime());

            if (paddingBytes > 0)
            {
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
    ASSERT_FALSE (processor.romsLoaded.load());
    ASSERT_TRUE (processor.locateRoms (toJuce (pick)));

    EXPECT_TRUE (processor.romsLoaded.load());
    EXPECT_EQ (processor.getProgramRom(), set.programImage);
    expectCanonicalCopies();
}

TEST_F (RomSetLoader, FilesThreeLevelsDownAreNotFound)
{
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
    writeZip (zipFile, 0x4000000);
    ASSERT_GE (fs::file_size (zipFile), 0x4000000u);

    ZarquinAudioProcessor processor;
    EXPECT_FALSE (processor.locateRoms (toJuce (pick)));
    EXPECT_FALSE (anyCanonicalFileIn (romFolder));
}

TEST_F (RomSetLoader, HalvesSwappedUnderEachOthersNamesLoadCorrectly)
{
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

    for (const auto* name : SyntheticRomSet::canonicalNames)
        fs::remove (romFolder / name);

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
    set.writeFiles (pick, { "a", "b", "c", "d" });
    const auto goodText = set.checksumText();
    const auto upperLine = goodText.find ("zarquin-102-upper.bin");
    const auto upperEnd = goodText.find ('\n', upperLine) + 1;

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
    fs::remove_all (instrumentFolder);
    set.writeChecksumFile (oldFolder);
    set.writeCanonicalFiles (oldFolder / "roms");

    ZarquinAudioProcessor processor;
    EXPECT_TRUE (processor.romsLoaded.load());
    EXPECT_FALSE (fs::exists (oldFolder));
    expectCanonicalCopies();
}
