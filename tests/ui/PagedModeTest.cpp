#include "ui/modes/PagedMode.h"
#include "ui/Ui.h"
#include "support/PageRomFixture.h"
#include "support/UiOnRom.h"

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <vector>

using namespace zarquin;
using namespace zarquin::ui;

namespace
{
    using B = PanelButton;
    using test::PageRomFixture;

    // Table 10: page 200 "AAA=n SK=n" / "BB=nn" (SK is passed over by the
    // cursor), page 204 "CC=nnn", page 208 the text "TXT" and a nested record
    // 212 with "DD=nn" and "EE=+n" on row 1.
    constexpr int testTable = 10;
    constexpr uint32_t entryA = 0xC07800, entrySkip = 0xC07808, entryB = 0xC07810, entryC = 0xC07818,
                       entryD = 0xC07820, entryE = 0xC07828;

    struct PagedRom : PageRomFixture
    {
        PagedRom()
        {
            writeNamedDescriptor (entryA, 1, 0, 0, 9, 0, 0xC09430, "AAA");
            writeNamedDescriptor (entrySkip, 2, 0, 0, 9, 6, 0xC09434, "SK", 0x40);
            writeNamedDescriptor (entryB, 3, 0, 0, 99, 16, 0xC09438, "BB");
            writeNamedDescriptor (entryC, 4, 0, 0, 200, 0, 0xC0943C, "CC");
            writeNamedDescriptor (entryD, 5, 0, 10, 20, 16, 0xC09440, "DD");
            writeNamedDescriptor (entryE, 6, 1, -5, 5, 24, 0xC09444, "EE");
            writeRomText (0xC09448, "TXT");

            writePageRecord (4 * testTable, 0xC0A100, 0, 3);
            writeItems (0xC0A100, { pageItem (200), pageItem (204), pageItem (208) });
            writePageRecord (200, 0xC0A110, 0, 3);
            writeItems (0xC0A110, { addressItem (entryA), addressItem (entrySkip), addressItem (entryB) });
            writePageRecord (204, entryC, 0, 1);
            writePageRecord (208, 0xC0A120, 0, 2);
            writeItems (0xC0A120, { addressItem (0xC09448), pageItem (212) });
            writePageRecord (212, 0xC0A124, 0, 2);
            writeItems (0xC0A124, { addressItem (entryD), addressItem (entryE) });
        }
    };

    /** A paged mode whose entry bytes are data[id]. */
    class TestPages : public PagedMode
    {
    public:
        TestPages (int tableId, std::array<uint8_t, 16>& bytes) : table (tableId), data (bytes) {}

        void enter (Ui& ui) override
        {
            ui.drawnPage = -1;
            drawPage (ui);
        }

        int pageTableId (Ui&) override { return table; }

        uint8_t* dataPointer (Ui&, const ParameterDescriptor& entry) override
        {
            return entry.id >= 0 && entry.id < 16 ? &data[static_cast<std::size_t> (entry.id)] : nullptr;
        }

        int table;
        std::array<uint8_t, 16>& data;
    };

    struct PageData
    {
        std::array<uint8_t, 16> data {};
    };

    /** TestPages on a table as the only top-level mode (slot 0), past the power-on screens. */
    struct PagedFixture : PageData, test::UiOnRom<PagedRom>
    {
        explicit PagedFixture (int table = testTable) : UiOnRom (pages (table, data)) { prepare(); }
        PagedFixture (int table, std::vector<uint8_t> otherImage) : UiOnRom (std::move (otherImage), pages (table, data)) { prepare(); }

        static ModeFactory pages (int table, std::array<uint8_t, 16>& bytes)
        {
            return [table, &bytes] (int i) -> std::unique_ptr<Mode>
            {
                return i == TopLevelMode::selectSound ? std::make_unique<TestPages> (table, bytes) : nullptr;
            };
        }

        void prepare()
        {
            data = { 0, 3, 4, 50, 7, 15, static_cast<uint8_t> (-2) };
            ui.powerOn ({});
            ui.tick (test::PanelScript::startUpTicks);  // past the power-on screens, as the unit thread does
        }
    };
}

