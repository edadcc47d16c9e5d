#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qvkit
{

/**
    The library's look-and-feel: slider value boxes are `QvLabel`s (edited through the
    library's own text entry) and text editors are drawn with rounded corners, their outline
    2 pixels wide in the focused outline colour while they (or a child) have the keyboard
    focus, else 1 pixel in the outline colour. Message thread only.
*/
class QvLookAndFeel : public juce::LookAndFeel_V4
{
public:
    QvLookAndFeel() = default;

    /** Handed to every value box made from now on, for its on-screen keyboard. */
    void setKeyboardParentProvider (std::function<juce::Component*()> provider);

    juce::Label* createSliderTextBox (juce::Slider& slider) override;
    void fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    void drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor) override;
    juce::Component* getParentComponentForMenuOptions (const juce::PopupMenu::Options& options) override;

private:
    std::function<juce::Component*()> keyboardParentProvider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvLookAndFeel)
};

} // namespace qvkit
