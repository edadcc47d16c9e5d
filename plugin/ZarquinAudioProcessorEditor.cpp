/*
 * Builds the editor window and carries data both ways between the panel and the processor. Input
 * leaves through callbacks set in the constructor, which queue key codes or store atomics, while a
 * timer pulls a snapshot and sends the LCD only the cells that differ from the cached ones.
 * Dialogs are asynchronous, so each flow is split into a method that asks and a method that takes
 * the answer. Those callbacks hold a SafePointer, because the editor can be deleted while a dialog
 * is still open.
 */
#include "plugin/ZarquinAudioProcessorEditor.h"

namespace zarquin
{

namespace
{
    using ui::PanelButton;

    constexpr int refreshIntervalMs = 30;
    constexpr int loadLabelEveryTicks = 8;
    // One full blink takes twice this: 400 ms on, then 400 ms off.
    constexpr juce::int64 blinkHalfPeriodMs = 400;

    const juce::String programName ("Corvane");

    // Snapshot LED i lights the LED above this key.
    constexpr PanelButton::Code ledKeys[4] = { PanelButton::editTrack, PanelButton::selectSound,
                                         PanelButton::editSound, PanelButton::presets };

    juce::int64 systemMilliseconds()
    {
        return juce::Time::currentTimeMillis();
    }
}

ZarquinAudioProcessorEditor::ZarquinAudioProcessorEditor (ZarquinAudioProcessor& owner)
    : juce::AudioProcessorEditor (owner),
      processor (owner)
{
    // Three of the four replaceable hooks get their defaults here; `openChooser` stays empty,
    // which makes launch() use a real FileChooser.
    snapshotSource = [this] { return processor.getDisplaySnapshot(); };
    clock = systemMilliseconds;
    showMessageBox = [] (const juce::MessageBoxOptions& options, std::function<void (int)> onResult)
    {
        juce::AlertWindow::showAsync (options, std::move (onResult));
    };

    panel = std::make_unique<PanelComponent>();
    addAndMakeVisible (*panel);
    // Children are laid out once in design coordinates; resized() only changes the transform that
    // scales them.
    panel->setBounds (0, 0, designWidth, designHeight);

    // The stored size is read before the first setSize, whose resized() overwrites it.
    const auto storedWidth = processor.editorWidth.load();
    const auto storedHeight = processor.editorHeight.load();

    const auto wrapper = processor.wrapperType;
    const bool cornerResizer = wrapper != juce::AudioProcessor::wrapperType_Standalone
                            && wrapper != juce::AudioProcessor::wrapperType_AudioUnitv3;
    setResizable (true, cornerResizer);
    getConstrainer()->setFixedAspectRatio (static_cast<double> (designWidth) / designHeight);
    // Both limits keep the design's 32:3 ratio (512 x 48 and 4096 x 384), so they agree with the
    // fixed aspect ratio.
    setResizeLimits (512, 48, 4096, 384);
    setSize (designWidth, designHeight);

    if (storedWidth > 0 && storedHeight > 0)
        setSize (storedWidth, storedHeight);

    addChildComponent (settings);
    settings.setBounds (0, 0, designWidth, designHeight);
    settings.getVoicesSlider().setValue (processor.polyphony.load(), juce::dontSendNotification);
    resized();

    panel->onButton = [this] (int code, bool pressed) { processor.postPanelEvent (code, pressed); };
    panel->onVolumeChanged = [this] (float value) { processor.outputGain.store (value); };
    panel->onSettingsClicked = [this]
    {
        // Read again on each opening, since the stored voice count may have changed after the
        // slider was last set.
        settings.getVoicesSlider().setValue (processor.polyphony.load(), juce::dontSendNotification);
        settings.setVisible (true);
    };
    panel->onMenuClicked = [this] { showMenu(); };

    // After a cancelled search the dark LCD, like the menu, asks for the folder again.
    panel->onLcdClicked = [this]
    {
        if (! processor.romsLoaded.load())
            chooseRomFolder();
    };
    settings.onVoicesChanged = [this] (int voices) { processor.polyphony.store (voices); };
    settings.onBack = [this]
    {
        settings.setVisible (false);
        // The strip may have taken the focus; without this the arrow keys would not reach
        // keyPressed() again.
        grabKeyboardFocus();
    };

    // The knob runs 0..100 and the gain 0..1, so a gain of 0.5 shows as 50.
    panel->getVolumeKnob().setValue (processor.outputGain.load() * 100.0, juce::dontSendNotification);
    // The array starts as zeros, and 0 is a valid character code, so the cells must be marked as
    // unsent explicitly.
    lastShown.fill (notShown);

    startTimer (refreshIntervalMs);

    setWantsKeyboardFocus (true);

    // The editor is not on screen while its constructor runs, so taking the focus has to wait for
    // a later message, and is skipped if the editor is gone or hidden by then.
    juce::Component::SafePointer<ZarquinAudioProcessorEditor> safeThis (this);
    juce::MessageManager::callAsync ([safeThis]
    {
        if (safeThis != nullptr && safeThis->isShowing())
            safeThis->grabKeyboardFocus();
    });

    // Also deferred, so that the dialog opens only after construction has finished.
    if (! processor.romsLoaded.load())
        juce::MessageManager::callAsync ([safeThis]
        {
            if (safeThis != nullptr)
                safeThis->chooseRomFolder();
        });
}

ZarquinAudioProcessorEditor::~ZarquinAudioProcessorEditor()
{
    // The timer stops first, because refreshDisplay() dereferences `panel` without a check.
    stopTimer();
    panel.reset();
}

void ZarquinAudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff000000));
}

