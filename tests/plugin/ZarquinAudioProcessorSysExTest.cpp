/*
 * Saves and loads SysEx files through processors that run a unit from a playable ROM set, and
 * compares the results with what the unit itself dumps or holds. SetUp puts the ROM files into a
 * temporary home before makeRunning creates a processor. The files that a test writes go into the
 * root of the same home. The unit's memory is reached through withUi, both to rename a sound and
 * to read its name back.
 */
#include "plugin/ZarquinAudioProcessor.h"

#include "ProcessorTestSupport.h"
#include "support/PlayableRomSet.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <memory>

using zarquin::ZarquinAudioProcessor;

using zarquin::test::withUi;
using zarquin::ui::Ui;
using zarquin::ui::UnitMemory;

namespace
{
    class ProcessorSysEx : public ::testing::Test
    {
    protected:
        zarquin::test::TemporaryHome home;
        zarquin::test::PlayableRomSet roms;
        // Built from home, so it has to stay declared after it: members are initialised in
        // declaration order.
        juce::File folder = juce::File (juce::String (home.path().string()));

        void SetUp() override { roms.install (home.applicationData()); }

        static std::unique_ptr<ZarquinAudioProcessor> makeRunning()
        {
            // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and does
            // not compile in a function that has to return one.
            auto p = std::make_unique<ZarquinAudioProcessor>();
            EXPECT_TRUE (zarquin::test::waitUntilRunning (*p));
            return p;
        }

        static std::vector<uint8_t> bytesOf (const juce::File& file)
        {
            // A file that cannot be read leaves the block empty, so the caller gets an empty
            // vector and no error.
            juce::MemoryBlock block;
            file.loadFileAsData (block);
            const auto* data = static_cast<const uint8_t*> (block.getData());
            return { data, data + block.getSize() };
        }
    };
}

TEST_F (ProcessorSysEx, SavesTheUnitsDumpsAndNamesTheCurrentSound)
{
    auto p = makeRunning();
    EXPECT_EQ (p->getCurrentSoundName().trimEnd(), "TEST LAYER");

    const auto bank = folder.getChildFile ("bank.syx");
    ASSERT_TRUE (bank.replaceWithText (juce::String::repeatedString ("x", 200000)));
    ASSERT_TRUE (p->saveSysExFile (bank, true));
    EXPECT_EQ (bytesOf (bank), withUi (*p, [] (Ui& ui) { return ui.sysEx.dumpBank(); }))
        << "an existing longer file is replaced by exactly the dump";

    const auto sound = folder.getChildFile ("sound.syx");
    ASSERT_TRUE (p->saveSysExFile (sound, false));
    std::string name;
    EXPECT_EQ (bytesOf (sound), withUi (*p, [&] (Ui& ui) { return ui.sysEx.dumpSound (name); }));

    EXPECT_FALSE (p->saveSysExFile (folder, true)) << "a folder is no file";
}

TEST_F (ProcessorSysEx, LoadsABankIntoAnotherUnitAndRefusesFilesWithoutAMessage)
{
    auto first = makeRunning();
    withUi (*first, [] (Ui& ui)
    {
        for (int i = 0; i < 4; ++i)
            UnitMemory::setSoundNameChar (ui.memory.sounds[5], i, static_cast<uint8_t> ("WXYZ"[i]));
    });
    const auto bank = folder.getChildFile ("bank.syx");
    ASSERT_TRUE (first->saveSysExFile (bank, true));

    auto second = makeRunning();
    const auto nameOfSound5 = [] (ZarquinAudioProcessor& p)
    { return withUi (p, [] (Ui& ui) { return UnitMemory::soundName (ui.memory.sounds[5]); }); };
    // Without a difference at this point, the equality after loading would prove nothing.
    ASSERT_NE (nameOfSound5 (*second), nameOfSound5 (*first));

    EXPECT_TRUE (second->loadSysExFile (bank));
    EXPECT_EQ (nameOfSound5 (*second), nameOfSound5 (*first));

    const auto unusable = folder.getChildFile ("text.syx");
    ASSERT_TRUE (unusable.replaceWithText ("no SysEx in here"));
    EXPECT_FALSE (second->loadSysExFile (unusable));
    EXPECT_FALSE (second->loadSysExFile (folder.getChildFile ("missing.syx")));
}
