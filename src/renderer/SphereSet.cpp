/*
 * Decodes a measured sphere of responses from a little-endian byte asset, checking every field
 * before allocating, then keeps the measurements sorted into rings of equal elevation, each in
 * ascending azimuth, with their responses reordered alongside. neighboursOf picks the two rings
 * around an elevation, and addRing splits each ring's weight between the measurements either side
 * of the azimuth, so a direction gets up to four weighted neighbours. The embedded sphere is
 * decoded once, on first use.
 */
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
// Maps a finite angle into [0, 360). The last test matters: a tiny negative remainder such as
// -1e-8 plus 360 rounds to exactly 360.0f, which would otherwise sort after every other azimuth.
float wrapDegrees (float degrees) noexcept
{
    float a = std::fmod (degrees, 360.0f);
    if (a < 0.0f)
        a += 360.0f;
    return a >= 360.0f ? 0.0f : a;
}

/** Little-endian fields, read the same on any host. */
class AssetReader
{
public:
    AssetReader (const unsigned char* bytes, size_t count) : data (bytes), size (count) {}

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
        // Going through uint16 keeps two's complement: bytes 0xFF 0xFF give -1.
        return (std::int16_t) (std::uint16_t) ((unsigned) b[0] | ((unsigned) b[1] << 8));
    }
    size_t remaining() const noexcept { return size - position; }

private:
    void need (size_t n) const
    {
        // Compared as n against what is left, not position + n against size, so the sum cannot
        // wrap; position never passes size because every read checks first.
        if (n > size - position)
            throw std::invalid_argument ("the sphere's data is truncated");
    }
    const unsigned char* data;
    size_t size;
    size_t position = 0;
};

void check (bool condition, const char* what)
{
    if (! condition)
        throw std::invalid_argument (what);
}
} // namespace

SphereSet SphereSet::decode (const unsigned char* bytes, size_t count)
{
    AssetReader in (bytes, count);
    check (in.word() == 0x48505356u && in.word() == 1u, "not a sphere in the expected format"); // "VSPH"
    const double rate = in.real();
    const auto taps = in.word(), lead = in.word(), measurements = in.word();
    check (rate >= 8000.0 && rate <= 384000.0, "a sphere's sample rate must lie within 8 and 384 kHz");
    // These bounds keep the size arithmetic below small, whatever the header claims.
    check (taps > 0 && taps <= 4096 && lead < taps && measurements > 0 && measurements <= 100000,
           "a sphere's sizes are impossible");

    // Every byte accounted for before anything is allocated.
    constexpr size_t kHeaderFloats = 6;
    // Per measurement: six 4-byte floats (azimuth, elevation, two delays, two scales), then each
    // ear's taps as 16-bit samples. With 512 taps that is 24 + 2 × 512 × 2 = 2072 bytes.
    const size_t expected = (size_t) measurements * (kHeaderFloats * 4 + kNumEars * (size_t) taps * 2);
    check (in.remaining() == expected, "a sphere's data does not match its sizes");

    std::vector<Measurement> points ((size_t) measurements);
    std::vector<std::array<float, kNumEars>> scales ((size_t) measurements);
    for (size_t m = 0; m < measurements; ++m)
    {
        auto& point = points[m];
        point.direction.azimuthDegrees = in.real();
        point.direction.elevationDegrees = in.real();
        check (std::abs (point.direction.azimuthDegrees) <= 720.0f && std::abs (point.direction.elevationDegrees) <= 90.0f,
               "a sphere's directions are out of range");
        for (auto& delay : point.delays)
        {
            delay = in.real();
            check (delay >= 0.0f && delay <= 4096.0f, "a sphere's delays are out of range");
        }
        for (auto& scale : scales[m])
        {
            scale = in.real();
            check (std::isfinite (scale) && scale >= 0.0f && scale < 1.0f, "a sphere's scales are out of range");
        }
    }
    std::vector<float> aligned ((size_t) measurements * kNumEars * taps);
    size_t i = 0;
    for (size_t m = 0; m < measurements; ++m)
        for (int ear = 0; ear < kNumEars; ++ear)
            for (std::uint32_t t = 0; t < taps; ++t)
                aligned[i++] = (float) in.half() * scales[m][(size_t) ear];
    return SphereSet (rate, (int) taps, (int) lead, std::move (points), std::move (aligned));
}

