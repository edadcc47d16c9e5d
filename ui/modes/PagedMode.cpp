/*
 * Draws and edits parameter pages laid out by ROM tables. A page table lists page records, a
 * record lists texts, entries and nested records, and flattening turns these into one sequence
 * that drawing and cursor movement share. The chosen page of a table and the chosen entry of a
 * page are kept in ui.memory, while derived modes supply the table number and the byte behind an
 * entry. ui.drawnPage tells whether the LCD can be overwritten in place, and savedCursors[0] marks
 * where the selected value starts.
 */
#include "ui/modes/PagedMode.h"

#include "ui/Ui.h"

#include <algorithm>

namespace zarquin::ui
{

namespace
{
    constexpr uint8_t blinkOffCommand = 0x91;

    // Entries of type 6 that stand alone; any other type 6 entry followed by a
    // descriptor of another type closes a note pair and is passed over leftwards.
    constexpr uint32_t drumNoteEntry = 0xC06E92;
    constexpr uint32_t singleNoteEntry = 0xC07948;
    constexpr uint8_t noteType = 6;

    // Ends the search in moveCursor when no page has an entry that can be selected; without it the
    // wrapping would go on forever.
    constexpr int maxCursorPasses = 64;

    constexpr uint32_t recordAddress (int offset) noexcept
    {
        return pageRecordsAddress + static_cast<uint32_t> (offset);
    }

    // The page record test comes first; what is neither a record nor inside the descriptor area is
    // taken as text.
    PageItem classifyItem (uint16_t item)
    {
        if (const int offset = pageOffsetOfItem (item); offset >= 0)
            return { PageItem::nested, 0, offset };

        const uint32_t address = romBaseAddress + item;
        if (address >= descriptorAreaFirst && address <= descriptorAreaLast)
            return { PageItem::entry, address, -1 };
        return { PageItem::text, address, -1 };
    }

    // budget counts every item read, nested ones included, so records that name
    // each other many times over cannot multiply the work.
    void flattenInto (const RomReader& rom, int offset, int depth, int& budget, std::vector<PageItem>& out)
    {
        for (const auto& item : PagedMode::readPageItems (rom, offset))
        {
            // Reaching a limit cuts the page short but keeps the items collected so far. The
            // budget is passed by reference, so the outer levels stop at their next item too.
            if (out.size() >= static_cast<std::size_t> (PagedMode::maxPageItems) || --budget < 0)
                return;
            if (item.kind == PageItem::nested)
            {
                // A record may name itself or an ancestor; the depth limit ends such a loop.
                if (depth < PagedMode::maxNesting)
                    flattenInto (rom, item.nestedOffset, depth + 1, budget, out);
            }
            else
            {
                out.push_back (item);
            }
        }
    }

    void blinkOff (Display& display)
    {
        const uint8_t command[] = { blinkOffCommand };
        display.write (command);
    }

    void writeString (Display& display, const std::string& text)
    {
        for (const auto c : text)
            display.putChar (static_cast<uint8_t> (c));
    }

    // Goes through write, the route blinkOff uses for its command byte, whereas writeString puts
    // each byte as a character.
    void writeStream (Display& display, const std::string& bytes)
    {
        display.write (std::span<const uint8_t> (reinterpret_cast<const uint8_t*> (bytes.data()), bytes.size()));
    }

    // The saved cell lets drawPage and redrawValue write the value again without redrawing its
    // label.
    void saveCursor (Display& display)
    {
        display.savedCursors[0] = display.cursor;
        display.addTraffic (2);
    }

    // The name and its layout characters, written at the entry's own cell.
    void writeEntryName (Display& display, const ParameterDescriptor& entry)
    {
        // The low five bits give a cell in 0..31; the upper three are for writeLayoutCharacters.
        display.setCursor (entry.layout & 0x1F);
        writeStream (display, entry.name);
    }

