/*
 * Edits the current track's settings on pages whose entries are described in ROM. Cursor buttons
 * move a remembered item index, and selectItem turns that index into selectedAddress, which
 * decides the enabled entry. A value change goes through changeEntry: dataPointer copies a slot
 * byte into scratch, didChange writes the new value to both blocks of the slot, flagTrackEdited
 * marks the preset edited, and sendTrackChange sends the MIDI message where there is one. Bank and
 * transpose take their own routes, because they combine or limit values in ways that the
 * descriptor mechanism does not cover.
 */
#include "ui/modes/EditTrack.h"

#include "engine/FixedPoint.h"
#include "ui/Ui.h"
#include "ui/modes/PagedMode.h"

#include <algorithm>
#include <string>
#include <vector>

namespace zarquin::ui
{

namespace
{
    using namespace editTrack;

    // Bounds the cursor searches, so that a page table without a selectable entry ends the search
    // instead of looping forever.
    constexpr int searchLimit = 64;
    constexpr uint8_t noteType = 6;
    constexpr std::size_t blockA = TrackSlot::blockA;
    constexpr std::size_t blockB = TrackSlot::blockB;
    constexpr std::size_t stateByte = blockA + trackBlock::state;
    constexpr std::size_t bankB = blockB + trackBlock::bank;
    constexpr std::size_t soundB = blockB + trackBlock::soundNumber;
    constexpr std::size_t transposeB = blockB + trackBlock::transpose;
    constexpr std::size_t channelByte = blockA + trackBlock::channel;
    constexpr std::size_t noField = 255;

    // Unlike the % operator, this never gives a negative result for a positive n: floorMod (-1, 4)
    // is 3, so stepping back from the first position lands on the last.
    constexpr int floorMod (int value, int n) noexcept
    {
        const int r = value % n;
        return r < 0 ? r + n : r;
    }

    /** Where a track descriptor's byte comes from and which block byte it writes. */
    struct TrackParameter
    {
        // Descriptor address in ROM, used as the lookup key by findParameter.
        uint32_t address;
        std::size_t source;     ///< slot byte read
        int shift;              ///< left shift into the descriptor's field
        std::size_t field;      ///< block byte written (in both blocks), or noField
    };

    // Reads come from block A or block B as the row says, but didChange writes both blocks. The
    // state byte appears twice: once reduced to on or off for trackState, which has no field to
    // write, and once whole, moved up to bit 4. Bank and transpose are left out, so dataPointer
    // returns null for them and changeEntry must deal with them first.
    constexpr TrackParameter trackParameters[] = {
        { trackState, stateByte, 0, noField },
        { soundNumber, soundB, 0, trackBlock::soundNumber },
        { keyLow, blockA + trackBlock::lowKey, 0, trackBlock::lowKey },
        { keyHigh, blockA + trackBlock::highKey, 0, trackBlock::highKey },
        { channel, channelByte, 0, trackBlock::channel },
        { program, blockB + trackBlock::program, 0, trackBlock::program },
        { bankSelect, blockB + trackBlock::bankSelect, 0, trackBlock::bankSelect },
        { state, stateByte, 4, trackBlock::state },
        { pressureMode, blockA + trackBlock::pressureMode, 6, trackBlock::pressureMode },
        { sustain, blockB + trackBlock::sustain, 0, trackBlock::sustain },
        { volume, blockB + trackBlock::volume, 0, trackBlock::volume },
        { pan, blockB + trackBlock::pan, 0, trackBlock::pan },
        { output, blockA + trackBlock::output, 0, trackBlock::output },
        { controller71, blockB + trackBlock::controller71, 0, trackBlock::controller71 },
        { controller72, blockB + trackBlock::controller72, 0, trackBlock::controller72 },
    };

    const TrackParameter* findParameter (uint32_t address) noexcept
    {
        for (const auto& p : trackParameters)
            if (p.address == address)
                return &p;
        // Null tells callers that the entry has no slot byte behind it, as with names and bank or
        // transpose entries.
        return nullptr;
    }

    void writeText (Display& display, const std::string& text)
    {
        for (const auto c : text)
            display.putChar (static_cast<uint8_t> (c));
    }

