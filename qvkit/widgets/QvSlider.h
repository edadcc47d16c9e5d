#pragma once

#include "qvkit/widgets/QvLookAndFeel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qvkit
{

class QvLabel;

/**
    A `juce::Slider` with its own `QvLookAndFeel`, so that its value box is a `QvLabel` edited
    through the library's text entry (and its on-screen keyboard, placed by default in the
    slider's parent). The text box sits below the slider, editable, 80 x 30 pixels.

    A press, drag or wheel on the slider first discards an open entry. When the value box is
    made afresh (a new look-and-feel, colour or text-box style) an open entry is committed
    first, so that what was typed is not lost.

    As with `juce::Slider`, which goes on using itself after its value callbacks, the slider
    must not be deleted from inside its own value report; its value box's listeners may delete
    it. Message thread only.
*/
class QvSlider : public juce::Slider
{
public:
    explicit QvSlider (const juce::String& name = {});
    ~QvSlider() override;

    /** Names the component in which the value box's on-screen keyboard is placed. */
    void setKeyboardParentProvider (std::function<juce::Component*()> provider);

    /** Hands the provider to the look-and-feel and makes a fresh value box through it. */
    void refreshLookAndFeel();

    /** Closes an open value-box entry without taking its text. */
    void dismissTextEntry();

    /** The value box, when there is one. */
    QvLabel* getValueBox() const;

    /** Opens the value box's entry (when the text box is editable): stands in for
        `juce::Slider::showTextBox`, which would reach `juce::Label::showEditor`. */
    void showTextBox();

    QvLookAndFeel& getQvLookAndFeel() noexcept { return *ownLookAndFeel; }

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseDrag (const juce::MouseEvent& event) override;
    void mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel) override;
    void lookAndFeelChanged() override;

private:
    std::unique_ptr<QvLookAndFeel> ownLookAndFeel;
    std::function<juce::Component*()> keyboardParentProvider;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvSlider)
};

} // namespace qvkit
