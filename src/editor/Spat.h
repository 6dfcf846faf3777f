#pragma once

#include "Pad.h"

/** The circular display: an arc on the ring around the listener shows the image that
    Angle and Width give; clicking or dragging sets both at once (direction from the
    centre gives Angle, distance from it gives Width). Straight up is straight ahead.
    Channels above the listener (the height layouts') show as small rings where they are
    heard, seen from above: inside the ring, nearer the centre the higher they are.
    While head tracking listens, a nose and a field of view around the listener turn with
    the head's yaw. */
class Spat : public Pad
{
public:
    explicit Spat (VantorAudioProcessor* processor);
    ~Spat() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    /** Moves the point to the mouse and writes Angle and Width. */
    void updateFromMouse (const juce::MouseEvent&);

    /** The point (posX, posY) standing for an Angle and a Width. */
    static juce::Point<float> pointFor (float angle, float width) noexcept;

    /** Where a channel heard from a direction is marked, in display pixels: on the ring's
        middle for the horizontal plane, drawn in towards the centre by the cosine of its
        elevation, as seen from above. */
    static juce::Point<float> markFor (float azimuthDegrees, float elevationDegrees) noexcept;

    /** The head's turn the display shows while head tracking listens, in degrees clockwise;
        NaN while it does not. */
    static float shownHeadYaw (const VantorAudioProcessor& processor) noexcept;

    static constexpr float kRingRadius = 124.8f; // between the arc's inner and outer edges
    static constexpr float kMarkRadius = 6.0f;

private:
    void paintHeightMarks (juce::Graphics&) const;
    void paintHeadTurn (juce::Graphics&) const;

    // Rebuilt at every paint; kept as a member so its storage is reused.
    juce::Path arcPath;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Spat)
};