    //==============================================================================
    class EditTrack final : public PagedMode
    {
    public:
        int ledIndex() const override { return 0; }

        bool ignoredUnderMessage (uint8_t b) const override
        {
            return b == PanelButton::trackUp || b == PanelButton::trackDown;
        }

        void enter (Ui& ui) override
        {
            // The track is made the sole selected one before the settings are sent, since the send
            // works on the selection. Direction 0 then restores the remembered item or, if that
            // cannot be selected, the first one on the page that can. Setting drawnPage to -1
            // marks no page as being on screen.
            pageListShown = false;
            ui.selectCurrentTrackOnly();
            ui.midiOutput.sendSelectedTrackSettings();
            ui.updateLeds();
            selectItem (ui, entryPos (ui), 0);
            ui.drawnPage = -1;
            drawPage (ui);
        }

        // If another page is on screen, this only brings back the current one. Otherwise it
        // advances to the next page, keeping that page's remembered position, and steps on when
        // nothing can be selected from there.
        void reselect (Ui& ui) override
        {
            if (currentPage (ui) != ui.drawnPage)
            {
                refresh (ui);
                return;
            }
            movePage (ui, 1, false);
            if (! selectItem (ui, entryPos (ui), 1))
                stepItem (ui, 1);
            drawPage (ui);
        }

        bool button (Ui& ui, uint8_t b, bool pressed) override;

        int pageTableId (Ui& ui) override { return subPageTable (ui, currentSubPage (ui)); }

        // The result points to a converted copy in scratch, not into the slot. It is overwritten
        // by the next call, and a change written through it has no effect on the track until
        // didChange stores it.
        uint8_t* dataPointer (Ui& ui, const ParameterDescriptor& entry) override
        {
            const auto* p = findParameter (entry.address);
            if (p == nullptr)
                return nullptr;

            const auto& slot = ui.memory.currentSlot();
            // The slot holds plain numbers while a descriptor may expect its value in higher bits.
            // A pressure mode of 2 with shift 6 becomes 128. On or off values are built by hand:
            // sustain gives 128 for any nonzero byte, and trackState gives 0 just for state 3.
            const uint8_t v = slot[p->source];
            if (p->address == trackState)
                scratch = v != 3 ? 1 : 0;
            else if (p->address == sustain)
                scratch = v != 0 ? 128 : 0;
            else
                scratch = static_cast<uint8_t> (v << p->shift);
            return &scratch;
        }

        bool isEntryEnabled (Ui&, const ParameterDescriptor& entry) override
        {
            // Address 0 means that nothing is selected, so it must not match an entry.
            return selectedAddress != 0 && entry.address == selectedAddress;
        }

        // Takes the new value from scratch, so dataPointer must not be called for another entry
        // between the edit and this call. Extraction undoes the shift, and the slot receives the
        // plain number again.
        void didChange (Ui& ui, const ParameterDescriptor& entry) override
        {
            const auto* p = findParameter (entry.address);
            if (p == nullptr || p->field == noField)
                return;

            int value = RomParameters::extractValue (entry, scratch);
            // Sustain is stored as 0 or 1, whatever bit pattern the descriptor's field uses.
            if (p->address == sustain)
                value = value != 0 ? 1 : 0;
            auto& slot = ui.memory.currentSlot();
            slot[TrackSlot::blockA + p->field] = static_cast<uint8_t> (value);
            slot[TrackSlot::blockB + p->field] = static_cast<uint8_t> (value);

            // This comes after both blocks are written, so that effect settings are loaded for the
            // new sound and not the previous one.
            if (p->address == soundNumber)
                soundChanged (ui);
        }

        bool entryText (Ui& ui, const ParameterDescriptor& entry, bool selected) override;
        bool changeEntry (Ui& ui, const ParameterDescriptor& entry, int delta, ValueRequest request) override;

        void enterOnEntry (Ui& ui, const ParameterDescriptor*) override
        {
            // The handler is optional; without one, the button does nothing here.
            if (ui.storeRequestHandler)
                ui.storeRequestHandler (ui, false);
        }

        int subPageCount (Ui& ui) override
        {
            // The record stores the count less one; a sub-page index is one byte.
            return std::min (ui.romParameters.rom().wordAt (subPages) + 1, 256);
        }