void ZarquinAudioProcessorEditor::resized()
{
    const auto width = static_cast<float> (getWidth());
    const auto height = static_cast<float> (getHeight());
    // The smaller ratio wins so the whole design fits, and the rest is split evenly into margins.
    // The factor is 1/96, the design height. A 1024 x 192 window gives min (2, 1) = 1 and a
    // vertical offset of (192 - 96) / 2 = 48.
    const auto scale = std::min (height * 0.010416667f, width / static_cast<float> (designWidth));
    const auto transform = juce::AffineTransform::scale (scale).translated ((width - designWidth * scale) / 2.0f,
                                                                            (height - designHeight * scale) / 2.0f);

    if (panel != nullptr)
        panel->setTransform (transform);

    settings.setTransform (transform);

    // Kept in the processor, which outlives the editor, so that the next editor can open at this
    // size.
    processor.editorWidth.store (getWidth());
    processor.editorHeight.store (getHeight());
}

bool ZarquinAudioProcessorEditor::keyPressed (const juce::KeyPress& key)
{
    // The key code carries no modifiers, so an arrow key pressed together with Shift counts as
    // well.
    const auto keyCode = key.getKeyCode();
    int code = -1;

    if (keyCode == juce::KeyPress::leftKey)        code = PanelButton::cursorLeft;
    else if (keyCode == juce::KeyPress::rightKey)  code = PanelButton::cursorRight;
    else if (keyCode == juce::KeyPress::upKey)     code = PanelButton::valueUp;
    else if (keyCode == juce::KeyPress::downKey)   code = PanelButton::valueDown;

    // Returning false passes the key on to the parent components.
    if (code < 0)
        return false;

    // Press and release are queued together, as no key-up is tracked here; a held arrow key
    // therefore arrives as a series of complete strokes through key repeat.
    processor.postPanelEvent (code, true);
    processor.postPanelEvent (code, false);
    return true;
}

