/*
 * Edits the sound of the current track, either a layered sound or a drum kit with key ranges,
 * through pages whose tables and parameter descriptors come from the program ROM. The selections
 * kept in UnitMemory (layer, sub-page, drum range) combine with a descriptor's id to give the byte
 * in the sound record, which is then read for display or changed. Wave bytes, tuning bytes, layer
 * states and the drum note have their own display and step rules, and the remaining entries fall
 * back to the generic paged handling. A sound edit has to be begun before a record byte is
 * written, so the record is looked up again after that point. Enter on a named action runs it on
 * the edit buffer or opens a small overlay that copies envelope presets, and Enter elsewhere asks
 * to store the sound.
 */
#include "ui/modes/EditSound.h"

#include "engine/FixedPoint.h"
#include "ui/Ui.h"
#include "ui/modes/PagedMode.h"
#include "ui/modes/SoundStore.h"

#include <algorithm>
#include <array>
#include <string>

namespace zarquin::ui
{

namespace
{
    using namespace editSound;

    using soundRecord::layerBit;
    using soundRecord::layerBitsMask;
    constexpr int layerBlockSize = static_cast<int> (soundRecord::layerBlockSize);
    constexpr int layerCount = static_cast<int> (soundRecord::layerCount);
    // A layer selection of this value or above stands for the switched-on layers together; 0 to 2
    // name a single layer.
    constexpr int allLayers = 3;
    constexpr int waveByteInLayer = 54;
    constexpr int envelopeBlockSize = 10;
    constexpr int drumRangeCount = static_cast<int> (soundRecord::keyMapEntryCount);
    constexpr int drumRangeSize = static_cast<int> (soundRecord::keyMapEntrySize);
    constexpr int soundBytes = static_cast<int> (soundRecordSize);
    constexpr int lastWaveGroup = 11;
    constexpr int drumTableItemCount = 9;
    constexpr std::size_t flags = soundRecord::flagsOffset;

    constexpr bool within (uint32_t address, uint32_t first, uint32_t last) noexcept
    {
        return address >= first && address <= last;
    }

    // The lookup runs anew at each call, so the result follows the slot's flag byte 32. A
    // reference kept from before a sound edit begins may name a different record from the one the
    // edit writes.
    SoundRecord& currentSound (Ui& ui) noexcept { return ui.memory.soundForTrack (ui.memory.currentTrack); }

    bool isDrumSound (const SoundRecord& s) noexcept { return soundRecord::isDrumKit (s.data()); }

    // A single selected layer is returned even when it is switched off. With the combined
    // selection the lowest switched-on layer stands for the group, and layer 0 is the fallback
    // when no layer bit is set.
    int effectiveLayer (Ui& ui) noexcept
    {
        if (ui.memory.soundLayer < allLayers)
            return ui.memory.soundLayer;
        const auto bits = currentSound (ui)[flags];
        for (int i = 0; i < layerCount; ++i)
            if ((bits & layerBit (i)) != 0)
                return i;
        return 0;
    }

    // A drum range outside 1..17 (a restored state can hold any byte) is used as range 1.
    int currentDrumRange (const Ui& ui) noexcept
    {
        return clampTo (ui.memory.drumRange, 1, drumRangeCount);
    }

    // Sub-pages 5 and 6 show envelopes 1 and 2; any other sub-page counts as envelope 0.
    int envelopeIndex (const Ui& ui) noexcept
    {
        return ui.memory.soundSubPage == 5 ? 1 : (ui.memory.soundSubPage == 6 ? 2 : 0);
    }

    // Ranges count from 1, so size times r is the end of entry r and the two key limits are found
    // by counting back from there. With 10-byte entries, range 1 has its low key in byte 5 and its
    // high key in byte 6.
    int rangeLow (const SoundRecord& s, int r) noexcept { return s[static_cast<std::size_t> (drumRangeSize * r - 5)]; }
    int rangeHigh (const SoundRecord& s, int r) noexcept { return s[static_cast<std::size_t> (drumRangeSize * r - 4)]; }

    // Tells whether range r is the first match for some key, as lower-numbered ranges take
    // precedence. With range 1 at 40..50, a range 2 at 45..50 owns nothing, while 45..52 owns keys
    // 51 and 52. A range whose high key lies below its low key owns nothing.
    bool ownsKey (const SoundRecord& s, int r)
    {
        const int low = rangeLow (s, r);
        const int high = rangeHigh (s, r);
        if (high < low)
            return false;
        // Range 1 has no lower-numbered rival, so it is judged by whether it reaches into keys
        // 36..95. A range 1 of 21..21 therefore counts as owning nothing.
        if (r == 1)
            return high > 35 && low <= 95;

        for (int key = low; key <= high; ++key)
        {
            bool taken = false;
            for (int j = 1; j < r && ! taken; ++j)
                taken = rangeLow (s, j) <= key && key <= rangeHigh (s, j);
            if (! taken)
                return true;
        }
        return false;
    }

