// Renders the built-in demo scene through the VST3 bundle on the 7.1 layout hosts send, and
// writes the binaural pair as a 32-bit float WAV aligned like the offline renderer's, as
// Vst2DemoRender does for the VST 2.4 DLL.
//
//   Vst3DemoRender <output.wav>
#include "DemoScene.h"
#include "Vst3Host.h"
#include "WavWriter.h"

#include <cstdio>

int main (int argc, char** argv)
{
    using namespace vst3test;
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s output.wav\n", argv[0]);
        return 2;
    }

    Instance plugin;
    if (! plugin.valid() || ! plugin.setLayout (speakers::surround71, speakers::stereo))
    {
        std::fprintf (stderr, "no 7.1 plug-in from %s: %s\n", VENDRASOLITH_VST3_PATH, Module::get().error.c_str());
        return 1;
    }

    vendrasolith::cli::DemoScene scene;
    const int length = (int) scene.lengthInFrames();
    const int latency = (int) plugin.processor->getLatencySamples();
    // The scene's L R C LFE Lsr Rsr Lss Rss are the host's L R C Lfe Ls Rs Sl Sr, in that order.
    Channels input ((size_t) scene.numChannels(), std::vector<float> ((size_t) (length + latency)));
    std::vector<float*> destinations;
    for (auto& channel : input)
        destinations.push_back (channel.data());
    scene.readNext (destinations.data(), (int) destinations.size(), length);

    const int blockSize = 512;
    plugin.start (blockSize, scene.sampleRate());
    plugin.process (Channels (input.size(), std::vector<float> (8192)), blockSize); // gains settle, as offline
    const auto output = plugin.process (input, blockSize);

    Channels binaural;
    for (int c = 0; c < 2; ++c)
        binaural.emplace_back (output[(size_t) c].begin() + latency, output[(size_t) c].end());
    return wavtest::writeFloatWav (argv[1], binaural, (int) scene.sampleRate()) ? 0 : 1;
}
