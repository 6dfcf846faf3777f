// Precise mode through the renderer: its delay and silence, any block size alike, height
// layouts, channel directions for display, changes of mode, direction and sphere without a
// click, and ring mode untouched by all of it.
#include "BinauralRenderer.h"
#include "SphereConvolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

using namespace vendrasolith;

namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr int kMono = 0;
constexpr int kSevenOne = 5;
constexpr int kFiveOneFour = 10;
constexpr int kSevenOneFour = 11;
using Stream = std::vector<std::vector<float>>; // [channel][sample]

std::unique_ptr<BinauralRenderer> preciseRenderer (int configuration)
{
    auto r = std::make_unique<BinauralRenderer>();
    r->setPanGain (4.0f);
    r->setInputConfiguration (configuration);
    r->setPrecise (true);
    return r;
}

Stream noise (int channels, size_t length, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> dist (-0.5f, 0.5f);
    Stream s ((size_t) channels, std::vector<float> (length));
    for (auto& c : s)
        for (auto& x : c)
            x = dist (rng);
    return s;
}

/** Renders the stream in calls of the given sizes, cycling through them; before each call,
    `control` may change the renderer (it gets the stream position). */
template <typename Control>
Stream renderInCalls (BinauralRenderer& r, const Stream& in, const std::vector<int>& sizes, Control control)
{
    const size_t length = in[0].size();
    Stream out (kNumEars, std::vector<float> (length));
    size_t offset = 0;
    for (size_t call = 0; offset < length; ++call)
    {
        const int n = (int) std::min<size_t> ((size_t) sizes[call % sizes.size()], length - offset);
        control ((long long) offset);
        std::vector<const float*> at;
        for (const auto& c : in)
            at.push_back (c.data() + offset);
        float* outs[kNumEars] = { out[0].data() + offset, out[1].data() + offset };
        r.render (at.data(), outs, (int) in.size(), n);
        offset += (size_t) n;
    }
    return out;
}

Stream renderInCalls (BinauralRenderer& r, const Stream& in, const std::vector<int>& sizes)
{
    return renderInCalls (r, in, sizes, [] (long long) {});
}

double largestStep (const std::vector<float>& x, size_t from, size_t to)
{
    double step = 0.0;
    for (size_t k = from + 1; k < to; ++k)
        step = std::max (step, (double) std::fabs (x[k] - x[k - 1]));
    return step;
}

TEST (PreciseMode, AnyBlockSizeGivesTheSameStream)
{
    // Directions change every 3000 samples, whatever the calls: only call sizes that divide
    // it see the change at the same sample, so the changes come at the start of those calls.
    const auto in = noise (12, 30000, 5);
    auto control = [] (BinauralRenderer& r)
    {
        return [&r] (long long position)
        {
            if (position % 3000 == 0)
            {
                r.setAngle ((float) (position % 7000) / 7000.0f);
                r.setWidth (position % 9000 == 0 ? 0.25f : 0.8f);
            }
        };
    };
    auto reference = preciseRenderer (kSevenOneFour);
    const auto expected = renderInCalls (*reference, in, { 1000 }, control (*reference));

    for (const auto& sizes : std::vector<std::vector<int>> { { 1, 999 }, { 200 }, { 3000 }, { 8, 92, 900 }, { 600, 400, 2000 } })
    {
        auto r = preciseRenderer (kSevenOneFour);
        const auto got = renderInCalls (*r, in, sizes, control (*r));
        for (int ear = 0; ear < kNumEars; ++ear)
            for (size_t k = 0; k < expected[0].size(); ++k)
                ASSERT_EQ (got[(size_t) ear][k], expected[(size_t) ear][k]) << "call sizes from " << sizes[0] << ", ear " << ear << ", sample " << k;
    }
    // And steady, across every size the ring is tested with.
    const auto steadyIn = noise (12, 20000, 6);
    auto steady = preciseRenderer (kSevenOneFour);
    const auto steadyExpected = renderInCalls (*steady, steadyIn, { 8192 });
    for (const auto& sizes : std::vector<std::vector<int>> { { 1 }, { 97 }, { 767 }, { 768 }, { 769 }, { 8192 }, { 1, 8192, 767, 3 } })
    {
        auto r = preciseRenderer (kSevenOneFour);
        const auto got = renderInCalls (*r, steadyIn, sizes);
        EXPECT_EQ (got, steadyExpected) << "calls of " << sizes[0];
    }
}

