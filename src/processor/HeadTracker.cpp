/*
 * Receives head-tracker OSC over UDP and turns it into a rotation relative to a chosen centre.
 * decodeHeadPoseMessage checks and classifies each message. On the receiver thread, apply merges
 * each message, including every message inside a bundle, into the received pose. The received and
 * reference poses are each packed into one atomic 64-bit word, so currentRotation reads them from
 * any thread without locking and applies the per-axis inversions to both. start and stop share
 * connectionLock, and start always stops first, so the single socket member is replaced only under
 * that lock.
 */
#include "HeadTracker.h"

#include <cmath>

namespace vendrasolith
{
namespace
{
constexpr float kLargestAngle = 720.0f;

// Accepts only 32-bit float or int arguments, converting ints to float; NaN or infinity gives
// nothing. Every caller checks the argument count first, so index is in range.
std::optional<float> numberAt (const juce::OSCMessage& message, int index)
{
    const auto& argument = message[index];
    float value = 0.0f;
    if (argument.isFloat32())
        value = argument.getFloat32();
    else if (argument.isInt32())
        value = (float) argument.getInt32();
    else
        return std::nullopt;
    return std::isfinite (value) ? std::optional<float> (value) : std::nullopt;
}

// Refuses anything numberAt refuses and any angle beyond ±720°: 721 gives nothing, while −720
// passes.
std::optional<float> angleAt (const juce::OSCMessage& message, int index)
{
    const auto value = numberAt (message, index);
    return value && std::abs (*value) <= kLargestAngle ? value : std::nullopt;
}

/** Degrees wrapped to −180…180 and stored in 21 bits each: steps of 0.00017°. */
constexpr int kFieldBits = 21;
constexpr std::uint64_t kFieldMask = (std::uint64_t (1) << kFieldBits) - 1;
// 2^20 steps per 180°, about 5825.4 per degree, so the signed 21-bit range −2^20…2^20−1 covers
// −180 to just under 180; three fields fill 63 of the word's 64 bits.
constexpr double kStepsPerDegree = double (1 << (kFieldBits - 1)) / 180.0;

std::uint64_t packAngle (float degrees) noexcept
{
    // Shifts by 180 and wraps into 0…360, then corrects fmod's negative results. For 190°, fmod
    // gives 10, so the value is −170 after the shift back, about −990322 steps. For −190°, fmod
    // gives −10, plus 360 is 350, so the value is +170.
    double wrapped = std::fmod ((double) degrees + 180.0, 360.0);
    if (wrapped < 0.0)
        wrapped += 360.0;
    auto steps = (std::int64_t) std::llround ((wrapped - 180.0) * kStepsPerDegree);
    // An angle that rounds to +180 would need 2^20 steps, one past the positive range, so it is
    // held at the largest step. Masking then keeps the two's-complement low 21 bits.
    steps = std::min<std::int64_t> (steps, (1 << (kFieldBits - 1)) - 1);
    return (std::uint64_t) steps & kFieldMask;
}

float unpackAngle (std::uint64_t field) noexcept
{
    auto steps = (std::int64_t) (field & kFieldMask);
    // Sign-extends the 21-bit field: a stored 2^20 (from −180°) becomes −2^20 again and reads back
    // as −180.
    if (steps >= (std::int64_t (1) << (kFieldBits - 1)))
        steps -= std::int64_t (1) << kFieldBits;
    return (float) ((double) steps / kStepsPerDegree);
}
} // namespace

std::optional<HeadPoseMessage> decodeHeadPoseMessage (const juce::OSCMessage& message)
{
    const auto address = message.getAddressPattern().toString();
    const int count = message.size();
    HeadPoseMessage decoded;

    // /recenter is accepted with any argument count and returns the default kind, recenter, with
    // the orientation untouched.
    if (address == "/recenter")
        return decoded;

    if (address == "/ypr" && count == 3)
    {
        const auto yaw = angleAt (message, 0), pitch = angleAt (message, 1), roll = angleAt (message, 2);
        if (! (yaw && pitch && roll))
            return std::nullopt;
        decoded.kind = HeadPoseMessage::Kind::orientation;
        decoded.orientation = { *yaw, *pitch, *roll };
        return decoded;
    }

    if (address == "/quaternion" && count == 4)
    {
        std::optional<float> q[4];
        for (int i = 0; i < 4; ++i)
            if (! (q[i] = numberAt (message, i)))
                return std::nullopt;
        // Any four finite numbers are taken here; fromQuaternion decides whether they form a
        // rotation, and the result is stored as angles, as for /ypr.
        const auto rotation = HeadRotation::fromQuaternion (*q[0], *q[1], *q[2], *q[3]);
        if (! rotation)
            return std::nullopt;
        decoded.kind = HeadPoseMessage::Kind::orientation;
        decoded.orientation = rotation->toOrientation();
        return decoded;
    }

    const struct { const char* address; HeadPoseMessage::Kind kind; } singleAxes[] = {
        { "/yaw", HeadPoseMessage::Kind::yaw },
        { "/pitch", HeadPoseMessage::Kind::pitch },
        { "/roll", HeadPoseMessage::Kind::roll },
    };
    for (const auto& axis : singleAxes)
    {
        if (address != axis.address || count != 1)
            continue;
        const auto value = angleAt (message, 0);
        if (! value)
            return std::nullopt;
        decoded.kind = axis.kind;
        // The one value fills all three angles; apply copies into the pose only the axis that kind
        // names.
        decoded.orientation = { *value, *value, *value };
        return decoded;
    }
    return std::nullopt;
}

void HeadTracker::PackedOrientation::store (const HeadOrientation& orientation) noexcept
{
    // Yaw goes in bits 0–20, pitch in 21–41 and roll in 42–62. One atomic store writes all three,
    // so a reader always gets the angles of a single update.
    bits.store (packAngle (orientation.yawDegrees)
                | packAngle (orientation.pitchDegrees) << kFieldBits
                | packAngle (orientation.rollDegrees) << (2 * kFieldBits));
}

HeadOrientation HeadTracker::PackedOrientation::load() const noexcept
{
    const auto word = bits.load();
    return { unpackAngle (word), unpackAngle (word >> kFieldBits), unpackAngle (word >> (2 * kFieldBits)) };
}

HeadTracker::HeadTracker()
{
    receiver.addListener (this);
    // Datagrams that are not OSC are counted too, so that a sender can tell they were seen.
    receiver.registerFormatErrorHandler ([this] (const char*, int) { handled.fetch_add (1); });
}

HeadTracker::~HeadTracker()
{
    stop();
    receiver.removeListener (this);
}

juce::String HeadTracker::start (int port)
{
    const juce::ScopedLock scope (connectionLock);
    // Any earlier socket is closed first, so on every failure below stop has already cleared
    // listening and the port.
    stop();

    if (port < 0 || port > 65535)
        return "Head tracking: " + juce::String (port) + " is not a port number";

    auto newSocket = std::make_unique<juce::DatagramSocket> (false);
    // The framework makes its sockets reusable; without this a port already taken would
    // seem to open and never receive.
    newSocket->setEnablePortReuse (false);
    if (! newSocket->bindToPort (port))
        return "Head tracking: UDP port " + juce::String (port) + " cannot be opened (in use or not allowed)";

    if (! receiver.connectToSocket (*newSocket))
        return "Head tracking: UDP port " + juce::String (port) + " cannot be listened on";

    socket = std::move (newSocket);
    // Read back from the socket, so a request for port 0 reports the port the system chose.
    boundPort.store (socket->getBoundPort());
    // Resets the quiet clock and anyMessage, so isQuiet reports quiet from start until the first
    // understood message.
    lastMessageTime.store (juce::Time::getMillisecondCounter());
    anyMessage.store (false);
    listening.store (true);
    return {};
}

void HeadTracker::stop()
{
    const juce::ScopedLock scope (connectionLock);
    receiver.disconnect();
    socket.reset();
    listening.store (false);
    boundPort.store (0);
}

void HeadTracker::setInverted (Axis axis, bool shouldInvert) noexcept
{
    inverted[(size_t) axis].store (shouldInvert);
}

bool HeadTracker::isInverted (Axis axis) const noexcept
{
    return inverted[(size_t) axis].load();
}

void HeadTracker::recenter() noexcept
{
    // Stores the raw received angles, before inversion; currentRotation inverts both poses alike.
    reference.store (received.load());
}

HeadOrientation HeadTracker::withInversions (HeadOrientation orientation) const noexcept
{
    if (isInverted (Axis::yaw)) orientation.yawDegrees = -orientation.yawDegrees;
    if (isInverted (Axis::pitch)) orientation.pitchDegrees = -orientation.pitchDegrees;
    if (isInverted (Axis::roll)) orientation.rollDegrees = -orientation.rollDegrees;
    return orientation;
}

HeadRotation HeadTracker::currentRotation() const noexcept
{
    const auto pose = HeadRotation::fromOrientation (withInversions (received.load()));
    const auto centre = HeadRotation::fromOrientation (withInversions (reference.load()));
    // Gives the received pose relative to the reference. Before any recenter the reference word is
    // zero, which unpacks to 0° on each axis.
    return centre.inverse().then (pose);
}

bool HeadTracker::isQuiet() const noexcept
{
    if (! listening.load())
        return false;
    // Unsigned 32-bit subtraction stays correct when the millisecond counter wraps. A stopped
    // tracker is never quiet.
    return juce::Time::getMillisecondCounter() - lastMessageTime.load() > kQuietMilliseconds || ! anyMessage.load();
}

void HeadTracker::apply (const juce::OSCMessage& message)
{
    const auto decoded = decodeHeadPoseMessage (message);
    if (! decoded)
        return;

    // Only this thread writes the received pose, so reading it back to change one axis is safe.
    auto pose = received.load();
    switch (decoded->kind)
    {
        case HeadPoseMessage::Kind::orientation: pose = decoded->orientation; break;
        case HeadPoseMessage::Kind::yaw: pose.yawDegrees = decoded->orientation.yawDegrees; break;
        case HeadPoseMessage::Kind::pitch: pose.pitchDegrees = decoded->orientation.pitchDegrees; break;
        case HeadPoseMessage::Kind::roll: pose.rollDegrees = decoded->orientation.rollDegrees; break;
        // The reference becomes the current received pose. The pose itself is unchanged, but the
        // store and timestamp below still run, so a recenter counts as activity.
        case HeadPoseMessage::Kind::recenter: reference.store (pose); break;
    }
    received.store (pose);
    lastMessageTime.store (juce::Time::getMillisecondCounter());
    anyMessage.store (true);
}

void HeadTracker::oscMessageReceived (const juce::OSCMessage& message)
{
    apply (message);
    handled.fetch_add (1);
}

void HeadTracker::oscBundleReceived (const juce::OSCBundle& bundle)
{
    applyBundle (bundle, 0);
    handled.fetch_add (1);
}

void HeadTracker::applyBundle (const juce::OSCBundle& bundle, int depth)
{
    // A datagram is at most 64 KiB, but a bundle of empty bundles nests deeply all the same.
    if (depth > 8)
        return;
    // The datagram's own bundle is depth 0, so nine levels are read and anything deeper is
    // dropped. Messages are applied in bundle order.
    for (const auto& element : bundle)
    {
        if (element.isMessage())
            apply (element.getMessage());
        else if (element.isBundle())
            applyBundle (element.getBundle(), depth + 1);
    }
}
} // namespace vendrasolith
