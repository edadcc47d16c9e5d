/*
 * Clicks and holds the keys of a QvScreenKeyboard and checks their places, their labels, what
 * reaches the target editor and what the listeners are told. Keys are addressed by index: 0 to 26
 * cover the character keys with Shift among them, and named constants stand for the others. A
 * character key types the label it shows at the editor's caret, so the current layout decides what
 * a given index produces. The two repeat tests run in real time against the keyboard's timing and
 * therefore allow for late callbacks.
 */
#include "GuiTestSupport.h"
#include "Screenshot.h"

#include "qvkit/widgets/QvScreenKeyboard.h"
#include "qvkit/widgets/QvTextEditor.h"

#include <vector>

using qvkit::QvScreenKeyboard;
using zarquin::test::OnScreen;
using zarquin::test::pumpMessages;

namespace
{
    // A window with a focused editor and a keyboard typing into it.
    struct KeyboardWindow : juce::Component
    {
        juce::TextEditor editor;
        QvScreenKeyboard keyboard;

        explicit KeyboardWindow (int width = QvScreenKeyboard::designWidth)
        {
            addAndMakeVisible (editor);
            addAndMakeVisible (keyboard);
            // Names the editor the keys type into. The constructor does not take the focus; tests
            // that need it call grabKeyboardFocus once the window is on screen.
            keyboard.setTarget (&editor);
            setSize (width, 200);
            editor.setBounds (8, 8, 200, 24);
            keyboard.setBounds (0, 48, width, QvScreenKeyboard::designHeight);
        }
    };

    // Stores the text before running the hook, so a call is on record even when the hook changes
    // the keyboard's listener list.
    struct RecordingListener : QvScreenKeyboard::Listener
    {
        std::vector<juce::String> texts;
        // Optional work to do from inside the callback, used to remove another listener during a
        // call.
        std::function<void()> then;

        void screenKeyPressed (QvScreenKeyboard*, const juce::String& text) override
        {
            texts.push_back (text);

            if (then)
                then();
        }
    };

    // The labels of the 26 character keys, Shift and the layout key, as the keyboard shows them.
    juce::String characterLabels (QvScreenKeyboard& keyboard)
    {
        juce::String labels;

        // Indices 0 to 26 are 27 keys; skipping Shift leaves 26 labels. They are joined in key
        // order, ready to compare with a 26-character string.
        for (int i = 0; i <= 26; ++i)
            if (i != QvScreenKeyboard::shiftKey)
                labels << keyboard.getKey (i).getButtonText();

        return labels;
    }

    void clickKey (OnScreen& screen, KeyboardWindow& window, int index)
    {
        screen.click (screen.centreOf (window.keyboard.getKey (index)));
    }
}

TEST (QvScreenKeyboard, KeysSitWhereTheGeometryTablePutsThemAtAnyWidth)
{
    // x at the design width (W / 2 = 284), y and width; at another width every key moves right
    // by W / 2 - 284. Every key is 24 high.
    struct Key { int index, x, y, width; };
    // A sample from each row, mostly its ends. Character keys are 48 wide with a gap of 8, a step
    // of 56, so key 9 belongs at 8 + 9 * 56 = 512.
    const Key keys[] = {
        { 0, 8, 16, 48 }, { 1, 64, 16, 48 }, { 9, 512, 16, 48 },
        { 10, 40, 48, 48 }, { 11, 96, 48, 48 }, { 18, 488, 48, 48 },
        { QvScreenKeyboard::shiftKey, 8, 80, 72 },
        { 20, 96, 80, 48 }, { 26, 432, 80, 48 },
        { QvScreenKeyboard::enterKey, 488, 80, 72 },
        { QvScreenKeyboard::layoutKey, 8, 112, 72 },
        { QvScreenKeyboard::spaceKey, 88, 112, 304 },
        { QvScreenKeyboard::backspaceKey, 400, 112, 48 },
        { QvScreenKeyboard::caretLeftKey, 456, 112, 48 },
        { QvScreenKeyboard::caretRightKey, 512, 112, 48 },
    };

    QvScreenKeyboard keyboard;
    EXPECT_EQ (keyboard.getBounds(), juce::Rectangle<int> (0, 0, 568, 152));
    // The 27 keys numbered 0 to 26, plus Enter, the layout key, Space, Backspace and the two caret
    // keys.
    EXPECT_EQ (keyboard.getNumChildComponents(), 33);
    // A keyboard or key that took the focus on a click would take it from the editor being typed
    // into.
    EXPECT_FALSE (keyboard.getWantsKeyboardFocus() || keyboard.getMouseClickGrabsKeyboardFocus());

    for (int i = 0; i < QvScreenKeyboard::keyCount; ++i)
        EXPECT_FALSE (keyboard.getKey (i).getWantsKeyboardFocus() || keyboard.getKey (i).getMouseClickGrabsKeyboardFocus()) << i;

    for (const int width : { 568, 1000, 1001 })
    {
        keyboard.setSize (width, 152);
        // Integer division: widths 1000 and 1001 both give 500 - 284 = 216, so key 0 starts at x
        // 224 in either case.
        const int shift = width / 2 - 284;

        for (const auto& key : keys)
            EXPECT_EQ (keyboard.getKey (key.index).getBounds(), juce::Rectangle<int> (key.x + shift, key.y, key.width, 24))
                << "key " << key.index << " at width " << width;
    }
}

