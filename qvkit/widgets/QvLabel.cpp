#include "qvkit/widgets/QvLabel.h"

#include "qvkit/widgets/QvDeferredDeletion.h"

namespace qvkit
{

QvLabel::QvLabel (const juce::String& name, const juce::String& labelText)
    : juce::Label (name, labelText)
{
    juce::Label::setEditable (false, false, false);
}

QvLabel::~QvLabel()
{
    if (editor != nullptr)
    {
        editor->removeListener (this);
        editor->onFocusChanged = nullptr;
        editor.reset();
    }
}

void QvLabel::setEditable (bool singleClick, bool doubleClick, bool discardsOnFocusLoss)
{
    editOnSingleClick = singleClick;
    editOnDoubleClick = doubleClick;
    lossOfFocusDiscardsChanges = discardsOnFocusLoss;
    juce::Label::setEditable (false, false, false);
}

void QvLabel::setKeyboardParentProvider (std::function<juce::Component*()> provider)
{
    keyboardParentProvider = std::move (provider);
}

bool QvLabel::canOpenTextEntry() const
{
    if (! isEnabled())
        return false;

    // A slider's read-only value box stays read-only.
    if (auto* slider = dynamic_cast<juce::Slider*> (getParentComponent()))
        return slider->isTextBoxEditable();

    return true;
}

void QvLabel::mouseUp (const juce::MouseEvent& event)
{
    if (editOnSingleClick && canOpenTextEntry() && contains (event.getPosition())
        && ! event.mouseWasDraggedSinceMouseDown() && ! event.mods.isRightButtonDown() && ! editing)
        showTextEntry();
}

void QvLabel::mouseDoubleClick (const juce::MouseEvent& event)
{
    if (editOnDoubleClick && canOpenTextEntry() && ! event.mods.isRightButtonDown() && ! editing)
        showTextEntry();
}

void QvLabel::focusGained (FocusChangeType cause)
{
    // juce::Label opens its own editor here when the focus comes by the tab key.
    if (editOnSingleClick && canOpenTextEntry() && cause == focusChangedByTabKey && ! editing)
        showTextEntry();
}

void QvLabel::paint (juce::Graphics& g)
{
    if (! editing)
        juce::Label::paint (g);
}

void QvLabel::colourEditor (QvTextEditor& entry) const
{
    if (auto* slider = findParentComponentOfClass<juce::Slider>())
    {
        entry.setColour (juce::TextEditor::textColourId, slider->findColour (juce::Slider::textBoxTextColourId));
        entry.setColour (juce::TextEditor::backgroundColourId, slider->findColour (juce::Slider::textBoxBackgroundColourId));
        entry.setColour (juce::TextEditor::highlightColourId, slider->findColour (juce::Slider::textBoxHighlightColourId));
        entry.setColour (juce::TextEditor::outlineColourId, slider->findColour (juce::Slider::textBoxOutlineColourId));
        entry.setColour (juce::TextEditor::focusedOutlineColourId, slider->findColour (juce::Slider::textBoxOutlineColourId));
        return;
    }

    entry.setColour (juce::TextEditor::textColourId, findColour (juce::Label::textColourId));
    entry.setColour (juce::TextEditor::backgroundColourId, findColour (juce::Label::backgroundColourId));
    entry.setColour (juce::TextEditor::outlineColourId, findColour (juce::Label::outlineColourId));
    entry.setColour (juce::TextEditor::focusedOutlineColourId, findColour (juce::Label::outlineColourId));
}

void QvLabel::showTextEntry()
{
    if (editing)
        return;

    editor = std::make_unique<QvTextEditor> (juce::String(), static_cast<juce::juce_wchar> (0));
    auto& entry = *editor;
    entry.setText (getText(), false);
    entry.setBorder (juce::BorderSize<int> (1));
    entry.addListener (this);
    entry.setFont (getFont());
    entry.applyFontToAllText (getFont());
    entry.setJustification (getJustificationType());
    colourEditor (entry);

    if (keyboardParentProvider)
        entry.keyboardParentProvider = keyboardParentProvider;

    auto* parent = getParentComponent();

    if (parent == nullptr)
        return;

    parent->addAndMakeVisible (entry);
    entry.setBounds (getBounds());
    entry.onFocusChanged = [this, &entry] (bool hasFocus)
    {
        if (! hasFocus)
            hideTextEntry (! entry.wasEscapePressed());
    };

    // Open from here on, so that nothing reached while the focus moves opens a second entry.
    // Taking the focus ends any other entry, whose listeners may delete this label or close
    // this entry.
    editing = true;
    const SafePointer<QvLabel> self (this);

    if (entry.isShowing())
        entry.grabKeyboardFocus();

    if (self == nullptr || editor.get() != &entry)
        return;

    entry.moveCaretToEnd();
    setVisible (false);
}

void QvLabel::hideTextEntry (bool commit)
{
    if (! editing)
        return;

    const auto committed = commit && editor != nullptr;
    const auto newText = committed ? editor->getText() : juce::String();

    // This runs inside the editor's own focus and key handling, so the editor is only taken off
    // the screen here; and it is detached before the label's listeners hear of the new text, so
    // that they may delete the label (or close and reopen the entry) without pulling the editor
    // from under that handling.
    if (editor != nullptr)
    {
        editor->removeListener (this);
        editor->onFocusChanged = nullptr;
        deleteAfterCurrentEvent (std::move (editor));
    }

    editing = false;
    setVisible (true);

    if (committed)
        setText (newText, juce::sendNotification);
}

namespace
{
    juce::AccessibilityActions entryActions (QvLabel& label, bool editable)
    {
        if (! editable)
            return {};

        return juce::AccessibilityActions().addAction (juce::AccessibilityActionType::press, [&label]
        {
            if (label.canOpenTextEntry())
                label.showTextEntry();
        });
    }

    class QvLabelAccessibilityHandler : public juce::AccessibilityHandler
    {
    public:
        QvLabelAccessibilityHandler (QvLabel& labelToWrap, bool editable)
            : juce::AccessibilityHandler (labelToWrap,
                                          editable ? juce::AccessibilityRole::editableText : juce::AccessibilityRole::label,
                                          entryActions (labelToWrap, editable)),
              label (labelToWrap)
        {
        }

        juce::String getTitle() const override { return label.getText(); }
        juce::String getHelp() const override { return label.getTooltip(); }

        juce::AccessibleState getCurrentState() const override
        {
            if (label.isEditing())
                return {};   // the focus passes through to the entry

            return juce::AccessibilityHandler::getCurrentState();
        }

    private:
        QvLabel& label;
    };
}

std::unique_ptr<juce::AccessibilityHandler> QvLabel::createAccessibilityHandler()
{
    // juce::Label's handler presses through to juce::Label::showEditor.
    return std::make_unique<QvLabelAccessibilityHandler> (*this, editOnSingleClick || editOnDoubleClick);
}

} // namespace qvkit
