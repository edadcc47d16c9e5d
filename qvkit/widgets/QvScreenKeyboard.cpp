/*
 * Turns presses on 33 buttons into edits of a target text editor. A press arrives in
 * buttonClicked, which finds the key's index and then switches layout, deletes or moves at the
 * caret, runs the Enter sequence, or types the button's current label. Labels therefore serve as
 * data: relabel rewrites them when the shift or numbers state changes, and typeCharacter sends
 * what the key shows. Calls to the target, listeners and Enter callback can delete the editor or
 * this keyboard, so both are watched through safe pointers.
 */
#include "qvkit/widgets/QvScreenKeyboard.h"

#include <algorithm>

namespace qvkit
{

namespace
{
    constexpr int keyHeight = 24;

    // The 26 character keys of one layout: keys 0-18, then 20-26.
    struct Layout
    {
        const char* characters[26];
        const char* shiftLabel;
        const char* layoutLabel;
    };

    const Layout letters { { "q", "w", "e", "r", "t", "y", "u", "i", "o", "p",
                             "a", "s", "d", "f", "g", "h", "j", "k", "l",
                             "z", "x", "c", "v", "b", "n", "m" }, "Shift", "123" };
    const Layout capitals { { "Q", "W", "E", "R", "T", "Y", "U", "I", "O", "P",
                              "A", "S", "D", "F", "G", "H", "J", "K", "L",
                              "Z", "X", "C", "V", "B", "N", "M" }, "Shift", "123" };
    const Layout digits { { "1", "2", "3", "4", "5", "6", "7", "8", "9", "0",
                            "-", "/", ":", ";", "(", ")", "&", "@", "\"",
                            ".", ",", "?", "!", "'", " ", " " }, "#+=", "ABC" };
    const Layout symbols { { "[", "]", "{", "}", "#", "%", "^", "*", "+", "=",
                             "_", "\\", "|", "~", "<", ">", "$", " ", " ",
                             ".", ",", "?", "!", "'", "\"", "@" }, "123", "ABC" };

    // Index 19 is Shift, which sits between the character keys in key order but has no entry in a
    // layout's table.
    bool isCharacterKey (int index) noexcept
    {
        return (index >= 0 && index <= 18) || (index >= 20 && index <= 26);
    }

    // Only keys whose repetition means more of the same repeat; a repeating Shift or layout
    // key would flip the layout every 100 ms while held.
    bool repeats (int index) noexcept
    {
        return isCharacterKey (index) || index == QvScreenKeyboard::spaceKey || index == QvScreenKeyboard::backspaceKey
            || index == QvScreenKeyboard::caretLeftKey || index == QvScreenKeyboard::caretRightKey;
    }

    const char* startLabel (int index) noexcept
    {
        switch (index)
        {
            case QvScreenKeyboard::shiftKey:       return "Shift";
            case QvScreenKeyboard::backspaceKey:   return "<X]";
            case QvScreenKeyboard::layoutKey:      return "123";
            case QvScreenKeyboard::spaceKey:       return " ";
            case QvScreenKeyboard::enterKey:       return "Enter";
            case QvScreenKeyboard::caretLeftKey:   return "<-";
            case QvScreenKeyboard::caretRightKey:  return "->";
            // Skipping Shift moves the later keys down by one entry: key 18 reads entry 18 ("l"),
            // key 20 reads entry 19 ("z") and key 26 reads entry 25 ("m").
            default:                               return letters.characters[index < 19 ? index : index - 1];
        }
    }
}

QvScreenKeyboard::QvScreenKeyboard()
{
    // Neither the keyboard nor its buttons may take the focus: a QvTextEditor that loses it ends
    // its entry and removes this keyboard, so the first press would close it.
    setWantsKeyboardFocus (false);
    setMouseClickGrabsKeyboardFocus (false);

    for (int i = 0; i < keyCount; ++i)
    {
        auto& key = keys[static_cast<std::size_t> (i)];
        key = std::make_unique<juce::TextButton> (startLabel (i));
        key->setWantsKeyboardFocus (false);
        key->setMouseClickGrabsKeyboardFocus (false);
        key->setTriggeredOnMouseDown (true);

        if (repeats (i))
            key->setRepeatSpeed (500, 100, -1);

        key->addListener (this);
        addAndMakeVisible (*key);
    }

    // Must follow the loop, because the size change calls resized, which dereferences each key.
    setSize (designWidth, designHeight);
}

QvScreenKeyboard::~QvScreenKeyboard()
{
    for (auto& key : keys)
        key->removeListener (this);
}

// The target is not owned. With null, the keys edit nothing, but listeners still hear characters
// and Enter still calls onEnter.
void QvScreenKeyboard::setTarget (juce::TextEditor* newTarget)
{
    target = newTarget;
}

void QvScreenKeyboard::addListener (Listener* listener)
{
    // Only the pointer is kept, so a listener must be removed before it dies. One added twice is
    // called twice per character.
    listeners.push_back (listener);
}

void QvScreenKeyboard::removeListener (Listener* listener)
{
    listeners.erase (std::remove (listeners.begin(), listeners.end(), listener), listeners.end());
}

void QvScreenKeyboard::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff424242));
}

