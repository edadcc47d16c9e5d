/*
 * Covers a component with a darkened panel that asks a question or shows progress, and manages its
 * own lifetime. Clicks and keys both end in `closeWithResult`, which hands the 1-based answer to
 * the callback and then posts the deletion; `dismiss` posts the same deletion without an answer.
 * The alert listens to the component it covers, to follow its size and to delete itself at once
 * when that component goes. Layout is computed from the current size and a scale shared by all
 * alerts.
 */
#include "qvkit/widgets/QvAlertComponent.h"

#include <cmath>

namespace qvkit
{

namespace
{
    // Shared by every alert. Changing it does not touch alerts already open: they read it at their
    // next layout, and their fonts only when `updateFonts` runs.
    float alertScale = 1.0f;

    constexpr float titleFontHeight = 20.0f;
    constexpr float messageFontHeight = 15.0f;

    const juce::Colour selectedButtonColour { 0xff3c69aa };
    const juce::Colour otherButtonColour { 0xff808080 };
}

// The order matters: the buttons, `buttonCount` and `hasProgress` must be in place before
// `setBounds`, because that can run `resized` and so `layoutPanel`, which uses all of them.
QvAlertComponent::QvAlertComponent (juce::Component* parentToCover, const juce::String& title, const juce::String& message,
                                    const juce::StringArray& buttonTexts, bool withProgress, ResultCallback callback)
    : parent (parentToCover), onResult (std::move (callback)), hasProgress (withProgress)
{
    titleLabel.setFont (juce::Font (titleFontHeight));
    titleLabel.setJustificationType (juce::Justification::centredLeft);
    messageLabel.setFont (juce::Font (messageFontHeight));
    messageLabel.setJustificationType (juce::Justification::topLeft);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (messageLabel);

    for (std::size_t i = 0; i < buttons.size(); ++i)
    {
        buttons[i] = std::make_unique<juce::TextButton> (juce::String (static_cast<int> (i) + 1));
        buttons[i]->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff505050));
        buttons[i]->addListener (this);
        addAndMakeVisible (*buttons[i]);
    }

    addAndMakeVisible (progressBar);

    if (parentToCover != nullptr)
        parentToCover->addAndMakeVisible (this);

    titleLabel.setText (title, juce::dontSendNotification);
    messageLabel.setText (message, juce::dontSendNotification);
    // Keeps the full number of texts even above three. With four texts, Escape answers 4 and the
    // arrow keys can select 4, although only three buttons exist.
    buttonCount = buttonTexts.size();

    for (int i = 0; i < std::min (buttonCount, 3); ++i)
        buttons[static_cast<std::size_t> (i)]->setButtonText (buttonTexts[i]);

    if (hasProgress)
        progressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xffffffff));
    else
        progressBar.setVisible (false);

    if (parentToCover != nullptr)
        setBounds (parentToCover->getLocalBounds());

    setWantsKeyboardFocus (true);

    // JUCE expects a component to be showing when it grabs the focus, so an alert laid over a
    // hidden parent goes without it.
    if (isShowing())
        grabKeyboardFocus();

    selectedButton = 1;
    updateButtonColours();
    updateFonts();

    if (parentToCover != nullptr)
        parentToCover->addComponentListener (this);
}

QvAlertComponent::~QvAlertComponent()
{
    // Null when the covered component went first, in which case `componentBeingDeleted` has
    // already unregistered the alert.
    if (auto* covered = parent.getComponent())
        covered->removeComponentListener (this);

    for (auto& button : buttons)
        button->removeListener (this);
}

void QvAlertComponent::showOk (juce::Component* parent, const juce::String& title, const juce::String& message, ResultCallback callback)
{
    // The pointer is dropped on purpose, as the alert deletes itself. Without a parent the
    // callback is discarded uncalled.
    if (parent != nullptr)
        new QvAlertComponent (parent, title, message, { "OK" }, false, std::move (callback));
}

void QvAlertComponent::showYesNo (juce::Component* parent, const juce::String& title, const juce::String& message, ResultCallback callback)
{
    if (parent != nullptr)
        new QvAlertComponent (parent, title, message, { "Yes", "No" }, false, std::move (callback));
}

void QvAlertComponent::showYesNoCancel (juce::Component* parent, const juce::String& title, const juce::String& message, ResultCallback callback)
{
    if (parent != nullptr)
        new QvAlertComponent (parent, title, message, { "Yes", "No", "Cancel" }, false, std::move (callback));
}

QvAlertComponent* QvAlertComponent::showCancellableProgress (juce::Component* parent, const juce::String& title, const juce::String& message,
                                                             double initialProgress, ResultCallback callback)
{
    // Without a parent nothing could ever answer or delete the alert.
    if (parent == nullptr)
        return nullptr;

    auto* alert = new QvAlertComponent (parent, title, message, { "Cancel" }, true, std::move (callback));
    alert->selectedButton = 1;
    alert->updateButtonColours();
    alert->setProgress (initialProgress);
    return alert;
}