    /** The offset in the sound of the byte an entry edits for a layer, or -1. */
    int soundByteOffset (Ui& ui, const ParameterDescriptor& entry, int layer)
    {
        const auto a = entry.address;
        if (! within (a, soundParametersFirst, soundParametersLast))
            return -1;

        // The descriptor id is the offset within the first layer, envelope or key range, and the
        // selections shift it. With 59-byte layers, layer 1 and envelope 2 add 59 + 20 = 79. The
        // tests rely on the address blocks following one another in the order layer, envelope, key
        // range; addresses before the layer block belong to the whole sound and get no shift.
        int offset = entry.id;
        if (within (a, layerParametersFirst, envelopeParametersFirst - 1))
            offset += layerBlockSize * layer;
        else if (within (a, envelopeParametersFirst, keyRangeParametersFirst - 1))
            offset += layerBlockSize * layer + envelopeBlockSize * envelopeIndex (ui);
        else if (within (a, keyRangeParametersFirst, soundParametersLast))
            offset += drumRangeSize * (currentDrumRange (ui) - 1);

        // Ids come from the ROM image, so the sum is checked against the record size before
        // callers use it as an index.
        return offset >= 0 && offset < soundBytes ? offset : -1;
    }

    int waveGroupStart (const Ui& ui, int group) { return ui.romParameters.rom().byteAt (waveGroupStarts + static_cast<uint32_t> (group)); }

    // Searches down from the last group to the first one whose start is not above the wave, which
    // needs ascending starts in the ROM. If group 3 started at 20 and group 4 at 28, wave 25 would
    // give group 3. Bit 7 of the byte is not part of the wave number and is masked off. Group 0 is
    // the result when no later group fits.
    int waveGroupOf (const Ui& ui, int waveByte)
    {
        const int wave = waveByte & 0x7F;
        int i = lastWaveGroup;
        while (i >= 1 && wave < waveGroupStart (ui, i))
            --i;
        return std::max (i, 0);
    }

    // Drum groups above 8 share item 6 of the drum list, so drum group 10 reads the word 12 bytes
    // into it. An item that names no page table gives table 0.
    int wavePageTableFor (const Ui& ui, bool drum, int group)
    {
        const int k = drum && group > 8 ? 6 : group;
        const uint32_t table = drum ? drumWaveTables : layeredWaveTables;
        const int t = pageTableOfItem (ui.romParameters.rom().wordAt (table + 2 * static_cast<uint32_t> (k)));
        return t < 0 ? 0 : t;
    }

    // Both records have the same layout: a word with the sub-page count less one, a word leading
    // to the list of names, then one word per sub-page naming its page table.
    uint32_t subPageRecord (Ui& ui) { return isDrumSound (currentSound (ui)) ? drumSubPages : layeredSubPages; }

    std::string listElement (const Ui& ui, const ParameterDescriptor& descriptor, int index)
    {
        const auto strings = ui.romParameters.stringList (descriptor);
        if (index >= 0 && static_cast<std::size_t> (index) < strings.size())
            return strings[static_cast<std::size_t> (index)];
        // An index outside the list gives blanks of the list's width, so the text still fills its
        // field.
        return std::string (static_cast<std::size_t> (std::max (descriptor.listWidth, 0)), ' ');
    }

    void writeText (Display& display, const std::string& text)
    {
        for (const auto c : text)
            display.putChar (static_cast<uint8_t> (c));
    }

    void blinkOff (Display& display)
    {
        const uint8_t command[] = { 0x91 };
        display.write (command);
    }

    // Writes one text blinking without clearing the blink flags set before it.
    void writeBlinking (Display& display, const std::string& text)
    {
        display.blinkAttribute = true;
        display.addTraffic (1);
        writeText (display, text);
        blinkOff (display);
    }

    /** The layers an edit acts on: every layer switched on when all are selected, else the effective one. */
    std::vector<int> editedLayers (Ui& ui)
    {
        // The list is complete before the caller changes anything, so edits cannot alter which
        // layers are visited. It is empty when the combined selection meets a sound with no layer
        // switched on, and the edit then touches nothing.
        std::vector<int> layers;
        if (ui.memory.soundLayer >= allLayers)
        {
            for (int i = 0; i < layerCount; ++i)
                if ((currentSound (ui)[flags] & layerBit (i)) != 0)
                    layers.push_back (i);
        }
        else
        {
            layers.push_back (effectiveLayer (ui));
        }
        return layers;
    }

