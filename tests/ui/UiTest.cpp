/*
 * Tests the Ui core apart from the real screens: key dispatch, overlays, auto-repeat, scheduled
 * calls, power-on, LEDs and the sound edit state. TestMode takes the place of a screen and writes
 * what reaches it into a log shared by all screens of a fixture, so a test can check the order of
 * events across them. UiFixture gives the Ui a factory for these screens and keeps plain pointers
 * to them while the Ui owns them. Keys and time enter through the panel script or direct calls,
 * and the results are read from the log, the display and the memory.
 */
#include "ui/Ui.h"
#include "support/UiOnRom.h"
#include "support/SyntheticRom.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace zarquin;
using namespace zarquin::ui;

namespace
{
    using Log = std::vector<std::string>;

    /** A screen that logs what reaches it and does what a test configures. */
    class TestMode : public Mode
    {
    public:
        // The log is held by reference, so it has to outlive the screen.
        TestMode (std::string screenName, Log& sharedLog) : name (std::move (screenName)), log (sharedLog) {}
        ~TestMode() override { *alive = false; }

        void enter (Ui&) override { log.push_back (name + " enter"); }
        void reselect (Ui&) override { log.push_back (name + " reselect"); }
        void refresh (Ui&) override { log.push_back (name + " refresh"); }

        // The log line is written before any effect, so a press stands ahead of what it causes.
        // Returning false lets a mode key go on to select its mode. `handled` is read after
        // onButton, which may have removed this very screen, so the Ui must keep the object alive
        // until this returns.
        bool button (Ui& ui, uint8_t b, bool pressed) override
        {
            log.push_back (name + (pressed ? " press " : " release ") + std::to_string (b));
            if (pressed)
            {
                pressTicks.push_back (ui.tickCount);
                for (int i = 0; i < bytesPerPress; ++i)
                    ui.display.putChar ('*');
                ui.extraDelay += extraDelayPerPress;
                // Repeats arrive here as further presses, so startRepeat is called again on each
                // of them. The times expected in AutoRepeatIntervals hold only if such a call does
                // not start the first delay or the rate over.
                if (repeats.count (b) != 0)
                    ui.startRepeat (b, 400, 400, accelerate);
            }
            if (onButton)
                onButton (ui, b, pressed);
            return handled.count (b) != 0;
        }

        void tick (Ui& ui, int ticks) override
        {
            ticksSeen += ticks;
            if (onTick)
                onTick (ui);
        }

        int ledIndex() const override { return led; }
        bool isTransient() const override { return transient; }
        bool parksButton (Ui&, uint8_t b) override { return parks.count (b) != 0; }

        std::string name;
        Log& log;
        std::set<uint8_t> handled, parks, repeats;
        bool accelerate = false;
        int bytesPerPress = 0;
        int extraDelayPerPress = 0;
        int led = -1;
        bool transient = false;
        int ticksSeen = 0;
        std::vector<TickCount> pressTicks;
        std::function<void (Ui&, uint8_t, bool)> onButton;
        std::function<void (Ui&)> onTick;
        // Shared so that a test can keep its own copy and still read it once the screen is gone;
        // the destructor sets it to false.
        std::shared_ptr<bool> alive = std::make_shared<bool> (true);
    };

    // A base listed ahead of UiOnRom, so the log and the pointers exist before the Ui is built and
    // until after it is destroyed. As members of UiFixture they would be initialised later, and
    // `modes {}` would wipe any pointers the factory had already stored.
    struct TestModes
    {
        Log log;
        std::array<TestMode*, 6> modes {};
    };

    /** A Ui whose modes 0..3 and 5 are test modes; slot 4 stays empty like a mode not built yet. */
    struct UiFixture : TestModes, test::UiOnRom<test::SyntheticProgramRom>
    {
        UiFixture() : UiOnRom (testModes (log, modes))
        {
            // Without a hook the power-on enters mode 0 directly. What that logs is cleared
            // afterwards, so a test begins with an empty log.
            ui.startHook = nullptr;
            ui.powerOn ({});
            log.clear();
        }

