// Head tracking through the processor: poses sent as OSC over loopback turn the scene as a
// listener expects, recenter and inversions act as documented, a pose reaches the sound
// within a hop and a block, and a fast turn makes no click.
#include "ComplexFft.h"
#include "CueMeasures.h"
#include "ProcessorFixture.h"

#include <thread>

namespace
{
using vendrasolith::HeadOrientation;
constexpr double kRate = 48000.0;
constexpr int kBlock = 512;
constexpr int kMonoConfiguration = 0;
constexpr int kSevenOneFour = 11;
// Channels of 7.1.4 in WAV order: L R C LFE Lrs Rrs Lss Rss Ltf Rtf Ltr Rtr.
constexpr int kRight = 1, kRss = 7, kRtf = 9;

/** Sends OSC messages to a port on this machine and waits until the tracker has them. */
struct TrackerSender
{
    explicit TrackerSender (VantorAudioProcessor& p) : processor (p) {}

    void send (const juce::String& address, std::initializer_list<float> values)
    {
        juce::MemoryOutputStream out;
        const auto writeString = [&out] (const juce::String& text)
        {
            const auto length = text.getNumBytesAsUTF8() + 1;
            out.write (text.toRawUTF8(), length);
            out.writeRepeatedByte ('\0', (4 - length % 4) % 4);
        };
        writeString (address);
        writeString ("," + juce::String::repeatedString ("f", (int) values.size()));
        for (float v : values)
            out.writeFloatBigEndian (v);

        auto& tracker = processor.getHeadTracker();
        const auto before = tracker.packetsHandled();
        ASSERT_EQ (socket.write ("127.0.0.1", tracker.listeningPort(), out.getData(), (int) out.getDataSize()),
                   (int) out.getDataSize());
        for (int i = 0; i < 2000 && tracker.packetsHandled() == before; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ASSERT_GT (tracker.packetsHandled(), before);
    }

    VantorAudioProcessor& processor;
    juce::DatagramSocket socket;
};

/** A processor listening for a tracker on a free port, reading the given configuration. */
struct TrackedProcessor : HostedProcessor
{
    TrackedProcessor (int channels, int configuration) : HostedProcessor (channels, 2)
    {
        processor->setPlayConfigDetails (channels, 2, kRate, kBlock);
        processor->requestInputConfiguration (configuration);
        processor->prepareToPlay (kRate, kBlock);
        EXPECT_EQ (processor->setHeadTrackingPort (0), juce::String());
        EXPECT_EQ (processor->setHeadTracking (true), juce::String());
    }
};

struct Ears
{
    std::vector<double> left, right;
    /** Left over right, as the transfer between the ears (every octave alike). */
    double levelDb() const { return vendrasolith::hrtf::interauralLevelDb (left, right, kRate); }
    /** Left over right, broadband energy. */
    double energyDb() const
    {
        double l = 0.0, r = 0.0;
        for (size_t k = 0; k < left.size(); ++k)
            l += left[k] * left[k], r += right[k] * right[k];
        return 10.0 * std::log10 (l / r);
    }
    double delaySeconds() const { return vendrasolith::hrtf::interauralDelaySeconds (left, right, kRate); }
};

/** The response of both ears to an impulse on one channel, after the scene has settled. */
Ears impulseResponse (HostedProcessor& host, int channel)
{
    const int channels = host.processor->getTotalNumInputChannels();
    juce::AudioBuffer<float> settle (std::max (channels, 2), 8 * kBlock);
    settle.clear();
    host.process (settle, kBlock);

    const int length = 8 * kBlock;
    juce::AudioBuffer<float> buffer (std::max (channels, 2), length);
    buffer.clear();
    buffer.setSample (channel, 0, 1.0f);
    host.process (buffer, kBlock);
    Ears ears;
    for (int k = 0; k < length; ++k)
    {
        ears.left.push_back (buffer.getSample (0, k));
        ears.right.push_back (buffer.getSample (1, k));
    }
    return ears;
}

TEST (HeadTracking, TurningTheHeadRightBringsTheCentreToTheLeft)
{
    TrackedProcessor host (1, kMonoConfiguration);
    TrackerSender tracker (*host.processor);

    const auto ahead = impulseResponse (host, 0);
    EXPECT_NEAR (ahead.levelDb(), 0.0, 1.5) << "no pose yet: the source is ahead";

    tracker.send ("/ypr", { 90.0f, 0.0f, 0.0f });
    const auto turned = impulseResponse (host, 0);
    EXPECT_GT (turned.energyDb(), 10.0) << "left ear louder";
    EXPECT_GT (turned.delaySeconds(), 400.0e-6) << "left ear first";

    // The tracker's own recenter takes the turned head as ahead again.
    tracker.send ("/recenter", {});
    EXPECT_NEAR (impulseResponse (host, 0).levelDb(), 0.0, 1.5) << "recentred";

    // Yaw inverted: the same turn now brings the centre to the right.
    host.processor->getHeadTracker().recenter();
    tracker.send ("/ypr", { 0.0f, 0.0f, 0.0f });
    host.processor->getHeadTracker().recenter();
    host.processor->getHeadTracker().setInverted (vendrasolith::HeadTracker::Axis::yaw, true);
    tracker.send ("/yaw", { 90.0f });
    EXPECT_LT (impulseResponse (host, 0).energyDb(), -10.0) << "inverted yaw";
}

TEST (HeadTracking, PitchAndRollMoveChannelsAsAListenerExpects)
{
    TrackedProcessor host (12, kSevenOneFour);
    TrackerSender tracker (*host.processor);

    // Nose up by atan(sqrt 2) = 54.74 degrees brings the top front right speaker (45 degrees
    // right, 45 up) down to the horizontal plane, 30 degrees right: where the right front
    // speaker is heard without tracking.
    tracker.send ("/pitch", { 54.7356103f });
    const auto raised = impulseResponse (host, kRtf);

    HostedProcessor reference (12, 2);
    reference.processor->setPlayConfigDetails (12, 2, kRate, kBlock);
    reference.processor->requestInputConfiguration (kSevenOneFour);
    reference.processor->prepareToPlay (kRate, kBlock);
    const auto rightFront = impulseResponse (reference, kRight);
    double difference = 0.0, energy = 0.0;
    for (size_t k = 0; k < raised.left.size(); ++k)
    {
        difference += std::pow (raised.left[k] - rightFront.left[k], 2) + std::pow (raised.right[k] - rightFront.right[k], 2);
        energy += std::pow (rightFront.left[k], 2) + std::pow (rightFront.right[k], 2);
    }
    EXPECT_LT (10.0 * std::log10 (difference / energy), -40.0) << "nose up: heard as the right front speaker";

    // Right ear down by 90 degrees: the right side speaker is overhead, alike in both ears.
    tracker.send ("/ypr", { 0.0f, 0.0f, 0.0f });
    const auto side = impulseResponse (host, kRss);
    EXPECT_LT (side.energyDb(), -10.0) << "upright: the right ear is louder";
    tracker.send ("/roll", { 90.0f });
    const auto rolled = impulseResponse (host, kRss);
    EXPECT_NEAR (rolled.energyDb(), 0.0, 2.0) << "right ear down: overhead";
    EXPECT_NEAR (rolled.delaySeconds(), 0.0, 60.0e-6) << "right ear down: overhead";
}

TEST (HeadTracking, APoseReachesTheSoundWithinAHopAndABlock)
{
    // A steady tone from ahead; a turn to the right arrives between two blocks. The output
    // changes at the start of the hop after the pose arrives: at most one hop of 768 samples
    // plus the block that was being gathered.
    constexpr int kHop = 768;
    for (int arrivalBlock : { 20, 21, 22 })
    {
        TrackedProcessor moved (1, kMonoConfiguration), still (1, kMonoConfiguration);
        TrackerSender tracker (*moved.processor);

        const int blocks = 40;
        juce::AudioBuffer<float> a (2, blocks * kBlock), b (2, blocks * kBlock);
        for (int k = 0; k < a.getNumSamples(); ++k)
            a.setSample (0, k, 0.25f * (float) std::sin (2.0 * 3.14159265358979 * 500.0 * k / kRate));
        b.makeCopyOf (a);

        juce::MidiBuffer midi;
        for (int block = 0; block < blocks; ++block)
        {
            if (block == arrivalBlock)
                tracker.send ("/yaw", { 90.0f });
            juce::AudioBuffer<float> pa (a.getArrayOfWritePointers(), 2, block * kBlock, kBlock);
            juce::AudioBuffer<float> pb (b.getArrayOfWritePointers(), 2, block * kBlock, kBlock);
            moved.processor->processBlock (pa, midi);
            still.processor->processBlock (pb, midi);
        }

        int firstDifference = -1;
        for (int k = 0; k < a.getNumSamples() && firstDifference < 0; ++k)
            if (std::abs (a.getSample (0, k) - b.getSample (0, k)) > 1.0e-6f)
                firstDifference = k;
        ASSERT_GE (firstDifference, 0) << "the turn never reached the sound";
        const int delay = firstDifference - arrivalBlock * kBlock;
        EXPECT_GE (delay, 0);
        EXPECT_LE (delay, kHop + kBlock) << "arrival in block " << arrivalBlock;
        std::printf ("pose arriving before block %d reaches the output after %d samples (%.1f ms at 48 kHz)\n",
                     arrivalBlock, delay, 1000.0 * delay / kRate);
    }
}

TEST (HeadTracking, AFastTurnMakesNoClick)
{
    // A 1 kHz tone from ahead while the head turns a full circle in a second: everything
    // outside the tone's band stays 50 dB below it.
    HostedProcessor host (1, 2);
    host.processor->setPlayConfigDetails (1, 2, kRate, kBlock);
    host.processor->requestInputConfiguration (kMonoConfiguration);
    host.processor->prepareToPlay (kRate, kBlock);

    const int length = (int) kRate * 2;
    juce::AudioBuffer<float> buffer (2, length);
    buffer.clear();
    for (int k = 0; k < length; ++k)
        buffer.setSample (0, k, 0.5f * (float) std::sin (2.0 * 3.14159265358979 * 1000.0 * k / kRate));

    juce::MidiBuffer midi;
    constexpr int kSmallBlock = 64;
    for (int offset = 0; offset < length; offset += kSmallBlock)
    {
        const float seconds = (float) offset / (float) kRate;
        host.processor->setFixedHeadOrientation (HeadOrientation { 360.0f * seconds, 0.0f, 0.0f });
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 2, offset, kSmallBlock);
        host.processor->processBlock (block, midi);
    }

