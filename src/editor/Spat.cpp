/*
 * Implements the circular pan display. It keeps a point (posX, posY) in the unit square, maps it
 * to and from the Angle and Width parameters, and paints an arc, height marks and the head's turn.
 * A press opens change gestures on both parameters, drags write them through updateFromMouse, and
 * the release closes the gestures. The editor also sets posX and posY through pointFor.
 */
#include "Spat.h"

#include "VantorAudioProcessor.h"

#include <cmath>
#include <limits>

namespace
{
// Does nothing when the processor has no parameter object at that index; the two gesture helpers
// behave the same way.
void writeParameter (VantorAudioProcessor& processor, int index, float value)
{
    if (auto* parameter = processor.getParameterObject (index))
        parameter->setValueNotifyingHost (value);
}

void beginGesture (VantorAudioProcessor& processor, int index)
{
    if (auto* parameter = processor.getParameterObject (index))
        parameter->beginChangeGesture();
}

void endGesture (VantorAudioProcessor& processor, int index)
{
    if (auto* parameter = processor.getParameterObject (index))
        parameter->endChangeGesture();
}
} // namespace

Spat::Spat (VantorAudioProcessor* p) : Pad (p)
{
    if (processor != nullptr)
    {
        const auto point = pointFor (processor->getParameterValue (VantorAudioProcessor::angleIndex),
                                     processor->getParameterValue (VantorAudioProcessor::widthIndex));
        posX = point.x;
        posY = point.y;
    }
}

Spat::~Spat() = default;

// Angle 0 with Width 0 gives (0.5, 0), the top centre. Angle 0.25 with Width 0.5 gives distance
// 0.5 and (0.75, 0.5). Width 1 lands on the centre whatever the angle.
juce::Point<float> Spat::pointFor (float angle, float width) noexcept
{
    const double turn = juce::MathConstants<double>::twoPi * (double) angle;
    const double distance = 1.0 - (double) width;
    return { (float) ((1.0 + distance * std::sin (turn)) * 0.5),
             (float) ((1.0 - distance * std::cos (turn)) * 0.5) };
}

juce::Point<float> Spat::markFor (float azimuthDegrees, float elevationDegrees) noexcept
{
    const float azimuth = juce::degreesToRadians (azimuthDegrees);
    const float distance = kRingRadius * std::cos (juce::degreesToRadians (elevationDegrees));
    // 150 is the middle of the 300-pixel display. Elevation 90 puts the mark at the centre;
    // azimuth 90 at elevation 0 puts it at (274.8, 150).
    return { 150.0f + distance * std::sin (azimuth), 150.0f - distance * std::cos (azimuth) };
}

void Spat::updateFromMouse (const juce::MouseEvent& e)
{
    posX = juce::jlimit (0.0f, 1.0f, (float) e.x / (float) getWidth());
    posY = juce::jlimit (0.0f, 1.0f, (float) e.y / (float) getHeight());
    repaint();

    if (processor == nullptr)
        return;

    const float fx = 2.0f * (posX - 0.5f);
    const float fy = 2.0f * (0.5f - posY); // grows upwards

    // The inverse of pointFor: the top edge gives atan2 = pi/2 and Angle 0, the right edge Angle
    // 0.25, and the left edge -0.25, wrapped to 0.75.
    float angle = (juce::MathConstants<float>::halfPi - std::atan2 (fy, fx)) / juce::MathConstants<float>::twoPi;
    if (angle < 0.0f)
        angle += 1.0f;

    // Not limited: the corners of the square give widths down to 1 - sqrt 2.
    const float width = 1.0f - std::sqrt (fx * fx + fy * fy);

    writeParameter (*processor, VantorAudioProcessor::angleIndex, angle);
    writeParameter (*processor, VantorAudioProcessor::widthIndex, width);
}

void Spat::mouseDown (const juce::MouseEvent& e)
{
    // Both gestures open before the first write, so the whole drag reaches the host as one change.
    if (processor != nullptr)
    {
        beginGesture (*processor, VantorAudioProcessor::widthIndex);
        beginGesture (*processor, VantorAudioProcessor::angleIndex);
    }

    updateFromMouse (e);
}

void Spat::mouseDrag (const juce::MouseEvent& e)
{
    updateFromMouse (e);
}

void Spat::mouseUp (const juce::MouseEvent&)
{
    if (processor != nullptr)
    {
        endGesture (*processor, VantorAudioProcessor::widthIndex);
        endGesture (*processor, VantorAudioProcessor::angleIndex);
    }
}

