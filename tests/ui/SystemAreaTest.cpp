/*
 * Pins down how long the state in SystemArea lives and what clears it. One object serves a Ui
 * through its power-ons, so a reference taken once stays good. The start values are checked both
 * on a Ui's own area and on one made alone. The last test plants values in the same fields, powers
 * on from a saved state, and expects the MIDI sending state, the held notes and the awaited reply
 * to be gone while the other fields keep what was planted.
 */
#include "ui/SystemArea.h"
#include "ui/Ui.h"
#include "support/SystemRomFixture.h"
#include "support/UiOnRom.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

using namespace zarquin;
using namespace zarquin::ui;

namespace
{
    using Bytes = std::vector<uint8_t>;
    using AreaFixture = test::UiOnRom<test::SystemRomFixture>;

    // -1 lies outside the MIDI data range 0..127, so it cannot be confused with a value that was
    // sent. A single other cell in either cache makes this false.
    bool everyCacheUnsent (const SystemArea& area)
    {
        const auto unsent = [] (int16_t v) { return v == -1; };
        return std::all_of (area.controllerCache.begin(), area.controllerCache.end(),
                            [&] (const auto& channel) { return std::all_of (channel.begin(), channel.end(), unsent); })
            && std::all_of (area.programCache.begin(), area.programCache.end(), unsent);
    }
}

TEST (SystemArea, IsOneObjectForTheUisLife)
{
    AreaFixture f;
    auto* const first = &f.ui.systemArea();
    EXPECT_EQ (&f.ui.systemArea(), first);

    // Neither a power-on nor a restart from the memory makes a new one.
    f.panel.powerOn();
    EXPECT_EQ (&f.ui.systemArea(), first);
    f.panel.powerOn (f.ui.saveState());
    EXPECT_EQ (&f.ui.systemArea(), first);
}

TEST (SystemArea, StartsWithNothingSentHeldOrAwaited)
{
    // A Ui's area before anything ran, and one made on its own, start alike.
    AreaFixture f;
    const SystemArea alone;
    for (const SystemArea* area : { static_cast<const SystemArea*> (&f.ui.systemArea()), &alone })
    {
        EXPECT_EQ (area->runningStatus, 0);
        EXPECT_TRUE (everyCacheUnsent (*area));
        EXPECT_TRUE (area->heldNotes.empty());
        EXPECT_EQ (area->lastSystemRelease, -100000);
        EXPECT_EQ (area->presetOffset, 0);
        EXPECT_EQ (area->presetData, (std::array<uint8_t, presetEntrySize> {}));
        EXPECT_FALSE (area->awaitedReply);
        EXPECT_EQ (area->replyCountdown, 0);
        EXPECT_EQ (area->lastAcknowledge, -1);
        EXPECT_FALSE (area->remoteRequest);
    }
}

TEST (SystemArea, EveryPowerOnForgetsTheMidiAndTheAwaitedAcknowledge)
{
    AreaFixture f;
    f.panel.powerOn();

    auto& area = f.ui.systemArea();
    int replies = 0;
    area.runningStatus = 0xB3;
    area.controllerCache[3][7] = 90;
    area.programCache[3] = 5;
    area.heldNotes.emplace_back (uint8_t { 0 }, uint8_t { 60 });
    area.lastSystemRelease = 1234;
    area.presetOffset = 30;
    area.presetData[0] = 9;
    area.awaitedReply = [&replies] (Ui&, bool) { ++replies; };
    area.replyCountdown = 500;
    area.lastAcknowledge = 1;
    area.remoteRequest = true;

    f.ui.powerOn (f.ui.saveState());

    EXPECT_EQ (area.runningStatus, 0);
    EXPECT_TRUE (everyCacheUnsent (area));
    EXPECT_TRUE (area.heldNotes.empty());
    EXPECT_FALSE (area.awaitedReply);
    EXPECT_EQ (area.replyCountdown, 0);
    EXPECT_EQ (area.lastAcknowledge, -1);

    // With the running status and the caches forgotten, the same controller goes out whole again.
    f.ui.midiOutput.take();
    // The arguments equal the cell planted in controllerCache[3][7]. A surviving cache would hold
    // the message back, and a surviving running status of 0xB3 would shorten it to 7, 90.
    f.ui.midiOutput.sendControllerIfChanged (3, 7, 90);
    EXPECT_EQ (f.ui.midiOutput.take(), (Bytes { 0xB3, 7, 90 }));

    // Twice the planted countdown of 500, so a reply that had survived would have run out of time
    // within this wait.
    f.panel.wait (1000);
    EXPECT_EQ (replies, 0);    // dropped, never answered

    // What a power-on does not touch.
    EXPECT_EQ (area.lastSystemRelease, 1234);
    EXPECT_EQ (area.presetOffset, 30);
    EXPECT_EQ (area.presetData[0], 9);
    EXPECT_TRUE (area.remoteRequest);
}
