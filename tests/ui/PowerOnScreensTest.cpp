#include "ui/Ui.h"
#include "support/ExchangeRomFixture.h"
#include "support/StateBlobRanges.h"
#include "support/UiOnRom.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

using namespace zarquin;
using namespace zarquin::ui;

namespace
{
    using Rom = test::ExchangeRomFixture;
    using B = PanelButton;

    const std::string blankRow (16, ' ');
    const std::string selectSoundRow = "RAM  00 Trk1 ON ";

    std::string typedGreeting (std::size_t characters)
    {
        auto row = std::string (Rom::greeting.substr (0, characters));
        row.resize (16, ' ');
        return row;
    }

    /** A factory-state blob that loads, so the short timing applies. */
    std::vector<uint8_t> goodBlob()
    {
        static const Rom rom;
        Ui source (rom.rom.image());
        return source.memory.saveState();
    }

    /** The fixture's image with a few bytes replaced, for greetings and orders the shared fixture does not hold. */
    struct PatchedRom
    {
        void patch (uint32_t unitAddress, std::vector<uint8_t> bytes)
        {
            std::copy (bytes.begin(), bytes.end(), image.begin() + (unitAddress - romBaseAddress));
        }

        Rom rom;
        std::vector<uint8_t> image = rom.rom.image();
    };

    /** A 32-character greeting made of two inserted ROM texts. */
    void writeLongGreeting (PatchedRom& r)
    {
        r.patch (0xC05524, { 0x9E, 0x00, 0x9E, 0x01, 0x9F });
        r.patch (0xC05102, { 0xA0, 0x00, 0xA0, 0x20 });
        r.patch (0xC0A000, { 'F', 'I', 'R', 'S', 'T', ' ', 'R', 'O', 'W', ' ', 'T', 'E', 'X', 'T', ' ', '1', 0x9F });
        r.patch (0xC0A020, { 'S', 'E', 'C', 'O', 'N', 'D', ' ', 'R', 'O', 'W', ' ', 'T', 'X', 'T', ' ', '2', 0x9F });
    }
}

TEST (PowerOnScreens, TypesTheGreetingAnimatesAndEntersSoundSelection)
{
    // Characters 0..3 at T0..T3, then every 50 ticks from T4 + 50; the 16th (index 15) at T4 + 600.
    // The animation starts 55 ticks after it, 64 steps 32 ticks apart, and mode 0 follows 1392 ticks after the last.
    struct Case { const char* what; bool loaded; int first, fourth, fifth, last, firstStep, lastStep, modeZero; };
    const Case cases[] = {
        { "memory loaded", true, 538, 955, 1055, 1605, 1660, 3676, 5068 },
        { "memory reset", false, 809, 2392, 2517, 3067, 3122, 5138, 6530 },
    };
    for (const auto& c : cases)
    {
        test::UiOnRom<Rom> unit;
        auto& ui = unit.ui;
        auto& panel = unit.panel;
        const auto blob = goodBlob();
        ui.powerOn (c.loaded ? std::span<const uint8_t> (blob) : std::span<const uint8_t>());
        EXPECT_TRUE (ui.startingUp) << c.what;

        auto waitUntil = [&, now = 0] (int tick) mutable { panel.wait (tick - now); now = tick; };
        waitUntil (c.first - 1);
        EXPECT_EQ (panel.row (0), blankRow) << c.what;
        waitUntil (c.first);
        EXPECT_EQ (panel.row (0), typedGreeting (1)) << c.what;
        waitUntil (c.fourth - 1);
        EXPECT_EQ (panel.row (0), typedGreeting (3)) << c.what;
        waitUntil (c.fourth);
        EXPECT_EQ (panel.row (0), typedGreeting (4)) << c.what;
        waitUntil (c.fifth - 1);
        EXPECT_EQ (panel.row (0), typedGreeting (4)) << c.what;
        waitUntil (c.fifth);
        EXPECT_EQ (panel.row (0), typedGreeting (5)) << c.what;
        waitUntil (c.last - 1);
        EXPECT_EQ (panel.row (0), typedGreeting (15)) << c.what;
        waitUntil (c.last);
        EXPECT_EQ (panel.row (0), typedGreeting (16)) << c.what;

        // Column order 0, 5, 10, 15, 4, 9, 14, 3, ...: the first step lights order[2] = 10 with stage
        // character 0 and blanks order[13]; step 6 has lit 10, 15, 4, 9, 14, 3 and blanked 10 again.
        waitUntil (c.firstStep - 1);
        EXPECT_EQ (panel.row (1), blankRow) << c.what;
        waitUntil (c.firstStep);
        EXPECT_EQ (panel.row (1), "          .     ") << c.what;
        waitUntil (c.firstStep + 5 * 32);
        EXPECT_EQ (panel.row (1), "   ..    .    ..") << c.what;

        waitUntil (c.lastStep - 1);
        EXPECT_NE (panel.row (1), Rom::finalCharacters) << c.what;
        waitUntil (c.lastStep);
        EXPECT_EQ (panel.row (1), Rom::finalCharacters) << c.what;
        EXPECT_EQ (panel.row (0), typedGreeting (16)) << c.what;

        waitUntil (c.modeZero - 1);
        EXPECT_EQ (ui.overlayCount(), 1) << c.what;
        EXPECT_TRUE (ui.startingUp) << c.what;
        waitUntil (c.modeZero);
        EXPECT_EQ (ui.overlayCount(), 0) << c.what;
        EXPECT_FALSE (ui.startingUp) << c.what;
        EXPECT_EQ (ui.currentMode, TopLevelMode::selectSound) << c.what;
        EXPECT_EQ (panel.row (0), selectSoundRow) << c.what;
        EXPECT_EQ (panel.leds(), "0100") << c.what;
    }
}

