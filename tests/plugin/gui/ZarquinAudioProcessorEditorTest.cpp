/*
 * Tests the editor between a real processor and a simulated user. EditorFixture replaces the
 * editor's display source, clock, file choosers and message boxes with recorded or settable ones,
 * so a test sets the snapshot or the time, calls refreshDisplay and reads the panel, or answers a
 * recorded dialog through its stored callback. Key tests stop the unit's thread first, so that
 * events stay in the queue or cycles run under the test's control. The last test builds its own
 * processor because it needs a manual clock.
 */
#include "GuiTestSupport.h"

#include "../ProcessorTestSupport.h"
#include "plugin/ZarquinAudioProcessorEditor.h"
#include "support/PlayableRomSet.h"
#include "support/SyntheticRomSet.h"
#include "support/TemporaryHome.h"

#include <cstring>

using zarquin::ZarquinAudioProcessor;
using zarquin::ZarquinAudioProcessorEditor;

using zarquin::ui::PanelButton;
using zarquin::test::OnScreen;
using zarquin::test::pumpMessages;
using Editor = ZarquinAudioProcessorEditor;
using Cursor = qvkit::QvCharacterLcd::CursorState;
using zarquin::ui::TrackSlot;
using zarquin::ui::Ui;

namespace
{
    using Event = std::pair<int, bool>;

    enum class Roms { none, installed };

    // A processor in a fresh HOME (without ROMs, or with the playable set installed), an editor
    // on it with the display snapshot, the clock, the file choosers and the message boxes in
    // the test's hands.
    struct EditorFixture
    {
        // The order of these members matters. The temporary home must exist, and the ROMs must be
        // in it, before the processor is constructed. On destruction the editor goes before the
        // processor it refers to, and the home goes last.
        zarquin::test::TemporaryHome home;
        // The initialiser of this flag does the installing, which places that step between the
        // home and the processor.
        const bool romsInstalled;
        ZarquinAudioProcessor processor;
        std::unique_ptr<Editor> editor;
        zarquin::DisplaySnapshot snapshot;
        juce::int64 now = 0;

        // A request is kept with its callback, so a test can answer it later, and more than once,
        // as if the user had chosen a file.
        struct Chooser { Editor::ChooserRequest request; std::function<void (const juce::File&)> onChosen; };
        // The callback takes the result number a real message box would give, which is not the
        // index of the button.
        struct Box { juce::MessageBoxOptions options; std::function<void (int)> onResult; };
        std::vector<Chooser> choosers;
        std::vector<Box> boxes;

        // A stored size of 0 x 0 stands for no stored size, and the editor then opens at its
        // default.
        explicit EditorFixture (Roms roms = Roms::none, int storedWidth = 0, int storedHeight = 0)
            : romsInstalled (roms == Roms::installed && install (home))
        {
            // The sizes are set before the editor is made because its constructor reads them.
            processor.editorWidth = storedWidth;
            processor.editorHeight = storedHeight;
            editor = std::make_unique<Editor> (processor);
            // These hooks can only be set once the editor exists. That is early enough for the
            // question about missing ROMs, which comes after construction.
            editor->snapshotSource = [this] { return snapshot; };
            editor->clock = [this] { return now; };
            editor->openChooser = [this] (const Editor::ChooserRequest& r, std::function<void (const juce::File&)> f)
            {
                choosers.push_back ({ r, std::move (f) });
            };
            editor->showMessageBox = [this] (const juce::MessageBoxOptions& o, std::function<void (int)> f)
            {
                boxes.push_back ({ o, std::move (f) });
            };

            snapshot.powered = true;
            // Blanks give a defined empty screen: on a character LCD a zero byte is a character
            // code, not an end of text.
            std::memset (snapshot.text, ' ', sizeof snapshot.text);
        }

        // It is static because it runs in the initialiser list, before the processor and the
        // editor exist. It returns true so that it can stand in the && expression there.
        static bool install (const zarquin::test::TemporaryHome& h)
        {
            zarquin::test::PlayableRomSet().install (h.applicationData());
            return true;
        }