TEST (PagedMode, DrawsThePageWithTheSelectedValueBlinking)
{
    PagedFixture f;
    EXPECT_EQ (f.panel.row (0), "AAA=3 SK=4      ");
    EXPECT_EQ (f.panel.row (1), "BB=50           ");
    EXPECT_EQ (f.panel.blinkRow (0), "0000100000000000");
    EXPECT_EQ (f.panel.blinkRow (1), "0000000000000000");
    EXPECT_EQ (f.ui.drawnPage, 200);
}

TEST (PagedMode, CursorWalksEntriesAcrossPagesAndWraps)
{
    PagedFixture f;

    // Right: SK is passed over, B on the same page takes the blink.
    f.panel.tap (B::cursorRight);
    EXPECT_EQ (f.panel.blinkRow (0), "0000000000000000");
    EXPECT_EQ (f.panel.blinkRow (1), "0001100000000000");
    EXPECT_EQ (f.ui.memory.entryPositions[200], 2);

    // Past the last entry of the page: the next page's first entry.
    f.panel.tap (B::cursorRight);
    EXPECT_EQ (f.panel.row (0), "CC=007          ");
    EXPECT_EQ (f.panel.blinkRow (0), "0001110000000000");

    // A page of a text and a nested record: its entries count as the page's.
    f.panel.tap (B::cursorRight);
    EXPECT_EQ (f.panel.row (0), "TXT             ");
    EXPECT_EQ (f.panel.row (1), "DD=15   EE=-2   ");
    EXPECT_EQ (f.panel.blinkRow (1), "0001100000000000");
    f.panel.tap (B::cursorRight);
    EXPECT_EQ (f.panel.blinkRow (1), "0000000000011000");

    // Past the last entry of the last page: the first entry of the first page.
    f.panel.tap (B::cursorRight);
    EXPECT_EQ (f.panel.row (0), "AAA=3 SK=4      ");
    EXPECT_EQ (f.panel.blinkRow (0), "0000100000000000");

    // Left from the first entry: the last entry of the previous (last) page.
    f.panel.tap (B::cursorLeft);
    EXPECT_EQ (f.panel.row (1), "DD=15   EE=-2   ");
    EXPECT_EQ (f.panel.blinkRow (1), "0000000000011000");
    EXPECT_EQ (f.ui.memory.pagePositions[testTable], 2);
}

TEST (PagedMode, ValueKeysStepSetDefaultsAndJumpToLimits)
{
    PagedFixture f;

    f.panel.tap (B::valueUp);
    EXPECT_EQ (f.data[1], 4);
    EXPECT_EQ (f.panel.row (0), "AAA=4 SK=4      ");
    EXPECT_EQ (f.panel.blinkRow (0), "0000100000000000");

    f.panel.tap (B::valueDown).tap (B::valueDown);
    EXPECT_EQ (f.data[1], 2);

    // Both value keys: the middle, 0 + (9 - 0 + 1) / 2.
    f.panel.press (B::valueUp).press (B::valueDown).release (B::valueDown).release (B::valueUp);
    EXPECT_EQ (f.data[1], 5);

    f.panel.press (B::valueUp).tap (B::cursorRight).release (B::valueUp);
    EXPECT_EQ (f.data[1], 9);
    EXPECT_EQ (f.panel.row (0), "AAA=9 SK=4      ");

    // At the limit a further step draws nothing.
    f.panel.tap (B::valueUp);
    EXPECT_EQ (f.data[1], 9);
    EXPECT_EQ (f.ui.display.traffic, 0);

    f.panel.press (B::valueDown).tap (B::cursorLeft).release (B::valueDown);
    EXPECT_EQ (f.data[1], 0);
    EXPECT_EQ (f.ui.memory.entryPositions[200], 0);   // the limit jumps do not move the cursor
}

