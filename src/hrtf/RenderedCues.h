#pragma once

// What a listener hears from one channel through the renderer, in either mode, and what the
// sphere's measurement of that direction says they should hear: for the precise mode's
// figures (tests/hrtf and tools/hrir/precise_figures). Not on the audio path.
#include "BinauralRenderer.h"
#include "ComplexFft.h"
#include "CueMeasures.h"
#include "SphereSet.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <vector>

namespace vendrasolith::hrtf
{
using EarPair = std::array<std::vector<double>, kNumEars>;
constexpr int kHeard = 1024; // samples of response kept after the latency

/** A unit impulse into `channel` of `configuration`, through a renderer in the given mode,
    at Width `width` and Angle `angleDegrees`: the two ears from the latency on. */
inline EarPair renderedImpulse (bool precise, int configuration, int channel, float angleDegrees, float width)
{
    auto renderer = std::make_unique<BinauralRenderer>();
    renderer->setPanGain (4.0f);
    renderer->setInputConfiguration (configuration);
    renderer->setPrecise (precise);
    renderer->setAngle (angleDegrees / 360.0f);
    renderer->setWidth (width);

    // Settle the ring's gain glides first, in silence.
    const int settle = precise ? 0 : 4 * 8192;
    const int total = settle + BinauralRenderer::kLatency + kHeard;
    std::vector<std::vector<float>> in (kMaxInputChannels, std::vector<float> ((size_t) total, 0.0f));
    in[(size_t) channel][(size_t) settle] = 1.0f;
    std::vector<float> left ((size_t) total), right ((size_t) total);
    for (int offset = 0; offset < total; offset += 512)
    {
        const int n = std::min (512, total - offset);
        std::array<const float*, kMaxInputChannels> at {};
        for (size_t c = 0; c < at.size(); ++c)
            at[c] = in[c].data() + offset;
        float* outs[kNumEars] = { left.data() + offset, right.data() + offset };
        renderer->render (at.data(), outs, kMaxInputChannels, n);
    }
    const auto from = (long) settle + BinauralRenderer::kLatency;
    return { std::vector<double> (left.begin() + from, left.end()), std::vector<double> (right.begin() + from, right.end()) };
}

/** The sphere's measurement m as the two ears' responses: each aligned response delayed by
    its delay less the lead, worked out in double on a long transform. */
inline EarPair measuredResponses (const SphereSet& sphere, int m)
{
    constexpr size_t n = 4096;
    constexpr double pi = 3.14159265358979323846;
    const ComplexFft fft (n);
    EarPair ears;
    for (int ear = 0; ear < kNumEars; ++ear)
    {
        Spectrum x (n, 0.0);
        for (int t = 0; t < sphere.taps(); ++t)
            x[(size_t) t] = sphere.aligned (m, ear)[t];
        fft.transform (x, -1);
        const double shift = (double) sphere.measurement (m).delays[(size_t) ear] - sphere.lead();
        for (size_t k = 0; k < n; ++k)
        {
            const double signedK = k <= n / 2 ? double (k) : double (k) - double (n);
            x[k] *= std::polar (1.0 / double (n), -2.0 * pi * signedK * shift / double (n));
        }
        fft.transform (x, +1);
        for (size_t t = 0; t < (size_t) kHeard; ++t)
            ears[(size_t) ear].push_back (x[t].real());
    }
    return ears;
}

/** The measurement at a horizontal direction (degrees clockwise), or -1 if there is none. */
inline int measurementAt (const SphereSet& sphere, float azimuth, float elevation = 0.0f)
{
    for (int m = 0; m < sphere.size(); ++m)
    {
        const auto d = sphere.measurement (m).direction;
        if (std::fabs (d.elevationDegrees - elevation) < 1e-3f
            && std::fabs (std::remainder (d.azimuthDegrees - azimuth, 360.0f)) < 1e-3f)
            return m;
    }
    return -1;
}

inline double itdMicroseconds (const EarPair& ears, double rate)
{
    return 1e6 * interauralDelaySeconds (ears[0], ears[1], rate);
}

inline double ildDb (const EarPair& ears, double rate) { return interauralLevelDb (ears[0], ears[1], rate); }
} // namespace vendrasolith::hrtf