    //==============================================================================
    class EditSound final : public PagedMode
    {
    public:
        // The page tables are chosen before drawing because the page to draw depends on them.
        // Setting drawnPage to -1 matches no page, so the page counts as not yet drawn.
        void enter (Ui& ui) override
        {
            pageListShown = false;
            choosePageTables (ui);
            ui.updateLeds();
            ui.drawnPage = -1;
            drawPage (ui);
        }

        // The toggle comes first because the effect settings and the page tables are taken from
        // whichever sound the track plays afterwards.
        void reselect (Ui& ui) override
        {
            ui.toggleSoundEdit();
            ui.loadEffectSettings (currentSound (ui));
            ui.updateEditLed();
            choosePageTables (ui);
            ui.drawnPage = -1;
            drawPage (ui);
        }

        // The track buttons are consumed here on both press and release, so PagedMode does not see
        // them.
        bool button (Ui& ui, uint8_t b, bool pressed) override
        {
            if (b == PanelButton::trackUp || b == PanelButton::trackDown)
                return true;
            return PagedMode::button (ui, b, pressed);
        }

        // When the cursor stands on the layer selection, the coming draw shows the layer states in
        // their hint form. drawPage clears the flag, so the hint lasts for one draw.
        void refresh (Ui& ui) override
        {
            if (const auto entry = currentEntry (ui); entry && entry->address == layerSelection)
                layerHint = true;
            ui.drawnPage = -1;
            drawPage (ui);
        }

        int ledIndex() const override { return 2; }

        void drawPage (Ui& ui) override
        {
            PagedMode::drawPage (ui);
            layerHint = false;
        }

        //==============================================================================
        int subPageCount (Ui& ui) override
        {
            // The record stores the count less one; a sub-page index is one byte.
            return std::min (ui.romParameters.rom().wordAt (subPageRecord (ui)) + 1, 256);
        }

        // Layered sounds and drum kits share one stored sub-page but read their counts from
        // different records. An index too high for the present kind is reset to 0 in memory, not
        // just in the result.
        int currentSubPage (Ui& ui) override
        {
            if (ui.memory.soundSubPage >= subPageCount (ui))
                ui.memory.soundSubPage = 0;
            return ui.memory.soundSubPage;
        }

        // Just fits the number into its byte; the limit for the current kind of sound is applied
        // by currentSubPage when the value is read.
        void setSubPage (Ui& ui, int subPage) override
        {
            ui.memory.soundSubPage = static_cast<uint8_t> (clampTo (subPage, 0, 255));
        }

        std::string extraText (Ui& ui, int subPage) override
        {
            const auto& rom = ui.romParameters.rom();
            // The name list has a 4-byte header: a word with the address offset, a byte packing
            // shift and width, and a count. A packed byte of 0x4A gives shift 2 from its upper
            // three bits and width 10 from its lower five.
            const uint32_t list = romBaseAddress + rom.wordAt (subPageRecord (ui) + 2);
            ParameterDescriptor names;
            names.indirect = true;
            names.listAddress = romBaseAddress + rom.wordAt (list);
            names.listShift = rom.byteAt (list + 2) >> 5;
            names.listWidth = rom.byteAt (list + 2) & 0x1F;
            names.listCount = rom.byteAt (list + 3);
            const auto strings = ui.romParameters.stringList (names);
            return subPage >= 0 && static_cast<std::size_t> (subPage) < strings.size() ? strings[static_cast<std::size_t> (subPage)]
                                                                                          : std::string();
        }

        // Sub-pages above 0 have a fixed table. Sub-page 0 has one table per wave group, and the
        // one in use is remembered in wavePageTable, which followWaveGroup updates.
        int pageTableId (Ui& ui) override
        {
            const int subPage = currentSubPage (ui);
            if (subPage > 0)
                return subPageTable (ui, subPage);

            const bool drum = isDrumSound (currentSound (ui));
            if (const int t = ui.memory.wavePageTable; t != 255)
            {
                // The remembered table may date from a sound of the other kind. It is kept when
                // its presence in the drum list agrees with the current sound being a drum kit;
                // otherwise the first table of the current kind replaces it.
                bool drumTable = false;
                for (int k = 0; k < drumTableItemCount && ! drumTable; ++k)
                    drumTable = pageTableOfItem (ui.romParameters.rom().wordAt (drumWaveTables + 2 * static_cast<uint32_t> (k))) == t;
                if (drumTable == drum)
                    return t;
            }

            const int first = subPageTable (ui, 0);
            // The memory is one byte with 255 meaning none, so a table number that does not fit is
            // returned but not remembered.
            ui.memory.wavePageTable = static_cast<uint8_t> (first >= 0 && first < 255 ? first : 255);
            return first;
        }