        int currentSubPage (Ui& ui) override
        {
            // A stored sub-page beyond the ROM's count falls back to 0 and is corrected in memory,
            // so callers can index the record with the result.
            if (ui.memory.trackSubPage >= subPageCount (ui))
                ui.memory.trackSubPage = 0;
            return ui.memory.trackSubPage;
        }

        void setSubPage (Ui& ui, int subPage) override
        {
            // The sub-page must be stored before the item is selected, because entryPos and the
            // item list both depend on it. An index that fits a byte but exceeds the count is
            // reset to 0 by currentSubPage.
            ui.memory.trackSubPage = static_cast<uint8_t> (clampTo (subPage, 0, 255));
            selectItem (ui, entryPos (ui), 0);
        }

        std::string extraText (Ui& ui, int subPage) override
        {
            const auto& rom = ui.romParameters.rom();
            // The second word of the sub-page record leads to a four-byte list record: a word for
            // the names' address, a byte packing shift and width, and a count byte. A packed byte
            // of 0x68 gives shift 3 from its top three bits and width 8 from the lower five.
            const uint32_t list = romBaseAddress + rom.wordAt (subPages + 2);
            ParameterDescriptor names;
            names.indirect = true;
            names.listAddress = romBaseAddress + rom.wordAt (list);
            names.listShift = rom.byteAt (list + 2) >> 5;
            names.listWidth = rom.byteAt (list + 2) & 0x1F;
            names.listCount = rom.byteAt (list + 3);
            return listElement (ui.romParameters.stringList (names), subPage);
        }

    private:
        static std::string listElement (const std::vector<std::string>& strings, int index)
        {
            // An index outside the list gives an empty text, which also covers names missing from
            // the ROM list.
            return index >= 0 && static_cast<std::size_t> (index) < strings.size() ? strings[static_cast<std::size_t> (index)]
                                                                                     : std::string();
        }

        int subPageTable (Ui& ui, int subPage)
        {
            // Page table words follow the two header words, two bytes per sub-page, so sub-page 3
            // is read at offset 10.
            return pageTableOfItem (ui.romParameters.rom().wordAt (subPages + 4 + 2 * static_cast<uint32_t> (subPage)));
        }

        /** The remembered item index of every page, numbered over all sub-pages' tables in order. */
        uint8_t& entryPos (Ui& ui)
        {
            const auto& rom = ui.romParameters.rom();
            const int current = currentSubPage (ui);
            std::size_t index = 0;
            std::size_t total = 0;
            for (int s = 0; s < subPageCount (ui); ++s)
            {
                // Pages of earlier sub-pages come first in the numbering. With tables of 3 and 2
                // pages, page index 1 of sub-page 1 gets position 3 + 1 = 4 out of a total of 5. A
                // page index below zero counts as 0.
                const auto pages = static_cast<std::size_t> (tablePageCount (rom, subPageTable (ui, s)));
                if (s == current)
                    index = total + static_cast<std::size_t> (std::max (currentPageIndex (ui), 0));
                total += pages;
            }

            auto& entries = ui.memory.namedValues["editTrackEntries"];
            // The store only grows, so remembered positions survive. Growing can move the storage,
            // so take the reference afresh after a page change instead of keeping it.
            if (entries.size() < total)
                entries.resize (total, 0);
            // With no pages there is no position to remember. The spare byte gives callers
            // something to write to, and is cleared on each such call.
            if (index >= entries.size())
            {
                spareEntryPos = 0;
                return spareEntryPos;
            }
            return entries[index];
        }

        std::vector<PageItem> currentItems (Ui& ui)
        {
            const int page = currentPage (ui);
            return page < 0 ? std::vector<PageItem> {} : readPageItems (ui.romParameters.rom(), page);
        }

