/*
 * Runs a Wi-Fi selection panel against fake network commands and checks its list, password prompt,
 * connection attempts, cancelling and clean-up. The fixture puts the fakes in place before a
 * selector exists; a test sets replies and timing, calls make(), which waits for the first scan,
 * and then clicks or calls the selector. Commands run beside the message loop and their results
 * arrive through it, so tests pump messages until a scan or attempt is over, then compare the
 * panel with the calls the fake recorded. Replies lasting 30 seconds keep a command running while
 * it is cancelled, timed out or abandoned.
 */
#include "GuiTestSupport.h"
#include "Screenshot.h"

#include "qvkit/widgets/ConnectingOverlay.h"
#include "qvkit/widgets/PasswordInputOverlay.h"
#include "qvkit/widgets/QvWiFiSelector.h"

#include "support/FakeNetworkManager.h"
#include "support/MessagePump.h"
#include "support/ProcessWatch.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

using qvkit::ConnectingOverlay;
using qvkit::PasswordInputOverlay;
using qvkit::QvWiFiCommands;
using qvkit::QvWiFiSelector;
using zarquin::test::FakeNetworkManager;
using zarquin::test::hasEnded;
using zarquin::test::OnScreen;
using zarquin::test::pumpMessages;
using zarquin::test::pumpMessagesUntil;
using Strings = std::vector<std::string>;

namespace
{
    using Rect = juce::Rectangle<int>;

    // Four networks, listed as beta (connected), Alpha, charlie, delta.
    const std::string fourNetworks = "charlie:95:WEP:no\nAlpha:40::no\nbeta:72:WPA2:yes\ndelta:20:--:no\n";

    // Whether any process on the machine shows `text` in its command line now.
    bool anyCommandLineHolds (const std::string& text)
    {
        // Linux lists its processes as directories under /proc. Entries that are no process have
        // no such file below them and simply give an empty line.
        for (const auto& entry : std::filesystem::directory_iterator ("/proc"))
        {
            std::string line;

            // A process that ends while its command line is read fails the read (ESRCH); it holds nothing now.
            try
            {
                // Arguments in this file are separated by NUL bytes, so it is read as binary up to
                // its end, and the text looked for must lie within one argument.
                std::ifstream file (entry.path() / "cmdline", std::ios::binary);
                line.assign (std::istreambuf_iterator<char> (file), std::istreambuf_iterator<char>());
            }
            catch (const std::exception&)
            {
                continue;
            }

            if (line.find (text) != std::string::npos)
                return true;
        }

        return false;
    }

    Strings ssids (const QvWiFiSelector& selector)
    {
        Strings result;

        for (const auto& n : selector.getNetworks())
            result.push_back (n.ssid.toStdString());

        return result;
    }

    struct QvWiFiSelectorTest : ::testing::Test
    {
        // First, so that the fakes are on PATH before any selector runs a command.
        FakeNetworkManager fake;
        // Tests that need other timing change this before make(), which passes it to the selector.
        QvWiFiCommands::Settings settings;
        std::unique_ptr<QvWiFiSelector> selector;

        QvWiFiSelectorTest()
        {
            // Short waits, no pauses, and no rescans by the timer unless a test asks for them.
            settings.timing = { 600000, 2000, 2000, 2000, 2000, 2000, 0 };
            // The fields of a line are name, signal, security and whether it is connected. Alpha's
            // empty security and delta's "--" both mean an open network.
            fake.reply ("list", { fourNetworks });
        }

        ~QvWiFiSelectorTest() override
        {
            // The selector goes first, then the pump clears what it left in the queue while the
            // fakes are still in place; `fake` is destroyed last, being the first member.
            selector.reset();
            pumpMessages (30);
        }

        void make (std::function<void()> onClose = {})
        {
            // The constructor starts a scan by itself. When a test calls make() again, the new
            // selector is built before the old one is destroyed by the assignment.
            selector = std::make_unique<QvWiFiSelector> (std::move (onClose), settings);
            EXPECT_TRUE (pumpMessagesUntil ([this] { return ! selector->isScanning(); })) << "the first scan";
        }

