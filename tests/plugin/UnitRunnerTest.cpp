#include "plugin/UnitRunner.h"

#include "plugin/ZarquinAudioProcessor.h"
#include "plugin/core/PluginState.h"

#include "ProcessorTestSupport.h"
#include "support/PlayableRomSet.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using zarquin::GlobalRecord;
using zarquin::TrackRecord;
using zarquin::UiHandle;
using zarquin::UnitRunner;
using zarquin::ZarquinAudioProcessor;
using zarquin::test::restoreState;
using zarquin::test::stateOf;
using zarquin::test::withUi;
using zarquin::ui::PanelButton;
using zarquin::ui::TrackSlot;
using zarquin::ui::Ui;
namespace globalSetting = zarquin::ui::globalSetting;
namespace trackBlock = zarquin::ui::trackBlock;

namespace
{
    /** What the audio thread does with the queues at the start of a block: takes every record. */
    void drainQueues (UnitRunner& runner)
    {
        auto& link = runner.link();
        link.trackQueue.drain ([] (const TrackRecord&) {});
        GlobalRecord newest;
        link.globalQueue.takeNewest (newest);
    }

    uint8_t& trackSound (Ui& ui, std::size_t track)
    {
        return ui.memory.tracks[track][TrackSlot::blockB + trackBlock::soundNumber];
    }

    // Moves tracks first..last (1-based) to another sound number, so each differs from what was sent.
    void changeTracks (UnitRunner& runner, int first, int last)
    {
        withUi (runner, [&] (Ui& ui)
        {
            for (int t = first; t <= last; ++t)
            {
                auto& number = trackSound (ui, static_cast<std::size_t> (t));
                number = static_cast<uint8_t> ((number + 1) % 80);
            }
        });
    }

    /**
        A runner over the playable ROM set, powered on with the factory memory and timed by a clock
        that stands until a test moves it; no unit thread runs, the test runs every cycle.
        Processors for the tests of the whole path install the same set in a fresh home.
    */
    class UnitThread : public ::testing::Test
    {
    protected:
        zarquin::test::TemporaryHome home;
        zarquin::test::PlayableRomSet roms;
        zarquin::test::ManualUnitClock clock;
        UnitRunner runner { clock.clock() };

        void SetUp() override
        {
            runner.attach (roms.set.programImage);
            ASSERT_TRUE (runner.powerOn ({}));
        }

        void cycles (int n)
        {
            for (int i = 0; i < n; ++i)
                runner.runCycle();
        }

        int64_t ticks() { return withUi (runner, [] (Ui& ui) { return static_cast<int64_t> (ui.tickCount); }); }
        int tracksWaiting() { return runner.link().trackQueue.getNumReady(); }
        int globalsWaiting() { return runner.link().globalQueue.getNumReady(); }

        std::unique_ptr<ZarquinAudioProcessor> makeProcessor()
        {
            roms.install (home.applicationData());
            return std::make_unique<ZarquinAudioProcessor> (clock.clock());
        }
    };
}

TEST_F (UnitThread, PowersOnWith7000TicksThenTicksTheElapsedTimeWithA100msCap)
{
    EXPECT_EQ (ticks(), 7000);
    EXPECT_TRUE (runner.getDisplaySnapshot().powered);

    struct Step { int64_t advance; int64_t expected; };
    const Step steps[] = {
        { 0, 7000 },        // the clock stands: no cycle ticks
        { 30, 7030 },
        { 350, 7130 },      // only the last 100 ms of a stall
        { 5, 7135 },
    };

    for (const auto& s : steps)
    {
        clock.advance (s.advance);
        cycles (2);
        EXPECT_EQ (ticks(), s.expected) << "after +" << s.advance;
    }
}