        // Tries to select the item at index and records every index it visits, even when it fails;
        // stepItem relies on this to continue from there. Direction 0 means restoring a position,
        // while 1 or -1 means moving. On failure selectedAddress stays 0.
        bool selectItem (Ui& ui, int index, int direction)
        {
            selectedAddress = 0;
            const auto items = currentItems (ui);
            const int count = static_cast<int> (items.size());
            if (count == 0)
                return false;

            // Each pass moves the index one item, so the page's item count bounds the search.
            for (int pass = 0; pass <= 2 * count + 1; ++pass)
            {
                // A remembered index can exceed the current page's item count, so it restarts at
                // the first item.
                if (index < 0 || index >= count)
                    index = 0;
                entryPos (ui) = static_cast<uint8_t> (index);

                const auto& item = items[static_cast<std::size_t> (index)];
                if (item.kind == PageItem::entry && ! ui.romParameters.describe (item.address).cursorSkip)
                {
                    selectedAddress = item.address;
                    return true;
                }

                // The remembered item cannot be selected, so one forward scan from the top
                // replaces it. Setting wrapped lets that scan continue past further unselectable
                // items.
                if (direction == 0)
                {
                    wrapped = true;
                    direction = 1;
                    index = 0;
                    continue;
                }
                // While the cursor is still on its starting page, just one item is tried per call
                // and stepItem does the advancing. After a page change this function walks the
                // page itself.
                if (! wrapped)
                    return false;
                index += direction;
                // A page without a selectable item: the caller moves on to the next page.
                if (index < 0 || index >= count)
                    return false;
            }
            return false;
        }

        // Changes the page with wraparound and returns the item position on the new page. With
        // four pages, -1 from page index 0 gives 3.
        int movePage (Ui& ui, int delta, bool resetPosition)
        {
            const int n = tablePageCount (ui.romParameters.rom(), pageTableId (ui));
            if (n > 0)
            {
                setPageIndex (ui, floorMod (delta + currentPageIndex (ui) + n, n));
                // The page index is already updated, so the count and position belong to the new
                // page. Moving backwards enters at the last item, moving forwards at the first,
                // which makes the cursor run continuously across pages.
                if (resetPosition)
                {
                    const int count = static_cast<int> (currentItems (ui).size());
                    entryPos (ui) = static_cast<uint8_t> (delta < 0 ? std::max (count - 1, 0) : 0);
                }
            }
            return entryPos (ui);
        }

        // Moves to the next selectable item, changing pages when the index leaves the current one.
        // For entry, text, entry with the cursor at 0 and delta 1, the first pass stores 1 and
        // fails on the text, and the second selects 2.
        void stepItem (Ui& ui, int delta)
        {
            wrapped = false;
            for (int i = 0; i < searchLimit; ++i)
            {
                const int count = static_cast<int> (currentItems (ui).size());
                int b = entryPos (ui) + delta;
                if (count == 1 || b < 0 || b >= count)
                {
                    b = movePage (ui, delta, true);
                    wrapped = true;
                }
                if (selectItem (ui, b, delta))
                    return;
            }
        }

        void moveCursor (Ui& ui, int delta)
        {
            const int pageBefore = currentPage (ui);
            stepItem (ui, delta);
            // Moving left, a note entry whose following descriptor, 8 bytes on, is not a note is
            // stepped over. For two adjacent note descriptors, the cursor therefore passes the
            // second and stops on the first. Moving right stops at both.
            for (int i = 0; delta < 0 && i < searchLimit && selectedAddress != 0; ++i)
            {
                const auto entry = ui.romParameters.describe (selectedAddress);
                if (entry.type != noteType || ui.romParameters.readDescriptor (selectedAddress + 8).type == noteType)
                    break;
                stepItem (ui, delta);
            }

            const int page = currentPage (ui);
            const auto entry = selectedAddress != 0 ? currentEntry (ui) : std::nullopt;
            // Within the page already on screen, moving the selection mark is enough; any other
            // case needs the whole page drawn.
            if (page == pageBefore && entry && page == ui.drawnPage)
                selectEntryOnScreen (ui, *entry);
            else
                drawPage (ui);
        }

        /** The track plays another stored sound: an edit of the one before has ended. */
        void soundChanged (Ui& ui)
        {
            // Effect settings follow the current track's sound just in single mode. Callers must
            // have stored the new bank or sound number first.
            ui.endSoundEdit();
            if (ui.singleMode)
                ui.loadEffectSettings (ui.memory.soundForTrack (ui.memory.currentTrack));
        }