void Spat::paint (juce::Graphics& g)
{
    const float fx = 2.0f * (posX - 0.5f);
    const float fy = 2.0f * (posY - 0.5f); // screen orientation: grows downwards

    // A non-finite point (from a non-finite parameter) has no direction to show.
    if (! std::isfinite (fx) || ! std::isfinite (fy))
        return;

    // Adding pi/2 makes straight up zero, matching the pie segment's clockwise-from-top angles. A
    // point at the top gives atan2 = -pi/2 and centre 0.
    const float centre = std::atan2 (fy, fx) + juce::MathConstants<float>::halfPi;
    const float r = juce::jlimit (0.1f, 1.0f, std::sqrt (fx * fx + fy * fy));

    // A full turn up to r = 0.1 (Width 0.9), narrowing linearly to 0.1 radian at the rim.
    const float extent = juce::MathConstants<float>::twoPi - (r - 0.1f) / 0.9f * 6.1831856f;
    // Width 0.5 gives r 0.5 and an extent of about 3.53 radians. At r = 1 the extent is 6.2832 -
    // 6.1832 = 0.1.
    const float half = extent * 0.5f;

    arcPath.clear();
    // The outer radius is 129 around (150, 150) and the inner edge is 0.935 of it, about 120.6, so
    // kRingRadius falls between them.
    arcPath.addPieSegment (21.0f, 21.0f, 258.0f, 258.0f, centre + half, centre - half, 0.935f);

    g.setColour (juce::Colour (0x5ec5daf6));
    g.strokePath (arcPath, juce::PathStrokeType (3.0f, juce::PathStrokeType::mitered, juce::PathStrokeType::butt));

    g.setColour (juce::Colour (0xf65ec5da));
    g.fillPath (arcPath);

    paintHeightMarks (g);
    paintHeadTurn (g);
}

float Spat::shownHeadYaw (const VantorAudioProcessor& p) noexcept
{
    const auto& tracker = p.getHeadTracker();
    if (! p.isHeadTrackingOn() || ! tracker.isListening())
        return std::numeric_limits<float>::quiet_NaN();
    return tracker.currentOrientation().yawDegrees;
}

void Spat::paintHeadTurn (juce::Graphics& g) const
{
    if (processor == nullptr)
        return;
    const float yaw = shownHeadYaw (*processor);
    if (! std::isfinite (yaw))
        return;

    // Drawn around the skin's head at the display's centre, pointing where the face does.
    const juce::Point<float> centre (150.0f, 150.0f);
    const float facing = juce::degreesToRadians (yaw);
    const auto transform = juce::AffineTransform::rotation (facing).translated (centre);

    juce::Path view;
    // The shapes are built around the origin with up as zero, so at yaw 0 the field of view and
    // the nose (negative y) point straight up. The transform rotates by the yaw, then moves the
    // shapes to the centre.
    view.addPieSegment (-60.0f, -60.0f, 120.0f, 120.0f, -0.5f, 0.5f, 0.4f);
    g.setColour (juce::Colour (0x305ec5da));
    g.fillPath (view, transform);

    juce::Path nose;
    nose.addTriangle (-6.0f, -22.0f, 6.0f, -22.0f, 0.0f, -32.0f);
    g.setColour (juce::Colour (0xf65ec5da));
    g.fillPath (nose, transform);
}

void Spat::paintHeightMarks (juce::Graphics& g) const
{
    if (processor == nullptr)
        return;

    // Bed channels sit on the ring the arc already shows; only those above it are marked.
    constexpr float kAboveDegrees = 1.0f;
    for (int channel = 0; channel < processor->getActiveInputCount(); ++channel)
    {
        const auto direction = processor->getChannelDirection (channel);
        // The negated test also skips a NaN elevation, since that comparison is false.
        if (! (direction.elevationDegrees > kAboveDegrees) || ! std::isfinite (direction.azimuthDegrees))
            continue;

        const auto centre = markFor (direction.azimuthDegrees, direction.elevationDegrees);
        const auto mark = juce::Rectangle<float> (2.0f * kMarkRadius, 2.0f * kMarkRadius).withCentre (centre);
        g.setColour (juce::Colour (0x5ec5daf6));
        g.fillEllipse (mark);
        g.setColour (juce::Colour (0xf65ec5da));
        g.drawEllipse (mark.reduced (1.0f), 2.0f);
    }
}