TEST_F (UnitThread, QueuesEveryRecordAtPowerOnThenOnlyChangesAndWaitsWhenTheQueueIsFull)
{
    EXPECT_EQ (tracksWaiting(), 16);
    EXPECT_EQ (globalsWaiting(), 1);

    cycles (2);
    EXPECT_EQ (tracksWaiting(), 16) << "nothing changed, nothing sent";
    EXPECT_EQ (globalsWaiting(), 1);

    withUi (runner, [] (Ui& ui) { ui.memory.globals[globalSetting::bendRange] = 7; });
    cycles (2);
    EXPECT_EQ (globalsWaiting(), 2);

    // 16 + 16 + 16 + 12 = 60 waiting; then all sixteen change: three fit (the queue holds 63), the rest wait.
    for (const auto last : { 16, 16, 12, 16 })
    {
        changeTracks (runner, 1, last);
        cycles (2);
    }
    EXPECT_EQ (tracksWaiting(), 63);

    drainQueues (runner);
    cycles (2);
    EXPECT_EQ (tracksWaiting(), 16 - 3);
    EXPECT_EQ (globalsWaiting(), 0);
}

TEST_F (UnitThread, PanelEventsReachTheUnitAndShowInTheSnapshot)
{
    // The power-on screens may still be up after the first 7000 ticks and would hold the keys back.
    ASSERT_TRUE (zarquin::test::passPowerOnScreens (runner, clock));

    const auto before = runner.getDisplaySnapshot();
    const auto number = withUi (runner, [] (Ui& ui) { return trackSound (ui, 1); });

    runner.postPanelEvent (PanelButton::valueUp, true);
    runner.postPanelEvent (PanelButton::valueUp, false);
    cycles (1);

    EXPECT_EQ (withUi (runner, [] (Ui& ui) { return trackSound (ui, 1); }), number + 1);
    const auto after = runner.getDisplaySnapshot();
    EXPECT_NE (std::memcmp (before.text, after.text, sizeof before.text), 0);
    EXPECT_TRUE (after.powered);
}

TEST_F (UnitThread, OnlyAGlyphChangeRaisesTheGlyphGeneration)
{
    const auto before = runner.getDisplaySnapshot().glyphGeneration;

    cycles (3);
    EXPECT_EQ (runner.getDisplaySnapshot().glyphGeneration, before);

    const auto row = withUi (runner, [] (Ui& ui) { return ui.display.glyphs[5][3] ^= 0x11; });
    cycles (3);
    const auto after = runner.getDisplaySnapshot();
    EXPECT_EQ (after.glyphGeneration, before + 1);
    EXPECT_EQ (after.glyphs[5 * 8 + 3], row);
}

TEST_F (UnitThread, DrainsTheUnitsOutgoingMidiEveryCycle)
{
    withUi (runner, [] (Ui& ui) { ui.midiOutput.sendMidi (std::vector<uint8_t> { 0xB0, 7, 100 }); });
    cycles (1);
    EXPECT_TRUE (withUi (runner, [] (Ui& ui) { return ui.midiOutput.bytes().empty(); }));
}

TEST_F (UnitThread, ARestartSendsAllSixteenTracksAndTheGlobalRecordAgain)
{
    auto p = makeProcessor();
    auto* unit = zarquin::test::takeOverUnit (*p);
    ASSERT_NE (unit, nullptr);
    const auto saved = stateOf (*p);
    drainQueues (*unit);
    unit->runCycle();
    ASSERT_EQ (unit->link().trackQueue.getNumReady() + unit->link().globalQueue.getNumReady(), 0);

    // The restart's thread has queued all it sends at power-on once it is joined.
    restoreState (*p, saved);
    unit->stop();
    EXPECT_EQ (unit->link().trackQueue.getNumReady(), 16);
    EXPECT_EQ (unit->link().globalQueue.getNumReady(), 1);
}