        // Runs even when an edit leaves the value as it was, so an attempt at a limit also marks
        // the preset edited.
        void flagTrackEdited (Ui& ui)
        {
            ui.memory.presetEdited = true;
            auto& slot = ui.memory.currentSlot();
            // Block B wins for every byte up to and including program. A change in that range made
            // to block A alone would be lost here, which is why edits write both blocks.
            for (std::size_t i = 0; i <= trackBlock::program; ++i)
                slot[TrackSlot::blockA + i] = slot[TrackSlot::blockB + i];
            // Worked out after the copy, so it reflects the slot's final contents.
            slot[TrackSlot::layering] = slot.playsNotes() ? 1 : 0;
        }

        void changeBank (Ui& ui, const ParameterDescriptor& entry, int delta, ValueRequest request);
        void changeTranspose (Ui& ui, const ParameterDescriptor& entry, int delta, ValueRequest request);
        void sendTrackChange (Ui& ui, const ParameterDescriptor& entry);

        // Holds the descriptor-form copy of the value that dataPointer last returned.
        uint8_t scratch = 0;
        uint8_t spareEntryPos = 0;
        // ROM address of the selected entry, or 0 when the page has none.
        uint32_t selectedAddress = 0;
        // Set once a search has changed page or restarted from the top; it allows selectItem to
        // scan several items in one call.
        bool wrapped = false;
        bool trackKeysBoth = false;
    };

    //==============================================================================
    bool EditTrack::button (Ui& ui, uint8_t b, bool pressed)
    {
        // While a value button is held, cursor presses are left to PagedMode.
        const bool valueHeld = ui.isHeld (PanelButton::valueUp) || ui.isHeld (PanelButton::valueDown);
        if ((b == PanelButton::cursorLeft || b == PanelButton::cursorRight) && pressed && ! valueHeld)
        {
            const int delta = b == PanelButton::cursorRight ? 1 : -1;
            // With the page button held, the cursor moves by whole pages and does not auto-repeat;
            // plain cursor movement does.
            if (ui.isHeld (PanelButton::page))
            {
                pageListShown = true;
                movePage (ui, delta, false);
                if (! selectItem (ui, entryPos (ui), delta))
                    stepItem (ui, delta);
                drawPage (ui);
            }
            else
            {
                moveCursor (ui, delta);
                ui.startRepeat (b, keyRepeatDelay, keyRepeatRate, false);
            }
            return true;
        }

        // Both presses and releases go to trackButtons, and neither reaches PagedMode. A result of
        // 2 toggles the track state, 0 needs no action, and any other result is the step to
        // another track.
        if (b == PanelButton::trackUp || b == PanelButton::trackDown)
        {
            const int result = ui.trackButtons (trackKeysBoth, b, pressed);
            if (result == 2)
            {
                ui.presetControl.toggleTrackState();
                drawPage (ui);
            }
            else if (result != 0)
            {
                // The step comes first, because everything after it acts on the new current track:
                // the selection, the MIDI settings, the effects and the redraw.
                ui.stepCurrentTrack (result);
                ui.updateEditLed();
                ui.selectCurrentTrackOnly();
                ui.midiOutput.sendTrackSettings (ui.memory.currentTrack);
                ui.midiOutput.sendSelectedTrackSettings();
                if (ui.singleMode)
                    ui.loadEffectSettings (ui.memory.soundForTrack (ui.memory.currentTrack));
                drawPage (ui);
            }
            return true;
        }

        return PagedMode::button (ui, b, pressed);
    }

