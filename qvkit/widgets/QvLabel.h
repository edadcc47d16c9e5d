#pragma once

#include "qvkit/widgets/QvTextEditor.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace qvkit
{

/**
    A `juce::Label` whose text entry is the library's own `QvTextEditor` (which can bring up the
    on-screen keyboard) instead of `juce::Label`'s editor, which is never created.

    The entry opens over the label, in the label's parent, and takes its colours from the
    nearest enclosing `juce::Slider` when there is one. Return or a loss of focus commits it,
    Escape discards it. A label without a parent never edits.

    `juce::Label::showEditor` must not be called on this label: it would use the editor that
    `createEditorComponent` does not make. Every path of JUCE's own that reaches it (clicks, a
    tab-key focus, an accessibility press, `Slider::showTextBox` through `QvSlider`) opens this
    label's entry instead. Message thread only.
*/
class QvLabel : public juce::Label
{
public:
    explicit QvLabel (const juce::String& componentName = {}, const juce::String& labelText = {});
    ~QvLabel() override;

    /** Which clicks open the entry; `juce::Label`'s own editing stays off. An entry always
        commits on loss of focus unless Escape ended it, whatever the third flag says. */
    void setEditable (bool editOnSingleClick, bool editOnDoubleClick = false, bool lossOfFocusDiscardsChanges = false);
    bool isEditableOnSingleClick() const noexcept { return editOnSingleClick; }
    bool isEditableOnDoubleClick() const noexcept { return editOnDoubleClick; }
    /** Kept as given; it does not change how an entry ends. */
    bool doesLossOfFocusDiscardChanges() const noexcept { return lossOfFocusDiscardsChanges; }

    /** Names the component in which the entry's on-screen keyboard is placed. */
    void setKeyboardParentProvider (std::function<juce::Component*()> provider);

    /** Opens the text entry; nothing when one is open. */
    void showTextEntry();

    /** Closes the text entry, taking its text into the label (with a change notification) when
        `commit` is true; nothing when no entry is open. */
    void hideTextEntry (bool commit);

    /** Opens this label's entry: stands in for `juce::Label::showEditor`. */
    void showEditor() { showTextEntry(); }

    bool isEditing() const noexcept { return editing; }

    /** Whether a click, tab-key focus or accessibility press may open the entry now: the label
        is enabled and is not the value box of a slider whose text box is read-only. */
    bool canOpenTextEntry() const;

    /** The open entry's editor, else null. */
    QvTextEditor* getTextEntry() const noexcept { return editing ? editor.get() : nullptr; }

    void mouseUp (const juce::MouseEvent& event) override;
    void mouseDoubleClick (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

protected:
    juce::TextEditor* createEditorComponent() override { return nullptr; }
    void focusGained (FocusChangeType cause) override;
    std::unique_ptr<juce::AccessibilityHandler> createAccessibilityHandler() override;

    void textEditorReturnKeyPressed (juce::TextEditor&) override { hideTextEntry (true); }
    void textEditorEscapeKeyPressed (juce::TextEditor&) override { hideTextEntry (false); }

private:
    void colourEditor (QvTextEditor& entry) const;

    std::function<juce::Component*()> keyboardParentProvider;
    std::unique_ptr<QvTextEditor> editor;
    bool editing = false;
    bool editOnSingleClick = false;
    bool editOnDoubleClick = false;
    bool lossOfFocusDiscardsChanges = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvLabel)
};

} // namespace qvkit
