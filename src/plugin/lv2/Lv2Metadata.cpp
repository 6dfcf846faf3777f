/*
 * Generates the Turtle text of an LV2 bundle for a processor. manifest names the plug-in and its
 * binary, and the X11 UI when the processor has an editor; plugin describes the parameters, port
 * groups and every port in the index order PortIndices gives; window lists the UI's features.
 * write builds the plugin text first, because an input channel with no entry in loudspeakers
 * yields empty text and the write then fails before any file is touched. After that it creates the
 * folder and writes each non-empty file. The helpers here format prefixes, quoted strings and
 * locale-independent decimals for all three texts.
 */
#include "Lv2Metadata.h"
#include "DeclaredLayout.h"
#include "VantorParameter.h"

#include <charconv>
#include <optional>

namespace vendrasolith
{
namespace
{
using Set = juce::AudioChannelSet;

// The framework's client appends these to the plug-in's URI.
constexpr const char* kUriSeparator = ":";

// The UI's URI is the plug-in's URI plus ":UI", so "urn:x" gives "urn:x:UI". manifest and plugin
// both call this, so plugin's ui:ui always names the subject that manifest types as ui:X11UI.
juce::String windowUri (const Lv2BundleIdentity& identity) { return identity.uri + kUriSeparator + "UI"; }

/** An input port's loudspeaker as LV2 names it (port-groups designations) and as hosts show it. */
struct Loudspeaker
{
    // The framework channel type this entry stands for; loudspeakerOf returns the first entry with
    // a matching type.
    Set::ChannelType type;
    // Written after "pg:" as the port's lv2:designation; null means audioPort writes no
    // designation line.
    const char* designation;
    // The port name used unless portNameOf picks portNameBesideSides.
    const char* portName;
    const char* portNameBesideSides; // in a layout that also has side surrounds, if named otherwise
};

// LV2 calls a surround pair behind the listener "rear": 5.1's surrounds, and 7.1's beside its sides.
constexpr Loudspeaker loudspeakers[] = {
    { Set::left, "left", "Left", nullptr },
    { Set::right, "right", "Right", nullptr },
    { Set::centre, "center", "Centre", nullptr },
    { Set::LFE, "lowFrequencyEffects", "LFE", nullptr },
    { Set::leftSurround, "rearLeft", "Left Surround", "Left Rear" },
    { Set::rightSurround, "rearRight", "Right Surround", "Right Rear" },
    { Set::leftSurroundSide, "sideLeft", "Left Side", nullptr },
    { Set::rightSurroundSide, "sideRight", "Right Side", nullptr },
    { Set::leftSurroundRear, "rearLeft", "Left Rear", nullptr },
    { Set::rightSurroundRear, "rearRight", "Right Rear", nullptr },
    { Set::leftCentre, "centerLeft", "Left Centre", nullptr },
    { Set::rightCentre, "centerRight", "Right Centre", nullptr },
    // LV2 has no designations for loudspeakers above the listener: these ports are named only.
    { Set::topFrontLeft, nullptr, "Top Front Left", nullptr },
    { Set::topFrontRight, nullptr, "Top Front Right", nullptr },
    { Set::topRearLeft, nullptr, "Top Rear Left", nullptr },
    { Set::topRearRight, nullptr, "Top Rear Right", nullptr },
};

// A linear search that returns the entry by value. nullopt means the channel cannot be described,
// and plugin then returns empty text. The surround and surround rear types are separate entries,
// even though both designate rearLeft or rearRight.
std::optional<Loudspeaker> loudspeakerOf (Set::ChannelType type)
{
    for (const auto& speaker : loudspeakers)
        if (speaker.type == type)
            return speaker;
    return std::nullopt;
}

const char* portNameOf (const Loudspeaker& speaker, const Set& layout)
{
    // Only leftSurroundSide is tested. In the 8-channel default order (L R C LFE Lsr Rsr Lss Rss)
    // the leftSurround port is named "Left Rear", while in plain 5.1 it stays "Left Surround".
    const bool besideSides = layout.getChannelTypes().contains (Set::leftSurroundSide);
    return besideSides && speaker.portNameBesideSides != nullptr ? speaker.portNameBesideSides : speaker.portName;
}

/** The port-groups class of a whole layout, where LV2 has one. */
const char* groupClassOf (const Set& layout)
{
    // Only these four counts have a port-groups class. A layout gets one only if it equals
    // defaultLayoutFor for that count, so 5.1 with side surrounds gets none and the input group is
    // typed just pg:InputGroup.
    constexpr std::pair<int, const char*> classes[] = {
        { 1, "pg:MonoGroup" }, { 2, "pg:StereoGroup" }, { 6, "pg:FivePointOneGroup" }, { 8, "pg:SevenPointOneGroup" } };
    for (const auto& [channels, groupClass] : classes)
        if (layout == DeclaredLayout::defaultLayoutFor (channels))
            return groupClass;
    return nullptr;
}

const char* unitOf (VantorParameter::Unit unit)
{
    // Maps each unit to a term of the units vocabulary, written after "units:unit".
    switch (unit)
    {
        case VantorParameter::Unit::degrees: return "units:degree";
        case VantorParameter::Unit::percent: return "units:pc";
        case VantorParameter::Unit::decibels: return "units:db";
    }
    return nullptr;
}

/** A decimal as Turtle reads it, the same in every locale: the shortest text that reads back
    as the float, with a decimal point. */
juce::String decimal (float value)
{
    char text[32];
    // std::to_chars without a format writes the shortest text that reads back as the same float,
    // with no locale. The buffer holds any such float text, and ptr marks the end of what was
    // written.
    const auto end = std::to_chars (text, text + sizeof (text), value).ptr;
    juce::String result (text, (size_t) (end - text));
    // Without a point or exponent Turtle would read an integer. So 1.0f turns "1" into "1.0",
    // while "1e+20" already reads as a double and is left as it is.
    if (! result.containsAnyOf (".e"))
        result << ".0";
    return result;
}

juce::String quoted (const juce::String& text)
{
    // Backslashes are escaped before quotes, so the backslashes added for quotes are not doubled
    // again: a"b becomes "a\"b".
    return "\"" + text.replace ("\\", "\\\\").replace ("\"", "\\\"") + "\"";
}

/** The parameter's name in URIs, as the framework's client forms it. */
juce::String parameterSymbol (const juce::AudioProcessorParameter& parameter)
{
    // A parameter without an ID gets an empty symbol. The ID is escaped as a URL parameter, so it
    // can follow "plug:".
    const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&parameter);
    return withId != nullptr ? juce::URL::addEscapeChars (withId->getParameterID(), true) : juce::String();
}

/** Port indices as the framework's client numbers them. */
struct PortIndices
{
    // These are total channel counts. Audio inputs take 0..inputs-1, outputs follow, then come
    // atom in, atom out, latency, freeWheeling and enabled. With 6 inputs and 2 outputs, the
    // outputs are 6–7, atom in is 8, atom out 9, latency 10, freeWheeling 11 and enabled 12.
    int inputs, outputs;
    int audioIn (int c) const { return c; }
    int audioOut (int c) const { return inputs + c; }
    int atomIn() const { return inputs + outputs; }
    int atomOut() const { return atomIn() + 1; }
    int latency() const { return atomIn() + 2; }
    int freeWheeling() const { return atomIn() + 3; }
    int enabled() const { return atomIn() + 4; }
};

juce::String prefixes (std::initializer_list<const char*> names)
{
    static const std::pair<const char*, const char*> known[] = {
        { "atom", "http://lv2plug.in/ns/ext/atom#" },       { "bufs", "http://lv2plug.in/ns/ext/buf-size#" },
        { "doap", "http://usefulinc.com/ns/doap#" },        { "foaf", "http://xmlns.com/foaf/0.1/" },
        { "lv2", "http://lv2plug.in/ns/lv2core#" },         { "midi", "http://lv2plug.in/ns/ext/midi#" },
        { "opts", "http://lv2plug.in/ns/ext/options#" },    { "param", "http://lv2plug.in/ns/ext/parameters#" },
        { "patch", "http://lv2plug.in/ns/ext/patch#" },     { "pg", "http://lv2plug.in/ns/ext/port-groups#" },
        { "pprop", "http://lv2plug.in/ns/ext/port-props#" }, { "rdfs", "http://www.w3.org/2000/01/rdf-schema#" },
        { "rsz", "http://lv2plug.in/ns/ext/resize-port#" }, { "state", "http://lv2plug.in/ns/ext/state#" },
        { "time", "http://lv2plug.in/ns/ext/time#" },       { "ui", "http://lv2plug.in/ns/extensions/ui#" },
        { "units", "http://lv2plug.in/ns/extensions/units#" }, { "urid", "http://lv2plug.in/ns/ext/urid#" },
    };
    // Lines come out in the order of the names argument, and a name missing from known is skipped.
    // Each prefix is padded to seven columns so the URIs line up ("pg:" becomes "pg:" plus four
    // spaces), and a blank line ends the block.
    juce::String text;
    for (const auto* name : names)
        for (const auto& [prefix, uri] : known)
            if (juce::String (prefix) == name)
                text << "@prefix " << (juce::String (prefix) + ":").paddedRight (' ', 7) << '<' << uri << "> .\n";
    return text << '\n';
}

juce::String audioPort (const char* direction, int index, const juce::String& symbol, const juce::String& name,
                        const char* group, const char* designation)
{
    // Only the inside of a port's blank node is written; plugin adds the brackets. Every audio
    // port names a group, but a designation line appears only for a non-null designation, so the
    // height loudspeakers get none.
    juce::String port;
    port << "\t\ta lv2:" << direction << " , lv2:AudioPort ;\n"
         << "\t\tlv2:index " << index << " ;\n"
         << "\t\tlv2:symbol " << quoted (symbol) << " ;\n"
         << "\t\tlv2:name " << quoted (name) << " ;\n"
         << "\t\tpg:group plug:" << group << " ;\n";
    if (designation != nullptr)
        port << "\t\tlv2:designation pg:" << designation << " ;\n";
    return port;
}
} // namespace

