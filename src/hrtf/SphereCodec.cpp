/*
 * Writes a processed sphere as the little-endian byte block that SphereSet::decode reads: a
 * header, float32 fields per direction, then every aligned response as int16 with its own scale.
 * The SphereSet overload rebuilds a SphereResponses from the set and uses the same encoder, so
 * both give one layout. tidyDirection rounds a measured direction to a hundredth of a degree.
 */
#include "SphereCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vendrasolith::hrtf
{
namespace
{
// Symmetric limit: −32768 is never written.
constexpr int kLargestSample = 32767;

class Writer
{
public:
    // Least significant byte first, whatever the host's byte order.
    void word (std::uint32_t v)
    {
        for (int b = 0; b < 4; ++b)
            bytes.push_back ((unsigned char) (v >> (8 * b)));
    }
    void real (float v)
    {
        std::uint32_t u;
        std::memcpy (&u, &v, 4);
        word (u);
    }
    void half (std::int16_t v)
    {
        const auto u = (std::uint16_t) v;
        bytes.push_back ((unsigned char) (u & 0xff));
        bytes.push_back ((unsigned char) (u >> 8));
    }

    std::vector<unsigned char> bytes;
};

// Rounds to a hundredth and folds 360 to 0: 359.996 rounds to 360.00 and becomes 0.
double tidy (double degrees)
{
    const double d = std::round (degrees * 100.0) / 100.0;
    return d >= 360.0 ? d - 360.0 : d;
}
} // namespace

SphereResponses::Direction tidyDirection (double azimuth, double elevation) noexcept
{
    return { tidy (azimuth), tidy (elevation) };
}

std::vector<unsigned char> encodeSphere (const SphereResponses& sphere)
{
    const auto& directions = sphere.directions;
    Writer out;
    out.word (0x48505356u); // "VSPH"
    out.word (1u);
    out.real ((float) sphere.sampleRate);
    out.word ((std::uint32_t) sphere.taps);
    out.word ((std::uint32_t) sphere.lead);
    out.word ((std::uint32_t) directions.size());

    // One scale per aligned response, in aligned's order (2d + ear), reused when the samples are
    // written.
    std::vector<double> scales;
    for (size_t d = 0; d < directions.size(); ++d)
    {
        out.real ((float) directions[d].azimuth);
        out.real ((float) directions[d].elevation);
        for (const double delay : sphere.delays[d])
            out.real ((float) delay);
        for (int ear = 0; ear < 2; ++ear)
        {
            const auto& a = sphere.aligned[2 * d + (size_t) ear];
            double peak = 0.0;
            for (const double v : a)
                peak = std::max (peak, std::fabs (v));
            // The largest magnitude maps to ±32767 (peak 0.5 gives a sample of 0.25 as 16384); an
            // all-zero response gets scale 1.
            const auto scale = (float) (peak > 0.0 ? peak / kLargestSample : 1.0);
            scales.push_back (scale);
            out.real (scale);
        }
    }
    for (size_t r = 0; r < sphere.aligned.size(); ++r)
        for (const double v : sphere.aligned[r])
            out.half ((std::int16_t) std::clamp (std::lround (v / (double) scales[r]), -(long) kLargestSample, (long) kLargestSample));
    return std::move (out.bytes);
}
// Copies taps samples per ear for each measurement, so the bytes match those of the sphere the set
// was decoded from.
std::vector<unsigned char> encodeSphere (const SphereSet& set)
{
    SphereResponses sphere;
    sphere.sampleRate = set.sampleRate();
    sphere.taps = set.taps();
    sphere.lead = set.lead();
    for (int m = 0; m < set.size(); ++m)
    {
        const auto& point = set.measurement (m);
        sphere.directions.push_back ({ point.direction.azimuthDegrees, point.direction.elevationDegrees });
        sphere.delays.push_back ({ point.delays[0], point.delays[1] });
        for (int ear = 0; ear < kNumEars; ++ear)
            sphere.aligned.emplace_back (set.aligned (m, ear), set.aligned (m, ear) + set.taps());
    }
    return encodeSphere (sphere);
}
} // namespace vendrasolith::hrtf
