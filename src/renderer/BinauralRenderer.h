#pragma once

#include "ChannelRouting.h"
#include "HeadRotation.h"
#include "FftConvolver.h"
#include "InputConfiguration.h"
#include "SlotPanner.h"
#include "SpeakerRing.h"
#include "SphereConvolver.h"

#include <cstddef>
#include <array>
#include <atomic>
#include <memory>

namespace vendrasolith
{
/** Renders a block of host input channels to the binaural pair, 768 samples late, in one of
    two modes. Channels are read into slots by the input configuration (or routing).
    Ring mode, the default: the slots are panned by Angle and Width onto the seven virtual
    loudspeakers of the ring, whose feeds are convolved with the head-related responses.
    Precise mode: every slot is convolved with the responses of its own direction after
    Angle and Width, interpolated on the whole measured sphere (SphereConvolver); height
    layouts always render this way. A change of mode is crossfaded over a hop.

    Threads: setAngle, setWidth and setPrecise may be called from any thread; they take
    effect at the start of the next render. Everything else belongs to the audio thread,
    except where a call says otherwise. */
class BinauralRenderer
{
public:
    static constexpr int kLatency = FftConvolver::kDelay;

    /** Plans its transforms on the given backend (FFTW where the build has it). */
    explicit BinauralRenderer (FftBackend backend = defaultFftBackend());

    /** The backend the transforms run on (the one asked for, if the build has it); filters
        made for queueResponses should use it. Any thread. */
    FftBackend fftBackend() const noexcept { return backendInUse; }

    /** Normalised Angle, 0…1 for a full turn clockwise. Clamped; a NaN is ignored. */
    void setAngle (float normalised) noexcept;
    /** Normalised Width, 0 (all channels at Angle) … 1 (every channel at its own place). */
    void setWidth (float normalised) noexcept;
    void setPanGain (float gain) noexcept;

    /** Precise mode on or off; takes effect at the next render, crossfaded without a click. */
    void setPrecise (bool on) noexcept { preciseOption.store (on, std::memory_order_relaxed); }
    /** The option as set. Any thread. */
    bool isPrecise() const noexcept { return preciseOption.load (std::memory_order_relaxed); }
    /** True when the option is on or the configuration or routing in use reads height
        channels. Any thread. */
    bool isRenderingPrecisely() const noexcept
    {
        return isPrecise() || readsHeights.load (std::memory_order_relaxed) || headTracking.load (std::memory_order_relaxed);
    }

    /** Head tracking: while on, rendering is precise and every channel is heard turned
        against the head's rotation, so the loudspeakers stay put in the room; the change
        reaches the sound at the next hop, crossfaded like any move. Off, the rotation is
        ignored. Call on the rendering thread, between renders. */
    void setHeadRotation (bool tracking, const HeadRotation& rotation) noexcept;
    bool isHeadTracking() const noexcept { return headTracking.load (std::memory_order_relaxed); }

    /** Where host channel `channel` of the configuration or routing in use is heard from,
        after Angle and Width (its direct image: Angle and Width turn and narrow around the
        vertical axis, elevations stay). A channel past those the configuration reads is
        given as the free slot it would be read into. Any thread, for display. */
    ChannelDirection channelDirection (int channel) const noexcept;

    /** Listens through another table from now on (the embedded one is the default).
        Recomputes the filter spectra: not concurrent with render(), so call it before
        rendering starts or between blocks on the rendering thread. */
    void setResponses (const HrirSet& responses) { fft->setResponses (responses); }
    /** The same for a table of 16 responses of any length (ear-major), such as one made
        for another sample rate; up to ConvolutionFilters::kLongestResponse taps are used. */
    void setResponses (const float* values, int taps) { fft->setResponses (values, taps); }

    /** Hands filters made on another thread to the convolver, which takes them up at the
        start of a later render with a short crossfade (FftConvolver::queueFilters). Never
        from the audio thread, and from one thread at a time. */
    void queueResponses (std::unique_ptr<ConvolutionFilters> filters) noexcept { fft->queueFilters (std::move (filters)); }

    /** Precise mode's counterpart: hands a sphere made on another thread (such as one for
        the session's rate, see hrtf::sphereForRate) to precise mode, which takes it up at a
        later hop with a crossfade. Never from the audio thread, one thread at a time.
        False if the sphere's responses are too long for the convolver. */
    bool queueSphere (std::shared_ptr<const SphereFilters> sphere) noexcept { return precise->queueSphere (std::move (sphere)); }