void QvAlertComponent::setProgress (double newProgress)
{
    // The bar holds a reference to this variable and polls it, so no repaint is needed here.
    if (hasProgress)
        progress = newProgress;
}

void QvAlertComponent::closeWithResult (int index)
{
    // Tells after the callback whether this object still exists; no member may be read before that
    // check.
    const SafePointer<QvAlertComponent> self (this);

    // Taken out first: the callback may delete the alert or its parent, and a second answer
    // finds nothing to call.
    auto callback = std::move (onResult);
    // A moved-from `std::function` is left in an unspecified state, so it is emptied explicitly to
    // keep a second answer from calling anything.
    onResult = nullptr;

    if (callback)
        callback (index);

    // The callback may itself have called `dismiss`, which has then already posted the deletion.
    if (self != nullptr && ! closing)
    {
        closing = true;
        postDeletion();
    }
}

void QvAlertComponent::dismiss()
{
    if (closing)
        return;

    closing = true;
    postDeletion();
}

void QvAlertComponent::postDeletion()
{
    // Deletion waits for a later message because the request usually comes from inside one of the
    // alert's own key or button handlers. The safe pointer turns null if the parent's deletion
    // removes the alert first.
    juce::MessageManager::callAsync ([alert = SafePointer<QvAlertComponent> (this)]
    {
        if (auto* a = alert.getComponent())
        {
            if (auto* covered = a->getParentComponent())
                covered->removeChildComponent (a);

            delete a;
        }
    });
}

void QvAlertComponent::setScale (float newScale)
{
    // Gives 1 for 0.5, 2.5 for 2.5 and 4 for 9. NaN fails the comparison and also becomes 1.
    alertScale = newScale >= 1.0f ? std::min (newScale, 4.0f) : 1.0f;
}

float QvAlertComponent::getScale() noexcept
{
    return alertScale;
}

void QvAlertComponent::updateFonts()
{
    if (alertScale > 1.0f)
    {
        titleLabel.setFont (juce::Font (titleFontHeight * alertScale));
        messageLabel.setFont (juce::Font (messageFontHeight * alertScale));
    }
}

void QvAlertComponent::updateButtonColours()
{
    for (std::size_t i = 0; i < buttons.size(); ++i)
        buttons[i]->setColour (juce::TextButton::buttonColourId,
                               static_cast<int> (i) + 1 == selectedButton ? selectedButtonColour : otherButtonColour);

    repaint();
}

bool QvAlertComponent::keyPressed (const juce::KeyPress& key)
{
    // Every key is reported as used, so none travels on to the covered component while the alert
    // has the focus.
    const auto code = key.getKeyCode();

    if (code == juce::KeyPress::spaceKey || code == juce::KeyPress::returnKey)
    {
        closeWithResult (selectedButton);
    }
    else if (code == juce::KeyPress::escapeKey)
    {
        // The last button is the negative one in the ready-made alerts: No is 2 of 2, Cancel is 3
        // of 3. With a single button it is that button.
        closeWithResult (buttonCount);
    }
    else if (code == juce::KeyPress::leftKey)
    {
        // Wraps round: with three buttons, Left from 1 gives 3 and Right from 3 gives 1.
        selectedButton = selectedButton <= 1 ? buttonCount : selectedButton - 1;
        updateButtonColours();
    }
    else if (code == juce::KeyPress::rightKey)
    {
        selectedButton = selectedButton >= buttonCount ? 1 : selectedButton + 1;
        updateButtonColours();
    }

    return true;
}

void QvAlertComponent::buttonClicked (juce::Button* button)
{
    for (std::size_t i = 0; i < buttons.size(); ++i)
    {
        if (buttons[i].get() == button)
        {
            // The callback may have deleted the alert, so the loop must not look at `buttons`
            // again.
            closeWithResult (static_cast<int> (i) + 1);
            return;
        }
    }
}

void QvAlertComponent::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xc0000000));
    // Each fill lets about a quarter of what lies beneath through, so two leave roughly a
    // sixteenth of the parent visible.
    g.fillAll (juce::Colour (0xc0000000));
    g.setColour (juce::Colour (0xff323e44));
    g.fillRect (panelBounds);
}

void QvAlertComponent::resized()
{
    layoutPanel (alertScale);
}

