/*
 * Renders the slot signals binaurally by overlap-save convolution, one hop of kConvolutionHop
 * samples at a time, with filters a SphereFilters builds for each slot from its target
 * SourceImages. process gathers each slot's input into a doubled history; runHop transforms the
 * latest window of the sphere's transform size, sums the products per ear and writes one hop of
 * the inverse into an output ring that process reads back. A new sphere arrives through the atomic
 * pending pointer, is taken up at the start of process, crossfaded over one hop and handed back
 * through retired. The queueing thread frees it on its next queueSphere. While nothing sounds and
 * the ring already holds only zeros, process just advances its positions.
 */
#include "SphereConvolver.h"
#include "BinProducts.h"
#include "SilenceScan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace vendrasolith
{
namespace
{
/** Samples of input history each slot keeps: the longest transform, in whole hops. */
constexpr int kHistory = (RealFft::kLargestSize + kConvolutionHop - 1) / kConvolutionHop * kConvolutionHop;
} // namespace

// All the large buffers live in this one allocation, made at construction.
struct SphereConvolver::Storage
{
    using Spectrum = AlignedArray<Complex, kLargestNumBins>;
    using Frame = AlignedArray<float, kLargestFftSize>;

    struct Slot
    {
        // The input, written twice, kHistory apart, so the latest samples of any transform
        // size lie in one piece: [end + kHistory − size, end + kHistory).
        AlignedArray<float, 2 * kHistory> samples {};
        // Per ear, the filters of two sets of images: the ones in use and the ones before.
        std::array<std::array<Spectrum, 2>, kNumEars> filters {};
        // Index, 0 or 1, of the filter pair now heard; the other pair holds the filters being
        // faded out of, for one hop.
        int inUse = 0;
        // The images the inUse filters were made for; runHop compares this with the target each
        // hop to see whether the filters must be remade.
        SourceImages applied {};
        bool valid = false;        // filters[..][inUse] belong to `applied` on the current sphere
        bool soundedLastHop = false;
        // Starts at kHistory because the history starts zeroed; runHop skips a slot once this
        // reaches the transform size, since its whole window is then zero.
        int silentSamples = kHistory; // zeros at the end of the history
    };

    explicit Storage (FftBackend backend) : fft1024 (backend, 1024), fft2048 (backend, 2048), fft4096 (backend, 4096)
    {
        constexpr double pi = 3.14159265358979323846;
        // Raised-cosine rise over one hop, sampled at half-sample offsets, so rising[k] +
        // rising[kHop − 1 − k] = 1. With kHop 768, rising[0] is about 1e-6, and rising[383] and
        // rising[384] straddle 0.5.
        for (int k = 0; k < kHop; ++k)
            rising[(size_t) k] = (float) (0.5 - 0.5 * std::cos (pi * ((double) k + 0.5) / (double) kHop));
    }

    std::array<Slot, kNumSlots> slots;
    Spectrum input, otherInput;
    // Per ear, sums over slots of input spectrum times filter. steady is the part heard at full
    // weight (in a sphere change, the old sphere's part); moving is the part weighted by rising.
    std::array<Spectrum, kNumEars> steady, moving;
    // Per-ear inverse of steady; other receives the inverse of moving.
    std::array<Frame, kNumEars> frames;
    Frame other;
    std::array<float, kHop> rising {};
    // Written one hop at a time at writePosition and read at readPosition. They are not cleared on
    // read, because each hop overwrites its whole span.
    std::array<std::array<float, kRingLength>, kNumEars> rings {};
    int historyPosition = 0; // next write, 0 … kHistory − 1
    // One transform per supported size, picked by fftOfSize.
    RealFft fft1024, fft2048, fft4096;
};

SphereConvolver::SphereConvolver (std::shared_ptr<const SphereFilters> sphere, FftBackend backend)
    : storage (std::make_unique<Storage> (backend)),
      current (new SphereBox (std::move (sphere)))
{
}

SphereConvolver::~SphereConvolver()
{
    delete current;
    delete previous;
    delete pending.load();
    delete retired.load();
}

void SphereConvolver::setSource (int slot, const SourceImages& images) noexcept
{
    if (slot >= 0 && slot < kNumSlots)
        targets[(size_t) slot] = images;
}

bool SphereConvolver::queueSphere (std::shared_ptr<const SphereFilters> sphere) noexcept
{
    releaseRetiredSpheres();
    // Refuses a null sphere or one whose transform exceeds the storage buffers; first frees
    // whatever the audio side handed back.
    if (sphere == nullptr || sphere->transformSize() > kLargestFftSize)
        return false;
    // If allocation fails, this returns false instead of throwing, as the function is noexcept.
    SphereBox* box = new (std::nothrow) SphereBox (std::move (sphere));
    if (box == nullptr)
        return false;
    // A sphere queued earlier and not yet taken up is replaced and freed here.
    delete pending.exchange (box, std::memory_order_acq_rel);
    return true;
}

void SphereConvolver::releaseRetiredSpheres() noexcept
{
    delete retired.exchange (nullptr, std::memory_order_acq_rel);
}

void SphereConvolver::takeUpQueuedSphere() noexcept
{
    // The old sphere is handed back only after its crossfade hop has run, because runHop reads it
    // until then.
    if (previous != nullptr && ! sphereCrossfade)
    {
        // Handed back to the queueing thread, which frees it; if it has not collected the
        // last one yet, try again next time.
        SphereBox* empty = nullptr;
        if (retired.compare_exchange_strong (empty, previous, std::memory_order_acq_rel))
            previous = nullptr;
    }
    // While an old sphere is still held, a pending one waits. So only one crossfade runs at a time
    // and previous is never overwritten.
    if (previous != nullptr || pending.load (std::memory_order_relaxed) == nullptr)
        return;

    SphereBox* next = pending.exchange (nullptr, std::memory_order_acq_rel);
    if (next == nullptr)
        return;
    previous = current;
    current = next;
    // runHop performs this crossfade on its next hop and then clears the flag.
    sphereCrossfade = true;
}

RealFft& SphereConvolver::fftOfSize (int size) noexcept
{
    // Sizes up to 1024 use the 1024 transform, up to 2048 the 2048 one, and anything larger the
    // 4096 one; queueSphere keeps sizes within kLargestFftSize.
    return size <= 1024 ? storage->fft1024 : size <= 2048 ? storage->fft2048 : storage->fft4096;
}

void SphereConvolver::process (const float* const* slots, int numSlots, float* const* outputs, int numSamples) noexcept
{
    numSlots = std::clamp (numSlots, 0, kNumSlots);
    numSamples = std::clamp (numSamples, 0, kMaxBlockSize);
    takeUpQueuedSphere();

    if (staysSilent (slots, numSlots))
    {
        // Nothing in, nothing held: only the positions move on (the ring's other mode, heard
        // on its own, pays next to nothing for this one).
        int remaining = numSamples;
        // Mirrors the hop loop below without touching samples: each hop passed moves writePosition
        // and snaps historyPosition to the next hop boundary, wrapping at kHistory. With kHop 768
        // and inputFill 500, a 1000-sample block passes one boundary after 268 samples and leaves
        // inputFill at 732.
        while (inputFill + remaining >= kHop)
        {
            remaining -= kHop - inputFill;
            inputFill = 0;
            writePosition = (writePosition + kHop) % kRingLength;
            storage->historyPosition = (storage->historyPosition / kHop * kHop + kHop) % kHistory;
        }
        inputFill += remaining;
        // Keeps historyPosition at the hop start plus inputFill, as the sounding path does.
        storage->historyPosition = storage->historyPosition / kHop * kHop + inputFill;
        // The ring holds only zeros here, so the outputs are filled directly.
        for (int j = 0; outputs != nullptr && j < kNumEars; ++j)
            std::fill_n (outputs[j], numSamples, 0.0f);
        readPosition = (readPosition + numSamples) % kRingLength;
        return;
    }

    int consumed = 0;
    int remaining = numSamples;
    auto collectAll = [&] (int count)
    {
        // Every slot is written each time; those past numSlots or without a buffer are written as
        // silence, so all histories stay aligned to the one historyPosition.
        for (int s = 0; s < kNumSlots; ++s)
            collect (s, s < numSlots && slots[s] != nullptr ? slots[s] + consumed : nullptr, storage->historyPosition, count);
        storage->historyPosition += count;
    };

    // First completes the hop in progress (take is what it still lacks), then whole hops; what is
    // left waits in inputFill.
    while (inputFill + remaining >= kHop)
    {
        const int take = kHop - inputFill;
        collectAll (take);
        runHop();
        consumed += take;
        remaining -= take;
    }
    collectAll (remaining);
    inputFill += remaining;

    for (int j = 0; outputs != nullptr && j < kNumEars; ++j)
    {
        const float* ring = storage->rings[(size_t) j].data();
        // A read may run past the end of the ring and continue at its start.
        const int firstRun = std::min (numSamples, kRingLength - readPosition);
        std::copy_n (ring + readPosition, firstRun, outputs[j]);
        std::copy_n (ring, numSamples - firstRun, outputs[j] + firstRun);
    }
    readPosition += numSamples;
    if (readPosition >= kRingLength)
        readPosition -= kRingLength;
}

bool SphereConvolver::staysSilent (const float* const* slots, int numSlots) const noexcept
{
    // A pending crossfade, or fewer silent hops than it takes to fill the ring, means the ring may
    // still hold sound to read out.
    if (sphereCrossfade || silentHops * kHop < kRingLength)
        return false;
    for (int s = 0; s < kNumSlots; ++s)
        if ((s < numSlots && slots[s] != nullptr) || storage->slots[(size_t) s].silentSamples < kHistory)
            return false;
    return true;
}

void SphereConvolver::collect (int s, const float* source, int at, int count) noexcept
{
    auto& slot = storage->slots[(size_t) s];
    if (count <= 0)
        return;
    // A missing buffer and an all-zero one are treated alike.
    if (source == nullptr || ! anyNonZero (source, count))
    {
        // A history of zeros needs no more writing.
        if (slot.silentSamples >= kHistory)
            return;
        // Both copies are cleared, so that windows read from either half stay consistent.
        std::fill_n (slot.samples.data() + at, count, 0.0f);
        std::fill_n (slot.samples.data() + at + kHistory, count, 0.0f);
        slot.silentSamples += count;
        return;
    }
    std::copy_n (source, count, slot.samples.data() + at);
    std::copy_n (source, count, slot.samples.data() + at + kHistory);
    // Any nonzero sample in the span resets the count, even if zeros follow it within the span.
    slot.silentSamples = 0;
}

void SphereConvolver::runHop() noexcept
{
    auto& st = *storage;
    const int end = st.historyPosition; // a whole number of hops
    const SphereFilters& sphere = **current;
    // Set only for the hop after a new sphere is taken up; during that hop both spheres' transform
    // sizes matter.
    const SphereFilters* outgoing = sphereCrossfade ? previous->get() : nullptr;
    const int size = sphere.transformSize();
    const int bins = sphere.numBins();
    const int oldSize = outgoing != nullptr ? outgoing->transformSize() : size;
    RealFft& fft = fftOfSize (size);
    RealFft& oldFft = fftOfSize (oldSize);

    bool anySteady = false, anyMoving = false;
    for (int s = 0; s < kNumSlots; ++s)
    {
        auto& slot = st.slots[(size_t) s];
        const auto& target = targets[(size_t) s];
        // A slot is skipped only when the windows of both the old and the new size are all zero.
        if (slot.silentSamples >= std::max (size, oldSize))
        {
            // Its transform would be zero: no work, and no filter to move from next time.
            slot.soundedLastHop = false;
            // Its filters belong to the old sphere, so they are rebuilt from the new one when the
            // slot sounds again.
            if (outgoing != nullptr)
                slot.valid = false;
            continue;
        }

        const auto filterOf = [&] (int ear, int which) { return st.slots[(size_t) s].filters[(size_t) ear][(size_t) which].data(); };
        // The latest size samples, ending at this hop's end, read from the second copy of the
        // history.
        const float* frame = slot.samples.data() + end + kHistory - size;

        if (outgoing != nullptr)
        {
            // Another sphere: the old filters on the old sphere's transform, crossfaded to
            // the new ones on the new sphere's.
            if (! (slot.valid && slot.applied == target))
                outgoing->makeFilters (target, filterOf (0, slot.inUse), filterOf (1, slot.inUse));
            // The new filters go into the other pair, leaving the old ones in place for this hop's
            // fade-out.
            const int old = slot.inUse;
            slot.inUse ^= 1;
            sphere.makeFilters (target, filterOf (0, slot.inUse), filterOf (1, slot.inUse));
            filterCount += 2;

            // Each sphere transforms a window of its own length, so the two products use different
            // bin counts.
            oldFft.forward (slot.samples.data() + end + kHistory - oldSize, st.otherInput.data());
            fft.forward (frame, st.input.data());
            for (int ear = 0; ear < kNumEars; ++ear)
            {
                // The last argument is false for the first slot that sounds, which starts each sum
                // afresh; later slots add to it.
                multiplySpectra (st.otherInput.data(), filterOf (ear, old), st.steady[(size_t) ear].data(),
                                 outgoing->numBins(), anySteady);
                multiplySpectra (st.input.data(), filterOf (ear, slot.inUse), st.moving[(size_t) ear].data(), bins, anyMoving);
            }
            anySteady = anyMoving = true;
        }
        else
        {
            bool moving = false;
            if (! slot.valid || slot.applied != target)
            {
                // Crossfaded only where the old filters were heard.
                if (slot.valid && slot.soundedLastHop)
                {
                    // The filters just left stay in the other pair for the fade.
                    slot.inUse ^= 1;
                    moving = true;
                }
                // Without a fade, the pair in use is simply overwritten: a slot that was silent
                // last hop, or had no valid filters, starts on its new filters at once.
                sphere.makeFilters (target, filterOf (0, slot.inUse), filterOf (1, slot.inUse));
                ++filterCount;
            }

            fft.forward (frame, st.input.data());
            for (int ear = 0; ear < kNumEars; ++ear)
            {
                const Complex* now = filterOf (ear, slot.inUse);
                // Receives both the new and the previous filters and fills steady and moving; the
                // output below combines them as steady plus rising times moving.
                if (moving)
                    multiplySpectraChange (st.input.data(), now, filterOf (ear, slot.inUse ^ 1), st.steady[(size_t) ear].data(),
                                           st.moving[(size_t) ear].data(), bins, anySteady, anyMoving);
                else
                    multiplySpectra (st.input.data(), now, st.steady[(size_t) ear].data(), bins, anySteady);
            }
            anySteady = true;
            anyMoving = anyMoving || moving;
        }
        slot.applied = target;
        slot.valid = true;
        slot.soundedLastHop = true;
    }

    // Counts consecutive hops that wrote nothing. The cap at kRingLength is already more than
    // staysSilent needs.
    silentHops = anySteady ? 0 : std::min (silentHops + 1, kRingLength);

    // The last hop of each inverse transform is this hop's output. In a change of sphere,
    // the old sphere's output fades out while the new one's fades in; otherwise the moving
    // slots' change of filter fades in over the steady output.
    for (int j = 0; j < kNumEars; ++j)
    {
        float* out = st.rings[(size_t) j].data() + writePosition;
        // A hop with no sounding slot writes zeros, so the ring drains to silence, as staysSilent
        // requires.
        if (! anySteady)
        {
            std::fill_n (out, kHop, 0.0f);
            continue;
        }
        float* steadyFrame = st.frames[(size_t) j].data();
        oldFft.inverse (st.steady[(size_t) j].data(), steadyFrame);
        // The inverse is unscaled, so each result is divided by its own transform length; in a
        // sphere change, steady uses the old length.
        const float steadyScale = 1.0f / (float) oldSize;
        const float* steadyTail = steadyFrame + oldSize - kHop;

        if (! anyMoving)
        {
            for (int k = 0; k < kHop; ++k)
                out[k] = steadyTail[k] * steadyScale;
            continue;
        }
        fft.inverse (st.moving[(size_t) j].data(), st.other.data());
        const float movingScale = 1.0f / (float) size;
        const float* movingTail = st.other.data() + size - kHop;
        if (outgoing != nullptr)
        {
            // Old sphere out, new sphere in: the two weights sum to one at every sample.
            for (int k = 0; k < kHop; ++k)
                out[k] = (1.0f - st.rising[(size_t) k]) * steadyTail[k] * steadyScale
                         + st.rising[(size_t) k] * movingTail[k] * movingScale;
        }
        else
        {
            for (int k = 0; k < kHop; ++k)
                out[k] = steadyTail[k] * steadyScale + st.rising[(size_t) k] * movingTail[k] * movingScale;
        }
    }

    // The crossfade lasts exactly one hop; the next takeUpQueuedSphere can then hand previous
    // back.
    sphereCrossfade = false;
    writePosition += kHop;
    if (writePosition >= kRingLength)
        writePosition -= kRingLength;
    // end equals kHistory after the last hop of the history; this wraps it to 0 for the next
    // collect.
    st.historyPosition = end % kHistory;
    inputFill = 0;
}
} // namespace vendrasolith