TEST (PreciseMode, DelayAndSilenceAreThoseOfTheRing)
{
    // An impulse into the right side loudspeaker, which both modes hear through the same
    // measurement (the ring's gains have long glided in by then).
    constexpr size_t kAt = 3000;
    Stream in (8, std::vector<float> (kAt + 8000, 0.0f));
    in[7][kAt] = 1.0f;
    BinauralRenderer ring;
    ring.setPanGain (4.0f);
    ring.setInputConfiguration (kSevenOne);
    const auto expected = renderInCalls (ring, in, { 512 });
    auto r = preciseRenderer (kSevenOne);
    const auto out = renderInCalls (*r, in, { 512 });

    const auto loudest = [] (const std::vector<float>& x)
    { return std::max_element (x.begin(), x.end(), [] (float a, float b) { return std::fabs (a) < std::fabs (b); }) - x.begin(); };
    for (int ear = 0; ear < kNumEars; ++ear)
    {
        const auto& x = out[(size_t) ear];
        EXPECT_EQ (loudest (x), loudest (expected[(size_t) ear])) << "ear " << ear;
        EXPECT_NEAR (x[(size_t) loudest (x)], expected[(size_t) ear][(size_t) loudest (x)], 1e-3f) << "ear " << ear;

        // Before the latency, only what the fraction of a sample in the responses' delays
        // spreads ahead of them (their first taps are not quite zero), 60 dB below their peak.
        for (size_t k = 0; k < kAt + BinauralRenderer::kLatency; ++k)
            ASSERT_LT (std::fabs (x[k]), 1.0e-3f * std::fabs (x[(size_t) loudest (x)])) << "before the latency, sample " << k;
        // The transform's tail has played out: silence is exact.
        for (size_t k = kAt + 1792; k < x.size(); ++k)
            ASSERT_EQ (x[k], 0.0f) << "after the tail, sample " << k;
    }
}

struct HeardCase
{
    const char* what;
    int configuration, channel;
    bool leftLouder;
};