    // A second of the turn, after the start, through a Hann window.
    const int from = (int) kRate / 2, count = (int) kRate;
    const size_t n = vendrasolith::hrtf::nextPowerOfTwo ((size_t) count);
    const vendrasolith::hrtf::ComplexFft fft (n);
    for (int ear = 0; ear < 2; ++ear)
    {
        vendrasolith::hrtf::Spectrum x (n, 0.0);
        for (int k = 0; k < count; ++k)
            x[(size_t) k] = buffer.getSample (ear, from + k) * (0.5 - 0.5 * std::cos (2.0 * 3.14159265358979 * (k + 0.5) / count));
        fft.transform (x, -1);
        double inside = 0.0, outside = 0.0;
        for (size_t k = 1; k < n / 2; ++k)
        {
            const double hz = (double) k * kRate / (double) n;
            (hz >= 800.0 && hz <= 1250.0 ? inside : outside) += std::norm (x[k]);
        }
        const double belowDb = 10.0 * std::log10 (inside / outside);
        EXPECT_GT (belowDb, 50.0) << "ear " << ear;
        std::printf ("head turning at 360 degrees a second, ear %d: energy outside the tone %.1f dB below it\n", ear, belowDb);
    }
}

TEST (HeadTracking, SettingsTravelWithTheProjectAndThePoseDoesNot)
{
    HostedProcessor saved;
    EXPECT_FALSE (stateText (*saved.processor).contains ("headTracking")) << "off by default, not written";

    saved.processor->setHeadTrackingPort (0);
    saved.processor->getHeadTracker().setInverted (vendrasolith::HeadTracker::Axis::pitch, true);
    saved.processor->getHeadTracker().apply (juce::OSCMessage ("/ypr", 30.0f, 0.0f, 0.0f));
    const auto text = stateText (*saved.processor);
    EXPECT_TRUE (text.contains ("<invertPitch>1</invertPitch>")) << text;
    EXPECT_FALSE (text.contains ("30")) << "no pose in the state: " << text;

    // A state naming a port and tracking on: restored, listening there (a free port is
    // picked for the test by restoring one that is then taken over).
    juce::DatagramSocket probe (false);
    ASSERT_TRUE (probe.bindToPort (0));
    const int port = probe.getBoundPort();
    probe.shutdown();
    const auto on = blockWith ("<Root><Angle>0</Angle><headTracking>1</headTracking><headTrackingPort>" + juce::String (port)
                               + "</headTrackingPort><invertRoll>1</invertRoll></Root>");
    HostedProcessor restored;
    restored.processor->setStateInformation (on.getData(), (int) on.getSize());
    EXPECT_TRUE (restored.processor->isHeadTrackingOn());
    EXPECT_EQ (restored.processor->getHeadTrackingPort(), port);
    EXPECT_TRUE (restored.processor->getHeadTracker().isListening());
    EXPECT_EQ (restored.processor->getHeadTracker().listeningPort(), port);
    EXPECT_TRUE (restored.processor->getHeadTracker().isInverted (vendrasolith::HeadTracker::Axis::roll));

    // A second instance on the same port cannot open it: it says so and renders as before.
    HostedProcessor second;
    second.processor->setStateInformation (on.getData(), (int) on.getSize());
    EXPECT_TRUE (second.processor->isHeadTrackingOn());
    EXPECT_FALSE (second.processor->getHeadTracker().isListening());
    EXPECT_TRUE (second.processor->getHeadTrackingProblem().contains (juce::String (port)));

    // A project from a build without tracking: off, default port, nothing inverted.
    const auto old = blockWith ("<Root><Angle>0</Angle><Width>1</Width><Gain>0.9</Gain><idxInputConfig>1</idxInputConfig></Root>");
    restored.processor->setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_FALSE (restored.processor->isHeadTrackingOn());
    EXPECT_FALSE (restored.processor->getHeadTracker().isListening());
    EXPECT_EQ (restored.processor->getHeadTrackingPort(), vendrasolith::HeadTracker::kDefaultPort);
    EXPECT_FALSE (restored.processor->getHeadTracker().isInverted (vendrasolith::HeadTracker::Axis::roll));
}
} // namespace
