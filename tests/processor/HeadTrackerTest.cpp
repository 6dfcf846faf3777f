/*
 * Drives HeadTracker in two ways: OSC messages built in memory are handed straight to apply, or
 * encoded by hand and sent over loopback UDP to the port the tracker opened. Each test then checks
 * currentOrientation against the expected yaw, pitch and roll. The direct tests cover which
 * addresses and argument shapes move the head, that malformed or non-finite input leaves the last
 * pose in place, and how recenter and per-axis inversion change what is read. The loopback fixture
 * waits on packetsHandled, so each check runs only after the receiver has consumed the datagram. A
 * last test checks what start reports for a busy or out-of-range port.
 */
#include "HeadTracker.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

namespace vendrasolith
{
namespace
{
// Arguments are appended in list order; an empty list gives a message with no arguments, as used
// for /recenter and a bare /yaw.
juce::OSCMessage message (const juce::String& address, std::initializer_list<juce::OSCArgument> arguments)
{
    juce::OSCMessage m { juce::OSCAddressPattern (address) };
    for (const auto& argument : arguments)
        m.addArgument (argument);
    return m;
}

// All three angles must be within 0.01 degrees, and what labels each failure so a loop over many
// messages shows which one failed.
void expectOrientation (const HeadOrientation& actual, float yaw, float pitch, float roll, const char* what = "")
{
    EXPECT_NEAR (actual.yawDegrees, yaw, 1.0e-2f) << what;
    EXPECT_NEAR (actual.pitchDegrees, pitch, 1.0e-2f) << what;
    EXPECT_NEAR (actual.rollDegrees, roll, 1.0e-2f) << what;
}

TEST (HeadPoseMessages, UnderstoodMessagesMoveTheHead)
{
    HeadTracker tracker;
    tracker.apply (message ("/ypr", { 30.0f, 10.0f, -5.0f }));
    expectOrientation (tracker.currentOrientation(), 30, 10, -5, "ypr");

    // An int32 argument is accepted on a single-axis address, and it replaces only that axis,
    // keeping pitch 10 and roll −5 from the /ypr above.
    tracker.apply (message ("/yaw", { 45 }));
    expectOrientation (tracker.currentOrientation(), 45, 10, -5, "integer yaw alone");
    tracker.apply (message ("/pitch", { -20.0f }));
    tracker.apply (message ("/roll", { 15.0f }));
    expectOrientation (tracker.currentOrientation(), 45, -20, 15, "pitch and roll alone");

    // The four values (√½, 0, 0, −√½) have unit length and describe a 90 degree turn; the test
    // fixes that this sign pattern reads as yaw +90 with no pitch or roll.
    const float half = std::sqrt (0.5f);
    tracker.apply (message ("/quaternion", { half, 0.0f, 0.0f, -half }));
    expectOrientation (tracker.currentOrientation(), 90, 0, 0, "quaternion turning right");

    // A yaw within range is wrapped rather than refused: 400 − 360 = 40; contrast 721, which the
    // next test expects to be refused.
    tracker.apply (message ("/ypr", { 400.0f, 0.0f, 0.0f }));
    expectOrientation (tracker.currentOrientation(), 40, 0, 0, "a yaw past a full turn");
}

TEST (HeadPoseMessages, EverythingElseChangesNothing)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Each message is wrong in one way: argument count, a NaN or infinite value, a magnitude far
    // past a turn, a string or blob where a number belongs, a zero, non-finite or huge quaternion,
    // a three-value quaternion, or an address differing only by prefix or case, so matching is
    // exact and case-sensitive.
    const juce::OSCMessage hostile[] = {
        message ("/ypr", { 10.0f, 20.0f }),
        message ("/ypr", { 10.0f, 20.0f, 30.0f, 40.0f }),
        message ("/ypr", { nan, 0.0f, 0.0f }),
        message ("/ypr", { 0.0f, inf, 0.0f }),
        message ("/ypr", { 0.0f, 0.0f, -inf }),
        message ("/ypr", { 1.0e30f, 0.0f, 0.0f }),
        message ("/ypr", { 721.0f, 0.0f, 0.0f }),
        message ("/ypr", { juce::String ("90"), 0.0f, 0.0f }),
        message ("/yaw", {}),
        message ("/yaw", { juce::MemoryBlock (4, true) }),
        message ("/pitch", { nan }),
        message ("/roll", { -1.0e30f }),
        message ("/quaternion", { 0.0f, 0.0f, 0.0f, 0.0f }),
        message ("/quaternion", { 1.0f, nan, 0.0f, 0.0f }),
        message ("/quaternion", { 1.0e30f, 0.0f, 0.0f, 0.0f }),
        message ("/quaternion", { 1.0f, 0.0f, 0.0f }),
        message ("/head/ypr", { 90.0f, 0.0f, 0.0f }),
        message ("/YPR", { 90.0f, 0.0f, 0.0f }),
    };

