// Loads the built VST 2.4 plug-in through our own host and checks what hosts see.
#include "Vst2Host.h"

#include <algorithm>
#include <cmath>

using namespace vst2test;

namespace
{
//==============================================================================
class EntryPoints : public testing::TestWithParam<const char*>
{
};

// The library check comes first so a load failure reports the loader's message instead of a null
// effect. The record is then checked field by field, along with the identity strings and numeric
// replies.
TEST_P (EntryPoints, EffectRecordAndIdentity)
{
    ASSERT_NE (pluginLibrary(), nullptr) << libraryError();
    Instance plugin (GetParam());
    ASSERT_NE (plugin.effect, nullptr);
    const Effect& e = *plugin.effect;

    EXPECT_EQ (e.magic, effectMagic);
    EXPECT_EQ (e.numPrograms, 1);
    EXPECT_EQ (e.numParams, 3);
    EXPECT_EQ (e.numInputs, 8);
    EXPECT_EQ (e.numOutputs, 8);
    // Masking with the four known bits ignores any other flags. Editor, replacing and chunks must
    // be set, and isSynth clear.
    EXPECT_EQ (e.flags & (hasEditor | canReplacing | programChunks | isSynth), hasEditor | canReplacing | programChunks);
    EXPECT_EQ (e.uniqueID, 0x5a717674); // "Zqvt"
    EXPECT_EQ (e.version, 110);
    EXPECT_EQ (e.initialDelay, 792);
    EXPECT_NE (e.processReplacing, nullptr);

    EXPECT_EQ (plugin.text (op::getEffectName), "Vendrasolith");
    EXPECT_EQ (plugin.text (op::getProductString), "Vendrasolith");
    EXPECT_EQ (plugin.text (op::getVendorString), "Quillbright");
    EXPECT_EQ (plugin.dispatch (op::getVendorVersion), 110);
    EXPECT_EQ (plugin.dispatch (op::getPlugCategory), 5);
    EXPECT_EQ (plugin.dispatch (op::getVstVersion), 2400);
    EXPECT_EQ (plugin.dispatch (op::getTailSize), 0);
}

// A callback answering 0 to everything, the version query included, must get a null Effect. No
// Instance is made, so nothing needs closing.
TEST_P (EntryPoints, HostWithoutVersionGetsNoPlugin)
{
    const auto entry = entryPoint (GetParam());
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry ([] (Effect*, int32_t, int32_t, intptr_t, void*, float) -> intptr_t { return 0; }), nullptr);
}

// Runs both parameterised tests once per exported entry name and uses the name as the test's
// suffix.
INSTANTIATE_TEST_SUITE_P (Vst2, EntryPoints, testing::Values ("VSTPluginMain", "main"),
                          [] (const auto& info) { return std::string (info.param); });

TEST (Vst2Host, CanDoAnswers)
{
    Instance plugin;
    // The empty query is included to check that it too gets 0.
    const std::pair<const char*, intptr_t> answers[] = {
        { "receiveVstEvents", 1 },   { "receiveVstMidiEvent", 1 }, { "receiveVstMidiEvents", 1 },
        { "sendVstEvents", -1 },     { "sendVstMidiEvent", -1 },   { "sendVstMidiEvents", -1 },
        { "receiveVstTimeInfo", 1 }, { "conformsToWindowRules", 1 }, { "bypass", 1 },
        { "openCloseAnyThread", -1 },
        // Anything else is "don't know", including what the framework would otherwise claim.
        { "hasCockosExtensions", 0 }, { "supportsViewDpiScaling", 0 }, { "MPE", 0 }, { "offline", 0 }, { "", 0 } };

    for (const auto& [query, answer] : answers)
        EXPECT_EQ (plugin.canDo (query), answer) << query;
}

