/*
 * Loads a host-saved state block from a file and reads the input configuration it holds.
 * readSavedState accepts either the binary block, recognised by its leading magic number, or bare
 * text, which it wraps into a block of the same shape. Either way, the block must parse through
 * readStateBlock before it is returned. configurationInState applies a block to a scratch
 * processor and asks that processor.
 */
#include "SavedState.h"

#include "CommandLine.h"
#include "StateReader.h"
#include "VantorAudioProcessor.h"

namespace vendrasolith::cli
{
namespace
{
// Far more than any state needs: a listener's own set is kept under 2 MiB.
constexpr juce::int64 kLargestStateFile = 16 * 1024 * 1024;
constexpr juce::uint32 kStateMagic = 0x21324356; // "VC2!"

// Lays out the magic number, the UTF-8 byte count, the bytes themselves and a closing zero byte,
// the shape whose magic readSavedState checks.
juce::MemoryBlock blockAroundText (const juce::String& text)
{
    juce::MemoryBlock block;
    juce::MemoryOutputStream out (block, false);
    out.writeInt ((int) kStateMagic);
    out.writeInt ((int) text.getNumBytesAsUTF8());
    out.write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    out.writeByte (0);
    return block;
}
} // namespace

juce::MemoryBlock readSavedState (const std::string& path)
{
    const juce::File file (juce::File::getCurrentWorkingDirectory().getChildFile (juce::String (path)));
    if (! file.existsAsFile())
        throw RenderError ("state file '" + path + "' does not exist");
    if (file.getSize() > kLargestStateFile)
        throw RenderError ("state file '" + path + "' is too large to be a saved state");

    juce::MemoryBlock contents;
    if (! file.loadFileAsData (contents))
        throw RenderError ("state file '" + path + "' cannot be read");

    // The block itself, or the document a person copied out of it.
    auto block = contents;
    // A file shorter than the magic number, or not starting with it, is taken as text, with
    // leading whitespace trimmed before wrapping.
    if (contents.getSize() < 4 || (juce::uint32) juce::ByteOrder::littleEndianInt (contents.getData()) != kStateMagic)
        block = blockAroundText (contents.toString().trimStart());

    if (! readStateBlock (block.getData(), (int) block.getSize()).entries)
        throw RenderError ("state file '" + path + "' holds no state this plug-in saved");
    return block;
}

int configurationInState (const juce::MemoryBlock& state)
{
    // A throwaway processor, with tracker listening turned off before the state is applied, is
    // used only to read back the configuration.
    VantorAudioProcessor reader (juce::PluginHostType::UnknownHost);
    reader.setListensForTrackers (false);
    reader.setStateInformation (state.getData(), (int) state.getSize());
    return reader.getInputConfiguration();
}
} // namespace vendrasolith::cli
