// A small VST3 host on the SDK's interfaces alone: it loads the bundle's library for this
// architecture with LoadLibrary, as Windows hosts do, and drives one component and its audio
// processor.
#pragma once

#define WIN32_LEAN_AND_MEAN
#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace vst3test
{
using namespace Steinberg;
using Channels = std::vector<std::vector<float>>;

namespace speakers
{
using namespace Vst;
// Only the left and right speaker bits are set, so SpeakerArr::getChannelCount reports two
// channels for this arrangement.
inline constexpr SpeakerArrangement stereo = kSpeakerL | kSpeakerR;
inline constexpr SpeakerArrangement surround51 = SpeakerArr::k51;
// What hosts send for 7.1: L R C Lfe Ls Rs Sl Sr, the rear pair before the side pair.
inline constexpr SpeakerArrangement surround71 = SpeakerArr::k71Music;
} // namespace speakers

/** A growing block of memory the plug-in writes its state into and reads it from. */
class MemoryStream final : public IBStream
{
public:
    // Starts empty at position 0; getState calls grow it through write().
    MemoryStream() = default;
    // The given bytes are read from position 0, which is how setState hands a saved state to the
    // plug-in.
    explicit MemoryStream (std::vector<unsigned char> initial) : bytes (std::move (initial)) {}

    // Only IBStream and FUnknown are answered; any other interface id, such as an optional stream
    // extension, gets a null object and kNoInterface.
    tresult PLUGIN_API queryInterface (const TUID iid, void** object) override
    {
        if (FUnknownPrivate::iidEqual (iid, IBStream::iid) || FUnknownPrivate::iidEqual (iid, FUnknown::iid))
        {
            *object = this;
            return kResultOk;
        }
        *object = nullptr;
        return kNoInterface;
    }
    // No count is kept: both return 1 and never delete, because each stream lives on the caller's
    // stack for the length of one getState or setState call.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override
    {
        // Copies at most what lies past position: with 10 bytes and position 8, a request for 4
        // gives n = 2, and past the end the negative difference is clamped to 0. The result is
        // kResultOk even for a short read, so the count is known only from numBytesRead.
        const auto n = (size_t) std::max<int64> (0, std::min<int64> (numBytes, (int64) bytes.size() - position));
        std::memcpy (buffer, bytes.data() + position, n);
        position += (int64) n;
        if (numBytesRead != nullptr)
            *numBytesRead = (int32) n;
        return kResultOk;
    }
    // Writing past the end first grows the vector, zero-filled, to position + numBytes: 4 bytes at
    // position 6 of an 8-byte stream resize it to 10 and overwrite bytes 6 and 7 in place.
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override
    {
        if ((size_t) position + (size_t) numBytes > bytes.size())
            bytes.resize ((size_t) position + (size_t) numBytes);
        std::memcpy (bytes.data() + position, buffer, (size_t) numBytes);
        position += numBytes;
        if (numBytesWritten != nullptr)
            *numBytesWritten = numBytes;
        return kResultOk;
    }
    // kIBSeekSet counts from 0, kIBSeekCur from the current position and any other mode from the
    // end. The target is clamped to 0..size, so only write() extends the stream: size 10, seek +4
    // from the end gives 10.
    tresult PLUGIN_API seek (int64 pos, int32 mode, int64* result) override
    {
        const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? position : (int64) bytes.size();
        position = std::clamp<int64> (base + pos, 0, (int64) bytes.size());
        if (result != nullptr)
            *result = position;
        return kResultOk;
    }
    tresult PLUGIN_API tell (int64* pos) override
    {
        *pos = position;
        return kResultOk;
    }

    // Public so state() can return everything getState wrote, whatever the final position.
    std::vector<unsigned char> bytes;

private:
    // Offset of the next read or write, kept within 0..bytes.size() by seek and advanced by read
    // and write.
    int64 position = 0;
};

/** The bundle's library for this architecture, loaded once. */
class Module
{
public:
    // The library is loaded on the first call and kept until static destruction at exit, so every
    // Instance and test shares one factory.
    static Module& get()
    {
        static Module module;
        return module;
    }

    // Null when loading failed; error then says why, and every Instance stays invalid.
    IPluginFactory* factory = nullptr;
    std::string error;

private:
    // The build gives the path with forward slashes, swapped for backslashes before LoadLibraryA.
    // InitDll must succeed before GetPluginFactory is called; any failure leaves factory null with
    // error set.
    Module()
    {
        std::string path = VENDRASOLITH_VST3_PATH;
        std::replace (path.begin(), path.end(), '/', '\\');
        library = LoadLibraryA (path.c_str());
        if (library == nullptr)
        {
            // GetLastError is read before any other Windows call can overwrite it.
            error = "LoadLibrary failed with error " + std::to_string (GetLastError());
            return;
        }
        using Init = bool (*)();
        using GetFactory = IPluginFactory* (PLUGIN_API*)();
        // The cast goes through void* so the FARPROC becomes the wanted function pointer type
        // without a direct cast between unrelated function pointer types.
        auto init = reinterpret_cast<Init> (reinterpret_cast<void*> (GetProcAddress (library, "InitDll")));
        auto getFactory = reinterpret_cast<GetFactory> (reinterpret_cast<void*> (GetProcAddress (library, "GetPluginFactory")));
        if (init == nullptr || getFactory == nullptr || ! init())
        {
            error = "InitDll or GetPluginFactory missing, or InitDll failed";
            return;
        }
        factory = getFactory();
    }

    // The factory reference is released before ExitDll lets the library tear down its own state;
    // the library handle itself stays loaded for the rest of the process.
    ~Module()
    {
        if (factory != nullptr)
            factory->release();
        using Exit = bool (*)();
        if (auto exit = library != nullptr ? reinterpret_cast<Exit> (reinterpret_cast<void*> (GetProcAddress (library, "ExitDll"))) : nullptr)
            exit();
    }

    // Null if LoadLibraryA failed, in which case the destructor skips ExitDll.
    HMODULE library = nullptr;
};

/** One instance of the bundle's audio effect: component and audio processor. */
class Instance
{
public:
    // Creates the first factory class whose category is kVstAudioEffectClass, initialises it with
    // no host context and asks it for IAudioProcessor; if any step fails, processor stays null and
    // valid() reports false.
    Instance()
    {
        auto* factory = Module::get().factory;
        if (factory == nullptr)
            return;
        for (int32 i = 0; i < factory->countClasses(); ++i)
        {
            PClassInfo info {};
            if (factory->getClassInfo (i, &info) == kResultOk && std::strcmp (info.category, kVstAudioEffectClass) == 0)
            {
                // The result is not checked here: a failed creation leaves component null, which
                // the test below catches.
                factory->createInstance (info.cid, Vst::IComponent::iid, reinterpret_cast<void**> (&component));
                break;
            }
        }
        if (component == nullptr || component->initialize (nullptr) != kResultOk)
            return;
        // queryInterface adds its own reference, which the destructor releases separately from the
        // component's.
        component->queryInterface (Vst::IAudioProcessor::iid, reinterpret_cast<void**> (&processor));
    }

    // Only when start() ran does it undo it in reverse order, processing off and then inactive;
    // the processor reference goes before terminate and the component's final release.
    ~Instance()
    {
        if (processing)
        {
            processor->setProcessing (false);
            component->setActive (false);
        }
        if (processor != nullptr)
            processor->release();
        if (component != nullptr)
        {
            component->terminate();
            component->release();
        }
    }

    // Copies would release the same component and processor references twice.
    Instance (const Instance&) = delete;
    Instance& operator= (const Instance&) = delete;

    // Checking the processor is enough: it is set only after the component was created and
    // initialised.
    bool valid() const { return processor != nullptr; }

    // Sets one input and one output bus. The channel counts used by process() are recorded even
    // when the plug-in refuses, and success needs exactly kResultTrue, so 5.1 in and 7.1 out
    // yields false. Call it before start(), while the component is inactive.
    bool setLayout (Vst::SpeakerArrangement in, Vst::SpeakerArrangement out)
    {
        inputs = Vst::SpeakerArr::getChannelCount (in);
        outputs = Vst::SpeakerArr::getChannelCount (out);
        return processor->setBusArrangements (&in, 1, &out, 1) == kResultTrue;
    }

    // Follows the VST3 order: setupProcessing, activate the first audio buses, setActive(true),
    // then setProcessing(true). The block size given is the largest that process() may pass.
    void start (int blockSize, double sampleRate = 48000.0)
    {
        Vst::ProcessSetup setup { Vst::kRealtime, Vst::kSample32, blockSize, sampleRate };
        processor->setupProcessing (setup);
        component->activateBus (Vst::kAudio, Vst::kInput, 0, true);
        component->activateBus (Vst::kAudio, Vst::kOutput, 0, true);
        component->setActive (true);
        processor->setProcessing (true);
        processing = true;
    }

    /** Runs the input through process() in blocks of the given size. */
    Channels process (const Channels& input, int blockSize)
    {
        // Every channel is taken to be as long as the first; 8192 frames at block 512 make 16
        // calls, and 1000 frames make blocks of 512 and 488.
        const int length = (int) input.front().size();
        Channels output ((size_t) outputs, std::vector<float> ((size_t) length));
        std::vector<float*> ins ((size_t) inputs), outs ((size_t) outputs);
        for (int offset = 0; offset < length; offset += blockSize)
        {
            const int n = std::min (blockSize, length - offset);
            for (size_t c = 0; c < ins.size(); ++c)
                ins[c] = const_cast<float*> (input[c].data()) + offset;
            for (size_t c = 0; c < outs.size(); ++c)
                outs[c] = output[c].data() + offset;

            Vst::AudioBusBuffers in {}, out {};
            in.numChannels = inputs;
            in.channelBuffers32 = ins.data();
            out.numChannels = outputs;
            out.channelBuffers32 = outs.data();
            // Value initialisation leaves parameter changes, events and the process context null,
            // so none are sent.
            Vst::ProcessData data {};
            data.processMode = Vst::kRealtime;
            data.symbolicSampleSize = Vst::kSample32;
            data.numSamples = n;
            data.numInputs = 1;
            data.numOutputs = 1;
            data.inputs = &in;
            data.outputs = &out;
            processor->process (data);
        }
        return output;
    }

    // Returns whatever the component wrote into a fresh stream, possibly nothing if getState
    // fails.
    std::vector<unsigned char> state()
    {
        MemoryStream stream;
        component->getState (&stream);
        return stream.bytes;
    }

    // The plug-in reads the bytes from their start; true only for kResultOk.
    bool setState (std::vector<unsigned char> bytes)
    {
        MemoryStream stream (std::move (bytes));
        return component->setState (&stream) == kResultOk;
    }

    Vst::IComponent* component = nullptr;
    Vst::IAudioProcessor* processor = nullptr;
    // Set only by setLayout; while they are 0, process() passes no channels and returns no
    // outputs.
    int32 inputs = 0, outputs = 0;

private:
    // True from start() on, so the destructor knows to stop processing and deactivate first.
    bool processing = false;
};
} // namespace vst3test