        void rescanWith (const std::string& listOutput)
        {
            // The reply has to be in place before the scan starts its command. The status text is
            // then checked before any message is pumped, so it must change within scanNetworks
            // itself.
            fake.reply ("list", { listOutput });
            selector->scanNetworks();
            EXPECT_EQ (selector->getStatusText(), "Scanning networks...");
            ASSERT_TRUE (pumpMessagesUntil ([this] { return ! selector->isScanning(); }));
        }

        // The list starts at y = 40 with rows 24 high, so row 2 has its centre at y = 40 + 48 + 12
        // = 100. This holds while the list is not scrolled.
        juce::Point<float> rowCentre (int row) const { return { 284.0f, 40.0f + 24.0f * static_cast<float> (row) + 12.0f }; }

        juce::Point<float> centreOf (juce::Component& child) const
        {
            // Converts from the child's own coordinates, so it also works for buttons nested
            // inside an overlay.
            return selector->getLocalPoint (&child, child.getLocalBounds().toFloat().getCentre());
        }

        // For use while an overlay is up, since the result is dereferenced. EXPECT_ is used
        // because ASSERT_ cannot appear in a function that returns a value.
        ConnectingOverlay& connectingOverlay() const
        {
            auto* overlay = selector->getConnectingOverlay();
            EXPECT_NE (overlay, nullptr);
            return *overlay;
        }
    };
}

TEST_F (QvWiFiSelectorTest, LaysOutThePanelAndListsTheScan)
{
    for (const auto withClose : { true, false })
    {
        make (withClose ? std::function<void()> ([] {}) : std::function<void()>());

        // The numbers fit together: the list and the close button both end at x = 552, 16 from the
        // right edge, and the Connect button is centred, (568 - 152) / 2 = 208.
        EXPECT_EQ (selector->getBounds(), Rect (0, 0, 568, 320));
        EXPECT_EQ (selector->getListBox().getBounds(), Rect (16, 40, 536, 200));
        EXPECT_EQ (selector->getConnectButton().getBounds(), Rect (208, 256, 152, 24));
        // The close button has its place even when no close function was given; it is then merely
        // invisible.
        EXPECT_EQ (selector->getCloseButton().getBounds(), Rect (528, 8, 24, 24));
        EXPECT_EQ (selector->getListBox().getName(), "WiFiListBox");
        EXPECT_EQ (selector->getListBox().getRowHeight(), 24);
        EXPECT_EQ (selector->getCloseButton().isVisible(), withClose);
        EXPECT_FALSE (selector->getConnectButton().isEnabled()) << "nothing chosen yet";

        // The connected network comes first, the rest by name without regard to case: "Alpha"
        // stands before "charlie" though the scan gave them the other way round.
        EXPECT_EQ (ssids (*selector), (Strings { "beta", "Alpha", "charlie", "delta" }));
        EXPECT_EQ (selector->getStatusText(), "4 networks found");
        EXPECT_EQ (selector->getNumRows(), 4);
    }

    // The selector here is the one from the loop's last round, made without a close function.
    OnScreen screen (*selector);
    screen.click (rowCentre (2));
    pumpMessages (30);
    qvkit::test::saveScreenshot (*selector, "qvkit-wifi-selector.png");
}