TEST_F (UnitThread, PresetPlayStillSoundsAfterTheFirstCompare)
{
    // After a factory start PRESETS twice (the compare) brings back the blank version kept for
    // it; a note must still find track 1, which plays the sine.
    auto p = makeProcessor();
    auto* unit = zarquin::test::takeOverUnit (*p);
    ASSERT_NE (unit, nullptr);
    p->prepareToPlay (48000.0, 512);
    ASSERT_TRUE (zarquin::test::passPowerOnScreens (*unit, clock));

    for (int i = 0; i < 2; ++i)
    {
        p->postPanelEvent (PanelButton::presets, true);
        p->postPanelEvent (PanelButton::presets, false);
    }
    unit->runCycle();
    ASSERT_TRUE (withUi (*unit, [] (Ui& ui) { return ui.currentMode == zarquin::ui::TopLevelMode::presetMode && ui.memory.presetEdited; }));

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const uint8_t note[] = { 0x90, 69, 100 };
    midi.addEvent (note, 3, 0);
    p->processBlock (buffer, midi);

    int sounding = 0;
    for (int v = 0; v < zarquin::VoiceEngine::maxVoices; ++v)
        sounding += p->getSoundEngine()->voiceEngine().voice (v).state == zarquin::VoiceRecord::sounding ? 1 : 0;
    EXPECT_GT (sounding, 0);
}

TEST_F (UnitThread, MidiReachesTheUnitAsWholeMessages)
{
    auto p = makeProcessor();
    auto* unit = zarquin::test::takeOverUnit (*p);
    ASSERT_NE (unit, nullptr);
    auto received = std::make_shared<std::vector<std::vector<uint8_t>>>();
    withUi (*unit, [&] (Ui& ui)
    {
        ui.midiInputHandlers.push_back ([received] (Ui&, const uint8_t* m, int n) { received->emplace_back (m, m + n); });
    });

    // A short note on must not swallow the status of the message behind it.
    juce::MidiBuffer midi;
    const uint8_t shortNote[] = { 0x90, 62 };
    const uint8_t sysEx[] = { 0xF0, 0x43, 0x10, 0x7F, 0xF7 };
    const uint8_t note[] = { 0x90, 60, 100 };
    midi.addEvent (shortNote, 2, 0);
    midi.addEvent (sysEx, 5, 1);
    midi.addEvent (note, 3, 2);
    midi.addEvent (juce::MidiMessage::midiClock(), 3);

    juce::AudioBuffer<float> buffer (2, 16);
    p->processBlock (buffer, midi);
    unit->runCycle();

    const std::vector<std::vector<uint8_t>> expected { { 0x90, 62 }, { 0xF0, 0x43, 0x10, 0x7F, 0xF7 }, { 0x90, 60, 100 }, { 0xF8 } };
    EXPECT_EQ (withUi (*unit, [&] (Ui&) { return *received; }), expected);
}

TEST_F (UnitThread, SavingWhileTheUnitPowersOnReturnsTheRestoredState)
{
    auto p = makeProcessor();
    ASSERT_NE (zarquin::test::takeOverUnit (*p), nullptr);
    withUi (*p, [] (Ui& ui) { ui.memory.globals[globalSetting::bendRange] = 9; });
    const auto restored = stateOf (*p);
    withUi (*p, [] (Ui& ui) { ui.memory.globals[globalSetting::bendRange] = 2; });

    // The new unit thread cannot power on while the test holds the unit.
    withUi (*p, [&] (Ui&)
    {
        restoreState (*p, restored);
        EXPECT_FALSE (p->isUnitRunning());
        EXPECT_EQ (stateOf (*p), restored);

        const auto file = juce::File (juce::String (home.path().string())).getChildFile ("a.syx");
        EXPECT_FALSE (p->loadSysExFile (file));
        EXPECT_TRUE (p->getCurrentSoundName().isEmpty());
    });

    ASSERT_TRUE (zarquin::test::waitUntilRunning (*p));
    EXPECT_EQ (stateOf (*p), restored);
    EXPECT_EQ (withUi (*p, [] (Ui& ui) { return ui.memory.globals[globalSetting::bendRange]; }), 9);
}

