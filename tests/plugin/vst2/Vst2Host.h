// A VST 2.4 host of our own: it loads the built plug-in library with dlopen (LoadLibrary on
// Windows), the way hosts do, and talks to it only through the published binary interface
// defined below.
#pragma once

#if defined (_WIN32)
 #define WIN32_LEAN_AND_MEAN
 #ifndef NOMINMAX
  #define NOMINMAX
 #endif
 #include <windows.h>
#else
 #include <dlfcn.h>
#endif

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace vst2test
{
//==============================================================================
// The published VST 2.4 interface, as far as this host uses it.
struct Effect;
using HostCallback = intptr_t (*) (Effect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
using EntryPoint = Effect* (*) (HostCallback);

// Field order and sizes follow the binary record the plug-in's entry point returns. The host reads
// counts, flags, delay and function pointers straight out of it, so no field may be added, dropped
// or moved.
struct Effect
{
    int32_t magic;
    intptr_t (*dispatcher) (Effect*, int32_t opcode, int32_t index, intptr_t value, void* ptr, float opt);
    void* deprecatedProcess;
    void (*setParameter) (Effect*, int32_t index, float value);
    float (*getParameter) (Effect*, int32_t index);
    int32_t numPrograms, numParams, numInputs, numOutputs;
    int32_t flags;
    intptr_t reserved1, reserved2;
    int32_t initialDelay;
    int32_t deprecatedQualities[2];
    float deprecatedIoRatio;
    void* object;
    void* user;
    int32_t uniqueID;
    int32_t version;
    void (*processReplacing) (Effect*, float** inputs, float** outputs, int32_t sampleFrames);
    void* processDoubleReplacing;
    char future[56];
};
// On 64-bit builds this pins the record's layout. Trace: magic 4 plus 4 padding, five pointers to
// 48, four counts to 64 (with 4 padding after flags), two reserved to 80, initialDelay 84, the
// pair 92, ioRatio 96, object 104, user 112. So uniqueID must sit at 112, and a misplaced field
// fails to compile instead of reading garbage. On 32-bit builds the condition is simply true.
static_assert (sizeof (void*) != 8 || offsetof (Effect, uniqueID) == 112);

// Only type is read by the tests; the other fields keep each element's size so speakers[i] lands
// where the plug-in writes it.
struct SpeakerProperties
{
    float azimuth, elevation, radius, reserved;
    char name[64];
    int32_t type;
    char future[28];
};

// Eight speaker slots cover the largest layouts used here (8 channels). setArrangement fills only
// type and numChannels and leaves the speakers zeroed.
struct SpeakerArrangement
{
    int32_t type, numChannels;
    SpeakerProperties speakers[8];
};

struct EditorRect
{
    int16_t top, left, bottom, right;
};

// Filled by the plug-in for the input and output pin queries. Callers zero it first, so fields the
// plug-in leaves alone compare as zero.
struct PinProperties
{
    char label[64];
    int32_t flags, arrangementType;
    char shortLabel[8];
    char future[48];
};

namespace op // plug-in opcodes
{
// Dispatcher opcodes use the published numbers, which are sparse, so each is written out rather
// than counted up.
inline constexpr int32_t open = 0, close = 1, getParamDisplay = 7, getParamName = 8, setSampleRate = 10,
                  setBlockSize = 11, mainsChanged = 12, editGetRect = 13, editOpen = 14, editClose = 15,
                  editIdle = 19, getChunk = 23, setChunk = 24, getInputProperties = 33,
                  getOutputProperties = 34, getPlugCategory = 35, setSpeakerArrangement = 42, setBypass = 44,
                  getEffectName = 45, getVendorString = 47, getProductString = 48, getVendorVersion = 49,
                  canDo = 51, getTailSize = 52, getVstVersion = 58, getSpeakerArrangement = 69;
}

inline constexpr int32_t hostVersionQuery = 1;   // audio master opcode
// host() treats any opcode outside 0 to numHostOpcodes - 1 as unpublished, so an opcode of 50
// would be recorded.
inline constexpr int32_t numHostOpcodes = 50;     // published host opcodes are 0…49
inline constexpr int32_t effectMagic = 0x56737450; // "VstP"
// Bits of Effect::flags. The identity test masks exactly these four and expects all but isSynth.
inline constexpr int32_t hasEditor = 1 << 0, canReplacing = 1 << 4, programChunks = 1 << 5, isSynth = 1 << 8;
// Bits of PinProperties::flags, as checked for the surround input pins and the stereo output pin.
inline constexpr int32_t pinIsActive = 1 << 0, pinIsStereo = 1 << 1, pinUseSpeaker = 1 << 2;

namespace arrangement // speaker arrangement types
{
inline constexpr int32_t mono = 0, stereo = 1, quad = 11, surround51 = 15, cine71 = 22, music71 = 23;
}

//==============================================================================
#if defined (_WIN32)
inline void* pluginLibrary()
{
    // The function-local static loads the library once, on first call, so every Instance and test
    // shares one handle. A failed load stays null for the rest of the run and is not retried.
    static void* library = []
    {
        std::string path = VENDRASOLITH_VST_PATH;
        // LoadLibraryA is handed backslashes, whatever separators the build-supplied path uses.
        std::replace (path.begin(), path.end(), '/', '\\');
        return static_cast<void*> (LoadLibraryA (path.c_str()));
    }();
    return library;
}

inline std::string libraryError()
{
    // Gives the numeric last-error code; it is only meaningful when called right after the failed
    // load.
    return "LoadLibrary failed with error " + std::to_string (GetLastError());
}

inline EntryPoint entryPoint (const char* name)
{
    // Null comes back both when the library did not load and when the name is not exported, so
    // callers test one pointer. The cast goes through void* to turn the procedure address into the
    // entry-point type.
    auto* library = static_cast<HMODULE> (pluginLibrary());
    return library != nullptr ? reinterpret_cast<EntryPoint> (reinterpret_cast<void*> (GetProcAddress (library, name))) : nullptr;
}
#else
inline void* pluginLibrary()
{
    // RTLD_NOW resolves every symbol at load time, so unresolved dependencies fail here rather
    // than mid-test. RTLD_LOCAL keeps the plug-in's symbols out of the global namespace.
    static void* library = dlopen (VENDRASOLITH_VST_PATH, RTLD_NOW | RTLD_LOCAL);
    return library;
}

inline std::string libraryError()
{
    // dlerror returns the last loader error and clears it; with none pending it is null, which
    // becomes an empty string.
    const char* error = dlerror();
    return error != nullptr ? error : "";
}

inline EntryPoint entryPoint (const char* name)
{
    // Never dlsym a null handle: that would find this program's own main.
    auto* library = pluginLibrary();
    return library != nullptr ? reinterpret_cast<EntryPoint> (dlsym (library, name)) : nullptr;
}
#endif

/** One plug-in instance, driven from the test's thread. */
class Instance
{
public:
    // The entry name is a parameter so tests can reach both exported entry points. The plug-in
    // gets the static host callback. Only when a non-null Effect comes back is user pointed at
    // this object and open sent. On failure effect stays null, and the destructor then does
    // nothing.
    explicit Instance (const char* entryName = "VSTPluginMain")
    {
        if (auto entry = entryPoint (entryName))
            effect = entry (&host);
        if (effect == nullptr)
            return;
        // Set before open so callbacks made during open can reach this Instance. Callbacks made
        // while the entry point itself runs cannot, and go unrecorded.
        effect->user = this;
        dispatch (op::open);
    }

    ~Instance()
    {
        if (effect == nullptr)
            return;
        // close comes first, so opcodes the plug-in sends while closing are still counted before
        // the check.
        dispatch (op::close);
        EXPECT_EQ (unpublishedHostOpcode, -1) << "the plug-in called the host with an unpublished opcode";
    }

    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    // Forwards straight to the plug-in's dispatcher; effect must be non-null.
    intptr_t dispatch (int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f)
    {
        return effect->dispatcher (effect, opcode, index, value, ptr, opt);
    }

    std::string text (int32_t opcode, int32_t index = 0)
    {
        // Zeroed 256-byte buffer: the result stops at the first NUL, so a plug-in that writes
        // nothing yields an empty string.
        char buffer[256] = {};
        dispatch (opcode, index, 0, buffer);
        return buffer;
    }

    // The query travels in ptr, which is non-const in the interface. The tests expect 1 for yes,
    // -1 for no and 0 for don't know.
    intptr_t canDo (const char* query) { return dispatch (op::canDo, 0, 0, const_cast<char*> (query)); }

    bool setArrangement (int32_t inType, int32_t inChannels, int32_t outType, int32_t outChannels)
    {
        SpeakerArrangement in {}, out {};
        in.type = inType;
        in.numChannels = inChannels;
        out.type = outType;
        out.numChannels = outChannels;
        // The input arrangement goes by address in value and the output in ptr. A nonzero reply
        // means the plug-in accepted the pair.
        return dispatch (op::setSpeakerArrangement, 0, reinterpret_cast<intptr_t> (&in), &out) != 0;
    }

    /** Type and channel count of the input and output arrangements the plug-in reports. */
    std::vector<int32_t> arrangement()
    {
        // This query runs the other way: the host passes addresses of two pointers, and the
        // plug-in stores pointers to its own arrangements. A refusal or a null pointer gives an
        // empty vector; stereo to stereo gives {1, 2, 1, 2}.
        SpeakerArrangement* in = nullptr;
        SpeakerArrangement* out = nullptr;
        if (dispatch (op::getSpeakerArrangement, 0, reinterpret_cast<intptr_t> (&in), &out) == 0 || in == nullptr || out == nullptr)
            return {};
        return { in->type, in->numChannels, out->type, out->numChannels };
    }

    void start (int blockSize, float sampleRate = 48000.0f)
    {
        // The rate travels in opt as a float. Rate and block size are sent before mainsChanged
        // with value 1, so the plug-in switches on with its final settings.
        dispatch (op::setSampleRate, 0, 0, nullptr, sampleRate);
        dispatch (op::setBlockSize, 0, blockSize);
        dispatch (op::mainsChanged, 0, 1);
    }

    using Channels = std::vector<std::vector<float>>;

    /** Runs the input through processReplacing in blocks of the given size. */
    Channels process (const Channels& input, int numOutputs, int blockSize)
    {
        // Length comes from the first input channel, so every input must be at least that long.
        // For example, 1000 samples in blocks of 512 run as 512 then 488. Channel pointers are
        // re-aimed at each block's offset, and the outputs start zeroed.
        const int length = (int) input.front().size();
        Channels output ((size_t) numOutputs, std::vector<float> ((size_t) length));
        std::vector<float*> ins (input.size()), outs ((size_t) numOutputs);

        for (int offset = 0; offset < length; offset += blockSize)
        {
            const int n = std::min (blockSize, length - offset);
            for (size_t c = 0; c < ins.size(); ++c)
                ins[c] = const_cast<float*> (input[c].data()) + offset;
            for (size_t c = 0; c < outs.size(); ++c)
                outs[c] = output[c].data() + offset;
            effect->processReplacing (effect, ins.data(), outs.data(), n);
        }
        return output;
    }

    std::vector<unsigned char> chunk()
    {
        void* data = nullptr;
        // The plug-in returns the size and stores a pointer to the bytes in data. They are copied
        // at once into a vector the caller owns, and a null pointer gives an empty vector.
        const auto size = dispatch (op::getChunk, 0, 0, &data);
        const auto* bytes = static_cast<const unsigned char*> (data);
        return bytes != nullptr ? std::vector<unsigned char> (bytes, bytes + size) : std::vector<unsigned char> {};
    }

    // Taken by value so data() is a mutable pointer for the dispatcher; the byte count travels in
    // value.
    void setChunk (std::vector<unsigned char> block)
    {
        dispatch (op::setChunk, 0, (intptr_t) block.size(), block.data());
    }

    Effect* effect = nullptr;
    // Atomic so a callback on another thread can record an opcode without a data race. -1 means
    // none has been seen.
    std::atomic<int32_t> unpublishedHostOpcode { -1 };

    /** Answers the version query as a VST 2.4 host; everything else with 0. */
    static intptr_t host (Effect* effect, int32_t opcode, int32_t, intptr_t, void*, float)
    {
        // Unpublished opcodes are recorded only once user points at an Instance. The version query
        // gets 2400, and one test shows that a host answering 0 gets no plug-in.
        if (effect != nullptr && effect->user != nullptr && ! (opcode >= 0 && opcode < numHostOpcodes))
            static_cast<Instance*> (effect->user)->unpublishedHostOpcode = opcode;
        return opcode == hostVersionQuery ? 2400 : 0;
    }
};

// Deterministic from the seed, so separately created instances get identical input. Samples are
// uniform in [-0.5, 0.5).
inline Instance::Channels noise (int channels, int length, unsigned seed = 7)
{
    std::mt19937 random (seed);
    std::uniform_real_distribution<float> uniform (-0.5f, 0.5f);
    Instance::Channels signal ((size_t) channels, std::vector<float> ((size_t) length));
    for (auto& channel : signal)
        for (auto& sample : channel)
            sample = uniform (random);
    return signal;
}

inline std::vector<unsigned char> stateBlock (const std::string& xml)
{
    // Layout: four tag bytes, then the XML length as 32 bits written low byte first whatever the
    // machine's byte order, then the XML, then a terminating zero not counted in the length. A
    // 10-byte XML gives 10, 0, 0, 0 and 19 bytes in all.
    std::vector<unsigned char> block { 'V', 'C', '2', '!' };
    const auto length = (uint32_t) xml.size();
    for (int shift = 0; shift < 32; shift += 8)
        block.push_back ((unsigned char) (length >> shift));
    block.insert (block.end(), xml.begin(), xml.end());
    block.push_back (0);
    return block;
}

// The chunk a fresh instance set to stereo must save. Chunks are compared byte for byte, so
// element order and number formatting matter.
inline const std::string defaultStereoState = "<Root><Angle>0</Angle><Width>1</Width><Gain>0.9</Gain>"
                                       "<idxInputConfig>1</idxInputConfig><idxBassBoost>0</idxBassBoost>"
                                       "<idxGUI>0</idxGUI></Root>";
} // namespace vst2test
