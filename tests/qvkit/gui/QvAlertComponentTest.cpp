/*
 * Tests the alert box that lies over a parent component: its layout, the library-wide scale,
 * answers by key and click, and its lifetime. Most tests put a window on screen, let a show
 * function add an alert to the parent panel, find it among the panel's children and send input,
 * while the answers collect in a vector. Answering calls the callback at once but deletes the
 * alert later from a posted message, so the message loop has to be pumped before the alert is
 * gone. Deleting the parent takes the alert with it immediately.
 */
#include "GuiTestSupport.h"
#include "Screenshot.h"

#include "qvkit/widgets/QvAlertComponent.h"

#include <functional>
#include <memory>
#include <vector>

using qvkit::QvAlertComponent;
using zarquin::test::OnScreen;
using zarquin::test::pumpMessages;

namespace
{
    using Rect = juce::Rectangle<int>;

    // The alert scale is library-wide; every test leaves it at 1.
    struct ScaleGuard
    {
        // Sets the scale for one scope. The destructor restores 1 even when an ASSERT leaves the
        // test early, so a failure does not shift the layout in later tests.
        explicit ScaleGuard (float scale) { QvAlertComponent::setScale (scale); }
        ~ScaleGuard() { QvAlertComponent::setScale (1.0f); }
    };

    QvAlertComponent* findAlert (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
            if (auto* alert = dynamic_cast<QvAlertComponent*> (child))
                return alert;

        return nullptr;
    }

    // A window with a parent panel for alerts, and the answers they give.
    struct AlertWindow : qvkit::test::Backdrop
    {
        // Held by pointer so that a test can delete the parent while the window stays alive.
        std::unique_ptr<juce::Component> parent = std::make_unique<juce::Component>();
        std::vector<int> answers;

        AlertWindow()
        {
            addAndMakeVisible (*parent);
            setSize (640, 400);
            parent->setBounds (0, 0, 640, 400);
        }

        QvAlertComponent::ResultCallback recorder()
        {
            return [this] (int answer) { answers.push_back (answer); };
        }
    };
}