namespace
{
SphereSet decodeEmbedded()
{
    return SphereSet::decode (vendrasolithSphereBytes, vendrasolithSphereBytesCount);
}
} // namespace

SphereSet::SphereSet (double sampleRate, int taps, int lead, std::vector<Measurement> measurements, std::vector<float> alignedSamples)
    : rate (sampleRate), numTaps (taps), leadTaps (lead)
{
    // Every sphere, decoded or built directly, must hold a lead shorter than its taps and exactly
    // one block of both ears' taps per measurement.
    if (! (sampleRate > 0.0) || taps <= 0 || lead < 0 || lead >= taps || measurements.empty()
        || alignedSamples.size() != measurements.size() * kNumEars * (size_t) taps)
        throw std::invalid_argument ("a sphere needs measurements and their responses");

    for (auto& m : measurements)
    {
        if (! std::isfinite (m.direction.azimuthDegrees) || ! std::isfinite (m.direction.elevationDegrees)
            || ! std::isfinite (m.delays[0]) || ! std::isfinite (m.delays[1]))
            throw std::invalid_argument ("a sphere's directions and delays must be finite");
        m.direction.azimuthDegrees = wrapDegrees (m.direction.azimuthDegrees);
        // Rounding to a thousandth of a degree lets measurements meant for one ring, such as
        // 29.9999 and 30.0001, compare equal (both 30.000) and fall into the same ring.
        m.direction.elevationDegrees = std::round (m.direction.elevationDegrees * 1000.0f) / 1000.0f;
    }

    // Ring by ring, from the lowest, each by ascending azimuth.
    std::vector<size_t> order (measurements.size());
    std::iota (order.begin(), order.end(), size_t (0));
    // Stable, so directions that compare equal keep their input order.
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
        // Each measurement's block of both ears' taps moves with it, so point i's responses start
        // at i × block.
        std::copy_n (alignedSamples.begin() + (long) (order[i] * block), block, samples.begin() + (long) (i * block));
    }

    // Sorted points of equal elevation are consecutive; each ring records its first index and its
    // count.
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
    // Latest delay rounded up, less the lead, plus the taps: delays up to 40.3 with lead 16 and
    // 256 taps give 41 - 16 + 256 = 281.
    return (int) std::ceil (latest) - leadTaps + numTaps;
}

void SphereSet::addRing (Neighbours& n, const Ring& ring, float azimuth, float weight) const noexcept
{
    // A zero weight happens when the direction lies exactly on the other ring; skipping it keeps
    // the neighbour count down.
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
    // If no azimuth lies past the target, above wraps to 0 and below is the last point,
    // interpolating across 360: on a ring at 0, 90, 180, 270, azimuth 300 gives from 270, to 0,
    // span 90, fraction 30 / 90 = 0.333.
    const int below = (above + ring.count - 1) % ring.count;
    above %= ring.count;

    const float from = points[(size_t) (ring.first + below)].direction.azimuthDegrees;
    const float to = points[(size_t) (ring.first + above)].direction.azimuthDegrees;
    const float span = wrapDegrees (to - from);
    // A zero span (two points at one azimuth) gives every weight to below.
    const float fraction = span > 0.0f ? std::clamp (wrapDegrees (azimuth - from) / span, 0.0f, 1.0f) : 0.0f;

    // A fraction of exactly 0 or 1 adds a single neighbour rather than one with zero weight.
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
    // Non-finite angles are heard as 0.
    const float azimuth = std::isfinite (direction.azimuthDegrees) ? wrapDegrees (direction.azimuthDegrees) : 0.0f;
    const float elevation = std::isfinite (direction.elevationDegrees) ? direction.elevationDegrees : 0.0f;

    // Elevations beyond the measured range take the nearest ring alone.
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

    // Starting at 1 cannot overrun: here the elevation lies strictly below the last ring, so the
    // scan stops at or before it, and t falls in [0, 1).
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
