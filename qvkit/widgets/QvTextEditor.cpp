#include "qvkit/widgets/QvTextEditor.h"

#include "qvkit/widgets/QvDeferredDeletion.h"
#include "qvkit/widgets/QvScreenKeyboard.h"

namespace qvkit
{

QvTextEditor::QvTextEditor (const juce::String& name, juce::juce_wchar passwordChar)
    : juce::TextEditor (name, passwordChar)
{
}

QvTextEditor::~QvTextEditor()
{
    // The editor may be deleted from inside one of its keyboard's key handlers, which must be
    // able to finish on a keyboard that still exists.
    retireScreenKeyboard();
}

void QvTextEditor::setScreenKeyboardEnabled (bool shouldBeEnabled)
{
    screenKeyboardEnabled = shouldBeEnabled;

    if (! screenKeyboardEnabled)
        retireScreenKeyboard();
}

bool QvTextEditor::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::escapeKey || code == juce::KeyPress::returnKey)
    {
        escapePressed = code == juce::KeyPress::escapeKey;
        giveAwayKeyboardFocus();
        return true;
    }

    return juce::TextEditor::keyPressed (key);
}

void QvTextEditor::focusGained (FocusChangeType cause)
{
    juce::TextEditor::focusGained (cause);

    const SafePointer<QvTextEditor> self (this);

    if (onFocusChanged)
        onFocusChanged (true);

    if (self == nullptr)
        return;

    escapePressed = false;

    if (screenKeyboardEnabled)
        showScreenKeyboard();
}

void QvTextEditor::focusLost (FocusChangeType cause)
{
    juce::TextEditor::focusLost (cause);

    const SafePointer<QvTextEditor> self (this);

    if (onFocusChanged)
        onFocusChanged (false);

    // The focus can be lost from inside the keyboard's own Enter handling, so the keyboard goes
    // from the screen now but is deleted only after that handler has finished.
    if (self != nullptr)
        retireScreenKeyboard();
}

void QvTextEditor::showScreenKeyboard()
{
    auto* host = keyboardParentProvider ? keyboardParentProvider() : nullptr;

    if (host == nullptr)
        host = getParentComponent();

    if (host == nullptr)
        return;

    retireScreenKeyboard();

    screenKeyboard = std::make_unique<QvScreenKeyboard>();
    screenKeyboard->setTarget (this);
    host->addAndMakeVisible (*screenKeyboard);
    const auto height = screenKeyboard->getHeight();
    screenKeyboard->setBounds (0, host->getHeight() - height, host->getWidth(), height);
}

void QvTextEditor::retireScreenKeyboard()
{
    deleteAfterCurrentEvent (std::move (screenKeyboard));
}

} // namespace qvkit