    HeadTracker tracker;
    // A known pose set first, so any message that slipped through shows as a change from 30, 10,
    // −5.
    tracker.apply (message ("/ypr", { 30.0f, 10.0f, -5.0f }));
    for (const auto& m : hostile)
    {
        tracker.apply (m);
        // Checked after every message rather than once at the end, so one message that moved the
        // head and a later one that moved it back cannot cancel out.
        expectOrientation (tracker.currentOrientation(), 30, 10, -5, m.getAddressPattern().toString().toRawUTF8());
    }
}

TEST (HeadPoseMessages, RecenterAndInversionsActAsDocumented)
{
    HeadTracker tracker;
    tracker.apply (message ("/ypr", { 30.0f, 0.0f, 0.0f }));
    // /recenter takes the current pose as the new zero: 30 reads as 0, and a later 50 reads as 50
    // − 30 = 20.
    tracker.apply (message ("/recenter", {}));
    expectOrientation (tracker.currentOrientation(), 0, 0, 0, "recentred by the tracker");

    tracker.apply (message ("/ypr", { 50.0f, 0.0f, 0.0f }));
    expectOrientation (tracker.currentOrientation(), 20, 0, 0, "turned on from the new centre");

    // The centre becomes the absolute pose 50, so /ypr 50, 10, 5 reads as 0, 10, 5 before any
    // inversion.
    tracker.recenter();
    tracker.apply (message ("/ypr", { 50.0f, 10.0f, 5.0f }));
    // Inversion acts on the stored pose at once, with no new message, negating that axis as read.
    tracker.setInverted (HeadTracker::Axis::pitch, true);
    expectOrientation (tracker.currentOrientation(), 0, -10, 5, "pitch inverted");
    tracker.setInverted (HeadTracker::Axis::roll, true);
    expectOrientation (tracker.currentOrientation(), 0, -10, -5, "pitch and roll inverted");

    tracker.setInverted (HeadTracker::Axis::pitch, false);
    tracker.setInverted (HeadTracker::Axis::roll, false);
    tracker.setInverted (HeadTracker::Axis::yaw, true);
    tracker.apply (message ("/ypr", { 80.0f, 0.0f, 0.0f }));
    // Yaw is negated after the centre is removed: 80 − 50 = 30, read as −30.
    expectOrientation (tracker.currentOrientation(), -30, 0, 0, "yaw inverted about the centre");
}

/** Sends datagrams to a tracker over loopback and waits until it has taken each off the port. */
class LoopbackTracker : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Port 0 lets the system choose a free port; an empty string means success, and
        // listeningPort must then give the port actually bound.
        ASSERT_EQ (tracker.start (0), juce::String());
        ASSERT_GT (tracker.listeningPort(), 0);
    }

    void sendRaw (const void* data, int size)
    {
        // The count is read before writing, so the wait is for this datagram alone; refused
        // datagrams also count, which the hostile-datagram test relies on.
        const auto before = tracker.packetsHandled();
        ASSERT_EQ (sender.write ("127.0.0.1", tracker.listeningPort(), data, size), size);
        awaitHandled (before + 1);
    }

    void send (const juce::OSCMessage& m)
    {
        juce::MemoryOutputStream bytes;
        ASSERT_TRUE (encode (m, bytes));
        sendRaw (bytes.getData(), (int) bytes.getDataSize());
    }

    void awaitHandled (std::uint64_t count)
    {
        // Polls up to 2000 times with a 1 ms sleep, roughly two seconds, before the assertion
        // below fails.
        for (int i = 0; i < 2000 && tracker.packetsHandled() < count; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        ASSERT_GE (tracker.packetsHandled(), count) << "the receiver never took the datagram";
    }

    // Produces the OSC layout: address, then a type tag string starting with a comma, then each
    // argument big-endian. Only float32, int32 and string arguments are written; any other type
    // returns false so send fails the test instead of sending a partial packet.
    static bool encode (const juce::OSCMessage& m, juce::MemoryOutputStream& out)
    {
        // The framework's sender writes straight to a socket; this is the same encoding.
        const auto writeString = [&out] (const juce::String& text)
        {
            out.write (text.toRawUTF8(), text.getNumBytesAsUTF8() + 1);
            // Pads each NUL-terminated string to a multiple of four: "/ypr" takes 5 bytes and gets
            // 3 zeros; a 3-byte string takes 4, and the outer % 4 turns 4 into 0 padding.
            out.writeRepeatedByte ('\0', (4 - (text.getNumBytesAsUTF8() + 1) % 4) % 4);
        };
        writeString (m.getAddressPattern().toString());
        juce::String tags (",");
        for (const auto& argument : m)
            tags << (char) argument.getType();
        writeString (tags);
        for (const auto& argument : m)
        {
            if (argument.isFloat32())
                out.writeFloatBigEndian (argument.getFloat32());
            else if (argument.isInt32())
                out.writeIntBigEndian (argument.getInt32());
            else if (argument.isString())
                writeString (argument.getString());
            else
                return false;
        }
        return true;
    }

    HeadTracker tracker;
    // A separate socket used only to write datagrams to the tracker's port.
    juce::DatagramSocket sender;
};