TEST_F (QvWiFiSelectorTest, RowsShowTheChoiceNameSecurityAndSignal)
{
    make();
    selector->getListBox().selectRow (0);   // the list's own selection is the choice too
    ASSERT_EQ (selector->getSelectedRow(), 0);

    const int width = 536, height = 24;
    const auto paintRow = [&] (int row)
    {
        juce::Image image (juce::Image::ARGB, width, height, true);
        juce::Graphics g (image);
        // The last argument says that the row is not selected, yet beta must be painted as chosen:
        // the highlight comes from the selector's own choice and not from this flag.
        selector->paintListBoxItem (row, g, width, height, false);
        return image;
    };

    // Chosen beta (72, secured, connected), unchosen Alpha (40, open, odd), charlie (95,
    // secured, even), and a row past the end.
    const auto beta = paintRow (0), alpha = paintRow (1), charlie = paintRow (2), past = paintRow (7);
    // A translucent colour comes back from the image within rounding.
    const auto near = [] (juce::Colour a, juce::Colour b)
    {
        // JUCE stores ARGB pixels multiplied by their alpha, so converting back can shift a
        // channel slightly; a difference of up to 2 is accepted.
        return std::abs (a.getAlpha() - b.getAlpha()) <= 2 && std::abs (a.getRed() - b.getRed()) <= 2
            && std::abs (a.getGreen() - b.getGreen()) <= 2 && std::abs (a.getBlue() - b.getBlue()) <= 2;
    };
    // The image started out transparent, so the highlight's alpha of 0xcc is still there to be
    // read. Without a highlight, rows alternate: odd ones 0xff383838, even ones 0xff404040.
    EXPECT_TRUE (near (beta.getPixelAt (1, 1), juce::Colour (0xccadd8e6))) << beta.getPixelAt (1, 1).toString();
    EXPECT_EQ (alpha.getPixelAt (1, 1), juce::Colour (0xff383838));
    EXPECT_EQ (charlie.getPixelAt (1, 1), juce::Colour (0xff404040));
    // Row 7 does not exist but is still asked to paint. The pixel at (482, 15) is next to the
    // first bar's sample point at (481, 16), and it must have the plain odd-row colour.
    EXPECT_EQ (past.getPixelAt (width - 54, height / 2 + 3), juce::Colour (0xff383838)) << "background only";

    // Bars at x = width - 55, -50, -45; their common bottom row is height / 2 + 4.
    const auto bar = [&] (const juce::Image& image, int i) { return image.getPixelAt (width - 55 + 5 * i, height / 2 + 4); };
    struct Case { const juce::Image* image; juce::Colour bars[3]; };
    // Signal 72 lights two bars, 40 one and 95 all three. Unlit bars are drawn in black rather
    // than left out.
    const Case cases[] = {
        { &beta, { juce::Colours::white, juce::Colours::white, juce::Colours::black } },
        { &alpha, { juce::Colours::white, juce::Colours::black, juce::Colours::black } },
        { &charlie, { juce::Colours::white, juce::Colours::white, juce::Colours::white } },
    };

    for (const auto& c : cases)
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (bar (*c.image, i), c.bars[i]) << i;

    // The tallest bar reaches 9 rows above the bottom; above it is background.
    EXPECT_EQ (charlie.getPixelAt (width - 45, height / 2 - 5), juce::Colours::white);
    EXPECT_EQ (charlie.getPixelAt (width - 45, height / 2 - 6), juce::Colour (0xff404040));

    // The orange P of a secured network, none for an open one.
    const auto hasOrange = [&] (const juce::Image& image)
    {
        // Searches x = 466 to 480, just left of the first bar at 481. The colour ranges are wide
        // because the edges of drawn text blend with the background.
        for (int x = width - 70; x < width - 55; ++x)
            for (int y = 0; y < height; ++y)
                if (auto p = image.getPixelAt (x, y); p.getRed() > 200 && p.getGreen() > 100 && p.getGreen() < 200 && p.getBlue() < 80)
                    return true;

        return false;
    };

    EXPECT_TRUE (hasOrange (charlie));
    EXPECT_FALSE (hasOrange (alpha));

    struct Bars { int signal, lit; };
    // The values stand on both sides of each threshold: a bar is added at 33, 66 and 90.
    for (const auto& b : { Bars { 0, 0 }, { 32, 0 }, { 33, 1 }, { 65, 1 }, { 66, 2 }, { 89, 2 }, { 90, 3 }, { 100, 3 } })
        EXPECT_EQ (QvWiFiSelector::litBarCount (b.signal), b.lit) << b.signal;
}