    // Bit 0x80 suppresses the equals sign, while 0x20 and 0x40 add a space before and after it. A
    // layout of 0x65 puts the name at cell 5 followed by " = "; 0xA5 follows it with a single
    // space.
    void writeLayoutCharacters (Display& display, const ParameterDescriptor& entry)
    {
        if ((entry.layout & 0x20) != 0)
            display.putChar (' ');
        if ((entry.layout & 0x80) == 0)
            display.putChar ('=');
        if ((entry.layout & 0x40) != 0)
            display.putChar (' ');
    }

    // The % operator keeps the sign of the dividend, so -1 % 5 is -1 and becomes 4 here. n must be
    // positive.
    int floorMod (int value, int n) noexcept
    {
        const int r = value % n;
        return r < 0 ? r + n : r;
    }

    bool isValueKey (uint8_t b) noexcept { return b == PanelButton::valueDown || b == PanelButton::valueUp; }
    bool isCursorKey (uint8_t b) noexcept { return b == PanelButton::cursorLeft || b == PanelButton::cursorRight; }
}

//==============================================================================
void PagedMode::writeEntryLabel (Display& display, const ParameterDescriptor& entry)
{
    writeEntryName (display, entry);
    writeLayoutCharacters (display, entry);
}

// A table's record is four bytes: the word locating its list, the initial page index and the page
// count. Table 144 has its record at offset 576. An invalid table yields an empty list, and a
// listed item that is no page record yields a negative offset.
std::vector<int> PagedMode::readPageList (const RomReader& rom, int table)
{
    std::vector<int> pages;
    if (table < 0 || table >= pageTableCount)
        return pages;

    const uint32_t record = recordAddress (4 * table);
    const uint32_t list = romBaseAddress + rom.wordAt (record);
    const int count = rom.byteAt (record + 3);
    pages.reserve (static_cast<std::size_t> (count));
    for (int i = 0; i < count; ++i)
        pages.push_back (pageOffsetOfItem (rom.wordAt (uint64_t { list } + 2 * static_cast<uint64_t> (i))));
    return pages;
}

std::vector<PageItem> PagedMode::readPageItems (const RomReader& rom, int offset)
{
    std::vector<PageItem> items;
    if (offset < 0 || offset > pageItemLast - pageItemFirst)
        return items;

    const uint32_t record = recordAddress (offset);
    const int count = rom.byteAt (record + 3);
    // With a count of 0 or 1 the record's word is the item itself; only from 2 up does it locate a
    // list.
    if (count <= 1)
    {
        items.push_back (classifyItem (rom.wordAt (record)));
        return items;
    }

    const uint32_t list = romBaseAddress + rom.wordAt (record);
    items.reserve (static_cast<std::size_t> (count));
    for (int i = 0; i < count; ++i)
        items.push_back (classifyItem (rom.wordAt (uint64_t { list } + 2 * static_cast<uint64_t> (i))));
    return items;
}

std::vector<PageItem> PagedMode::flattenPage (const RomReader& rom, int offset)
{
    std::vector<PageItem> items;
    int budget = maxItemsRead;
    flattenInto (rom, offset, 0, budget, items);
    return items;
}

// An entry's index in this result is the number kept in entryPositions. drawItems counts entries
// the same way, texts left out, and the two must stay in step.
std::vector<ParameterDescriptor> PagedMode::pageEntries (Ui& ui, int offset) const
{
    std::vector<ParameterDescriptor> entries;
    for (const auto& item : flattenPage (ui.romParameters.rom(), offset))
        if (item.kind == PageItem::entry)
            entries.push_back (ui.romParameters.describe (item.address));
    return entries;
}

//==============================================================================
bool PagedMode::growPagePositions (Ui& ui, int t)
{
    if (t < 0 || t >= pageTableCount)
        return false;

    auto& positions = ui.memory.pagePositions;
    // Fills the positions from the ROM's initial indices, for at least 32 tables at once; asking
    // for table 144 extends them to 145. Positions already present keep their value.
    const auto wanted = static_cast<std::size_t> (std::max (t + 1, 32));
    const auto& rom = ui.romParameters.rom();
    for (std::size_t i = positions.size(); i < wanted; ++i)
        positions.push_back (rom.byteAt (recordAddress (4 * static_cast<int> (i)) + 2));
    return true;
}

int PagedMode::tablePageCount (const RomReader& rom, int table)
{
    return table < 0 || table >= pageTableCount ? 0 : rom.byteAt (recordAddress (4 * table) + 3);
}

void PagedMode::setTablePageIndex (Ui& ui, int table, int index)
{
    // Positions are stored as bytes, hence the clamp to 0..255. An index past the table's last
    // page is accepted here and reset by currentPageIndex.
    if (growPagePositions (ui, table))
        ui.memory.pagePositions[static_cast<std::size_t> (table)] = static_cast<uint8_t> (std::clamp (index, 0, 255));
}

int PagedMode::validTable (Ui& ui)
{
    const int t = pageTableId (ui);
    // A result other than -1 also guarantees that pagePositions is long enough to be indexed with
    // it.
    return growPagePositions (ui, t) ? t : -1;
}

int PagedMode::pageCount (Ui& ui)
{
    return tablePageCount (ui.romParameters.rom(), validTable (ui));
}

int PagedMode::currentPageIndex (Ui& ui)
{
    const int t = validTable (ui);
    if (t < 0)
        return 0;

    // A reference, so resetting an index beyond the page count also corrects the remembered
    // position.
    auto& index = ui.memory.pagePositions[static_cast<std::size_t> (t)];
    if (index >= pageCount (ui))
        index = 0;
    return index;
}

void PagedMode::setPageIndex (Ui& ui, int index)
{
    setTablePageIndex (ui, validTable (ui), index);
}

int PagedMode::currentPage (Ui& ui)
{
    const auto pages = readPageList (ui.romParameters.rom(), validTable (ui));
    if (pages.empty())
        return -1;
    const int index = std::min (currentPageIndex (ui), static_cast<int> (pages.size()) - 1);
    return pages[static_cast<std::size_t> (index)];
}

std::optional<ParameterDescriptor> PagedMode::currentEntry (Ui& ui)
{
    const int page = currentPage (ui);
    if (page < 0)
        return std::nullopt;

    const auto entries = pageEntries (ui, page);
    const auto remembered = ui.memory.entryPositions.find (page);
    // A page not visited before starts at the entry named by byte 2 of its record.
    const int d = remembered != ui.memory.entryPositions.end() ? remembered->second
                                                                : ui.romParameters.rom().byteAt (recordAddress (page) + 2);

    // The remembered entry wins if it exists and is enabled, otherwise the first enabled one does.
    // If entry 3 is remembered but disabled and entry 1 is the first enabled, 1 is chosen.
    auto chosen = -1;
    if (d < static_cast<int> (entries.size()) && isEntryEnabled (ui, entries[static_cast<std::size_t> (d)]))
        chosen = d;
    for (int i = 0; chosen < 0 && i < static_cast<int> (entries.size()); ++i)
        if (isEntryEnabled (ui, entries[static_cast<std::size_t> (i)]))
            chosen = i;
    if (chosen < 0)
        return std::nullopt;

    // Stored even when the choice was a fallback, so callers can read the index from
    // entryPositions right after this call.
    ui.memory.entryPositions[page] = static_cast<uint8_t> (chosen);
    return entries[static_cast<std::size_t> (chosen)];
}

//==============================================================================
void PagedMode::drawValue (Ui& ui, const ParameterDescriptor& entry, bool selected)
{
    // A derived mode that writes the value itself returns true here, and the byte is not
    // consulted.
    if (entryText (ui, entry, selected))
        return;

    const auto* p = dataPointer (ui, entry);
    if (p == nullptr)
        return;

    const int v = RomParameters::extractValue (entry, *p);
    ui.display.erase (RomParameters::clearCells (entry, v));
    writeString (ui.display, ui.romParameters.valueText (entry, v));
}

std::optional<ParameterDescriptor> PagedMode::drawItems (Ui& ui, int page, int selectedIndex)
{
    std::optional<ParameterDescriptor> selected;
    int counter = 0;

    for (const auto& item : flattenPage (ui.romParameters.rom(), page))
    {
        if (item.kind == PageItem::text)
        {
            ui.display.showRomText (ui.programRom, item.address);
            continue;
        }

        // Name-only entries take a number too, or the later ones would no longer match
        // selectedIndex.
        const int d = counter++;
        const auto entry = ui.romParameters.describe (item.address);
        writeEntryName (ui.display, entry);
        if (entry.nameOnly)
        {
            if (d == selectedIndex)
                selected = entry;
            continue;
        }
        writeLayoutCharacters (ui.display, entry);

        if (d == selectedIndex)
        {
            // The cursor now stands just behind the label, where the value begins, so it has to be
            // saved before drawValue moves it.
            saveCursor (ui.display);
            ui.display.blinkOn();
            drawValue (ui, entry, true);
            blinkOff (ui.display);
            selected = entry;
        }
        else
        {
            drawValue (ui, entry, false);
        }
    }
    return selected;
}

void PagedMode::drawPage (Ui& ui)
{
    const int page = currentPage (ui);
    // Must run before the next line, since it may move the remembered index to an enabled entry.
    const auto entry = currentEntry (ui);
    const int selectedIndex = entry ? ui.memory.entryPositions[page] : -1;

    // No page at all must still leave a cleared LCD, although -1 is also the "nothing drawn" mark.
    if (page >= 0 && page == ui.drawnPage)
        ui.display.setCursor (0);
    else
        ui.display.clear();
    blinkOff (ui.display);

    if (page >= 0)
    {
        const auto selected = drawItems (ui, page, selectedIndex);
        // Later items may have overwritten the selected value: write it once more, on top.
        if (selected && ! selected->nameOnly && ! valuesOnly)
        {
            ui.display.setCursor (ui.display.savedCursors[0]);
            ui.display.blinkOn();
            drawValue (ui, *selected, true);
            blinkOff (ui.display);
        }
    }

    // Holds for one draw: memoryChanged sets it to leave out the second write of the selected
    // value.
    valuesOnly = false;
    ui.drawnPage = page;
}

void PagedMode::redrawValue (Ui& ui, const ParameterDescriptor& entry)
{
    if (entry.fullRedraw)
    {
        drawPage (ui);
        return;
    }
    // Relies on an earlier draw having saved the value's cell; the clamp keeps the cursor on the
    // display.
    ui.display.cursor = std::clamp (ui.display.savedCursors[0], 0, displayCells - 1);
    ui.display.addTraffic (4);
    ui.display.blinkOn();
    drawValue (ui, entry, true);
    blinkOff (ui.display);
}

void PagedMode::selectEntryOnScreen (Ui& ui, const ParameterDescriptor& entry)
{
    // The label is written to a copy of the display just to learn the cell where it ends. The real
    // LCD already shows the label and receives only the value.
    auto scratch = ui.display;
    writeEntryLabel (scratch, entry);
    const int cell = scratch.cursor;

    ui.display.cursor = cell;
    ui.display.savedCursors[0] = cell;
    ui.display.addTraffic (4);
    ui.display.blinkOn();
    drawValue (ui, entry, true);
    blinkOff (ui.display);
}

void PagedMode::showSubPageList (Ui& ui)
{
    ui.display.clear();
    writeString (ui.display, extraText (ui, currentSubPage (ui)));
    ui.display.showRomText (ui.programRom, subPageListText);
    // The list has replaced the page, so the next drawPage must clear the LCD instead of writing
    // over it.
    ui.drawnPage = -1;
}

//==============================================================================
void PagedMode::changeValue (Ui& ui, int delta, ValueRequest request)
{
    const auto entry = currentEntry (ui);
    if (! entry || entry->nameOnly)
        return;
    // Lets a derived mode take over the whole change; the steps below, willChange included, are
    // then skipped.
    if (changeEntry (ui, *entry, delta, request))
        return;
    // Checked before willChange, so an entry without data does not mark anything as edited.
    if (dataPointer (ui, *entry) == nullptr)
        return;

    willChange (ui, *entry);
    // Fetched again because willChange may begin an edit that moves or reloads the data; the old
    // value is read after it for the same reason.
    auto* p = dataPointer (ui, *entry);
    if (p == nullptr)
        return;

    const int old = RomParameters::extractValue (*entry, *p);
    const int value = request.setDefault ? RomParameters::defaultValue (*entry, request.kind)
                                         : ui.romParameters.stepValue (*entry, old, delta);
    // A step that hits the end of the range stops here: willChange has already run, but didChange
    // and the redraw are skipped.
    if (value == old)
        return;

    *p = RomParameters::insertValue (*entry, *p, value);
    didChange (ui, *entry);
    redrawValue (ui, *entry);
}

void PagedMode::stepPage (Ui& ui, int delta)
{
    const int n = pageCount (ui);
    if (n == 0)
        return;
    // Wraps both ways: with 5 pages, one step back from page 0 gives 5 + 0 - 1 = 4.
    setPageIndex (ui, floorMod (n + currentPageIndex (ui) + delta, n));
    drawPage (ui);
}

void PagedMode::moveCursor (Ui& ui, int delta)
{
    const int n = pageCount (ui);
    if (n == 0)
        return;

    const auto& rom = ui.romParameters.rom();
    const int t = validTable (ui);
    const auto pages = readPageList (rom, t);

    int b = currentPageIndex (ui);
    const int startPage = currentPage (ui);
    // If nothing is selected, the search to the right starts just before the first entry, so that
    // entry 0 is tried first.
    int d = delta > 0 ? -1 : 0;
    // currentEntry has just stored its index, so the lookup finds the entry the search starts
    // from.
    if (currentEntry (ui))
        d = ui.memory.entryPositions[startPage];

    std::optional<ParameterDescriptor> found;
    for (int pass = 0; pass < maxCursorPasses && ! found; ++pass)
    {
        const int page = pages[static_cast<std::size_t> (std::min (b, n - 1))];
        const auto entries = pageEntries (ui, page);
        const int count = static_cast<int> (entries.size());

        // Steps before the first test, so the current entry is not found again at once.
        for (d += delta; d >= 0 && d < count; d += delta)
        {
            const auto& e = entries[static_cast<std::size_t> (d)];
            if (! isEntryEnabled (ui, e))
                continue;
            // Applies to leftward moves alone; a move to the right stops on either note of a pair.
            // The descriptor 8 bytes on is the next one in ROM.
            if (delta < 0 && e.type == noteType && e.address != drumNoteEntry && e.address != singleNoteEntry
                && ui.romParameters.readDescriptor (e.address + 8).type != noteType)
                continue;
            found = e;
            break;
        }
        if (found)
            break;

        b = floorMod (b + delta + n, n);
        // Starts just outside the new page: moving left into a page of 4 entries sets 4, and the
        // first one tried is 3.
        d = delta > 0 ? -1 : static_cast<int> (pageEntries (ui, pages[static_cast<std::size_t> (b)]).size());
    }
    if (! found)
        return;

    // Page and entry are stored before any drawing, because drawPage takes both from ui.memory.
    setPageIndex (ui, b);
    const int page = pages[static_cast<std::size_t> (b)];
    ui.memory.entryPositions[page] = static_cast<uint8_t> (d);

    if (page != ui.drawnPage)
    {
        drawPage (ui);
        if (found->fullRedraw)
            drawPage (ui);
    }
    else if (found->fullRedraw)
    {
        drawPage (ui);
    }
    else
    {
        selectEntryOnScreen (ui, *found);
    }
}

//==============================================================================
void PagedMode::refresh (Ui& ui)
{
    // Makes drawPage clear the LCD first, for when something else has been shown on it.
    ui.drawnPage = -1;
    drawPage (ui);
}

void PagedMode::memoryChanged (Ui& ui)
{
    // drawnPage is left alone, so a page still on the LCD is written over without being cleared.
    valuesOnly = true;
    drawPage (ui);
}

bool PagedMode::parksButton (Ui& ui, uint8_t b)
{
    // Value and cursor keys are exempt because they form combinations with a held value key; other
    // keys are parked while one is down.
    if (isValueKey (b) || isCursorKey (b))
        return false;
    return ui.isHeld (PanelButton::valueUp) || ui.isHeld (PanelButton::valueDown);
}

bool PagedMode::button (Ui& ui, uint8_t b, bool pressed)
{
    // Decides what PAGE does: without sub-pages a press steps to the next page, with them it shows
    // the list for as long as the key is held.
    const int subPages = subPageCount (ui);

    if (b == PanelButton::page)
    {
        if (subPages <= 0)
        {
            if (pressed)
                stepPage (ui, 1);
        }
        else if (pressed)
        {
            pageListShown = true;
            showSubPageList (ui);
        }
        else if (pageListShown)
        {
            // Also reached after PAGE with a cursor key, which sets the flag again, so the release
            // always ends in a full redraw.
            pageListShown = false;
            ui.drawnPage = -1;
            drawPage (ui);
        }
        return true;
    }

    if (! pressed)
        return isValueKey (b) || isCursorKey (b) || b == PanelButton::enter;

    if (b == PanelButton::enter)
    {
        const auto entry = currentEntry (ui);
        // The pointer refers to a local, so an override must not keep it; it is null when the page
        // has no selectable entry.
        enterOnEntry (ui, entry ? &*entry : nullptr);
        return true;
    }

    const bool pageHeld = subPages > 0 && ui.isHeld (PanelButton::page);

    if (isCursorKey (b))
    {
        const int delta = b == PanelButton::cursorRight ? 1 : -1;
        // With a value key held, the cursor keys ask for a preset value of kind 1 or 2, and delta
        // plays no part. Pressing both value keys asks for kind 0.
        if (ui.isHeld (PanelButton::valueUp))
            changeValue (ui, delta, { true, 1 });
        else if (ui.isHeld (PanelButton::valueDown))
            changeValue (ui, delta, { true, 2 });
        else if (pageHeld)
        {
            pageListShown = true;
            stepPage (ui, delta);
        }
        else
        {
            moveCursor (ui, delta);
            // Plain moves repeat while the key is held; the combinations above act once per press.
            ui.startRepeat (b, keyRepeatDelay, keyRepeatRate, false);
        }
        return true;
    }

    if (isValueKey (b))
    {
        const int delta = b == PanelButton::valueUp ? 1 : -1;
        const uint8_t other = b == PanelButton::valueUp ? PanelButton::valueDown : PanelButton::valueUp;
        if (pageHeld)
        {
            // Wraps like the pages do: with 4 sub-pages, stepping down from 0 gives 3.
            setSubPage (ui, floorMod (subPages + currentSubPage (ui) + delta, subPages));
            showSubPageList (ui);
        }
        else if (ui.isHeld (other))
        {
            changeValue (ui, delta, { true, 0 });
        }
        else
        {
            changeValue (ui, delta, {});
            ui.startRepeat (b, keyRepeatDelay, keyRepeatRate, true);
        }
        return true;
    }

    // Reports the press as unhandled, leaving it to the caller.
    return false;
}

} // namespace zarquin::ui
