/*
 * Checks an editor that gives its focus away on Return and Escape and, when enabled, shows an
 * on-screen keyboard while it is focused. EditorWindow places the editor inside a host panel and
 * records focus reports; clicks through OnScreen move the focus in and out. Gaining the focus
 * makes the keyboard and losing it detaches the keyboard at once, but deletion waits until
 * messages run, so tests check the detached state first, then pump and check a SafePointer. That
 * delay is what lets callbacks delete the editor in the middle of the keyboard's own handling.
 */
#include "GuiTestSupport.h"
#include "Screenshot.h"

#include "qvkit/widgets/QvLookAndFeel.h"
#include "qvkit/widgets/QvScreenKeyboard.h"
#include "qvkit/widgets/QvTextEditor.h"

#include <memory>
#include <vector>

using qvkit::QvScreenKeyboard;
using qvkit::QvTextEditor;
using zarquin::test::OnScreen;
using zarquin::test::pumpMessages;

namespace
{
    // A window holding a host panel (where the keyboard may go) with an editor in it, and a
    // second editor to click on; the first editor's focus reports are recorded, and so are the
    // return and escape calls of juce::TextEditor, which must not come.
    struct EditorWindow : juce::Component, juce::TextEditor::Listener
    {
        juce::Component host;
        // Held by pointer so that callbacks can delete it early. Declared after the host, so it is
        // otherwise destroyed before its parent.
        std::unique_ptr<QvTextEditor> editor = std::make_unique<QvTextEditor>();
        juce::TextEditor elsewhere;
        std::vector<bool> focusReports;
        // Both the listener methods and the std::function callbacks add to these, so a single key
        // that got through to juce::TextEditor's reporting would count twice; the tests require
        // zero.
        int baseReturns = 0, baseEscapes = 0;

        EditorWindow()
        {
            addAndMakeVisible (host);
            addAndMakeVisible (elsewhere);
            host.addAndMakeVisible (*editor);
            setSize (800, 420);
            host.setBounds (20, 10, 600, 300);
            editor->setBounds (10, 10, 200, 24);
            elsewhere.setBounds (650, 10, 100, 24);   // clear of every keyboard
            editor->onFocusChanged = [this] (bool hasFocus) { focusReports.push_back (hasFocus); };
            editor->addListener (this);
            editor->onReturnKey = [this] { ++baseReturns; };
            editor->onEscapeKey = [this] { ++baseEscapes; };
        }

        void textEditorReturnKeyPressed (juce::TextEditor&) override { ++baseReturns; }
        void textEditorEscapeKeyPressed (juce::TextEditor&) override { ++baseEscapes; }

        // The keyboards the host holds (shown ones).
        int keyboardsShown() const
        {
            int count = 0;

            // Looks at the host's direct children, among which is the editor too, hence the cast.
            // A keyboard that has been detached and waits for deletion is no longer counted, nor
            // is one placed in another parent.
            for (auto* child : host.getChildren())
                count += dynamic_cast<QvScreenKeyboard*> (child) != nullptr ? 1 : 0;

            return count;
        }
    };
}

TEST (QvTextEditor, ReturnAndEscapeGiveTheFocusAwayAndRecordWhich)
{
    EditorWindow window;
    OnScreen screen (window);

    struct Case { int key; bool escape; };
    // Escape comes both before and after Return, so the flag must be seen to go from true to false
    // and back; a flag that stuck at either value would fail.
    const Case cases[] = {
        { juce::KeyPress::escapeKey, true },
        { juce::KeyPress::returnKey, false },
        { juce::KeyPress::escapeKey, true },
    };

    for (const auto& c : cases)
    {
        screen.click (screen.centreOf (*window.editor));
        ASSERT_TRUE (window.editor->hasKeyboardFocus (false));
        EXPECT_FALSE (window.editor->wasEscapePressed()) << "a focus gain clears it";

        // Drops the report of the focus gain from the click, so that what remains is the single
        // loss caused by the key.
        window.focusReports.clear();
        screen.type ("ab");
        EXPECT_TRUE (screen.key (c.key)) << "consumed";
        // Passing true also covers children, so the focus may not have moved to something inside
        // the editor.
        EXPECT_FALSE (window.editor->hasKeyboardFocus (true));
        EXPECT_EQ (window.editor->wasEscapePressed(), c.escape);
        EXPECT_EQ (window.focusReports, std::vector<bool> { false });
    }

    // Three rounds of "ab" remain, including the two ended by Escape: the editor does not restore
    // its text itself and leaves that decision to its owner through wasEscapePressed.
    EXPECT_EQ (window.editor->getText(), "ababab") << "other keys go to juce::TextEditor";
    // juce::TextEditor posts its return and escape reports as messages, so counting before the
    // queue has run would miss them.
    pumpMessages (30);
    EXPECT_EQ (window.baseReturns, 0);
    EXPECT_EQ (window.baseEscapes, 0);
    EXPECT_EQ (window.keyboardsShown(), 0) << "no keyboard while it is not enabled";
}