        // Only a running unit takes keys; its thread is stopped so that they stay for takeEvents.
        bool holdKeys()
        {
            return zarquin::test::takeOverUnit (processor) != nullptr;
        }

        // Taking the events empties the queue, so each call returns what arrived since the one
        // before. Plain pairs are returned because they can be compared with a literal list.
        std::vector<Event> takeEvents()
        {
            std::vector<zarquin::PanelEvent> events;
            processor.getUnitRunner().takePanelEvents (events);
            std::vector<Event> pairs;
            for (const auto& e : events)
                pairs.emplace_back (e.button, e.pressed);
            return pairs;
        }

        qvkit::QvCharacterLcd& lcd() { return editor->getPanel().getLcd(); }
        // The key must be one that has an LED above it, since the pointer is used unchecked.
        float ledAbove (PanelButton::Code key) { return editor->getPanel().getLedAbove (key)->getLevel(); }
    };

    // Snapshot LED i sits above this key.
    const PanelButton::Code ledKeys[4] = { PanelButton::editTrack, PanelButton::selectSound, PanelButton::editSound, PanelButton::presets };
}

TEST (ZarquinAudioProcessorEditor, LcdAndLedsShowTheSnapshot)
{
    EditorFixture f;
    const char* line = "SOUND 001 Piano ";
    // The line is exactly 16 characters, one full row, and is copied without its terminator. Cell
    // 16 is then the first cell of the second row.
    std::memcpy (f.snapshot.text, line, 16);
    f.snapshot.text[16] = 0xFF;                      // codes above 0x7F are characters too
    f.snapshot.text[17] = 0xE7;
    f.snapshot.text[18] = 10;                        // custom glyph 10 & 7 = 2
    const uint8_t rows[8] = { 0x11, 0x0A, 0x04, 0x0A, 0x11, 0x00, 0x1F, 0x00 };
    std::memcpy (f.snapshot.glyphs + 2 * 8, rows, 8);
    f.snapshot.glyphGeneration = 1;
    f.snapshot.cursor = 17;
    f.editor->refreshDisplay();

    for (int i = 0; i < 32; ++i)
        EXPECT_EQ (f.lcd().getCharacter (i % 16, i / 16), static_cast<int> (f.snapshot.text[i])) << "cell " << i;

    // Bit 4 is the leftmost of the five pixels: the first row, 0x11 or 10001, lights x = 0 and x =
    // 4. The glyph is read at column 2 of row 1, which is cell 18.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ (f.lcd().isPixelLit (2, 1, x, y), ((rows[y] >> (4 - x)) & 1) != 0) << x << "," << y;

    // Cell 17 is column 17 % 16 = 1 of row 17 / 16 = 1.
    EXPECT_EQ (f.lcd().getCursor(), (Cursor { 1, 1, 1, 0, 1000 }));
    // A negative cell means that no cursor is shown.
    f.snapshot.cursor = -1;
    f.editor->refreshDisplay();
    EXPECT_EQ (f.lcd().getCursor(), (Cursor { 0, 0, 0, 0, 1000 }));

    // Each LED of the snapshot on its own lights the LED above its key.
    for (int lit = 0; lit < 4; ++lit)
    {
        // Lighting one LED at a time would expose two that are swapped, which lighting all of them
        // together would hide.
        for (int i = 0; i < 4; ++i)
            f.snapshot.leds[i] = i == lit ? 1 : 0;

        f.editor->refreshDisplay();

        for (int i = 0; i < 4; ++i)
            EXPECT_EQ (f.ledAbove (ledKeys[i]), i == lit ? 1.0f : 0.0f) << "snapshot LED " << lit << ", panel LED " << i;
    }

    // Unpowered: the LCD goes dark and every LED off, whatever the snapshot says.
    f.snapshot.powered = false;
    // LED 3 was left lit by the last pass of the loop, so the power flag has to override a
    // snapshot that still asks for light.
    f.editor->refreshDisplay();
    EXPECT_FALSE (f.lcd().isPowered());
    EXPECT_EQ (f.ledAbove (ledKeys[3]), 0.0f);
}

