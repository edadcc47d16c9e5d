/*
 * Runs the whole processor with its unit thread live and checks what passes between that thread,
 * the audio side and the saved state. The usual path is to change the unit through P::withUi or
 * post an event, let the thread complete some cycles, and then look at the queues, the display
 * snapshot or the unit's memory. Time comes mostly from a manual clock, so tick counts are exact
 * although the thread runs freely. Two tests at the end start without ROMs and locate them later.
 */
#include "plugin/ZarquinAudioProcessor.h"
#include "plugin/core/PanelEvent.h"
#include "plugin/core/PluginState.h"

#include "ZarquinAudioProcessorProbe.h"
#include "support/PlayableRomSet.h"
#include "support/TemporaryHome.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

using zarquin::UiHandle;
using zarquin::ZarquinAudioProcessor;

using P = ZarquinAudioProcessorProbe;
using zarquin::ui::TrackSlot;
using zarquin::ui::Ui;

namespace
{
    std::vector<uint8_t> stateOf (ZarquinAudioProcessor& p)
    {
        juce::MemoryBlock block;
        p.getStateInformation (block);
        const auto* data = static_cast<const uint8_t*> (block.getData());
        return { data, data + block.getSize() };
    }

    // The bytes go in through the same entry point a host uses, and restoring starts the unit
    // anew, so callers wait for it to run before they rely on its memory.
    void restore (ZarquinAudioProcessor& p, const std::vector<uint8_t>& bytes)
    {
        p.setStateInformation (bytes.data(), static_cast<int> (bytes.size()));
    }

    // A block of zero samples is enough to make the processor take the waiting records. It runs on
    // the test's own thread, which stands in for the audio thread.
    void drainQueues (ZarquinAudioProcessor& p)
    {
        juce::AudioBuffer<float> buffer (2, 0);
        juce::MidiBuffer midi;
        p.processBlock (buffer, midi);
    }

    // Moves tracks first..last (1-based) to another sound number, so each differs from what was sent.
    void changeTracks (ZarquinAudioProcessor& p, int first, int last)
    {
        P::withUi (p, [&] (Ui& ui)
        {
            for (int t = first; t <= last; ++t)
            {
                auto& number = ui.memory.tracks[static_cast<std::size_t> (t)][TrackSlot::blockB + 1];
                // Adding one modulo 80 gives a different number for any value in range: 5 becomes
                // 6 and 79 wraps to 0.
                number = static_cast<uint8_t> ((number + 1) % 80);
            }
        });
    }

    // Holds what a processor depends on. The processors are locals of the test bodies, so they are
    // destroyed before the clock, the ROM set and the home folder.
    class UnitThread : public ::testing::Test
    {
    protected:
        zarquin::test::TemporaryHome home;
        zarquin::test::PlayableRomSet roms;
        ManualUnitClock clock;

        // The set has to be installed before a processor is constructed, because makeRunning
        // expects the unit to start without a call to locateRoms.
        void SetUp() override { roms.install (home.applicationData()); }

        std::unique_ptr<ZarquinAudioProcessor> makeRunning()
        {
            auto p = std::make_unique<ZarquinAudioProcessor> (clock.clock());
            // An ASSERT macro cannot be used in a function that returns a value, so a failed wait
            // is recorded here and the test goes on.
            EXPECT_TRUE (P::waitUntilRunning (*p));
            return p;
        }

        static int64_t ticks (ZarquinAudioProcessor& p)
        {
            return P::withUi (p, [] (Ui& ui) { return static_cast<int64_t> (ui.tickCount); });
        }
    };
}