TEST (QvAlertComponent, LayoutAtScalesOneAndTwo)
{
    // Worked out by hand from the layout steps. Buttons not listed are hidden.
    struct Case
    {
        const char* what;
        int width, height;
        juce::StringArray texts;
        bool progress;
        float scale;
        Rect panel, title, message, progressBar;
        // Two or more buttons share one row from a content width of 260 and stack below that. At
        // 260 three of them get (260 - 2 * 10) / 3 = 80 each; at 259 they take 3 * 28 + 2 * 10 =
        // 104 in height, which leaves the message 290 - 104 - 152 = 34.
        std::vector<Rect> buttons;
    };

    // First row at scale 1: the panel is 520 x 220, centred at x = (800 - 520) / 2 = 140 and y =
    // (600 - 220) / 2 = 190. Insets of 24 x 20 put the title at 164, 210 with width 520 - 48 =
    // 472. The message starts at 210 + 32 + 10 = 252 and fills the space down to the button at 410
    // - 20 - 28 = 362, so it is 110 high. The button's x is 164 + (472 - 120) / 2 = 340.
    const Case cases[] = {
        { "one button, centred and 120 wide", 800, 600, { "OK" }, false, 1.0f,
          { 140, 190, 520, 220 }, { 164, 210, 472, 32 }, { 164, 252, 472, 110 }, {}, { { 340, 362, 120, 28 } } },
        { "two side by side", 800, 600, { "Yes", "No" }, false, 1.0f,
          { 140, 190, 520, 220 }, { 164, 210, 472, 32 }, { 164, 252, 472, 110 }, {}, { { 164, 362, 231, 28 }, { 405, 362, 231, 28 } } },
        { "three stacked at a content width of 259", 339, 400, { "Yes", "No", "Cancel" }, false, 1.0f,
          { 16, 90, 307, 220 }, { 40, 110, 259, 32 }, { 40, 152, 259, 34 }, {},
          { { 40, 186, 259, 28 }, { 40, 224, 259, 28 }, { 40, 262, 259, 28 } } },
        { "two stacked at 259", 339, 400, { "Yes", "No" }, false, 1.0f,
          { 16, 90, 307, 220 }, { 40, 110, 259, 32 }, { 40, 152, 259, 72 }, {}, { { 40, 224, 259, 28 }, { 40, 262, 259, 28 } } },
        { "three side by side at 260", 340, 400, { "Yes", "No", "Cancel" }, false, 1.0f,
          { 16, 90, 308, 220 }, { 40, 110, 260, 32 }, { 40, 152, 260, 110 }, {},
          { { 40, 262, 80, 28 }, { 130, 262, 80, 28 }, { 220, 262, 80, 28 } } },
        { "a progress bar between message and button", 800, 600, { "Cancel" }, true, 1.0f,
          { 140, 175, 520, 250 }, { 164, 195, 472, 32 }, { 164, 237, 472, 114 }, { 164, 351, 472, 16 }, { { 340, 377, 120, 28 } } },
        { "scale 2: panel 1040 x 440, margins 32, insets 28 x 24, title 40, gap 14, buttons 34", 1200, 800, { "Yes", "No" }, false, 2.0f,
          { 80, 180, 1040, 440 }, { 108, 204, 984, 40 }, { 108, 258, 984, 304 }, {}, { { 108, 562, 485, 34 }, { 607, 562, 485, 34 } } },
        { "a small parent squeezes the message and the button", 200, 120, { "OK" }, false, 1.0f,
          { 16, 15, 168, 90 }, { 40, 35, 120, 32 }, { 40, 77, 120, 0 }, {}, { { 40, 77, 120, 8 } } },
        { "no texts: button 1 with its own label", 800, 600, {}, false, 1.0f,
          { 140, 190, 520, 220 }, { 164, 210, 472, 32 }, { 164, 252, 472, 110 }, {}, { { 340, 362, 120, 28 } } },
    };

    // In the small parent the content ends at 15 + 90 - 20 = 85 and the title with its gap at 77.
    // The 8 pixels left go to the button and the message gets none.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ScaleGuard scale (c.scale);
        juce::Component parent;
        parent.setSize (c.width, c.height);
        // The alert adds itself to the parent and lays itself out in its constructor, so the scale
        // must already be set and the bounds can be read straight away.
        const juce::Component::SafePointer<QvAlertComponent> alert (new QvAlertComponent (&parent, "Title", "Message", c.texts, c.progress, nullptr));

        EXPECT_EQ (alert->getBounds(), Rect (0, 0, c.width, c.height));
        EXPECT_EQ (alert->getPanelBounds(), c.panel);
        EXPECT_EQ (alert->getTitleLabel().getBounds(), c.title);
        EXPECT_EQ (alert->getMessageLabel().getBounds(), c.message);
        EXPECT_EQ (alert->getProgressBar().isVisible(), c.progress);

        if (c.progress)
        {
            EXPECT_EQ (alert->getProgressBar().getBounds(), c.progressBar);
        }

        for (int i = 1; i <= 3; ++i)
        {
            const auto shown = i <= static_cast<int> (c.buttons.size());
            EXPECT_EQ (alert->getButton (i).isVisible(), shown) << "button " << i;

            if (shown)
            {
                EXPECT_EQ (alert->getButton (i).getBounds(), c.buttons[static_cast<std::size_t> (i - 1)]) << "button " << i;
                // Without texts, button 1 still shows and is labelled with its number, so the
                // alert does not end up without a button.
                EXPECT_EQ (alert->getButton (i).getButtonText(), i <= c.texts.size() ? c.texts[i - 1] : juce::String (i));
            }
        }

        // Fonts grow in proportion to the scale, unlike the other measures: at 2 the title font
        // doubles to 40 while the title's height goes from 32 to 40.
        EXPECT_EQ (alert->getTitleLabel().getFont().getHeight(), 20.0f * c.scale);
        EXPECT_EQ (alert->getMessageLabel().getFont().getHeight(), 15.0f * c.scale);
        delete alert.getComponent();
    }

    // A parent without width leaves no room: an empty panel.
    juce::Component parent;
    parent.setSize (0, 300);
    // Declared after the parent, so it is destroyed first; the other way round the parent would
    // delete the alert and the pointer would delete it again.
    std::unique_ptr<QvAlertComponent> alert (new QvAlertComponent (&parent, "T", "M", { "OK" }, false, nullptr));
    EXPECT_TRUE (alert->getPanelBounds().isEmpty());
}