TEST (ZarquinAudioProcessorEditor, BlinkingCellsAndLedsAlternateEvery400Milliseconds)
{
    EditorFixture f;
    f.snapshot.text[0] = 'A';
    f.snapshot.blink[0] = 1;
    f.snapshot.text[1] = 'B';
    // An LED value of 2 blinks and 1 is steady, so the second LED and the plain B serve as
    // controls that must not change.
    f.snapshot.leds[0] = 2;
    f.snapshot.leds[1] = 1;

    struct Case { juce::int64 ms; bool on; };
    // The phase is on while ms / 400 is even: 799 / 400 is 1 and off, 800 / 400 is 2 and on again.
    // The pairs 399, 400 and 799, 800 pin both edges.
    const Case cases[] = { { 0, true }, { 399, true }, { 400, false }, { 799, false }, { 800, true }, { 1200, false }, { 1600, true } };

    for (const auto& c : cases)
    {
        // The editor reads the time through its clock hook, so no real waiting is needed.
        f.now = c.ms;
        f.editor->refreshDisplay();
        EXPECT_EQ (f.lcd().getCharacter (0, 0), c.on ? 'A' : ' ') << c.ms;
        EXPECT_EQ (f.lcd().getCharacter (1, 0), 'B') << c.ms;
        EXPECT_EQ (f.ledAbove (ledKeys[0]), c.on ? 1.0f : 0.0f) << c.ms;
        EXPECT_EQ (f.ledAbove (ledKeys[1]), 1.0f) << c.ms;
    }
}

