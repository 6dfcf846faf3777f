/*
 * Stands in for a bare lilv-based host. The constructor loads only the given bundle into a fresh
 * lilv world and instantiates the plug-in with four features: URID map, URID unmap, options and
 * bounded block length. It connects every port to a buffer owned by Impl, then activates the
 * plug-in. Each run forges a fresh input sequence, which holds a patch:Get if one was requested,
 * and runs one 512-frame block. It then collects the float values of the patch:Set messages found
 * on the output sequence. restore hands the processor block to the plug-in's state interface as
 * base64 text under the StateString key.
 */
#include "BareLv2Host.h"

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <lilv/lilv.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/patch/patch.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <cstring>

namespace hosttest
{
namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int32_t kBlockSize = 512;
// Each event buffer is 64 KiB.
constexpr size_t kAtomCapacity = 1 << 16;

/** URIs and their numbers, both ways, as a host's urid:map and urid:unmap give them. */
struct UriTable
{
    // Numbers start at 1 because 0 is not a valid URID, so uris[n - 1] holds the URI of number n.
    std::map<std::string, LV2_URID> numbers;
    std::vector<std::string> uris;

    LV2_URID map (const char* uri)
    {
        // The next number is only proposed; a URI already mapped keeps its entry and uris does not
        // grow. For example, a first URI maps to 1, a second to 2, and the first again to 1.
        const auto [entry, added] = numbers.emplace (uri, (LV2_URID) uris.size() + 1);
        if (added)
            uris.push_back (uri);
        return entry->second;
    }

    // Zero and numbers never handed out unmap to nullptr.
    const char* unmap (LV2_URID urid) const { return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr; }
};

/** An event port's buffer: an atom sequence, aligned as atoms are. */
struct AtomBuffer
{
    // Whole 64-bit words give the 8-byte alignment atoms need; that is 8192 words.
    std::vector<uint64_t> words = std::vector<uint64_t> (kAtomCapacity / sizeof (uint64_t));
    LV2_Atom_Sequence* sequence() { return reinterpret_cast<LV2_Atom_Sequence*> (words.data()); }
};
} // namespace

struct BareLv2Host::Impl
{
    UriTable table;
    // Both callbacks get this Impl back through the handle, which works because Impl sits behind a
    // unique_ptr and never moves.
    LV2_URID_Map mapData { this, [] (LV2_URID_Map_Handle self, const char* uri) { return static_cast<Impl*> (self)->table.map (uri); } };
    LV2_URID_Unmap unmapData { this, [] (LV2_URID_Unmap_Handle self, LV2_URID urid) { return static_cast<Impl*> (self)->table.unmap (urid); } };
    int32_t blockSize = kBlockSize;
    std::vector<LV2_Options_Option> options;
    // The options feature gets its data in the constructor, once the options exist;
    // boundedBlockLength carries no data.
    LV2_Feature mapFeature { LV2_URID__map, &mapData }, unmapFeature { LV2_URID__unmap, &unmapData },
                optionsFeature { LV2_OPTIONS__options, nullptr }, boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    // LV2 reads the feature list up to its null entry.
    const LV2_Feature* features[5] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    LilvWorld* world = lilv_world_new();
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    std::string pluginUri;

    std::vector<std::vector<float>> audio;
    std::vector<float> controls;
    AtomBuffer in, out;
    // requestValues sets this flag and prepareInput clears it once the patch:Get has been forged,
    // so each request is sent exactly once.
    bool getPending = false;
    std::string stateText;

    LV2_URID urid (const char* uri) { return table.map (uri); }

    void prepareInput()
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &mapData);
        // The input sequence is rebuilt from the start of the buffer on every run.
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (in.sequence()), kAtomCapacity);
        LV2_Atom_Forge_Frame sequence;
        lv2_atom_forge_sequence_head (&forge, &sequence, 0);
        if (getPending)
        {
            // The patch:Get goes at frame 0 with no subject or property, which asks the plug-in
            // for all its values.
            lv2_atom_forge_frame_time (&forge, 0);
            LV2_Atom_Forge_Frame object;
            lv2_atom_forge_object (&forge, &object, 0, urid (LV2_PATCH__Get));
            lv2_atom_forge_pop (&forge, &object);
            getPending = false;
        }
        lv2_atom_forge_pop (&forge, &sequence);

        // The plug-in writes up to the capacity the host gives in the output's size.
        auto* output = out.sequence();
        // Before each run the output atom announces its free space, capacity minus the atom
        // header. The plug-in then writes its own sequence over this header.
        output->atom.type = urid (LV2_ATOM__Chunk);
        output->atom.size = (uint32_t) (kAtomCapacity - sizeof (LV2_Atom));
    }

    std::map<std::string, float> announced()
    {
        std::map<std::string, float> values;
        const auto prefix = pluginUri + ":";
        // Reads whatever sequence the plug-in wrote during the run just made.
        LV2_ATOM_SEQUENCE_FOREACH (out.sequence(), event)
        {
            if (event->body.type != urid (LV2_ATOM__Object) && event->body.type != urid (LV2_ATOM__Blank))
                continue;
            const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
            if (object->body.otype != urid (LV2_PATCH__Set))
                continue;
            const LV2_Atom *property = nullptr, *value = nullptr;
            lv2_atom_object_get (object, urid (LV2_PATCH__property), &property, urid (LV2_PATCH__value), &value, 0);
            // Events without a property and value, or whose property is not a URID or whose value
            // is not a float, are skipped.
            if (property == nullptr || value == nullptr || property->type != urid (LV2_ATOM__URID) || value->type != urid (LV2_ATOM__Float))
                continue;
            const std::string name = table.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
            // A name like pluginUri + ":gain" is stored as "gain"; properties outside the
            // plug-in's URI keep their full URI.
            values[name.rfind (prefix, 0) == 0 ? name.substr (prefix.size()) : name] = reinterpret_cast<const LV2_Atom_Float*> (value)->body;
        }
        return values;
    }
};

