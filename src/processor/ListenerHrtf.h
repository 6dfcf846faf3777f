#pragma once

#include "SphereSet.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <vector>

namespace vendrasolith
{
/** A listener's own head-related responses, processed from a SOFA file by the same pipeline
    as the built-in set, as the plug-in listens through them and keeps them with a project:
    the ring's table (16 responses of 256 taps at 44.1 kHz, as the built-in table) and the
    whole measured sphere for precise mode (in its compact form, as the built-in sphere),
    with the file's name for display. Immutable; making or restoring one allocates and
    takes a while, so never on the audio thread. */
class ListenerHrtf
{
public:
    /** Reads and processes a SOFA file (SimpleFreeFieldHRIR) with the checks and messages of
        the offline renderer's --hrtf. On success `error` is empty; otherwise it says in one
        line why the file is refused and nothing is returned. */
    static std::shared_ptr<const ListenerHrtf> fromSofaFile (const juce::File& file, juce::String& error);

    /** From the text a project keeps (toStateText); nothing when it is damaged, too large or
        not this plug-in's. */
    static std::shared_ptr<const ListenerHrtf> fromStateText (const juce::String& name, const juce::String& text);

    /** Compressed and in base64, under kLargestStateText characters. */
    const juce::String& stateText() const noexcept { return encoded; }
    const juce::String& name() const noexcept { return displayName; }
    const std::vector<float>& ringTable() const noexcept { return ring; }
    const SphereSet& sphere() const noexcept { return *measured; }

    /** A state element longer than this is not read: a sphere of some 2400 directions. */
    static constexpr int kLargestStateText = 2 * 1024 * 1024;

private:
    ListenerHrtf (juce::String name, std::vector<float> ring, std::vector<unsigned char> sphereBytes, juce::String encoded);
    /** Checks the parts; `encoded` is the text they came from, or empty to make it. */
    static std::shared_ptr<const ListenerHrtf> fromParts (const juce::String& name, std::vector<float> ring,
                                                          std::vector<unsigned char> sphereBytes, juce::String encoded);

    juce::String displayName;
    std::vector<float> ring;
    std::vector<unsigned char> sphereBytes;
    std::unique_ptr<const SphereSet> measured;
    juce::String encoded;
};
} // namespace vendrasolith