TEST_F (UnitThread, AStateSavedByOneProcessorGivesAnotherTheSameUnitMemory)
{
    auto first = makeProcessor();
    ASSERT_NE (zarquin::test::takeOverUnit (*first), nullptr);
    withUi (*first, [] (Ui& ui)
    {
        ui.memory.globals[globalSetting::bendRange] = 5;
        trackSound (ui, 3) = 17;
    });
    const auto saved = stateOf (*first);

    auto second = makeProcessor();
    ASSERT_TRUE (zarquin::test::waitUntilRunning (*second));
    restoreState (*second, saved);
    ASSERT_TRUE (zarquin::test::waitUntilRunning (*second));

    const auto memoryOf = [] (ZarquinAudioProcessor& p) { return withUi (p, [] (Ui& ui) { return ui.memory.saveState(); }); };
    EXPECT_EQ (memoryOf (*second), memoryOf (*first));
    EXPECT_EQ (stateOf (*second), saved);
}

TEST (UnitThreadWithoutRoms, AStateRestoredBeforeTheRomSetIsLocatedPowersTheUnitOn)
{
    zarquin::test::TemporaryHome home;
    zarquin::test::PlayableRomSet roms;
    roms.set.writeChecksumFile (home.applicationData() / "Pellwick" / "Corvane");
    const auto pick = home.makeFolder ("pick");
    roms.set.writeCanonicalFiles (pick);

    // A unit memory that differs from the factory one, saved by a unit of its own.
    auto unit = UiHandle::create (roms.set.programImage);
    unit->powerOn ({});
    unit->getUi().memory.globals[globalSetting::bendRange] = 11;
    zarquin::PluginState saved;
    saved.uiState = unit->saveState();
    const auto blob = saved.serialise();

    ZarquinAudioProcessor p;
    ASSERT_FALSE (p.romsLoaded.load());
    restoreState (p, blob);
    EXPECT_EQ (stateOf (p), blob) << "waits for the ROM set";

    ASSERT_TRUE (p.locateRoms (juce::File (juce::String (pick.string()))));
    ASSERT_TRUE (zarquin::test::waitUntilRunning (p));
    EXPECT_EQ (withUi (p, [] (Ui& ui) { return ui.saveState(); }), saved.uiState);
    EXPECT_EQ (stateOf (p), blob);
}

TEST (UnitThreadWithoutRoms, PanelKeysPressedBeforeTheRomSetExistsAreNotReplayedAtPowerOn)
{
    zarquin::test::TemporaryHome home;
    zarquin::test::PlayableRomSet roms;
    const auto pick = home.makeFolder ("pick");
    roms.set.writeCanonicalFiles (pick);
    zarquin::test::ManualUnitClock clock;
    const auto trackOneSound = [] (Ui& ui) { return trackSound (ui, 1); };

    ZarquinAudioProcessor p (clock.clock());
    ASSERT_FALSE (p.romsLoaded.load());

    for (int i = 0; i < 500; ++i)
    {
        p.postPanelEvent (PanelButton::valueUp, true);
        p.postPanelEvent (PanelButton::valueUp, false);
    }

    // No unit thread runs yet, so the test may look at the list as its consumer.
    std::vector<zarquin::PanelEvent> waiting;
    p.getUnitRunner().takePanelEvents (waiting);
    EXPECT_EQ (waiting.size(), 0u);

    ASSERT_TRUE (p.locateRoms (juce::File (juce::String (pick.string()))));
    auto* unit = zarquin::test::takeOverUnit (p);
    ASSERT_NE (unit, nullptr);
    ASSERT_TRUE (zarquin::test::passPowerOnScreens (*unit, clock));

    // Track 1 still plays the factory sound 0; a key pressed now does reach the unit.
    EXPECT_EQ (withUi (p, trackOneSound), 0);
    p.postPanelEvent (PanelButton::valueUp, true);
    p.postPanelEvent (PanelButton::valueUp, false);
    unit->runCycle();
    EXPECT_EQ (withUi (p, trackOneSound), 1);
}
