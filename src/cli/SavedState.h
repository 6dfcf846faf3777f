#pragma once

#include <juce_core/juce_core.h>

#include <string>

namespace vendrasolith::cli
{
/** A state block as a host saves it, read from a file that holds the block itself or the
    XML document inside it. Throws RenderError when the file cannot be read or holds no
    state the plug-in can read. */
juce::MemoryBlock readSavedState (const std::string& path);

/** The input configuration a state chose (-1 when it left the choice to the track). */
int configurationInState (const juce::MemoryBlock& state);
} // namespace vendrasolith::cli
