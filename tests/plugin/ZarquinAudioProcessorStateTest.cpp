/*
 * Checks how a processor saves and restores its state, and that damaged or out-of-range states
 * leave it with usable values. The tests install no ROM set, so restored unit state is held and
 * handed back by the next save instead of being used up by a running unit. Each test compares
 * serialised bytes or the processor's public atomics.
 */
#include "plugin/ZarquinAudioProcessor.h"
#include "plugin/core/PluginState.h"

#include "ProcessorTestSupport.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <limits>

using zarquin::ZarquinAudioProcessor;
using zarquin::test::restoreState;
using zarquin::test::stateOf;

TEST (ZarquinAudioProcessorState, SavingRightAfterRestoringReturnsTheRestoredState)
{
    zarquin::test::TemporaryHome home;

    zarquin::PluginState saved;
    saved.outputGain = 0.25f;
    saved.uiState = { 1, 2, 3, 4, 5, 6, 7 };
    saved.polyphony = 64;
    saved.editorWidth = 2048;
    saved.editorHeight = 192;
    const auto bytes = saved.serialise();

    ZarquinAudioProcessor first;
    restoreState (first, bytes);
    EXPECT_EQ (stateOf (first), bytes);
    EXPECT_EQ (first.outputGain.load(), 0.25f);
    EXPECT_EQ (first.polyphony.load(), 64);

    // A second hop through another processor shows that what was saved can itself be restored
    // without loss.
    ZarquinAudioProcessor second;
    restoreState (second, stateOf (first));
    EXPECT_EQ (stateOf (second), bytes);

    // A blob without unit state keeps the state waiting.
    saved.uiState.clear();
    restoreState (second, saved.serialise());
    // Only the unit state was left out of the blob, so the save still has to contain the seven
    // bytes restored earlier.
    EXPECT_EQ (stateOf (second), bytes);
}

TEST (ZarquinAudioProcessorState, MalformedStatesDoNoHarm)
{
    zarquin::test::TemporaryHome home;
    ZarquinAudioProcessor processor;
    const auto initial = stateOf (processor);

    processor.setStateInformation (nullptr, 100);
    const std::vector<uint8_t> junk { 'X', 'N', 'Q', 'Z', 1, 2, 3 };
    restoreState (processor, junk);
    // The length is signed, so a negative one must be turned away before it is used as a size.
    processor.setStateInformation (junk.data(), -5);
    EXPECT_EQ (stateOf (processor), initial);

    zarquin::PluginState wild;
    wild.outputGain = std::numeric_limits<float>::quiet_NaN();
    wild.polyphony = 200;
    wild.editorWidth = 1 << 30;
    wild.editorHeight = -3;
    // Each field is brought into range on its own: NaN gain becomes 0, polyphony 200 becomes 128,
    // width 1073741824 becomes 4096 and height -3 becomes 0.
    restoreState (processor, wild.serialise());
    EXPECT_EQ (processor.outputGain.load(), 0.0f);
    EXPECT_EQ (processor.polyphony.load(), 128);
    EXPECT_EQ (processor.editorWidth.load(), 4096);
    EXPECT_EQ (processor.editorHeight.load(), 0);

    // A length running past the end takes only the volume.
    auto cut = wild.serialise();
    // The float is stored low byte first: 0.5 is 0x3F000000, so 0x3F comes last.
    cut[4] = 0x00; cut[5] = 0x00; cut[6] = 0x00; cut[7] = 0x3F; // gain 0.5
    cut[8] = 0xFF; cut[9] = 0x00;                                // n = 255
    restoreState (processor, cut);
    EXPECT_EQ (processor.outputGain.load(), 0.5f);
    EXPECT_EQ (processor.polyphony.load(), 128);
}

TEST (ZarquinAudioProcessorState, SysExFilesNeedARunningUnit)
{
    zarquin::test::TemporaryHome home;
    ZarquinAudioProcessor processor;
    const auto file = juce::File (juce::String (home.path().string())).getChildFile ("x.syx");
    ASSERT_TRUE (file.replaceWithData ("\xF0\x43\xF7", 3));

    EXPECT_FALSE (processor.loadSysExFile (file));
    EXPECT_FALSE (processor.saveSysExFile (file, true));
    // The refused save must not have truncated or rewritten the three bytes already there.
    EXPECT_EQ (file.getSize(), 3);
    EXPECT_TRUE (processor.getCurrentSoundName().isEmpty());
}