// Every case starts a fresh instance from an accepted mono-to-stereo arrangement. An accepted
// request must be reported back exactly as given, and a refused one must leave the earlier
// arrangement. For example, quad 4 to stereo is refused, so the plug-in still reports {0, 1, 1,
// 2}.
TEST (Vst2Host, SpeakerArrangements)
{
    using namespace arrangement;
    struct Case { int32_t inType, ins, outType, outs; bool accepted; };
    const Case cases[] = {
        { stereo, 2, stereo, 2, true },         { mono, 1, stereo, 2, true },
        { surround51, 6, stereo, 2, true },     { surround51, 6, surround51, 6, true },
        { cine71, 8, stereo, 2, true },         { music71, 8, stereo, 2, true },
        { cine71, 8, cine71, 8, true },         { music71, 8, music71, 8, true },
        { quad, 4, stereo, 2, false },          { stereo, 2, mono, 1, false },
        { mono, 1, mono, 1, false },            { stereo, 2, surround51, 6, false },
        { surround51, 6, music71, 8, false },   { music71, 8, surround51, 6, false },
        { surround51, 8, stereo, 2, false }, // the type says six channels
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.inType << "/" << c.ins << " -> " << c.outType << "/" << c.outs);
        Instance plugin;
        // This baseline is what a refused request must leave in place.
        ASSERT_TRUE (plugin.setArrangement (mono, 1, stereo, 2));
        EXPECT_EQ (plugin.setArrangement (c.inType, c.ins, c.outType, c.outs), c.accepted);

        const std::vector<int32_t> expected = c.accepted ? std::vector<int32_t> { c.inType, c.ins, c.outType, c.outs }
                                                         : std::vector<int32_t> { mono, 1, stereo, 2 };
        EXPECT_EQ (plugin.arrangement(), expected);
    }
}

TEST (Vst2Host, SurroundSpeakersAndPins)
{
    Instance plugin;
    ASSERT_TRUE (plugin.setArrangement (arrangement::surround51, 6, arrangement::stereo, 2));

    SpeakerArrangement* in = nullptr;
    SpeakerArrangement* out = nullptr;
    // The pointers point into the plug-in and are read straight away, before any other call.
    ASSERT_NE (plugin.dispatch (op::getSpeakerArrangement, 0, reinterpret_cast<intptr_t> (&in), &out), 0);
    const int32_t surroundSpeakers[] = { 1, 2, 3, 4, 5, 6 }; // L R C Lfe Ls Rs
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (in->speakers[i].type, surroundSpeakers[i]) << i;
    EXPECT_EQ (out->speakers[0].type, 1);
    EXPECT_EQ (out->speakers[1].type, 2);

    for (int i = 0; i < 6; ++i)
    {
        PinProperties pin {};
        ASSERT_EQ (plugin.dispatch (op::getInputProperties, i, 0, &pin), 1) << i;
        EXPECT_EQ (pin.arrangementType, arrangement::surround51);
        // Pins 0 and 4 open the L/R and Ls/Rs pairs. C and Lfe (2, 3) and the second halves (1, 5)
        // carry no stereo flag.
        const bool startsPair = i == 0 || i == 4;
        EXPECT_EQ (pin.flags, pinIsActive | pinUseSpeaker | (startsPair ? pinIsStereo : 0)) << i;
    }

    PinProperties pin {};
    ASSERT_EQ (plugin.dispatch (op::getOutputProperties, 0, 0, &pin), 1);
    EXPECT_EQ (pin.arrangementType, arrangement::stereo);
    EXPECT_EQ (pin.flags, pinIsActive | pinUseSpeaker | pinIsStereo);
    // With a stereo output, pin 2 does not exist and the query answers 0.
    EXPECT_EQ (plugin.dispatch (op::getOutputProperties, 2, 0, &pin), 0);
}

TEST (Vst2Host, ParameterNamesAndTexts)
{
    Instance plugin;
    const char* names[] = { "Angle", "Width", "Gain" };
    const char* texts[] = { "0", "1", "0.9" };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ (plugin.text (op::getParamName, i), names[i]);
        EXPECT_EQ (plugin.text (op::getParamDisplay, i), texts[i]);
    }

    // A value of 1/3 must come back bit-exact from getParameter and display with six decimals.
    plugin.effect->setParameter (plugin.effect, 0, 1.0f / 3.0f);
    EXPECT_EQ (plugin.effect->getParameter (plugin.effect, 0), 1.0f / 3.0f);
    EXPECT_EQ (plugin.text (op::getParamDisplay, 0), "0.333333");
}

