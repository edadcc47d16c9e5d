/*
 * Checks what a QvLookAndFeel supplies to other widgets: the painted outline of a text editor, the
 * label used as a slider's value box, and the component a popup menu opens in. The outline is
 * judged by pixels from a snapshot, the other two by the objects and pointers the methods return.
 * The value box test also follows the keyboard parent provider from the look and feel through the
 * box to the entry it opens.
 */
#include "GuiTestSupport.h"

#include "qvkit/widgets/QvLabel.h"
#include "qvkit/widgets/QvLookAndFeel.h"

#include <memory>

using qvkit::QvLabel;
using qvkit::QvLookAndFeel;
using zarquin::test::OnScreen;
using zarquin::test::pumpMessages;

namespace
{
    // Allows each channel to be off by 2 out of 255, so rounding in the renderer does not fail a
    // match. The channels are widened to int before subtracting, so a difference may be negative.
    bool near (juce::Colour a, juce::Colour b)
    {
        return std::abs (a.getRed() - b.getRed()) <= 2 && std::abs (a.getGreen() - b.getGreen()) <= 2
            && std::abs (a.getBlue() - b.getBlue()) <= 2 && std::abs (a.getAlpha() - b.getAlpha()) <= 2;
    }
}

TEST (QvLookAndFeel, ATextEditorsOutlineIsTwoPixelsInTheFocusedColourWhileFocused)
{
    // Opaque black, red and green lie far apart, so a pixel within the tolerance can match just
    // one of them.
    const juce::Colour background (0xff000000), outline (0xffff0000), focused (0xff00ff00);

    QvLookAndFeel lookAndFeel;
    juce::Component window;
    window.setLookAndFeel (&lookAndFeel);
    window.setSize (300, 100);
    // The second editor exists to take the focus away from the first.
    juce::TextEditor editor, other;
    window.addAndMakeVisible (editor);
    window.addAndMakeVisible (other);
    editor.setBounds (10, 10, 200, 30);
    other.setBounds (10, 60, 100, 24);
    editor.setColour (juce::TextEditor::backgroundColourId, background);
    editor.setColour (juce::TextEditor::outlineColourId, outline);
    editor.setColour (juce::TextEditor::focusedOutlineColourId, focused);
    OnScreen screen (window);

    // Pixels 0, 1 and 2 in from the left and top edges, half-way along them: the corners are
    // rounded, the sides straight.
    struct Case { bool hasFocus; juce::Colour edge[3]; };
    // With focus the colour is two pixels deep before the background starts; without it, one.
    const Case cases[] = {
        { true, { focused, focused, background } },
        { false, { outline, background, background } },
    };

    for (const auto& c : cases)
    {
        if (c.hasFocus)
            editor.grabKeyboardFocus();
        else
            other.grabKeyboardFocus();

        // Stops the test here if the focus did not move, since the pixels would then be compared
        // with the wrong row.
        ASSERT_EQ (editor.hasKeyboardFocus (true), c.hasFocus);
        // At scale 1 one image pixel is one component pixel. The editor is 200 by 30, so row 15
        // and column 100 run through the middle of its sides.
        const auto image = editor.createComponentSnapshot (editor.getLocalBounds(), true, 1.0f);

        for (int i = 0; i < 3; ++i)
        {
            EXPECT_TRUE (near (image.getPixelAt (i, 15), c.edge[i])) << "focus " << c.hasFocus << " x " << i << ": " << image.getPixelAt (i, 15).toString();
            EXPECT_TRUE (near (image.getPixelAt (100, i), c.edge[i])) << "focus " << c.hasFocus << " y " << i << ": " << image.getPixelAt (100, i).toString();
        }

        // The snapshot starts out transparent, and a rounded outline leaves the outermost corner
        // pixel almost uncovered.
        EXPECT_LT (image.getPixelAt (0, 0).getAlpha(), 64) << "a rounded corner";
    }

    // JUCE expects components to let go of a look and feel before it is destroyed.
    window.setLookAndFeel (nullptr);
}

TEST (QvLookAndFeel, SliderValueBoxesAreEditableQvLabelsInTheSlidersColours)
{
    QvLookAndFeel lookAndFeel;
    juce::Slider slider;
    slider.setColour (juce::Slider::textBoxTextColourId, juce::Colour (0xff010203));
    slider.setColour (juce::Slider::textBoxBackgroundColourId, juce::Colour (0xff040506));
    slider.setColour (juce::Slider::textBoxOutlineColourId, juce::Colour (0xff070809));

    juce::Component host;
    // The run without a provider comes first, because the look and feel is shared by both runs and
    // keeps the provider once it is set.
    for (const bool withProvider : { false, true })
    {
        if (withProvider)
            lookAndFeel.setKeyboardParentProvider ([&host] { return &host; });

        // The caller owns the returned label, so it goes straight into a unique_ptr.
        std::unique_ptr<juce::Label> made (lookAndFeel.createSliderTextBox (slider));
        auto* box = dynamic_cast<QvLabel*> (made.get());
        ASSERT_NE (box, nullptr);
        EXPECT_TRUE (box->isEditableOnSingleClick());
        EXPECT_TRUE (box->isEditableOnDoubleClick());
        EXPECT_FALSE (box->doesLossOfFocusDiscardChanges());
        EXPECT_FALSE (box->isEditable()) << "juce::Label's own editing off";
        EXPECT_EQ (box->getJustificationType(), juce::Justification::centred);
        EXPECT_EQ (box->getText(), "");
        EXPECT_EQ (box->findColour (juce::Label::textColourId), juce::Colour (0xff010203));
        EXPECT_EQ (box->findColour (juce::Label::backgroundColourId), juce::Colour (0xff040506));
        EXPECT_EQ (box->findColour (juce::Label::outlineColourId), juce::Colour (0xff070809));

        // The provider reaches the box's entry.
        juce::Component parent;
        // The box needs a parent before showTextEntry, or no entry would open.
        parent.addAndMakeVisible (*box);
        box->setBounds (0, 0, 50, 20);
        box->showTextEntry();
        ASSERT_NE (box->getTextEntry(), nullptr);
        EXPECT_EQ (static_cast<bool> (box->getTextEntry()->keyboardParentProvider), withProvider);
        // Calling an empty std::function throws, so the provider is called only in the run that
        // set one.
        if (withProvider)
        {
            EXPECT_EQ (box->getTextEntry()->keyboardParentProvider(), &host);
        }
        // The entry is closed while the box still has its parent, and the box is detached
        // afterwards.
        box->hideTextEntry (false);
        parent.removeChildComponent (box);
        pumpMessages (10);
    }
}

TEST (QvLookAndFeel, MenusOpenInTheParentTheirOptionsName)
{
    QvLookAndFeel lookAndFeel;
    juce::Component parent;
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (juce::PopupMenu::Options().withParentComponent (&parent)), &parent);
    EXPECT_EQ (lookAndFeel.getParentComponentForMenuOptions (juce::PopupMenu::Options()), nullptr);
}
