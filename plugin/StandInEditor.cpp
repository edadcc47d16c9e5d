/*
 * Shows one centred line of text on a plain dark background.
 */
#include "plugin/StandInEditor.h"

StandInEditor::StandInEditor (juce::AudioProcessor& owner)
    : juce::AudioProcessorEditor (owner)
{
    // A plugin editor must have its size set before its constructor ends.
    setSize (480, 160);
}

void StandInEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff1c1d20));
    g.setColour (juce::Colour (0xffd8d8d0));
    g.setFont (28.0f);
    g.drawText ("Corvane", getLocalBounds(), juce::Justification::centred);
}
