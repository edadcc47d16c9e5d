#include "GuiTestSupport.h"

#include "plugin/SettingsComponent.h"

using zarquin::SettingsComponent;

using zarquin::test::OnScreen;

TEST (SettingsComponent, VoicesInStepsOfFourAndTheBackButton)
{
    SettingsComponent settings;
    std::vector<int> reported;
    int backs = 0;
    settings.onVoicesChanged = [&] (int voices) { reported.push_back (voices); };
    settings.onBack = [&] { ++backs; };

    auto& slider = settings.getVoicesSlider();
    slider.setValue (32.0, juce::dontSendNotification);

    // Each value set in turn, as the slider reports it (nothing when it does not move).
    struct Case { double set; std::vector<int> expected; };
    const Case cases[] = {
        { 33.0, {} },          // snaps back to 32
        { 35.0, { 36 } },      // one step up
        { 40.0, { 40 } },
        { 200.0, { 128 } },    // the largest value
        { 0.0, { 32 } },
    };

    for (const auto& c : cases)
    {
        reported.clear();
        slider.setValue (c.set, juce::sendNotificationSync);
        EXPECT_EQ (reported, c.expected) << c.set;
    }

    // A restored count outside the range shows clamped, without reporting.
    reported.clear();
    slider.setValue (16.0, juce::dontSendNotification);
    EXPECT_EQ (slider.getValue(), 32.0);
    EXPECT_TRUE (reported.empty());

    OnScreen screen (settings);
    screen.click (screen.centreOf (settings.getBackButton()));
    EXPECT_EQ (backs, 1);

    EXPECT_EQ (settings.getAudioButton().getButtonText(), "Audio Device Manager");
    EXPECT_FALSE (settings.getAudioButton().isEnabled()) << "outside the standalone program";
    EXPECT_EQ (settings.getVoicesLabel().getText(), "Voices");
}
