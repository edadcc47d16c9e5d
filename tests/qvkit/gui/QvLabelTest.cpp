/*
 * Plays mouse gestures and keystrokes on a QvLabel and checks when its text entry opens, what the
 * entry looks like and how it ends. The entry is an editor of the label's own, separate from the
 * one juce::Label can open, so the tests also check that the inherited editing stays out of the
 * way. The tests with a window set the label up first and then put the window on screen, because
 * the gestures are aimed at the centre of a component that is showing. Outcomes are read back
 * through the label's text, its entry pointer and a count of change notifications.
 */
#include "GuiTestSupport.h"

#include "qvkit/widgets/QvLabel.h"

#include <functional>
#include <memory>

using qvkit::QvLabel;
using zarquin::test::OnScreen;
using zarquin::test::pumpMessages;

namespace
{
    struct LabelWindow : juce::Component
    {
        // Held by pointer so that a test can destroy the label while its window and the other
        // editor live on.
        std::unique_ptr<QvLabel> label = std::make_unique<QvLabel> ("name", "Hello");
        // A second component that takes keyboard focus; clicking it takes the focus away from an
        // open entry.
        juce::TextEditor elsewhere;
        // Counts onTextChange calls, so a test can tell a commit from a cancel even where the text
        // alone would not show it.
        int changes = 0;

        LabelWindow()
        {
            addAndMakeVisible (*label);
            addAndMakeVisible (elsewhere);
            setSize (300, 120);
            label->setBounds (20, 20, 200, 30);
            elsewhere.setBounds (20, 80, 100, 24);
            label->onTextChange = [this] { ++changes; };
        }
    };
}

TEST (QvLabel, WhichGesturesOpenTheEntry)
{
    struct Case
    {
        const char* what;
        bool singleClick, doubleClick, enabled;
        std::function<void (OnScreen&, juce::Point<float>)> gesture;
        bool opens;
    };

    const auto click = [] (OnScreen& s, juce::Point<float> p) { s.click (p); };
    const auto doubleClick = [] (OnScreen& s, juce::Point<float> p) { s.doubleClick (p); };
    const auto rightClick = [] (OnScreen& s, juce::Point<float> p) { s.rightClick (p); };
    const auto rightDoubleClick = [] (OnScreen& s, juce::Point<float> p) { s.doubleClick (p, juce::ModifierKeys::rightButtonModifier); };
    const auto dragged = [] (OnScreen& s, juce::Point<float> p)
    {
        s.move (p);
        s.press (p);
        // The label is 200 wide, so 40 to the right of its centre is still inside it. The
        // movement, not the place of the release, is what rules this out as a click.
        s.drag (p.translated (40.0f, 0.0f));
        s.release (p.translated (40.0f, 0.0f));
    };
    const auto releasedOutside = [] (OnScreen& s, juce::Point<float> p)
    {
        s.move (p);
        s.press (p);
        // The label ends at y 50, so y 100 is well below it: the press was on the label but the
        // release is not.
        s.release ({ p.x, 100.0f });
    };

    // Rows that open nothing mostly have an editing flag on, so that the button, the movement or
    // the disabled state is what decides. The right click, for example, has both flags set and
    // still must not open the entry.
    const Case cases[] = {
        { "a click, single-click editing", true, false, true, click, true },
        { "a click, double-click editing only", false, true, true, click, false },
        { "a double click, double-click editing", false, true, true, doubleClick, true },
        { "a double click, no editing", false, false, true, doubleClick, false },
        { "a right click", true, true, true, rightClick, false },
        { "a right double click", false, true, true, rightDoubleClick, false },
        { "a drag", true, false, true, dragged, false },
        { "a release outside", true, false, true, releasedOutside, false },
        { "a click, disabled", true, true, false, click, false },
        { "a double click, disabled", false, true, false, doubleClick, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new window for each row, so an entry or flag left by one gesture cannot affect the
        // next.
        LabelWindow window;
        window.label->setEditable (c.singleClick, c.doubleClick, false);
        window.label->setEnabled (c.enabled);
        // If the base class were editable too, the same click could open its editor beside the
        // label's own entry.
        EXPECT_FALSE (window.label->isEditable()) << "juce::Label's own editing stays off";

        OnScreen screen (window);
        c.gesture (screen, screen.centreOf (*window.label));
        EXPECT_EQ (window.label->isEditing(), c.opens);
        // The label hides while the entry stands in for it, and stays visible when nothing opened.
        EXPECT_EQ (window.label->isVisible(), ! c.opens);

        if (c.opens)
        {
            // A second double click lands on the entry and opens nothing more.
            auto* entry = window.label->getTextEntry();
            ASSERT_NE (entry, nullptr);
            // The hidden label keeps its bounds and the entry covers them, so the label's centre
            // still aims at the entry.
            screen.doubleClick (screen.centreOf (*window.label));
            EXPECT_EQ (window.label->getTextEntry(), entry);
            screen.key (juce::KeyPress::escapeKey);
        }

        pumpMessages (10);
    }
}

// Colours, font and justification are set before the click and compared with the entry right after
// it opens. The rest walks one label through its ways of ending an edit, each step starting from
// the text the last one left.
TEST (QvLabel, TheEntryCarriesTheLabelsLookAndEndsByFocus)
{
    LabelWindow window;
    auto& label = *window.label;
    label.setEditable (true);
    label.setFont (juce::Font (23.0f));
    label.setJustificationType (juce::Justification::centredRight);
    label.setColour (juce::Label::textColourId, juce::Colour (0xff102030));
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff405060));
    label.setColour (juce::Label::outlineColourId, juce::Colour (0xff708090));
    OnScreen screen (window);

    screen.click (screen.centreOf (label));
    auto* entry = label.getTextEntry();
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->getText(), "Hello");
    EXPECT_EQ (entry->getFont().getHeight(), 23.0f);
    EXPECT_EQ (entry->getJustificationType(), juce::Justification::centredRight);
    EXPECT_EQ (entry->getBorder(), juce::BorderSize<int> (1));
    // These are bounds in the parent's coordinates, (20, 20, 200, 30): the entry lies beside the
    // label in the same parent, not inside it.
    EXPECT_EQ (entry->getBounds(), label.getBounds());
    EXPECT_EQ (entry->findColour (juce::TextEditor::textColourId), juce::Colour (0xff102030));
    EXPECT_EQ (entry->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xff405060));
    EXPECT_EQ (entry->findColour (juce::TextEditor::outlineColourId), juce::Colour (0xff708090));
    // A label has a single outline colour here, so the entry uses it for both states and does not
    // change colour on taking focus.
    EXPECT_EQ (entry->findColour (juce::TextEditor::focusedOutlineColourId), juce::Colour (0xff708090));
    EXPECT_FALSE (entry->isScreenKeyboardEnabled());

    // The caret stands at the end: typing appends. Escape leaves the label as it was.
    screen.type (" you");
    EXPECT_EQ (label.getText (true), "Hello") << "juce::Label's editor text is not this entry";
    screen.key (juce::KeyPress::escapeKey);
    EXPECT_EQ (label.getText(), "Hello");
    EXPECT_EQ (window.changes, 0);

    // A click elsewhere commits and notifies, whatever the loss-of-focus flag says.
    label.setEditable (true, false, true);
    screen.click (screen.centreOf (label));
    screen.type (" you");
    screen.click (screen.centreOf (window.elsewhere));
    EXPECT_EQ (label.getText(), "Hello you");
    EXPECT_EQ (window.changes, 1);
    EXPECT_TRUE (label.doesLossOfFocusDiscardChanges());

    // Return commits; hiding the entry by hand with commit off keeps the text.
    screen.click (screen.centreOf (label));
    screen.type ("!");
    screen.key (juce::KeyPress::returnKey);
    EXPECT_EQ (label.getText(), "Hello you!");
    EXPECT_EQ (window.changes, 2);

    // Opens the entry without a gesture. The question mark is then dropped and the count stays at
    // 2: one for " you", one for "!".
    label.showTextEntry();
    screen.type ("?");
    label.hideTextEntry (false);
    EXPECT_EQ (label.getText(), "Hello you!");
    label.hideTextEntry (true);   // nothing open: nothing happens
    EXPECT_EQ (window.changes, 2);
    pumpMessages (20);
}

