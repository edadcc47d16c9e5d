#pragma once

#include "ui/Mode.h"
#include "ui/ParameterDescriptor.h"

#include "engine/RomReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zarquin::ui
{

class Display;

/** Unit address of the ROM page records (4 bytes each: item list, default position, item count). */
constexpr uint32_t pageRecordsAddress = 0xC1BFA4;

/** A 16-bit page item in pageItemFirst..pageItemLast names the page record at offset item - pageItemFirst. */
constexpr uint16_t pageItemFirst = 0xD926;
constexpr uint16_t pageItemLast = 0xDE01;

/** Number of page tables the record area holds (one record of 4 bytes each). */
constexpr int pageTableCount = (pageItemLast - pageItemFirst + 1) / 4;

/** Items whose unit address falls here are parameter descriptors; other items are ROM texts. */
constexpr uint32_t descriptorAreaFirst = 0xC06DFA;
constexpr uint32_t descriptorAreaLast = 0xC07C8F;

/** The text shown after the sub-page name while PAGE is held. */
constexpr uint32_t subPageListText = 0xC05948;

/** Page record offset of a 16-bit item, or -1 when the item names no record. */
constexpr int pageOffsetOfItem (uint32_t item) noexcept
{
    return item >= pageItemFirst && item <= pageItemLast ? static_cast<int> (item - pageItemFirst) : -1;
}

/** Page table number of a 16-bit item, or -1 when the item names no record. */
constexpr int pageTableOfItem (uint32_t item) noexcept
{
    const int offset = pageOffsetOfItem (item);
    return offset < 0 ? -1 : offset / 4;
}

/** One item of a page: a parameter entry, a nested page record or a ROM text. */
struct PageItem
{
    enum Kind : uint8_t { entry = 0, nested = 1, text = 2 };

    Kind kind = text;
    uint32_t address = 0;       ///< unit address of the descriptor or text (kinds 0 and 2)
    int nestedOffset = -1;      ///< record offset of a nested record (kind 1)
};

/** A value change: a step by the delta, or with setDefault the default of the given kind (0 middle, 1 max, 2 min). */
struct ValueRequest
{
    bool setDefault = false;
    int kind = 0;
};

/**
    The common base of the ROM-described edit modes: keeps which page of a
    page table and which entry of a page are current (in the UnitMemory, so a
    mode reopens where it was left), draws a page, moves the cursor between
    entries and pages, changes values with the value keys (auto-repeat, both
    keys for the default, value key plus cursor key for the limits) and
    offers a second level of sub-pages. A subclass names its page table and
    where each entry's byte lives, and hooks in where it differs.

    Page records come straight from the ROM image, so every walk over them is
    bounded: a table or page holds at most 255 items, nesting stops at a fixed
    depth, and expanding a page reads at most maxItemsRead items and keeps at
    most maxPageItems.
*/
class PagedMode : public Mode
{
public:
    /** The most items one page expands to, nested records included. */
    static constexpr int maxPageItems = 255;

    /** The most items read while expanding one page, nested records included. */
    static constexpr int maxItemsRead = 1024;

    /** Nested records deeper than this are not expanded. */
    static constexpr int maxNesting = 8;

    void reselect (Ui& ui) override { stepPage (ui, 1); }
    bool button (Ui& ui, uint8_t button, bool pressed) override;
    void refresh (Ui& ui) override;
    void memoryChanged (Ui& ui) override;
    bool parksButton (Ui& ui, uint8_t button) override;

    /** Draws the current page; a page other than the one drawn last clears the LCD first. */
    virtual void drawPage (Ui& ui);

    /** The ROM page table this mode shows; a number outside 0..pageTableCount-1 is an empty table. */
    virtual int pageTableId (Ui& ui) = 0;

    /** The memory byte an entry edits, or nullptr when it has none. */
    virtual uint8_t* dataPointer (Ui& ui, const ParameterDescriptor& entry) = 0;

    /** Draws an entry's value itself and returns true, or false for the generic text. */
    virtual bool entryText (Ui&, const ParameterDescriptor&, bool /*selected*/) { return false; }

    /** Makes a change itself and returns true, or false for the generic change. */
    virtual bool changeEntry (Ui&, const ParameterDescriptor&, int /*delta*/, ValueRequest) { return false; }

    /** Whether the cursor may stop on an entry. */
    virtual bool isEntryEnabled (Ui&, const ParameterDescriptor& entry) { return ! entry.cursorSkip; }

    /** Called before a generic change; it may move the entry's storage. */
    virtual void willChange (Ui&, const ParameterDescriptor&) {}

    /** Called after a generic change altered the byte. */
    virtual void didChange (Ui&, const ParameterDescriptor&) {}

    /** ENTER on the current entry (nullptr when the page has none). */
    virtual void enterOnEntry (Ui&, const ParameterDescriptor*) {}

    /** Sub-pages: 0 means the mode has none. */
    virtual int subPageCount (Ui&) { return 0; }
    virtual int currentSubPage (Ui&) { return 0; }
    virtual void setSubPage (Ui&, int) {}

    /** The name of a sub-page. */
    virtual std::string extraText (Ui&, int /*subPage*/) { return {}; }

    //==============================================================================
    /** The page index of this mode's table, reset to 0 (and stored so) when not below its page count. */
    int currentPageIndex (Ui& ui);
    void setPageIndex (Ui& ui, int index);

    /** The record offset of the current page, or -1 when there is none. */
    int currentPage (Ui& ui);

    /** The current entry of the current page (remembering the index chosen), if any is enabled. */
    std::optional<ParameterDescriptor> currentEntry (Ui& ui);

    void stepPage (Ui& ui, int delta);
    void moveCursor (Ui& ui, int delta);
    void changeValue (Ui& ui, int delta, ValueRequest request);

    /** Writes an entry's value text at the display cursor. */
    void drawValue (Ui& ui, const ParameterDescriptor& entry, bool selected);

    /** Redraws a changed value blinking at the saved cursor, or the whole page for a full-redraw entry. */
    void redrawValue (Ui& ui, const ParameterDescriptor& entry);

    /** Makes an entry of the page on screen the blinking one. */
    void selectEntryOnScreen (Ui& ui, const ParameterDescriptor& entry);

    /** Shows the current sub-page's name while PAGE is held. */
    void showSubPageList (Ui& ui);

    //==============================================================================
    /** The pages of table t in order (-1 for an item that names no page); empty for a table number out of range. */
    static std::vector<int> readPageList (const RomReader& rom, int table);

    /** The raw items of the page record at an offset (its own item when the count is 0 or 1). */
    static std::vector<PageItem> readPageItems (const RomReader& rom, int offset);

    /** The page's entries and texts in drawing order, nested records expanded (bounded). */
    static std::vector<PageItem> flattenPage (const RomReader& rom, int offset);

    /** The number of pages of table t (0 for a table number out of range). */
    static int tablePageCount (const RomReader& rom, int table);

    /** Stores a page index for table t, whatever table this mode shows; nothing for t out of range. */
    static void setTablePageIndex (Ui& ui, int table, int index);

    /** Writes an entry's name at its own cell, then the spaces and '=' its layout asks for. */
    static void writeEntryLabel (Display& display, const ParameterDescriptor& entry);

    /** The described entries of a page, nested records expanded. */
    std::vector<ParameterDescriptor> pageEntries (Ui& ui, int offset) const;

protected:
    bool pageListShown = false;   ///< the sub-page list is shown because PAGE is held
    bool valuesOnly = false;      ///< the next drawPage skips the final emphasis pass

private:
    int validTable (Ui& ui);
    static bool growPagePositions (Ui& ui, int table);
    int pageCount (Ui& ui);
    std::optional<ParameterDescriptor> drawItems (Ui& ui, int page, int selectedIndex);
};

} // namespace zarquin::ui