TEST (QvScreenKeyboard, ShiftIsALockAndTheLayoutKeyWalksTheFourLayouts)
{
    KeyboardWindow window;
    OnScreen screen (window);
    auto& keyboard = window.keyboard;

    // Each string lists the labels by key index with Shift left out: key 18 is the character at
    // position 18, but key 20 is the one at position 19.
    const juce::String letters = "qwertyuiopasdfghjklzxcvbnm";
    const juce::String capitals = "QWERTYUIOPASDFGHJKLZXCVBNM";
    // The two spaces at the end are blank keys; this layout has 24 characters for 26 keys.
    const juce::String digits = "1234567890-/:;()&@\".,?!'  ";
    const juce::String symbols = "[]{}#%^*+=_\\|~<>$  .,?!'\"@";

    struct Step { int key; juce::String labels, shiftLabel, layoutLabel; };
    // The steps build on one another, so their order matters. Shift switches between lower case
    // and capitals, or between digits and symbols, where its label names the layout it leads to.
    // The layout key goes from letters to digits, and from digits or symbols back to lower case.
    const Step steps[] = {
        { QvScreenKeyboard::shiftKey, capitals, "Shift", "123" },
        { QvScreenKeyboard::shiftKey, letters, "Shift", "123" },
        { QvScreenKeyboard::shiftKey, capitals, "Shift", "123" },
        { QvScreenKeyboard::layoutKey, digits, "#+=", "ABC" },     // from capitals: Shift is let go
        { QvScreenKeyboard::shiftKey, symbols, "123", "ABC" },
        { QvScreenKeyboard::shiftKey, digits, "#+=", "ABC" },
        { QvScreenKeyboard::shiftKey, symbols, "123", "ABC" },
        { QvScreenKeyboard::layoutKey, letters, "Shift", "123" },  // from symbols back to lower case
        { QvScreenKeyboard::layoutKey, digits, "#+=", "ABC" },
        { QvScreenKeyboard::layoutKey, letters, "Shift", "123" },
    };

    EXPECT_EQ (characterLabels (keyboard), letters);

    for (const auto& step : steps)
    {
        clickKey (screen, window, step.key);
        EXPECT_EQ (characterLabels (keyboard), step.labels);
        EXPECT_EQ (keyboard.getKey (QvScreenKeyboard::shiftKey).getButtonText(), step.shiftLabel);
        EXPECT_EQ (keyboard.getKey (QvScreenKeyboard::layoutKey).getButtonText(), step.layoutLabel);
    }

    // The other keys keep their labels throughout.
    EXPECT_EQ (keyboard.getKey (QvScreenKeyboard::backspaceKey).getButtonText(), "<X]");
    EXPECT_EQ (keyboard.getKey (QvScreenKeyboard::spaceKey).getButtonText(), " ");
    EXPECT_EQ (keyboard.getKey (QvScreenKeyboard::enterKey).getButtonText(), "Enter");
    EXPECT_EQ (keyboard.getKey (QvScreenKeyboard::caretLeftKey).getButtonText(), "<-");
    EXPECT_EQ (keyboard.getKey (QvScreenKeyboard::caretRightKey).getButtonText(), "->");
    EXPECT_TRUE (window.editor.isEmpty()) << "Shift and the layout key type nothing";
}

