#pragma once

#include "ChannelDirection.h"
#include "RealFft.h"
#include "SphereSet.h"

#include <memory>

namespace vendrasolith
{
/** How one input slot is heard in precise mode: its direct image at full weight and its
    alternate image (the one Width sends the long way round) at alternateWeight, both at
    gain. At Width 1 both images sit on the slot's own direction. */
struct SourceImages
{
    ChannelDirection direct;
    ChannelDirection alternate;
    float alternateWeight = 0.0f;
    float gain = 0.0f;

    bool operator== (const SourceImages& o) const noexcept
    {
        return direct == o.direct && alternate == o.alternate && alternateWeight == o.alternateWeight && gain == o.gain;
    }
    bool operator!= (const SourceImages& o) const noexcept { return ! (*this == o); }
};

/** The spectra of a sphere's aligned responses, for the smallest transform that convolves
    a hop of 768 samples with its longest response in one go (1024 points at 44.1 kHz), and
    from them the two ears' filter spectra of any direction. Making one transforms every
    response and allocates: do it off the audio thread. Immutable, so renderers share it. */
class SphereFilters
{
public:
    /** Filters are made this many bins at a time: a filter's array must hold numBins()
        rounded up to a multiple of it (filterLength()). */
    static constexpr int kBinGroup = 8;
    static constexpr int kLongestFilter = (RealFft::kLargestSize / 2 + 1 + kBinGroup - 1) / kBinGroup * kBinGroup;

    SphereFilters (const SphereSet& set, FftBackend backend);

    SphereFilters (const SphereFilters&) = delete;
    SphereFilters& operator= (const SphereFilters&) = delete;

    /** The embedded sphere's filters, made once per backend and shared (thread-safe). */
    static std::shared_ptr<const SphereFilters> embedded (FftBackend backend);

    int transformSize() const noexcept { return size; }
    int numBins() const noexcept { return size / 2 + 1; }
    int filterLength() const noexcept { return (numBins() + kBinGroup - 1) / kBinGroup * kBinGroup; }
    double sampleRate() const noexcept { return rate; }
    const SphereSet& sphere() const noexcept { return set; }

    /** Writes both ears' spectra (filterLength() bins each, numBins() of them used) of a source: gain × (the responses of
        its direct direction + alternateWeight × those of its alternate direction), each
        interpolated from the measurements around it. No allocation; any thread. */
    void makeFilters (const SourceImages& source, Complex* left, Complex* right) const noexcept;

private:
    void addImage (ChannelDirection direction, float gain, Complex* const* ears, bool overwrite) const noexcept;
    /** The real parts of a measurement's spectrum; its imaginary parts follow, stride on. */
    const float* spectrum (int m, int ear) const noexcept { return spectra.data() + ((size_t) m * kNumEars + (size_t) ear) * 2 * stride; }

    SphereSet set;
    double rate;
    int size;
    size_t stride; // bins, rounded up to whole aligned groups
    AlignedBuffer<float> spectra;
};
} // namespace vendrasolith
