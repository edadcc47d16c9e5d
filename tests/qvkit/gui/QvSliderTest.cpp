/*
 * Drives a slider and its value box with simulated mouse, wheel and key input and checks how the
 * box's text entry opens, commits, discards and is cleaned up. SliderWindow is built first and
 * then shown through OnScreen, which turns components into points to click. A test then types into
 * the box, ends the entry in some way and compares the slider's value, the recorded reports and
 * the box's text. Boxes and entries that should disappear are watched through SafePointers, which
 * turn null on deletion; where deletion may come later, messages are pumped before the check.
 */
#include "GuiTestSupport.h"
#include "Screenshot.h"

#include "qvkit/widgets/QvLabel.h"
#include "qvkit/widgets/QvSlider.h"

#include <functional>
#include <memory>
#include <vector>

using qvkit::QvLabel;
using qvkit::QvSlider;
using zarquin::test::OnScreen;
using zarquin::test::pumpMessages;

namespace
{
    // A slider from 0 to 100 in whole steps at 10, an editor above it (to tab from) and one
    // below (to click on); the slider's value reports and its value box's change notifications
    // are counted.
    struct SliderWindow : qvkit::test::Backdrop, juce::Label::Listener
    {
        // Both are text editors because they must be able to take the keyboard focus: `before` so
        // that Tab can move on from it, `elsewhere` so that a click on it takes the focus from an
        // open entry.
        juce::TextEditor before, elsewhere;
        // Held by pointer so that a test can delete the slider while the window and its other
        // children live on.
        std::unique_ptr<QvSlider> slider = std::make_unique<QvSlider>();
        std::vector<double> values;
        int labelChanges = 0;

        SliderWindow()
        {
            addAndMakeVisible (before);
            addAndMakeVisible (*slider);
            addAndMakeVisible (elsewhere);
            setSize (400, 260);
            // No explicit focus order is set, so JUCE tabs by position from top to bottom: after
            // `before` at y = 10 comes the slider at y = 50.
            before.setBounds (20, 10, 100, 24);
            slider->setBounds (20, 50, 300, 100);
            elsewhere.setBounds (20, 200, 100, 24);
            slider->setRange (0.0, 100.0, 1.0);
            // The starting value is set silently, before the callback and the listener are
            // attached, so `values` starts empty and `labelChanges` at zero.
            slider->setValue (10.0, juce::dontSendNotification);
            slider->onValueChange = [this] { values.push_back (slider->getValue()); };
            listenToBox();
        }

        // The reference is good only until the slider builds a new box (a colour change or a
        // refresh does that), so tests call this again instead of keeping the result. It needs a
        // living slider.
        QvLabel& box() { return *slider->getValueBox(); }
        // The listener is attached to the present box. A box built later starts without it, so
        // labelChanges would stop counting until this is called again.
        void listenToBox() { box().addListener (this); }
        void labelTextChanged (juce::Label*) override { ++labelChanges; }

        // Opens the value box's entry with a click and replaces its text by typing.
        void typeIntoBox (OnScreen& screen, const juce::String& text)
        {
            screen.click (screen.centreOf (box()));
            // An ASSERT_ that fails leaves this helper and not the calling test; it also requires
            // the helper to return void.
            ASSERT_TRUE (box().isEditing());
            ASSERT_TRUE (box().getTextEntry()->hasKeyboardFocus (false));

            // Presses are not counted, so this works whether the opening text is selected (one
            // press) or the caret stands at its end (two presses for "10").
            while (! box().getTextEntry()->isEmpty())
                screen.key (juce::KeyPress::backspaceKey);

            screen.type (text);
        }

        juce::Point<float> onTrack (OnScreen& screen, float proportion)
        {
            // The height is the slider's centre and the proportion runs along its whole width:
            // 0.75 gives x = 20 + 0.75 * 300 = 245, and 0 gives its left edge at x = 20.
            return screen.centreOf (*slider).withX (static_cast<float> (slider->getX()) + proportion * static_cast<float> (slider->getWidth()));
        }
    };
}