TEST_F (UnitThread, PowersOnWith7000TicksThenTicksTheElapsedTimeWithA100msCap)
{
    auto p = makeRunning();
    EXPECT_EQ (ticks (*p), 7000);
    EXPECT_TRUE (p->getDisplaySnapshot().powered);

    struct Step { int64_t advance; int64_t expected; };
    // The expected values add up: 7000 + 30 = 7030, then 350 counts as 100 and gives 7130, then 5
    // more give 7135. The 250 ms cut from the stall are not made up later.
    const Step steps[] = {
        { 0, 7000 },        // the clock stands: no cycle ticks
        { 30, 7030 },
        { 350, 7130 },      // only the last 100 ms of a stall
        { 5, 7135 },
    };

    for (const auto& s : steps)
    {
        clock.advance (s.advance);
        // A cycle may already have read the clock when it is advanced, so the test waits for more
        // than one. Extra cycles do no harm, since the clock stands still again.
        ASSERT_TRUE (P::waitForCycles (*p, 2));
        EXPECT_EQ (ticks (*p), s.expected) << "after +" << s.advance;
    }
}

TEST_F (UnitThread, QueuesEveryRecordAtPowerOnThenOnlyChangesAndWaitsWhenTheQueueIsFull)
{
    auto p = makeRunning();
    EXPECT_EQ (P::tracksWaiting (*p), 16);
    EXPECT_EQ (P::globalsWaiting (*p), 1);

    ASSERT_TRUE (P::waitForCycles (*p, 2));
    EXPECT_EQ (P::tracksWaiting (*p), 16) << "nothing changed, nothing sent";
    EXPECT_EQ (P::globalsWaiting (*p), 1);

    // One changed byte queues a complete new record behind the one from power-on, which nobody has
    // taken yet, so the count goes from 1 to 2.
    P::withUi (*p, [] (Ui& ui) { ui.memory.globals[12] = 7; });
    ASSERT_TRUE (P::waitForCycles (*p, 2));
    EXPECT_EQ (P::globalsWaiting (*p), 2);

    // 16 + 16 + 16 + 12 = 60 waiting; then all sixteen change: three fit, the rest wait.
    for (const auto last : { 16, 16, 12, 16 })
    {
        changeTracks (*p, 1, last);
        // The unit must see each round before the next begins. Changes made back to back could be
        // noticed as one and would queue fewer records.
        ASSERT_TRUE (P::waitForCycles (*p, 2));
    }
    EXPECT_EQ (P::tracksWaiting (*p), 63);

    drainQueues (*p);
    ASSERT_TRUE (P::waitForCycles (*p, 2));
    // Of the last sixteen changes three were sent and 16 - 3 = 13 held back. They arrive now
    // without any further change, so a full queue delays a record but does not lose it.
    EXPECT_EQ (P::tracksWaiting (*p), 13);
    EXPECT_EQ (P::globalsWaiting (*p), 0);
}

TEST_F (UnitThread, ARestartSendsAllSixteenTracksAndTheGlobalRecordAgain)
{
    auto p = makeRunning();
    const auto saved = stateOf (*p);
    // The records from power-on are removed first, so whatever is counted after the restore must
    // come from the restart.
    drainQueues (*p);
    ASSERT_TRUE (P::waitForCycles (*p, 2));
    ASSERT_EQ (P::tracksWaiting (*p) + P::globalsWaiting (*p), 0);

    // The restored state equals the present one. Comparing values alone would find nothing to
    // send, so the full set shows that a restart forgets what was sent before.
    restore (*p, saved);
    ASSERT_TRUE (P::waitUntilRunning (*p));
    EXPECT_EQ (P::tracksWaiting (*p), 16);
    EXPECT_EQ (P::globalsWaiting (*p), 1);
}