TEST (Vst2Host, ChunkSavesAndRestoresTheStateBlock)
{
    Instance plugin;
    ASSERT_TRUE (plugin.setArrangement (arrangement::stereo, 2, arrangement::stereo, 2));
    plugin.start (512);
    // A fresh stereo instance must save exactly the default state block.
    EXPECT_EQ (plugin.chunk(), stateBlock (defaultStereoState));

    const auto restored = stateBlock ("<Root><Angle>0.25</Angle><Width>0.5</Width><Gain>1</Gain>"
                                      "<idxInputConfig>1</idxInputConfig><idxBassBoost>2</idxBassBoost>"
                                      "<idxGUI>3</idxGUI></Root>");
    // Restoring sets the parameters, and saving again must reproduce the restored bytes unchanged.
    plugin.setChunk (restored);
    EXPECT_EQ (plugin.effect->getParameter (plugin.effect, 0), 0.25f);
    EXPECT_EQ (plugin.effect->getParameter (plugin.effect, 1), 0.5f);
    EXPECT_EQ (plugin.text (op::getParamDisplay, 2), "1");
    EXPECT_EQ (plugin.chunk(), restored);

    // The rendering option (written only while on) and the height layouts' configurations,
    // saved by any format, come back byte for byte, and a state without the option turns it off.
    for (const char* document : { "<Root><Angle>0.25</Angle><Width>0.5</Width><Gain>1</Gain><idxInputConfig>10</idxInputConfig>"
                                  "<idxBassBoost>0</idxBassBoost><idxGUI>0</idxGUI><precise>1</precise></Root>",
                                  "<Root><Angle>0.25</Angle><Width>0.5</Width><Gain>1</Gain><idxInputConfig>11</idxInputConfig>"
                                  "<idxBassBoost>0</idxBassBoost><idxGUI>0</idxGUI><trueRate>1</trueRate><precise>1</precise></Root>",
                                  "<Root><Angle>0.25</Angle><Width>0.5</Width><Gain>1</Gain><idxInputConfig>11</idxInputConfig>"
                                  "<idxBassBoost>0</idxBassBoost><idxGUI>0</idxGUI></Root>" })
    {
        // Each document is restored and saved in turn on the same instance, so a leftover option
        // from the previous one would show up in the comparison.
        plugin.setChunk (stateBlock (document));
        EXPECT_EQ (plugin.chunk(), stateBlock (document)) << document;
    }
}

TEST (Vst2Host, ThePreciseOptionRestoredFromAStateIsHeard)
{
    // A source between the ring's loudspeakers (every channel gathered at 36 degrees) sounds
    // otherwise through the measured sphere than panned on the ring.
    const auto rendered = [] (const char* precise)
    {
        Instance plugin;
        EXPECT_TRUE (plugin.setArrangement (arrangement::stereo, 2, arrangement::stereo, 2));
        // The state carries only Angle, Width and possibly the option, so a partial state must be
        // accepted. It is restored before start, and a fresh instance per render keeps runs
        // independent.
        plugin.setChunk (stateBlock (std::string ("<Root><Angle>0.1</Angle><Width>0</Width>") + precise + "</Root>"));
        plugin.start (512);
        return plugin.process (noise (2, 16384), 2, 512);
    };
    // Rendering the precise state twice checks that it is deterministic as well as different from
    // the ring.
    const auto ring = rendered (""), precise = rendered ("<precise>1</precise>"), again = rendered ("<precise>1</precise>");
    float largest = 0.0f, peak = 0.0f;
    for (int c = 0; c < 2; ++c)
        for (size_t k = 0; k < ring[(size_t) c].size(); ++k)
        {
            largest = std::max (largest, std::abs (precise[(size_t) c][k] - ring[(size_t) c][k]));
            peak = std::max (peak, std::abs (ring[(size_t) c][k]));
            ASSERT_EQ (precise[(size_t) c][k], again[(size_t) c][k]);
        }
    EXPECT_GT (peak, 0.05f);
    // Differences must exceed 5% of the ring render's peak, and that peak must itself be above
    // 0.05 so the test cannot pass on near-silence.
    EXPECT_GT (largest, 0.05f * peak);
}

TEST (Vst2Host, WithoutArrangementThePluginRunsAs71)
{
    Instance plugin;
    plugin.start (512);
    const auto block = plugin.chunk();
    const std::string text (block.begin(), block.end());
    // Without any arrangement the saved state must name input configuration 5.
    EXPECT_NE (text.find ("<idxInputConfig>5</idxInputConfig>"), std::string::npos) << text;

    const auto output = plugin.process (noise (8, 2048), 8, 512);
    // Only outputs 1 and 2 carry the rendered pair; outputs 3 to 8 must be exactly zero.
    for (int c = 2; c < 8; ++c)
        EXPECT_TRUE (std::all_of (output[(size_t) c].begin(), output[(size_t) c].end(), [] (float s) { return s == 0.0f; })) << c;
}

