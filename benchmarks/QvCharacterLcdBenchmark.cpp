#include "qvkit/widgets/QvCharacterLcd.h"

#include <benchmark/benchmark.h>

// The editor repaints the LCD whenever the unit's display changes: a full 16 x 2 screen at
// about the size the panel shows it.
static void paintFullLcd (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI juce;
    qvkit::QvCharacterLcd lcd;
    lcd.setSize (475, 106);
    lcd.loadDefaultFont();
    lcd.setColours ({ juce::Colour (0xff5a8f05), juce::Colour (0x1f5a8f05), juce::Colour (0xff101408) });

    for (int i = 0; i < 32; ++i)
        lcd.setCharacter (i % 16, i / 16, 0x41 + i);

    juce::Image image (juce::Image::ARGB, 475, 106, true);

    for (auto _ : state)
    {
        juce::Graphics g (image);
        lcd.paint (g);
        benchmark::ClobberMemory();
    }
}

BENCHMARK (paintFullLcd)->Unit (benchmark::kMicrosecond);