TEST_F (QvWiFiSelectorTest, TheChoiceIsKeptAcrossRescansByItsName)
{
    make();
    OnScreen screen (*selector);

    // Row 3 has its centre at y = 40 + 72 + 12 = 124, which is delta in the first scan.
    screen.click (rowCentre (3));
    EXPECT_EQ (selector->getSelectedRow(), 3);
    EXPECT_EQ (selector->getSelectedSsid(), "delta");
    EXPECT_TRUE (selector->getConnectButton().isEnabled());

    struct Step { const char* what; std::string output; const char* status; Strings listed; int row; bool canConnect; };
    // The steps build on one another, so their order matters. Delta goes from row 3 to row 1 in
    // the sorted list, stays there when the output is empty, drops to -1 when it is missing and
    // returns to row 1, because its name is remembered while it is away.
    const Step steps[] = {
        { "reordered: delta moves up", "zulu:50::no\ndelta:20:--:no\naardvark:10::no\n", "3 networks found",
          { "aardvark", "delta", "zulu" }, 1, true },
        { "empty output keeps the list", "", "No networks found", { "aardvark", "delta", "zulu" }, 1, true },
        { "delta has gone", "aardvark:10::no\n", "1 networks found", { "aardvark" }, -1, false },
        { "and is found again by its name", "delta:30::no\naardvark:10::no\n", "2 networks found", { "aardvark", "delta" }, 1, true },
    };

    for (const auto& s : steps)
    {
        rescanWith (s.output);
        EXPECT_EQ (selector->getStatusText(), s.status) << s.what;
        EXPECT_EQ (ssids (*selector), s.listed) << s.what;
        EXPECT_EQ (selector->getSelectedRow(), s.row) << s.what;
        EXPECT_EQ (selector->getListBox().getSelectedRow(), s.row) << s.what << ": the highlight follows";
        EXPECT_EQ (selector->getConnectButton().isEnabled(), s.canConnect) << s.what;
    }

    // Failures leave the list as it was.
    fake.refuseSudo (true);
    // The reply differs from the present list on purpose: if the failed command's output were
    // used, "ignored" would turn up among the names.
    rescanWith ("ignored:1::no\n");
    EXPECT_EQ (selector->getStatusText(), "Failed to list WiFi networks");
    EXPECT_EQ (ssids (*selector), (Strings { "aardvark", "delta" }));
    fake.refuseSudo (false);

    // Connect acts on the network chosen before the reorder (open: straight away).
    screen.click (centreOf (selector->getConnectButton()));
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! selector->isConnecting(); }));
    ASSERT_EQ (fake.nmcliCallsWith ("connect").size(), 1u);
    // Delta is open, so no prompt appears and the command has no --ask, unlike the one for a
    // secured network.
    EXPECT_EQ (fake.nmcliCallsWith ("connect")[0], (Strings { "device", "wifi", "connect", "delta" }));
    EXPECT_EQ (selector->getConnectingOverlay(), nullptr);
}

