#include "SphereSet.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <stdexcept>

// Generated at build time from the asset file.
extern const unsigned char vendrasolithSphereBytes[];
extern const unsigned int vendrasolithSphereBytesCount;

namespace vendrasolith
{
namespace
{
float wrapDegrees (float degrees) noexcept
{
    float a = std::fmod (degrees, 360.0f);
    if (a < 0.0f)
        a += 360.0f;
    return a >= 360.0f ? 0.0f : a;
}

/** Little-endian fields of the asset, read the same on any host. */
class AssetReader
{
public:
    AssetReader (const unsigned char* bytes, unsigned count) : data (bytes), size (count) {}

    std::uint32_t word()
    {
        need (4);
        const auto* b = data + position;
        position += 4;
        return (std::uint32_t) b[0] | ((std::uint32_t) b[1] << 8) | ((std::uint32_t) b[2] << 16) | ((std::uint32_t) b[3] << 24);
    }
    float real()
    {
        const std::uint32_t bits = word();
        float value;
        std::memcpy (&value, &bits, sizeof (value));
        return value;
    }
    std::int16_t half()
    {
        need (2);
        const auto* b = data + position;
        position += 2;
        return (std::int16_t) (std::uint16_t) ((unsigned) b[0] | ((unsigned) b[1] << 8));
    }

private:
    void need (unsigned n) const
    {
        if (position + n > size)
            throw std::invalid_argument ("the embedded sphere is truncated");
    }
    const unsigned char* data;
    unsigned size;
    unsigned position = 0;
};

/** The embedded asset: "VSPH", version 1, rate, taps, lead, count; per measurement its
    azimuth, elevation, the two ears' delays and sample scales; then per measurement the
    left and right aligned responses as 16-bit samples, times their scales. */
SphereSet decodeEmbedded()
{
    AssetReader in (vendrasolithSphereBytes, vendrasolithSphereBytesCount);
    if (in.word() != 0x48505356u || in.word() != 1u) // "VSPH"
        throw std::invalid_argument ("the embedded sphere is not in the expected format");
    const double rate = in.real();
    const int taps = (int) in.word();
    const int lead = (int) in.word();
    const int count = (int) in.word();
    if (taps <= 0 || taps > 65536 || count <= 0 || count > 100000)
        throw std::invalid_argument ("the embedded sphere has impossible sizes");

    std::vector<SphereSet::Measurement> measurements ((size_t) count);
    std::vector<std::array<float, kNumEars>> scales ((size_t) count);
    for (int m = 0; m < count; ++m)
    {
        auto& point = measurements[(size_t) m];
        point.direction.azimuthDegrees = in.real();
        point.direction.elevationDegrees = in.real();
        for (auto& delay : point.delays)
            delay = in.real();
        for (auto& scale : scales[(size_t) m])
            scale = in.real();
    }
    std::vector<float> aligned ((size_t) count * kNumEars * (size_t) taps);
    size_t i = 0;
    for (int m = 0; m < count; ++m)
        for (int ear = 0; ear < kNumEars; ++ear)
            for (int t = 0; t < taps; ++t)
                aligned[i++] = (float) in.half() * scales[(size_t) m][(size_t) ear];
    return SphereSet (rate, taps, lead, std::move (measurements), std::move (aligned));
}
} // namespace

SphereSet::SphereSet (double sampleRate, int taps, int lead, std::vector<Measurement> measurements, std::vector<float> alignedSamples)
    : rate (sampleRate), numTaps (taps), leadTaps (lead)
{
    if (! (sampleRate > 0.0) || taps <= 0 || lead < 0 || lead >= taps || measurements.empty()
        || alignedSamples.size() != measurements.size() * kNumEars * (size_t) taps)
        throw std::invalid_argument ("a sphere needs measurements and their responses");

    for (auto& m : measurements)
    {
        if (! std::isfinite (m.direction.azimuthDegrees) || ! std::isfinite (m.direction.elevationDegrees)
            || ! std::isfinite (m.delays[0]) || ! std::isfinite (m.delays[1]))
            throw std::invalid_argument ("a sphere's directions and delays must be finite");
        m.direction.azimuthDegrees = wrapDegrees (m.direction.azimuthDegrees);
        m.direction.elevationDegrees = std::round (m.direction.elevationDegrees * 1000.0f) / 1000.0f;
    }

    // Ring by ring, from the lowest, each by ascending azimuth.
    std::vector<size_t> order (measurements.size());
    std::iota (order.begin(), order.end(), size_t (0));
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b)
    {
        const auto& da = measurements[a].direction;
        const auto& db = measurements[b].direction;
        return da.elevationDegrees != db.elevationDegrees ? da.elevationDegrees < db.elevationDegrees
                                                         : da.azimuthDegrees < db.azimuthDegrees;
    });

    const size_t block = kNumEars * (size_t) taps;
    points.reserve (order.size());
    samples.resize (alignedSamples.size());
    for (size_t i = 0; i < order.size(); ++i)
    {
        points.push_back (measurements[order[i]]);
        std::copy_n (alignedSamples.begin() + (long) (order[i] * block), block, samples.begin() + (long) (i * block));
    }

    for (int i = 0; i < (int) points.size(); ++i)
    {
        const float elevation = points[(size_t) i].direction.elevationDegrees;
        if (rings.empty() || rings.back().elevation != elevation)
            rings.push_back ({ elevation, i, 0 });
        ++rings.back().count;
    }
}

