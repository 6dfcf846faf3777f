// vendrasolith-render: renders a file (or the built-in demo) binaurally through the
// plug-in's own processor, offline. See usageText() for the command line.
#include "CommandLine.h"
#include "DemoScene.h"
#include "HeadResponses.h"
#include "InputConfiguration.h"
#include "OfflineRender.h"
#include "OutputFile.h"
#include "PlatformFiles.h"
#include "SampleSource.h"
#include "SavedState.h"
#include "VantorAudioProcessor.h"

#include <cmath>
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

namespace
{
using namespace vendrasolith::cli;

// kProgram opens each message this file prints, and the --version line, so output reads as
// "vendrasolith-render: ...".
constexpr const char* kProgram = "vendrasolith-render";

// Reports a problem and lets the render carry on, unlike a thrown error, which main turns into
// exit status 2 or 1.
void warn (const std::string& message)
{
    std::fprintf (stderr, "%s: warning: %s\n", kProgram, message.c_str());
}

std::string layoutLabel (int configuration)
{
    return vendrasolith::InputConfiguration::get (configuration).label;
}

/** The configuration a file is read with: the one named, or the one a host picks for its
    channel count. */
int chooseConfiguration (const Options& options, int fileChannels)
{
    // A named layout wins over the channel count; render also copies a saved state's chosen layout
    // into this field. For example, if channelCountOf gives 6, a 4-channel file is refused and an
    // 8-channel file renders its first 6 channels with a warning.
    if (options.configuration)
    {
        const int configuration = *options.configuration;
        const int needed = VantorAudioProcessor::channelCountOf (configuration);
        if (fileChannels < needed)
            throw UsageError ("layout '" + layoutLabel (configuration) + "' reads " + std::to_string (needed)
                              + " channels but '" + options.input + "' has " + std::to_string (fileChannels));
        if (fileChannels > needed)
            warn ("'" + options.input + "' has " + std::to_string (fileChannels) + " channels; layout '"
                  + layoutLabel (configuration) + "' reads the first " + std::to_string (needed));
        return configuration;
    }

    // Without a named layout only these counts are read: mono maps straight to configuration 0,
    // and 2, 6, 8, 10 and 12 go through the processor's own automatic choice for an unknown host,
    // so the file is read as a host would read it; any other count, such as 4, asks for --layout.
    switch (fileChannels)
    {
        case 1: return 0;
        case 2: case 6: case 8: case 10: case 12:
            return VantorAudioProcessor::automaticConfiguration (juce::PluginHostType::UnknownHost, fileChannels);
        default:
            throw UsageError ("cannot tell the layout of a " + std::to_string (fileChannels)
                              + "-channel file: name one with --layout");
    }
}

int render (const Options& options)
{
    std::unique_ptr<SampleSource> source;
    RenderSettings settings;
    // The state is read before the layout is chosen because a layout chosen in it overrides the
    // channel-count guess below.
    if (! options.statePath.empty())
        settings.state = readSavedState (options.statePath);

    if (options.action == Options::Action::demo)
    {
        source = std::make_unique<DemoScene>();
        settings.configuration = DemoScene::kConfiguration;
    }
    else
    {
        source = openAudioFile (options.input);
        // A state's chosen layout reads the file as --layout would; one left to the track
        // reads it by its channel count.
        auto reading = options;
        if (settings.state)
            if (const int chosen = configurationInState (*settings.state); chosen != VantorAudioProcessor::kNotChosen)
                reading.configuration = chosen;
        settings.configuration = chooseConfiguration (reading, source->numChannels());
    }

    // Precise mode (the option, every height layout and a turned head) listens through the
    // listener's whole set as the plug-in loads it; the ring alone through the table made for
    // the input's rate.
    const bool precise = options.precise || vendrasolith::InputConfiguration::isHeightLayout (settings.configuration)
                         || options.yawDegrees || options.pitchDegrees || options.rollDegrees
                         || ! options.headTrackPath.empty();

    // The target is checked before any rendering, so a bad extension, folder or an output equal to
    // the input fails at once.
    const auto target = OutputTarget::check (options.output, options.sampleFormat, options.input);
    // In precise mode the SOFA file is loaded by the processor as the plug-in loads it; otherwise
    // it is turned here into a table for the source's rate.
    if (! options.hrtfPath.empty() && precise)
        settings.listenerHrtf = options.hrtfPath;
    else if (! options.hrtfPath.empty())
        settings.headResponses = headResponsesFromSofa (options.hrtfPath, source->sampleRate(), options.trueRate, warn);
    settings.trueRate = options.trueRate;
    settings.precise = options.precise;
    if (! options.headTrackPath.empty())
        settings.headPath = HeadPath::fromCsvFile (options.headTrackPath);
    else if (options.yawDegrees || options.pitchDegrees || options.rollDegrees)
        settings.headOrientation = vendrasolith::HeadOrientation { (float) options.yawDegrees.value_or (0.0),
                                                                   (float) options.pitchDegrees.value_or (0.0),
                                                                   (float) options.rollDegrees.value_or (0.0) };

    settings.angleDegrees = options.angleDegrees;
    settings.widthPercent = options.widthPercent;
    settings.gainDecibels = options.gainDecibels;
    settings.bassStep = options.bassStep;
    settings.blockSize = options.blockSize;
    settings.keepTail = options.keepTail;

    // The temporary file exists only from here. If renderOffline throws, OutputFile's destructor
    // deletes it, and commit moves it into place only after a full render.
    OutputFile output (target, source->sampleRate());
    const auto summary = renderOffline (*source, output, settings, target.isInteger());
    output.commit (summary.outputFrames);

    // These warnings come after commit: the file is already in place, and they only describe what
    // went into it.
    if (const auto shortfall = describeShortfall (*source); ! shortfall.empty())
        warn (shortfall + " ('" + options.input + "' is cut short); rendered what is there");
    if (summary.nonFiniteInput > 0)
        warn (std::to_string (summary.nonFiniteInput) + " input samples were not finite numbers (NaN or infinity); "
              "they were rendered as silence");
    if (summary.nonFiniteOutput > 0)
        warn (std::to_string (summary.nonFiniteOutput) + " output samples overflowed and were written as silence");
    if (summary.clipped > 0)
    {
        char peak[32];
        // Peak in dBFS is 20·log10(peak); clipped > 0 means the peak is above 1, so this is
        // positive, e.g. a peak of 1.5 prints "+3.5".
        std::snprintf (peak, sizeof (peak), "%+.1f", 20.0 * std::log10 ((double) summary.peak));
        warn (std::to_string (summary.clipped) + " samples went past full scale (peak " + peak
              + " dBFS) and were clipped; lower --gain or write --bits 32f");
    }

    // The summary line is shown only on a terminal, so redirected runs print nothing but warnings
    // and errors.
    if (platform::stderrIsTerminal())
        std::fprintf (stderr, "%s: wrote %s (%.2f s, %d Hz, %s, layout '%s') at %.1fx real time\n", kProgram,
                      options.output.c_str(), (double) summary.outputFrames / source->sampleRate(),
                      (int) std::lround (source->sampleRate()), target.describe().c_str(),
                      layoutLabel (settings.configuration).c_str(), summary.speed);
    return 0;
}
} // namespace

int main (int argc, char* argv[])
{
    try
    {
        // On Windows the arguments are re-read from the wide command line as UTF-8; elsewhere argv
        // is taken as it is.
        const auto options = parseCommandLine (platform::utf8Arguments (argc, argv));
        switch (options.action)
        {
            case Options::Action::help:
                std::fputs (usageText().c_str(), stdout);
                return 0;
            case Options::Action::version:
                std::printf ("%s %s\n", kProgram, VENDRASOLITH_VERSION);
                return 0;
            case Options::Action::render:
            case Options::Action::demo:
                // render returns 0 and reports every failure by throwing, which the handlers below
                // turn into exit codes.
                return render (options);
        }
    }
    catch (const UsageError& e)
    {
        // Some mistakes name their own place in the help already.
        const std::string message = e.what();
        // The hint is added only when the message does not already mention --help.
        const char* hint = message.find ("--help") == std::string::npos ? " (see --help)" : "";
        std::fprintf (stderr, "%s: %s%s\n", kProgram, message.c_str(), hint);
        // Exit status 2 marks a usage mistake; 1 marks a failure while rendering or writing.
        return 2;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "%s: %s\n", kProgram, e.what());
        return 1;
    }
    // Reached only if the action matches none of the cases above.
    return 1;
}