TEST (QvSlider, HowAValueBoxEntryEnds)
{
    struct Case
    {
        const char* what;
        std::function<void (OnScreen&, SliderWindow&)> end;
        // A negative number means that the final value is not compared, for an ending whose exact
        // result the test leaves open.
        double value;
        // A negative valueReports asks for at least one report instead of an exact count, since a
        // drag or wheel move may report several times. labelChanges is always compared exactly.
        int valueReports, labelChanges;
    };

    const Case cases[] = {
        { "Return commits", [] (OnScreen& s, SliderWindow&) { s.key (juce::KeyPress::returnKey); }, 42.0, 1, 1 },
        { "a click elsewhere commits", [] (OnScreen& s, SliderWindow& w) { s.click (s.centreOf (w.elsewhere)); }, 42.0, 1, 1 },
        { "Escape discards", [] (OnScreen& s, SliderWindow&) { s.key (juce::KeyPress::escapeKey); }, 10.0, 0, 0 },
        { "a press on the track discards and drags",
          [] (OnScreen& s, SliderWindow& w)
          {
              // Press, drag and release are separate steps so that the entry can be seen to close
              // on the press itself. The drag then runs from x = 245 to the left edge, which is
              // the range's minimum and so gives 0.
              s.press (w.onTrack (s, 0.75f));
              EXPECT_FALSE (w.box().isEditing()) << "closed by the press";
              s.drag (w.onTrack (s, 0.0f));
              s.release (w.onTrack (s, 0.0f));
          },
          0.0, -1, 0 },
        { "the wheel on the slider discards and moves it", [] (OnScreen& s, SliderWindow& w) { s.wheel (w.onTrack (s, 0.5f), 0.5f); }, -1.0, -1, 0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SliderWindow window;
        // Declared after the window, so it is destroyed before the window it shows.
        OnScreen screen (window);
        window.typeIntoBox (screen, "42");
        // Taken while the entry is open, because the box no longer gives access to it once it has
        // closed.
        const juce::Component::SafePointer<juce::Component> entry (window.box().getTextEntry());

        c.end (screen, window);
        pumpMessages (30);

        EXPECT_FALSE (window.box().isEditing());
        EXPECT_TRUE (window.box().isVisible());
        EXPECT_EQ (entry, nullptr) << "the entry's editor is deleted";
        // The step is 1, so the value is a whole number and rounding loses nothing: 42.0 must read
        // "42". In the discarding cases this also shows that the typed text did not stay in the
        // box.
        EXPECT_EQ (window.box().getText(), juce::String (juce::roundToInt (window.slider->getValue())));
        EXPECT_EQ (window.labelChanges, c.labelChanges);

        if (c.value >= 0.0)
        {
            EXPECT_EQ (window.slider->getValue(), c.value);
        }

        if (c.valueReports >= 0)
        {
            EXPECT_EQ (static_cast<int> (window.values.size()), c.valueReports);
        }
        else
        {
            EXPECT_FALSE (window.values.empty()) << "the slider itself moved";
        }

        // For the track and wheel cases an end value alone would not be enough: the slider could
        // have jumped to 42 first and then moved on. Searching the whole record rules that out.
        if (c.labelChanges == 0)
        {
            EXPECT_EQ (std::count (window.values.begin(), window.values.end(), 42.0), 0) << "the typed value never arrives";
        }
    }
}

TEST (QvSlider, EveryWayIntoJuceLabelsEditorOpensTheLibrarysEntryOrNothing)
{
    // juce::Label::showEditor would use the editor QvLabel does not make: each of JUCE's ways
    // to it opens the library's entry instead, or nothing where editing is not allowed.
    struct Case
    {
        const char* what;
        // May be empty, in which case the slider is left editable and enabled as it was built.
        std::function<void (SliderWindow&)> setUp;
        std::function<void (OnScreen&, SliderWindow&)> open;
        bool opens;
    };

    const auto showTextBox = [] (OnScreen&, SliderWindow& w) { w.slider->showTextBox(); };
    const auto showEditor = [] (OnScreen&, SliderWindow& w) { w.box().showEditor(); };
    const auto click = [] (OnScreen& s, SliderWindow& w) { s.click (s.centreOf (w.box())); };
    const auto tab = [] (OnScreen& s, SliderWindow& w)
    {
        s.click (s.centreOf (w.before));
        ASSERT_TRUE (w.before.hasKeyboardFocus (false));
        s.key (juce::KeyPress::tabKey);
    };
    // The result of invoke is ignored on purpose of the table: the same function serves the cases
    // where a press must open nothing, and the isEditing check decides.
    const auto accessibilityPress = [] (OnScreen&, SliderWindow& w)
    {
        auto* handler = w.box().getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        handler->getActions().invoke (juce::AccessibilityActionType::press);
    };
    const auto readOnly = [] (SliderWindow& w) { w.slider->setTextBoxIsEditable (false); };
    const auto disabled = [] (SliderWindow& w) { w.slider->setEnabled (false); };

    const Case cases[] = {
        { "Slider::showTextBox", nullptr, showTextBox, true },
        { "Label::showEditor", nullptr, showEditor, true },
        { "a click", nullptr, click, true },
        { "the tab key", nullptr, tab, true },
        { "an accessibility press", nullptr, accessibilityPress, true },
        { "showTextBox, read-only", readOnly, showTextBox, false },
        { "a click, read-only", readOnly, click, false },
        { "the tab key, read-only", readOnly, tab, false },
        { "an accessibility press, read-only", readOnly, accessibilityPress, false },
        { "a click, disabled", disabled, click, false },
        { "an accessibility press, disabled", disabled, accessibilityPress, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SliderWindow window;
        OnScreen screen (window);

        if (c.setUp)
            c.setUp (window);

        c.open (screen, window);
        // Checked without pumping messages, so the entry has to open within the call or the input
        // event itself.
        EXPECT_EQ (window.box().isEditing(), c.opens);

        if (c.opens)
        {
            ASSERT_NE (window.box().getTextEntry(), nullptr);
            EXPECT_TRUE (window.box().getTextEntry()->hasKeyboardFocus (false));
            EXPECT_EQ (window.box().getTextEntry()->getText(), "10");
            EXPECT_EQ (window.box().getCurrentTextEditor(), nullptr) << "juce::Label's own editor is never made";
            // Escape leaves the value at 10 and must close the entry at once; no messages are
            // pumped before the check.
            screen.key (juce::KeyPress::escapeKey);
            EXPECT_FALSE (window.box().isEditing());
        }

        pumpMessages (20);
    }
}

TEST (QvSlider, TheEntryTakesTheSlidersTextBoxColoursAndItsKeyboardHost)
{
    SliderWindow window;
    OnScreen screen (window);
    window.slider->setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff112233));
    window.slider->setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff445566));
    window.slider->setColour (juce::Slider::textBoxHighlightColourId, juce::Colour (0xff778899));
    window.slider->setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xffaabbcc));

    window.slider->showTextBox();
    // Fetched after the four colours are set, since a colour change makes a new value box and an
    // entry opened earlier would belong to the old one.
    auto* entry = window.box().getTextEntry();
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->findColour (juce::TextEditor::textColourId), juce::Colour (0xff112233));
    EXPECT_EQ (entry->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff445566));
    EXPECT_EQ (entry->findColour (juce::TextEditor::highlightColourId), juce::Colour (0xff778899));
    EXPECT_EQ (entry->findColour (juce::TextEditor::outlineColourId), juce::Colour (0xffaabbcc));
    EXPECT_EQ (entry->findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xffaabbcc));
    // The entry is a child of the slider and not of the box, so both bounds are in the slider's
    // coordinates and can be compared directly: the entry covers the box exactly.
    EXPECT_EQ (entry->getBounds(), window.box().getBounds());
    EXPECT_EQ (entry->getParentComponent(), window.slider.get());

    // The keyboard goes by default into the slider's parent.
    ASSERT_TRUE (entry->keyboardParentProvider);
    EXPECT_EQ (entry->keyboardParentProvider(), &window);
    screen.key (juce::KeyPress::escapeKey);

    // A new provider makes a fresh value box that hands it on.
    const juce::Component::SafePointer<QvLabel> oldBox (&window.box());
    window.slider->setKeyboardParentProvider ([&window] { return &window.elsewhere; });
    // No messages have been pumped, so the old box must be deleted inside
    // setKeyboardParentProvider. A reference to it from before that call would dangle.
    EXPECT_EQ (oldBox, nullptr);
    ASSERT_NE (window.slider->getValueBox(), nullptr);
    window.slider->showTextBox();
    ASSERT_NE (window.box().getTextEntry(), nullptr);
    EXPECT_EQ (window.box().getTextEntry()->keyboardParentProvider(), &window.elsewhere);
    // The new box takes its text from the slider's value, which the Escape above left at 10.
    EXPECT_EQ (window.box().getText(), "10");
    screen.key (juce::KeyPress::escapeKey);

    // And so does a plain refresh.
    const juce::Component::SafePointer<QvLabel> secondBox (&window.box());
    window.slider->refreshLookAndFeel();
    EXPECT_EQ (secondBox, nullptr);
    ASSERT_NE (window.slider->getValueBox(), nullptr);
}

