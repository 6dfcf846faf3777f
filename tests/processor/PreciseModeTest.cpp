// The rendering option and the height layouts through the processor: where each channel is
// heard, the rate option in precise mode, what the saved state holds, how a restore reads it,
// and which configurations a channel count chooses.
#include "ProcessorFixture.h"

#include "CueMeasures.h"

#include <cmath>
#include <string>
#include <vector>

namespace
{
using H = juce::PluginHostType;

void restoreText (VantorAudioProcessor& p, const juce::String& text)
{
    const auto block = blockWith (text);
    p.setStateInformation (block.getData(), (int) block.getSize());
}

const juce::String kTodaysDocument = "<Root><Angle>0</Angle><Width>1</Width><Gain>0.9</Gain><idxInputConfig>1</idxInputConfig>"
                                     "<idxBassBoost>0</idxBassBoost><idxGUI>0</idxGUI></Root>";

constexpr double kRate = 48000.0;
constexpr int kSettle = 8192; // every gain glides in from silence, and a change of mode fades over a hop
constexpr int kLength = 4096;

using Direction = vendrasolith::ChannelDirection;

struct Ears
{
    std::vector<double> left, right;
};

Ears earsOf (const float* left, const float* right, int from, int to)
{
    Ears ears;
    for (int k = from; k < to; ++k)
    {
        ears.left.push_back (left[k]);
        ears.right.push_back (right[k]);
    }
    return ears;
}

/** The processor's two ears for an impulse on one channel of a configuration, from the
    convolver's delay on. */
Ears heardThroughProcessor (int configuration, int channel, bool precise, double rate = kRate, bool trueRate = false)
{
    const int channels = VantorAudioProcessor::channelCountOf (configuration);
    auto processor = std::make_unique<VantorAudioProcessor> (H::UnknownHost);
    processor->setPlayConfigDetails (channels, 2, rate, 512);
    processor->requestInputConfiguration (configuration);
    processor->setPrecise (precise);
    processor->setTrueRate (trueRate);
    processor->prepareToPlay (rate, 512);

    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (channels, kSettle);
    buffer.clear();
    processor->processBlock (buffer, midi);
    buffer.setSize (channels, kLength);
    buffer.clear();
    buffer.setSample (channel, 0, 1.0f);
    processor->processBlock (buffer, midi);
    return earsOf (buffer.getReadPointer (0), buffer.getReadPointer (1), vendrasolith::BinauralRenderer::kLatency, kLength);
}

/** A single source at a direction, rendered precisely by the renderer alone with the gain
    the processor gives it: what a channel of that loudspeaker must sound like. */
Ears heardFrom (Direction direction)
{
    vendrasolith::BinauralRenderer renderer;
    renderer.setPanGain (4.0f);
    renderer.setPrecise (true);
    vendrasolith::ChannelRouting routing;
    routing.channelCount = 1;
    routing.slotOfChannel[0] = vendrasolith::kNumBedSlots; // a height slot takes any direction
    routing.heightDirections[0] = direction;
    renderer.setRouting (routing);

    std::vector<float> input ((size_t) kSettle, 0.0f), left ((size_t) kSettle), right ((size_t) kSettle);
    const float* in[] = { input.data() };
    float* out[] = { left.data(), right.data() };
    renderer.render (in, out, 1, kSettle);
    input[0] = 1.0f;
    renderer.render (in, out, 1, kLength);
    return earsOf (left.data(), right.data(), vendrasolith::BinauralRenderer::kLatency, kLength);
}

double largestDifference (const std::vector<double>& a, const std::vector<double>& b)
{
    double largest = 0.0;
    for (size_t k = 0; k < a.size(); ++k)
        largest = std::max (largest, std::abs (a[k] - b[k]));
    return largest;
}

double peakOf (const Ears& ears)
{
    double peak = 0.0;
    for (const auto* ear : { &ears.left, &ears.right })
        for (const double x : *ear)
            peak = std::max (peak, std::abs (x));
    return peak;
}

/** The largest difference between two sounds' third-octave levels from 4 to 16 kHz, where
    the ear reads elevation, over both ears. */
double largestBandDifferenceDb (const Ears& a, const Ears& b)
{
    const auto centres = vendrasolith::hrtf::thirdOctaveCentres (4000.0, 16000.0);
    double largest = 0.0;
    for (const auto ear : { &Ears::left, &Ears::right })
    {
        const auto x = vendrasolith::hrtf::bandLevelsDb (a.*ear, kRate, centres), y = vendrasolith::hrtf::bandLevelsDb (b.*ear, kRate, centres);
        for (size_t i = 0; i < centres.size(); ++i)
            largest = std::max (largest, std::abs (x[i] - y[i]));
    }
    return largest;
}

struct Loudspeaker
{
    const char* name;
    Direction direction;
};

// The height layouts in WAV order: heights 45 degrees up at +-45 (front) and +-135 (rear); the
// bed where the other layouts put it, the LFE behind as in every layout.
const std::vector<Loudspeaker> fivePointOnePointFour {
    { "L", { 330, 0 } }, { "R", { 30, 0 } }, { "C", { 0, 0 } }, { "LFE", { 180, 0 } }, { "Ls", { 240, 0 } }, { "Rs", { 120, 0 } },
    { "Ltf", { 315, 45 } }, { "Rtf", { 45, 45 } }, { "Ltr", { 225, 45 } }, { "Rtr", { 135, 45 } } };
const std::vector<Loudspeaker> sevenPointOnePointFour {
    { "L", { 330, 0 } }, { "R", { 30, 0 } }, { "C", { 0, 0 } }, { "LFE", { 180, 0 } }, { "Lrs", { 240, 0 } }, { "Rrs", { 120, 0 } },
    { "Lss", { 270, 0 } }, { "Rss", { 90, 0 } },
    { "Ltf", { 315, 45 } }, { "Rtf", { 45, 45 } }, { "Ltr", { 225, 45 } }, { "Rtr", { 135, 45 } } };

TEST (HeightLayouts, EveryChannelIsHeardFromItsLoudspeakerWithOrWithoutTheOption)
{
    for (const auto& [configuration, loudspeakers] : { std::pair { 10, fivePointOnePointFour }, std::pair { 11, sevenPointOnePointFour } })
    {
        ASSERT_EQ (VantorAudioProcessor::channelCountOf (configuration), (int) loudspeakers.size());
        for (int channel = 0; channel < (int) loudspeakers.size(); ++channel)
        {
            const auto& speaker = loudspeakers[(size_t) channel];
            SCOPED_TRACE (std::to_string (configuration) + ", " + speaker.name);
            const auto expected = heardFrom (speaker.direction);

            // Height layouts are rendered precisely whatever the option says.
            for (const bool option : { false, true })
            {
                const auto heard = heardThroughProcessor (configuration, channel, option);
                EXPECT_LE (largestDifference (heard.left, expected.left), 1.0e-5 * peakOf (expected)) << "option " << option;
                EXPECT_LE (largestDifference (heard.right, expected.right), 1.0e-5 * peakOf (expected)) << "option " << option;
            }

            // The side it is heard on, by the time difference (positive: the left ear first).
            const double lateral = std::sin (juce::degreesToRadians ((double) speaker.direction.azimuthDegrees));
            const double itd = vendrasolith::hrtf::interauralDelaySeconds (expected.left, expected.right, kRate);
            if (std::abs (lateral) > 0.1)
            {
                EXPECT_GT (itd * -lateral, 100.0e-6) << itd;
            }
            else
            {
                EXPECT_LT (std::abs (itd), 30.0e-6);
            }

            // A height is not its azimuth in the horizontal plane: the pinna's cue differs.
            if (speaker.direction.elevationDegrees > 0.0f)
            {
                EXPECT_GT (largestBandDifferenceDb (expected, heardFrom ({ speaker.direction.azimuthDegrees, 0.0f })), 3.0);
            }
        }
    }
}

TEST (HeightLayouts, TheProcessorSaysWhereEachChannelIsAndThatItRendersPrecisely)
{
    HostedProcessor host (12, 2);
    host.prepare();
    auto& p = *host.processor;
    ASSERT_EQ (p.getInputConfiguration(), 11);
    EXPECT_FALSE (p.isPrecise());
    EXPECT_TRUE (p.isRenderingPrecisely());
    EXPECT_TRUE (p.readsHeightLayout());
    for (int channel = 0; channel < 12; ++channel)
    {
        const auto direction = p.getChannelDirection (channel);
        EXPECT_NEAR (direction.azimuthDegrees, sevenPointOnePointFour[(size_t) channel].direction.azimuthDegrees, 1.0e-3f) << channel;
        EXPECT_NEAR (direction.elevationDegrees, sevenPointOnePointFour[(size_t) channel].direction.elevationDegrees, 1.0e-3f) << channel;
    }

    // Width 0 gathers every channel at Angle, around the vertical axis: elevations stay.
    p.setParameter (VantorAudioProcessor::angleIndex, 0.25f);
    p.setParameter (VantorAudioProcessor::widthIndex, 0.0f);
    for (const int channel : { 0, 8, 11 })
    {
        EXPECT_NEAR (p.getChannelDirection (channel).azimuthDegrees, 90.0f, 1.0e-3f) << channel;
        EXPECT_NEAR (p.getChannelDirection (channel).elevationDegrees, channel < 8 ? 0.0f : 45.0f, 1.0e-3f) << channel;
    }

    // A bed layout renders on the ring unless the option is on.
    HostedProcessor bed (8, 2);
    bed.prepare();
    EXPECT_FALSE (bed.processor->isRenderingPrecisely());
    EXPECT_FALSE (bed.processor->readsHeightLayout());
    bed.processor->setPrecise (true);
    EXPECT_TRUE (bed.processor->isRenderingPrecisely());
    EXPECT_EQ (bed.processor->getLatencySamples(), VantorAudioProcessor::kLatencySamples);
}

TEST (PreciseMode, TheRateOptionKeepsTheSideLoudspeakersTimeDifference)
{
    // 7.1's right side loudspeaker (90 degrees) in precise mode: at 96 kHz the sphere used as
    // it is shrinks the time difference by about the ratio of the rates; with the rate option
    // it stays as at 44.1 kHz.
    constexpr int sevenOne = 5, rightSide = 7;
    const auto itdAt = [&] (double rate, bool trueRate)
    {
        const auto ears = heardThroughProcessor (sevenOne, rightSide, true, rate, trueRate);
        return std::abs (vendrasolith::hrtf::interauralDelaySeconds (ears.left, ears.right, rate));
    };
    const double reference = itdAt (44100.0, false);
    EXPECT_GT (reference, 600.0e-6);
    EXPECT_NEAR (itdAt (96000.0, true), reference, 0.01 * reference);
    EXPECT_LT (itdAt (96000.0, false), 0.6 * reference);
}

TEST (PreciseState, WrittenOnlyWhileOnBesideTheRateOption)
{
    struct Case
    {
        bool trueRate, precise;
        const char* tail;
    };
    for (const auto& c : { Case { false, false, "" }, Case { false, true, "<precise>1</precise>" },
                           Case { true, false, "<trueRate>1</trueRate>" },
                           Case { true, true, "<trueRate>1</trueRate><precise>1</precise>" } })
    {
        HostedProcessor host (2, 2);
        host.prepare();
        host.processor->setTrueRate (c.trueRate);
        host.processor->setPrecise (c.precise);
        EXPECT_EQ (stateText (*host.processor), kTodaysDocument.replace ("</Root>", juce::String (c.tail) + "</Root>"));

        // Switched off again, the document is today's, byte for byte.
        host.processor->setTrueRate (false);
        host.processor->setPrecise (false);
        EXPECT_EQ (stateText (*host.processor), kTodaysDocument);
    }
}

TEST (PreciseState, RoundTripAndWhatARestoreReads)
{
    HostedProcessor source;
    source.processor->setPrecise (true);
    juce::MemoryBlock saved;
    source.processor->getStateInformation (saved);
    HostedProcessor target;
    target.processor->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (target.processor->isPrecise());
    EXPECT_FALSE (target.processor->isTrueRate());

    // The element stands for on; a state without it was saved with the option off, so a
    // restore switches it off, as a host's undo or preset change expects. The rate option
    // is read on its own.
    struct Case
    {
        const char* elements;
        bool precise;
    };
    for (const auto& c : { Case { "<precise>1</precise>", true }, Case { "<PRECISE>1</PRECISE>", true },
                           Case { "<precise>2.9</precise>", true }, Case { "<precise>0</precise>", false },
                           Case { "<precise>on</precise>", false }, Case { "<precise/>", false }, Case { "", false },
                           Case { "<precise>1</precise><precise>0</precise>", false },
                           Case { "<trueRate>1</trueRate>", false } })
    {
        for (const bool before : { false, true })
        {
            HostedProcessor host;
            host.processor->setPrecise (before);
            restoreText (*host.processor, juce::String ("<Root><Gain>0.5</Gain>") + c.elements + "</Root>");
            EXPECT_EQ (host.processor->isPrecise(), c.precise) << c.elements << ", on before: " << before;
        }
    }

    // A block that is no state changes nothing.
    HostedProcessor host;
    host.processor->setPrecise (true);
    const char garbage[] = "VC2?not a state at all";
    host.processor->setStateInformation (garbage, (int) sizeof (garbage));
    EXPECT_TRUE (host.processor->isPrecise());
}

TEST (HeightLayouts, SavedAndRestoredAsConfigurationsTenAndEleven)
{
    for (const int configuration : { 10, 11 })
    {
        HostedProcessor source (configuration == 10 ? 10 : 12, 2);
        source.prepare();
        EXPECT_EQ (source.processor->getInputConfiguration(), configuration) << "chosen by the channel count";
        EXPECT_TRUE (stateText (*source.processor).contains ("<idxInputConfig>" + juce::String (configuration) + "</idxInputConfig>"));

        juce::MemoryBlock saved;
        source.processor->getStateInformation (saved);
        HostedProcessor target (12, 2);
        target.prepare();
        target.processor->requestInputConfiguration (1);
        target.processor->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (target.processor->getInputConfiguration(), configuration);

        auto buffer = noise (12, 512);
        target.process (buffer, 512);
        EXPECT_EQ (target.processor->getActiveInputCount(), configuration == 10 ? 10 : 12);
    }
}

TEST (HeightLayouts, TooFewChannelsFallBackToMonoAsForEveryLayout)
{
    HostedProcessor host (8, 2);
    host.prepare();
    restoreText (*host.processor, "<Root><idxInputConfig>11</idxInputConfig></Root>");
    auto buffer = noise (8, 512);
    host.process (buffer, 512);
    EXPECT_EQ (host.processor->getInputConfiguration(), 0);
    EXPECT_EQ (host.processor->getActiveInputCount(), 1);
    EXPECT_TRUE (allFinite (buffer));
}
} // namespace