void ZarquinAudioProcessorEditor::parentHierarchyChanged()
{
    if (processor.wrapperType != juce::AudioProcessor::wrapperType_Standalone)
        return;

    juce::Component::SafePointer<ZarquinAudioProcessorEditor> safeThis (this);
    // Changing the title bar rebuilds the native window, so it waits until the current hierarchy
    // change is over. Later calls find the native title bar in place and do nothing.
    juce::MessageManager::callAsync ([safeThis]
    {
        if (safeThis == nullptr)
            return;

        if (auto* window = dynamic_cast<juce::DocumentWindow*> (safeThis->getTopLevelComponent()))
        {
            if (! window->isUsingNativeTitleBar())
            {
                // The window keeps its bounds, so the space of the title bar it drew itself would
                // go to the editor, which its fixed aspect ratio then widens: keep the size.
                const auto width = safeThis->getWidth(), height = safeThis->getHeight();
                window->setUsingNativeTitleBar (true);
                safeThis->setSize (width, height);
            }
        }
    });
}

void ZarquinAudioProcessorEditor::timerCallback()
{
    refreshDisplay();
}

void ZarquinAudioProcessorEditor::refreshDisplay()
{
    // Every eighth tick of 30 ms updates the label about four times a second.
    if (++tickCount % loadLabelEveryTicks == 0)
        panel->getCpuLabel().setText (juce::String (processor.loadMeasurer.getLoadAsPercentage(), 1) + "% CPU",
                                      juce::dontSendNotification);

    const auto gain = processor.outputGain.load();

    // Polling lets the knob follow gain changes made elsewhere. Nothing is notified, so the value
    // is not written back through onVolumeChanged. The exact comparison is sound because
    // `lastGain` is a plain copy.
    if (gain != lastGain)
    {
        lastGain = gain;
        panel->getVolumeKnob().setValue (gain * 100.0, juce::dontSendNotification);
    }

    const auto snapshot = snapshotSource();
    auto& lcd = panel->getLcd();

    if (snapshot.glyphGeneration != lastGlyphGeneration)
    {
        lastGlyphGeneration = snapshot.glyphGeneration;

        // There are eight glyphs of eight rows, and codes 8..15 repeat codes 0..7: code 10 gives
        // 10 & 7 = 2, so its rows start at byte 16. All cells are then marked unsent, so those
        // using a changed glyph are sent again.
        for (int code = 0; code < 16; ++code)
            lcd.setGlyphRows (code, snapshot.glyphs + (code & 7) * 8);

        lastShown.fill (notShown);
    }

    lcd.setPowered (snapshot.powered);

    // While the unit is off only the LEDs are cleared; the cached cells and cursor stay as they
    // were.
    if (! snapshot.powered)
    {
        for (const auto key : ledKeys)
            panel->getLedAbove (key)->setLevel (0.0f);

        return;
    }

    // Even 400 ms slots are the visible phase: 1000 / 400 = 2 is on, 1300 / 400 = 3 is off. LEDs
    // and cells share this one value, so they blink in step.
    const bool phaseOn = (clock() / blinkHalfPeriodMs) % 2 == 0;

    for (std::size_t i = 0; i < 4; ++i)
    {
        const auto state = snapshot.leds[i];
        // State 1 is steadily lit, 2 blinks, and any other value is dark.
        const bool lit = state == 1 || (state == 2 && phaseOn);
        panel->getLedAbove (ledKeys[i])->setLevel (lit ? 1.0f : 0.0f);
    }

    for (int i = 0; i < 32; ++i)
    {
        const auto index = static_cast<std::size_t> (i);
        // A blinking cell becomes a space in the off phase. The cache holds what is shown, not the
        // snapshot's text, so each phase change is seen as a difference and sent.
        const int character = (snapshot.blink[index] != 0 && ! phaseOn) ? 0x20 : static_cast<int> (snapshot.text[index]);

        if (character != lastShown[index])
        {
            lastShown[index] = character;
            // The 32 cells form two rows of 16: cell 20 is column 4 of row 1.
            lcd.setCharacter (i % 16, i / 16, character);
        }
    }

    // `lastCursor` starts at -2, so even a first snapshot with the cursor hidden at -1 is sent. A
    // negative position is clamped to cell 0 and drawn with no style; 18 becomes column 2, row 1.
    if (snapshot.cursor != lastCursor)
    {
        lastCursor = snapshot.cursor;
        const auto c = std::max (snapshot.cursor, 0);
        lcd.setCursor ({ c % 16, c / 16,
                         snapshot.cursor >= 0 ? qvkit::QvCharacterLcd::CursorStyle::underline
                                              : qvkit::QvCharacterLcd::CursorStyle::none,
                         qvkit::QvCharacterLcd::CursorStyle::none, 1000 });
    }
}