TEST_F (QvWiFiSelectorTest, ASecuredNetworkAsksForThePasswordAndHandsItOnlyToNmclisInput)
{
    // The leading dash could be taken for an option, and the quotes and $(...) would be acted on
    // if a shell ever read the name. The non-ASCII letter checks that the UTF-8 bytes pass
    // unchanged.
    const auto ssid = juce::String::fromUTF8 ("-caf\xc3\xa9 \"it's\" $(touch SSIDFILE)");
    // PASSFILE occurs in the password and nowhere in the network's name, so finding it in a
    // command line means that the password was put there.
    const std::string password = "-pa's \"w\" $(touch PASSFILE) `id`";
    fake.reply ("list", { "-caf\xc3\xa9 \"it's\" $(touch SSIDFILE):80:WPA2:no\nother:10::no\n" });
    // Slow enough to look for the password in every command line while it runs.
    fake.reply ("connect", { "", "", 0, 0.6 });

    make();
    OnScreen screen (*selector);
    ASSERT_EQ (selector->getNetworks()[0].ssid, ssid);

    screen.click (rowCentre (0));
    screen.click (centreOf (selector->getConnectButton()));
    pumpMessages (30);

    auto* prompt = selector->getPasswordOverlay();
    ASSERT_NE (prompt, nullptr);
    EXPECT_EQ (prompt->getBounds(), selector->getLocalBounds());
    EXPECT_EQ (prompt->getNetworkLabel().getText(), "SSID: " + ssid);
    EXPECT_TRUE (prompt->getPasswordField().hasKeyboardFocus (false));
    EXPECT_EQ (prompt->getPasswordField().getName(), "passwordInput");
    EXPECT_NE (prompt->getPasswordField().getPasswordCharacter(), 0) << "masked";
    EXPECT_FALSE (selector->isConnecting());

    screen.type (juce::String (password));
    EXPECT_EQ (prompt->getPasswordField().getText().toStdString(), password);
    qvkit::test::saveScreenshot (*selector, "qvkit-wifi-password.png");

    // Return only ends the entry; Connect sends it.
    screen.key (juce::KeyPress::returnKey);
    EXPECT_EQ (selector->getPasswordOverlay(), prompt);
    EXPECT_FALSE (selector->isConnecting());

    // The selector forgets the prompt as soon as Connect is clicked, but the prompt may be deleted
    // later, as its own button is still being handled; the deletion is therefore checked after
    // pumping.
    const juce::Component::SafePointer<PasswordInputOverlay> watch (prompt);
    screen.click (centreOf (prompt->getConnectButton()));
    EXPECT_EQ (selector->getPasswordOverlay(), nullptr);
    EXPECT_TRUE (selector->isConnecting());
    EXPECT_FALSE (selector->getConnectButton().isEnabled());
    EXPECT_EQ (connectingOverlay().getStatusLabel().getText(), "Connecting to: " + ssid);
    qvkit::test::saveScreenshot (*selector, "qvkit-wifi-connecting.png");

    // Looked for again on each round of the wait and remembered once found, because a command line
    // exists only while its process runs and a single look could miss it.
    auto seenInACommandLine = false;
    ASSERT_TRUE (pumpMessagesUntil ([&]
    {
        seenInACommandLine = seenInACommandLine || anyCommandLineHolds ("PASSFILE");
        return ! selector->isConnecting();
    }));
    EXPECT_EQ (watch, nullptr) << "the prompt is deleted";
    EXPECT_FALSE (seenInACommandLine);

    // The success message, then the fresh scan it starts.
    EXPECT_EQ (selector->getConnectingOverlay(), nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! selector->isScanning(); }));
    EXPECT_EQ (selector->getStatusText(), "2 networks found");

    const auto connects = fake.nmcliCallsWith ("connect");
    ASSERT_EQ (connects.size(), 1u);
    // The name is one argument, with its quotes, spaces and dash intact. --ask makes nmcli request
    // the password on its input, and answersRead shows that it arrived there unchanged.
    EXPECT_EQ (connects[0], (Strings { "--ask", "device", "wifi", "connect", ssid.toStdString() }));
    EXPECT_EQ (fake.answersRead(), Strings { password });
    EXPECT_EQ (fake.commandLines().find ("PASSFILE"), std::string::npos);

    for (const auto& call : fake.calls())
        for (const auto& argument : call.arguments)
            EXPECT_EQ (argument.find ("PASSFILE"), std::string::npos) << argument;

    // These are relative names: a shell running either touch would have created the file in the
    // working directory.
    EXPECT_FALSE (std::filesystem::exists ("SSIDFILE"));
    EXPECT_FALSE (std::filesystem::exists ("PASSFILE"));
}