TEST (QvTextEditor, WhileFocusedTheKeyboardLiesAlongTheBottomOfItsHost)
{
    // Where the keyboard goes: the provider's component, else the editor's parent.
    EditorWindow window;
    OnScreen screen (window);
    window.editor->setScreenKeyboardEnabled (true);

    struct Case { const char* what; std::function<juce::Component*()> provider; juce::Component* host; };
    const Case cases[] = {
        { "no provider", nullptr, &window.host },
        { "a provider that names nothing", [] { return nullptr; }, &window.host },
        { "the window", [&window] { return &window; }, &window },
    };

    for (const auto& c : cases)
    {
        // Set before the click, because the keyboard is created and placed when the focus arrives.
        window.editor->keyboardParentProvider = c.provider;
        screen.click (screen.centreOf (*window.editor));

        auto* keyboard = window.editor->getScreenKeyboard();
        ASSERT_NE (keyboard, nullptr) << c.what;
        EXPECT_EQ (keyboard->getParentComponent(), c.host) << c.what;
        // The keyboard is 152 high and as wide as its parent: in the host, 300 high, it starts at
        // y = 148; in the window, 420 high, at y = 268.
        EXPECT_EQ (keyboard->getBounds(), juce::Rectangle<int> (0, c.host->getHeight() - 152, c.host->getWidth(), 152)) << c.what;
        EXPECT_EQ (keyboard->getTarget(), window.editor.get());
        EXPECT_EQ (c.host->getChildren().getLast(), keyboard) << "on top";

        // Losing the focus takes it from the screen at once and deletes it afterwards.
        const juce::Component::SafePointer<QvScreenKeyboard> watch (keyboard);
        screen.click (screen.centreOf (window.elsewhere));
        EXPECT_EQ (window.editor->getScreenKeyboard(), nullptr);
        // Not yet null: the keyboard must still exist, without a parent, until messages are
        // pumped.
        ASSERT_NE (watch, nullptr);
        EXPECT_EQ (watch->getParentComponent(), nullptr);
        pumpMessages (30);
        EXPECT_EQ (watch, nullptr) << c.what;
    }

    // Turning the keyboard off while it shows takes it away.
    screen.click (screen.centreOf (*window.editor));
    ASSERT_NE (window.editor->getScreenKeyboard(), nullptr);
    window.editor->setScreenKeyboardEnabled (false);
    EXPECT_EQ (window.editor->getScreenKeyboard(), nullptr);
    EXPECT_EQ (window.keyboardsShown(), 0);
}