juce::PopupMenu ZarquinAudioProcessorEditor::createMenu() const
{
    const bool enabled = processor.romsLoaded.load();
    juce::PopupMenu menu;
    menu.addItem (1, "Load SysEx...", enabled);
    menu.addSeparator();
    menu.addItem (2, "Save Bank as SysEx...", enabled);
    menu.addItem (3, "Save Sound as SysEx...", enabled);
    menu.addSeparator();
    menu.addItem (locateRomsItem, "Locate ROMs...", ! enabled);
    return menu;
}

void ZarquinAudioProcessorEditor::menuItemChosen (int itemId)
{
    // Ids 1..3 are the SysExAction values plus one, since a dismissed menu returns 0. The ROM
    // state is tested again below because a set may have been loaded while the menu was open.
    if (itemId >= 1 && itemId <= 3)
        chooseSysExFile (itemId - 1);
    else if (itemId == locateRomsItem && ! processor.romsLoaded.load())
        chooseRomFolder();
}

void ZarquinAudioProcessorEditor::showMenu()
{
    juce::Component::SafePointer<ZarquinAudioProcessorEditor> safeThis (this);
    createMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition(), [safeThis] (int result)
    {
        if (safeThis != nullptr)
            safeThis->menuItemChosen (result);
    });
}

juce::String ZarquinAudioProcessorEditor::soundFileName (const juce::String& soundName)
{
    juce::String printable;

    for (const auto character : soundName)
        if (character >= 0x20 && character != 0x7f)
            printable += juce::String::charToString (character);

    // Trimming comes last, because removing illegal characters can expose blanks: "Pad /" becomes
    // "Pad " and then "Pad".
    const auto name = juce::File::createLegalFileName (printable).trimEnd();
    return name.isEmpty() ? juce::String ("Corvane Sound") : name;
}

void ZarquinAudioProcessorEditor::chooseSysExFile (int action)
{
    // Also guards the index into `titles`, whose order must match SysExAction.
    if (action < loadSysEx || action > saveSound)
        return;

    const auto baseName = action == saveSound ? soundFileName (processor.getCurrentSoundName()) : programName;

    static const char* const titles[] = { "Load SysEx", "Save Bank as SysEx", "Save Sound as SysEx" };
    ChooserRequest request;
    request.title = titles[action];
    request.initialFile = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (baseName + ".syx");
    request.patterns = "*.syx";
    request.flags = action == loadSysEx
                  ? juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles
                  : juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles
                        | juce::FileBrowserComponent::warnAboutOverwriting;

    juce::Component::SafePointer<ZarquinAudioProcessorEditor> safeThis (this);
    launch (sysExChooser, request, [safeThis, action] (const juce::File& file)
    {
        if (safeThis != nullptr)
            safeThis->sysExFileChosen (action, file);
    });
}