        // Returns the live byte behind an entry, or null when the entry has none in the sound.
        // With the combined layer selection this is the byte of the first switched-on layer, so
        // the display shows that layer's value.
        uint8_t* dataPointer (Ui& ui, const ParameterDescriptor& entry) override
        {
            if (entry.address == layerSelection)
                return &ui.memory.soundLayer;
            if (entry.address == drumNote)
                return &ui.memory.drumNote;
            const int offset = soundByteOffset (ui, entry, effectiveLayer (ui));
            return offset < 0 ? nullptr : &currentSound (ui)[static_cast<std::size_t> (offset)];
        }

        // With the combined selection there is no single layer whose state could be switched;
        // toggleLayer ignores that case as well.
        bool isEntryEnabled (Ui& ui, const ParameterDescriptor& entry) override
        {
            if (entry.address == layerStates && ui.memory.soundLayer >= allLayers)
                return false;
            return PagedMode::isEntryEnabled (ui, entry);
        }

        // Must run before the byte to change is looked up, because the edit works on the record
        // the track plays once the edit has begun.
        void willChange (Ui& ui, const ParameterDescriptor& entry) override
        {
            if (within (entry.address, soundParametersFirst, soundParametersLast))
                ui.beginSoundEdit();
        }

        bool entryText (Ui& ui, const ParameterDescriptor& entry, bool selected) override;
        bool changeEntry (Ui& ui, const ParameterDescriptor& entry, int delta, ValueRequest request) override;
        void enterOnEntry (Ui& ui, const ParameterDescriptor* entry) override;

    private:
        int subPageTable (Ui& ui, int subPage)
        {
            return pageTableOfItem (ui.romParameters.rom().wordAt (subPageRecord (ui) + 4 + 2 * static_cast<uint32_t> (subPage)));
        }

        // Starts from the first table so that pageTableId has a valid value to compare with, then
        // moves a layered sound to the table of its wave group. A drum kit stays on the first
        // table until its wave is edited.
        void choosePageTables (Ui& ui)
        {
            const int first = subPageTable (ui, 0);
            ui.memory.wavePageTable = static_cast<uint8_t> (first >= 0 && first < 255 ? first : 255);
            if (! isDrumSound (currentSound (ui)) && currentSubPage (ui) == 0)
                followWaveGroup (ui);
        }

        void followWaveGroup (Ui& ui)
        {
            const auto& s = currentSound (ui);
            const bool drum = isDrumSound (s);
            // The wave byte is byte 54 of a layer block, so layer 1 reads byte 59 + 54 = 113. In a
            // key range it lies 8 bytes before the end of the entry.
            const int waveByte = drum ? s[static_cast<std::size_t> (drumRangeSize * currentDrumRange (ui) - 8)]
                                      : s[static_cast<std::size_t> (layerBlockSize * effectiveLayer (ui) + waveByteInLayer)];
            const int pos = wavePageTableFor (ui, drum, waveGroupOf (ui, waveByte));
            if (pos == pageTableId (ui))
                return;

            // The page position is read before wavePageTable changes, since the current table
            // depends on that field. It carries over when the new table is long enough: position 3
            // stays 3 in a table of four pages and becomes 0 in one of three.
            const int index = currentPageIndex (ui);
            setTablePageIndex (ui, pos, index < tablePageCount (ui.romParameters.rom(), pos) ? index : 0);
            ui.memory.wavePageTable = static_cast<uint8_t> (std::min (pos, 255));
        }

        bool changeLayer (Ui& ui, const ParameterDescriptor& entry, int layer, int delta, ValueRequest request);
        void rememberLayer (Ui& ui, int layer, int waveOffset, int oldGroup);
        void toggleLayer (Ui& ui, const ParameterDescriptor& entry, int delta, ValueRequest request);
        void changeDrumNote (Ui& ui, const ParameterDescriptor& entry, int delta, ValueRequest request);
        void finishAction (Ui& ui);

        bool layerHint = false;
    };