TEST_F (QvWiFiSelectorTest, CancelInThePromptReturnsToTheList)
{
    fake.reply ("list", { "locked:80:WPA2:no\n" });
    make();
    OnScreen screen (*selector);
    screen.click (rowCentre (0));
    screen.click (centreOf (selector->getConnectButton()));
    ASSERT_NE (selector->getPasswordOverlay(), nullptr);

    screen.click (centreOf (selector->getPasswordOverlay()->getCancelButton()));
    EXPECT_EQ (selector->getPasswordOverlay(), nullptr);
    EXPECT_FALSE (selector->isConnecting());
    // The choice survives the cancelled prompt, so the user can try again without picking the row
    // anew.
    EXPECT_TRUE (selector->getConnectButton().isEnabled());
    // Gives a command started by mistake the time to run and be recorded before the list of calls
    // is found empty.
    pumpMessages (100);
    EXPECT_TRUE (fake.nmcliCallsWith ("connect").empty());
}

TEST_F (QvWiFiSelectorTest, AFailedAttemptShowsConnectionFailedAndItsMessage)
{
    struct Case { const char* what; FakeNetworkManager::Reply reply; const char* status; const char* screenshot; };
    // The first reply fails at once with an error text and exit status 10, from which the status
    // line names the network. The second would run for 30 seconds and leaves a child process, so
    // it ends through the wait set below.
    const Case cases[] = {
        { "not found", { "", "Error: No network with SSID 'Alpha' found.", 10 }, "Network not found: Alpha", "qvkit-wifi-failed.png" },
        { "killed at its wait", { "", "", 0, 30.0, true }, "Connection timeout", nullptr },
    };

    // Set before make(), and far shorter than the 30 second reply, so that the second case reaches
    // its limit quickly.
    settings.timing.connectWaitMs = 500;

    for (const auto& c : cases)
    {
        fake.reply ("connect", c.reply);
        make();
        OnScreen screen (*selector);
        screen.click (rowCentre (1));   // Alpha, open
        screen.click (centreOf (selector->getConnectButton()));
        ASSERT_TRUE (selector->isConnecting()) << c.what;

        ASSERT_TRUE (pumpMessagesUntil ([this] { return ! selector->isConnecting(); })) << c.what;
        // Good until the OK click below, which removes the overlay.
        auto& overlay = connectingOverlay();
        EXPECT_TRUE (overlay.hasFailed()) << c.what;
        EXPECT_EQ (overlay.getStatusLabel().getText(), "Connection Failed") << c.what;
        EXPECT_EQ (overlay.getButton().getButtonText(), "OK") << c.what;
        EXPECT_EQ (selector->getStatusText(), c.status) << c.what;
        EXPECT_TRUE (selector->getConnectButton().isEnabled()) << c.what << ": usable again";

        if (c.screenshot != nullptr)
            qvkit::test::saveScreenshot (*selector, c.screenshot);

        // Ending the command alone is not enough: a process it started must end as well. That
        // happens outside the message loop's control, so it is polled for up to two seconds.
        if (c.reply.leaveChildBehind)
        {
            const auto child = fake.childLeftBehind ("connect");
            ASSERT_TRUE (child.has_value());
            EXPECT_TRUE (pumpMessagesUntil ([&] { return hasEnded (*child); }, 2000)) << "killed with the command";
        }

        screen.click (centreOf (overlay.getButton()));
        EXPECT_EQ (selector->getConnectingOverlay(), nullptr) << c.what;
        pumpMessages (30);
    }
}