TEST (PowerOnScreens, TheFirstSevenThousandTicksEndWhereTheTimingSays)
{
    // 16 characters: the last at 1605 (loaded) or 3067 (reset), mode 0 at 5068 or 6530.
    // 32 characters: the last at 1005 + 50 x 28 = 2405 or 2467 + 1400 = 3867, mode 0 at 5868 or 7330.
    struct Case { const char* what; bool loaded, longGreeting; const char* row0; const char* row1; };
    const Case cases[] = {
        { "loaded, 16 characters", true, false, "RAM  00 Trk1 ON ", nullptr },
        { "reset, 16 characters", false, false, "RAM  00 Trk1 ON ", nullptr },
        { "loaded, 32 characters", true, true, "RAM  00 Trk1 ON ", nullptr },
        { "reset, 32 characters", false, true, "FIRST ROW TEXT 1", "0123456789ABCDEF" },
    };
    for (const auto& c : cases)
    {
        PatchedRom rom;
        if (c.longGreeting)
            writeLongGreeting (rom);
        test::UiOnRom<Rom> unit (rom.image);
        auto& ui = unit.ui;
        auto& panel = unit.panel;
        const auto blob = goodBlob();
        panel.powerOn (c.loaded ? std::span<const uint8_t> (blob) : std::span<const uint8_t>());

        EXPECT_EQ (panel.row (0), c.row0) << c.what;
        if (c.row1 != nullptr)
        {
            EXPECT_EQ (panel.row (1), c.row1) << c.what;
            EXPECT_EQ (ui.overlayCount(), 1) << c.what;
            panel.wait (329);
            EXPECT_EQ (ui.overlayCount(), 1) << c.what;
            panel.wait (1);
        }
        EXPECT_EQ (ui.overlayCount(), 0) << c.what;
        EXPECT_EQ (ui.currentMode, TopLevelMode::selectSound) << c.what;
    }
}

TEST (PowerOnScreens, KeysDuringTheSequenceActFiftyTicksAfterItEnds)
{
    test::UiOnRom<Rom> unit;
    auto& ui = unit.ui;
    auto& panel = unit.panel;
    const auto blob = goodBlob();
    ui.powerOn (blob);

    panel.wait (537).tap (B::trackDown);                // before T0 = 538: lost
    panel.wait (1).tap (B::trackUp).tap (B::trackUp);   // held back
    EXPECT_EQ (panel.row (0), typedGreeting (1));        // nothing acted on them
    EXPECT_EQ (ui.memory.currentTrack, 1);

    panel.wait (5068 - 538);
    EXPECT_EQ (ui.currentMode, TopLevelMode::selectSound);
    EXPECT_EQ (ui.overlayCount(), 0);
    panel.wait (49);
    EXPECT_EQ (ui.memory.currentTrack, 1);
    panel.wait (1);
    EXPECT_EQ (ui.memory.currentTrack, 3);              // the lost trackDown would have made it 2
    EXPECT_EQ (panel.row (0), "RAM  02 Trk3 ON ");
}

TEST (PowerOnScreens, KeysHeldBackPastTheCapNeverLeaveAKeyHeld)
{
    test::UiOnRom<Rom> unit;
    auto& ui = unit.ui;
    auto& panel = unit.panel;
    ui.powerOn (goodBlob());
    const auto blobBefore = ui.memory.saveState();

    // 300 events after T0: PAGE held over 149 taps of value up. Held back are the first 256
    // (PAGE's press and value up's presses up to its 128th) with the 128th's release, and PAGE's
    // release; the presses beyond are dropped with their releases.
    panel.wait (538).press (B::page);
    for (int i = 0; i < 149; ++i)
        panel.tap (B::valueUp);
    panel.release (B::page);

    panel.wait (7000);
    for (int code = 0; code < 20; ++code)
        EXPECT_FALSE (ui.isHeld (static_cast<uint8_t> (code))) << code;

    // PAGE took sound 0 to ROM bank 1; 99 steps reach 99 there, the 100th wraps to RAM sound 0,
    // 28 more give 28. Nothing steps on its own afterwards.
    EXPECT_EQ (panel.row (0), "RAM  28 Trk1 ON ");
    panel.wait (5000);
    EXPECT_EQ (panel.row (0), "RAM  28 Trk1 ON ");
    EXPECT_EQ (test::changedRanges (blobBefore, ui.memory.saveState()),
               (std::set<std::string> { "tracks[1].blockA", "tracks[1].blockB", "presetEdited", "effectProgram",
                                        "effectParams" }));
}