    //==============================================================================
    bool EditSound::entryText (Ui& ui, const ParameterDescriptor& entry, bool)
    {
        // True means the entry was dealt with here, even if nothing was written; false leaves the
        // text to the generic code.
        auto& display = ui.display;
        const auto& s = currentSound (ui);
        const auto a = entry.address;

        if (a == drumNote)
        {
            // A range that owns no key shows question marks, because the selected note does not
            // belong to it.
            writeText (display, ownsKey (s, currentDrumRange (ui)) ? ui.romParameters.noteName (ui.memory.drumNote) : "???");
            return true;
        }

        if (a == layerStates)
        {
            blinkOff (display);
            for (int i = 0; i < layerCount; ++i)
            {
                // State 2 is solo and takes precedence over the plain on and off bit, but it shows
                // only while the sound is being edited. Layer i has bit 5 + i, so flags of 0xA0
                // read as on, off, on.
                const int d = ui.memory.soundEdited && (ui.memory.soloMask & layerBit (i)) != 0 ? 2 : (s[flags] >> (5 + i)) & 1;
                const auto text = listElement (ui, entry, d);
                const bool chosen = ui.memory.soundLayer == i;
                // The hint form draws the first layer's state twice, the second time blinking from
                // the cursor position displayColumns, and then leaves the loop without drawing the
                // other layers.
                if (layerHint)
                {
                    writeText (display, text);
                    display.cursor = displayColumns;
                    display.addTraffic (2);
                    writeBlinking (display, text);
                    valuesOnly = true;
                    break;
                }
                if (chosen)
                    writeBlinking (display, text);
                else
                    writeText (display, text);
            }
            return true;
        }

        const bool waveGroupEntry = a == layerWaveGroup || a == keyRangeWaveGroup;
        const bool waveEntry = a == layerWave || a == keyRangeWave;
        const bool tuningEntry = a == layerOctave || a == layerSemitone || a == keyRangeOctave || a == keyRangeSemitone;
        if (! waveGroupEntry && ! waveEntry && ! tuningEntry)
            return false;

        const auto* p = dataPointer (ui, entry);
        if (p == nullptr)
            return true;

        if (waveGroupEntry)
        {
            const auto names = ui.romParameters.describe (a == layerWaveGroup ? layerGroupNames : drumGroupNames);
            writeText (display, listElement (ui, names, waveGroupOf (ui, *p)));
        }
        else if (waveEntry)
        {
            writeText (display, listElement (ui, entry, *p & 0x7F));
        }
        else
        {
            // The byte is one signed semitone count shown as two entries, with descriptor type 12
            // marking the octave. Division truncates towards zero, so both parts share a sign: -14
            // shows as octave -1 and semitone -2.
            const int c = static_cast<int8_t> (*p);
            writeText (display, ui.romParameters.valueText (entry, entry.type == 12 ? c / 12 : c % 12));
        }
        return true;
    }

    bool EditSound::changeEntry (Ui& ui, const ParameterDescriptor& entry, int delta, ValueRequest request)
    {
        const auto a = entry.address;
        const bool drum = isDrumSound (currentSound (ui));
        const bool layerParameter = within (a, layerParametersFirst, keyRangeParametersFirst - 1);

        // A parameter of a switched-off layer is refused before any sound edit begins. The
        // callback then leads back to the first page of sub-page 0; it uses this object, which
        // must still exist when it runs.
        if (! drum && layerParameter && ui.memory.soundLayer < allLayers
            && (currentSound (ui)[flags] & layerBit (ui.memory.soundLayer)) == 0)
        {
            ui.showMessage (layerOffText, messageTicks, [this] (Ui& u) {
                setSubPage (u, 0);
                setPageIndex (u, 0);
                u.refreshMode();
            });
            return true;
        }

        if (a == drumNote)
        {
            changeDrumNote (ui, entry, delta, request);
            return true;
        }

        if (a == layerStates)
        {
            toggleLayer (ui, entry, delta, request);
            return true;
        }

        // Wave and tuning bytes are each shown as two entries, so a plain step on the byte would
        // be wrong. Other layer parameters come through here just when the combined selection
        // needs the change repeated per layer; the rest return false for generic handling.
        const bool pairEntry = a == layerWaveGroup || a == layerWave || a == layerOctave || a == layerSemitone
                            || a == keyRangeWaveGroup || a == keyRangeWave || a == keyRangeOctave || a == keyRangeSemitone;
        if (! pairEntry && ! (! drum && layerParameter && ui.memory.soundLayer >= allLayers))
            return false;

        willChange (ui, entry);
        bool changed = false;
        // A drum kit is changed once, as its key range and not a layer picks the byte. In the
        // layer loop the call stands before the || so that an earlier change does not
        // short-circuit it and skip the remaining layers.
        if (drum)
            changed = changeLayer (ui, entry, effectiveLayer (ui), delta, request);
        else
            for (const int layer : editedLayers (ui))
                changed = changeLayer (ui, entry, layer, delta, request) || changed;
        if (changed)
            redrawValue (ui, entry);
        return true;
    }