TEST (Vst2Host, HostInputBuffersAreLeftAsTheHostWroteThem)
{
    // With more inputs than outputs, the inputs past the outputs reach the plug-in as the
    // host's own arrays: a host may still read them (sends, meters), so nothing writes there.
    for (const float gain : { 1.0f, 0.3f })
    {
        SCOPED_TRACE (gain);
        Instance plugin;
        ASSERT_TRUE (plugin.setArrangement (arrangement::surround51, 6, arrangement::stereo, 2));
        plugin.effect->setParameter (plugin.effect, 2, gain);
        plugin.start (256);
        const auto input = noise (6, 4096);
        // The plug-in reads from a copy, and the untouched original is the reference. Both gain
        // values are tried, so unity gain and a scaled gain each get checked.
        auto hostInput = input;
        Instance::Channels output (2, std::vector<float> (256));
        for (int offset = 0; offset < 4096; offset += 256)
        {
            float* ins[6];
            for (int c = 0; c < 6; ++c)
                ins[c] = hostInput[(size_t) c].data() + offset;
            // The same two output arrays are reused for every block; only the inputs are compared
            // afterwards.
            float* outs[] = { output[0].data(), output[1].data() };
            plugin.effect->processReplacing (plugin.effect, ins, outs, 256);
        }
        EXPECT_EQ (hostInput, input);
    }
}

TEST (Vst2Host, InPlaceBuffersGiveTheBinauralPairAndSilenceOnTheOtherOutputs)
{
    // Hosts such as Ardour hand the plug-in the same arrays as inputs and outputs, and for
    // the pins a track leaves unconnected one shared silent input array and one shared
    // scratch output array. The pair must be what separate arrays give, and every further
    // output silent, not the input.
    struct Case { const char* label; int32_t type; int channels; bool setsArrangement; int trackChannels; };
    const Case cases[] = { { "8 in, 8 out, no arrangement set", arrangement::music71, 8, false, 8 },
                           { "7.1 to 7.1", arrangement::music71, 8, true, 8 },
                           { "5.1 to 5.1", arrangement::surround51, 6, true, 6 },
                           { "a stereo track on 8 in, 8 out", arrangement::music71, 8, false, 2 },
                           { "a 5.1 track on 8 in, 8 out", arrangement::music71, 8, false, 6 } };
    constexpr int block = 256, length = 16 * block;

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        auto input = noise (c.channels, length, 9);
        // The unconnected channels are zeroed so the separate-array run sees what the shared
        // silent array feeds the in-place run.
        for (int ch = c.trackChannels; ch < c.channels; ++ch)
            std::fill (input[(size_t) ch].begin(), input[(size_t) ch].end(), 0.0f);
        Instance separate, inPlace;
        for (auto* plugin : { &separate, &inPlace })
        {
            if (c.setsArrangement)
                ASSERT_TRUE (plugin->setArrangement (c.type, c.channels, c.type, c.channels));
            plugin->start (block);
        }
        // The reference comes from a second instance with distinct arrays and the same settings
        // and input.
        const auto expected = separate.process (input, c.channels, block);

        auto buffers = input;
        // Scratch starts at 0.5, so a plug-in that never writes the unconnected outputs leaves it
        // nonzero and fails.
        std::vector<float> silent ((size_t) block, 0.0f), scratch ((size_t) block, 0.5f);
        for (int offset = 0; offset < length; offset += block)
        {
            std::vector<float*> ins, outs;
            for (int ch = 0; ch < c.channels; ++ch)
            {
                const bool connected = ch < c.trackChannels;
                ins.push_back (connected ? buffers[(size_t) ch].data() + offset : silent.data());
                outs.push_back (connected ? buffers[(size_t) ch].data() + offset : scratch.data());
            }
            inPlace.effect->processReplacing (inPlace.effect, ins.data(), outs.data(), block);
            // Checked after every block: a single write into the shared silent array would change
            // the input of every unconnected pin that follows.
            ASSERT_TRUE (std::all_of (silent.begin(), silent.end(), [] (float s) { return s == 0.0f; })) << "the shared silent input was written";
        }

        for (int ch = 0; ch < c.trackChannels; ++ch)
        {
            const auto& heard = buffers[(size_t) ch];
            if (ch < 2)
                EXPECT_EQ (heard, expected[(size_t) ch]) << "output " << ch + 1;
            else
                EXPECT_TRUE (std::all_of (heard.begin(), heard.end(), [] (float s) { return s == 0.0f; })) << "output " << ch + 1;
        }
        // Scratch is only handed out when some pin is unconnected, and since it is shared,
        // whatever was written last must be silence.
        if (c.trackChannels < c.channels)
            EXPECT_TRUE (std::all_of (scratch.begin(), scratch.end(), [] (float s) { return s == 0.0f; })) << "the shared scratch output";
    }
}

