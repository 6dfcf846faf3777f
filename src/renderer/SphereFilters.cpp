#include "SphereFilters.h"

#include "ConvolutionFilters.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>

namespace vendrasolith
{
namespace
{
constexpr size_t kBinsPerAlignment = RealFft::kAlignment / sizeof (Complex);
constexpr double kPi = 3.14159265358979323846;

/** Two images closer than this (degrees, or a weight this small) are heard as one. */
constexpr float kSameDirection = 1.0e-3f;

float wrapped (float degrees) noexcept
{
    float a = std::fmod (degrees, 360.0f);
    return a < 0.0f ? a + 360.0f : a;
}

bool sameDirection (ChannelDirection a, ChannelDirection b) noexcept
{
    float d = std::fabs (wrapped (a.azimuthDegrees) - wrapped (b.azimuthDegrees));
    d = std::min (d, 360.0f - d);
    return d < kSameDirection && std::fabs (a.elevationDegrees - b.elevationDegrees) < kSameDirection;
}
} // namespace

SphereFilters::SphereFilters (const SphereSet& sphereSet, FftBackend backend)
    : set (sphereSet),
      rate (sphereSet.sampleRate()),
      size (ConvolutionFilters::transformSizeFor (sphereSet.longestSpan())),
      stride (((size_t) (size / 2 + 1) + kBinsPerAlignment - 1) / kBinsPerAlignment * kBinsPerAlignment),
      spectra ((size_t) sphereSet.size() * kNumEars * stride)
{
    if (kConvolutionHop + set.longestSpan() - 1 > size)
        throw std::invalid_argument ("the sphere's responses are too long for the convolver");

    RealFft fft (backend, size);
    AlignedBuffer<float> padded ((size_t) size);
    for (int m = 0; m < set.size(); ++m)
        for (int ear = 0; ear < kNumEars; ++ear)
        {
            std::copy_n (set.aligned (m, ear), set.taps(), padded.data());
            fft.forward (padded.data(), spectra.data() + ((size_t) m * kNumEars + (size_t) ear) * stride);
        }
}

std::shared_ptr<const SphereFilters> SphereFilters::embedded (FftBackend backend)
{
    static std::mutex lock;
    static std::shared_ptr<const SphereFilters> made[2];
    const std::lock_guard<std::mutex> hold (lock);
    auto& filters = made[backend == FftBackend::fftw ? 0 : 1];
    if (filters == nullptr)
        filters = std::make_shared<const SphereFilters> (SphereSet::embedded(), backend);
    return filters;
}

void SphereFilters::makeFilters (const SourceImages& source, Complex* left, Complex* right) const noexcept
{
    Complex* ears[kNumEars] = { left, right };
    const float alternate = std::isfinite (source.alternateWeight) ? source.alternateWeight : 0.0f;
    const float gain = std::isfinite (source.gain) ? source.gain : 0.0f;

    if (alternate < kSameDirection || sameDirection (source.direct, source.alternate))
    {
        addImage (source.direct, gain * (1.0f + (alternate < kSameDirection ? 0.0f : alternate)), ears, true);
        return;
    }
    addImage (source.direct, gain, ears, true);
    addImage (source.alternate, gain * alternate, ears, false);
}

void SphereFilters::addImage (ChannelDirection direction, float gain, Complex* const* ears, bool overwrite) const noexcept
{
    const auto n = set.neighboursOf (direction);
    const int bins = numBins();
    // A delay that would carry the response past the transform's end is held at the latest
    // one it holds whole (the measurements never need it).
    const double latest = (double) (size - kConvolutionHop + 1 - set.taps());

    for (int ear = 0; ear < kNumEars; ++ear)
    {
        double delay = 0.0;
        for (int j = 0; j < n.count; ++j)
            delay += (double) n.weight[(size_t) j] * set.measurement (n.measurement[(size_t) j]).delays[(size_t) ear];
        const double shift = std::clamp (delay - set.lead(), 0.0, latest);

        std::array<const Complex*, SphereSet::kMaxNeighbours> from {};
        std::array<float, SphereSet::kMaxNeighbours> w {};
        for (int j = 0; j < n.count; ++j)
        {
            from[(size_t) j] = spectrum (n.measurement[(size_t) j], ear);
            w[(size_t) j] = n.weight[(size_t) j];
        }

        // The aligned responses' weighted sum, delayed by a phase that turns bin by bin.
        const double angle = -2.0 * kPi * shift / (double) size;
        const double stepRe = std::cos (angle), stepIm = std::sin (angle);
        double turnRe = gain, turnIm = 0.0;
        Complex* out = ears[ear];
        for (int k = 0; k < bins; ++k)
        {
            float re = 0.0f, im = 0.0f;
            for (int j = 0; j < n.count; ++j)
            {
                re += w[(size_t) j] * from[(size_t) j][k].re;
                im += w[(size_t) j] * from[(size_t) j][k].im;
            }
            const float yRe = (float) (re * turnRe - im * turnIm);
            const float yIm = (float) (re * turnIm + im * turnRe);
            if (overwrite)
                out[k] = { yRe, yIm };
            else
                out[k] = { out[k].re + yRe, out[k].im + yIm };
            const double nextRe = turnRe * stepRe - turnIm * stepIm;
            turnIm = turnRe * stepIm + turnIm * stepRe;
            turnRe = nextRe;
        }
    }
}
} // namespace vendrasolith