    // Changes one byte for one layer and reports whether it ended up different. The byte is a
    // reference into the record, so the final comparison also sees what rememberLayer did to bit
    // 7.
    bool EditSound::changeLayer (Ui& ui, const ParameterDescriptor& entry, int layer, int delta, ValueRequest request)
    {
        const int offset = soundByteOffset (ui, entry, layer);
        if (offset < 0)
            return false;

        auto& s = currentSound (ui);
        auto& byte = s[static_cast<std::size_t> (offset)];
        const uint8_t old = byte;
        const bool drum = isDrumSound (s);
        const auto a = entry.address;

        if (a == layerWaveGroup || a == keyRangeWaveGroup)
        {
            const int group = waveGroupOf (ui, byte);
            const int high = ui.romParameters.describe (a == layerWaveGroup ? layerGroupNames : drumGroupNames).high;
            const int n = request.setDefault ? RomParameters::defaultValue (0, high, request.kind) : clampTo (group + delta, 0, high);
            // A new group starts at its first wave, while bit 7 keeps its old value. rememberLayer
            // relies on both: it derives the new group from the byte and saves bit 7 as that of
            // the old group.
            byte = static_cast<uint8_t> ((waveGroupStart (ui, std::max (n, 0)) & 0x7F) | (old & 0x80));
            if (! drum)
                rememberLayer (ui, layer, offset, group);
            followWaveGroup (ui);
        }
        else if (a == layerWave || a == keyRangeWave)
        {
            // Stepping can cross a group border, while a default is confined to the current group.
            // In a group of waves 20..27, one step up from 27 gives 28, and the layer memory and
            // the page table then follow the new group.
            const int v = byte & 0x7F;
            const int group = waveGroupOf (ui, v);
            int value = clampTo (v + delta, 0, entry.high);
            if (request.setDefault)
            {
                const int low = waveGroupStart (ui, group);
                const int high = std::min (waveGroupStart (ui, group + 1) - 1, entry.high);
                value = RomParameters::defaultValue (low, high, request.kind);
            }
            byte = static_cast<uint8_t> ((value & 0x7F) | (old & 0x80));
            if (waveGroupOf (ui, byte) != group)
            {
                if (! drum)
                    rememberLayer (ui, layer, offset, group);
                followWaveGroup (ui);
            }
        }
        else if (a == layerOctave || a == layerSemitone || a == keyRangeOctave || a == keyRangeSemitone)
        {
            // The two parts are split, one is changed, and they are joined again. An octave step
            // from 14 (1 and 2) gives 24 + 2 = 26. A semitone step may reach 12 to carry over: 11
            // plus 1 is stored as 12 and reads back as octave 1, semitone 0. The limit of 59 is
            // four octaves plus 11.
            const int c = static_cast<int8_t> (byte);
            int octave = c / 12;
            int semitone = c % 12;
            if (entry.type == 12)
            {
                octave = request.setDefault ? RomParameters::defaultValue (-4, 4, request.kind) : clampTo (octave + delta, -4, 4);
            }
            else if (request.setDefault)
            {
                // The bounds keep a default within the present octave: from 14 the semitone lies
                // in 0..11, from -14 in -11..0, and between -11 and 11 either sign is possible.
                const int low = c >= 12 ? 0 : -11;
                const int high = c <= -12 ? 0 : 11;
                semitone = RomParameters::defaultValue (low, high, request.kind);
            }
            else
            {
                semitone = clampTo (semitone + delta, -12, 12);
            }
            byte = static_cast<uint8_t> (static_cast<int8_t> (clampTo (12 * octave + semitone, -59, 59)));
        }
        else
        {
            const int value = RomParameters::extractValue (entry, byte);
            const int next = request.setDefault ? RomParameters::defaultValue (entry, request.kind)
                                                : ui.romParameters.stepValue (entry, value, delta);
            // The value is inserted into the existing byte, so bits that belong to other fields
            // are kept.
            byte = RomParameters::insertValue (entry, byte, next);
        }
        return byte != old;
    }

    // Swaps a layer's wave settings when its wave group changes: bit 7 of the wave byte and the
    // three bytes after it. The memory holds one group per layer, the one last left. Going from 3
    // to 4 and back restores the settings of 3, but going 3, 4, 5, 3 gives defaults, since by then
    // the memory holds group 4.
    void EditSound::rememberLayer (Ui& ui, int layer, int waveOffset, int oldGroup)
    {
        // The wave byte and the three bytes after it must all lie in the sound.
        if (layer < 0 || layer >= layerCount || waveOffset + 3 >= soundBytes)
            return;

        auto& s = currentSound (ui);
        auto& memory = ui.memory.layerMemory[static_cast<std::size_t> (layer)];
        const auto w = static_cast<std::size_t> (waveOffset);
        const int group = waveGroupOf (ui, s[w]);

        uint8_t restoredBit = 0;
        // These values apply when the new group is not the remembered one; group 9 starts with 4
        // in the second byte.
        std::array<uint8_t, 3> restored { 0, static_cast<uint8_t> (group == 9 ? 4 : 0), 0 };
        if (group == memory[0])
        {
            restoredBit = memory[1] & 0x80;
            restored = { memory[2], memory[3], memory[4] };
        }

        // The restored values were copied out above because this overwrites them. The record still
        // holds the old group's bit 7 and three bytes here, so they must be saved before the lines
        // below replace them.
        memory = { static_cast<uint8_t> (oldGroup), static_cast<uint8_t> (s[w] & 0x80), s[w + 1], s[w + 2], s[w + 3] };
        s[w] = static_cast<uint8_t> ((s[w] & 0x7F) | restoredBit);
        for (std::size_t i = 0; i < 3; ++i)
            s[w + 1 + i] = restored[i];
    }