TEST_F (QvWiFiSelectorTest, CancelKillsTheCommandAndDropsTheAttemptsResult)
{
    fake.reply ("connect", { "", "", 0, 30.0, true });
    make();
    OnScreen screen (*selector);
    screen.click (rowCentre (1));
    screen.click (centreOf (selector->getConnectButton()));
    // Waits until the command has started its child, so that the cancel meets a running command
    // and there is something to kill.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return fake.childLeftBehind ("connect").has_value(); }));

    screen.click (centreOf (connectingOverlay().getButton()));
    EXPECT_FALSE (selector->isConnecting());
    EXPECT_EQ (selector->getConnectingOverlay(), nullptr);
    EXPECT_EQ (selector->getStatusText(), "Connection cancelled");
    EXPECT_TRUE (selector->getConnectButton().isEnabled());
    EXPECT_TRUE (pumpMessagesUntil ([this] { return hasEnded (*fake.childLeftBehind ("connect")); }, 2000));
    // Time for a result of the killed command to arrive. If it were not dropped, it would replace
    // the "Connection cancelled" text.
    pumpMessages (300);
    EXPECT_EQ (selector->getStatusText(), "Connection cancelled");
    // A successful connect is followed by a "show" call, so its absence means that the attempt
    // went no further.
    EXPECT_TRUE (fake.nmcliCallsWith ("show").empty());
}