    /** Clears the slots and installs the channel map; values outside 0…11 act as 5. */
    void setInputConfiguration (int value) noexcept;
    /** Clears the slots and reads channels as the routing says, with its slot directions.
        A routing that is not valid reads as configuration 5. */
    void setRouting (const ChannelRouting& routing) noexcept;

    /** Reads numInputs channels (those of the current configuration, at most 12) and
        overwrites the two outputs; a slot no channel fills is silent for the block. In-place
        use is safe.
        Blocks longer than 8192 samples are rendered in consecutive pieces. Non-finite
        input and samples below -400 dBFS are rendered as silence. */
    void render (const float* const* inputs, float* const* outputs, int numInputs, int numSamples) noexcept;

    float getAngle() const noexcept { return angle.load (std::memory_order_relaxed); }
    float getWidth() const noexcept { return width.load (std::memory_order_relaxed); }
    /** The last block read into a slot (0 L, 1 R, 2 C, 3 Lss, 4 Lsr, 5 LFE, 6 Rsr, 7 Rss,
        8 Ltf, 9 Rtf, 10 Ltr, 11 Rtr). */
    const float* slotSamples (int slot) const noexcept { return slotPointers[(size_t) slot]; }
    const SlotPanner& slotPanner() const noexcept { return panner; }
    const SpeakerRing& speakerRing() const noexcept { return ring; }
    const FftConvolver& convolver() const noexcept { return *fft; }
    const SphereConvolver& sphereConvolver() const noexcept { return *precise; }

private:
    enum class Mode
    {
        ring,
        precise
    };

    void applyControls() noexcept;
    void updateSources() noexcept;
    void chooseMode() noexcept;
    void renderPiece (const float* const* inputs, float* const* outputs, int numInputs, int offset, int numSamples) noexcept;
    void renderRing (const float* const* sounding, float* const* outputs, int numSamples, bool fed) noexcept;
    void mixModes (float* const* outputs, int numSamples) noexcept;

    const FftBackend backendInUse;
    std::atomic<float> angle { 0.0f };
    std::atomic<float> width { 1.0f };
    std::atomic<float> panGain { 1.0f };
    std::atomic<bool> preciseOption { false };
    std::atomic<bool> readsHeights { false };
    std::atomic<bool> headTracking { false };
    HeadRotation appliedRotation;
    // Each channel's loudspeaker, before Angle and Width, for channelDirection().
    std::array<std::atomic<float>, kMaxInputChannels> channelAzimuths {};
    std::array<std::atomic<float>, kMaxInputChannels> channelElevations {};

    std::unique_ptr<FftConvolver> fft;
    SpeakerRing ring;
    SlotPanner panner { ring };
    std::unique_ptr<SphereConvolver> precise;

    using Buffer = std::array<float, kMaxBlockSize>;
    std::unique_ptr<std::array<Buffer, kNumSlots>> slotBuffers;
    std::unique_ptr<std::array<Buffer, kNumFeeds>> feedBuffers;
    std::unique_ptr<std::array<Buffer, kNumEars>> modeBuffers; // the other mode's output in a change
    std::array<float*, kNumSlots> slotPointers {};
    std::array<float*, kNumFeeds> feedPointers {};
    std::array<int, kMaxInputChannels> channelMap {};
    std::array<bool, kNumSlots> slotHoldsSamples {};
    std::array<bool, kNumSlots> preciseHears {}; // the bed slots and the heights the routing reads
    ChannelRouting routing;

    // Precise mode's view of the controls: the slots' directions, and whether Angle or
    // Width has moved yet (until then, as in the ring, no slot has an alternate image).
    std::array<ChannelDirection, kNumSlots> slotBases {};
    bool imagesMoved = false;
    float appliedAngle = 0.0f, appliedWidth = 1.0f, appliedPanGain = 1.0f;

    // The mode heard, and a change between modes: the incoming mode is fed from the start
    // of the change, its output faded in over [fadeStart, fadeStart + hop) of the stream,
    // and the outgoing one is fed until then. A mode left is fed silence, and another
    // change waits until it has played out.
    Mode heard = Mode::ring;
    bool changing = false;
    long long fadeStart = 0;
    long long streamPosition = 0;
    long long quietSince = -(1ll << 40); // stream position after the last sounding input sample
    long long leftAt = 0;     // when the mode last left stopped being fed
};
} // namespace vendrasolith
