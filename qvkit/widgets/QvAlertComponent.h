#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>
#include <memory>

namespace qvkit
{

/**
    The library's alert: laid over the whole of a parent component, darkening it, with a dark
    panel in the middle holding a title, a message, up to three buttons and optionally a
    progress bar. The answer (the 1-based button index) goes to the result callback once; the
    alert then removes and deletes itself from a posted message. Deleting the parent deletes the
    alert at once, without an answer.

    Keys: Space or Return answer the selected button, Escape the last one, Left and Right move
    the selection round. A library-wide scale (1..4) enlarges fonts and panel. Message thread only.
*/
class QvAlertComponent : public juce::Component,
                         public juce::ComponentListener,
                         public juce::Button::Listener
{
public:
    using ResultCallback = std::function<void (int buttonIndex)>;

    /** Lays a new alert over `parent` and takes the keyboard focus. Texts beyond the third make
        no button but still count for the keyboard. The alert owns itself: it is deleted after
        an answer or `dismiss`, or with its parent. */
    QvAlertComponent (juce::Component* parent, const juce::String& title, const juce::String& message,
                      const juce::StringArray& buttonTexts, bool withProgress, ResultCallback callback);
    ~QvAlertComponent() override;

    /** "OK" (1). Nothing is shown without a parent. */
    static void showOk (juce::Component* parent, const juce::String& title, const juce::String& message, ResultCallback callback);
    /** "Yes" (1), "No" (2). */
    static void showYesNo (juce::Component* parent, const juce::String& title, const juce::String& message, ResultCallback callback);
    /** "Yes" (1), "No" (2), "Cancel" (3). */
    static void showYesNoCancel (juce::Component* parent, const juce::String& title, const juce::String& message, ResultCallback callback);
    /** "Cancel" (1) over a progress bar. The caller may update the progress and dismiss the
        alert, watching it with a `SafePointer` since it deletes itself; null without a parent. */
    static QvAlertComponent* showCancellableProgress (juce::Component* parent, const juce::String& title, const juce::String& message,
                                                      double progress, ResultCallback callback);

    /** Sets the value the progress bar shows (0..1); nothing without a bar. */
    void setProgress (double newProgress);

    /** Answers with a button index: calls the callback (once) and posts the alert's deletion. */
    void closeWithResult (int index);

    /** Posts the alert's removal and deletion without calling back. */
    void dismiss();

    /** The library-wide scale: values of 1 and above are kept, up to 4; anything else is 1. */
    static void setScale (float newScale);
    static float getScale() noexcept;
    void updateFonts();

    /** Colours the selected button blue and the others grey. */
    void updateButtonColours();

    /** Lays out the panel and its children for a scale (at least 1). */
    void layoutPanel (float scale);

    juce::Rectangle<int> getPanelBounds() const noexcept { return panelBounds; }
    int getButtonCount() const noexcept { return buttonCount; }
    int getSelectedButton() const noexcept { return selectedButton; }
    bool hasProgressBar() const noexcept { return hasProgress; }
    bool isClosing() const noexcept { return closing; }
    double getProgress() const noexcept { return progress; }

    /** Button 1, 2 or 3. */
    juce::TextButton& getButton (int index) noexcept { return *buttons[static_cast<std::size_t> (index - 1)]; }
    juce::Label& getTitleLabel() noexcept { return titleLabel; }
    juce::Label& getMessageLabel() noexcept { return messageLabel; }
    juce::ProgressBar& getProgressBar() noexcept { return progressBar; }

    void paint (juce::Graphics& g) override;
    bool keyPressed (const juce::KeyPress& key) override;
    void resized() override;
    void componentMovedOrResized (juce::Component& component, bool wasMoved, bool wasResized) override;
    void componentBeingDeleted (juce::Component& component) override;
    void buttonClicked (juce::Button* button) override;

private:
    void postDeletion();

    juce::Component::SafePointer<juce::Component> parent;
    ResultCallback onResult;
    int buttonCount = 0;
    int selectedButton = 1;
    bool hasProgress = false;
    bool closing = false;
    double progress = 0.0;
    juce::Rectangle<int> panelBounds;
    juce::Label titleLabel, messageLabel;
    std::array<std::unique_ptr<juce::TextButton>, 3> buttons;
    juce::ProgressBar progressBar { progress };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvAlertComponent)
};

} // namespace qvkit
