#include "BinauralRenderer.h"
#include "VectorClones.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace vendrasolith
{
namespace
{
/** Copies an input into its slot; whether anything in it sounds. */
VENDRASOLITH_VECTOR_CLONES
bool readInput (const float* source, float* slot, int numSamples) noexcept
{
    // NaN, infinities and anything below -400 dBFS enter as silence: nothing downstream
    // can be poisoned, and no product of a tiny input with a filter tap or pan gain can
    // fall into the slow denormal range, without switching on a flush-to-zero mode.
    // Compared as bit patterns (the order of non-negative floats), so the loop vectorises.
    constexpr std::int32_t quietest = 0x1e3ce508; // 1.0e-20f
    constexpr std::int32_t largest = 0x7f7fffff;  // the largest finite float
    static_assert (sizeof (float) == sizeof (std::int32_t));

    std::int32_t sounding = 0;
    for (int k = 0; k < numSamples; ++k)
    {
        std::int32_t bits;
        std::memcpy (&bits, source + k, sizeof (bits));
        const std::int32_t magnitude = bits & 0x7fffffff;
        const std::int32_t keep = magnitude >= quietest && magnitude <= largest ? -1 : 0;
        bits &= keep;
        sounding |= keep;
        std::memcpy (slot + k, &bits, sizeof (bits));
    }
    return sounding != 0;
}
} // namespace

BinauralRenderer::BinauralRenderer (FftBackend backend)
    : backendInUse (isFftBackendAvailable (backend) ? backend : FftBackend::kiss),
      fft (std::make_unique<FftConvolver> (HrirSet(), backendInUse)),
      precise (std::make_unique<SphereConvolver> (SphereFilters::embedded (backendInUse), backendInUse)),
      slotBuffers (std::make_unique<std::array<Buffer, kNumSlots>>()),
      feedBuffers (std::make_unique<std::array<Buffer, kNumFeeds>>()),
      modeBuffers (std::make_unique<std::array<Buffer, kNumEars>>())
{
    for (size_t i = 0; i < slotPointers.size(); ++i)
        slotPointers[i] = (*slotBuffers)[i].data();
    for (size_t i = 0; i < feedPointers.size(); ++i)
        feedPointers[i] = (*feedBuffers)[i].data();

    setInputConfiguration (0);
    updateSources();
}

void BinauralRenderer::setAngle (float normalised) noexcept
{
    if (! std::isnan (normalised))
        angle.store (std::clamp (normalised, 0.0f, 1.0f), std::memory_order_relaxed);
}

void BinauralRenderer::setWidth (float normalised) noexcept
{
    if (! std::isnan (normalised))
        width.store (std::clamp (normalised, 0.0f, 1.0f), std::memory_order_relaxed);
}

void BinauralRenderer::setPanGain (float gain) noexcept
{
    panner.setPanGain (gain);
    panGain.store (gain, std::memory_order_relaxed);
}

void BinauralRenderer::setInputConfiguration (int value) noexcept
{
    setRouting (ChannelRouting::of (value));
}

void BinauralRenderer::setRouting (const ChannelRouting& requested) noexcept
{
    routing = requested.isValid() ? requested : ChannelRouting::of (InputConfiguration::kFallback);

    for (auto& slot : *slotBuffers)
        slot.fill (0.0f);

    // Channels past the routing's own go to the slots it leaves free, in slot order (as in
    // every configuration's table), so even a caller handing over more channels than the
    // routing reads never has two channels overwrite one slot.
    std::array<bool, kNumSlots> taken {};
    for (int c = 0; c < routing.channelCount; ++c)
    {
        channelMap[(size_t) c] = routing.slotOfChannel[(size_t) c];
        taken[(size_t) channelMap[(size_t) c]] = true;
    }
    for (int c = routing.channelCount, slot = 0; c < kMaxInputChannels; ++c, ++slot)
    {
        while (taken[(size_t) slot])
            ++slot;
        channelMap[(size_t) c] = slot;
    }
    panner.setSlotDirections (routing.slotDirections);
    slotHoldsSamples.fill (false);

    for (int s = 0; s < kNumSlots; ++s)
    {
        slotBases[(size_t) s] = routing.directionOfSlot (s);
        preciseHears[(size_t) s] = s < kNumBedSlots || routing.readsSlot (s);
    }
    for (int c = 0; c < kMaxInputChannels; ++c)
    {
        const auto direction = routing.directionOfSlot (channelMap[(size_t) c]);
        channelAzimuths[(size_t) c].store (direction.azimuthDegrees, std::memory_order_relaxed);
        channelElevations[(size_t) c].store (direction.elevationDegrees, std::memory_order_relaxed);
    }
    readsHeights.store (routing.readsHeights(), std::memory_order_relaxed);
    updateSources();
}

namespace
{
/** A slot's direct or alternate image, by the panner's formulas: the offset from Angle
    shrinks with Width, the short way round or the long way. */
float imageAzimuth (float angleDegrees, float widthValue, float base, bool alternate) noexcept
{
    float d = angleDegrees - base;
    if (d < -180.0f)
        d += 360.0f;
    if (d > 180.0f)
        d -= 360.0f;
    if (alternate)
        d = d > 0.0f ? d - 360.0f : d + 360.0f;
    return (1.0f - widthValue) * d + base;
}

float alternateWeightOf (float angleDegrees, float base) noexcept
{
    float d = angleDegrees - base;
    if (d < -180.0f)
        d += 360.0f;
    if (d > 180.0f)
        d -= 360.0f;
    return std::fabs (d) / 180.0f;
}
} // namespace

ChannelDirection BinauralRenderer::channelDirection (int channel) const noexcept
{
    if (channel < 0 || channel >= kMaxInputChannels)
        return {};
    const float base = channelAzimuths[(size_t) channel].load (std::memory_order_relaxed);
    const float azimuth = imageAzimuth (360.0f * getAngle(), getWidth(), base, false);
    return { std::fmod (azimuth + 720.0f, 360.0f), channelElevations[(size_t) channel].load (std::memory_order_relaxed) };
}

void BinauralRenderer::applyControls() noexcept
{
    // The panner ignores values equal to its own, so a steady control costs nothing.
    const float angleDegrees = 360.0f * angle.load (std::memory_order_relaxed);
    const float widthValue = width.load (std::memory_order_relaxed);
    panner.setAngleDegrees (angleDegrees);
    panner.setWidth (widthValue);

    if (angleDegrees != appliedAngle || widthValue != appliedWidth)
    {
        appliedAngle = angleDegrees;
        appliedWidth = widthValue;
        imagesMoved = true;
        updateSources();
    }
    else if (panGain.load (std::memory_order_relaxed) != appliedPanGain)
    {
        updateSources();
    }
}

void BinauralRenderer::updateSources() noexcept
{
    appliedPanGain = panGain.load (std::memory_order_relaxed);
    const float pathGain = appliedPanGain / (float) SlotPanner::kNumSlots;
    for (int s = 0; s < kNumSlots; ++s)
    {
        const auto base = slotBases[(size_t) s];
        SourceImages images;
        images.gain = pathGain;
        images.direct = images.alternate = base;
        if (imagesMoved)
        {
            images.direct.azimuthDegrees = imageAzimuth (appliedAngle, appliedWidth, base.azimuthDegrees, false);
            images.alternate.azimuthDegrees = imageAzimuth (appliedAngle, appliedWidth, base.azimuthDegrees, true);
            images.alternateWeight = alternateWeightOf (appliedAngle, base.azimuthDegrees);
        }
        if (! appliedRotation.isIdentity())
            for (auto* image : { &images.direct, &images.alternate })
                appliedRotation.headRelative (image->azimuthDegrees, image->elevationDegrees,
                                              image->azimuthDegrees, image->elevationDegrees);
        precise->setSource (s, images);
    }
}

void BinauralRenderer::setHeadRotation (bool tracking, const HeadRotation& rotation) noexcept
{
    headTracking.store (tracking, std::memory_order_relaxed);
    const auto heard = tracking ? rotation : HeadRotation();
    if (heard != appliedRotation)
    {
        appliedRotation = heard;
        updateSources();
    }
}

void BinauralRenderer::chooseMode() noexcept
{
    constexpr int kTail = kConvolutionHop + RealFft::kLargestSize; // the longest any output lags its input
    const Mode wanted = isRenderingPrecisely() ? Mode::precise : Mode::ring;

    if (changing && streamPosition >= fadeStart + kConvolutionHop)
    {
        changing = false;
        leftAt = streamPosition;
    }
    if (changing || wanted == heard)
        return;

    if (streamPosition >= quietSince + kTail)
    {
        // Nothing sounds in either mode: change at once.
        heard = wanted;
        leftAt = streamPosition;
        return;
    }
    // The mode left last time must have played out before it comes back.
    if (streamPosition < leftAt + kTail)
        return;

    heard = wanted;
    changing = true;
    // The incoming mode's output is whole once it has seen a transform's worth of input;
    // the fade starts on a hop boundary, so the stream renders alike however it is cut.
    const long long ready = streamPosition + RealFft::kLargestSize;
    fadeStart = (ready + kConvolutionHop - 1) / kConvolutionHop * kConvolutionHop;
}

void BinauralRenderer::render (const float* const* inputs, float* const* outputs, int numInputs, int numSamples) noexcept
{
    applyControls();
    numInputs = std::clamp (numInputs, 0, kMaxInputChannels);

    for (int offset = 0; offset < numSamples; offset += kMaxBlockSize)
    {
        chooseMode();
        renderPiece (inputs, outputs, numInputs, offset, std::min (kMaxBlockSize, numSamples - offset));
    }
}

void BinauralRenderer::renderPiece (const float* const* inputs, float* const* outputs, int numInputs,
                                    int offset, int numSamples) noexcept
{
    // Slots no channel fills this block hold zeros, and so do silent channels: the panner
    // skips their work but lets their gains glide on.
    std::array<const float*, kNumSlots> sounding {};

    std::array<bool, kNumSlots> filled {};

    bool anySound = false;
    for (int c = 0; c < numInputs; ++c)
    {
        const auto s = (size_t) channelMap[(size_t) c];
        filled[s] = true;
        slotHoldsSamples[s] = readInput (inputs[c] + offset, slotPointers[s], numSamples);
        if (slotHoldsSamples[s])
        {
            sounding[s] = slotPointers[s];
            anySound = true;
        }
    }

    // A slot left over from a longer call must not play its old block again.
    for (size_t s = 0; s < filled.size(); ++s)
    {
        if (! filled[s] && slotHoldsSamples[s])
        {
            (*slotBuffers)[s].fill (0.0f);
            slotHoldsSamples[s] = false;
        }
    }

    // The ring pans the eight bed slots; precise mode hears them and the height slots the
    // routing reads (a channel handed over past a bed layout's own is heard in neither).
    std::array<const float*, kNumSlots> preciseSlots {};
    for (int s = 0; s < kNumSlots; ++s)
        preciseSlots[(size_t) s] = preciseHears[(size_t) s] ? sounding[(size_t) s] : nullptr;
    const bool ringFed = heard == Mode::ring || (changing && streamPosition < fadeStart + kConvolutionHop);
    const bool preciseFed = heard == Mode::precise || (changing && streamPosition < fadeStart + kConvolutionHop);
    float* pieceOutputs[kNumEars] = { outputs[0] + offset, outputs[1] + offset };
    float* otherOutputs[kNumEars] = { (*modeBuffers)[0].data(), (*modeBuffers)[1].data() };
    const std::array<const float*, kNumSlots> none {};

    // The heard mode writes the outputs; the other one, while a change fades it out, the
    // scratch pair. Modes not fed still run on silence, to keep their positions in step.
    const bool ringHeard = heard == Mode::ring;
    renderRing (sounding.data(), ringHeard ? pieceOutputs : otherOutputs, numSamples, ringFed);
    precise->process (preciseFed ? preciseSlots.data() : none.data(), kNumSlots,
                      ringHeard ? (changing ? otherOutputs : nullptr) : pieceOutputs, numSamples);

    if (changing)
        mixModes (pieceOutputs, numSamples);

    streamPosition += numSamples;
    if (anySound)
        quietSince = streamPosition;
}

void BinauralRenderer::renderRing (const float* const* sounding, float* const* outputs, int numSamples, bool fed) noexcept
{
    // A ring not heard skips its panning: its gains glide to where they belong when it is
    // heard again, as they do after any move of Angle or Width.
    FeedMix mix (feedPointers.data(), false);
    if (fed)
        panner.pan (sounding, mix, numSamples);

    // Feeds no voice reached are silent; the convolver skips them.
    std::array<const float*, kNumFeeds> feeds {};
    for (int j = 0; j < kNumFeeds; ++j)
        feeds[(size_t) j] = mix.samples (j);

    fft->process (feeds.data(), outputs, kNumFeeds, numSamples);
}

void BinauralRenderer::mixModes (float* const* outputs, int numSamples) noexcept
{
    // Before the fade the outgoing mode is heard alone, after it the incoming one.
    constexpr double pi = 3.14159265358979323846;
    for (int k = 0; k < numSamples; ++k)
    {
        const long long p = streamPosition + k;
        const double rising = p < fadeStart ? 0.0
                              : p >= fadeStart + kConvolutionHop
                                  ? 1.0
                                  : 0.5 - 0.5 * std::cos (pi * ((double) (p - fadeStart) + 0.5) / kConvolutionHop);
        for (int j = 0; j < kNumEars; ++j)
        {
            const float incoming = outputs[j][k];
            const float outgoing = (*modeBuffers)[(size_t) j][(size_t) k];
            outputs[j][k] = (float) (rising * incoming + (1.0 - rising) * outgoing);
        }
    }
}
} // namespace vendrasolith