        static ModeFactory testModes (Log& log, std::array<TestMode*, 6>& made)
        {
            return [&log, &made] (int i) -> std::unique_ptr<Mode>
            {
                if (i == TopLevelMode::systemMode)
                    return nullptr;
                auto mode = std::make_unique<TestMode> ("mode" + std::to_string (i), log);
                // The plain pointer is noted before ownership passes to the caller, and it is
                // valid only as long as the caller keeps the screen.
                made[static_cast<std::size_t> (i)] = mode.get();
                return mode;
            };
        }

        // Not for slot 4: its pointer stays null because the factory makes no screen there.
        TestMode& mode (int i) { return *modes[static_cast<std::size_t> (i)]; }

        // The returned pointer dangles once the overlay is popped, dropped or removed by a mode
        // change.
        TestMode* pushOverlay (const std::string& name)
        {
            auto overlay = std::make_unique<TestMode> (name, log);
            auto* raw = overlay.get();
            ui.pushMode (std::move (overlay));
            return raw;
        }
    };
}

TEST (Ui, PoweredOnWithoutHookEntersModeZero)
{
    UiFixture f;
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::selectSound);
    EXPECT_EQ (f.panel.row (0), std::string (16, ' '));
    EXPECT_EQ (f.panel.cursor(), -1);
}

TEST (Ui, PanelScriptReadsBackWhatAScreenDrew)
{
    UiFixture f;
    f.mode (0).onButton = [] (Ui& ui, uint8_t, bool pressed)
    {
        // A tap delivers a release as well; without this check everything would be drawn twice.
        if (! pressed)
            return;
        ui.display.write (DisplayBytes { 0x8C, 'H', 'I', 0x87, 0x10, 0x90, 'X', 0xE0 });   // 0xE0 as a stream byte is no character
        ui.display.putChar (0xE0);
        ui.display.write (DisplayBytes { 0x8F, 0x01, 0x86, 0x02 });
    };
    f.panel.tap (PanelButton::enter);

    EXPECT_EQ (f.panel.row (0), "HI" + std::string (14, ' '));
    EXPECT_EQ (f.panel.row (1), "X\xE0" + std::string (14, ' '));
    EXPECT_EQ (f.panel.blinkRow (0), std::string (16, '0'));
    EXPECT_EQ (f.panel.blinkRow (1), "11" + std::string (14, '0'));
    // Positions run on across the rows: 18 is 16 + 2, the column after the two characters in the
    // second row.
    EXPECT_EQ (f.panel.cursor(), 18);
    EXPECT_EQ (f.panel.leds(), "0200");
}

TEST (Ui, DropsCodesOutsideThePanel)
{
    UiFixture f;
    // The large and negative codes guard the width of the check. 0x10000 cut down to the eight
    // bits a screen receives would be 0, so the code must be tested before it is narrowed.
    for (const int code : { 5, 6, 7, 13, 14, 15, 20, 21, -1, 0x10000, 0x7FFFFFFF })
        f.panel.tap (code);
    EXPECT_TRUE (f.log.empty());
}

TEST (Ui, ParkedPressAndItsReleaseNeverReachTheScreen)
{
    UiFixture f;
    f.mode (0).parks = { PanelButton::cursorLeft };

    f.panel.press (PanelButton::cursorLeft);
    // A parked key does not count as held either, and a key that is not held cannot start a
    // repeat.
    EXPECT_FALSE (f.ui.isHeld (PanelButton::cursorLeft));
    // Parking is asked at the press only: the release is swallowed even if the screen changed its mind.
    f.mode (0).parks.clear();
    f.panel.release (PanelButton::cursorLeft);
    EXPECT_TRUE (f.log.empty());

    f.panel.press (PanelButton::cursorLeft);
    EXPECT_TRUE (f.ui.isHeld (PanelButton::cursorLeft));
    f.panel.release (PanelButton::cursorLeft);
    EXPECT_EQ (f.log, (Log { "mode0 press 1", "mode0 release 1" }));
}