    // Steps the selected layer through off (0), on (1) and solo (2). The results are worked out in
    // local copies, so a refused step leaves the flags and the solo state as they were.
    void EditSound::toggleLayer (Ui& ui, const ParameterDescriptor& entry, int delta, ValueRequest request)
    {
        const int layer = ui.memory.soundLayer;
        if (layer >= allLayers)
            return;

        ui.beginSoundEdit();
        auto& s = currentSound (ui);
        auto& memory = ui.memory;
        const uint8_t bit = layerBit (layer);
        const uint8_t before = s[flags];

        const int d = (memory.soloMask & bit) != 0 ? 2 : ((before & bit) != 0 ? 1 : 0);
        const int n = request.setDefault ? RomParameters::defaultValue (0, 2, request.kind) : clampTo (d + delta, 0, 2);
        if (n == d)
            return;

        uint8_t next = before;
        uint8_t solo = memory.soloMask;
        uint8_t saved = memory.soloSavedBits;
        if (n == 0)
        {
            next = static_cast<uint8_t> (before & ~bit);
        }
        else if (n == 1)
        {
            // Choosing on while a solo is active ends the solo and brings back the saved layer
            // bits. With layers 0 and 2 on, soloing layer 0 leaves just that bit set, and stepping
            // it back to 1 switches layer 2 on again.
            if (solo != 0)
            {
                next = static_cast<uint8_t> ((before & ~layerBitsMask) | (saved & layerBitsMask));
                solo = 0;
            }
            else
            {
                next = static_cast<uint8_t> (before | bit);
            }
        }
        else
        {
            // The selected layer's own solo was caught by the n == d test, so a set mask here
            // means another layer is soloed. A second solo would overwrite the saved bits with the
            // reduced ones.
            if (solo != 0)
                return;
            saved = static_cast<uint8_t> (before & layerBitsMask);
            solo = bit;
            next = static_cast<uint8_t> ((before & ~layerBitsMask) | bit);
        }

        // A sound without any layer would be silent: refused.
        if ((next & layerBitsMask) == 0)
            return;

        s[flags] = next;
        memory.soloMask = solo;
        memory.soloSavedBits = saved;
        if (next != before)
            redrawValue (ui, entry);
    }

    // Moves the note, then selects the range to edit with it. The first range containing the note
    // wins, the same precedence ownsKey uses.
    void EditSound::changeDrumNote (Ui& ui, const ParameterDescriptor& entry, int delta, ValueRequest request)
    {
        const int note = request.setDefault ? RomParameters::defaultValue (entry.low, entry.high, request.kind)
                                            : clampTo (ui.memory.drumNote + delta, entry.low, entry.high);
        ui.memory.drumNote = static_cast<uint8_t> (clampTo (note, 0, 255));

        const auto& s = currentSound (ui);
        const int held = ui.memory.drumNote;
        for (int r = 1; r <= drumRangeCount; ++r)
        {
            if (rangeLow (s, r) <= held && held <= rangeHigh (s, r))
            {
                ui.memory.drumRange = static_cast<uint8_t> (r);
                drawPage (ui);
                return;
            }
        }

        // No range holds the note, so the search looks for one that owns no key, beginning after
        // the current range and wrapping round. With 17 ranges, step 1 from range 17 gives range 1
        // and step 17 returns to the start. If every range owns a key, the selection stays.
        const int from = currentDrumRange (ui);
        for (int step = 1; step <= drumRangeCount; ++step)
        {
            const int r = (from - 1 + step) % drumRangeCount + 1;
            if (! ownsKey (s, r))
            {
                ui.memory.drumRange = static_cast<uint8_t> (r);
                break;
            }
        }
        drawPage (ui);
    }

