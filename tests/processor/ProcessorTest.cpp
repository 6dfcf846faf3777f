/*
 * Each test builds its own HostedProcessor and checks, through the processor's public calls, its
 * defaults and reported latency, how its three parameters store and print values, which input
 * configuration it picks for each host and channel count, the fallback to mono, where the binaural
 * pair lands, and that the output depends neither on the host's block size nor on non-finite
 * parameters or input. prepare() comes before any processing, and a requested configuration is
 * only checked against the channel count when audio runs.
 */
#include "ProcessorFixture.h"

#include <limits>
#include <random>

namespace
{
using H = juce::PluginHostType;

// The host is never prepared here, so these values, the 792-sample latency included, are the ones
// a new instance reports.
TEST (VantorAudioProcessor, FreshInstanceHasItsDefaultsAndLatency)
{
    HostedProcessor host;
    auto& p = *host.processor;
    EXPECT_EQ (p.getName(), "Vendrasolith");
    EXPECT_EQ (p.getLatencySamples(), 792);
    EXPECT_EQ (p.getInputConfiguration(), VantorAudioProcessor::kNotChosen);
    EXPECT_TRUE (p.isEditorRefreshPending());
    EXPECT_EQ (p.getGuiIndex(), 0);
    EXPECT_EQ (p.getBassBoostStep(), 0);
    EXPECT_EQ (p.getNumPrograms(), 1);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    // There is one program, yet an out-of-range index still gets the name "Default".
    EXPECT_EQ (p.getProgramName (5), "Default");
    // Channel names are one-based numbers: index 0 is "1", index 7 is "8".
    EXPECT_EQ (p.getInputChannelName (0), "1");
    EXPECT_EQ (p.getOutputChannelName (7), "8");
    EXPECT_TRUE (p.acceptsMidi());
    EXPECT_FALSE (p.producesMidi());
    EXPECT_EQ (p.getTailLengthSeconds(), 0.0);
}

TEST (VantorAudioProcessor, ParametersAsHostsSeeThem)
{
    HostedProcessor host;
    auto& p = *host.processor;
    const auto& params = p.getParameters();
    // The order is Angle, Width, Gain, matching indices 0, 1 and 2.
    ASSERT_EQ (params.size(), 3);

    const char* names[] = { "Angle", "Width", "Gain" };
    const float defaults[] = { 0.0f, 1.0f, 0.9f };
    const char* texts[] = { "0", "1", "0.9" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (params[i]->getName (100), names[i]);
        EXPECT_EQ (params[i]->getDefaultValue(), defaults[i]);
        EXPECT_EQ (params[i]->getValue(), defaults[i]);
        EXPECT_EQ (params[i]->getCurrentValueAsText(), texts[i]);
        EXPECT_EQ (params[i]->getLabel(), "");
    }
    // A length limit of 3 cuts "Angle" to "Ang".
    EXPECT_EQ (params[0]->getName (3), "Ang");

    // 1.5 lies outside 0 to 1 and is kept as given; text shows up to six significant digits, so
    // 1/3 prints "0.333333" and 1e-5 prints "1e-05".
    p.setParameter (0, 1.5f);
    p.setParameter (1, 1.0f / 3.0f);
    EXPECT_EQ (params[0]->getValue(), 1.5f) << "values are stored unclamped";
    EXPECT_EQ (params[0]->getCurrentValueAsText(), "1.5");
    EXPECT_EQ (params[1]->getCurrentValueAsText(), "0.333333");
    EXPECT_EQ (params[1]->getText (1.0e-5f, 100), "1e-05");
}

TEST (VantorAudioProcessor, UnknownParameterIndicesChangeNothing)
{
    HostedProcessor host;
    auto& p = *host.processor;
    // The flag is cleared first, so only the two out-of-range calls could raise it again.
    p.setEditorRefreshPending (false);
    p.setParameter (3, 0.5f);
    p.setParameter (-1, 0.5f);
    EXPECT_FALSE (p.isEditorRefreshPending());
    // An unknown index reads as 0 and has no parameter object.
    EXPECT_EQ (p.getParameterValue (3), 0.0f);
    EXPECT_EQ (p.getParameterObject (3), nullptr);

    // 0.9 is Gain's default, so the value does not change and the flag still rises.
    p.setParameter (2, 0.9f);
    EXPECT_TRUE (p.isEditorRefreshPending()) << "every known index raises the flag, even unchanged";
}

struct AutoCase
{
    H::HostType host;
    int inputs;
    int expected;
};

TEST (VantorAudioProcessor, AutomaticConfigurationFollowsHostAndChannelCount)
{
    // The host changes the choice for a bed layout: six inputs give 2 under an unknown host, 3 in
    // Pro Tools and 8 in Logic.
    const AutoCase cases[] = {
        { H::UnknownHost, 1, 0 }, { H::UnknownHost, 2, 1 }, { H::UnknownHost, 6, 2 }, { H::UnknownHost, 8, 5 },
        { H::AvidProTools, 2, 1 }, { H::AvidProTools, 6, 3 }, { H::AvidProTools, 8, 6 },
        { H::AppleLogic, 2, 1 }, { H::AppleLogic, 6, 8 }, { H::AppleLogic, 8, 9 }, { H::AppleLogic, 1, 0 },
        // The height layouts have one channel order each, the same in every host.
        { H::UnknownHost, 10, 10 }, { H::UnknownHost, 12, 11 }, { H::AvidProTools, 12, 11 }, { H::AppleLogic, 10, 10 },
    };
    for (const auto& c : cases)
    {
        // Outputs match inputs, except that mono and the height layouts, which have more than 8
        // inputs, get a stereo pair.
        const int outs = c.inputs == 1 || c.inputs > 8 ? 2 : c.inputs;
        HostedProcessor host (c.inputs, outs, c.host);
        host.prepare();
        EXPECT_EQ (host.processor->getInputConfiguration(), c.expected) << "host " << (int) c.host << " inputs " << c.inputs;
        EXPECT_EQ (host.processor->getActiveInputCount(), VantorAudioProcessor::channelCountOf (c.expected));
    }
}

TEST (VantorAudioProcessor, OnlyCubaseRechoosesAConfigurationOnEveryPrepare)
{
    for (auto hostType : { H::UnknownHost, H::SteinbergNuendo5, H::SteinbergCubase10 })
    {
        // A request for configuration 5 survives a second prepare, except under Cubase, where
        // prepare picks again from the 2 channels and lands on 1.
        HostedProcessor host (2, 2, hostType);
        host.prepare();
        host.processor->requestInputConfiguration (5);
        host.prepare();
        const bool cubase = hostType == H::SteinbergCubase10;
        EXPECT_EQ (host.processor->getInputConfiguration(), cubase ? 1 : 5) << (int) hostType;
    }
}

TEST (VantorAudioProcessor, TooFewHostChannelsFallBackToMono)
{
    HostedProcessor host (2, 2);
    host.prepare();
    // Configuration 5 needs more channels than the two offered, so the next block falls back to
    // configuration 0 with a single active input.
    host.processor->requestInputConfiguration (5);

    auto buffer = noise (2, 512);
    host.process (buffer, 512);
    EXPECT_EQ (host.processor->getInputConfiguration(), 0);
    EXPECT_EQ (host.processor->getActiveInputCount(), 1);
    EXPECT_FALSE (host.processor->isConfigurationPending());
}

TEST (VantorAudioProcessor, ExtraOutputsAreSilentAndTheBinauralPairIsOnTheFirstTwo)
{
    for (int outs : { 6, 8 })
    {
        HostedProcessor host (outs, outs);
        host.prepare();
        auto buffer = noise (outs, 4096);
        host.process (buffer, 512);
        // Every channel from 2 up must be exactly zero over the whole buffer.
        for (int c = 2; c < outs; ++c)
            EXPECT_EQ (buffer.getMagnitude (c, 0, 4096), 0.0f) << "channel " << c;
        // Sound is looked for only from sample 768 on, just ahead of the 792-sample latency.
        EXPECT_GT (buffer.getMagnitude (0, 768, 4096 - 768), 0.0f);
        EXPECT_GT (buffer.getMagnitude (1, 768, 4096 - 768), 0.0f);
    }
}

TEST (VantorAudioProcessor, AnImpulseArrivesAfterTheReportedLatency)
{
    HostedProcessor host (2, 2);
    host.prepare();
    juce::AudioBuffer<float> buffer (2, 2048);
    buffer.clear();
    buffer.setSample (0, 0, 1.0f);
    buffer.setSample (1, 0, 1.0f);
    // 256-sample blocks make the impulse's response cross several block boundaries.
    host.process (buffer, 256);

    int loudest = 0;
    for (int k = 0; k < 2048; ++k)
        if (std::fabs (buffer.getSample (0, k)) > std::fabs (buffer.getSample (0, loudest)))
            loudest = k;
    EXPECT_EQ (buffer.getMagnitude (0, 0, 768), 0.0f);
    // The peak may sit up to 30 samples from 792, but nothing may come out before 768.
    EXPECT_NEAR (loudest, 792, 30) << "the direct sound lands close to the reported latency";
}

TEST (VantorAudioProcessor, OutputIsTheSameWhateverTheHostBlockSize)
{
    // Every render builds a new processor with the same settings and noise seeds, so only the
    // block size differs.
    auto render = [] (int blockSize)
    {
        HostedProcessor host (8, 8);
        host.prepare();
        host.processor->setParameter (0, 0.2f);
        host.processor->setParameter (1, 0.6f);
        host.processor->setBassBoostStep (2);
        auto buffer = noise (8, 40000, 5);
        // Let every glide settle before the comparison so block starts cannot matter.
        auto warmUp = noise (8, 30000, 6);
        host.process (warmUp, 8192);
        host.process (buffer, blockSize);
        return buffer;
    };

    const auto reference = render (8192);
    // The sizes include 1, odd sizes, sizes either side of 768, and one larger than the 8192
    // reference.
    for (int blockSize : { 1, 97, 767, 768, 769, 20000 })
    {
        const auto out = render (blockSize);
        // Only the binaural pair is compared, and it must match sample for sample, not just
        // closely.
        for (int c = 0; c < 2; ++c)
            for (int k = 0; k < 40000; ++k)
                ASSERT_EQ (out.getSample (c, k), reference.getSample (c, k)) << "block " << blockSize << " channel " << c << " sample " << k;
    }
}

TEST (VantorAudioProcessor, NoParameterValueOrInputCanMakeTheOutputNonFinite)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Each value goes to all three parameters: NaN, both infinities, huge magnitudes, and 8.5 and
    // 1.5, which lie outside 0 to 1.
    const float values[] = { nan, inf, -inf, 1.0e30f, -1.0e30f, 8.5f, 1.5f };

    for (float value : values)
    {
        HostedProcessor host (8, 8);
        host.prepare();
        for (int i = 0; i < 3; ++i)
            host.processor->setParameter (i, value);
        host.processor->setBassBoostStep (3);

        auto buffer = noise (8, 4096);
        // A NaN and an infinity are also placed in the noise input itself.
        buffer.setSample (0, 100, nan);
        buffer.setSample (3, 200, inf);
        host.process (buffer, 512);
        EXPECT_TRUE (allFinite (buffer)) << "value " << value;
        // NaN never compares equal to itself, so it is checked with isnan; every other value must
        // read back from Gain unchanged.
        EXPECT_TRUE (std::isnan (value) ? std::isnan (host.processor->getParameterValue (2))
                                        : host.processor->getParameterValue (2) == value) << "stored as received";
    }
}
} // namespace