juce::String Lv2Metadata::manifest (const juce::AudioProcessor& processor, const Lv2BundleIdentity& identity)
{
    // Escaped as a URL path (not a parameter) because it is written as a relative IRI inside angle
    // brackets.
    const auto binary = juce::URL::addEscapeChars (identity.binaryFileName, false);
    juce::String text = prefixes ({ "lv2", "rdfs", "ui" });
    text << '<' << identity.uri << ">\n"
         << "\ta lv2:Plugin ;\n"
         << "\tlv2:binary <" << binary << "> ;\n"
         << "\trdfs:seeAlso <dsp.ttl> .\n";
    // The UI subject is declared only with an editor; write likewise skips ui.ttl then.
    if (processor.hasEditor())
        text << "\n<" << windowUri (identity) << ">\n"
             << "\ta ui:X11UI ;\n"
             << "\tlv2:binary <" << binary << "> ;\n"
             << "\trdfs:seeAlso <ui.ttl> .\n";
    return text;
}

juce::String Lv2Metadata::plugin (const juce::AudioProcessor& processor, const Lv2BundleIdentity& identity)
{
    // The main buses' layouts drive port names, designations and the input group's class; the port
    // counts come from the total channel counts.
    const auto input = processor.getChannelLayoutOfBus (true, 0);
    const auto output = processor.getChannelLayoutOfBus (false, 0);
    const PortIndices ports { processor.getTotalNumInputChannels(), processor.getTotalNumOutputChannels() };
    // The last two dot-separated tokens become lv2:minorVersion and lv2:microVersion, so "1.4.2"
    // gives 4 and 2.
    const auto version = juce::StringArray::fromTokens (JucePlugin_VersionString, ".", "");

    juce::String text = prefixes ({ "atom", "bufs", "doap", "foaf", "lv2", "midi", "opts", "patch", "pg", "pprop",
                                    "rdfs", "rsz", "state", "time", "ui", "units", "urid" });
    // plug: expands to the URI plus ":", so plug:input_group_1 becomes "<uri>:input_group_1", the
    // form the framework's client uses.
    text << "@prefix plug:  <" << identity.uri << kUriSeparator << "> .\n\n";

    // Parameters: hosts hold and automate them in these units (HostFormat).
    juce::StringArray parameterNames;
    for (const auto* parameter : processor.getParameters())
    {
        // Every parameter is expected to be a VantorParameter. In release builds any other
        // parameter is skipped and left out of the patch:writable and patch:readable lists.
        const auto* vantor = dynamic_cast<const VantorParameter*> (parameter);
        jassert (vantor != nullptr);
        if (vantor == nullptr)
            continue;
        const auto& range = vantor->getNormalisableRange();
        const auto symbol = parameterSymbol (*vantor);
        parameterNames.add ("plug:" + symbol);
        // The default is turned from its normalised 0..1 value into the plain range, so default,
        // minimum and maximum share one scale and one unit.
        text << "plug:" << symbol << "\n"
             << "\ta lv2:Parameter ;\n"
             << "\trdfs:label " << quoted (vantor->getName (1024)) << " ;\n"
             << "\trdfs:range atom:Float ;\n"
             << "\tlv2:default " << decimal (vantor->convertFrom0to1 (vantor->getDefaultValue())) << " ;\n"
             << "\tlv2:minimum " << decimal (range.start) << " ;\n"
             << "\tlv2:maximum " << decimal (range.end) << " ;\n"
             << "\tunits:unit " << unitOf (vantor->getUnit()) << " .\n\n";
    }

    // Port groups: what the input ports together are, and the binaural pair.
    const auto* inputClass = groupClassOf (input);
    // The output group is always a stereo pair, whose ports are named as ears below, and it names
    // the input group as its pg:source.
    text << "plug:input_group_1\n"
         << "\ta pg:InputGroup" << (inputClass != nullptr ? juce::String (" , ") + inputClass : juce::String()) << " ;\n"
         << "\tlv2:name \"Input\" ;\n"
         << "\tlv2:symbol \"input_group_1\" .\n\n"
         << "plug:output_group_1\n"
         << "\ta pg:OutputGroup , pg:StereoGroup ;\n"
         << "\tlv2:name \"Output\" ;\n"
         << "\tlv2:symbol \"output_group_1\" ;\n"
         << "\tpg:source plug:input_group_1 .\n\n";

    // The plug-in's subject stays open through ';' until the port list closes it with '.'.
    text << '<' << identity.uri << ">\n"
         << "\ta lv2:Plugin , lv2:SpatialPlugin , doap:Project ;\n"
         << "\tdoap:name " << quoted (identity.name) << " ;\n"
         << "\tdoap:description " << quoted (JucePlugin_Desc) << " ;\n"
         << "\tdoap:license <https://spdx.org/licenses/GPL-3.0-or-later> ;\n"
         << "\tdoap:maintainer [\n"
         << "\t\ta foaf:Person ;\n"
         << "\t\tfoaf:name " << quoted (JucePlugin_Manufacturer) << " ;\n"
         << "\t] ;\n"
         << "\tdoap:release [\n"
         << "\t\ta doap:Version ;\n"
         << "\t\tdoap:revision " << quoted (JucePlugin_VersionString) << " ;\n"
         << "\t] ;\n"
         << "\tlv2:minorVersion " << version[version.size() - 2].getIntValue() << " ;\n"
         << "\tlv2:microVersion " << version[version.size() - 1].getIntValue() << " ;\n";
    if (processor.hasEditor())
        text << "\tui:ui <" << windowUri (identity) << "> ;\n";
    text << "\tlv2:optionalFeature lv2:hardRTCapable ;\n"
         << "\tlv2:requiredFeature urid:map , opts:options , bufs:boundedBlockLength ;\n"
         << "\tlv2:extensionData state:interface ;\n"
         << "\topts:supportedOption bufs:maxBlockLength ;\n"
         << "\tpg:mainInput plug:input_group_1 ;\n"
         << "\tpg:mainOutput plug:output_group_1 ;\n";
    // Both lists are left out when there are no parameters, since Turtle needs at least one object
    // after a predicate.
    if (! parameterNames.isEmpty())
        text << "\tpatch:writable " << parameterNames.joinIntoString (" , ") << " ;\n"
             << "\tpatch:readable " << parameterNames.joinIntoString (" , ") << " ;\n";

    juce::StringArray portTexts;
    // Symbols count from 1, so channel 0 is "audio_in_1". The first channel with no loudspeaker
    // makes the whole text empty, and write reports the layout.
    for (int c = 0; c < ports.inputs; ++c)
    {
        const auto speaker = loudspeakerOf (input.getTypeOfChannel (c));
        jassert (speaker.has_value());
        if (! speaker.has_value())
            return {};
        portTexts.add (audioPort ("InputPort", ports.audioIn (c), "audio_in_" + juce::String (c + 1), portNameOf (*speaker, input),
                                  "input_group_1", speaker->designation));
    }
    for (int c = 0; c < ports.outputs; ++c)
    {
        // Any output channel that is not of type left is labelled "Right Ear" and designated
        // right.
        const bool left = output.getTypeOfChannel (c) == Set::left;
        portTexts.add (audioPort ("OutputPort", ports.audioOut (c), "audio_out_" + juce::String (c + 1),
                                  left ? "Left Ear" : "Right Ear", "output_group_1", left ? "left" : "right"));
    }

    // The client's event ports carry parameter changes, time and MIDI; each may have to hold
    // every parameter at once.
    const int atomSize = processor.getParameters().size() * 72 + 8192;
    // The event ports' minimum size allows 72 bytes per parameter on top of 8192: with 100
    // parameters, 100 × 72 + 8192 = 15392 bytes for each port.
    juce::String atoms;
    // The input event port advertises MIDI only when the processor accepts it; the output port,
    // below, only when it produces MIDI.
    atoms << "\t\ta lv2:InputPort , atom:AtomPort ;\n"
          << "\t\tlv2:index " << ports.atomIn() << " ;\n"
          << "\t\tlv2:symbol \"in\" ;\n"
          << "\t\tlv2:name \"In\" ;\n"
          << "\t\tlv2:designation lv2:control ;\n"
          << "\t\tatom:bufferType atom:Sequence ;\n"
          << "\t\tatom:supports " << (processor.acceptsMidi() ? "midi:MidiEvent , " : "") << "patch:Message , time:Position ;\n"
          << "\t\trsz:minimumSize " << atomSize << " ;\n";
    portTexts.add (atoms);
    atoms = {};
    atoms << "\t\ta lv2:OutputPort , atom:AtomPort ;\n"
          << "\t\tlv2:index " << ports.atomOut() << " ;\n"
          << "\t\tlv2:symbol \"out\" ;\n"
          << "\t\tlv2:name \"Out\" ;\n"
          << "\t\tlv2:designation lv2:control ;\n"
          << "\t\tatom:bufferType atom:Sequence ;\n"
          << "\t\tatom:supports " << (processor.producesMidi() ? "midi:MidiEvent , " : "") << "patch:Message ;\n"
          << "\t\trsz:minimumSize " << atomSize << " ;\n";
    portTexts.add (atoms);

    juce::String latency;
    // Latency goes out as an integer count of frames. Its maximum is the latency the processor
    // reports at the moment this text is built.
    latency << "\t\ta lv2:OutputPort , lv2:ControlPort ;\n"
            << "\t\tlv2:index " << ports.latency() << " ;\n"
            << "\t\tlv2:symbol \"latency\" ;\n"
            << "\t\tlv2:name \"Latency\" ;\n"
            << "\t\tlv2:designation lv2:latency ;\n"
            << "\t\tlv2:portProperty lv2:reportsLatency , lv2:integer , lv2:connectionOptional , pprop:notOnGUI ;\n"
            << "\t\tlv2:minimum 0 ;\n"
            << "\t\tlv2:maximum " << processor.getLatencySamples() << " ;\n"
            << "\t\tunits:unit units:frame ;\n";
    portTexts.add (latency);

    // Builds a hidden, optional on/off control port whose value runs from 0.0 to 1.0, with the
    // given default.
    const auto toggle = [] (int index, const char* symbol, const char* name, const char* designation, const char* byDefault)
    {
        juce::String port;
        port << "\t\ta lv2:InputPort , lv2:ControlPort ;\n"
             << "\t\tlv2:index " << index << " ;\n"
             << "\t\tlv2:symbol \"" << symbol << "\" ;\n"
             << "\t\tlv2:name \"" << name << "\" ;\n"
             << "\t\tlv2:designation lv2:" << designation << " ;\n"
             << "\t\tlv2:portProperty lv2:toggled , lv2:connectionOptional , pprop:notOnGUI ;\n"
             << "\t\tlv2:default " << byDefault << " ;\n"
             << "\t\tlv2:minimum 0.0 ;\n"
             << "\t\tlv2:maximum 1.0 ;\n";
        return port;
    };
    // Free-wheeling starts off (0.0); enabled, below, starts on (1.0).
    portTexts.add (toggle (ports.freeWheeling(), "freeWheeling", "Free Wheeling", "freeWheeling", "0.0"));
    // Bypass: hosts switch it through this port, and the plug-in keeps time while bypassed.
    portTexts.add (toggle (ports.enabled(), "enabled", "Enabled", "enabled", "1.0"));

    // Joining turns ports A and B into "lv2:port [ A ] , [ B ] .". The final '.' ends the
    // plug-in's subject that was left open with ';'.
    text << "\tlv2:port [\n" << portTexts.joinIntoString ("\t] , [\n") << "\t] .\n";
    return text;
}

