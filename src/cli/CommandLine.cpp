/*
 * Turns the program's arguments into an Options value and builds the help text. parseCommandLine
 * walks the arguments once, hands each option's value to a small parser that throws UsageError on
 * a bad value, and sets positional arguments aside. Only after the loop does it check how options
 * combine: help and version come before every combination check, --state excludes the settings it
 * carries, --head-track excludes a fixed rotation, and --demo takes no positional files.
 * configurationNamed and usageText both read the labels from the same configuration table, and
 * configurationNamed also accepts a short list of aliases.
 */
#include "CommandLine.h"

#include "InputConfiguration.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace vendrasolith::cli
{
namespace
{
std::string lowercase (std::string text)
{
    // The cast to unsigned char keeps std::tolower defined for bytes above 127, which a plain char
    // would pass as negative.
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

// Layout names are typed in shells: spaces, commas, slashes, hyphens and underscores all
// separate channel names, and case is ignored.
std::string normaliseLayoutName (const std::string& name)
{
    std::string result;
    bool pendingSpace = false;
    for (const char c : lowercase (name))
    {
        if (c == ' ' || c == ',' || c == '_' || c == '/' || c == '-' || c == '\t')
        {
            // Separators before the first character are dropped, and a run of separators becomes a
            // single space. The space is only written when another character follows, so trailing
            // separators leave nothing: " L,,  R__C/ " gives "l r c".
            pendingSpace = ! result.empty();
            continue;
        }
        if (pendingSpace)
            result += ' ';
        pendingSpace = false;
        result += c;
    }
    return result;
}

// Each alias maps to an index into the configuration table, and several aliases can share one
// index. The vector is built once on first use.
const std::vector<std::pair<const char*, int>>& layoutAliases()
{
    static const std::vector<std::pair<const char*, int>> aliases {
        { "mono", 0 }, { "1.0", 0 }, { "stereo", 1 }, { "2.0", 1 },
        { "5.1", 2 }, { "5.1-film", 3 }, { "7.1", 5 }, { "7.1-film", 6 }, { "5.1.4", 10 }, { "7.1.4", 11 },
    };
    return aliases;
}

/** A finite decimal number and nothing else: no hex, no "nan", no trailing characters. */
std::optional<double> parseNumber (const std::string& text)
{
    // The character whitelist rejects what strtod would otherwise accept: leading whitespace,
    // "nan", "inf" and hex such as "0x10", because 'x', 'n', 'a', 'i' and space are not in the
    // set.
    if (text.empty() || text.find_first_not_of ("0123456789+-.eE") != std::string::npos)
        return std::nullopt;

    errno = 0;
    char* end = nullptr;
    const double value = std::strtod (text.c_str(), &end);
    // The end pointer must reach the end of the text, so "1.5.2" fails at its second dot. ERANGE
    // catches an overflow such as "1e999".
    if (end != text.c_str() + text.size() || errno == ERANGE || ! std::isfinite (value))
        return std::nullopt;
    return value;
}

double parseInRange (const std::string& option, const std::string& text, double low, double high, const char* unit)
{
    const auto value = parseNumber (text);
    // Both bounds are inclusive. The message prints them as whole numbers, for example "--gain
    // takes decibels from -90 to 10, not '11'".
    if (! value || *value < low || *value > high)
        throw UsageError (option + " takes " + unit + " from " + std::to_string ((int) low) + " to "
                          + std::to_string ((int) high) + ", not '" + text + "'");
    return *value;
}

int parseBass (const std::string& text)
{
    const auto value = lowercase (text);
    // Returns the step's index rather than the decibels: "off" and "0" give 0, "3" gives 1, "+9"
    // gives 3. Matching is case-insensitive, so "OFF" also works.
    if (value == "off" || value == "0")
        return 0;
    if (value == "3" || value == "+3")
        return 1;
    if (value == "6" || value == "+6")
        return 2;
    if (value == "9" || value == "+9")
        return 3;
    throw UsageError ("--bass takes off, 3, 6 or 9, not '" + text + "'");
}

SampleFormat parseBits (const std::string& text)
{
    const auto value = lowercase (text);
    // Because the text is lowercased first, "32F" is accepted as well as "32f".
    if (value == "16")
        return SampleFormat::int16;
    if (value == "24")
        return SampleFormat::int24;
    if (value == "32f")
        return SampleFormat::float32;
    throw UsageError ("--bits takes 16, 24 or 32f, not '" + text + "'");
}

int parseBlockSize (const std::string& text)
{
    const auto value = parseNumber (text);
    // Whole numbers from 1 to 65536 pass. Exponent forms count, so "1e3" gives 1000, while "512.5"
    // and "0" are rejected. The cast to int is exact because the value is whole and within range.
    if (! value || *value != std::floor (*value) || *value < 1.0 || *value > 65536.0)
        throw UsageError ("--block takes a whole number of frames from 1 to 65536, not '" + text + "'");
    return (int) *value;
}
} // namespace

std::optional<int> configurationNamed (const std::string& name)
{
    const auto wanted = normaliseLayoutName (name);
    // Text made only of separators, such as ",,", normalises to empty and matches nothing. Without
    // this check it could equal an empty normalised label.
    if (wanted.empty())
        return std::nullopt;

    // Both sides are normalised, so "l, r c" matches a label written "L R C". Labels are tried
    // before aliases, so if a label and an alias normalise to the same text, the label's index
    // wins.
    for (int i = 0; i < InputConfiguration::kCount; ++i)
        if (normaliseLayoutName (inputConfigurations[(size_t) i].label) == wanted)
            return i;

    for (const auto& [alias, configuration] : layoutAliases())
        if (normaliseLayoutName (alias) == wanted)
            return configuration;

    return std::nullopt;
}

Options parseCommandLine (const std::vector<std::string>& arguments)
{
    Options options;
    std::vector<std::string> positional;
    bool demo = false, help = false, version = false, optionsEnded = false;
    // Only the first matching option name is kept, and it is used only for the --state conflict
    // message.
    std::string settingGiven; // the first option a saved state would also give

    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];

        // A lone "-", anything not starting with '-', and every argument after "--" are
        // positional. Positionals are counted and checked after the loop.
        if (optionsEnded || argument.size() < 2 || argument[0] != '-')
        {
            positional.push_back (argument);
            continue;
        }
        if (argument == "--")
        {
            optionsEnded = true;
            continue;
        }

        // Both "--name value" and "--name=value".
        std::string name = argument, value;
        bool hasInlineValue = false;
        // Only arguments starting with "--" are split at '='. "-h=x" keeps its whole text as the
        // name and ends up as an unknown option.
        if (const auto equals = argument.find ('='); equals != std::string::npos && argument.rfind ("--", 0) == 0)
        {
            name = argument.substr (0, equals);
            value = argument.substr (equals + 1);
            hasInlineValue = true;
        }

        // Consumes the next argument by advancing the loop index, whatever it looks like. In
        // "--gain -6", the "-6" is taken as the value and is not read as an option. A value-taking
        // option given last throws instead.
        const auto takeValue = [&]() -> std::string
        {
            if (hasInlineValue)
                return value;
            if (i + 1 >= arguments.size())
                throw UsageError (name + " needs a value");
            return arguments[++i];
        };
        const auto noValue = [&]
        {
            // Flags reject an inline value, so "--tail=1" is an error rather than being ignored.
            if (hasInlineValue)
                throw UsageError (name + " takes no value");
        };

        static const char* const stateSettings[] = { "--layout", "--angle", "--width", "--gain", "--bass",
                                                     "--true-rate", "--precise", "--hrtf" };
        // Matching uses the name after the split, so "--gain=3" counts too. If the value later
        // proves bad, that error is thrown first anyway.
        if (settingGiven.empty() && std::find (std::begin (stateSettings), std::end (stateSettings), name) != std::end (stateSettings))
            settingGiven = name;

        // Each branch assigns, so a repeated option keeps its last value. --help and --version do
        // not stop the loop: a bad value or unknown option anywhere on the line still throws, even
        // with --help.
        if (name == "-h" || name == "--help")             { noValue(); help = true; }
        else if (name == "-V" || name == "--version")     { noValue(); version = true; }
        else if (name == "--tail")                        { noValue(); options.keepTail = true; }
        else if (name == "--true-rate")                   { noValue(); options.trueRate = true; }
        else if (name == "--precise")                     { noValue(); options.precise = true; }
        else if (name == "--demo")                        { demo = true; options.output = takeValue(); }
        else if (name == "--angle")  options.angleDegrees = parseInRange (name, takeValue(), 0.0, 360.0, "degrees");
        else if (name == "--width")  options.widthPercent = parseInRange (name, takeValue(), 0.0, 100.0, "a percentage");
        else if (name == "--gain")   options.gainDecibels = parseInRange (name, takeValue(), -90.0, 10.0, "decibels");
        else if (name == "--bass")   options.bassStep = parseBass (takeValue());
        else if (name == "--bits")   options.sampleFormat = parseBits (takeValue());
        else if (name == "--block")  options.blockSize = parseBlockSize (takeValue());
        else if (name == "--yaw")   options.yawDegrees = parseInRange (name, takeValue(), -720.0, 720.0, "degrees");
        else if (name == "--pitch") options.pitchDegrees = parseInRange (name, takeValue(), -720.0, 720.0, "degrees");
        else if (name == "--roll")  options.rollDegrees = parseInRange (name, takeValue(), -720.0, 720.0, "degrees");
        else if (name == "--state")
        {
            options.statePath = takeValue();
            // Catches an empty inline value such as "--state=", which takeValue returns without
            // complaint.
            if (options.statePath.empty())
                throw UsageError ("--state needs a file holding a saved state");
        }
        else if (name == "--head-track")
        {
            options.headTrackPath = takeValue();
            if (options.headTrackPath.empty())
                throw UsageError ("--head-track needs a CSV file of time,yaw,pitch,roll");
        }
        else if (name == "--hrtf")
        {
            options.hrtfPath = takeValue();
            if (options.hrtfPath.empty())
                throw UsageError ("--hrtf needs a SOFA file");
        }
        else if (name == "--layout")
        {
            const auto layout = takeValue();
            // The optional is assigned as it comes back, so an unknown name leaves it empty and
            // trips the check below.
            options.configuration = configurationNamed (layout);
            if (! options.configuration)
                throw UsageError ("unknown layout '" + layout + "' (--help lists the layouts)");
        }
        else
            throw UsageError ("unknown option '" + name + "'");
    }

    // Help is checked before version, so giving both shows help. Both come before the combination
    // checks, so "--help --state s --gain 1" still shows help.
    if (help)
    {
        options.action = Options::Action::help;
        return options;
    }
    if (version)
    {
        options.action = Options::Action::version;
        return options;
    }

    // The message names only the first conflicting setting; any further ones surface once that one
    // is removed.
    if (! options.statePath.empty() && ! settingGiven.empty())
        throw UsageError ("--state gives the layout, Angle, Width, Gain, bass boost, rate and rendering options: leave out "
                          + settingGiven);
    // Each optional tests whether the option was given, not its value, so an explicit "--yaw 0"
    // still conflicts with --head-track.
    if (! options.headTrackPath.empty() && (options.yawDegrees || options.pitchDegrees || options.rollDegrees))
        throw UsageError ("--head-track gives the head's rotation at every moment: leave out --yaw, --pitch and --roll");

    if (demo)
    {
        // The demo's output came from --demo's own value, so any positional argument is surplus.
        if (! positional.empty())
            throw UsageError ("--demo takes only the output file, not '" + positional.front() + "'");
        if (options.configuration)
            throw UsageError ("--layout does not apply to --demo: the demo is a 7.1 scene");
        options.action = Options::Action::demo;
        return options;
    }

    // Exactly two positionals are needed: input first, then output.
    if (positional.size() < 2)
        throw UsageError (positional.empty() ? "missing the input and output files" : "missing the output file");
    if (positional.size() > 2)
        throw UsageError ("one input and one output file, not " + std::to_string (positional.size()) + " files");

    options.input = positional[0];
    options.output = positional[1];
    return options;
}

