#pragma once

#include "plugin/PanelComponent.h"
#include "plugin/SettingsComponent.h"
#include "plugin/ZarquinAudioProcessor.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace zarquin
{

/**
    The instrument's window content: the front panel scaled to the window, with the settings
    strip laid over it on request.

    A 30 ms timer copies the unit's display snapshot into the LCD and the four LEDs (only what
    changed) and, every eighth tick, shows the processing load. Panel keys and the arrow keys
    become panel events for the unit; the menu loads and saves SysEx files; without a ROM set
    it asks for the folder that holds one, and asks again from the menu or a click on the dark
    LCD after the user cancelled. Message thread only.
*/
class ZarquinAudioProcessorEditor : public juce::AudioProcessorEditor,
                                    private juce::Timer
{
public:
    /** The design size that is scaled into the window. */
    static constexpr int designWidth = 1024, designHeight = 96;

    /** What a file chooser is asked for. */
    struct ChooserRequest
    {
        juce::String title;
        juce::File initialFile;
        juce::String patterns;
        int flags = 0;
    };

    /** What the SysEx menu items do. */
    enum SysExAction
    {
        loadSysEx = 0,
        saveBank = 1,
        saveSound = 2
    };

    explicit ZarquinAudioProcessorEditor (ZarquinAudioProcessor& owner);
    ~ZarquinAudioProcessorEditor() override;

    /** The latest display of the unit; the processor's snapshot unless replaced (tests). */
    std::function<DisplaySnapshot()> snapshotSource;

    /** Milliseconds of the system clock, behind the 400 ms blink rhythm; replaceable (tests). */
    std::function<juce::int64()> clock;

    /** Opens a file chooser and later calls back with the chosen file (a default File when cancelled); replaceable (tests). */
    std::function<void (const ChooserRequest&, std::function<void (const juce::File&)>)> openChooser;

    /** Shows a message box and later calls back with the result of the button pressed; replaceable (tests). */
    std::function<void (const juce::MessageBoxOptions&, std::function<void (int)>)> showMessageBox;

    /** One display refresh, as the 30 ms timer runs it. */
    void refreshDisplay();

    /** Shows the SysEx menu at the mouse position. */
    void showMenu();

    /** The menu's item for asking for the ROM folder again; enabled only while no ROM set is loaded. */
    static constexpr int locateRomsItem = 4;

    /**
        The menu: item ids 1..3 run `chooseSysExFile` (id - 1) and are enabled only once the ROM
        set is loaded; `locateRomsItem` runs `chooseRomFolder`.
    */
    juce::PopupMenu createMenu() const;

    /** What the menu does with the id of the item chosen (0: none). */
    void menuItemChosen (int itemId);

    /** Asks for a SysEx file to load or save (a `SysExAction`). */
    void chooseSysExFile (int action);

    /** Asks for the folder that holds the ROM set. */
    void chooseRomFolder();

    /** The file name offered for a sound's dump: no control characters, no characters a file name cannot hold, no trailing blanks; "Corvane Sound" when nothing is left. */
    static juce::String soundFileName (const juce::String& soundName);

    PanelComponent& getPanel() noexcept { return *panel; }
    SettingsComponent& getSettings() noexcept { return settings; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    bool keyPressed (const juce::KeyPress& key) override;
    void parentHierarchyChanged() override;

private:
    void timerCallback() override;
    void sysExFileChosen (int action, const juce::File& file);
    void saveSysEx (int action, const juce::File& chosen, const juce::File& target);
    void romFolderChosen (const juce::File& folder);
    void launch (std::unique_ptr<juce::FileChooser>& slot, const ChooserRequest& request,
                 std::function<void (const juce::File&)> onChosen);

    // Marks a cell that has not been sent to the LCD since the glyphs last changed; no
    // display character (0..255) equals it.
    static constexpr int notShown = -1;

    ZarquinAudioProcessor& processor;
    int lastGlyphGeneration = -1;
    std::array<int, 32> lastShown {};
    int lastCursor = -2;
    float lastGain = -1.0f;
    std::unique_ptr<juce::FileChooser> romChooser, sysExChooser;
    int tickCount = 0;
    SettingsComponent settings;
    std::unique_ptr<PanelComponent> panel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ZarquinAudioProcessorEditor)
};

} // namespace zarquin