juce::String Lv2Metadata::window (const Lv2BundleIdentity& identity)
{
    // The window has one size: hosts are told it does not resize, and it tells them its size.
    juce::String text = prefixes ({ "lv2", "opts", "param", "ui", "urid" });
    // The UI needs the instance-access feature besides the idle interface, URID map and parent
    // window, and it takes the scale factor and sample rate through options.
    text << '<' << windowUri (identity) << ">\n"
         << "\tlv2:requiredFeature ui:idleInterface , urid:map , ui:parent , <http://lv2plug.in/ns/ext/instance-access> ;\n"
         << "\tlv2:optionalFeature ui:noUserResize , ui:resize , opts:options ;\n"
         << "\tlv2:extensionData ui:idleInterface , opts:interface , ui:resize ;\n"
         << "\topts:supportedOption ui:scaleFactor , param:sampleRate .\n";
    return text;
}

juce::Result Lv2Metadata::write (const juce::AudioProcessor& processor, const Lv2BundleIdentity& identity, const juce::File& folder)
{
    // plugin runs first because its empty text is the only failure signal. This way a bad layout
    // fails before the folder or any file is created.
    const auto dsp = plugin (processor, identity);
    if (dsp.isEmpty())
        return juce::Result::fail ("an input channel has no loudspeaker LV2 can name: "
                                   + processor.getChannelLayoutOfBus (true, 0).getDescription());

    // ui.ttl's text is empty without an editor, so the loop below skips it.
    const std::pair<const char*, juce::String> files[] = {
        { "manifest.ttl", manifest (processor, identity) },
        { "dsp.ttl", dsp },
        { "ui.ttl", processor.hasEditor() ? window (identity) : juce::String() },
    };
    // Also succeeds when the folder already exists, so a bundle can be written over.
    if (! folder.createDirectory())
        return juce::Result::fail ("cannot create " + folder.getFullPathName());
    for (const auto& [name, content] : files)
    {
        if (content.isEmpty())
            continue;
        const auto file = folder.getChildFile (name);
        // Written as plain text with no byte-order mark and "\n" line endings on every platform;
        // an existing file is replaced.
        if (! file.replaceWithText (content, false, false, "\n"))
            return juce::Result::fail ("cannot write " + file.getFullPathName());
    }
    return juce::Result::ok();
}
} // namespace vendrasolith