void ZarquinAudioProcessorEditor::sysExFileChosen (int action, const juce::File& file)
{
    // A default File means the chooser was cancelled.
    if (file == juce::File())
        return;

    if (action == loadSysEx)
    {
        if (! processor.loadSysExFile (file))
            showMessageBox (juce::MessageBoxOptions()
                                .withIconType (juce::MessageBoxIconType::WarningIcon)
                                .withTitle (programName)
                                .withMessage ("Could not read " + file.getFullPathName())
                                .withButton ("OK"),
                            [] (int) {});
        return;
    }

    // The extension test ignores case, so "BANK.SYX" is kept. Another extension is replaced:
    // "bank.txt" becomes "bank.syx".
    const auto target = file.hasFileExtension ("syx") ? file : file.withFileExtension ("syx");

    // The chooser warned about the name as chosen; a file under the name with ".syx" added
    // was never shown to the user, so ask before replacing it.
    if (target != file && target.exists())
    {
        juce::Component::SafePointer<ZarquinAudioProcessorEditor> safeThis (this);
        showMessageBox (juce::MessageBoxOptions()
                            .withIconType (juce::MessageBoxIconType::WarningIcon)
                            .withTitle (programName)
                            .withMessage (target.getFullPathName() + " already exists. Do you want to replace it?")
                            .withButton ("Replace")
                            .withButton ("Cancel"),
                        [safeThis, action, file, target] (int result)
                        {
                            // Result 1 is taken as the first button, "Replace"; any other result
                            // leaves the existing file alone.
                            if (safeThis != nullptr && result == 1)
                                safeThis->saveSysEx (action, file, target);
                        });
        return;
    }

    saveSysEx (action, file, target);
}

void ZarquinAudioProcessorEditor::saveSysEx (int action, const juce::File& chosen, const juce::File& target)
{
    if (processor.saveSysExFile (target, action == saveBank))
        return;

    // The message names the file as the user chose it, which may differ from `target` in its
    // extension.
    showMessageBox (juce::MessageBoxOptions()
                        .withIconType (juce::MessageBoxIconType::WarningIcon)
                        .withTitle (programName)
                        .withMessage ("Could not write " + chosen.getFullPathName())
                        .withButton ("OK"),
                    [] (int) {});
}

void ZarquinAudioProcessorEditor::chooseRomFolder()
{
    ChooserRequest request;
    request.title = "Select the folder containing the Zarquin ROMs";
    request.initialFile = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    request.flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectDirectories;

    juce::Component::SafePointer<ZarquinAudioProcessorEditor> safeThis (this);
    launch (romChooser, request, [safeThis] (const juce::File& folder)
    {
        if (safeThis != nullptr)
            safeThis->romFolderChosen (folder);
    });
}

void ZarquinAudioProcessorEditor::romFolderChosen (const juce::File& folder)
{
    if (folder == juce::File())
        return;

    // Success needs no refresh here: the timer shows the display once a snapshot reports the unit
    // as powered.
    if (processor.locateRoms (folder))
        return;

    juce::Component::SafePointer<ZarquinAudioProcessorEditor> safeThis (this);
    showMessageBox (juce::MessageBoxOptions()
                        .withIconType (juce::MessageBoxIconType::WarningIcon)
                        .withTitle ("Zarquin ROMs not found")
                        .withMessage (processor.getMissingRomMessage())
                        .withButton ("Choose Again")
                        .withButton ("Cancel"),
                    [safeThis] (int result)
                    {
                        // Choosing again repeats the whole flow, and it ends when a set loads or
                        // the user cancels either dialog.
                        if (safeThis != nullptr && result == 1)
                            safeThis->chooseRomFolder();
                    });
}

void ZarquinAudioProcessorEditor::launch (std::unique_ptr<juce::FileChooser>& slot, const ChooserRequest& request,
                                          std::function<void (const juce::File&)> onChosen)
{
    if (openChooser)
    {
        openChooser (request, std::move (onChosen));
        return;
    }

    // The slot keeps the chooser alive while its dialog is open, since launchAsync() returns at
    // once. A new request replaces the previous chooser in the same slot; the ROM and SysEx
    // dialogs have a slot each and do not disturb one another.
    slot = std::make_unique<juce::FileChooser> (request.title, request.initialFile, request.patterns, true);
    slot->launchAsync (request.flags, [onChosen = std::move (onChosen)] (const juce::FileChooser& chooser)
    {
        onChosen (chooser.getResult());
    });
}

} // namespace zarquin