TEST (Ui, UnhandledModeButtonSelectsItsModeAndItsReleaseChangesNothing)
{
    UiFixture f;
    f.mode (3).led = 3;

    f.panel.press (PanelButton::editSound).release (PanelButton::editSound);
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::editSound);
    // The old screen sees the press first, then the new one is entered, and the release goes to
    // whichever screen is there by then. A screen must therefore cope with a release whose press
    // it never saw.
    EXPECT_EQ (f.log, (Log { "mode0 press 12", "mode1 enter", "mode1 release 12" }));

    f.log.clear();
    f.panel.tap (PanelButton::editSound);
    // Selecting the mode that is already current calls reselect, not enter.
    EXPECT_EQ (f.log, (Log { "mode1 press 12", "mode1 reselect", "mode1 release 12" }));

    // A handled mode button stays with the mode.
    f.log.clear();
    f.mode (1).handled = { PanelButton::presets };
    f.panel.tap (PanelButton::presets);
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::editSound);

    // A slot without a mode leaves its key without effect.
    f.log.clear();
    f.panel.tap (PanelButton::system);
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::editSound);
    EXPECT_EQ (f.log, (Log { "mode1 press 18", "mode1 release 18" }));
}

TEST (Ui, SelectModeTracksBaseModeAndSingleMode)
{
    UiFixture f;
    f.mode (5).transient = true;

    f.ui.selectMode (TopLevelMode::presetMode);
    EXPECT_FALSE (f.ui.singleMode);
    // Holds the value from before the latest mode change: true here because sound selection was
    // left, false at the end of the test because a mode without single mode was.
    EXPECT_TRUE (f.ui.previousSingleMode);
    EXPECT_EQ (f.ui.baseMode, TopLevelMode::presetMode);

    f.ui.selectMode (TopLevelMode::effectsMode);
    // Mode 5 was marked transient above, so it becomes the current mode but leaves the base mode
    // at presets.
    EXPECT_EQ (f.ui.baseMode, TopLevelMode::presetMode);
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::effectsMode);
    EXPECT_FALSE (f.ui.singleMode);

    f.ui.display.cursorShown = true;
    f.ui.display.traffic = 0;
    f.ui.selectMode (TopLevelMode::selectSound);
    EXPECT_TRUE (f.ui.singleMode);
    EXPECT_FALSE (f.ui.previousSingleMode);
    EXPECT_FALSE (f.ui.display.cursorShown);
    // The test screens draw nothing when entered, so the traffic of 2 comes from the mode change
    // itself as it hides the cursor.
    EXPECT_EQ (f.ui.display.traffic, 2);
}

TEST (Ui, OnlyTheTopOverlaySeesKeysAndTicks)
{
    UiFixture f;
    auto* overlay = f.pushOverlay ("overlay");
    EXPECT_EQ (f.log, (Log { "overlay enter" }));

    f.log.clear();
    f.panel.tap (PanelButton::valueUp).tap (PanelButton::editSound).wait (3);
    // The overlay reports both keys as unhandled, yet EDIT SOUND selects no mode: unlike a mode's
    // own screen, an overlay keeps an unhandled mode key from having its usual effect.
    EXPECT_EQ (f.log, (Log { "overlay press 3", "overlay release 3", "overlay press 12", "overlay release 12" }));
    EXPECT_EQ (f.ui.currentMode, TopLevelMode::selectSound);
    EXPECT_EQ (overlay->ticksSeen, 3);
    EXPECT_EQ (f.mode (0).ticksSeen, 0);

    f.log.clear();
    // Any value other than -1 would do; it makes visible that popMode forgets the drawn page. The
    // screen below is refreshed and not entered again.
    f.ui.drawnPage = 7;
    f.ui.popMode();
    EXPECT_EQ (f.ui.drawnPage, -1);
    EXPECT_EQ (f.log, (Log { "mode0 refresh" }));
    EXPECT_EQ (f.ui.overlayCount(), 0);

    // An overlay is also dropped by a mode change, and dropOverlay does not redraw.
    f.pushOverlay ("a");
    f.ui.selectMode (TopLevelMode::editTrack);
    EXPECT_EQ (f.ui.overlayCount(), 0);
    f.pushOverlay ("b");
    f.log.clear();
    f.ui.dropOverlay();
    EXPECT_TRUE (f.log.empty());
}