// Shares out the height from the top: title, gap, then the block of progress bar and buttons, with
// the message taking what remains. Each part is capped by the space left, so a short panel
// squeezes the message to nothing before it cuts into the buttons, and no height turns negative.
void QvAlertComponent::layoutPanel (float scale)
{
    const auto s = std::max (scale, 1.0f);
    const auto scaled = [s] (float length) { return juce::roundToInt (length * s); };

    const int m = scaled (16.0f);
    const int marginX = std::min (getWidth() / 8, m);
    const int marginY = std::min (getHeight() / 8, m);
    const int availW = getWidth() - 2 * marginX;
    const int availH = getHeight() - 2 * marginY;

    // The margins take at most a quarter of each side, so this happens only when a side is zero.
    // The children keep their earlier bounds.
    if (availW <= 0 || availH <= 0)
    {
        panelBounds = {};
        return;
    }

    // In an 800 by 480 parent at scale 1, the available area is 768 by 448 and the panel 520 by
    // 220, placed at 140, 130.
    const int panelW = std::min (availW, scaled (520.0f));
    const int panelH = std::min (availH, scaled (hasProgress ? 250.0f : 220.0f));
    panelBounds = { marginX + availW / 2 - panelW / 2, marginY + availH / 2 - panelH / 2, panelW, panelH };

    // Insets, gaps and button heights stop growing at their upper limits, so at larger scales the
    // extra panel space goes mainly to the message.
    const int insetY = juce::jlimit (10, 24, scaled (20.0f));
    const int insetX = juce::jlimit (12, 28, scaled (24.0f));
    const int x = panelBounds.getX() + insetX;
    const int y = panelBounds.getY() + insetY;
    const int W = std::max (panelW - 2 * insetX, 0);
    const int H = std::max (panelH - 2 * insetY, 0);

    const int titleMax = juce::jlimit (24, 40, scaled (32.0f));
    const int gap = juce::jlimit (6, 14, scaled (10.0f));
    const int buttonH = juce::jlimit (24, 34, scaled (28.0f));
    const int progressH = hasProgress ? juce::jlimit (12, 24, m) : 0;

    const int shown = buttonCount <= 0 ? 1 : std::min (buttonCount, 3);
    // Two or three buttons are stacked once the inner width is 259 or less; at scale 1 that means
    // a panel at most 307 wide.
    const int rows = (shown == 2 || shown == 3) && W <= 259 ? shown : 1;

    const int titleH = std::min (H, titleMax);
    titleLabel.setBounds (x, y, W, titleH);
    int left = H - titleH;

    const int gap1 = std::min (left, gap);
    left -= gap1;

    int bottom = gap * (rows - 1) + buttonH * rows;

    if (hasProgress)
        bottom += gap + progressH;

    int bottomH = std::min (left, bottom);
    messageLabel.setBounds (x, y + titleH + gap1, W, left - bottomH);

    // Anchors the block to the bottom of the inner area, whatever the message needs.
    int blockY = y + H - bottomH;

    progressBar.setVisible (hasProgress);

    if (hasProgress)
    {
        const int p = std::min (bottomH, progressH);
        progressBar.setBounds (x, blockY, W, p);
        const int g = std::min (bottomH - p, gap);
        bottomH -= p + g;
        blockY += p + g;
    }

    for (int i = 1; i <= 3; ++i)
        getButton (i).setVisible (i <= shown);

    // Taken only now, after the progress bar has used its share of `bottomH`.
    const int bh = std::min (bottomH, buttonH);

    if (shown == 1)
    {
        const int bw = std::min (W, 120);
        getButton (1).setBounds (x + (W - bw) / 2, blockY, bw, bh);
    }
    else if (rows > 1)
    {
        for (int i = 1; i <= shown; ++i)
        {
            // Rows are served from the top: with 50 pixels left, a button height of 28 and a gap
            // of 10, they get 28, 12 and 0.
            const int h = std::min (bottomH, buttonH);
            getButton (i).setBounds (x, blockY, W, h);
            const int g = std::min (bottomH - h, gap);
            bottomH -= h + g;
            blockY += h + g;
        }
    }
    else
    {
        // The division rounds down: three buttons in 472 pixels with gaps of 10 are 150 wide each,
        // leaving 2 pixels free on the right.
        const int w = (W - gap * (shown - 1)) / shown;
        int cx = x, room = W;

        for (int i = 1; i <= shown; ++i)
        {
            const int b = std::min (room, w);
            getButton (i).setBounds (cx, blockY, b, bh);
            room -= b;
            cx += b;
            const int g = std::min (room, gap);
            room -= g;
            cx += g;
        }
    }
}

void QvAlertComponent::componentMovedOrResized (juce::Component& component, bool, bool wasResized)
{
    // The alert is positioned in the parent's own coordinates, so a mere move of the parent
    // changes nothing.
    if (wasResized && &component == parent.getComponent())
        setBounds (component.getLocalBounds());
}

void QvAlertComponent::componentBeingDeleted (juce::Component& component)
{
    if (&component != parent.getComponent())
        return;

    component.removeComponentListener (this);
    // Cleared so that the destructor does not reach for a component that is already being
    // destroyed.
    parent = nullptr;
    closing = true;
    // Must stay last, since no member exists after it. A deletion already posted finds its safe
    // pointer null.
    delete this;
}

} // namespace qvkit
