#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <initializer_list>

/** Writes OSC messages of float arguments to a port on this machine, as a head tracker does. */
class OscPoseSender
{
public:
    explicit OscPoseSender (int destinationPort) : port (destinationPort) {}

    bool send (const char* address, std::initializer_list<float> values)
    {
        juce::MemoryOutputStream out;
        writeString (out, address);
        writeString (out, "," + juce::String::repeatedString ("f", (int) values.size()));
        for (float v : values)
            out.writeFloatBigEndian (v);
        return socket.write ("127.0.0.1", port, out.getData(), (int) out.getDataSize()) == (int) out.getDataSize();
    }

    /** The i-th of a stream of poses that turns the head round and nods, with now and then a
        quaternion, a recenter and a value no tracker should send. */
    void sendPose (int i)
    {
        const float t = 0.01f * (float) i;
        switch (i % 8)
        {
            case 5: send ("/quaternion", { std::cos (t), 0.0f, 0.0f, std::sin (t) }); break;
            case 6: send ("/ypr", { NAN, INFINITY, 1.0e30f }); break;
            case 7: if (i % 64 == 7) send ("/recenter", {}); break;
            default: send ("/ypr", { std::fmod (100.0f * t, 360.0f), 20.0f * std::sin (t), 10.0f * std::cos (t) }); break;
        }
    }

private:
    static void writeString (juce::MemoryOutputStream& out, const juce::String& text)
    {
        const auto length = text.getNumBytesAsUTF8() + 1;
        out.write (text.toRawUTF8(), length);
        out.writeRepeatedByte ('\0', (4 - length % 4) % 4);
    }

    int port;
    juce::DatagramSocket socket;
};