TEST (ZarquinAudioProcessorEditor, ArrowKeysPostAPressThenARelease)
{
    EditorFixture f (Roms::installed);
    ASSERT_TRUE (f.holdKeys());

    struct Case { int keyCode; int code; };
    const Case cases[] = { { juce::KeyPress::leftKey, 1 }, { juce::KeyPress::rightKey, 17 },
                           { juce::KeyPress::upKey, 3 }, { juce::KeyPress::downKey, 0 } };

    for (const auto& c : cases)
    {
        // Shift is held here to show that a modifier does not stop an arrow key from working.
        EXPECT_TRUE (f.editor->keyPressed (juce::KeyPress (c.keyCode, juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_EQ (f.takeEvents(), (std::vector<Event> { { c.code, true }, { c.code, false } })) << c.keyCode;
    }

    // Returning false leaves an unused key to whoever handles it next, and nothing may be posted
    // for it.
    EXPECT_FALSE (f.editor->keyPressed (juce::KeyPress ('a')));
    EXPECT_FALSE (f.editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)));
    EXPECT_TRUE (f.takeEvents().empty());

    // On screen: after clicks on a key and on the knob the arrow keys still reach the editor,
    // and the knob does not take them.
    OnScreen screen (*f.editor);
    pumpMessages (50);
    auto& panel = f.editor->getPanel();
    screen.click (screen.centreOf (*panel.getKeyButton (12)));
    EXPECT_EQ (f.takeEvents(), (std::vector<Event> { { 12, true }, { 12, false } }));
    // A value in the middle leaves room both ways, so an arrow key taken by the knob would show in
    // either direction.
    panel.getVolumeKnob().setValue (50.0, juce::dontSendNotification);
    screen.click (screen.centreOf (panel.getVolumeKnob()));

    // This key goes in through the window's peer, so it depends on where the keyboard focus is,
    // unlike the direct keyPressed calls above.
    EXPECT_TRUE (screen.key (juce::KeyPress::upKey));
    EXPECT_EQ (f.takeEvents(), (std::vector<Event> { { 3, true }, { 3, false } }));
    EXPECT_EQ (panel.getVolumeKnob().getValue(), 50.0);
}

TEST (ZarquinAudioProcessorEditor, StoredSizeSurvivesConstruction)
{
    EditorFixture f (Roms::none, 2048, 192);
    EXPECT_EQ (f.editor->getWidth(), 2048);
    EXPECT_EQ (f.editor->getHeight(), 192);
    // Building the editor sets a size, which is also written back to the processor, so the default
    // must not overwrite the stored one on the way.
    EXPECT_EQ (f.processor.editorWidth.load(), 2048);

    EditorFixture none;
    EXPECT_EQ (none.editor->getWidth(), 1024);
    EXPECT_EQ (none.editor->getHeight(), 96);
}

TEST (ZarquinAudioProcessorEditor, DesignIsScaledAndCentred)
{
    EditorFixture f;

    struct Case { int width, height; float scale, x, y; };
    // The scale is the smaller of width / 1024 and height / 96, and half of what is left over goes
    // on each side. For 2048 x 96 that is min (2, 1) = 1 and (2048 - 1024) / 2 = 512.
    const Case cases[] = {
        { 1024, 96, 1.0f, 0.0f, 0.0f },
        { 2048, 192, 2.0f, 0.0f, 0.0f },
        { 2048, 96, 1.0f, 512.0f, 0.0f },     // the height decides; black bars each side
        { 1024, 192, 1.0f, 0.0f, 48.0f },
        { 512, 48, 0.5f, 0.0f, 0.0f },
    };

    for (const auto& c : cases)
    {
        f.editor->setSize (c.width, c.height);

        // The settings strip is hidden here but must follow the same transform, or it would appear
        // misplaced when it is opened. The casts give the list one common element type.
        for (auto* layer : { static_cast<juce::Component*> (&f.editor->getPanel()), static_cast<juce::Component*> (&f.editor->getSettings()) })
        {
            const auto t = layer->getTransform();
            EXPECT_NEAR (t.mat00, c.scale, 1e-5) << c.width << "x" << c.height;
            EXPECT_NEAR (t.mat11, c.scale, 1e-5);
            EXPECT_NEAR (t.mat02, c.x, 1e-3);
            EXPECT_NEAR (t.mat12, c.y, 1e-3);
        }

        // A resize is stored in the processor at once.
        EXPECT_EQ (f.processor.editorWidth.load(), c.width);
        EXPECT_EQ (f.processor.editorHeight.load(), c.height);
    }
}

TEST (ZarquinAudioProcessorEditor, VolumeVoicesAndTheLoadLabel)
{
    EditorFixture f;
    auto& panel = f.editor->getPanel();
    auto& settings = f.editor->getSettings();

    f.processor.outputGain = 0.25f;
    // This is the first tick for the load label below. The message loop does not run in this test,
    // so only direct calls count as ticks.
    f.editor->refreshDisplay();
    EXPECT_EQ (panel.getVolumeKnob().getValue(), 25.0);
    panel.getVolumeKnob().setValue (60.0, juce::sendNotificationSync);
    EXPECT_FLOAT_EQ (f.processor.outputGain.load(), 0.6f);

    f.processor.polyphony = 40;
    EXPECT_FALSE (settings.isVisible());
    // The panel's callback is called directly in place of a click, as no window is open here.
    panel.onSettingsClicked();
    EXPECT_TRUE (settings.isVisible());
    // Opening the strip is what brings the slider up to date with the processor's count of 40.
    EXPECT_EQ (settings.getVoicesSlider().getValue(), 40.0);
    EXPECT_EQ (f.processor.polyphony.load(), 40) << "showing the strip sends nothing";
    settings.getVoicesSlider().setValue (64.0, juce::sendNotificationSync);
    EXPECT_EQ (f.processor.polyphony.load(), 64);
    settings.onBack();
    EXPECT_FALSE (settings.isVisible());

    // The load label is rewritten on every eighth tick only (one tick ran above).
    for (int tick = 2; tick <= 7; ++tick)
        f.editor->refreshDisplay();
    // After seven ticks the label still has its starting text. The eighth rewrites it in another
    // form, which makes the change visible although the load is 0.0 in both.
    EXPECT_EQ (panel.getCpuLabel().getText(), "CPU=0.0%");
    f.editor->refreshDisplay();
    EXPECT_EQ (panel.getCpuLabel().getText(), "0.0% CPU");
}

TEST (ZarquinAudioProcessorEditor, SoundFileNames)
{
    struct Case { const char* soundName; const char* fileName; };
    // Trailing blanks and tabs are cut, and control characters, slash and colon are dropped
    // without a substitute. A name with nothing left gets the default. The Pad literal is split in
    // two because the A would otherwise be read as part of the hex escape before it.
    const Case cases[] = {
        { "Strings 1", "Strings 1" },
        { "", "Corvane Sound" },
        { "Bass   \t ", "Bass" },
        { "Pad\x01\x1f" "A\x7f", "PadA" },
        { "    ", "Corvane Sound" },
        { "Lead/Solo:2", "LeadSolo2" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (Editor::soundFileName (juce::String::fromUTF8 (c.soundName)), juce::String (c.fileName)) << c.soundName;
}

TEST (ZarquinAudioProcessorEditor, SysExChoosersAndTheirFailures)
{
    EditorFixture f;
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    // The save flag also decides whether the chooser should warn about overwriting; a load has
    // neither flag.
    struct Case { int action; const char* title; const char* file; bool save; };
    const Case cases[] = {
        { Editor::loadSysEx, "Load SysEx", "Corvane.syx", false },
        { Editor::saveBank, "Save Bank as SysEx", "Corvane.syx", true },
        { Editor::saveSound, "Save Sound as SysEx", "Corvane Sound.syx", true },   // no unit: no sound name
    };

    for (const auto& c : cases)
    {
        f.choosers.clear();
        f.editor->chooseSysExFile (c.action);
        ASSERT_EQ (f.choosers.size(), 1u);
        const auto& r = f.choosers[0].request;
        EXPECT_EQ (r.title, c.title);
        EXPECT_EQ (r.initialFile, documents.getChildFile (c.file));
        EXPECT_EQ (r.patterns, "*.syx");
        EXPECT_EQ ((r.flags & juce::FileBrowserComponent::saveMode) != 0, c.save) << c.title;
        EXPECT_EQ ((r.flags & juce::FileBrowserComponent::warnAboutOverwriting) != 0, c.save) << c.title;
    }

    const juce::File folder (f.home.makeFolder ("sysex").string());

    // Cancelled: nothing. A load while the unit is not running fails with the path.
    f.editor->chooseSysExFile (Editor::loadSysEx);
    // An empty File is what the callback gets when the user cancels.
    f.choosers.back().onChosen (juce::File());
    EXPECT_TRUE (f.boxes.empty());
    const auto dump = folder.getChildFile ("in.syx");
    dump.replaceWithText ("x");
    // The same callback is answered a second time, now with a real file.
    f.choosers.back().onChosen (dump);
    ASSERT_EQ (f.boxes.size(), 1u);
    EXPECT_EQ (f.boxes[0].options.getTitle(), "Corvane");
    EXPECT_EQ (f.boxes[0].options.getMessage(), "Could not read " + dump.getFullPathName());
    EXPECT_EQ (f.boxes[0].options.getNumButtons(), 1);

    // "mybank" becomes mybank.syx; as that exists and the chooser never named it, the user is asked first.
    const auto existing = folder.getChildFile ("mybank.syx");
    existing.replaceWithText ("keep");
    f.boxes.clear();
    f.editor->chooseSysExFile (Editor::saveBank);
    f.choosers.back().onChosen (folder.getChildFile ("mybank"));
    ASSERT_EQ (f.boxes.size(), 1u);
    EXPECT_TRUE (f.boxes[0].options.getMessage().contains (existing.getFullPathName()));
    // Button 0 is Replace and button 1 is Cancel, yet the results run differently: 1 is Replace
    // and 0, the last button, is Cancel.
    EXPECT_EQ (f.boxes[0].options.getButtonText (0), "Replace");
    EXPECT_EQ (f.boxes[0].options.getButtonText (1), "Cancel");

    f.boxes[0].onResult (0);
    EXPECT_EQ (f.boxes.size(), 1u);
    // Cancelling must leave the file's old contents in place.
    EXPECT_EQ (existing.loadFileAsString(), "keep");

    f.boxes[0].onResult (1);       // replace: the save runs, and fails without a unit
    ASSERT_EQ (f.boxes.size(), 2u);
    // The message names the path as the user picked it, without the added extension.
    EXPECT_EQ (f.boxes[1].options.getMessage(), "Could not write " + folder.getChildFile ("mybank").getFullPathName());

    // A name whose .syx file does not exist yet is saved without asking.
    f.editor->chooseSysExFile (Editor::saveSound);
    f.choosers.back().onChosen (folder.getChildFile ("fresh.txt"));
    ASSERT_EQ (f.boxes.size(), 3u);
    EXPECT_EQ (f.boxes[2].options.getMessage(), "Could not write " + folder.getChildFile ("fresh.txt").getFullPathName());
}

TEST (ZarquinAudioProcessorEditor, MissingRomsAskForAFolderUntilOneHoldsTheSet)
{
    EditorFixture f;
    ASSERT_FALSE (f.processor.romsLoaded.load());
    // The question arrives through the message loop, so the loop has to run before the chooser can
    // be counted.
    pumpMessages (50);

    ASSERT_EQ (f.choosers.size(), 1u);
    EXPECT_EQ (f.choosers[0].request.title, "Select the folder containing the Zarquin ROMs");
    EXPECT_EQ (f.choosers[0].request.initialFile, juce::File::getSpecialLocation (juce::File::userHomeDirectory));
    EXPECT_NE (f.choosers[0].request.flags & juce::FileBrowserComponent::canSelectDirectories, 0);

    f.choosers[0].onChosen (juce::File());
    EXPECT_TRUE (f.boxes.empty()) << "cancelled";

    f.choosers[0].onChosen (juce::File (f.home.makeFolder ("empty").string()));
    ASSERT_EQ (f.boxes.size(), 1u);
    // This reference stays good only as long as no further box is added to the vector.
    const auto& box = f.boxes[0].options;
    EXPECT_EQ (box.getTitle(), "Zarquin ROMs not found");
    EXPECT_EQ (box.getMessage(), f.processor.getMissingRomMessage());
    EXPECT_TRUE (box.getMessage().startsWith ("Not found: zarquin-102-upper.bin, zarquin-102-lower.bin, "
                                              "vohrn-u25.bin, vohrn-u26.bin.\n")) << box.getMessage();
    ASSERT_EQ (box.getNumButtons(), 2);
    EXPECT_EQ (box.getButtonText (0), "Choose Again");
    EXPECT_EQ (box.getButtonText (1), "Cancel");

    // Result 0 is Cancel and ends the questions; result 1 is Choose Again and opens a second
    // chooser.
    f.boxes[0].onResult (0);
    EXPECT_EQ (f.choosers.size(), 1u);
    f.boxes[0].onResult (1);
    ASSERT_EQ (f.choosers.size(), 2u);

    zarquin::test::SyntheticRomSet set;
    // The files below have names that say nothing about their slots, so they can only be matched
    // by checksum. The list therefore has to be in place before the folder is picked.
    set.writeChecksumFile (f.home.applicationData() / "Pellwick" / "Corvane");
    const auto picked = f.home.makeFolder ("dumps");
    // The files sit one level below the picked folder, so the search has to go into subfolders.
    set.writeFiles (picked / "inner", { "a.bin", "b.bin", "c.bin", "d.bin" });
    f.choosers[1].onChosen (juce::File (picked.string()));

    EXPECT_TRUE (f.processor.romsLoaded.load());
    EXPECT_EQ (f.boxes.size(), 1u) << "success shows nothing";
}

TEST (ZarquinAudioProcessorEditor, AfterCancelTheDarkLcdOrTheMenuAsksForTheFolderAgain)
{
    EditorFixture f;
    OnScreen screen (*f.editor);
    pumpMessages (50);
    ASSERT_EQ (f.choosers.size(), 1u);
    const auto lcdCentre = screen.centreOf (f.editor->getPanel().getLcd());

    // Cancel in the folder chooser, then a click on the dark LCD.
    f.choosers[0].onChosen (juce::File());
    // This click goes through the window, so it also shows that the LCD passes clicks on while it
    // is dark.
    screen.click (lcdCentre);
    ASSERT_EQ (f.choosers.size(), 2u);
    EXPECT_EQ (f.choosers[1].request.title, "Select the folder containing the Zarquin ROMs");

    // A folder without the set, Cancel in the message box, then the menu's item.
    f.choosers[1].onChosen (juce::File (f.home.makeFolder ("empty").string()));
    ASSERT_EQ (f.boxes.size(), 1u);
    f.boxes[0].onResult (0);
    EXPECT_EQ (f.choosers.size(), 2u);
    // The item's handler is called directly with its id, without opening a menu.
    f.editor->menuItemChosen (Editor::locateRomsItem);
    ASSERT_EQ (f.choosers.size(), 3u);

    // The set under its canonical names, without a checksum file, loads on the first run.
    zarquin::test::SyntheticRomSet set;
    const auto picked = f.home.makeFolder ("dumps");
    set.writeCanonicalFiles (picked);
    f.choosers[2].onChosen (juce::File (picked.string()));
    EXPECT_TRUE (f.processor.romsLoaded.load());
    EXPECT_EQ (f.boxes.size(), 1u);

    // With the set loaded neither asks again.
    screen.click (lcdCentre);
    // The menu shows this item disabled by now, but the handler is called regardless and must
    // itself do nothing once the set is loaded.
    f.editor->menuItemChosen (Editor::locateRomsItem);
    EXPECT_EQ (f.choosers.size(), 3u);
}

TEST (ZarquinAudioProcessorEditor, MenuItemsWaitForTheRomSet)
{
    // Reduces a menu to pairs of text and enabled state in menu order. Separators are skipped, so
    // a change in grouping alone does not fail the test.
    const auto enabledItems = [] (const juce::PopupMenu& menu)
    {
        std::vector<std::pair<juce::String, bool>> items;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (! it.getItem().isSeparator)
                items.emplace_back (it.getItem().text, it.getItem().isEnabled);
        return items;
    };

    using Items = std::vector<std::pair<juce::String, bool>>;
    EditorFixture without;
    EXPECT_EQ (enabledItems (without.editor->createMenu()),
               (Items { { "Load SysEx...", false }, { "Save Bank as SysEx...", false }, { "Save Sound as SysEx...", false },
                        { "Locate ROMs...", true } }));

    // The states are reversed once the set is loaded: the SysEx items become available and the
    // search for ROMs is no longer offered.
    EditorFixture with (Roms::installed);
    ASSERT_TRUE (with.processor.romsLoaded.load());
    EXPECT_EQ (enabledItems (with.editor->createMenu()),
               (Items { { "Load SysEx...", true }, { "Save Bank as SysEx...", true }, { "Save Sound as SysEx...", true },
                        { "Locate ROMs...", false } }));
}

TEST (ZarquinAudioProcessorEditor, WithTheUnitRunningSysExFilesAreSavedAndLoaded)
{
    EditorFixture f (Roms::installed);
    // Saving and loading both fail unless the unit is running, so the test waits for it before the
    // first chooser.
    ASSERT_TRUE (zarquin::test::waitUntilRunning (f.processor));
    const juce::File folder (f.home.makeFolder ("sysex").string());

    f.editor->chooseSysExFile (Editor::saveBank);
    ASSERT_EQ (f.choosers.size(), 1u);
    f.choosers[0].onChosen (folder.getChildFile ("mybank"));

    const auto written = folder.getChildFile ("mybank.syx");
    // The target did not exist before, so neither a question about replacing nor an error may
    // appear.
    EXPECT_TRUE (f.boxes.empty());
    ASSERT_TRUE (written.existsAsFile());
    juce::MemoryBlock bytes;
    ASSERT_TRUE (written.loadFileAsData (bytes));
    // The size is checked first because the next lines read the first and the last byte. In MIDI a
    // SysEx message starts with F0 and ends with F7.
    ASSERT_GT (bytes.getSize(), 2u);
    EXPECT_EQ (static_cast<uint8_t> (bytes[0]), 0xF0);
    EXPECT_EQ (static_cast<uint8_t> (bytes[bytes.getSize() - 1]), 0xF7);
    // The extension is added before anything is written, so no file may be left under the bare
    // name.
    EXPECT_FALSE (folder.getChildFile ("mybank").exists());

    f.editor->chooseSysExFile (Editor::loadSysEx);
    // Loading the bank just saved makes the round trip; no message box means that it was accepted.
    f.choosers.back().onChosen (written);
    EXPECT_TRUE (f.boxes.empty());

    // Track 1 plays the factory sound named "TEST LAYER"; its padded name loses the blanks.
    f.editor->chooseSysExFile (Editor::saveSound);
    EXPECT_EQ (f.choosers.back().request.initialFile,
               juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile ("TEST LAYER.syx"));

    // The unit's own display reaches the LCD: its first screen is not blank.
    f.editor->snapshotSource = [&f] { return f.processor.getDisplaySnapshot(); };
    // Until here the editor was fed the fixture's own blank snapshot.
    f.editor->refreshDisplay();
    EXPECT_TRUE (f.lcd().isPowered());
    int shown = 0;
    for (int i = 0; i < 32; ++i)
        shown += f.lcd().getCharacter (i % 16, i / 16) != ' ' ? 1 : 0;
    // Any cell that is not blank will do, so the test does not depend on the wording of the
    // screen.
    EXPECT_GT (shown, 0);
}

TEST (ZarquinAudioProcessorEditor, AValueKeyDraggedOffStopsRepeating)
{
    using zarquin::test::withUi;
    zarquin::test::TemporaryHome home;
    zarquin::test::PlayableRomSet().install (home.applicationData());
    // The clock is declared before the processor so that it outlives it, and time then moves only
    // when the test advances it.
    zarquin::test::ManualUnitClock clock;
    ZarquinAudioProcessor processor (clock.clock());
    // With the unit's thread stopped, its cycles run on this thread, in step with the mouse
    // events.
    auto* unit = zarquin::test::takeOverUnit (processor);
    ASSERT_NE (unit, nullptr);

    // Runs one cycle for every 50 ms of simulated time, so 1500 ms is 30 cycles. The clock moves
    // first, so each cycle sees the new time.
    const auto runFor = [&] (int milliseconds)
    {
        for (int t = 0; t < milliseconds; t += 50)
        {
            clock.advance (50);
            unit->runCycle();
        }
    };

    // The power-on screens have to be passed before the value key can change the sound.
    ASSERT_TRUE (zarquin::test::passPowerOnScreens (*unit, clock));

    Editor editor (processor);
    OnScreen screen (editor);
    const auto onKey = screen.centreOf (*editor.getPanel().getKeyButton (static_cast<int> (PanelButton::valueUp)));
    // Thirty pixels up is well clear of a key that is 14 high.
    const auto offKey = onKey.translated (0.0f, -30.0f);
    // Reads the sound number of track 1 from the unit's memory, which shows what the key did and
    // not just which events were sent.
    const auto trackOneSound = [&] { return withUi (processor, [] (Ui& ui) { return int (ui.memory.tracks[1][TrackSlot::blockB + zarquin::ui::trackBlock::soundNumber]); }); };

    // Held on the key, value up steps once and then repeats (first after 400 ms).
    const auto start = trackOneSound();
    screen.move (onKey);
    screen.press (onKey);
    runFor (1500);
    screen.release (onKey);
    // The release takes effect when a cycle handles it, so the unit runs a little longer before
    // the number is read.
    runFor (100);
    const auto held = trackOneSound() - start;
    // More than two means the step of the press and at least two repeats, without fixing the
    // repeat rate.
    EXPECT_GT (held, 2);

    // Dragged off at once: the step of the press and nothing after it.
    const auto before = trackOneSound();
    screen.press (onKey);
    // Two cycles are enough for the first step and stay well short of the 400 ms at which
    // repeating would begin.
    runFor (100);
    screen.drag (offKey);
    // The wait is as long as in the held case, where it brought several repeats, so a key still
    // held would show here.
    runFor (1500);
    EXPECT_EQ (trackOneSound(), before + 1);
    screen.release (offKey);
}
