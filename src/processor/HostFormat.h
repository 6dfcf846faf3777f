#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace vendrasolith
{
/** What differs between the plug-in formats, decided here and nowhere else. */
struct HostFormat
{
    /** VST3 hosts say which loudspeaker each input channel is (but Ardour, below), and so does an LV2 bundle's
        metadata (each bundle declares the loudspeakers of its input ports, and the framework
        hands them over as the bus layout); VST 2.4 hosts mostly give a bare channel count (and
        what the project's VST 2.4 users rely on is read by count), and the Standalone app
        declares stereo at most. */
    static bool declaresChannelTypes (juce::AudioProcessor::WrapperType type,
                                      juce::PluginHostType::HostType host = juce::PluginHostType::UnknownHost) noexcept
    {
        return (type == juce::AudioProcessor::wrapperType_VST3 && ! arrangesVst3ByCount (host))
            || type == juce::AudioProcessor::wrapperType_LV2;
    }

    /** Ardour (7) takes a VST3 plug-in's default bus and sets, whatever the track, the first
        speakers of the VST3 list for its channel count (8: L R C LFE Ls Rs Lc Rc), so what it
        declares is a count, read in the count's default order. It also hands over as many
        channels as the default bus has in every block, whatever arrangement it set, so there
        the input stays as wide as the default bus (a narrower arrangement is refused, and the
        track's channels arrive on the first inputs). */
    static bool arrangesVst3ByCount (juce::PluginHostType::HostType host) noexcept
    {
        return host == juce::PluginHostType::Ardour;
    }

    /** VST3 hosts that do not negotiate (Ardour 7) run the plug-in with its default bus, and
        replicate it over a track with more channels. The default is the widest input, in the
        default order, so that one instance reads any track of up to eight channels. */
    static bool defaultsToWidestInput (juce::AudioProcessor::WrapperType type) noexcept
    {
        return type == juce::AudioProcessor::wrapperType_VST3;
    }

    /** The framework's LV2 client knows only a bundle's input count and asks for that many
        channels in the framework's own order (7.1 with the sides before the rears). LV2 hosts
        connect ports by index, so the ports take the count's default order instead
        (DeclaredLayout::defaultLayoutFor), the order every other format reads the count in. */
    static bool laysInputsOutByCount (juce::AudioProcessor::WrapperType type) noexcept
    {
        return type == juce::AudioProcessor::wrapperType_LV2;
    }

    /** VST3 hosts show parameter texts as the editor does (degrees, percent, decibels);
        VST 2.4 hosts and the projects saved with them keep the normalised value. */
    static bool showsParameterUnits (juce::AudioProcessor::WrapperType type) noexcept
    {
        return type == juce::AudioProcessor::wrapperType_VST3;
    }

    /** LV2 hosts hold and automate a parameter's value itself, within the range and unit its
        bundle declares, so there a value is given in the editor's units (degrees, percent,
        decibels); the plug-in keeps the normalised value, as in every format. */
    static bool holdsParameterValuesInUnits (juce::AudioProcessor::WrapperType type) noexcept
    {
        return type == juce::AudioProcessor::wrapperType_LV2;
    }
};
} // namespace vendrasolith