TEST (PowerOnScreens, ResetsEffectAndNoteActivityAndIgnoresNotesUntilTheEnd)
{
    test::UiOnRom<Rom> unit;
    auto& ui = unit.ui;
    auto& panel = unit.panel;
    panel.powerOn();
    panel.midiIn ({ 0x90, 60, 100 });
    ASSERT_EQ (ui.memory.noteActivity[0], 1);

    ui.powerOn ({});
    EXPECT_EQ (ui.memory.noteActivity[0], 0);
    EXPECT_EQ (ui.memory.effectProgram, 0);             // the default effect of program 0 while the memory was reset
    const auto program0 = Rom::defaultEffectParameters (0);
    EXPECT_TRUE (std::equal (program0.begin(), program0.end(), ui.memory.effectParams.begin()));

    panel.wait (1000).midiIn ({ 0x90, 62, 100 });
    EXPECT_EQ (ui.memory.noteActivity[0], 0);

    panel.wait (5530);
    ASSERT_EQ (ui.overlayCount(), 0);
    // Track 1 plays RAM sound 0, the copy of ROM bank 1 sound 0 whose flags byte is 0xE1.
    EXPECT_EQ (ui.memory.effectProgram, 1);
    panel.midiIn ({ 0x90, 62, 100 });
    EXPECT_EQ (ui.memory.noteActivity[0], 1);
}

TEST (PowerOnScreens, OddGreetingsAndColumnOrdersStayBounded)
{
    {
        // An empty greeting starts the animation on the first tick: step 64 at 1 + 63 x 32, mode 0 1392 later.
        PatchedRom rom;
        rom.patch (0xC05524, { 0x9F });
        test::UiOnRom<Rom> unit (rom.image);
        auto& ui = unit.ui;
        auto& panel = unit.panel;
        ui.powerOn ({});
        panel.wait (1);
        EXPECT_EQ (panel.row (0), blankRow);
        EXPECT_EQ (panel.row (1), "          .     ");
        panel.wait (2016);
        EXPECT_EQ (panel.row (1), Rom::finalCharacters);
        panel.wait (1391);
        EXPECT_EQ (ui.overlayCount(), 1);
        panel.wait (1);
        EXPECT_EQ (ui.overlayCount(), 0);
    }
    {
        // Every entry names column 5: it runs through the stages, then is taken again once all 16 tries
        // pass over it; no other column is ever drawn.
        PatchedRom rom;
        rom.patch (0xC05524, { 0x9F });
        rom.patch (0xC0AD9E, std::vector<uint8_t> (16, 0xF5));
        test::UiOnRom<Rom> unit (rom.image);
        auto& ui = unit.ui;
        auto& panel = unit.panel;
        ui.powerOn ({});
        panel.wait (1);
        EXPECT_EQ (panel.row (1), "     .          ");
        panel.wait (32);
        EXPECT_EQ (panel.row (1), "     o          ");
        panel.wait (2 * 32);
        EXPECT_EQ (panel.row (1), "     5          ");
        panel.wait (60 * 32);
        EXPECT_EQ (panel.row (1), "     5          ");
        panel.wait (1392);
        EXPECT_EQ (ui.overlayCount(), 0);
    }
    {
        // An image that ends before the greeting gives 64 NUL characters; the last is typed at
        // 2467 + 50 x 60 and the sequence still ends, 3463 ticks later.
        const std::vector<uint8_t> tiny (0x100, 0x9F);
        test::UiOnRom<Rom> unit (tiny);
        auto& ui = unit.ui;
        auto& panel = unit.panel;
        ui.powerOn ({});
        panel.wait (5467 + 3462);
        EXPECT_EQ (ui.overlayCount(), 1);
        panel.wait (1);
        EXPECT_EQ (ui.overlayCount(), 0);
        EXPECT_FALSE (ui.startingUp);
    }
}

TEST (PowerOnScreens, AnInterruptedSequenceStillEndsTheStartUp)
{
    test::UiOnRom<Rom> unit;
    auto& ui = unit.ui;
    auto& panel = unit.panel;
    ui.powerOn ({});
    panel.wait (1000);

    // A second power-on replaces the running sequence; the new one starts from its own tick 0.
    ui.powerOn ({});
    panel.wait (1);
    EXPECT_TRUE (ui.startingUp);
    panel.wait (6528);
    EXPECT_EQ (ui.overlayCount(), 1);
    panel.wait (1);
    EXPECT_EQ (ui.overlayCount(), 0);

    // Program 122 forces preset mode in the middle of the sequence; notes count again afterwards.
    ui.powerOn ({});
    panel.wait (1000).midiIn ({ 0xC3, 122 });
    EXPECT_EQ (ui.currentMode, TopLevelMode::presetMode);
    EXPECT_FALSE (ui.startingUp);
    panel.midiIn ({ 0x93, 60, 100 });
    EXPECT_EQ (ui.memory.noteActivity[0], 1);
}