const SphereSet& SphereSet::embedded()
{
    static const SphereSet set = decodeEmbedded();
    return set;
}

int SphereSet::longestSpan() const noexcept
{
    float latest = 0.0f;
    for (const auto& m : points)
        latest = std::max ({ latest, m.delays[0], m.delays[1] });
    return (int) std::ceil (latest) - leadTaps + numTaps;
}

void SphereSet::addRing (Neighbours& n, const Ring& ring, float azimuth, float weight) const noexcept
{
    if (weight <= 0.0f)
        return;
    if (ring.count == 1)
    {
        n.measurement[(size_t) n.count] = ring.first;
        n.weight[(size_t) n.count++] = weight;
        return;
    }

    // The first measurement past the azimuth, and the one before it, round the ring.
    int above = 0;
    while (above < ring.count && points[(size_t) (ring.first + above)].direction.azimuthDegrees <= azimuth)
        ++above;
    const int below = (above + ring.count - 1) % ring.count;
    above %= ring.count;

    const float from = points[(size_t) (ring.first + below)].direction.azimuthDegrees;
    const float to = points[(size_t) (ring.first + above)].direction.azimuthDegrees;
    const float span = wrapDegrees (to - from);
    const float fraction = span > 0.0f ? std::clamp (wrapDegrees (azimuth - from) / span, 0.0f, 1.0f) : 0.0f;

    if (fraction < 1.0f)
    {
        n.measurement[(size_t) n.count] = ring.first + below;
        n.weight[(size_t) n.count++] = weight * (1.0f - fraction);
    }
    if (fraction > 0.0f)
    {
        n.measurement[(size_t) n.count] = ring.first + above;
        n.weight[(size_t) n.count++] = weight * fraction;
    }
}

SphereSet::Neighbours SphereSet::neighboursOf (ChannelDirection direction) const noexcept
{
    Neighbours n;
    const float azimuth = std::isfinite (direction.azimuthDegrees) ? wrapDegrees (direction.azimuthDegrees) : 0.0f;
    const float elevation = std::isfinite (direction.elevationDegrees) ? direction.elevationDegrees : 0.0f;

    if (elevation <= rings.front().elevation)
    {
        addRing (n, rings.front(), azimuth, 1.0f);
        return n;
    }
    if (elevation >= rings.back().elevation)
    {
        addRing (n, rings.back(), azimuth, 1.0f);
        return n;
    }

    size_t upper = 1;
    while (rings[upper].elevation <= elevation)
        ++upper;
    const auto& low = rings[upper - 1];
    const auto& high = rings[upper];
    const float t = (elevation - low.elevation) / (high.elevation - low.elevation);
    addRing (n, low, azimuth, 1.0f - t);
    addRing (n, high, azimuth, t);
    return n;
}
} // namespace vendrasolith