    bool EditTrack::entryText (Ui& ui, const ParameterDescriptor& entry, bool)
    {
        auto& display = ui.display;
        const auto& slot = ui.memory.currentSlot();

        switch (entry.address)
        {
            case trackNumber:
            case trackNumberOther:
                display.putChar (ui.trackDigit (ui.memory.currentTrack));
                return true;

            case bankName:
                // Sound numbers above 79 take their bank name from list element 4, whatever bank
                // is stored.
                writeText (display, listElement (ui.romParameters.stringList (entry), slot[soundB] > 79 ? 4 : slot[bankB]));
                return true;

            case soundName:
                // For a track in state 2 with forwarding switched off, the MIDI channel is shown
                // instead of a sound name. Channels are stored from 0, so a stored 9 appears as
                // 10.
                if (slot[stateByte] == 2 && ui.memory.globals[globalSetting::forwardToTracks] == 0)
                {
                    display.showRomText (ui.programRom, channelText);
                    writeText (display, std::to_string (slot[channelByte] + 1));
                }
                else
                {
                    writeText (display, UnitMemory::soundName (ui.memory.soundForTrack (ui.memory.currentTrack)));
                }
                return true;

            case transposeOctave:
            case transposeSemitone:
            {
                // The byte is signed and division truncates towards zero, so octave and semitone
                // share a sign: a stored 242 is -14, shown as -1 and -2.
                const int t = static_cast<int8_t> (slot[transposeB]);
                writeText (display, ui.romParameters.valueText (entry, entry.address == transposeOctave ? t / 12 : t % 12));
                return true;
            }

            default:
                // False leaves the entry to the normal descriptor-based display.
                return false;
        }
    }

    bool EditTrack::changeEntry (Ui& ui, const ParameterDescriptor& entry, int delta, ValueRequest request)
    {
        if (entry.address == bankName)
        {
            changeBank (ui, entry, delta, request);
            return true;
        }
        if (entry.address == transposeOctave || entry.address == transposeSemitone)
        {
            changeTranspose (ui, entry, delta, request);
            return true;
        }

        auto* p = dataPointer (ui, entry);
        if (p == nullptr)
            return false;

        const int v = RomParameters::extractValue (entry, *p);
        const int next = request.setDefault ? RomParameters::defaultValue (entry, request.kind)
                                            : ui.romParameters.stepValue (entry, v, delta);
        if (next != v)
        {
            *p = RomParameters::insertValue (entry, *p, next);
            // didChange has to run before the redraw, because fetching the value for display
            // refills scratch from the slot and would discard the edit.
            didChange (ui, entry);
            redrawValue (ui, entry);
        }
        flagTrackEdited (ui);
        // Sent last, since the message is built from the slot and not from the value passed along
        // here.
        sendTrackChange (ui, entry);
        return true;
    }

    void EditTrack::changeBank (Ui& ui, const ParameterDescriptor&, int delta, ValueRequest request)
    {
        auto& slot = ui.memory.currentSlot();
        const int old = slot[bankB];
        int bank = old;
        if (request.setDefault)
        {
            // Default kind 2 selects bank 0 and other kinds select bank 1.
            bank = request.kind == 2 ? 0 : 1;
        }
        else if (delta != 0)
        {
            // Banks 2 and 3 are passed over: the steps alternate between 0 and 1.
            bank = floorMod (bank, 4);
            // Going up from bank 1 passes 2 and 3 and stops at 0; going down from 0 passes 3 and 2
            // and stops at 1. Four tries cover the full cycle for a step of one.
            for (int i = 0; i < 4; ++i)
            {
                bank = floorMod (bank + delta, 4);
                if (bank < 2)
                    break;
            }
        }

        flagTrackEdited (ui);
        if (bank == old)
            return;

        // The new bank is written after flagTrackEdited has synchronised the blocks, so both
        // copies have to be set here.
        slot[bankB] = static_cast<uint8_t> (bank);
        slot[TrackSlot::blockA + trackBlock::bank] = static_cast<uint8_t> (bank);
        soundChanged (ui);
        drawPage (ui);
    }

