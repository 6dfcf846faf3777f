// Any datagram at all sent to a listening head tracker over loopback: the framework's OSC
// parser and the tracker's checks must survive it, and the pose the audio thread reads must
// stay finite. Each input waits until the receiver has taken it off the port.
#include "HeadTracker.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace
{
// UDP carries at most this much in one datagram.
constexpr std::size_t kLargestDatagram = 65507;

vendrasolith::HeadTracker& tracker()
{
    static vendrasolith::HeadTracker instance;
    static const bool started = [] {
        const auto error = instance.start (0);
        if (error.isNotEmpty())
        {
            std::fprintf (stderr, "%s\n", error.toRawUTF8());
            std::abort();
        }
        return true;
    }();
    (void) started;
    return instance;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    static juce::DatagramSocket sender;
    auto& receiving = tracker();

    // The framework's receiver drops anything shorter than an OSC address can be.
    if (size >= 4)
    {
        const int length = (int) std::min (size, kLargestDatagram);
        const auto before = receiving.packetsHandled();
        if (sender.write ("127.0.0.1", receiving.listeningPort(), data, length) != length)
            std::abort();
        for (int waited = 0; receiving.packetsHandled() == before; ++waited)
        {
            if (waited > 5000)
            {
                std::fprintf (stderr, "the receiver never took a datagram of %d bytes\n", length);
                std::abort();
            }
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    }

    const auto pose = receiving.currentOrientation();
    if (! pose.isFinite() || std::abs (pose.yawDegrees) > 180.0f || std::abs (pose.pitchDegrees) > 90.0f
        || std::abs (pose.rollDegrees) > 180.0f)
    {
        std::fprintf (stderr, "pose out of range: %g %g %g\n", (double) pose.yawDegrees,
                      (double) pose.pitchDegrees, (double) pose.rollDegrees);
        std::abort();
    }
    return 0;
}
