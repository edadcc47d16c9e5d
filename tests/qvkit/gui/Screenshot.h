#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

namespace qvkit::test
{

/** A window background for pictures. */
struct Backdrop : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff2a2f33)); }
};

/** Writes a picture of a component (and its children) to the build folder's screenshots. */
inline void saveScreenshot (juce::Component& component, const juce::String& fileName)
{
    const juce::File folder (QVKIT_SCREENSHOT_FOLDER);
    ASSERT_TRUE (folder.createDirectory());

    const auto file = folder.getChildFile (fileName);
    file.deleteFile();
    juce::FileOutputStream stream (file);
    ASSERT_TRUE (stream.openedOk()) << file.getFullPathName();

    juce::PNGImageFormat png;
    EXPECT_TRUE (png.writeImageToStream (component.createComponentSnapshot (component.getLocalBounds(), true, 1.0f), stream));
}

} // namespace qvkit::test
