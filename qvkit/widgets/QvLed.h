#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

namespace qvkit
{

/**
    An LED drawn as one frame of a filmstrip image chosen by a level 0..1: the frames are
    stacked vertically, frame 0 at the top, each as wide as the image. The background is not
    filled, so the parent shows around the frame's opaque parts. Message thread only.
*/
class QvLed : public juce::Component
{
public:
    /** `frameCount` below 1 counts as 1. */
    QvLed (juce::Image filmstrip, int frameCount);

    /** Replaces the strip; shown from the next repaint. */
    void setImage (juce::Image filmstrip, int frameCount);

    /** Selects the frame; an equal value (or NaN) changes nothing and does not repaint. */
    void setLevel (float newLevel);
    float getLevel() const noexcept { return level; }

    /** The frame the current level shows: frameCount x level truncated, kept to 0..frameCount - 1. */
    int getFrameIndex() const noexcept;

    /** Height of one frame in image pixels; rows below the last whole frame are never shown. */
    int getFrameHeight() const noexcept;

    std::function<void (const juce::MouseEvent&)> onMouseDown;
    std::function<void (const juce::MouseEvent&)> onMouseUp;

    void mouseDown (const juce::MouseEvent& event) override;
    void mouseUp (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;
    void resized() override {}

protected:
    /** Every repaint the widget asks for goes through here. */
    virtual void requestRepaint() { repaint(); }

private:
    juce::Image filmstrip;
    int frameCount = 1;
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QvLed)
};

} // namespace qvkit