TEST (PagedMode, HeldValueKeyRepeatsAfterTheDisplayTime)
{
    PagedFixture f;

    // The step writes 9 display bytes (cursor 4, blink 1, erase 2, digit 1,
    // blink off 1): at most 32, so the first repeat comes 400 + 4 ticks later.
    f.panel.press (B::valueUp);
    EXPECT_EQ (f.data[1], 4);
    f.panel.wait (403);
    EXPECT_EQ (f.data[1], 4);
    f.panel.wait (1);
    EXPECT_EQ (f.data[1], 5);
    f.panel.release (B::valueUp).wait (2000);
    EXPECT_EQ (f.data[1], 5);
}

TEST (PagedMode, PageKeyStepsPagesCyclicallyAndParksOtherKeysWhileAValueKeyIsHeld)
{
    PagedFixture f;
    f.panel.tap (B::page);
    EXPECT_EQ (f.panel.row (0), "CC=007          ");
    f.panel.tap (B::page).tap (B::page);
    EXPECT_EQ (f.panel.row (0), "AAA=3 SK=4      ");

    // ENTER and PAGE are parked while a value key is held.
    f.panel.press (B::valueDown).tap (B::page).release (B::valueDown);
    EXPECT_EQ (f.ui.memory.pagePositions[testTable], 0);
}

TEST (PagedMode, RememberedPositionsThatNoLongerFitAreReset)
{
    PagedFixture f;

    f.ui.memory.pagePositions[testTable] = 7;
    f.ui.memory.entryPositions[200] = 1;    // the entry the cursor passes over
    f.ui.refreshMode();
    EXPECT_EQ (f.panel.row (0), "AAA=3 SK=4      ");
    EXPECT_EQ (f.ui.memory.pagePositions[testTable], 0);
    EXPECT_EQ (f.ui.memory.entryPositions[200], 0);
    EXPECT_EQ (f.panel.blinkRow (0), "0000100000000000");
}

TEST (PagedMode, EmptyOrOutOfRangeTablesDrawAClearedLcdAndIgnoreKeys)
{
    for (const int table : { 0, -1, 5000 })
    {
        SCOPED_TRACE (table);
        PagedFixture f (table);
        f.ui.display.text.fill ('X');
        f.ui.refreshMode();
        EXPECT_EQ (f.panel.row (0), std::string (16, ' '));
        EXPECT_EQ (f.panel.row (1), std::string (16, ' '));
        f.panel.tap (B::valueUp).tap (B::cursorRight).tap (B::cursorLeft).tap (B::page).tap (B::enter);
        EXPECT_EQ (f.panel.row (0), std::string (16, ' '));
        EXPECT_EQ (f.data[1], 3);
    }
}

TEST (PagedMode, HostilePageRecordsStayBounded)
{
    // Table 20: 255 pages, each a record naming itself 255 times.
    PagedRom hostile;
    hostile.writePageRecord (4 * 20, 0xC0A200, 0, 255);
    for (uint32_t i = 0; i < 255; ++i)
        hostile.rom.write16 (0xC0A200 + 2 * i, PageRomFixture::pageItem (240));
    hostile.writePageRecord (240, 0xC0A200, 0, 255);
    {
        PagedFixture f (20, hostile.rom.image());
        EXPECT_TRUE (PagedMode::flattenPage (f.ui.romParameters.rom(), 240).empty());
        f.panel.tap (B::cursorRight).tap (B::cursorLeft).tap (B::valueUp).tap (B::page);
        EXPECT_EQ (f.panel.row (0), std::string (16, ' '));
    }

    // An image that ends after table 10's record: the page records lie past its end and read as
    // zero, so every page is one ROM text and has no entries.
    auto shortImage = PagedRom().rom.image();
    shortImage.resize (pageRecordsAddress - romBaseAddress + 4 * testTable + 4);
    {
        PagedFixture f (testTable, shortImage);
        f.panel.tap (B::cursorRight).tap (B::valueUp).tap (B::page).tap (B::enter);
        EXPECT_EQ (f.data[1], 3);
        auto* mode = dynamic_cast<PagedMode*> (f.ui.topLevelMode (TopLevelMode::selectSound));
        ASSERT_NE (mode, nullptr);
        EXPECT_FALSE (mode->currentEntry (f.ui).has_value());
    }
}