void QvScreenKeyboard::resized()
{
    // Keys keep their size and are placed around the centre, since the keyboard may be stretched
    // to its host's width. At width 800 the top row runs from 124 to 676; at the design width of
    // 568, from 8 to 560. Below 552 the outer keys are cut off.
    const int half = getWidth() / 2;
    auto place = [this] (int index, int x, int y, int width)
    {
        getKey (index).setBounds (x, y, width, keyHeight);
    };

    // A step of 56 is a 48 pixel key and an 8 pixel gap. The four rows start at y 16, 48, 80 and
    // 112, so the last ends at 136, 16 above the design height's bottom edge.
    for (int i = 0; i <= 9; ++i)
        place (i, half - 276 + 56 * i, 16, 48);

    for (int i = 10; i <= 18; ++i)
        place (i, half - 244 + 56 * (i - 10), 48, 48);

    place (shiftKey, half - 276, 80, 72);

    for (int i = 20; i <= 26; ++i)
        place (i, half - 188 + 56 * (i - 20), 80, 48);

    place (backspaceKey, half + 116, 112, 48);
    place (layoutKey, half - 276, 112, 72);
    place (spaceKey, half - 196, 112, 304);
    place (enterKey, half + 204, 80, 72);
    place (caretLeftKey, half + 172, 112, 48);
    place (caretRightKey, half + 228, 112, 48);
}

void QvScreenKeyboard::buttonClicked (juce::Button* button)
{
    const auto found = std::find_if (keys.begin(), keys.end(), [button] (const auto& key) { return key.get() == button; });

    if (found == keys.end())
        return;

    const auto index = static_cast<int> (std::distance (keys.begin(), found));
    // Null once the target has been deleted or when none was set, hence the checks in the editing
    // cases.
    auto* editor = target.getComponent();

    switch (index)
    {
        case shiftKey:
            shift = ! shift;
            relabel();
            break;

        case layoutKey:
            // Clearing Shift makes a layout change land on letters or digits: from capitals the
            // first press gives digits, the next gives letters.
            shift = false;
            numbers = ! numbers;
            relabel();
            break;

        case backspaceKey:
            if (editor != nullptr)
                editor->deleteBackwards (false);
            break;

        case caretLeftKey:
            if (editor != nullptr)
                editor->moveCaretLeft (false, false);
            break;

        case caretRightKey:
            if (editor != nullptr)
                editor->moveCaretRight (false, false);
            break;

        case enterKey:
            pressEnter();
            break;

        default:
            // The space key comes here too: its label is a single space, which relabel leaves
            // alone.
            typeCharacter (button->getButtonText());
            break;
    }
}

void QvScreenKeyboard::relabel()
{
    // Shift has a meaning in both modes: it picks capitals over letters, or symbols over digits.
    const auto& layout = numbers ? (shift ? symbols : digits) : (shift ? capitals : letters);

    for (int i = 0; i < keyCount; ++i)
        if (isCharacterKey (i))
            getKey (i).setButtonText (layout.characters[i < 19 ? i : i - 1]);

    getKey (shiftKey).setButtonText (layout.shiftLabel);
    getKey (layoutKey).setButtonText (layout.layoutLabel);
}

void QvScreenKeyboard::typeCharacter (const juce::String& text)
{
    // A read-only editor takes no typing from its own keys either.
    if (auto* editor = target.getComponent(); editor != nullptr && ! editor->isReadOnly())
        editor->insertTextAtCaret (text);

    // A listener may remove listeners or delete the keyboard: each entry is called only while
    // the keyboard lives and the entry is still in the list.
    const SafePointer<QvScreenKeyboard> self (this);
    // Looping over a copy keeps the iteration valid when a callback changes the list; a listener
    // added meanwhile waits for the next character.
    const auto toCall = listeners;

    for (auto* listener : toCall)
    {
        if (self == nullptr)
            return;

        // A listener added twice that removes itself in its first call is not called again, as
        // removal erases both entries.
        if (std::find (listeners.begin(), listeners.end(), listener) != listeners.end())
            listener->screenKeyPressed (this, text);
    }
}

void QvScreenKeyboard::pressEnter()
{
    // Ending the entry normally takes the keyboard from the screen (and posts its deletion);
    // the callback is held here so that it is still called whatever the target's handling did.
    const auto enterCallback = onEnter;
    const SafePointer<QvScreenKeyboard> self (this);

    // A QvTextEditor gives its focus away inside this call; a plain juce::TextEditor may keep it,
    // which is why the focus is given away again below.
    if (auto* editor = target.getComponent())
        editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    // The key press may have deleted the keyboard or the editor, so the keyboard is checked before
    // its target member is read, and the target is fetched anew.
    if (self != nullptr)
        if (auto* editor = target.getComponent())
            editor->giveAwayKeyboardFocus();

    // Uses the local copy and no member, so it works even if the keyboard is gone by now.
    if (enterCallback)
        enterCallback();
}

} // namespace qvkit