TEST_F (LoopbackTracker, PosesArriveOverUdp)
{
    // isQuiet is true before any datagram arrives and false once a valid pose has been taken.
    EXPECT_TRUE (tracker.isQuiet()) << "nothing has arrived yet";
    send (message ("/ypr", { 90.0f, 0.0f, 0.0f }));
    expectOrientation (tracker.currentOrientation(), 90, 0, 0);
    EXPECT_FALSE (tracker.isQuiet());
}

TEST_F (LoopbackTracker, HostileDatagramsChangeNothing)
{
    // The known pose that every datagram below must leave untouched.
    send (message ("/ypr", { 30.0f, 10.0f, -5.0f }));

    const char truncated[] = { '/', 'y', 'p', 'r', 0, 0, 0, 0, ',', 'f', 'f', 'f', 0, 0, 0, 0, 0x42, 0x34 };
    // Each raw datagram is awaited through sendRaw, so the final check sees the state after all of
    // them were handled.
    sendRaw (truncated, sizeof (truncated));
    const char unknownType[] = { '/', 'y', 'a', 'w', 0, 0, 0, 0, ',', 'd', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 };
    sendRaw (unknownType, sizeof (unknownType));
    const char notOsc[] = "GET / HTTP/1.1\r\n\r\n";
    sendRaw (notOsc, sizeof (notOsc));
    // An address that is not UTF-8 once made the framework's tokeniser copy a negative length.
    const unsigned char notUtf8[] = { '/', '/', 'r', 'e', '/', '/', 'i', 't', 0xc1, '/', '/', 'r', 0xff, 0xff, 0, 0,
                                      ',', 'f', 0, 0, 0x42, 0xb4, 0, 0 };
    sendRaw (notUtf8, sizeof (notUtf8));
    // Sizes a packet declares of its own parts: a blob of 2^31 - 1 bytes (once a signed
    // overflow), a blob and a bundle element of negative size.
    const unsigned char hugeBlob[] = { '/', 'y', 'a', 'w', 0, 0, 0, 0, ',', 'b', 0, 0, 0x7f, 0xff, 0xff, 0xff, 1, 2, 3, 4 };
    sendRaw (hugeBlob, sizeof (hugeBlob));
    const unsigned char negativeBlob[] = { '/', 'y', 'a', 'w', 0, 0, 0, 0, ',', 'b', 0, 0, 0xff, 0xff, 0xff, 0xfb, 1, 2, 3, 4 };
    sendRaw (negativeBlob, sizeof (negativeBlob));
    const unsigned char negativeElement[] = { '#', 'b', 'u', 'n', 'd', 'l', 'e', 0, 0, 0, 0, 0, 0, 0, 0, 1,
                                              0xff, 0xff, 0xff, 0xf0 };
    sendRaw (negativeElement, sizeof (negativeElement));
    // Well-formed OSC carrying values that must be refused: a NaN yaw, and a quaternion far from
    // unit length.
    send (message ("/ypr", { std::numeric_limits<float>::quiet_NaN(), 0.0f, 0.0f }));
    send (message ("/quaternion", { 1.0e30f, 1.0e30f, 0.0f, 0.0f }));
    expectOrientation (tracker.currentOrientation(), 30, 10, -5);

    // Thousands in a burst: the last valid pose wins, and nothing on the way was not finite.
    for (int i = 0; i < 3000; ++i)
    {
        // Even i sends an infinite yaw and odd i a valid one; the last, i = 2999, is odd, giving
        // 2999 % 360 = 119 degrees.
        send (i % 2 == 0 ? message ("/yaw", { std::numeric_limits<float>::infinity() })
                         : message ("/yaw", { (float) (i % 360) }));
        ASSERT_TRUE (tracker.currentOrientation().isFinite());
    }
    EXPECT_NEAR (tracker.currentOrientation().yawDegrees, (float) (2999 % 360), 1.0e-2f);
}

TEST (HeadTrackerPort, APortInUseIsReportedAndNothingListens)
{
    juce::DatagramSocket occupant (false);
    // With port reuse off the occupant holds the port exclusively, so the tracker's bind to it
    // must fail.
    occupant.setEnablePortReuse (false);
    ASSERT_TRUE (occupant.bindToPort (0));
    const int taken = occupant.getBoundPort();

    HeadTracker tracker;
    const auto message = tracker.start (taken);
    // The problem text names the port and stays on one line.
    EXPECT_TRUE (message.contains (juce::String (taken))) << message;
    EXPECT_FALSE (message.containsChar ('\n'));
    EXPECT_FALSE (tracker.isListening());

    // 70000 is above the largest UDP port, 65535, so start refuses it.
    EXPECT_TRUE (tracker.start (70000).isNotEmpty());
    // A failed start leaves the tracker free to start again on a port that is open.
    EXPECT_EQ (tracker.start (0), juce::String()) << "a free port still opens afterwards";
    EXPECT_TRUE (tracker.isListening());
}
} // namespace
} // namespace vendrasolith