BareLv2Host::BareLv2Host (const BuiltLv2Bundle& bundle) : impl (std::make_unique<Impl>())
{
    auto& d = *impl;
    d.pluginUri = bundle.uri;
    // One option, the maximum block length, reads blockSize (512) as an atom:Int; the all-zero
    // entry ends the list.
    d.options = { { LV2_OPTIONS_INSTANCE, 0, d.urid (LV2_BUF_SIZE__maxBlockLength), sizeof (int32_t), d.urid (LV2_ATOM__Int), &d.blockSize },
                  { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr } };
    // This points into options, so the vector must not be resized afterwards.
    d.optionsFeature.data = d.options.data();

    // The bundle is given to lilv as a directory URI ending in a slash.
    const auto folder = juce::File (bundle.folder).getFullPathName() + "/";
    LilvNode* bundleUri = lilv_new_file_uri (d.world, nullptr, folder.toRawUTF8());
    lilv_world_load_bundle (d.world, bundleUri);
    lilv_node_free (bundleUri);
    LilvNode* uri = lilv_new_uri (d.world, bundle.uri);
    // Only this bundle is loaded, so only its plug-ins can be found here.
    d.plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (d.world), uri);
    lilv_node_free (uri);
    // The failure is recorded and the host is left unready; isReady reports that the instance is
    // null.
    if (d.plugin == nullptr)
    {
        ADD_FAILURE() << "no plug-in " << bundle.uri << " in " << folder;
        return;
    }

    d.instance = lilv_plugin_instantiate (d.plugin, kSampleRate, d.features);
    if (d.instance == nullptr)
    {
        ADD_FAILURE() << "the plug-in did not instantiate: " << bundle.uri;
        return;
    }

    LilvNode* audioClass = lilv_new_uri (d.world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri (d.world, LV2_CORE__ControlPort);
    LilvNode* inputClass = lilv_new_uri (d.world, LV2_CORE__InputPort);
    const auto ports = lilv_plugin_get_num_ports (d.plugin);
    // The vector is sized once to the port count so it can be indexed by port number, and the
    // pointers handed to the plug-in stay valid.
    d.controls.assign (ports, 0.0f);
    for (uint32_t index = 0; index < ports; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (d.plugin, index);
        void* data = nullptr;
        if (lilv_port_is_a (d.plugin, port, audioClass))
            data = d.audio.emplace_back ((size_t) kBlockSize, 0.0f).data(); // stays put as the outer vector grows
        else if (lilv_port_is_a (d.plugin, port, controlClass))
        {
            // Free-wheeling off, enabled on: the ports' defaults.
            LilvNode* byDefault = nullptr;
            lilv_port_get_range (d.plugin, port, &byDefault, nullptr, nullptr);
            // A control starts at the default from its range, or at 0 when it has none.
            d.controls[index] = byDefault != nullptr ? lilv_node_as_float (byDefault) : 0.0f;
            lilv_node_free (byDefault);
            data = &d.controls[index];
        }
        else
            data = lilv_port_is_a (d.plugin, port, inputClass) ? d.in.sequence() : d.out.sequence();
        lilv_instance_connect_port (d.instance, index, data);
    }
    for (auto* node : { audioClass, controlClass, inputClass })
        lilv_node_free (node);

    // Activation must come before the first run.
    lilv_instance_activate (d.instance);
}

BareLv2Host::~BareLv2Host()
{
    // The instance is null when the constructor failed; the world is freed either way.
    if (impl->instance != nullptr)
    {
        lilv_instance_deactivate (impl->instance);
        lilv_instance_free (impl->instance);
    }
    lilv_world_free (impl->world);
}

bool BareLv2Host::isReady() const noexcept { return impl->instance != nullptr; }

std::map<std::string, float> BareLv2Host::run()
{
    impl->prepareInput();
    // Every run processes exactly kBlockSize frames, the length of each audio buffer.
    lilv_instance_run (impl->instance, (uint32_t) kBlockSize);
    return impl->announced();
}

void BareLv2Host::requestValues() { impl->getPending = true; }

bool BareLv2Host::restore (const std::vector<unsigned char>& processorBlock)
{
    auto& d = *impl;
    // Plug-ins without the state extension return null here, and restore then reports false.
    const auto* state = static_cast<const LV2_State_Interface*> (lilv_instance_get_extension_data (d.instance, LV2_STATE__interface));
    if (state == nullptr || state->restore == nullptr)
        return false;

    // The framework's client keeps the processor's block, base64, under its StateString key.
    d.stateText = juce::MemoryBlock (processorBlock.data(), processorBlock.size()).toBase64Encoding().toStdString();
    const auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type, uint32_t* flags) -> const void*
    {
        auto& self = *static_cast<Impl*> (handle);
        // Keys other than StateString report nothing stored.
        if (key != self.urid ((self.pluginUri + ":StateString").c_str()))
            return nullptr;
        *size = self.stateText.size() + 1;
        *type = self.urid (LV2_ATOM__String);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        // The pointer stays valid throughout the restore call because stateText is only replaced
        // by the next restore.
        return self.stateText.c_str();
    };
    // Impl is passed as the callback's handle; flags are 0 and the instance's features are reused.
    return state->restore (lilv_instance_get_handle (d.instance), retrieve, &d, 0, d.features) == LV2_STATE_SUCCESS;
}
} // namespace hosttest