TEST (QvAlertComponent, TheScaleIsKeptBetweenOneAndFour)
{
    // NaN compares false with every number, so two plain range comparisons would let it through;
    // it has to end up as 1.
    struct Case { float set, stored; };
    const Case cases[] = {
        { 0.5f, 1.0f }, { 10.0f, 4.0f }, { 2.5f, 2.5f }, { 1.0f, 1.0f }, { 4.0f, 4.0f },
        { -3.0f, 1.0f }, { std::numeric_limits<float>::quiet_NaN(), 1.0f }, { std::numeric_limits<float>::infinity(), 4.0f },
    };

    for (const auto& c : cases)
    {
        ScaleGuard guard (c.set);
        EXPECT_EQ (QvAlertComponent::getScale(), c.stored) << c.set;
    }
}

TEST (QvAlertComponent, AYesNoBoxAnswersFromTheKeyboardOnce)
{
    struct Case { const char* what; std::vector<int> keys; int answer; };
    const Case cases[] = {
        { "Return answers the selected Yes", { juce::KeyPress::returnKey }, 1 },
        { "Space likewise", { juce::KeyPress::spaceKey }, 1 },
        { "Escape answers No", { juce::KeyPress::escapeKey }, 2 },
        { "Right then Return", { juce::KeyPress::rightKey, juce::KeyPress::returnKey }, 2 },
        { "Left from 1 wraps to 2", { juce::KeyPress::leftKey, juce::KeyPress::returnKey }, 2 },
        { "Right twice wraps to 1", { juce::KeyPress::rightKey, juce::KeyPress::rightKey, juce::KeyPress::returnKey }, 1 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        AlertWindow window;
        // A component can take keyboard focus only while it is showing, so the window goes on
        // screen before the alert is made.
        OnScreen screen (window);
        QvAlertComponent::showYesNo (window.parent.get(), "Replace?", "The file exists.", window.recorder());
        const juce::Component::SafePointer<QvAlertComponent> alert (findAlert (*window.parent));
        ASSERT_NE (alert, nullptr);
        EXPECT_TRUE (alert->hasKeyboardFocus (false));
        EXPECT_EQ (alert->getSelectedButton(), 1);

        for (const auto key : c.keys)
            EXPECT_TRUE (screen.key (key));

        EXPECT_EQ (window.answers, std::vector<int> { c.answer });
        ASSERT_NE (alert, nullptr) << "deleted from a posted message, not at once";
        EXPECT_TRUE (alert->isClosing());

        // A second Return calls nothing and posts nothing more.
        EXPECT_TRUE (screen.key (juce::KeyPress::returnKey));
        // A closing alert still consumes keys, even 'x', so they do not reach the parent behind it
        // before the deletion.
        EXPECT_TRUE (screen.key ('x'));
        EXPECT_EQ (window.answers.size(), 1u);

        pumpMessages (30);
        EXPECT_EQ (alert, nullptr);
        EXPECT_EQ (window.parent->getNumChildComponents(), 0);
    }
}

TEST (QvAlertComponent, TheSelectedButtonIsBlueTheOthersGrey)
{
    AlertWindow window;
    OnScreen screen (window);
    QvAlertComponent::showYesNoCancel (window.parent.get(), "Save?", "", window.recorder());
    auto* alert = findAlert (*window.parent);
    ASSERT_NE (alert, nullptr);

    const juce::Colour blue (0xff3c69aa), grey (0xff808080);
    const auto colours = [alert]
    {
        std::vector<juce::Colour> c;
        for (int i = 1; i <= 3; ++i)
            c.push_back (alert->getButton (i).findColour (juce::TextButton::buttonColourId));
        return c;
    };

    EXPECT_EQ (colours(), (std::vector<juce::Colour> { blue, grey, grey }));
    screen.key (juce::KeyPress::leftKey);
    // Left from 1 wraps to the last button, which is 3 here.
    EXPECT_EQ (alert->getSelectedButton(), 3);
    EXPECT_EQ (colours(), (std::vector<juce::Colour> { grey, grey, blue }));
    screen.key (juce::KeyPress::escapeKey);
    EXPECT_EQ (window.answers, std::vector<int> { 3 }) << "Escape answers the last button";
    pumpMessages (30);
}

TEST (QvAlertComponent, ButtonsAnswerWithTheirIndex)
{
    // The bare alert is created with new and no owner, which works because answering makes it
    // delete itself.
    struct Case { std::function<void (juce::Component*, QvAlertComponent::ResultCallback)> show; int button, answer; };
    const Case cases[] = {
        { [] (juce::Component* p, auto cb) { QvAlertComponent::showOk (p, "Done", "Saved.", cb); }, 1, 1 },
        { [] (juce::Component* p, auto cb) { QvAlertComponent::showYesNo (p, "Go on?", "", cb); }, 2, 2 },
        { [] (juce::Component* p, auto cb) { QvAlertComponent::showYesNoCancel (p, "Save?", "", cb); }, 3, 3 },
        { [] (juce::Component* p, auto cb) { QvAlertComponent::showYesNoCancel (p, "Save?", "", cb); }, 1, 1 },
        { [] (juce::Component* p, auto cb) { new QvAlertComponent (p, "Bare", "", {}, false, cb); }, 1, 1 },
    };

    for (const auto& c : cases)
    {
        AlertWindow window;
        OnScreen screen (window);
        c.show (window.parent.get(), window.recorder());
        auto* alert = findAlert (*window.parent);
        ASSERT_NE (alert, nullptr);

        screen.click (screen.centreOf (alert->getButton (c.button)));
        // The second click meets an alert that is closing but not yet deleted, so it must not
        // answer again.
        screen.click (screen.centreOf (alert->getButton (c.button)));
        EXPECT_EQ (window.answers, std::vector<int> { c.answer }) << "once";
        pumpMessages (30);
        EXPECT_EQ (findAlert (*window.parent), nullptr);
    }
}

TEST (QvAlertComponent, ItFollowsItsParentAndGoesWithIt)
{
    AlertWindow window;
    OnScreen screen (window);
    QvAlertComponent::showOk (window.parent.get(), "Note", "Something happened.", window.recorder());
    const juce::Component::SafePointer<QvAlertComponent> alert (findAlert (*window.parent));
    ASSERT_NE (alert, nullptr);

    window.parent->setSize (500, 300);
    EXPECT_EQ (alert->getBounds(), Rect (0, 0, 500, 300));
    // 500 - 2 * 16 = 468 is narrower than 520, so the panel shrinks to it; its y is (300 - 220) /
    // 2 = 40.
    EXPECT_EQ (alert->getPanelBounds(), Rect (16, 40, 468, 220));

    // Deleting the parent deletes the alert at once, without an answer.
    window.parent.reset();
    EXPECT_EQ (alert, nullptr);
    pumpMessages (30);
    EXPECT_TRUE (window.answers.empty());
}

TEST (QvAlertComponent, TheCallbackMayDeleteTheParentOrTheAlert)
{
    // Under AddressSanitizer nothing destroyed may be touched, by a click or by a key.
    for (const bool deleteParent : { true, false })
    {
        for (const bool byKey : { true, false })
        {
            AlertWindow window;
            OnScreen screen (window);
            // Captured by reference and filled in after the alert is shown; that is early enough,
            // as the callback does not run until the key or click below.
            juce::Component::SafePointer<QvAlertComponent> alert;
            int calls = 0;
            QvAlertComponent::showYesNo (window.parent.get(), "Close?", "", [&] (int)
            {
                ++calls;

                if (deleteParent)
                    window.parent.reset();
                else
                    delete alert.getComponent();
            });
            alert = findAlert (*window.parent);
            ASSERT_NE (alert, nullptr);

            if (byKey)
                screen.key (juce::KeyPress::returnKey);
            else
                screen.click (screen.centreOf (alert->getButton (2)));

            // The object is already gone when the callback returns, so the alert must not use its
            // members after the call. The pump below then shows that anything still posted copes
            // with this.
            EXPECT_EQ (calls, 1);
            EXPECT_EQ (alert, nullptr);
            EXPECT_EQ (window.parent == nullptr, deleteParent);
            pumpMessages (30);
        }
    }
}

TEST (QvAlertComponent, AProgressBoxIsUpdatedAndDismissedByItsCaller)
{
    AlertWindow window;
    OnScreen screen (window);
    // The caller gets a pointer it does not own, so it keeps a SafePointer, which turns null when
    // the alert is deleted.
    const juce::Component::SafePointer<QvAlertComponent> alert (
        QvAlertComponent::showCancellableProgress (window.parent.get(), "Copying", "3 of 10 files", 0.3, window.recorder()));
    ASSERT_NE (alert, nullptr);
    EXPECT_EQ (alert->getParentComponent(), window.parent.get());
    EXPECT_TRUE (alert->hasProgressBar());
    EXPECT_EQ (alert->getProgress(), 0.3);
    EXPECT_EQ (alert->getProgressBar().findColour (juce::ProgressBar::foregroundColourId), juce::Colour (0xffffffff));
    EXPECT_EQ (alert->getButton (1).getButtonText(), "Cancel");
    alert->setProgress (0.7);
    EXPECT_EQ (alert->getProgress(), 0.7);

    alert->dismiss();
    alert->dismiss();
    EXPECT_TRUE (alert->isClosing());
    pumpMessages (30);
    EXPECT_EQ (alert, nullptr);
    EXPECT_TRUE (window.answers.empty()) << "dismissed without an answer";

    // Without a bar the progress stays; without a parent nothing is made.
    std::unique_ptr<QvAlertComponent> plain (new QvAlertComponent (window.parent.get(), "T", "M", { "OK" }, false, nullptr));
    plain->setProgress (0.5);
    EXPECT_EQ (plain->getProgress(), 0.0);
    // Deleted by hand while its parent is alive, since the parent would otherwise delete it as
    // well.
    plain.reset();
    EXPECT_EQ (QvAlertComponent::showCancellableProgress (nullptr, "T", "M", 0.0, nullptr), nullptr);
    QvAlertComponent::showOk (nullptr, "T", "M", nullptr);
}

TEST (QvAlertComponent, ScreenshotsOfAQuestionAndAProgressBox)
{
    struct Shot { const char* file; bool progress; };

    for (const auto shot : { Shot { "qvkit-alert-question.png", false }, Shot { "qvkit-alert-progress.png", true } })
    {
        AlertWindow window;
        // Lies under the alert so that the picture shows the darkening. Declared after the window,
        // it is destroyed first and takes itself off the parent.
        juce::Label behind ("behind", "The parent's own content, darkened");
        window.parent->addAndMakeVisible (behind);
        behind.setBounds (20, 20, 400, 30);
        OnScreen screen (window);

        if (shot.progress)
            QvAlertComponent::showCancellableProgress (window.parent.get(), "Uploading", "Sending 3 of 10 files.", 0.3, nullptr);
        else
            QvAlertComponent::showYesNoCancel (window.parent.get(), "Save changes?", "The sound has been edited. Save it before leaving?", nullptr);

        auto* alert = findAlert (*window.parent);
        ASSERT_NE (alert, nullptr);
        // In the question box this moves the blue selection from the first button to the second.
        screen.key (juce::KeyPress::rightKey);
        pumpMessages (30);
        qvkit::test::saveScreenshot (window, shot.file);
        alert->dismiss();
        pumpMessages (30);
    }
}
