// Loads the VST3 bundle's library for this architecture through a host of our own, as Windows
// hosts do: latency, surround layouts, processing, and a state that the VST 2.4 DLL takes.
#include "Vst3Host.h"
#include "Vst2Host.h"

#include <cmath>

namespace
{
using namespace vst3test;

TEST (Vst3Bundle, LoadsWithItsLatency)
{
    ASSERT_NE (Module::get().factory, nullptr) << Module::get().error;
    Instance plugin;
    ASSERT_TRUE (plugin.valid());
    EXPECT_EQ (plugin.processor->getLatencySamples(), 792u);
}

struct Layout
{
    const char* name;
    Vst::SpeakerArrangement in, out;
    bool accepted;
};

class Vst3Layouts : public testing::TestWithParam<Layout>
{
};

TEST_P (Vst3Layouts, AreAcceptedOrRefusedAndProcess)
{
    const auto layout = GetParam();
    Instance plugin;
    ASSERT_TRUE (plugin.valid()) << Module::get().error;
    ASSERT_EQ (plugin.setLayout (layout.in, layout.out), layout.accepted);
    if (! layout.accepted)
        return;

    plugin.start (512);
    EXPECT_EQ (plugin.processor->getLatencySamples(), 792u);
    const auto output = plugin.process (vst2test::noise (plugin.inputs, 8192), 512);

    for (int c = 0; c < plugin.outputs; ++c)
    {
        double energy = 0.0;
        for (const float sample : output[(size_t) c])
        {
            ASSERT_TRUE (std::isfinite (sample)) << "output " << c;
            energy += (double) sample * sample;
        }
        // The binaural pair on the first two outputs, silence on the others.
        if (c < 2)
            EXPECT_GT (energy, 1.0) << "output " << c;
        else
            EXPECT_EQ (energy, 0.0) << "output " << c;
    }
}

INSTANTIATE_TEST_SUITE_P (Vst3, Vst3Layouts,
                          testing::Values (Layout { "stereo", speakers::stereo, speakers::stereo, true },
                                           Layout { "surround51", speakers::surround51, speakers::stereo, true },
                                           Layout { "surround51to51", speakers::surround51, speakers::surround51, true },
                                           Layout { "surround71", speakers::surround71, speakers::stereo, true },
                                           Layout { "surround71to71", speakers::surround71, speakers::surround71, true },
                                           Layout { "surround51to71", speakers::surround51, speakers::surround71, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

/** The state block at the front of a VST3 state (the framework appends data of its own). */
std::vector<unsigned char> stateBlockOf (const std::vector<unsigned char>& state)
{
    if (state.size() < 8 || std::memcmp (state.data(), "VC2!", 4) != 0)
        return {};
    const size_t length = 8 + (size_t) (state[4] | state[5] << 8 | state[6] << 16 | state[7] << 24) + 1;
    return length <= state.size() ? std::vector<unsigned char> (state.begin(), state.begin() + (long) length)
                                   : std::vector<unsigned char> {};
}

TEST (Vst3Bundle, StateLoadsInTheVst2DllAndBack)
{
    Instance vst3;
    ASSERT_TRUE (vst3.valid()) << Module::get().error;
    ASSERT_TRUE (vst3.setLayout (speakers::stereo, speakers::stereo));
    vst3.start (512);

    const auto chosen = vst2test::stateBlock ("<Root><Angle>0.25</Angle><Width>0.5</Width><Gain>1</Gain>"
                                              "<idxInputConfig>1</idxInputConfig><idxBassBoost>2</idxBassBoost>"
                                              "<idxGUI>3</idxGUI></Root>");
    ASSERT_TRUE (vst3.setState (chosen));
    const auto saved = stateBlockOf (vst3.state());
    EXPECT_EQ (saved, chosen);

    // The VST3 state in the VST 2.4 DLL, which saves the same block, and the way back.
    vst2test::Instance vst2;
    ASSERT_NE (vst2.effect, nullptr) << vst2test::libraryError();
    ASSERT_TRUE (vst2.setArrangement (vst2test::arrangement::stereo, 2, vst2test::arrangement::stereo, 2));
    vst2.start (512);
    vst2.setChunk (saved);
    EXPECT_EQ (vst2.chunk(), chosen);

    Instance back;
    ASSERT_TRUE (back.setLayout (speakers::stereo, speakers::stereo));
    back.start (512);
    ASSERT_TRUE (back.setState (vst2.chunk()));
    EXPECT_EQ (stateBlockOf (back.state()), chosen);
}
} // namespace