TEST_F (UnitThread, PanelEventsReachTheUnitAndShowInTheSnapshot)
{
    auto p = makeRunning();

    // The power-on screens may still be up after the first 7000 ticks and would hold the keys back.
    for (int step = 0; step < 50 && P::withUi (*p, [] (Ui& ui) { return ui.startingUp || ui.overlayCount() > 0; }); ++step)
    {
        // One step of 100 ms is the most the unit counts at a time, so larger steps would not
        // speed this up. Fifty steps allow up to 5000 further ticks.
        clock.advance (100);
        ASSERT_TRUE (P::waitForCycles (*p, 2));
    }
    // The loop also ends when its steps run out, so the test makes sure that the start is really
    // over before it presses a key.
    ASSERT_FALSE (P::withUi (*p, [] (Ui& ui) { return ui.startingUp; }));

    const auto before = p->getDisplaySnapshot();
    const auto number = P::withUi (*p, [] (Ui& ui) { return ui.memory.tracks[1][TrackSlot::blockB + 1]; });

    // Press and release are posted as a pair, and the number may rise by one only, so the release
    // must not count as a second step.
    p->postPanelEvent (static_cast<int> (zarquin::ui::PanelButton::valueUp), true);
    p->postPanelEvent (static_cast<int> (zarquin::ui::PanelButton::valueUp), false);
    ASSERT_TRUE (P::waitForCycles (*p, 2));

    EXPECT_EQ (P::withUi (*p, [] (Ui& ui) { return ui.memory.tracks[1][TrackSlot::blockB + 1]; }), number + 1);
    const auto after = p->getDisplaySnapshot();
    EXPECT_NE (std::memcmp (before.text, after.text, sizeof before.text), 0);
    EXPECT_TRUE (after.powered);
}

TEST_F (UnitThread, PresetPlayStillSoundsAfterTheFirstCompare)
{
    // After a factory start PRESETS twice (the compare) brings back the blank version kept for
    // it; a note must still find track 1, which plays the sine.
    auto p = makeRunning();
    p->prepareToPlay (48000.0, 512);
    for (int step = 0; step < 50 && P::withUi (*p, [] (Ui& ui) { return ui.startingUp || ui.overlayCount() > 0; }); ++step)
    {
        clock.advance (100);
        ASSERT_TRUE (P::waitForCycles (*p, 2));
    }

    for (int i = 0; i < 2; ++i)
    {
        p->postPanelEvent (static_cast<int> (zarquin::ui::PanelButton::presets), true);
        p->postPanelEvent (static_cast<int> (zarquin::ui::PanelButton::presets), false);
    }
    ASSERT_TRUE (P::waitForCycles (*p, 2));
    // Without this check the note below could sound simply because the two presses never led to
    // the compare.
    ASSERT_TRUE (P::withUi (*p, [] (Ui& ui) { return ui.currentMode == 3 && ui.memory.presetEdited; }));

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    const uint8_t note[] = { 0x90, 69, 100 };
    midi.addEvent (note, 3, 0);
    // The block is rendered on this thread, so the voices can be inspected as soon as the call
    // returns.
    p->processBlock (buffer, midi);

    int sounding = 0;
    for (int v = 0; v < zarquin::VoiceEngine::maxVoices; ++v)
        sounding += P::engine (*p).voiceEngine().voice (v).state == zarquin::VoiceRecord::sounding ? 1 : 0;
    EXPECT_GT (sounding, 0);
}

TEST_F (UnitThread, OnlyAGlyphChangeRaisesTheGlyphGeneration)
{
    auto p = makeRunning();
    const auto before = p->getDisplaySnapshot().glyphGeneration;

    ASSERT_TRUE (P::waitForCycles (*p, 3));
    EXPECT_EQ (p->getDisplaySnapshot().glyphGeneration, before);

    // The exclusive or flips two bits, so the row differs from before whatever it held. The lambda
    // returns the new value for the comparison below.
    const auto row = P::withUi (*p, [] (Ui& ui) { return ui.display.glyphs[5][3] ^= 0x11; });
    ASSERT_TRUE (P::waitForCycles (*p, 3));
    const auto after = p->getDisplaySnapshot();
    // Several cycles have passed since the change, yet the generation rises by exactly one: it
    // counts changes and not cycles.
    EXPECT_EQ (after.glyphGeneration, before + 1);
    // The snapshot stores the glyphs in one flat array with eight rows each, so row 3 of glyph 5
    // is at 5 * 8 + 3 = 43.
    EXPECT_EQ (after.glyphs[5 * 8 + 3], row);
}

