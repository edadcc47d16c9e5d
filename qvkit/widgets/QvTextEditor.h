#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qvkit
{

class QvScreenKeyboard;

/**
    The library's text field: a `juce::TextEditor` that reports its focus changes through
    `onFocusChanged`, ends editing on Return or Escape by giving its keyboard focus away
    (remembering which of the two it was), and can bring up a `QvScreenKeyboard` along the
    bottom of a chosen component while it has the focus.

    Return and Escape never reach `juce::TextEditor::keyPressed`, so its own return and escape
    listener calls do not happen for key presses. Message thread only.
*/
class QvTextEditor : public juce::TextEditor
{
public:
    explicit QvTextEditor (const juce::String& name = {}, juce::juce_wchar passwordChar = 0);
    ~QvTextEditor() override;

    /** Called with true after the editor gains the focus and with false after it loses it. */
    std::function<void (bool hasFocus)> onFocusChanged;

    /** The component whose bottom edge the on-screen keyboard is placed along; when empty or
        when it returns null, the editor's own parent. */
    std::function<juce::Component*()> keyboardParentProvider;

    /** Off by default: whether gaining the focus brings up the on-screen keyboard. Turning it
        off takes away a keyboard that is shown. */
    void setScreenKeyboardEnabled (bool shouldBeEnabled);
    bool isScreenKeyboardEnabled() const noexcept { return screenKeyboardEnabled; }

    /** Whether the key that last ended editing was Escape (false again on the next focus gain). */
    bool wasEscapePressed() const noexcept { return escapePressed; }

    /** The on-screen keyboard while it is shown, else null. */
    QvScreenKeyboard* getScreenKeyboard() const noexcept { return screenKeyboard.get(); }

    bool keyPressed (const juce::KeyPress& key) override;
    void focusGained (FocusChangeType cause) override;
    void focusLost (FocusChangeType cause) override;

private:
    void showScreenKeyboard();
    void retireScreenKeyboard();

    std::unique_ptr<QvScreenKeyboard> screenKeyboard;
    bool escapePressed = false;
    bool screenKeyboardEnabled = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvTextEditor)
};

} // namespace qvkit
