#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace qvkit
{

/**
    An on-screen keyboard for touch screens, 568 x 152 pixels: 33 keys that type into a target
    `juce::TextEditor` without taking its keyboard focus. Four layouts (letters, capitals,
    digits, symbols); Shift is a lock that stays on until it is pressed again or the layout key
    is pressed. Keys act on press; the character keys, space, backspace and the caret keys
    repeat while held (after 500 ms, then every 100 ms). Message thread only.

    The target is watched: once it is deleted the keys change no text.
*/
class QvScreenKeyboard : public juce::Component,
                         public juce::Button::Listener
{
public:
    /** Told of every character typed through the keyboard (not of backspace, Enter or the caret keys). */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void screenKeyPressed (QvScreenKeyboard* keyboard, const juce::String& text) = 0;
    };

    /** Key indices, in the keys' order: 0-18 and 20-26 are the character keys. */
    static constexpr int keyCount = 33;
    static constexpr int shiftKey = 19;
    static constexpr int backspaceKey = 27;
    static constexpr int layoutKey = 28;
    static constexpr int spaceKey = 29;
    static constexpr int enterKey = 30;
    static constexpr int caretLeftKey = 31;
    static constexpr int caretRightKey = 32;

    static constexpr int designWidth = 568;
    static constexpr int designHeight = 152;

    QvScreenKeyboard();
    ~QvScreenKeyboard() override;

    void setTarget (juce::TextEditor* newTarget);
    juce::TextEditor* getTarget() const noexcept { return target.getComponent(); }

    /** Appends a listener (one may be added more than once). */
    void addListener (Listener* listener);
    /** Removes every entry of the listener. */
    void removeListener (Listener* listener);

    /** Called after Enter has been sent to the target and the target has given its focus away. */
    std::function<void()> onEnter;

    juce::TextButton& getKey (int index) noexcept { return *keys[static_cast<std::size_t> (index)]; }
    bool isShiftOn() const noexcept { return shift; }
    bool showsNumbers() const noexcept { return numbers; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void buttonClicked (juce::Button* button) override;

private:
    void relabel();
    void typeCharacter (const juce::String& text);
    void pressEnter();

    std::vector<Listener*> listeners;
    juce::Component::SafePointer<juce::TextEditor> target;
    bool shift = false;
    bool numbers = false;
    std::array<std::unique_ptr<juce::TextButton>, keyCount> keys;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvScreenKeyboard)
};

} // namespace qvkit