// The entry has to be placed in the label's parent, so without one showTextEntry must leave
// everything as it was, and hiding must cope with there being no entry.
TEST (QvLabel, ALabelWithoutAParentNeverEdits)
{
    QvLabel label ("orphan", "text");
    label.setEditable (true, true);
    label.setSize (100, 20);
    label.showTextEntry();
    EXPECT_FALSE (label.isEditing());
    EXPECT_EQ (label.getTextEntry(), nullptr);
    label.hideTextEntry (true);
    EXPECT_EQ (label.getText(), "text");
    EXPECT_EQ (label.getCurrentTextEditor(), nullptr);
}

TEST (QvLabel, AListenerMayDeleteTheLabelWhenItsEntryCommits)
{
    // From inside the entry's own key or focus handling; under AddressSanitizer nothing
    // destroyed may be touched, and the entry's editor is still deleted afterwards.
    for (const bool byReturn : { true, false })
    {
        LabelWindow window;
        window.label->setEditable (true);
        // The reset destroys the label together with its onTextChange, so the lambda does nothing
        // after it.
        window.label->onTextChange = [&window] { window.label.reset(); };
        OnScreen screen (window);

        screen.click (screen.centreOf (*window.label));
        // A SafePointer turns null when its component is deleted, so it can still be asked about
        // the entry once the label is gone.
        const juce::Component::SafePointer<juce::Component> entry (window.label->getTextEntry());
        screen.type ("!");

        if (byReturn)
            screen.key (juce::KeyPress::returnKey);
        else
            screen.click (screen.centreOf (window.elsewhere));

        EXPECT_EQ (window.label, nullptr);
        // The entry is checked after the message loop has run, which leaves room for a deletion
        // that is put off until its own handler has returned.
        pumpMessages (30);
        EXPECT_EQ (entry, nullptr);
    }
}

TEST (QvLabel, AnAccessibilityPressOpensTheEntryOnlyWhenEditable)
{
    for (const bool editable : { true, false })
    {
        LabelWindow window;
        window.label->setEditable (editable, false);
        OnScreen screen (window);

        // JUCE gives a component an accessibility handler only while it is in a native window, so
        // the OnScreen has to come first.
        auto* handler = window.label->getAccessibilityHandler();
        ASSERT_NE (handler, nullptr);
        // invoke returns false when no action is registered for the type, so a label that is not
        // editable must not offer a press at all.
        EXPECT_EQ (handler->getActions().invoke (juce::AccessibilityActionType::press), editable);
        EXPECT_EQ (window.label->isEditing(), editable);
        EXPECT_EQ (handler->getRole(), editable ? juce::AccessibilityRole::editableText : juce::AccessibilityRole::label);

        if (editable)
            screen.key (juce::KeyPress::escapeKey);

        pumpMessages (10);
    }
}
