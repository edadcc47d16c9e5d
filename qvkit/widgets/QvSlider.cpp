#include "qvkit/widgets/QvSlider.h"

#include "qvkit/widgets/QvLabel.h"

namespace qvkit
{

QvSlider::QvSlider (const juce::String& name)
    : juce::Slider (name),
      ownLookAndFeel (std::make_unique<QvLookAndFeel>())
{
    keyboardParentProvider = [this] { return getParentComponent(); };
    ownLookAndFeel->setKeyboardParentProvider (keyboardParentProvider);
    setLookAndFeel (ownLookAndFeel.get());
    setTextBoxStyle (TextBoxBelow, false, 80, 30);
}

QvSlider::~QvSlider()
{
    // Nothing is committed (and no listener called) from the destructor.
    dismissTextEntry();
    setLookAndFeel (nullptr);
}

void QvSlider::setKeyboardParentProvider (std::function<juce::Component*()> provider)
{
    keyboardParentProvider = std::move (provider);
    refreshLookAndFeel();

    if (auto* box = getValueBox())
        box->setKeyboardParentProvider (keyboardParentProvider);
}

void QvSlider::refreshLookAndFeel()
{
    if (ownLookAndFeel == nullptr || ! keyboardParentProvider)
        return;

    ownLookAndFeel->setKeyboardParentProvider (keyboardParentProvider);

    // Installing the look-and-feel that is already installed does nothing; the change is sent
    // by hand so that the value box is made again through it.
    if (&getLookAndFeel() == ownLookAndFeel.get())
        sendLookAndFeelChange();
    else
        setLookAndFeel (ownLookAndFeel.get());
}

QvLabel* QvSlider::getValueBox() const
{
    for (auto* child : getChildren())
        if (auto* label = dynamic_cast<QvLabel*> (child))
            return label;

    return nullptr;
}

void QvSlider::dismissTextEntry()
{
    if (auto* box = getValueBox(); box != nullptr && box->isEditing())
        box->hideTextEntry (false);
}

void QvSlider::showTextBox()
{
    if (auto* box = getValueBox(); box != nullptr && isTextBoxEditable())
        box->showTextEntry();
}

void QvSlider::mouseDown (const juce::MouseEvent& event)
{
    dismissTextEntry();
    juce::Slider::mouseDown (event);
}

void QvSlider::mouseDrag (const juce::MouseEvent& event)
{
    dismissTextEntry();
    juce::Slider::mouseDrag (event);
}

void QvSlider::mouseWheelMove (const juce::MouseEvent& event, const juce::MouseWheelDetails& wheel)
{
    dismissTextEntry();
    juce::Slider::mouseWheelMove (event, wheel);
}

void QvSlider::lookAndFeelChanged()
{
    // juce::Slider deletes the value box and makes a new one; an open entry would vanish with
    // the old box and what was typed with it.
    if (auto* box = getValueBox(); box != nullptr && box->isEditing())
    {
        const SafePointer<QvSlider> self (this);
        box->hideTextEntry (true);

        if (self == nullptr)
            return;
    }

    juce::Slider::lookAndFeelChanged();
}

} // namespace qvkit