TEST (QvSlider, WhatWasTypedSurvivesTheValueBoxBeingMadeAgain)
{
    // A colour change makes juce::Slider build a new value box: the open entry is committed
    // first instead of vanishing with the old box.
    SliderWindow window;
    OnScreen screen (window);
    window.typeIntoBox (screen, "77");
    const juce::Component::SafePointer<juce::Component> entry (window.box().getTextEntry());

    window.slider->setColour (juce::Slider::textBoxTextColourId, juce::Colours::orange);
    EXPECT_EQ (window.slider->getValue(), 77.0);
    // Exactly one report: committing the entry sends 77 once, and filling the new box with the
    // same value must not send it again.
    EXPECT_EQ (window.values, std::vector<double> { 77.0 });
    ASSERT_NE (window.slider->getValueBox(), nullptr);
    EXPECT_FALSE (window.box().isEditing());
    EXPECT_EQ (window.box().getText(), "77");

    pumpMessages (30);
    EXPECT_EQ (entry, nullptr);
}

TEST (QvSlider, TheValueBoxsListenerMayDeleteTheSliderWhenTheEntryCommits)
{
    // Deleting the slider, and with it the value box, from the box's change notification that
    // Return or a click elsewhere causes, inside the entry's own key and focus handling; under
    // AddressSanitizer nothing destroyed may be touched. (Deleting it from its own value
    // report is another matter: juce::Slider itself goes on working after that callback.)
    for (const int endingKey : { juce::KeyPress::returnKey, 0 })
    {
        // Holds the address of the window's unique_ptr, not the slider, so that the deletion also
        // leaves the window's pointer null. The box goes with the slider, so this listener needs
        // no removal afterwards.
        struct Deleter : juce::Label::Listener
        {
            std::unique_ptr<QvSlider>* slider = nullptr;
            void labelTextChanged (juce::Label*) override { slider->reset(); }
        };

        SliderWindow window;
        OnScreen screen (window);
        Deleter deleter;
        deleter.slider = &window.slider;
        window.box().addListener (&deleter);
        window.typeIntoBox (screen, "55");
        const juce::Component::SafePointer<juce::Component> entry (window.box().getTextEntry());

        // 0 is no key here but stands for the second ending, the click that takes the focus away.
        // The click's point comes from `elsewhere`, which outlives the slider.
        if (endingKey != 0)
            screen.key (endingKey);
        else
            screen.click (screen.centreOf (window.elsewhere));

        // From here on box() must not be called, as it goes through the slider that has just been
        // deleted.
        EXPECT_EQ (window.slider, nullptr);
        pumpMessages (30);
        EXPECT_EQ (entry, nullptr);
    }
}

TEST (QvSlider, ScreenshotOfASliderWithItsValueBeingTyped)
{
    SliderWindow window;
    // The slider stands at 64 while 72 is typed but not committed, so the picture shows the two
    // differing.
    window.slider->setValue (64.0, juce::dontSendNotification);
    OnScreen screen (window);
    window.typeIntoBox (screen, "72");
    pumpMessages (30);
    qvkit::test::saveScreenshot (window, "qvkit-slider-entry.png");
    // Discards the 72 and closes the entry before the window is destroyed.
    screen.key (juce::KeyPress::escapeKey);
    pumpMessages (20);
}
