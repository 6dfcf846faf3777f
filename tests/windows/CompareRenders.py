#!/usr/bin/env python3
"""Compares two renders sample by sample.

    CompareRenders.py <render> <reference> <limit dB>

Both are WAV files (32-bit float or 16/24-bit PCM). They must have the same rate, channels and
length, and no sample may differ from the reference's by more than <limit dB> relative to the
reference's peak. Prints the largest difference, in dB of the peak."""
import array
import math
import struct
import sys


def read_wav(path):
    with open(path, "rb") as f:
        data = f.read()
    if data[:4] != b"RIFF" or data[8:12] != b"WAVE":
        sys.exit(f"{path}: not a WAV file")
    fmt = None
    samples = None
    offset = 12
    while offset + 8 <= len(data):
        chunk, size = struct.unpack_from("<4sI", data, offset)
        body = data[offset + 8 : offset + 8 + size]
        if chunk == b"fmt ":
            tag, channels, rate = struct.unpack_from("<HHI", body, 0)
            bits = struct.unpack_from("<H", body, 14)[0]
            if tag == 0xFFFE:
                tag = struct.unpack_from("<H", body, 24)[0]
            fmt = (tag, channels, rate, bits)
        elif chunk == b"data":
            samples = body
        offset += 8 + size + (size & 1)
    if fmt is None or samples is None:
        sys.exit(f"{path}: no format or no data")
    tag, channels, rate, bits = fmt
    if tag == 3 and bits == 32:
        values = array.array("f")
        values.frombytes(samples)
    elif tag == 1 and bits in (16, 24):
        width = bits // 8
        scale = float(1 << (bits - 1))
        values = [int.from_bytes(samples[i : i + width], "little", signed=True) / scale
                  for i in range(0, len(samples) - width + 1, width)]
    else:
        sys.exit(f"{path}: format {tag} with {bits} bits is not read here")
    if sys.byteorder != "little" and isinstance(values, array.array):
        values.byteswap()
    return rate, channels, values


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    render, reference, limit = sys.argv[1], sys.argv[2], float(sys.argv[3])
    rate, channels, a = read_wav(render)
    reference_rate, reference_channels, b = read_wav(reference)
    if (rate, channels, len(a)) != (reference_rate, reference_channels, len(b)):
        sys.exit(f"{render}: {rate} Hz, {channels} channels, {len(a) // max(channels, 1)} frames; "
                 f"{reference}: {reference_rate} Hz, {reference_channels} channels, {len(b) // max(reference_channels, 1)} frames")
    peak = max((abs(x) for x in b), default=0.0)
    if peak == 0.0:
        sys.exit(f"{reference} is silent: nothing to compare")
    difference = max((abs(x - y) for x, y in zip(a, b)), default=0.0)
    if any(math.isnan(x) for x in a):
        sys.exit(f"{render} holds NaN samples")
    level = 20.0 * math.log10(difference / peak) if difference > 0.0 else -math.inf
    print(f"{len(b) // channels} frames x {channels} channels: largest difference {level:.1f} dB of peak "
          f"({difference:.3g} against a peak of {peak:.3g}); limit {limit:.0f} dB")
    if level > limit:
        sys.exit(1)


main()