    // Common ending of the actions that rewrite the edit buffer. The solo mask is cleared because
    // the saved layer bits describe the sound before the action.
    void EditSound::finishAction (Ui& ui)
    {
        ui.loadEffectSettings (currentSound (ui));
        ui.memory.soloMask = 0;
        setPageIndex (ui, 0);
        ui.showMessage (doneText, messageTicks);
    }

    //==============================================================================
    /** Copies one of the ROM's envelope presets into the selected layers' envelope. */
    class EnvelopeDefaults final : public PagedMode
    {
    public:
        void enter (Ui& ui) override
        {
            ui.drawnPage = -1;
            drawPage (ui);
        }

        // Cursor and page buttons are swallowed here. A mode button acts on its press and selects
        // the mode directly; its release goes on to PagedMode.
        bool button (Ui& ui, uint8_t b, bool pressed) override
        {
            if (b == PanelButton::cursorLeft || b == PanelButton::cursorRight || b == PanelButton::page)
                return true;

            bool isModeButton = false;
            const int mode = Ui::modeForButton (b, isModeButton);
            if (isModeButton && pressed)
            {
                ui.selectMode (mode);
                return true;
            }
            return PagedMode::button (ui, b, pressed);
        }

        int pageTableId (Ui&) override { return envelopeDefaultsPageTable; }

        uint8_t* dataPointer (Ui& ui, const ParameterDescriptor& entry) override
        {
            // The envelope number is recomputed from the sub-page at each call, so a value written
            // through this pointer does not last. The other entry edits the preset number used on
            // Enter.
            envelope = static_cast<uint8_t> (envelopeIndex (ui));
            return entry.address == envelopeChoice ? &envelope : &preset;
        }

        void enterOnEntry (Ui& ui, const ParameterDescriptor*) override
        {
            ui.beginSoundEdit();
            const auto& rom = ui.romParameters.rom();
            // Presets are 10 bytes each, so preset 3 is read from 30 bytes into the table. In the
            // sound, layer 1 and envelope 2 are written at bytes 59 + 20 = 79 to 88.
            const uint64_t source = uint64_t { envelopePresetsOffset } + 10u * preset;
            const int e = envelopeIndex (ui);
            for (const int layer : editedLayers (ui))
                for (int i = 0; i < envelopeBlockSize; ++i)
                    ui.memory.editBuffer[static_cast<std::size_t> (layerBlockSize * layer + envelopeBlockSize * e + i)]
                        = rom.byteAtOffset (source + static_cast<uint64_t> (i));

            ui.popMode();   // this overlay is retired here; only the Ui is used from now on
            ui.showMessage (doneText, messageTicks);
        }

    private:
        uint8_t envelope = 0;
        uint8_t preset = 0;
    };

    void EditSound::enterOnEntry (Ui& ui, const ParameterDescriptor* entry)
    {
        // Actions are entries that have a name but no value. On other entries, or with no entry at
        // all, Enter asks to store the sound.
        if (entry == nullptr || ! entry->nameOnly)
        {
            askStoreSound (ui, false);
            return;
        }

        auto& memory = ui.memory;
        switch (entry->address)
        {
            case envelopeDefaultsAction:
                ui.pushMode (std::make_unique<EnvelopeDefaults>());
                break;

            case initialiseAction:
            {
                ui.beginSoundEdit();
                // The kind is read after the edit has begun and before the buffer is overwritten,
                // so it describes the sound being replaced. Initialising keeps that kind.
                const bool wasDrum = isDrumSound (memory.editBuffer);
                if (wasDrum)
                    memory.defaultDrumSound (memory.editBuffer);
                else
                    memory.editBuffer = memory.defaultSound();
                layerHint = wasDrum;
                finishAction (ui);
                break;
            }

            case drumSoundAction:
                ui.beginSoundEdit();
                memory.defaultDrumSound (memory.editBuffer);
                finishAction (ui);
                break;

            case clearKeyMapAction:
                ui.beginSoundEdit();
                for (int r = 1; r <= drumRangeCount; ++r)
                {
                    // With 21..21 everywhere no range owns a key: range 1 does not reach above 35,
                    // and key 21 of the others is already taken by range 1. changeDrumNote can
                    // then hand out any of them to a new note.
                    memory.editBuffer[static_cast<std::size_t> (drumRangeSize * r - 5)] = 21;
                    memory.editBuffer[static_cast<std::size_t> (drumRangeSize * r - 4)] = 21;
                }
                memory.drumRange = 1;
                finishAction (ui);
                break;

            default:
                break;
        }
    }
}

// The sub-page, layer and range selections live in UnitMemory, so a newly made mode continues from
// them.
std::unique_ptr<Mode> makeEditSound()
{
    return std::make_unique<EditSound>();
}

} // namespace zarquin::ui