TEST_F (QvWiFiSelectorTest, ALateResultOfACancelledAttemptIsNotTheNextAttempts)
{
    make();
    selector->getListBox().selectRow (1);

    // The first attempt succeeds and posts its result, which waits in the queue unread...
    selector->getConnectButton().triggerClick();
    // triggerClick posts its click as a message, so the attempt starts during this pump.
    pumpMessages (20);
    ASSERT_TRUE (selector->isConnecting());
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds (5);

    // Sleeps instead of pumping: the result has to be posted but must stay undelivered. The
    // deadline ends the loop if the call never comes.
    while (fake.nmcliCallsWith ("show").empty() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for (std::chrono::milliseconds (10));

    ASSERT_FALSE (fake.nmcliCallsWith ("show").empty());
    // "show" is recorded when it is called, so this leaves time for it to finish and for the
    // result to be queued.
    std::this_thread::sleep_for (std::chrono::milliseconds (300));

    // ...while it is cancelled and a second attempt starts.
    fake.reply ("connect", { "", "", 0, 30.0 });
    selector->cancelConnection();
    // Started before any message is pumped, so the first attempt's success is delivered while the
    // second, which lasts 30 seconds, is running.
    selector->connectToNetwork ("Alpha", {});
    ASSERT_TRUE (selector->isConnecting());

    pumpMessages (300);
    EXPECT_TRUE (selector->isConnecting()) << "the first attempt's success is dropped";
    // Starting an attempt does not change the status line, so the text from the cancel is still
    // there; a success taken for the second attempt's would have changed the display.
    EXPECT_EQ (selector->getStatusText(), "Connection cancelled");
    ASSERT_NE (selector->getConnectingOverlay(), nullptr);
    EXPECT_FALSE (connectingOverlay().hasFailed());

    selector->cancelConnection();
}

TEST_F (QvWiFiSelectorTest, TheSpinnerTurnsEveryTick)
{
    ConnectingOverlay overlay (nullptr);
    EXPECT_EQ (overlay.getStatusLabel().getText(), "Connecting...");
    EXPECT_EQ (overlay.getButton().getButtonText(), "Cancel");
    EXPECT_EQ (overlay.getTimerInterval(), 500);

    // The ticks stand for the 500 ms timer.
    overlay.showConnecting ("home");
    EXPECT_EQ (overlay.getStatusLabel().getText(), "Connecting to: home");

    // Four signs are used in turn, so the fifth tick shows "/" again. The callback is called
    // directly and no messages are pumped, so the real timer cannot add a tick in between.
    for (const auto* step : { "/", "-", "\\", "|", "/" })
    {
        overlay.timerCallback();
        EXPECT_EQ (overlay.getStatusLabel().getText(), juce::String ("Connecting to: home ") + step);
    }

    overlay.showFailed();
    EXPECT_FALSE (overlay.isTimerRunning());
    EXPECT_EQ (overlay.getButton().getButtonText(), "OK");
    // A tick after the failure must neither change the text nor advance the spinner: the last sign
    // was "/", and the next attempt's first tick shows "-", the one right after it.
    overlay.timerCallback();
    EXPECT_EQ (overlay.getStatusLabel().getText(), "Connection Failed");

    // A new attempt turns it again, going on from where it stood.
    overlay.showConnecting ("cafe");
    EXPECT_TRUE (overlay.isTimerRunning());
    EXPECT_EQ (overlay.getButton().getButtonText(), "Cancel");
    overlay.timerCallback();
    EXPECT_EQ (overlay.getStatusLabel().getText(), "Connecting to: cafe -");

    // Without a network name.
    ConnectingOverlay nameless (nullptr);
    nameless.timerCallback();
    EXPECT_EQ (nameless.getStatusLabel().getText(), "Connecting... /");
}

TEST_F (QvWiFiSelectorTest, TheTimerRescansExceptWhileConnecting)
{
    settings.timing.rescanIntervalMs = 150;
    fake.reply ("connect", { "", "", 0, 30.0 });
    make();

    const auto lists = [this] { return fake.nmcliCallsWith ("list").size(); };
    // One list call comes from the first scan, so four of them need at least three from the timer,
    // about 450 ms at this interval.
    ASSERT_TRUE (pumpMessagesUntil ([&] { return lists() >= 4; }, 3000));

    selector->connectToNetwork ("Alpha", {});
    // A scan may already be running when the attempt starts. It has to finish before the calls are
    // counted, or it could be mistaken for a new one.
    ASSERT_TRUE (pumpMessagesUntil ([this] { return ! selector->isScanning(); }));
    const auto before = lists();
    // More than four intervals of 150 ms, so a timer that went on scanning would show up in the
    // count.
    pumpMessages (700);
    EXPECT_EQ (lists(), before);

    selector->cancelConnection();
    EXPECT_TRUE (pumpMessagesUntil ([&] { return lists() > before; }, 3000));
}

TEST_F (QvWiFiSelectorTest, CloseAndDeletionDuringWorkAreSafe)
{
    // The close button's function may delete the selector from inside the click.
    auto closed = 0;
    // The reset destroys the selector, which was given this very function, so it comes last and
    // nothing is used after it.
    make ([&] { ++closed; selector.reset(); });
    {
        // The selector is shown inside another window because it is deleted during the click;
        // OnScreen needs a component that outlives it.
        qvkit::test::Backdrop window;
        window.setSize (568, 320);
        window.addAndMakeVisible (*selector);
        OnScreen screen (window);
        // The close button's centre, 528 + 12 and 8 + 12. The selector lies at the window's
        // origin, so the coordinates are the same in both.
        screen.click ({ 540.0f, 20.0f });
        EXPECT_EQ (closed, 1);
        EXPECT_EQ (selector, nullptr);
        EXPECT_EQ (window.getNumChildComponents(), 0);
        pumpMessages (50);
    }

    // Deleted while its attempt and a scan run: the destructor does not wait, and what they
    // started is killed.
    fake.reply ("connect", { "", "", 0, 30.0, true });
    make();
    selector->connectToNetwork ("Alpha", {});
    ASSERT_TRUE (pumpMessagesUntil ([this] { return fake.childLeftBehind ("connect").has_value(); }));
    // Slowed down after make(), which waits for the first scan to end. Unlike the timer, a direct
    // scanNetworks call does start a scan while connecting.
    fake.reply ("list", { "late:1::no", "", 0, 30.0, true });
    selector->scanNetworks();
    ASSERT_TRUE (pumpMessagesUntil ([this] { return fake.childLeftBehind ("list").has_value(); }));

    const auto start = std::chrono::steady_clock::now();
    selector.reset();
    // Both commands would run for 30 seconds, so finishing within half a second shows that the
    // destructor did not wait for them.
    EXPECT_LT (std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count(), 0.5);

    for (const auto* command : { "connect", "list" })
        EXPECT_TRUE (pumpMessagesUntil ([&] { return hasEnded (*fake.childLeftBehind (command)); }, 2000)) << command;

    // Lets messages still queued for the deleted selector be delivered, so that one touching it
    // would do so within this test.
    pumpMessages (200);
}