TEST (QvTextEditor, EnterOnTheKeyboardEndsTheEntryHidesTheKeyboardAndStillCallsOnEnter)
{
    // The editor's focus loss may also delete the editor itself, from inside the keyboard's
    // Enter handling; under AddressSanitizer nothing destroyed may be touched.
    for (const bool deleteEditorOnFocusLoss : { false, true })
    {
        EditorWindow window;
        OnScreen screen (window);
        window.editor->setScreenKeyboardEnabled (true);
        screen.click (screen.centreOf (*window.editor));
        screen.type ("hi");

        auto* keyboard = window.editor->getScreenKeyboard();
        ASSERT_NE (keyboard, nullptr);
        const juce::Component::SafePointer<QvScreenKeyboard> watch (keyboard);

        juce::String textAtFocusLoss;
        window.editor->onFocusChanged = [&] (bool hasFocus)
        {
            if (hasFocus)
                return;

            // Read before the reset below, which destroys the editor together with the function
            // stored in it; nothing that needs the editor may follow.
            textAtFocusLoss = window.editor->getText();

            if (deleteEditorOnFocusLoss)
                window.editor.reset();
        };

        int enters = 0;
        // Runs after the focus loss, so in the second round the editor is already gone; `watch`
        // still reaches the keyboard. The captured locals stay valid because the pump below
        // deletes the keyboard before they go out of scope.
        keyboard->onEnter = [&]
        {
            ++enters;
            EXPECT_EQ (watch->getParentComponent(), nullptr) << "already off the screen";
        };

        screen.click (screen.centreOf (keyboard->getKey (QvScreenKeyboard::enterKey)));

        EXPECT_EQ (enters, 1);
        // The text is still "hi", so Enter on the keyboard inserts nothing before the entry ends.
        EXPECT_EQ (textAtFocusLoss, "hi");
        EXPECT_EQ (window.keyboardsShown(), 0);
        EXPECT_EQ (window.baseReturns, 0);

        if (! deleteEditorOnFocusLoss)
        {
            EXPECT_FALSE (window.editor->hasKeyboardFocus (true));
            EXPECT_FALSE (window.editor->wasEscapePressed());
        }

        pumpMessages (30);
        EXPECT_EQ (watch, nullptr) << "deleted once Enter's handling was over";
    }
}

TEST (QvTextEditor, AnEditorDeletedFromItsKeyboardsListenerLeavesTheKeyboardToFinish)
{
    struct DeletingListener : QvScreenKeyboard::Listener
    {
        std::function<void()> action;
        void screenKeyPressed (QvScreenKeyboard*, const juce::String&) override { action(); }
    };

    EditorWindow window;
    OnScreen screen (window);
    window.editor->setScreenKeyboardEnabled (true);
    screen.click (screen.centreOf (*window.editor));

    auto* keyboard = window.editor->getScreenKeyboard();
    ASSERT_NE (keyboard, nullptr);
    const juce::Component::SafePointer<QvScreenKeyboard> watch (keyboard);

    // The deleting listener is added first, so that the second one can show whether the keyboard
    // goes on with its list after the editor is gone.
    DeletingListener deleter, later;
    int laterCalls = 0;
    deleter.action = [&] { window.editor.reset(); };
    later.action = [&] { ++laterCalls; };
    keyboard->addListener (&deleter);
    keyboard->addListener (&later);

    screen.click (screen.centreOf (keyboard->getKey (3)));
    EXPECT_EQ (window.editor, nullptr);
    EXPECT_EQ (laterCalls, 1) << "the keyboard lives on until its handling is over";
    EXPECT_EQ (window.keyboardsShown(), 0);
    pumpMessages (30);
    EXPECT_EQ (watch, nullptr);
}

TEST (QvTextEditor, ScreenshotOfAnEntryWithItsKeyboard)
{
    // Declared before the window so that it outlives it; JUCE requires a look-and-feel to outlast
    // the components using it.
    qvkit::QvLookAndFeel lookAndFeel;
    qvkit::test::Backdrop window;
    window.setLookAndFeel (&lookAndFeel);
    // With a height of 240 the keyboard covers y = 88 downwards, clear of the editor, which ends
    // at y = 52.
    window.setSize (QvScreenKeyboard::designWidth, 240);
    QvTextEditor editor;
    window.addAndMakeVisible (editor);
    editor.setBounds (24, 24, 240, 28);
    editor.setScreenKeyboardEnabled (true);

    OnScreen screen (window);
    screen.click (screen.centreOf (editor));
    screen.type ("Corvane");
    ASSERT_NE (editor.getScreenKeyboard(), nullptr);
    screen.click (screen.centreOf (editor.getScreenKeyboard()->getKey (QvScreenKeyboard::shiftKey)));
    pumpMessages (30);

    qvkit::test::saveScreenshot (window, "qvkit-text-editor-keyboard.png");
    // Closes the keyboard, and the pump then lets it be deleted while the window and its
    // look-and-feel still exist.
    editor.giveAwayKeyboardFocus();
    pumpMessages (30);
    window.setLookAndFeel (nullptr);
}
