// Writes the state block of a processor listening through a modelled head's set (from a SOFA
// file it writes first), for the tests that hand such a project to the built plug-ins.
//   write_listener_state <output.state>
#include "SofaWriter.h"
#include "VantorAudioProcessor.h"

#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: write_listener_state <output.state>\n");
        return 2;
    }
    const juce::File output (argv[1]);
    const auto sofa = output.getSiblingFile ("modelled head.sofa");
    vendrasolith::fixtures::writeSofa (sofa.getFullPathName().toStdString(),
                                       vendrasolith::fixtures::sphericalHeadContents (44100.0, 256, 10.0, { -30.0, 0.0, 30.0 }));

    VantorAudioProcessor processor (juce::PluginHostType::UnknownHost);
    const auto problem = processor.loadHrtfFile (sofa);
    sofa.deleteFile();
    if (problem.isNotEmpty())
    {
        std::fprintf (stderr, "%s\n", problem.toRawUTF8());
        return 1;
    }
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return output.replaceWithData (block.getData(), block.getSize()) ? 0 : 1;
}