TEST (Vst2Host, ImpulseComesOutAfterTheReportedLatency)
{
    Instance plugin;
    ASSERT_TRUE (plugin.setArrangement (arrangement::stereo, 2, arrangement::stereo, 2));
    plugin.start (512);
    // 8192 samples of silence let the gains settle first, so the impulse response is not scaled by
    // a glide.
    plugin.process (Instance::Channels (2, std::vector<float> (8192)), 2, 512); // gains glide in from silence

    Instance::Channels impulse (2, std::vector<float> (4096));
    impulse[0][0] = impulse[1][0] = 1.0f;
    const auto output = plugin.process (impulse, 2, 512);

    for (const auto& channel : output)
    {
        const auto louder = [] (float a, float b) { return std::abs (a) < std::abs (b); };
        const float peak = std::abs (*std::max_element (channel.begin(), channel.end(), louder));
        ASSERT_GT (peak, 0.01f);
        // The onset is the first sample above 5% of that channel's peak.
        const auto onset = std::find_if (channel.begin(), channel.end(), [&] (float s) { return std::abs (s) > 0.05f * peak; })
                         - channel.begin();
        // The convolver's 768 samples, then the head's own delay in the measured responses.
        EXPECT_GE (onset, 768);
        // A tolerance of 8 samples past the reported delay is allowed.
        EXPECT_LE (onset, plugin.effect->initialDelay + 8);
        // Before that, nothing but the rounding noise of the block transforms.
        EXPECT_TRUE (std::all_of (channel.begin(), channel.begin() + 768, [&] (float s) { return std::abs (s) < 1.0e-6f * peak; }));
    }
}

// Block sizes 767, 768 and 769 straddle the convolver's 768-sample block, and 1 and 97 fall far
// from it. The first run, at 8192, is the reference, and later runs must match it sample for
// sample.
TEST (Vst2Host, OutputDoesNotDependOnTheBlockSize)
{
    const auto warmUp = noise (2, 30000, 3);
    // Input is 3 × 8192 + 123 = 24699 samples, so most sizes end on a partial block: 123 with 8192
    // or 768, 155 with 767, 91 with 769, 61 with 97.
    const auto input = noise (2, 3 * 8192 + 123);
    Instance::Channels reference;

    for (const int blockSize : { 8192, 1, 97, 767, 768, 769 })
    {
        SCOPED_TRACE (blockSize);
        Instance plugin;
        ASSERT_TRUE (plugin.setArrangement (arrangement::stereo, 2, arrangement::stereo, 2));
        plugin.effect->setParameter (plugin.effect, 0, 0.3f);
        plugin.effect->setParameter (plugin.effect, 1, 0.6f);
        plugin.start (8192);
        // The same warm-up at 8192 in every run gives each run the same state before the measured
        // input.
        plugin.process (warmUp, 2, 8192); // gains settle the same way in every run
        const auto output = plugin.process (input, 2, blockSize);

        if (reference.empty())
            reference = output;
        for (size_t c = 0; c < 2; ++c)
        {
            // Reports the first sample that differs, or the end if the whole channel matches.
            const auto mismatch = std::mismatch (output[c].begin(), output[c].end(), reference[c].begin());
            EXPECT_TRUE (mismatch.first == output[c].end())
                << "channel " << c << " differs from sample " << (mismatch.first - output[c].begin());
        }
    }
}
} // namespace