TEST (QvScreenKeyboard, KeysTypeTheirLabelAtTheCaretAndTellTheListeners)
{
    KeyboardWindow window;
    OnScreen screen (window);
    window.editor.grabKeyboardFocus();

    RecordingListener first, second;
    // The first listener is added twice on purpose, with the second in between, so it has two
    // entries in the list.
    window.keyboard.addListener (&first);
    window.keyboard.addListener (&second);
    window.keyboard.addListener (&first);

    // The text grows to "q", "q " and "q Z". Two steps left put the caret after q, and A gives "qA
    // Z". One step right passes the space, Backspace removes it, and the double quote lands
    // between A and Z.
    clickKey (screen, window, 0);                              // q
    clickKey (screen, window, QvScreenKeyboard::spaceKey);
    clickKey (screen, window, QvScreenKeyboard::shiftKey);
    clickKey (screen, window, 20);                             // Z
    clickKey (screen, window, QvScreenKeyboard::caretLeftKey);
    clickKey (screen, window, QvScreenKeyboard::caretLeftKey);
    // Still a capital, because Shift stays on after typing Z.
    clickKey (screen, window, 10);                             // A, between q and the space
    clickKey (screen, window, QvScreenKeyboard::caretRightKey);
    clickKey (screen, window, QvScreenKeyboard::backspaceKey); // the space
    clickKey (screen, window, QvScreenKeyboard::layoutKey);
    clickKey (screen, window, 18);                             // the double quote, before Z

    EXPECT_EQ (window.editor.getText(), "qA\"Z");
    EXPECT_TRUE (window.editor.hasKeyboardFocus (false)) << "clicking keys leaves the editor its focus";

    // Each character key in order, the listener added twice told twice; backspace, the caret
    // keys, Shift and the layout key tell nobody.
    const std::vector<juce::String> told { "q", " ", "Z", "A", "\"" };
    EXPECT_EQ (second.texts, told);
    // Five characters for two entries make ten calls. An assertion, since the next lines index
    // into the vector.
    ASSERT_EQ (first.texts.size(), 10u);
    EXPECT_EQ (first.texts[0], "q");
    EXPECT_EQ (first.texts[1], "q");

    // Removing takes every entry; a listener may remove another during a call.
    first.texts.clear();
    second.texts.clear();
    // The entries are now first, second, first, second. The first call removes both entries of the
    // second listener before their turn, and the remaining entry of the first is still called.
    // That call removes again and finds nothing left to take out.
    first.then = [&] { window.keyboard.removeListener (&second); };
    window.keyboard.addListener (&second);
    // The digits layout is still showing, so key 1 types 2 and key 2 below types 3, both after the
    // double quote.
    clickKey (screen, window, 1);
    EXPECT_EQ (first.texts.size(), 2u);
    EXPECT_TRUE (second.texts.empty());

    window.keyboard.removeListener (&first);
    clickKey (screen, window, 2);
    EXPECT_EQ (first.texts.size(), 2u);
    EXPECT_EQ (window.editor.getText(), "qA\"23Z");
}

TEST (QvScreenKeyboard, WithoutATargetOrWithAReadOnlyOneNoTextChangesButListenersHear)
{
    KeyboardWindow window;
    OnScreen screen (window);
    RecordingListener listener;
    window.keyboard.addListener (&listener);
    window.editor.setText ("ab", false);

    // Read-only blocks the typing and the deleting, but q and the space are still reported to the
    // listener. Backspace is not reported, with or without a target.
    window.editor.setReadOnly (true);
    for (const int key : { 0, QvScreenKeyboard::backspaceKey, QvScreenKeyboard::spaceKey })
        clickKey (screen, window, key);
    EXPECT_EQ (window.editor.getText(), "ab");

    window.editor.setReadOnly (false);
    window.keyboard.setTarget (nullptr);
    int enters = 0;
    // Enter has a callback of its own: it fires without a target and adds nothing to the
    // listener's texts.
    window.keyboard.onEnter = [&] { ++enters; };
    for (const int key : { 1, QvScreenKeyboard::backspaceKey, QvScreenKeyboard::caretLeftKey, QvScreenKeyboard::enterKey })
        clickKey (screen, window, key);

    EXPECT_EQ (window.editor.getText(), "ab");
    EXPECT_EQ (listener.texts, (std::vector<juce::String> { "q", " ", "w" }));
    EXPECT_EQ (enters, 1);

    // A target deleted while the keyboard lives is let go of.
    {
        juce::TextEditor shortLived;
        window.keyboard.setTarget (&shortLived);
    }
    // Reads null, not a dangling pointer, once the editor has gone out of scope. The clicks that
    // follow show that typing and deleting cope with that.
    EXPECT_EQ (window.keyboard.getTarget(), nullptr);
    clickKey (screen, window, 2);
    clickKey (screen, window, QvScreenKeyboard::backspaceKey);
    EXPECT_EQ (listener.texts.back(), "e");
}

