#!/usr/bin/env python3
"""Writes a 7.1 test file: 48 kHz, 32-bit float, 2.5 s, each channel a different tone
under noise that swells and fades, the same on every run.

    MakeSurroundSignal.py <output.wav>"""
import array
import math
import random
import struct
import sys

RATE, CHANNELS, FRAMES = 48000, 8, 120000


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    noise = random.Random(20)
    samples = array.array("f")
    for n in range(FRAMES):
        swell = math.sin(math.pi * n / FRAMES)
        for c in range(CHANNELS):
            tone = math.sin(2.0 * math.pi * (110.0 * (c + 1)) * n / RATE)
            samples.append(0.25 * swell * (tone + noise.uniform(-0.5, 0.5)))
    if sys.byteorder != "little":
        samples.byteswap()
    data = samples.tobytes()
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 3, CHANNELS,
                         RATE, RATE * CHANNELS * 4, CHANNELS * 4, 32, b"data", len(data))
    with open(sys.argv[1], "wb") as f:
        f.write(header + data)


main()
