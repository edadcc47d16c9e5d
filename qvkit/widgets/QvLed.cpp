/*
 * Keeps a level and a vertical filmstrip, and paints the frame that the level selects, stretched
 * to the component's bounds; a changed level asks for a repaint, and mouse presses and releases go
 * to optional callbacks.
 */
#include "qvkit/widgets/QvLed.h"

#include <cmath>

namespace qvkit
{

QvLed::QvLed (juce::Image strip, int frames)
    : filmstrip (std::move (strip)), frameCount (std::max (1, frames))
{
}

void QvLed::setImage (juce::Image strip, int frames)
{
    filmstrip = std::move (strip);
    frameCount = std::max (1, frames);
}

void QvLed::setLevel (float newLevel)
{
    // NaN equals nothing, itself included, so once stored it would make each later call look like
    // a change.
    if (std::isnan (newLevel) || newLevel == level)
        return;

    level = newLevel;
    requestRepaint();
}

int QvLed::getFrameIndex() const noexcept
{
    // Clamped in floating point first, so that a huge level cannot overflow the conversion.
    const auto scaled = std::trunc (static_cast<double> (frameCount) * static_cast<double> (level));
    // With 10 frames, level 0.55 gives 5.5 and frame 5; level 1.0 gives 10, held to 9.
    return static_cast<int> (juce::jlimit (0.0, static_cast<double> (frameCount - 1), std::isnan (scaled) ? 0.0 : scaled));
}

int QvLed::getFrameHeight() const noexcept
{
    return filmstrip.getHeight() / frameCount;
}

void QvLed::mouseDown (const juce::MouseEvent& event)
{
    if (onMouseDown)
        onMouseDown (event);
}

void QvLed::mouseUp (const juce::MouseEvent& event)
{
    if (onMouseUp)
        onMouseUp (event);
}

void QvLed::paint (juce::Graphics& g)
{
    const auto frameHeight = getFrameHeight();

    if (! filmstrip.isValid() || frameHeight <= 0)
        return;

    g.drawImage (filmstrip, 0, 0, getWidth(), getHeight(),
                 0, getFrameIndex() * frameHeight, filmstrip.getWidth(), frameHeight);
}

} // namespace qvkit