TEST (QvScreenKeyboard, AHeldBackspaceDeletesAtOnceThenAfter500MsThenEvery100Ms)
{
    KeyboardWindow window;
    OnScreen screen (window);
    window.editor.setText ("abcdefghijkl", false);
    window.editor.grabKeyboardFocus();
    window.editor.moveCaretToEnd();

    const auto where = screen.centreOf (window.keyboard.getKey (QvScreenKeyboard::backspaceKey));
    screen.move (where);
    // Taken just before the press, so the measured times include the press itself and cannot come
    // out too short.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    screen.press (where);

    // The deletion made by the press is entered as time 0 and confirmed by the text check below;
    // the loop records the later ones.
    std::vector<double> deletions { 0.0 };
    EXPECT_EQ (window.editor.getText(), "abcdefghijk") << "the first one on the press";

    auto length = window.editor.getTotalNumChars();
    // Deletions are due at 0, 500, 600 and 700 ms and the next at 800, so stopping at 750 leaves
    // 50 ms of slack on either side of the expected four.
    while (juce::Time::getMillisecondCounterHiRes() - start < 750.0)
    {
        // Pumping in short slices keeps the recorded time close to the moment of the deletion.
        pumpMessages (1);

        if (window.editor.getTotalNumChars() != length)
        {
            length = window.editor.getTotalNumChars();
            deletions.push_back (juce::Time::getMillisecondCounterHiRes() - start);
        }
    }

    screen.release (where);
    // Longer than two repeat intervals, so a timer still running after the release would show.
    pumpMessages (250);
    EXPECT_EQ (window.editor.getTotalNumChars(), length) << "nothing after the release";

    // Timer callbacks come late on a busy machine, never early.
    ASSERT_EQ (deletions.size(), 4u) << window.editor.getText();
    EXPECT_GE (deletions[1], 490.0);
    EXPECT_LE (deletions[1], 640.0);
    for (std::size_t i = 2; i < deletions.size(); ++i)
    {
        // The gap may fall well below 100 ms: when one callback is late and the next is on time,
        // the distance between them shrinks.
        EXPECT_GE (deletions[i] - deletions[i - 1], 50.0) << i;
        EXPECT_LE (deletions[i] - deletions[i - 1], 160.0) << i;
    }
}

TEST (QvScreenKeyboard, OnlyCharacterSpaceBackspaceAndCaretKeysRepeat)
{
    KeyboardWindow window;
    OnScreen screen (window);
    window.editor.grabKeyboardFocus();

    // Held for 650 ms: a repeating key acts three times (at 0, 500 and 600 ms), another once.
    struct Case { int key; bool repeats; };
    const Case cases[] = {
        { 0, true }, { 18, true }, { 20, true }, { 26, true }, { QvScreenKeyboard::spaceKey, true },
        { QvScreenKeyboard::backspaceKey, true }, { QvScreenKeyboard::caretLeftKey, true }, { QvScreenKeyboard::caretRightKey, true },
        { QvScreenKeyboard::shiftKey, false }, { QvScreenKeyboard::layoutKey, false }, { QvScreenKeyboard::enterKey, false },
    };

    for (const auto& c : cases)
    {
        int clicks = 0;
        auto& key = window.keyboard.getKey (c.key);
        // Borrows onClick for counting. The keyboard must still act on the key meanwhile, as the
        // Shift check below shows.
        key.onClick = [&] { ++clicks; };
        const auto where = screen.centreOf (key);
        screen.move (where);
        screen.press (where);
        pumpMessages (650);
        screen.release (where);
        // The lambda refers to a counter local to this pass, while the key lives on, so it is
        // removed before the counter goes.
        key.onClick = nullptr;

        if (c.key == QvScreenKeyboard::shiftKey)
        {
            EXPECT_TRUE (window.keyboard.isShiftOn()) << "flipped once, not every 100 ms";
        }

        // Three clicks are due, but two are enough to prove a repeat when a timer runs late. For
        // the other keys the count has to be exact.
        if (c.repeats)
            EXPECT_GE (clicks, 2) << "key " << c.key;
        else
            EXPECT_EQ (clicks, 1) << "key " << c.key;
    }
}
