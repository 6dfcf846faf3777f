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
constexpr size_t kBinsPerAlignment = RealFft::kAlignment / sizeof (float);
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
      spectra ((size_t) sphereSet.size() * kNumEars * 2 * stride)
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
    AlignedBuffer<Complex> transformed ((size_t) bins);
    for (int m = 0; m < set.size(); ++m)
        for (int ear = 0; ear < kNumEars; ++ear)
        {
            std::copy_n (set.aligned (m, ear), set.taps(), padded.data());
            fft.forward (padded.data(), transformed.data());
            float* re = spectra.data() + ((size_t) m * kNumEars + (size_t) ear) * 2 * stride;
            for (int k = 0; k < bins; ++k)
            {
                const float f = k >= fadeFrom ? fade[(size_t) k] : 1.0f;
                re[k] = transformed[(size_t) k].re * f;
                re[stride + (size_t) k] = transformed[(size_t) k].im * f;
            }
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
constexpr int kLanes = SphereFilters::kBinGroup;
constexpr int kMostBins = SphereFilters::kLongestFilter;

struct ImageScratch
{
    alignas (RealFft::kAlignment) float turnRe[kMostBins];
    alignas (RealFft::kAlignment) float turnIm[kMostBins];
    alignas (RealFft::kAlignment) float re[kMostBins];
    alignas (RealFft::kAlignment) float im[kMostBins];
    // Between rings of elevation: the neighbours' weighted power and their sum's, bin by bin,
    // then the totals from each bin up.
    alignas (RealFft::kAlignment) float power[kMostBins + 1];
    alignas (RealFft::kAlignment) float summed[kMostBins + 1];
};

/** Between rings of elevation (three or four neighbours) the level correction is taken over
    the bins within a tenth of their frequency either side (a fifth of an octave in all, never
    fewer than two bins each side). Bin by bin it jumps wherever the neighbours' sum all but
    cancels, and a correction that jumps spreads in time: for the height loudspeakers it rang
    38 dB below the peak before the direct sound; smoothed, 51 dB below, with every band still
    within a decibel of the measurements. Two neighbours on one ring differ far less: there
    the bin's own correction stays, at no cost to a source moving in the plane. */
constexpr int kCorrectionShare = 10;

/** The delay's phase, bin by bin, for whole groups of eight bins: eight bins worked out (in
    double, from one turn), the next 24 each eight bins on from one of them, and every later
    one 32 bins on, so four chains of vectors run side by side. */
VENDRASOLITH_VECTOR_CLONES
void delayTurns (double shift, int size, int groups, ImageScratch& s) noexcept
{
    constexpr double pi = 3.14159265358979323846;
    constexpr int kChains = 4 * kLanes;
    const double angle = -2.0 * pi * shift / (double) size;
    const double oneRe = std::cos (angle), oneIm = std::sin (angle);
    double re = 1.0, im = 0.0;
    for (int l = 0; l < kLanes; ++l)
    {
        s.turnRe[l] = (float) re;
        s.turnIm[l] = (float) im;
        const double nextRe = re * oneRe - im * oneIm;
        im = re * oneIm + im * oneRe;
        re = nextRe;
    }
    const auto stepRe = (float) re, stepIm = (float) im;
    for (int k = kLanes; k < std::min (kChains, groups); ++k)
    {
        s.turnRe[k] = s.turnRe[k - kLanes] * stepRe - s.turnIm[k - kLanes] * stepIm;
        s.turnIm[k] = s.turnRe[k - kLanes] * stepIm + s.turnIm[k - kLanes] * stepRe;
    }
    // Four steps of eight bins, from double.
    double farRe = 1.0, farIm = 0.0;
    for (int i = 0; i < 4; ++i)
    {
        const double nextRe = farRe * re - farIm * im;
        farIm = farRe * im + farIm * re;
        farRe = nextRe;
    }
    const auto chainRe = (float) farRe, chainIm = (float) farIm;
    for (int k = kChains; k < groups; ++k)
    {
        s.turnRe[k] = s.turnRe[k - kChains] * chainRe - s.turnIm[k - kChains] * chainIm;
        s.turnIm[k] = s.turnRe[k - kChains] * chainIm + s.turnIm[k - kChains] * chainRe;
    }
}

/** One image of one ear from K neighbours, bin by bin, into s.re and s.im: the weighted sum
    of their aligned spectra (each given as its real parts, then its imaginary parts),
    brought to their weighted power, delayed by s.turn, times gain. One pass that runs as
    vectors for one or two neighbours; between rings, the power is smoothed first. */
template <int K, bool direct>
VENDRASOLITH_VECTOR_CLONES
void imageBins (const float* const* from, size_t imagOffset, const float* weights, float gain, int groups,
                ImageScratch& s, Complex* __restrict out) noexcept
{
    constexpr float tiny = 1.0e-20f;
    const float* __restrict aRe[K];
    const float* __restrict aIm[K];
    float w[K];
    for (int j = 0; j < K; ++j)
    {
        aRe[j] = from[j];
        aIm[j] = from[j] + imagOffset;
        w[j] = weights[j];
    }
    float* __restrict outRe = s.re;
    float* __restrict outIm = s.im;
    const float* __restrict turnRe = s.turnRe;
    const float* __restrict turnIm = s.turnIm;
    const auto write = [&] (int k, float level, float re, float im)
    {
        const float yRe = level * (re * turnRe[k] - im * turnIm[k]);
        const float yIm = level * (re * turnIm[k] + im * turnRe[k]);
        if (direct)
        {
            out[k].re = yRe;
            out[k].im = yIm;
        }
        else
        {
            outRe[k] = yRe;
            outIm[k] = yIm;
        }
    };

    if constexpr (K <= 2)
    {
        for (int k = 0; k < groups; ++k)
        {
            float re = 0.0f, im = 0.0f, power = 0.0f;
            for (int j = 0; j < K; ++j)
            {
                re += w[j] * aRe[j][k];
                im += w[j] * aIm[j][k];
                power += w[j] * (aRe[j][k] * aRe[j][k] + aIm[j][k] * aIm[j][k]);
            }
            // Aligned, the neighbours add without a comb in the lower bands; higher up, where
            // their fine structure differs, their sum could still cancel, so each bin keeps the
            // sum's phase at the neighbours' weighted power. (Where the sum all but vanishes,
            // this keeps its size within the power's.)
            const float summed = re * re + im * im;
            write (k, K == 1 ? gain : gain * std::sqrt (power / std::max (summed, tiny)), re, im);
        }
        return;
    }
    else
    {
        float* __restrict power = s.power;
        float* __restrict summed = s.summed;
        for (int k = 0; k < groups; ++k)
        {
            float re = 0.0f, im = 0.0f, p = 0.0f;
            for (int j = 0; j < K; ++j)
            {
                re += w[j] * aRe[j][k];
                im += w[j] * aIm[j][k];
                p += w[j] * (aRe[j][k] * aRe[j][k] + aIm[j][k] * aIm[j][k]);
            }
            outRe[k] = re;
            outIm[k] = im;
            power[k] = p;
            summed[k] = re * re + im * im;
        }
        // Totals from the top down: a window's total is a difference of totals of the bins
        // around and above it, so the quiet high bins keep their digits.
        power[groups] = 0.0f;
        summed[groups] = 0.0f;
        for (int k = groups - 1; k >= 0; --k)
        {
            power[k] += power[k + 1];
            summed[k] += summed[k + 1];
        }
        for (int k = 0; k < groups; ++k)
        {
            const int reach = std::max (2, k / kCorrectionShare);
            const int low = std::max (0, k - reach), high = std::min (groups, k + reach + 1);
            const float windowPower = power[low] - power[high];
            const float windowSummed = summed[low] - summed[high];
            write (k, gain * std::sqrt (std::max (windowPower, 0.0f) / std::max (windowSummed, tiny)), outRe[k], outIm[k]);
        }
    }
}

VENDRASOLITH_VECTOR_CLONES
void storeBins (const ImageScratch& s, Complex* __restrict out, int groups, bool overwrite) noexcept
{
    if (overwrite)
        for (int k = 0; k < groups; ++k)
            out[k] = { s.re[k], s.im[k] };
    else
        for (int k = 0; k < groups; ++k)
            out[k] = { out[k].re + s.re[k], out[k].im + s.im[k] };
}

/** One image of one ear: written or added into out, whole groups of eight bins. */
void imageIntoBins (const float* const* from, size_t imagOffset, const float* weights, int count, double shift, int size,
                    float gain, Complex* out, int bins, bool overwrite, ImageScratch& s) noexcept
{
    const int groups = (bins + kLanes - 1) / kLanes * kLanes;
    delayTurns (shift, size, groups, s);
    // An image written straight into the filter, or one added to it through the scratch.
    if (overwrite)
    {
        switch (count)
        {
            case 1: imageBins<1, true> (from, imagOffset, weights, gain, groups, s, out); break;
            case 2: imageBins<2, true> (from, imagOffset, weights, gain, groups, s, out); break;
            case 3: imageBins<3, true> (from, imagOffset, weights, gain, groups, s, out); break;
            default: imageBins<4, true> (from, imagOffset, weights, gain, groups, s, out); break;
        }
        return;
    }
    switch (count)
    {
        case 1: imageBins<1, false> (from, imagOffset, weights, gain, groups, s, out); break;
        case 2: imageBins<2, false> (from, imagOffset, weights, gain, groups, s, out); break;
        case 3: imageBins<3, false> (from, imagOffset, weights, gain, groups, s, out); break;
        default: imageBins<4, false> (from, imagOffset, weights, gain, groups, s, out); break;
    }
    storeBins (s, out, groups, false);
}
} // namespace

void SphereFilters::addImage (ChannelDirection direction, float gain, Complex* const* ears, bool overwrite) const noexcept
{
    const auto n = set.neighboursOf (direction);
    // A delay that would carry the response past the transform's end is held at the latest
    // one it holds whole (the measurements never need it).
    const double latest = (double) (size - kConvolutionHop + 1 - set.taps());

    for (int ear = 0; ear < kNumEars; ++ear)
    {
        double delay = 0.0;
        std::array<const float*, SphereSet::kMaxNeighbours> from {};
        std::array<float, SphereSet::kMaxNeighbours> w {};
        for (int j = 0; j < n.count; ++j)
        {
            delay += (double) n.weight[(size_t) j] * set.measurement (n.measurement[(size_t) j]).delays[(size_t) ear];
            from[(size_t) j] = spectrum (n.measurement[(size_t) j], ear);
            w[(size_t) j] = n.weight[(size_t) j];
        }
        const double shift = std::clamp (delay - set.lead(), 0.0, latest);
        ImageScratch scratch;
        imageIntoBins (from.data(), stride, w.data(), n.count, shift, size, gain, ears[ear], numBins(), overwrite, scratch);
    }
}
} // namespace vendrasolith
