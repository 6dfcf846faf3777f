#include "SphereFilters.h"

#include "ConvolutionFilters.h"
#include "VectorClones.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <stdexcept>
#include <vector>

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

    // The responses' delays are fractions of a sample: turned by them, whatever the
    // responses hold next to half the rate would ring for hundreds of samples either side
    // (a delay can only be fractional for what lies below half the rate). So the last
    // stretch before half the rate fades out, from 0.43 of the rate (19 kHz at 44.1 kHz).
    const int bins = numBins();
    const int fadeFrom = (int) std::floor (0.86 * (bins - 1));
    std::vector<float> fade ((size_t) bins, 1.0f);
    for (int k = fadeFrom; k < bins; ++k)
        fade[(size_t) k] = (float) (0.5 + 0.5 * std::cos (kPi * (k - fadeFrom) / (double) (bins - 1 - fadeFrom)));

    RealFft fft (backend, size);
    AlignedBuffer<float> padded ((size_t) size);
    for (int m = 0; m < set.size(); ++m)
        for (int ear = 0; ear < kNumEars; ++ear)
        {
            std::copy_n (set.aligned (m, ear), set.taps(), padded.data());
            Complex* s = spectra.data() + ((size_t) m * kNumEars + (size_t) ear) * stride;
            fft.forward (padded.data(), s);
            for (int k = fadeFrom; k < bins; ++k)
                s[k] = { s[k].re * fade[(size_t) k], s[k].im * fade[(size_t) k] };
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

namespace
{
/** Per bin, the weighted sums of the neighbours' spectra and of their powers. */
VENDRASOLITH_VECTOR_CLONES
void sumNeighbours (const Complex* const* from, const float* weights, int count, Complex* __restrict sum,
                    float* __restrict power, int bins) noexcept
{
    for (int j = 0; j < count; ++j)
    {
        const Complex* __restrict a = from[j];
        const float w = weights[j];
        if (j == 0)
        {
            for (int k = 0; k < bins; ++k)
            {
                sum[k] = { w * a[k].re, w * a[k].im };
                power[k] = w * (a[k].re * a[k].re + a[k].im * a[k].im);
            }
        }
        else
        {
            for (int k = 0; k < bins; ++k)
            {
                sum[k].re += w * a[k].re;
                sum[k].im += w * a[k].im;
                power[k] += w * (a[k].re * a[k].re + a[k].im * a[k].im);
            }
        }
    }
}

/** Turns the power into the factor that gives the summed spectrum that power. */
VENDRASOLITH_VECTOR_CLONES
void levelFactors (const Complex* __restrict sum, float* __restrict power, int bins) noexcept
{
    constexpr float tiny = 1.0e-20f;
    for (int k = 0; k < bins; ++k)
    {
        const float summed = sum[k].re * sum[k].re + sum[k].im * sum[k].im;
        power[k] = summed > tiny ? std::sqrt (power[k] / summed) : 1.0f;
    }
}
} // namespace

void SphereFilters::addImage (ChannelDirection direction, float gain, Complex* const* ears, bool overwrite) const noexcept
{
    const auto n = set.neighboursOf (direction);
    const int bins = numBins();
    // A delay that would carry the response past the transform's end is held at the latest
    // one it holds whole (the measurements never need it).
    const double latest = (double) (size - kConvolutionHop + 1 - set.taps());

    alignas (RealFft::kAlignment) std::array<Complex, RealFft::kLargestSize / 2 + 1> sum;
    alignas (RealFft::kAlignment) std::array<float, RealFft::kLargestSize / 2 + 1> factor;

    for (int ear = 0; ear < kNumEars; ++ear)
    {
        double delay = 0.0;
        std::array<const Complex*, SphereSet::kMaxNeighbours> from {};
        std::array<float, SphereSet::kMaxNeighbours> w {};
        for (int j = 0; j < n.count; ++j)
        {
            delay += (double) n.weight[(size_t) j] * set.measurement (n.measurement[(size_t) j]).delays[(size_t) ear];
            from[(size_t) j] = spectrum (n.measurement[(size_t) j], ear);
            w[(size_t) j] = n.weight[(size_t) j];
        }
        const double shift = std::clamp (delay - set.lead(), 0.0, latest);

        // Aligned, the neighbours' spectra add without a comb in the lower bands; higher up,
        // where their fine structure differs, the sum could still cancel, so each bin keeps
        // the sum's phase at the neighbours' weighted power.
        sumNeighbours (from.data(), w.data(), n.count, sum.data(), factor.data(), bins);
        levelFactors (sum.data(), factor.data(), bins);

        // Then delayed, by a phase that turns bin by bin.
        const double angle = -2.0 * kPi * shift / (double) size;
        const double stepRe = std::cos (angle), stepIm = std::sin (angle);
        double turnRe = gain, turnIm = 0.0;
        Complex* out = ears[ear];
        for (int k = 0; k < bins; ++k)
        {
            const double re = (double) (sum[(size_t) k].re * factor[(size_t) k]);
            const double im = (double) (sum[(size_t) k].im * factor[(size_t) k]);
            const auto yRe = (float) (re * turnRe - im * turnIm);
            const auto yIm = (float) (re * turnIm + im * turnRe);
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