std::string usageText()
{
    // The help text lists each label from the configuration table in quotes on its own line, so it
    // stays in step with what configurationNamed accepts.
    std::string layouts;
    for (int i = 0; i < InputConfiguration::kCount; ++i)
        layouts += "      \"" + std::string (inputConfigurations[(size_t) i].label) + "\"\n";

    return "Usage: vendrasolith-render INPUT OUTPUT [options]\n"
           "       vendrasolith-render --demo OUTPUT [options]\n"
           "\n"
           "Renders a mono, stereo, 5.1, 7.1, 5.1.4 or 7.1.4 file binaurally for headphones,\n"
           "through the same processing as the plug-in. The output is stereo, at the input's\n"
           "sample rate and, unless --tail is given, exactly as long as the input and aligned\n"
           "with it. Input: WAV, AIFF, FLAC or Ogg Vorbis. Output format by extension: .wav,\n"
           ".flac, .aif or .aiff. --demo renders a built-in 7-second 7.1 scene instead of a\n"
           "file: a burst from each loudspeaker in turn (L, C, R, Rss, Rsr, Lsr, Lss).\n"
           "\n"
           "Options:\n"
           "  --layout NAME   how the input's channels are read (default: 1 channel mono,\n"
           "                  2 stereo, 6 \"L R C LFE Lsr Rs\", 8 \"L R C LFE Lsr Rsr Lss Rss\",\n"
           "                  10 5.1.4, 12 7.1.4). Names ignore case; spaces may be commas.\n"
           "                  One of:\n"
           + layouts +
           "                  or mono, stereo, 5.1, 5.1-film (L C R Lsr Rsr LFE),\n"
           "                  7.1, 7.1-film (L C R Lss Rss Lsr Rsr LFE), 5.1.4, 7.1.4\n"
           "                  (heights at 45 degrees up, front and rear, always precise)\n"
           "  --precise       every channel from its own direction on the measured sphere\n"
           "                  instead of the ring of seven virtual loudspeakers (the\n"
           "                  plug-in's rendering option)\n"
           "  --yaw DEG, --pitch DEG, --roll DEG\n"
           "                  render with the listener's head turned (yaw: right, pitch:\n"
           "                  nose up, roll: right ear down; -720 to 720): the\n"
           "                  loudspeakers stay put in the room; always precise\n"
           "  --head-track FILE\n"
           "                  follow a recorded head movement: CSV rows of\n"
           "                  time,yaw,pitch,roll (seconds, degrees), straight lines between\n"
           "                  them\n"
           "  --state FILE    render with the settings of a saved state (as a host keeps it:\n"
           "                  the block, or the XML text inside it): its layout, Angle,\n"
           "                  Width, Gain, bass boost, rate and rendering options\n"
           "  --angle DEG     direction the image turns towards, 0 to 360 (default 0)\n"
           "  --width PCT     0 (every channel at Angle) to 100 (own places; default)\n"
           "  --gain DB       output level, -90 to +10 (default 0)\n"
           "  --bass STEP     bass boost: off, 3, 6 or 9 (default off)\n"
           "  --bits B        16, 24 or 32f (32-bit float, WAV only); default 24\n"
           "  --tail          keep the decay after the input ends\n"
           "  --true-rate     keep the head's cues true at the input's rate: the built-in\n"
           "                  44.1 kHz responses are resampled to it, so time differences\n"
           "                  between the ears and spectral features are those of the\n"
           "                  measurement at any rate (without it they scale with the rate,\n"
           "                  as in the plug-in with the option off)\n"
           "  --hrtf FILE     listen through the head-related responses of a SOFA file\n"
           "                  (SimpleFreeFieldHRIR, e.g. your own measurement) instead of\n"
           "                  the built-in ones; resampled to the input's rate and cut to\n"
           "                  256 taps, or with --true-rate to as many taps as 256 span at\n"
           "                  44.1 kHz\n"
           "  -h, --help      show this help\n"
           "  -V, --version   show the version\n"
           "\n"
           "Exit status: 0 when the output was written (warnings go to stderr: an input that\n"
           "ends before the length its header announces is rendered as far as it goes), 1 if\n"
           "a file could not be read or written or the input holds no audio, 2 for a\n"
           "command-line mistake (a layout that does not fit the input's channels included).\n"
           "A failed render leaves no output file behind.\n";
}
} // namespace vendrasolith::cli
