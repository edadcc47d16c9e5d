/*
 * Drives the screens that lie over the current mode (timed messages, yes/no questions, the Sending
 * notice, the store and dump screens) by panel presses and waits, and checks what appears. The
 * DialogFixture powers the panel on for each test; after that overlayCount() tells whether such a
 * screen is up, row() what it drew, and midiOutput.take() which bytes have gone out since the last
 * take. Time moves on through wait(), so a deadline can be checked one tick before it falls due
 * and again on the tick itself.
 */
#include "ui/Ui.h"
#include "ui/modes/Sending.h"
#include "ui/modes/StoreScreens.h"
#include "support/ExchangeRomFixture.h"
#include "support/UiOnRom.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace zarquin;
using namespace zarquin::ui;

namespace
{
    using Rom = test::ExchangeRomFixture;
    using B = PanelButton;

    struct DialogFixture : test::UiOnRom<Rom>
    {
        DialogFixture()
        {
            panel.powerOn();
            // Empties the MIDI output after power-on, so that a later take() holds just what the
            // test caused.
            ui.midiOutput.take();
        }
    };

    // Program-ROM addresses of the texts that show up as Rom::soundStored and Rom::storeQuestion.
    constexpr uint32_t storedText = 0xC05664;
    constexpr uint32_t questionText = 0xC055CA;
}

TEST (Message, TimesOutAndRedrawsOnlyWithoutACallback)
{
    DialogFixture f;
    f.ui.showMessage (storedText, 1500);
    EXPECT_EQ (f.panel.row (0).substr (0, 6), Rom::soundStored);
    f.panel.wait (1499);
    EXPECT_EQ (f.ui.overlayCount(), 1);
    f.panel.wait (1);
    EXPECT_EQ (f.ui.overlayCount(), 0);
    EXPECT_EQ (f.panel.row (0), "RAM  00 Trk1 ON ");

    // With a callback the message leaves its text on the display: the callback here only counts,
    // so the old text must still be there after the overlay has gone.
    int called = 0;
    f.ui.showMessage (storedText, 1500, [&] (Ui&) { ++called; });
    f.panel.wait (1500);
    EXPECT_EQ (called, 1);
    EXPECT_EQ (f.ui.overlayCount(), 0);
    EXPECT_EQ (f.panel.row (0).substr (0, 6), Rom::soundStored);    // the callback draws, nothing else did
}

TEST (Message, KeysTheModeIgnoresLeaveItUpOthersDismissAndAct)
{
    DialogFixture f;
    f.ui.showMessage (storedText, 1500);
    // Neither key does anything in this mode, so the message stays and the current track is still
    // 1.
    f.panel.tap (B::trackUp).tap (B::selectSound);
    EXPECT_EQ (f.ui.overlayCount(), 1);
    EXPECT_EQ (f.ui.memory.currentTrack, 1);

    // The dismissing key is not swallowed: the same press also steps the sound from 00 to 01.
    f.panel.tap (B::valueUp);
    EXPECT_EQ (f.ui.overlayCount(), 0);
    EXPECT_EQ (f.panel.row (0), "RAM  01 Trk1 ON ");
}

TEST (Question, AnswersAndTheHintAfterThreeStrayPresses)
{
    DialogFixture f;
    std::vector<bool> answers;
    f.ui.askQuestion (questionText, [&] (Ui&, bool yes) { answers.push_back (yes); });

    // Stray presses one and two leave the question as it is; the third, below, brings up the hint.
    f.panel.tap (B::cursorLeft);
    EXPECT_EQ (f.panel.row (0).substr (0, 6), Rom::storeQuestion);
    f.panel.tap (B::page);
    EXPECT_EQ (f.panel.row (0).substr (0, 6), Rom::storeQuestion);
    // Pressed but not released, because the release is an event too and would put the question
    // back before the hint could be checked.
    f.panel.press (B::cursorRight);
    EXPECT_EQ (f.panel.row (0).substr (0, 4), Rom::questionHint);
    f.panel.wait (1500);
    EXPECT_EQ (f.panel.row (0).substr (0, 6), Rom::storeQuestion);
    f.panel.release (B::cursorRight).press (B::trackUp);        // the fourth stray shows the hint again
    EXPECT_EQ (f.panel.row (0).substr (0, 4), Rom::questionHint);
    f.panel.release (B::trackUp);                               // any event while it shows redraws the question
    EXPECT_EQ (f.panel.row (0).substr (0, 6), Rom::storeQuestion);
    EXPECT_TRUE (answers.empty());

    f.panel.tap (B::enter);
    EXPECT_EQ (answers, (std::vector<bool> { true }));
    EXPECT_EQ (f.ui.overlayCount(), 0);

    // The answer removed the first question, so the No answer needs a new one.
    f.ui.askQuestion (questionText, [&] (Ui&, bool yes) { answers.push_back (yes); });
    f.panel.tap (B::valueDown);
    EXPECT_EQ (answers, (std::vector<bool> { true, false }));
}

