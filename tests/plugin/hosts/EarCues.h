#pragma once

// What a listener notices of an impulse rendered binaurally: which ear hears it first and
// louder, and when. Shared by the host tests of every format.

#include <juce_audio_basics/juce_audio_basics.h>

namespace hosttest
{
constexpr int kConvolverDelay = 768;
constexpr int kReportedLatency = 792;

struct EarCues
{
    int nearOnset = -1;   // samples from the impulse to the first sound at the louder ear
    int lead = 0;         // how much earlier the right ear hears it than the left (ITD, samples)
    double levelDb = 0.0; // right ear over left ear (ILD, broadband energy)
    bool silentBeforeDelay = false;
};

/** The cues of the binaural pair in channels 0 and 1 for an impulse at `impulseAt`. */
EarCues cuesOf (const juce::AudioBuffer<float>& output, int impulseAt, double sampleRate);

/** The loudspeaker direction (degrees, clockwise from ahead) a channel type must be heard from. */
float directionOf (juce::AudioChannelSet::ChannelType type);

/** Checks the cues of a source at a direction: nothing before the convolver's delay (on
    the ring), the direct sound close to the reported latency, and the near ear louder and
    first (both alike for a source ahead or behind). */
void expectHeardFrom (const EarCues& cues, float degrees, bool onTheRing = true);

float largestDifference (const float* a, const float* b, int from, int to);

/** Whether a channel type is a loudspeaker above the listener (the height layouts'). */
bool isHeight (juce::AudioChannelSet::ChannelType type);

/** Its elevation in degrees: 45 for the heights, 0 for the bed. */
float elevationOf (juce::AudioChannelSet::ChannelType type);

/** Checks that the binaural pair of an impulse at `impulseAt` is a source heard from a
    direction as the measured sphere gives it (the renderer's precise mode alone, at any
    level), and that a source at the same azimuth in the horizontal plane would not be:
    for a height, the elevation's spectral cue is there. */
void expectHeardFromOnTheSphere (const juce::AudioBuffer<float>& output, int impulseAt, float azimuth, float elevation);
/** A looser check where the impulse falls elsewhere in the renderer's hops than in the
    reference (a host of its own timing): the sound is nearer the sphere's at its elevation
    than at the same azimuth in the horizontal plane. */
void expectNearerItsElevationThanThePlane (const juce::AudioBuffer<float>& output, int impulseAt, float azimuth, float elevation);
/** The first of those checks alone, for a sound that must not pass it. */
bool isHeardFromOnTheSphere (const juce::AudioBuffer<float>& output, int impulseAt, float azimuth, float elevation);
} // namespace hosttest