TEST (PreciseMode, HeightLayoutsHearEachChannelFromItsSide)
{
    const HeardCase cases[] = {
        { "5.1.4 Ltf", kFiveOneFour, 6, true },  { "5.1.4 Rtf", kFiveOneFour, 7, false },
        { "5.1.4 Ltr", kFiveOneFour, 8, true },  { "5.1.4 Rtr", kFiveOneFour, 9, false },
        { "5.1.4 Ls", kFiveOneFour, 4, true },   { "7.1.4 Rss", kSevenOneFour, 7, false },
        { "7.1.4 Ltf", kSevenOneFour, 8, true }, { "7.1.4 Rtr", kSevenOneFour, 11, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto r = std::make_unique<BinauralRenderer>(); // the option off: heights render precisely anyway
        r->setPanGain (4.0f);
        r->setInputConfiguration (c.configuration);
        EXPECT_FALSE (r->isPrecise());
        EXPECT_TRUE (r->isRenderingPrecisely());

        Stream in ((size_t) InputConfiguration::get (c.configuration).channelCount, std::vector<float> (4096, 0.0f));
        in[(size_t) c.channel][0] = 1.0f;
        const auto out = renderInCalls (*r, in, { 256 });
        double energy[kNumEars] {};
        for (int ear = 0; ear < kNumEars; ++ear)
            for (const float x : out[(size_t) ear])
                energy[ear] += (double) x * x;
        EXPECT_GT (energy[0] + energy[1], 0.1);
        EXPECT_EQ (energy[0] > energy[1], c.leftLouder);
    }
}

TEST (PreciseMode, ChannelsPastABedLayoutsOwnAreNotHeardFromAbove)
{
    // Handed twelve channels, 7.1 reads eight; the rest land in the height slots, which
    // precise mode hears only for a layout with heights (the ring has nothing there).
    auto r = preciseRenderer (kSevenOne);
    Stream in (kMaxInputChannels, std::vector<float> (4096, 0.0f));
    for (int c = 8; c < kMaxInputChannels; ++c)
        in[(size_t) c][0] = 1.0f;
    const auto out = renderInCalls (*r, in, { 512 });
    for (const auto& ear : out)
        EXPECT_EQ (*std::max_element (ear.begin(), ear.end(), [] (float a, float b) { return std::fabs (a) < std::fabs (b); }), 0.0f);
}

TEST (PreciseMode, TheLowFrequencyChannelIsHeardFromBehindAsInTheRing)
{
    // LFE is channel 3 of 7.1: behind the listener, both ears alike.
    auto r = preciseRenderer (kSevenOne);
    Stream in (8, std::vector<float> (4096, 0.0f));
    in[3][0] = 1.0f;
    const auto out = renderInCalls (*r, in, { 512 });
    double energy[kNumEars] {};
    for (int ear = 0; ear < kNumEars; ++ear)
        for (const float x : out[(size_t) ear])
            energy[ear] += (double) x * x;
    EXPECT_GT (energy[0], 0.01);
    EXPECT_NEAR (10.0 * std::log10 (energy[0] / energy[1]), 0.0, 0.5);
    EXPECT_EQ (r->channelDirection (3), (ChannelDirection { 180.0f, 0.0f }));
}

TEST (PreciseMode, ChannelDirectionsFollowAngleAndWidthAroundTheVerticalAxis)
{
    BinauralRenderer r;
    r.setInputConfiguration (kSevenOneFour);
    const ChannelDirection base[] = { { 330, 0 }, { 30, 0 }, { 0, 0 }, { 180, 0 }, { 240, 0 }, { 120, 0 },
                                      { 270, 0 }, { 90, 0 }, { 315, 45 }, { 45, 45 }, { 225, 45 }, { 135, 45 } };
    for (int c = 0; c < kMaxInputChannels; ++c)
        EXPECT_EQ (r.channelDirection (c), base[c]) << "channel " << c;

    r.setAngle (0.25f); // 90 degrees
    r.setWidth (0.0f);  // every channel there, heights still up
    for (int c = 0; c < kMaxInputChannels; ++c)
    {
        EXPECT_NEAR (r.channelDirection (c).azimuthDegrees, 90.0f, 1e-3f) << "channel " << c;
        EXPECT_EQ (r.channelDirection (c).elevationDegrees, base[c].elevationDegrees) << "channel " << c;
    }
    r.setWidth (0.5f); // halfway, the short way round: Ltf from 315 to 22.5
    EXPECT_NEAR (r.channelDirection (8).azimuthDegrees, 22.5f, 1e-3f);
    EXPECT_NEAR (r.channelDirection (10).azimuthDegrees, 157.5f, 1e-3f);
}

/** A 500 Hz tone into the centre of 7.1 with the given change in the middle of it; the
    largest step between samples while the change is heard, over the largest the tone makes
    before or after it (a new direction or mode may well make the tone louder). */
template <typename Change>
double stepAroundChange (BinauralRenderer& r, Change change)
{
    constexpr int kLength = 44100;
    Stream in (8, std::vector<float> (kLength, 0.0f));
    for (int k = 0; k < kLength; ++k)
        in[2][(size_t) k] = 0.5f * (float) std::sin (2.0 * kPi * 500.0 * k / 44100.0);
    const auto out = renderInCalls (r, in, { 441 }, [&] (long long position)
    {
        if (position == kLength / 2)
            change (r);
    });
    double worst = 0.0;
    for (int ear = 0; ear < kNumEars; ++ear)
    {
        const auto& x = out[(size_t) ear];
        constexpr size_t kChange = kLength / 2, kHeard = 8192; // the change plays out within
        const double steady = std::max (largestStep (x, kLength / 4, kChange), largestStep (x, kChange + kHeard, kLength));
        worst = std::max (worst, largestStep (x, kChange, kChange + kHeard) / steady);
    }
    return worst;
}

TEST (PreciseMode, ChangesWhilePlayingMakeNoClick)
{
    // A click is a step between samples far beyond what the tone itself makes.
    auto ringToPrecise = std::make_unique<BinauralRenderer>();
    ringToPrecise->setInputConfiguration (kSevenOne);
    EXPECT_LT (stepAroundChange (*ringToPrecise, [] (BinauralRenderer& r) { r.setPrecise (true); }), 1.3) << "ring to precise";

    auto preciseToRing = preciseRenderer (kSevenOne);
    EXPECT_LT (stepAroundChange (*preciseToRing, [] (BinauralRenderer& r) { r.setPrecise (false); }), 1.3) << "precise to ring";

    auto turned = preciseRenderer (kSevenOne);
    EXPECT_LT (stepAroundChange (*turned, [] (BinauralRenderer& r) { r.setWidth (0.0f); r.setAngle (0.3f); }), 1.3)
        << "centre jumped to 108 degrees";

    auto otherSphere = preciseRenderer (kSevenOne);
    EXPECT_LT (stepAroundChange (*otherSphere, [] (BinauralRenderer& r)
    {
        // The same sphere again, from another thread's point of view: taken up with a crossfade.
        EXPECT_TRUE (r.queueSphere (std::make_shared<SphereFilters> (SphereSet::embedded(), r.fftBackend())));
    }), 1.3) << "sphere handed over";
}

TEST (PreciseMode, TheOptionOffLeavesTheRingAsItWas)
{
    // The option on and off again in silence: once its gains have glided in, the ring renders
    // as one that was never switched, to within where the glides settled (a gain within 1e-6
    // of its target stays where it is, so that depends on when the glide began).
    const auto in = noise (8, 20000, 9);
    const Stream silence (8, std::vector<float> (64, 0.0f)), settling (8, std::vector<float> (8192, 0.0f));

    BinauralRenderer toggled;
    toggled.setPanGain (4.0f);
    toggled.setInputConfiguration (kSevenOne);
    toggled.setPrecise (true);
    renderInCalls (toggled, silence, { 64 });
    EXPECT_TRUE (toggled.isRenderingPrecisely());
    toggled.setPrecise (false);
    renderInCalls (toggled, settling, { 512 });
    const auto rest = renderInCalls (toggled, in, { 512 });
    EXPECT_FALSE (toggled.isRenderingPrecisely());

    BinauralRenderer untouched;
    untouched.setPanGain (4.0f);
    untouched.setInputConfiguration (kSevenOne);
    renderInCalls (untouched, silence, { 64 });
    renderInCalls (untouched, settling, { 512 });
    const auto expected = renderInCalls (untouched, in, { 512 });
    for (int ear = 0; ear < kNumEars; ++ear)
        for (size_t k = 0; k < expected[0].size(); ++k)
            ASSERT_NEAR (rest[(size_t) ear][k], expected[(size_t) ear][k], 1e-5f) << "ear " << ear << ", sample " << k;
    EXPECT_GT (*std::max_element (rest[0].begin(), rest[0].end()), 0.01f);
}

TEST (PreciseMode, ASteadySourceMakesNoNewFilters)
{
    auto r = preciseRenderer (kSevenOne);
    const auto in = noise (8, 8 * 768, 3);
    renderInCalls (*r, in, { 512 });
    const auto made = r->sphereConvolver().filtersMade();
    renderInCalls (*r, in, { 512 });
    EXPECT_EQ (r->sphereConvolver().filtersMade(), made);
    r->setAngle (0.5f);
    r->setWidth (0.5f);
    renderInCalls (*r, in, { 512 });
    EXPECT_GT (r->sphereConvolver().filtersMade(), made);
}
} // namespace

