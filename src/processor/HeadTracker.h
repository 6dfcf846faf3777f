#pragma once

#include "HeadRotation.h"

#include <juce_osc/juce_osc.h>

#include <atomic>
#include <cstdint>
#include <optional>

namespace vendrasolith
{
/** One understood head-tracker message, already checked: every value finite and within
    ±720°, every quaternion a rotation. */
struct HeadPoseMessage
{
    enum class Kind { orientation, yaw, pitch, roll, recenter };
    Kind kind = Kind::recenter;
    HeadOrientation orientation;
};

/** Reads /ypr (yaw pitch roll), /quaternion (w x y z), /yaw, /pitch, /roll (one value
    each, degrees) and /recenter. Arguments may be 32-bit floats or integers; anything
    else, a wrong count, a value that is not finite or beyond ±720°, or a quaternion that
    is no rotation gives nothing. */
std::optional<HeadPoseMessage> decodeHeadPoseMessage (const juce::OSCMessage& message);

/** Listens for a head tracker's OSC messages on a UDP port, on the framework's receiver
    thread, and keeps the latest pose for the audio thread in lock-free atomics.

    Threads: start, stop, setInverted and recenter from any thread but the audio thread
    (they may wait for the receiver thread); currentRotation and the queries from any
    thread, without waiting. */
class HeadTracker : private juce::OSCReceiver::Listener<juce::OSCReceiver::RealtimeCallback>
{
public:
    static constexpr int kDefaultPort = 9000;
    /** How long without a message before the panel says so. */
    static constexpr std::uint32_t kQuietMilliseconds = 2000;

    enum class Axis { yaw = 0, pitch = 1, roll = 2 };

    HeadTracker();
    ~HeadTracker() override;

    /** Listens on the port on every local address (0 picks a free one, for tests). Returns
        an empty string, or a one-line reason when the port cannot be opened, in which case
        nothing listens. */
    juce::String start (int port);
    void stop();
    bool isListening() const noexcept { return listening.load(); }
    /** The port actually listened on, or 0. */
    int listeningPort() const noexcept { return boundPort.load(); }

    /** Flips the sign of one axis from now on (trackers disagree). */
    void setInverted (Axis axis, bool inverted) noexcept;
    bool isInverted (Axis axis) const noexcept;

    /** Takes the present pose as straight ahead. */
    void recenter() noexcept;

    /** The head's rotation since the last recenter, with the inversions applied. */
    HeadRotation currentRotation() const noexcept;
    HeadOrientation currentOrientation() const noexcept { return currentRotation().toOrientation(); }

    /** True while no message has arrived for kQuietMilliseconds (or none at all) while
        listening. The last pose is kept meanwhile. */
    bool isQuiet() const noexcept;

    /** Datagrams taken off the port so far: messages and bundles, understood or not, and
        datagrams that were not OSC. */
    std::uint64_t packetsHandled() const noexcept { return handled.load(); }

    /** Applies one message as if it had arrived (the receiver thread's path; also for tests
        and the fuzzer). */
    void apply (const juce::OSCMessage& message);

private:
    void oscMessageReceived (const juce::OSCMessage& message) override;
    void oscBundleReceived (const juce::OSCBundle& bundle) override;
    void applyBundle (const juce::OSCBundle& bundle, int depth);
    HeadOrientation withInversions (HeadOrientation orientation) const noexcept;

    /** Three angles in one 64-bit word, so that a reader never sees half of an update. */
    class PackedOrientation
    {
    public:
        void store (const HeadOrientation& orientation) noexcept;
        HeadOrientation load() const noexcept;

    private:
        std::atomic<std::uint64_t> bits { 0 };
    };

    PackedOrientation received, reference;
    std::atomic<bool> inverted[3] {};
    std::atomic<bool> listening { false };
    std::atomic<int> boundPort { 0 };
    std::atomic<std::uint32_t> lastMessageTime { 0 };
    std::atomic<bool> anyMessage { false };
    std::atomic<std::uint64_t> handled { 0 };

    juce::CriticalSection connectionLock;
    std::unique_ptr<juce::DatagramSocket> socket;
    juce::OSCReceiver receiver { "Head tracker" };
};
} // namespace vendrasolith
