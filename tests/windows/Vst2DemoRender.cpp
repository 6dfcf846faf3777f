// Renders the built-in demo scene through the VST 2.4 DLL, as a host that sets no speaker
// arrangement plays an eight-channel track, and writes the binaural pair as a 32-bit float
// WAV aligned like the offline renderer's: the reported latency is taken off the front.
//
//   Vst2DemoRender <output.wav>
#include "DemoScene.h"
#include "Vst2Host.h"
#include "WavWriter.h"

#include <cstdio>

using namespace vst2test;

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s output.wav\n", argv[0]);
        return 2;
    }

    Instance plugin;
    if (plugin.effect == nullptr)
    {
        std::fprintf (stderr, "no plug-in from %s: %s\n", VENDRASOLITH_VST_PATH, libraryError().c_str());
        return 1;
    }

    vendrasolith::cli::DemoScene scene;
    const int length = (int) scene.lengthInFrames();
    const int latency = plugin.effect->initialDelay;
    Instance::Channels input ((size_t) scene.numChannels(), std::vector<float> ((size_t) (length + latency)));
    std::vector<float*> destinations;
    for (auto& channel : input)
        destinations.push_back (channel.data());
    scene.readNext (destinations.data(), (int) destinations.size(), length);

    // As the offline renderer does: 8192 frames of silence first, in blocks of 512, so that
    // the gains have settled, then the scene (and its latency's worth of silence).
    const int blockSize = 512;
    plugin.start (blockSize, (float) scene.sampleRate());
    plugin.process (Instance::Channels (input.size(), std::vector<float> (8192)), plugin.effect->numOutputs, blockSize);
    const auto output = plugin.process (input, plugin.effect->numOutputs, blockSize);

    Instance::Channels binaural;
    for (int c = 0; c < 2; ++c)
        binaural.emplace_back (output[(size_t) c].begin() + latency, output[(size_t) c].end());
    return wavtest::writeFloatWav (argv[1], binaural, (int) scene.sampleRate()) ? 0 : 1;
}