TEST (Sending, TimedOrHeldUntilRemoved)
{
    DialogFixture f;
    // A length of 0 gives a notice without a time limit. It also swallows keys, so the sound
    // number is still 0 after two presses and 5000 ticks.
    f.ui.pushMode (std::make_unique<Sending> (0));
    f.panel.tap (B::valueUp).wait (5000).tap (B::valueUp);
    EXPECT_EQ (f.ui.overlayCount(), 1);
    EXPECT_EQ (f.ui.memory.tracks[1][TrackSlot::blockB + trackBlock::soundNumber], 0);

    // The count stays at 1, so the timed notice takes the place of the held one and is not stacked
    // on it.
    f.ui.showSending (100);                                      // 100 x 0.32 ms = 32 ticks
    EXPECT_EQ (f.ui.overlayCount(), 1);
    f.panel.wait (31);
    EXPECT_EQ (f.ui.overlayCount(), 1);
    f.panel.wait (1);
    EXPECT_EQ (f.ui.overlayCount(), 0);

    f.ui.showSending (1000);
    f.panel.tap (B::valueUp);                                    // a key ends it early and acts
    EXPECT_EQ (f.ui.overlayCount(), 0);
    EXPECT_EQ (f.ui.memory.tracks[1][TrackSlot::blockB + trackBlock::soundNumber], 1);
}

TEST (StoreScreens, DumpToMidiSendsTheSoundAndShowsSending)
{
    DialogFixture f;
    f.ui.systemEntryAction (f.ui, StoreScreens::dumpEntryAddress);
    EXPECT_EQ (f.panel.row (0), "=MEM            ");
    // The blinking field is cells 1 to 4, one wider than "MEM", so that it also covers "MIDI".
    EXPECT_EQ (f.panel.blinkRow (0), "0111100000000000");
    f.panel.tap (B::valueUp);
    EXPECT_EQ (f.panel.row (0), "=MIDI           ");
    f.panel.tap (B::valueUp);                                    // the list's last value
    EXPECT_EQ (f.panel.row (0), "=MIDI           ");
    f.panel.tap (B::enter);
    EXPECT_EQ (f.panel.row (0), "=ONE            ");
    EXPECT_TRUE (f.ui.midiOutput.take().empty());

    f.panel.tap (B::enter);
    const auto sent = f.ui.midiOutput.take();
    ASSERT_EQ (sent.size(), 415u);
    EXPECT_EQ (sent[5], 2);
    // 132.8 is cut to 132, so the notice goes on that tick and not on the next.
    EXPECT_EQ (f.ui.overlayCount(), 1);                          // Sending, 415 x 0.32 = 132 ticks
    f.panel.wait (132);
    EXPECT_EQ (f.ui.overlayCount(), 0);
    // The chosen destination is remembered as 1, the value the store test below starts from.
    EXPECT_EQ (f.ui.memory.namedValues["system.storage"], (std::vector<uint8_t> { 1 }));
}

TEST (StoreScreens, AfterSystemPageStaysAndEnterRunsTheSystemEnterCombination)
{
    DialogFixture f;
    int combos = 0;
    f.ui.comboHandlers[B::enter] = [&] (Ui&) { ++combos; };
    f.ui.systemEntryAction (f.ui, 0xC07454);
    // Without SYSTEM before it, PAGE closes the screen. After SYSTEM it leaves the screen up, and
    // ENTER then closes it and runs the combination handler once.
    f.panel.tap (B::page);
    EXPECT_EQ (f.ui.overlayCount(), 0);                          // PAGE leaves

    f.ui.systemEntryAction (f.ui, 0xC07454);
    f.panel.tap (B::system).tap (B::page);
    EXPECT_EQ (f.ui.overlayCount(), 1);
    f.panel.tap (B::enter);
    EXPECT_EQ (f.ui.overlayCount(), 0);
    EXPECT_EQ (combos, 1);
}

TEST (StoreScreens, StoreToMidiWaitsForTheReceiverBehindSending)
{
    DialogFixture f;
    // Preselects MIDI as the destination, so two ENTER presses are enough to start the store.
    f.ui.memory.namedValues["system.storage"] = { 1 };
    f.ui.systemEntryAction (f.ui, 0xC07454);
    f.panel.tap (B::enter).tap (B::enter);
    EXPECT_EQ (f.ui.overlayCount(), 1);                          // Sending until the store is answered
    f.panel.tap (B::valueUp).wait (999);
    EXPECT_EQ (f.ui.overlayCount(), 1);
    // Throws away what was sent while waiting, so the next take() holds only what the last tick of
    // the 1000 sends.
    f.ui.midiOutput.take();
    f.panel.wait (1);                                            // no acknowledge ever came: sent anyway
    const auto sent = f.ui.midiOutput.take();
    ASSERT_FALSE (sent.empty());
    EXPECT_EQ (sent[5], 4);
    EXPECT_EQ (f.ui.overlayCount(), 1);                          // now the timed Sending
    // Ten bits a byte at 31250 bits a second, in ms. Multiplying first keeps the fraction until
    // the end: 415 bytes would give 4150000 / 31250 = 132.
    f.panel.wait (static_cast<int> (sent.size() * 10000 / 31250));
    EXPECT_EQ (f.ui.overlayCount(), 0);
}
