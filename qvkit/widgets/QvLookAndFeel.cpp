/*
 * Makes the value box for a slider and draws the background and outline of text editors. The
 * keyboard provider is stored here and copied into a box as it is created, so it has to be set
 * first; a box that already exists keeps what it was given.
 */
#include "qvkit/widgets/QvLookAndFeel.h"

#include "qvkit/widgets/QvLabel.h"

namespace qvkit
{

namespace
{
    constexpr float cornerSize = 3.0f;
}

void QvLookAndFeel::setKeyboardParentProvider (std::function<juce::Component*()> provider)
{
    keyboardParentProvider = std::move (provider);
}

juce::Label* QvLookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    // The raw pointer passes to the calling slider, which owns and deletes the box.
    auto* box = new QvLabel();
    box->setEditable (true, true, false);
    box->setJustificationType (juce::Justification::centred);
    // The colours are read once here, so a box shows the slider's colours as they were when it was
    // made.
    box->setColour (juce::Label::textColourId, slider.findColour (juce::Slider::textBoxTextColourId));
    box->setColour (juce::Label::backgroundColourId, slider.findColour (juce::Slider::textBoxBackgroundColourId));
    box->setColour (juce::Label::outlineColourId, slider.findColour (juce::Slider::textBoxOutlineColourId));

    if (keyboardParentProvider)
        box->setKeyboardParentProvider (keyboardParentProvider);

    return box;
}

void QvLookAndFeel::fillTextEditorBackground (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    g.setColour (editor.findColour (juce::TextEditor::backgroundColourId));
    g.fillRoundedRectangle (0.0f, 0.0f, static_cast<float> (width), static_cast<float> (height), cornerSize);
}

void QvLookAndFeel::drawTextEditorOutline (juce::Graphics& g, int width, int height, juce::TextEditor& editor)
{
    const auto focused = editor.hasKeyboardFocus (true);
    // Focused, an 80 x 30 editor strokes a 78 x 28 rectangle at (1, 1); unfocused, 79 x 29 at
    // (0.5, 0.5).
    const auto thickness = focused ? 2.0f : 1.0f;

    // A stroke is centred on its path: the rectangle is inset by half the line so that the
    // whole line lies inside the editor instead of half of it being cut off at the edge.
    const auto bounds = juce::Rectangle<float> (static_cast<float> (width), static_cast<float> (height)).reduced (thickness * 0.5f);

    g.setColour (editor.findColour (focused ? juce::TextEditor::focusedOutlineColourId : juce::TextEditor::outlineColourId));
    g.drawRoundedRectangle (bounds, cornerSize, thickness);
}

juce::Component* QvLookAndFeel::getParentComponentForMenuOptions (const juce::PopupMenu::Options& options)
{
    // Null when the options name no parent, in which case JUCE opens the menu in a desktop window
    // of its own.
    return options.getParentComponent();
}

} // namespace qvkit