    void EditTrack::changeTranspose (Ui& ui, const ParameterDescriptor& entry, int delta, ValueRequest request)
    {
        auto& slot = ui.memory.currentSlot();
        const int t = static_cast<int8_t> (slot[transposeB]);
        int octave = t / 12;
        int semitone = t % 12;
        if (entry.address == transposeOctave)
        {
            octave = request.setDefault ? RomParameters::defaultValue (-4, 4, request.kind) : octave + delta;
        }
        else if (request.setDefault)
        {
            // The semitone range keeps the sign of the octave part. At 12 or more, a default of
            // -11 would give 12 - 11 = 1 and lose the octave, so the low end is 0; at -12 or less
            // the high end is 0 likewise. Within one octave of zero both signs are allowed.
            const int low = t >= 12 ? 0 : -11;
            const int high = t <= -12 ? 0 : 11;
            semitone = RomParameters::defaultValue (low, high, request.kind);
        }
        else
        {
            // May leave the range of one octave on purpose: from 11, a step up gives 12, which is
            // then shown as octave 1, semitone 0.
            semitone += delta;
        }

        flagTrackEdited (ui);
        const int g = 12 * octave + semitone;
        // The limit of 59 is four octaves plus 11 semitones. A step beyond it is dropped rather
        // than clamped, so 59 plus one semitone stays at 59.
        if (g == t || octave < -4 || octave > 4 || g < -59 || g > 59)
            return;

        slot[blockA + trackBlock::transpose] = static_cast<uint8_t> (static_cast<int8_t> (g));
        slot[transposeB] = static_cast<uint8_t> (static_cast<int8_t> (g));
        redrawValue (ui, entry);
    }

    // Expects the slot to hold the new value already. Sends nothing for tracks that do not send
    // MIDI, and compares with per-channel caches so that repeated edits do not resend the same
    // value.
    void EditTrack::sendTrackChange (Ui& ui, const ParameterDescriptor& entry)
    {
        const auto& slot = ui.memory.currentSlot();
        if (! slot.sendsMidi())
            return;

        // The masked channel is combined with the status byte: channel 9 gives 0xC9 for a program
        // change and 0xB9 for a controller.
        const int c = slot[channelByte] & 0x0F;
        const bool controllersOn = ui.memory.globals[globalSetting::controllersToTracks] != 0;
        const bool programsOn = ui.memory.globals[globalSetting::programChangesToTracks] != 0;
        const auto programChange = [&] {
            const auto value = static_cast<uint8_t> (slot[blockB + trackBlock::program] & 0x7F);
            if (programsOn && ui.systemArea().programCache[static_cast<std::size_t> (c)] != value)
                ui.midiOutput.sendProgramChange (static_cast<uint8_t> (0xC0 | c), value);
        };

        switch (entry.address)
        {
            case program:
                programChange();
                break;

            case bankSelect:
                if (controllersOn)
                {
                    auto& cache = ui.systemArea().controllerCache[static_cast<std::size_t> (c)];
                    const int low = slot[blockB + trackBlock::bankSelect] & 0x7F;
                    // The bank's high byte must come before its low byte, whenever either is to be sent.
                    if (cache[midiController::bankSelect] != 0 || cache[midiController::bankSelectLow] != low)
                    {
                        // sendController is called directly here, so the cache is set by hand to
                        // keep later comparisons correct.
                        cache[midiController::bankSelect] = 0;
                        ui.midiOutput.sendController (static_cast<uint8_t> (0xB0 | c), midiController::bankSelect, 0);
                    }
                    ui.midiOutput.sendControllerIfChanged (c, midiController::bankSelectLow, low);
                    // Follows the bank bytes because a MIDI receiver applies a selected bank with
                    // the next program change.
                    programChange();
                }
                break;

            case volume:
                if (controllersOn)
                    ui.midiOutput.sendControllerIfChanged (c, midiController::volume, slot[blockB + trackBlock::volume]);
                break;

            case controller71:
                if (controllersOn)
                    ui.midiOutput.sendControllerIfChanged (c, midiController::controller71, slot[blockB + trackBlock::controller71]);
                break;

            case controller72:
                if (! controllersOn)
                    break;
                // Bit 7 of the stored value chooses the controller number. A stored 0x85 sends 5
                // on the alternative controller; without the bit, the value is converted by
                // offsetController72 first.
                if (const int value = slot[blockB + trackBlock::controller72]; (value & 0x80) != 0)
                    ui.midiOutput.sendControllerIfChanged (c, midiController::alternative72, value & 0x7F);
                else
                    ui.midiOutput.sendControllerIfChanged (c, midiController::controller72, MidiOutput::offsetController72 (value));
                break;

            // Other entries, such as pan or the key range, change the slot but send no message
            // from here.
            default:
                break;
        }
    }
}

std::unique_ptr<Mode> makeEditTrack()
{
    return std::make_unique<EditTrack>();
}

} // namespace zarquin::ui