TEST_F (UnitThread, MidiReachesTheUnitAsWholeMessages)
{
    auto p = makeRunning();
    // The handler stays in the Ui after the test's locals begin to go away, and the processor is
    // destroyed after this pointer. Shared ownership keeps the vector alive for as long as the
    // handler can be called.
    auto received = std::make_shared<std::vector<std::vector<uint8_t>>>();
    P::withUi (*p, [&] (Ui& ui)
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

    // Sixteen samples are enough to cover the event positions 0 to 3.
    juce::AudioBuffer<float> buffer (2, 16);
    p->processBlock (buffer, midi);
    ASSERT_TRUE (P::waitForCycles (*p, 2));

    const std::vector<std::vector<uint8_t>> expected { { 0x90, 62 }, { 0xF0, 0x43, 0x10, 0x7F, 0xF7 }, { 0x90, 60, 100 }, { 0xF8 } };
    // The copy is made while the unit is held, because the unit thread appends to the same vector.
    EXPECT_EQ (P::withUi (*p, [&] (Ui&) { return *received; }), expected);
}

TEST_F (UnitThread, DrainsTheUnitsOutgoingMidiEveryCycle)
{
    auto p = makeRunning();
    // Nothing in this test reads the outgoing bytes, so an empty buffer afterwards means that the
    // cycle itself removed them.
    P::withUi (*p, [] (Ui& ui) { ui.sendMidi (std::vector<uint8_t> { 0xB0, 7, 100 }); });
    ASSERT_TRUE (P::waitForCycles (*p, 2));
    EXPECT_TRUE (P::withUi (*p, [] (Ui& ui) { return ui.midiOutput.empty(); }));
}

TEST_F (UnitThread, SavingWhileTheUnitPowersOnReturnsTheRestoredState)
{
    auto p = makeRunning();
    P::withUi (*p, [] (Ui& ui) { ui.memory.globals[12] = 9; });
    const auto restored = stateOf (*p);
    // The memory now differs from the saved state, 2 against 9, so the checks can tell restored
    // data from what the unit held before.
    P::withUi (*p, [] (Ui& ui) { ui.memory.globals[12] = 2; });
    // With the old thread stopped, the block below deals only with the new one that the restore
    // starts.
    P::stopUnit (*p);

    // The new unit thread cannot power on while the test holds the unit.
    P::withUi (*p, [&] (Ui&)
    {
        restore (*p, restored);
        EXPECT_FALSE (p->isUnitRunning());
        // While the unit is not running, its state has to come from the bytes just restored.
        // Reading the memory would give the 2, and a host saving at this moment would lose the
        // user's data.
        EXPECT_EQ (stateOf (*p), restored);

        const auto file = juce::File (juce::String (home.path().string())).getChildFile ("a.syx");
        EXPECT_FALSE (p->loadSysExFile (file));
        EXPECT_TRUE (p->getCurrentSoundName().isEmpty());
    });

    // Leaving the block released the unit, so the new thread can now power on and load the waiting
    // state.
    ASSERT_TRUE (P::waitUntilRunning (*p));
    EXPECT_EQ (stateOf (*p), restored);
    EXPECT_EQ (P::withUi (*p, [] (Ui& ui) { return ui.memory.globals[12]; }), 9);
}

TEST_F (UnitThread, AStateSavedByOneProcessorGivesAnotherTheSameUnitMemory)
{
    auto first = makeRunning();
    P::withUi (*first, [] (Ui& ui)
    {
        ui.memory.globals[12] = 5;
        ui.memory.tracks[3][TrackSlot::blockB + 1] = 17;
    });
    const auto saved = stateOf (*first);

    auto second = makeRunning();
    restore (*second, saved);
    // The restore restarts the unit, so the earlier wait in makeRunning does not cover it. Reading
    // the memory sooner could show the state before the restore.
    ASSERT_TRUE (P::waitUntilRunning (*second));

    const auto memoryOf = [] (ZarquinAudioProcessor& p) { return P::withUi (p, [] (Ui& ui) { return ui.memory.saveState(); }); };
    // The memory is compared as well as the saved bytes, since a processor could hand back the
    // bytes it was given without having loaded them.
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
    unit->getUi().memory.globals[12] = 11;
    zarquin::PluginState saved;
    saved.uiState = unit->saveState();
    // The blob is built without a processor, so the comparison does not depend on another instance
    // having saved correctly.
    const auto blob = saved.serialise();

    ZarquinAudioProcessor p;
    ASSERT_FALSE (p.romsLoaded.load());
    restore (p, blob);
    // With no unit to ask, the processor must return the pending bytes unchanged. Otherwise saving
    // a project before the ROMs are found would wipe the sound data in it.
    EXPECT_EQ (stateOf (p), blob) << "waits for the ROM set";

    ASSERT_TRUE (p.locateRoms (juce::File (juce::String (pick.string()))));
    ASSERT_TRUE (P::waitUntilRunning (p));
    // The unit must come up with the pending state and not the factory memory, whose value the 11
    // was chosen to differ from.
    EXPECT_EQ (P::withUi (p, [] (Ui& ui) { return ui.saveState(); }), saved.uiState);
    EXPECT_EQ (stateOf (p), blob);
}

TEST (UnitThreadWithoutRoms, PanelKeysPressedBeforeTheRomSetExistsAreNotReplayedAtPowerOn)
{
    zarquin::test::TemporaryHome home;
    zarquin::test::PlayableRomSet roms;
    const auto pick = home.makeFolder ("pick");
    roms.set.writeCanonicalFiles (pick);
    // Declared before the processor, so it outlives the unit thread that reads it.
    ManualUnitClock clock;
    const auto valueUp = static_cast<int> (zarquin::ui::PanelButton::valueUp);
    const auto trackOneSound = [] (Ui& ui) { return ui.memory.tracks[1][TrackSlot::blockB + 1]; };

    ZarquinAudioProcessor p (clock.clock());
    ASSERT_FALSE (p.romsLoaded.load());

    for (int i = 0; i < 500; ++i)
    {
        p.postPanelEvent (valueUp, true);
        p.postPanelEvent (valueUp, false);
    }
    // None of the 1000 events, 500 presses and 500 releases, is kept: they are dropped when posted
    // and not merely skipped at power-on.
    EXPECT_EQ (P::panelEventsWaiting (p), 0u);

    ASSERT_TRUE (p.locateRoms (juce::File (juce::String (pick.string()))));
    ASSERT_TRUE (P::waitUntilRunning (p));

    for (int step = 0; step < 50 && P::withUi (p, [] (Ui& ui) { return ui.startingUp || ui.overlayCount() > 0; }); ++step)
    {
        clock.advance (100);
        ASSERT_TRUE (P::waitForCycles (p, 2));
    }
    ASSERT_FALSE (P::withUi (p, [] (Ui& ui) { return ui.startingUp; }));

    // Track 1 still plays the factory sound 0; a key pressed now does reach the unit.
    EXPECT_EQ (P::withUi (p, trackOneSound), 0);
    p.postPanelEvent (valueUp, true);
    p.postPanelEvent (valueUp, false);
    // This second half guards against the opposite mistake, a processor that goes on dropping keys
    // once the unit runs. One press takes the number from 0 to 1.
    ASSERT_TRUE (P::waitForCycles (p, 2));
    EXPECT_EQ (P::withUi (p, trackOneSound), 1);
}
