/*
 * Checks the queue that keeps key events back while a screen is busy: hold() collects them, take()
 * hands them over in order and empties the queue. The two EarlierPresses choices differ in what
 * happens to a release whose press came before the hold. The tests cover order and filtering, a
 * flood of events, and reuse after take().
 */
#include "ui/modes/HeldBackKeys.h"

#include <gtest/gtest.h>

#include <vector>

using namespace zarquin::ui;

namespace
{
    // An event is the button code in the low byte with bit 8 set for a press: press (3) is 0x103
    // and release (3) is 0x003. The expected lists use the same form that take() returns.
    constexpr uint16_t press (uint8_t b) { return static_cast<uint16_t> (b | 0x100); }
    constexpr uint16_t release (uint8_t b) { return b; }

    using Earlier = HeldBackKeys::EarlierPresses;
}

TEST (HeldBackKeys, KeepsEventsInOrderAndTreatsAnEarlierPressAsTheScreenChooses)
{
    struct Case
    {
        const char* what;
        Earlier earlier;
        std::vector<uint16_t> arriving;
        std::vector<uint16_t> replayed;
    };

    // Key 4 was pressed before the hold began; only its release arrives.
    const Case cases[] = {
        { "whole presses, releases dropped", Earlier::releasesDropped,
          { press (1), press (2), release (1), release (4), release (2) },
          { press (1), press (2), release (1), release (2) } },
        { "whole presses, releases kept", Earlier::releasesKept,
          { press (1), press (2), release (1), release (4), release (2) },
          { press (1), press (2), release (1), release (4), release (2) } },
        { "codes past the panel's are dropped", Earlier::releasesKept,
          { press (40), release (40), press (31), release (31) },
          { press (31), release (31) } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        HeldBackKeys keys (c.earlier);
        // Splits each event back into the code and the pressed flag that hold() expects.
        for (const auto e : c.arriving)
            keys.hold (static_cast<uint8_t> (e & 0xFF), (e & 0x100) != 0);
        EXPECT_EQ (keys.take(), c.replayed);
        EXPECT_TRUE (keys.empty());
    }
}

TEST (HeldBackKeys, AFloodStaysBoundedAndNeverLeavesAKeptPressUnreleased)
{
    for (const auto earlier : { Earlier::releasesDropped, Earlier::releasesKept })
    {
        HeldBackKeys keys (earlier);
        // Presses of key 3 each followed by its release, with stray releases of key 5 between.
        for (int i = 0; i < 10000; ++i)
        {
            keys.hold (3, true);
            keys.hold (5, false);
            keys.hold (3, false);
        }
        const auto events = keys.take();
        // The bound is not limit alone: up to buttonCodes events more may be kept.
        ASSERT_LE (events.size(), HeldBackKeys::limit + HeldBackKeys::buttonCodes);

        // down is the running count of presses not yet released. It may not fall below zero at any
        // event and must end at zero. Key 5 is left out because its releases have no press at all.
        int down = 0, presses = 0;
        for (const auto e : events)
        {
            if ((e & 0xFF) != 3)
                continue;
            const bool pressed = (e & 0x100) != 0;
            presses += pressed ? 1 : 0;
            down += pressed ? 1 : -1;
            ASSERT_GE (down, 0) << "a release of key 3 without its press";
        }
        EXPECT_EQ (down, 0) << "a kept press of key 3 without its release";
        // Without this, a queue that dropped the whole flood would pass the balance checks.
        EXPECT_GT (presses, 0);
    }
}

TEST (HeldBackKeys, TakingStartsAfresh)
{
    HeldBackKeys keys (Earlier::releasesDropped);
    keys.hold (2, true);
    EXPECT_EQ (keys.take(), (std::vector<uint16_t> { press (2) }));

    // The press was replayed; its release now belongs to a press before this hold.
    keys.hold (2, false);
    EXPECT_TRUE (keys.empty());
}