namespace
{
TEST (PreciseMode, NothingSoundsWellBeforeTheDirectSound)
{
    // An impulse on each channel of 7.1.4: what comes out more than 32 samples before the
    // response's onset (its first sample at a tenth of the peak) stays 45 dB below the peak,
    // however the neighbours' spectra had to be brought to their power in between.
    for (int channel = 0; channel < 12; ++channel)
    {
        auto r = preciseRenderer (kSevenOneFour);
        Stream in (12, std::vector<float> (8192 + 4096));
        in[(size_t) channel][8192] = 1.0f;
        const auto out = renderInCalls (*r, in, { 256 });

        float peak = 0.0f;
        size_t onset = 0;
        for (size_t k = 8192; k < out[0].size(); ++k)
            peak = std::max ({ peak, std::fabs (out[0][k]), std::fabs (out[1][k]) });
        for (size_t k = 8192; k < out[0].size() && onset == 0; ++k)
            if (std::max (std::fabs (out[0][k]), std::fabs (out[1][k])) >= 0.1f * peak)
                onset = k;
        float early = 0.0f;
        for (size_t k = 8192; k + 32 < onset; ++k)
            early = std::max ({ early, std::fabs (out[0][k]), std::fabs (out[1][k]) });
        EXPECT_LT (20.0 * std::log10 (early / peak + 1.0e-12), -45.0) << "channel " << channel;
    }
}
} // namespace