TEST (Ui, AutoRepeatIntervals)
{
    struct Case
    {
        const char* what;
        bool accelerate;
        int bytesPerPress;
        int extraDelayPerPress;
        std::vector<TickCount> pressTicks;     // the press itself at tick 0, then each repeat
    };

    // Integer division is used throughout. From 33 bytes on, traffic of n bytes adds 36 x (1 + (n
    // - 33) / 43) to each delay: 75 bytes add 36, so 400 + 4 + 36 = 440 and then 400 + 1 + 36 =
    // 437 more, while 76 bytes add 72. The accelerated rate starts as 400 x 13 / 16 = 325, so the
    // second repeat falls at 404 + 1 + 325 = 730; 47 would fall to 38, which is below the floor of
    // 40. The extra delay of 25 is used up by one interval and added again by the next press.
    const Case cases[] = {
        // 400 + 4, then display delay 1 + rate 400
        { "plain", false, 0, 0, { 0, 404, 805, 1206, 1607 } },
        // the rate falls by 13/16 before each repeat: 325, 264, 214, 173, 140, 113, 91, 73, 59, 47, then 40 for good
        { "accelerated", true, 0, 0, { 0, 404, 730, 995, 1210, 1384, 1525, 1639, 1731, 1805, 1865, 1913, 1954, 1995 } },
        // (100 - 33) / 43 x 36 = 36: +40 on the first delay, +37 on the later ones
        { "100 display bytes", false, 100, 0, { 0, 476, 949, 1422 } },
        { "32 bytes is still short", false, 32, 0, { 0, 404, 805 } },
        { "33 bytes", false, 33, 0, { 0, 440, 877 } },
        { "75 bytes", false, 75, 0, { 0, 440, 877 } },
        { "76 bytes", false, 76, 0, { 0, 476, 949 } },
        { "extra delay", false, 0, 25, { 0, 429, 855, 1281 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        UiFixture f;
        auto& m = f.mode (0);
        m.repeats = { PanelButton::valueUp };
        m.accelerate = c.accelerate;
        m.bytesPerPress = c.bytesPerPress;
        m.extraDelayPerPress = c.extraDelayPerPress;

        const auto start = f.ui.tickCount;
        // The wait ends on the tick of the last expected press, so a repeat that comes late is
        // missing from the list and one that comes early shifts the times.
        f.panel.press (PanelButton::valueUp).wait (static_cast<int> (c.pressTicks.back()));

        std::vector<TickCount> seen;
        for (auto t : m.pressTicks)
            seen.push_back (t - start);
        EXPECT_EQ (seen, c.pressTicks);
    }
}

TEST (Ui, RepeatStopsOnReleaseOrAnotherPress)
{
    for (const bool releaseIt : { true, false })
    {
        UiFixture f;
        auto& m = f.mode (0);
        m.repeats = { PanelButton::valueUp };

        // 404 ticks bring exactly the first repeat, which with the press itself makes two.
        f.panel.press (PanelButton::valueUp).wait (404);
        ASSERT_EQ (m.pressTicks.size(), 2u);
        if (releaseIt)
            f.panel.release (PanelButton::valueUp);
        else
            f.panel.press (PanelButton::valueDown);
        f.panel.wait (2000);
        // The third press is VALUE DOWN itself. It is not among the repeating keys, so nothing
        // follows it, and the key still held underneath does not resume.
        EXPECT_EQ (m.pressTicks.size(), releaseIt ? 2u : 3u) << (releaseIt ? "release" : "other press");
    }

    // A button that is not held cannot start repeating.
    UiFixture f;
    // With delays of 1, the 10 ticks that follow would show a repeat if one had started.
    f.ui.startRepeat (PanelButton::valueUp, 1, 1, false);
    f.panel.wait (10);
    EXPECT_TRUE (f.log.empty());
}

TEST (Ui, ScheduledCallRunsOnceAndALaterOneReplacesIt)
{
    UiFixture f;
    std::vector<std::string> calls;

    f.ui.scheduleCall (1, [&] (Ui& ui) { calls.push_back ("f at " + std::to_string (ui.tickCount)); });
    f.panel.wait (1);
    EXPECT_EQ (calls, (std::vector<std::string> { "f at 1" }));
    f.panel.wait (5);
    EXPECT_EQ (calls.size(), 1u);

    calls.clear();
    f.ui.scheduleCall (5, [&] (Ui&) { calls.push_back ("first"); });
    f.ui.scheduleCall (3, [&] (Ui& ui) { calls.push_back ("second at " + std::to_string (ui.tickCount)); });
    f.panel.wait (10);
    // The clock stands at 6 after the waits of 1 and 5, so a delay of 3 falls at 9. The replaced
    // call would have been due at 11, within the wait.
    EXPECT_EQ (calls, (std::vector<std::string> { "second at 9" }));

    // A call may schedule the next one from inside itself.
    calls.clear();
    // The inner delay counts from the tick the outer call ran on: 2 + 2 = 4, hence nothing more
    // after 3 ticks and the inner call on the next.
    f.ui.scheduleCall (2, [&] (Ui& ui)
    {
        calls.push_back ("outer");
        ui.scheduleCall (2, [&] (Ui&) { calls.push_back ("inner"); });
    });
    f.panel.wait (3);
    EXPECT_EQ (calls, (std::vector<std::string> { "outer" }));
    f.panel.wait (1);
    EXPECT_EQ (calls, (std::vector<std::string> { "outer", "inner" }));
}

TEST (Ui, PowerOnWithAnEmptyBlobResetsAndCallsTheStartHook)
{
    UiFixture f;
    std::vector<bool> hookCalls;
    std::vector<std::string> order;
    f.ui.startHook = [&] (Ui&, bool memoryReset) { hookCalls.push_back (memoryReset); order.push_back ("hook"); };
    f.ui.powerOnListeners.push_back ([&] (Ui&) { order.push_back ("listener"); });
    // An empty listener in the list has to be skipped; calling an empty std::function throws.
    f.ui.powerOnListeners.push_back (nullptr);

    bool called = false;
    // From here on something is left behind for the power-on to clear: an overlay, a scheduled
    // call, a held key, an unfinished edit and a character on the display.
    f.pushOverlay ("left over");
    f.ui.scheduleCall (5, [&] (Ui&) { called = true; });
    f.panel.press (PanelButton::valueUp);
    f.ui.memory.soundEdited = true;
    // Set on a track other than the current one, so the power-on has to clear the flag beyond the
    // track being edited.
    f.ui.memory.tracks[4][TrackSlot::playsEditBuffer] = 1;
    f.ui.display.putChar ('X');
    f.log.clear();

    f.ui.powerOn ({});
    EXPECT_EQ (hookCalls, (std::vector<bool> { true }));
    EXPECT_EQ (order, (std::vector<std::string> { "listener", "hook" }));
    EXPECT_TRUE (f.log.empty()) << "the hook replaces entering mode 0";
    EXPECT_EQ (f.ui.overlayCount(), 0);
    EXPECT_FALSE (f.ui.isHeld (PanelButton::valueUp));
    EXPECT_FALSE (f.ui.memory.soundEdited);
    EXPECT_EQ (f.ui.memory.tracks[4][TrackSlot::playsEditBuffer], 0);
    EXPECT_EQ (f.panel.row (0), std::string (16, ' '));
    EXPECT_EQ (f.ui.drawnPage, -1);

    f.panel.wait (10);
    // The call was due after 5 ticks, so 10 ticks without it show that the power-on cancelled it
    // and did not just delay it.
    EXPECT_FALSE (called);
}

TEST (Ui, ParameterNamesAreRomTextsWithTheirInsertions)
{
    test::SyntheticProgramRom rom;
    rom.writeBytes (0xC06000, std::vector<uint8_t> { 0x00, 0x02, 0x00, 0x0A, 0x00, 0x00, 0x30, 0x00 });
    rom.writeBytes (0xC03000, std::vector<uint8_t> { 'A', 0x9E, 0x01, 0xE0, 0x9F });
    // The word 0x3100 leads to the text at 0xC03100, which is put between the "A" and the 0xE0 of
    // the outer text. The end of the inserted text must not end the outer one, or the 0xE0 would
    // be lost.
    rom.write16 (0xC05104, 0x3100);
    rom.writeBytes (0xC03100, std::vector<uint8_t> { 'B', 'C', 0x9F });

    // This factory makes no screen at all, so the Ui has to be constructible with every mode slot
    // empty.
    Ui ui (rom.image(), [] (int) { return nullptr; });
    EXPECT_EQ (ui.romParameters.describe (0xC06000).name, "ABC\xE0");
}

TEST (Ui, PowerOnRestoresAGoodBlobAndResetsOnABadOne)
{
    UiFixture f;
    f.ui.memory.currentTrack = 5;
    f.ui.memory.globals[globalSetting::baseChannel] = 9;
    const auto blob = f.ui.memory.saveState();
    auto bad = blob;
    bad[5] = 1;     // another format version

    std::vector<bool> hookCalls;
    f.ui.startHook = [&] (Ui&, bool memoryReset) { hookCalls.push_back (memoryReset); };

    // Puts the memory back to its defaults first, so the 5 and 9 found afterwards can only have
    // come from the blob.
    f.ui.memory.resetToDefaults();
    f.ui.powerOn (blob);
    EXPECT_EQ (f.ui.memory.currentTrack, 5);
    EXPECT_EQ (f.ui.memory.globals[globalSetting::baseChannel], 9);

    f.ui.powerOn (bad);
    EXPECT_EQ (f.ui.memory.currentTrack, 1);
    EXPECT_EQ (f.ui.memory.globals[globalSetting::baseChannel], 0);
    // The flag given to the hook tells the two outcomes apart: false when the blob was restored,
    // true when it was refused and the memory reset.
    EXPECT_EQ (hookCalls, (std::vector<bool> { false, true }));
}

TEST (Ui, ScreensRemovingThemselvesOutliveTheirHandler)
{
    struct Case
    {
        const char* what;
        std::function<void (Ui&, Log&)> remove;
        bool byTick;
    };

    // The last case enters the dispatcher a second time from inside a handler. The removed screen
    // must survive until the outer call has returned, not merely the inner one.
    const Case cases[] = {
        { "popMode from tick", [] (Ui& ui, Log&) { ui.popMode(); }, true },
        { "dropOverlay from tick", [] (Ui& ui, Log&) { ui.dropOverlay(); }, true },
        { "selectMode from a press", [] (Ui& ui, Log&) { ui.selectMode (TopLevelMode::editTrack); }, false },
        { "popMode then a new overlay from a press", [] (Ui& ui, Log& log)
          {
              ui.popMode();
              ui.pushMode (std::make_unique<TestMode> ("next", log));
          }, false },
        { "drop and re-dispatch from a press", [] (Ui& ui, Log&) { ui.dropOverlay(); ui.dispatchButton (PanelButton::editSound, true); }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        UiFixture f;
        auto* overlay = f.pushOverlay ("self");
        // The test's own share of the flag, since reading it through `overlay` after the removal
        // would touch a destroyed object.
        const auto alive = overlay->alive;
        bool aliveAfterRemoval = false;
        int touched = 0;

        auto handler = [&, overlay] (Ui& ui)
        {
            c.remove (ui, f.log);
            // Read while the handler is still running, when the screen has left the Ui's stack but
            // must not be destroyed yet. The handler itself is stored in that screen, so
            // destroying it here would also destroy the function being executed.
            aliveAfterRemoval = *alive;
            overlay->ticksSeen += 100;      // the screen's own state, touched after it removed itself
            ++touched;
        };
        if (c.byTick)
            overlay->onTick = handler;
        else
            overlay->onButton = [&] (Ui& ui, uint8_t, bool pressed) { if (pressed) handler (ui); };

        if (c.byTick)
            f.panel.wait (1);
        else
            f.panel.press (PanelButton::valueUp);

        EXPECT_EQ (touched, 1);
        EXPECT_TRUE (aliveAfterRemoval);
        EXPECT_FALSE (*alive) << "released once the entry point returned";
    }
}

TEST (Ui, LedsFollowTheModeAndTheEditState)
{
    struct Case
    {
        int mode;
        bool soundEdited;
        std::string leds;
        int traffic;
    };

    // The expected traffic fits 2 per LED write: four LEDs make 8, and one more write for the edit
    // LED makes 10. In mode 1 that LED is steady without an edit and blinks, shown as 2, with one.
    const Case cases[] = {
        { 0, false, "1000", 10 },
        { 1, false, "0110", 10 },
        { 1, true, "0120", 10 },
        { 2, true, "0021", 10 },   // the mode lights LED 3; LED 2 blinks for the edit
        { 3, true, "0001", 8 },    // preset mode leaves the edit LED alone
        { 5, false, "xxxx", 0 },   // effects mode leaves every LED alone
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.mode);
        UiFixture f;
        for (int i : { 0, 1, 2, 3, 5 })
            f.mode (i).led = i == 2 ? 3 : i;
        f.ui.selectMode (c.mode);
        f.ui.memory.soundEdited = c.soundEdited;
        // A marker that reads back as 'x', because the panel script shows an LED's value as a
        // character counted from '0'. An LED that updateLeds skips keeps it.
        for (int j = 0; j < 4; ++j)
            f.ui.display.leds[static_cast<std::size_t> (j)] = 'x' - '0';
        f.ui.display.traffic = 0;

        f.ui.updateLeds();
        EXPECT_EQ (f.panel.leds(), c.leds);
        EXPECT_EQ (f.ui.display.traffic, c.traffic);
    }
}

TEST (Ui, BeginSoundEditCopiesTheTrackSoundOnce)
{
    UiFixture f;
    f.ui.selectMode (TopLevelMode::editSound);
    f.ui.memory.currentTrack = 2;   // after a reset track 2 plays RAM sound 1
    f.ui.memory.sounds[1][0] = 0x42;
    f.ui.display.traffic = 0;

    f.ui.beginSoundEdit();
    EXPECT_EQ (f.ui.memory.editBuffer[0], 0x42);
    EXPECT_EQ (f.ui.memory.tracks[2][TrackSlot::playsEditBuffer], 1);
    EXPECT_TRUE (f.ui.memory.soundEdited);
    EXPECT_EQ (f.ui.display.leds[2], ledBlinking);
    EXPECT_EQ (f.ui.display.traffic, 2);

    // The stored sound now differs from the buffer, so a second copy would show as 0x43. The
    // unchanged traffic says the LED is not sent again either.
    f.ui.memory.sounds[1][0] = 0x43;
    f.ui.beginSoundEdit();
    EXPECT_EQ (f.ui.memory.editBuffer[0], 0x42);
    EXPECT_EQ (f.ui.display.traffic, 2);
}

TEST (Ui, AssignSoundWritesBothBlocks)
{
    UiFixture f;
    auto& slot = f.ui.memory.tracks[3];
    // A fill value that the assignment does not write, so bytes still holding 0x55 afterwards are
    // the ones it left alone.
    slot.bytes.fill (0x55);
    slot[TrackSlot::playsEditBuffer] = 1;
    f.ui.memory.currentTrack = 3;
    f.ui.memory.soundEdited = true;
    // The effect settings come along with the sound: 0xE5 at byte 203 yields effect program 5, and
    // the 9 at byte 193 becomes the first effect parameter.
    f.ui.memory.romBank1[42][203] = 0xE5;
    f.ui.memory.romBank1[42][193] = 9;
    f.ui.extraDelay = 0;

    f.ui.assignSound (1, 42);

    const std::array<uint8_t, 16> blockA { 1, 42, 0x55, 0x7F, 0x80, 0, 0, 1, 0, 4, 1, 1, 2, 21, 108, 0 };
    // Differs from block A only at index 8, which is cleared there but left alone here. Index 2
    // keeps its old value in both.
    const std::array<uint8_t, 16> blockB { 1, 42, 0x55, 0x7F, 0x80, 0, 0, 1, 0x55, 4, 1, 1, 2, 21, 108, 0 };
    for (std::size_t i = 0; i < 16; ++i)
    {
        EXPECT_EQ (slot[i], blockA[i]) << "A " << i;
        EXPECT_EQ (slot[16 + i], blockB[i]) << "B " << i;
    }
    EXPECT_EQ (slot[TrackSlot::playsEditBuffer], 0);
    EXPECT_EQ (slot[TrackSlot::programChangeBank], 0x55);
    EXPECT_EQ (slot[TrackSlot::layering], 1);
    // The assignment adds 3 to the extra delay, which lengthens the next auto-repeat interval when
    // a held key steps through sounds.
    EXPECT_EQ (f.ui.extraDelay, 3);
    // The edit ends because track 3 is both the current track and the one given a new sound.
    EXPECT_FALSE (f.ui.memory.soundEdited);
    EXPECT_TRUE (f.ui.memory.presetEdited);
    EXPECT_EQ (f.ui.memory.effectProgram, 5);
    EXPECT_EQ (f.ui.memory.effectParams[0], 9);
}
