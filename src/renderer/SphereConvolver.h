#pragma once

#include "ChannelDirection.h"
#include "RealFft.h"
#include "RenderLimits.h"
#include "SphereFilters.h"

#include <cstddef>
#include <array>
#include <atomic>
#include <memory>

namespace vendrasolith
{
/** Precise mode's convolver: every input slot convolved with the responses of its own
    direction on the measured sphere, summed into two outputs, 768 samples late like the
    ring's convolver, whatever the call sizes.

    Uniformly partitioned overlap-save in hops of 768 samples. Each hop takes up the
    sources' latest images: a slot whose images changed is convolved with its previous and
    its new filters, and the two outputs are crossfaded (raised cosine) over the hop, so
    the filter a listener hears moves smoothly from hop to hop, without clicks or zipper
    noise; a slot whose images stay the same costs one product per ear. A slot whose
    whole frame is silent costs nothing.

    Another sphere (for another sample rate, or a listener's own) is handed over from
    another thread with queueSphere and taken up at the start of a later hop, crossfaded
    the same way. process() neither allocates, frees nor locks. */
class SphereConvolver
{
public:
    static constexpr int kHop = kConvolutionHop;
    static constexpr int kDelay = kHop;
    static constexpr int kLargestFftSize = RealFft::kLargestSize;
    static constexpr int kLargestNumBins = SphereFilters::kLongestFilter;
    static constexpr int kRingLength = (kMaxBlockSize + 2 * kHop + kHop - 1) / kHop * kHop;

    SphereConvolver (std::shared_ptr<const SphereFilters> sphere, FftBackend backend);
    ~SphereConvolver();

    SphereConvolver (const SphereConvolver&) = delete;
    SphereConvolver& operator= (const SphereConvolver&) = delete;

    /** How slot `slot` is heard from the next hop on (audio thread). */
    void setSource (int slot, const SourceImages& images) noexcept;

    /** Hands over another sphere (one thread at a time, never the audio thread: it releases
        spheres the audio thread is done with). A sphere queued before the last one was taken
        up replaces it. A sphere whose responses need a larger transform than 4096 points is
        refused (returns false). */
    bool queueSphere (std::shared_ptr<const SphereFilters> sphere) noexcept;
    /** Releases spheres the audio thread has finished with (queueSphere does it too). */
    void releaseRetiredSpheres() noexcept;

    /** Reads numSlots (at most 12) inputs, a null one being silent, and overwrites the two
        outputs with numSamples (at most 8192) samples; with null outputs, the output is
        dropped. Reads every input before writing any output, so the outputs may alias
        inputs. */
    void process (const float* const* slots, int numSlots, float* const* outputs, int numSamples) noexcept;

    /** The sphere in use (audio thread, or when nothing processes). */
    const SphereFilters& sphere() const noexcept { return **current; }
    /** Filter sets made so far (for tests and benchmarks: a steady source makes none). */
    long long filtersMade() const noexcept { return filterCount; }

private:
    void collect (int slot, const float* source, int at, int count) noexcept;
    bool staysSilent (const float* const* slots, int numSlots) const noexcept;
    void runHop() noexcept;
    void takeUpQueuedSphere() noexcept;
    RealFft& fftOfSize (int size) noexcept;

    // Spheres travel between threads in boxes the queueing thread makes and frees, so the
    // audio thread never drops the last reference to one.
    using SphereBox = std::shared_ptr<const SphereFilters>;

    struct Storage;
    std::unique_ptr<Storage> storage;
    SphereBox* current = nullptr;
    SphereBox* previous = nullptr; // while a sphere change is crossfaded, then until handed back
    bool sphereCrossfade = false;
    std::array<SourceImages, kNumSlots> targets {};

    int inputFill = 0;
    int readPosition = 0;
    int writePosition = kHop;
    long long filterCount = 0;
    int silentHops = kRingLength; // hops in a row that wrote only zeros

    std::atomic<SphereBox*> pending { nullptr };
    std::atomic<SphereBox*> retired { nullptr };
};
} // namespace vendrasolith
