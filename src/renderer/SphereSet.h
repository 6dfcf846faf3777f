#pragma once

#include "ChannelDirection.h"
#include "RenderLimits.h"

#include <array>
#include <vector>

namespace vendrasolith
{
/** Head-related responses measured all round the listener, on rings of equal elevation,
    each ear's response split into a delay and a response aligned on it: the aligned
    responses of neighbouring directions look alike, so a weighted sum of them has no comb,
    and the delays, summed with the same weights, move the interaural time difference
    smoothly between measurements. An ear's response is its aligned response delayed by
    delay − lead samples.

    The embedded set is the MIT KEMAR sphere (assets/hrir/sphere_kemar.bin), processed like
    the ring's table. Immutable once made; making one allocates. */
class SphereSet
{
public:
    struct Measurement
    {
        ChannelDirection direction;
        std::array<float, kNumEars> delays {}; // samples, of each ear's alignment point
    };

    /** At most this many measurements take part in one direction's responses. */
    static constexpr int kMaxNeighbours = 4;

    struct Neighbours
    {
        std::array<int, kMaxNeighbours> measurement {};
        std::array<float, kMaxNeighbours> weight {};
        int count = 0;
    };

    /** `aligned` holds, per measurement, the left then the right ear's `taps` samples.
        Measurements may come in any order; they are grouped into rings by elevation and
        sorted by azimuth. Throws std::invalid_argument for sizes that do not fit. */
    SphereSet (double sampleRate, int taps, int lead, std::vector<Measurement> measurements, std::vector<float> aligned);

    /** A set in the compact form the embedded asset has (see hrtf::encodeSphere), such as a
        listener's own kept with a project. Checks everything before it allocates, so damaged
        or hostile bytes are refused (std::invalid_argument) rather than believed: sizes that
        do not add up, a rate outside 8…384 kHz, directions, delays or scales that are not
        finite or out of range. */
    static SphereSet decode (const unsigned char* bytes, size_t count);

    /** The embedded set, decoded on first use (thread-safe). */
    static const SphereSet& embedded();

    double sampleRate() const noexcept { return rate; }
    int taps() const noexcept { return numTaps; }
    int lead() const noexcept { return leadTaps; }
    int size() const noexcept { return (int) points.size(); }
    const Measurement& measurement (int m) const noexcept { return points[(size_t) m]; }
    const float* aligned (int m, int ear) const noexcept { return samples.data() + ((size_t) m * kNumEars + (size_t) ear) * (size_t) numTaps; }

    /** The measurements a direction is made of and their weights (summing to 1): bilinear
        over the two rings of elevation either side and, on each, the two measurements
        either side in azimuth. Below the lowest ring its responses are used as they are;
        a ring of one measurement (the pole) is that measurement everywhere. No allocation. */
    Neighbours neighboursOf (ChannelDirection direction) const noexcept;

    /** The longest span, in samples, from tap 0 of a response to the end of its aligned
        part: what the convolver's transform must hold. */
    int longestSpan() const noexcept;

private:
    struct Ring
    {
        float elevation;
        int first, count; // measurements first…first + count − 1, by ascending azimuth
    };

    void addRing (Neighbours& n, const Ring& ring, float azimuth, float weight) const noexcept;

    double rate;
    int numTaps, leadTaps;
    std::vector<Measurement> points;
    std::vector<float> samples;
    std::vector<Ring> rings;
};
} // namespace vendrasolith
