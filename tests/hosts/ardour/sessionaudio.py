#!/usr/bin/env python3
"""Audio for the Ardour check, without anything beyond Python itself.

  sessionaudio.py input <folder> <channels>
      writes <folder>/input.wav (all channels, for the offline renderer) and one mono file per
      channel for Ardour: an impulse on each channel in turn, channel c at IMPULSE_AT + c * SPACING.
  sessionaudio.py place <session folder> <session name> <input folder> <channels>
      puts those files on the session's one track as one region at the start of the timeline,
      (Ardour's Lua API cannot import audio without its editor, so this writes what an import
      would leave in the session file).
  sessionaudio.py length <channels>
      the input's length in samples, the range to export.
  sessionaudio.py compare <exported.wav> <rendered.wav> <channels>
      checks the export against the offline render: equal within -120 dBFS, each
      channel's impulse on the side of its loudspeaker and not delayed (the plug-in's latency
      compensated). Prints what it found; exit status 1 on any failure.
"""
import math
import os
import re
import struct
import sys

RATE = 48000
IMPULSE_AT = RATE        # 1 s in, clear of the region's fade-in
SPACING = RATE // 2      # responses last under 300 samples
LENGTH_AFTER = RATE      # room for the last response

# The loudspeaker of each channel, in the order every format reads a bare channel count.
ORDERS = {
    1: ["C"],
    2: ["L", "R"],
    6: ["L", "R", "C", "LFE", "Lsr", "Rsr"],
    8: ["L", "R", "C", "LFE", "Lsr", "Rsr", "Lss", "Rss"],
}
SIDES = {"L": "left", "Lsr": "left", "Lss": "left", "R": "right", "Rsr": "right", "Rss": "right"}


def length_for(channels):
    return IMPULSE_AT + (channels - 1) * SPACING + LENGTH_AFTER


def write_wav(path, channels, rate=RATE):
    """32-bit float WAV (WAVE_FORMAT_EXTENSIBLE for more than two channels)."""
    frames = len(channels[0])
    n = len(channels)
    data = bytearray()
    for i in range(frames):
        for channel in channels:
            data += struct.pack("<f", channel[i])
    if n <= 2:
        fmt = struct.pack("<HHIIHH", 3, n, rate, rate * n * 4, n * 4, 32)
    else:
        masks = {6: 0x3F, 8: 0x63F}  # WAV's 5.1 and 7.1: back pair before the side pair
        guid = struct.pack("<IHH8s", 3, 0x0000, 0x0010, bytes([0x80, 0, 0, 0xAA, 0, 0x38, 0x9B, 0x71]))
        fmt = struct.pack("<HHIIHHHHI", 0xFFFE, n, rate, rate * n * 4, n * 4, 32, 22, 32, masks.get(n, 0)) + guid
    with open(path, "wb") as out:
        body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + b"data" + struct.pack("<I", len(data)) + bytes(data)
        out.write(b"RIFF" + struct.pack("<I", len(body)) + body)


def read_wav(path):
    """(rate, channels) of a PCM or float WAV, samples as floats."""
    with open(path, "rb") as f:
        blob = f.read()
    if blob[:4] != b"RIFF" or blob[8:12] != b"WAVE":
        raise ValueError(path + " is not a WAV file")
    pos, fmt, data = 12, None, None
    while pos + 8 <= len(blob):
        tag, size = blob[pos:pos + 4], struct.unpack("<I", blob[pos + 4:pos + 8])[0]
        body = blob[pos + 8:pos + 8 + size]
        if tag == b"fmt ":
            fmt = body
        elif tag == b"data":
            data = body
        pos += 8 + size + (size & 1)
    code, n, rate, _, align, bits = struct.unpack("<HHIIHH", fmt[:16])
    if code == 0xFFFE:
        code = struct.unpack("<H", fmt[24:26])[0]
    frames = len(data) // align
    if code == 3 and bits == 32:
        values = struct.unpack("<%df" % (frames * n), data[:frames * align])
    elif code == 1 and bits in (16, 24, 32):
        width = bits // 8
        scale = float(1 << (bits - 1))
        values = []
        for k in range(frames * n):
            raw = data[k * width:(k + 1) * width]
            values.append(int.from_bytes(raw, "little", signed=True) / scale)
    else:
        raise ValueError("%s: sample format %d/%d bits not read here" % (path, code, bits))
    return rate, [list(values[c::n]) for c in range(n)]


def make_input(folder, channels):
    os.makedirs(folder, exist_ok=True)
    length = length_for(channels)
    signal = [[0.0] * length for _ in range(channels)]
    for c in range(channels):
        signal[c][IMPULSE_AT + c * SPACING] = 0.5
    write_wav(os.path.join(folder, "input.wav"), signal)
    for c in range(channels):
        write_wav(os.path.join(folder, "input-%d.wav" % c), [signal[c]])


def place(session_folder, name, input_folder, channels):
    path = os.path.join(session_folder, name + ".ardour")
    with open(path) as f:
        xml = f.read()
    audio = os.path.join(session_folder, "interchange", name, "audiofiles")
    os.makedirs(audio, exist_ok=True)
    for c in range(channels):
        with open(os.path.join(input_folder, "input-%d.wav" % c), "rb") as src, \
             open(os.path.join(audio, "input-%d.wav" % c), "wb") as dst:
            dst.write(src.read())

    length = length_for(channels)
    # Ardour 7 keeps audio time in superclock ticks, and a length as "distance@position".
    superclock = length * (282240000 // RATE)
    counter = int(re.search(r'id-counter="(\d+)"', xml).group(1))
    source_ids = [counter + 1 + c for c in range(channels)]
    region_id, whole_id = counter + channels + 1, counter + channels + 2
    xml = xml.replace('id-counter="%d"' % counter, 'id-counter="%d"' % (whole_id + 1), 1)

    sources = "".join('    <Source name="input-%d.wav" type="audio" flags="" id="%d" captured-for="" take-id="" channel="0" origin="" gain="1"/>\n'
                      % (c, source_ids[c]) for c in range(channels))
    refs = " ".join('source-%d="%d" master-source-%d="%d"' % (c, s, c, s) for c, s in enumerate(source_ids))

    def region(rid, whole):
        return ('<Region name="input" muted="0" opaque="1" locked="0" video-locked="0" automatic="0" whole-file="%d" '
                'import="0" external="0" sync-marked="0" left-of-split="0" right-of-split="0" hidden="0" '
                'position-locked="0" valid-transients="0" start="a0" length="a%d@a0" position="a0" sync-position="a0" '
                'ancestral-start="a0" ancestral-length="a0@a0" stretch="1" shift="1" layering-index="0" tags="" '
                'envelope-active="0" default-fade-in="1" default-fade-out="1" fade-in-active="1" fade-out-active="1" '
                'scale-amplitude="1" id="%d" type="audio" first-edit="nothing" %s channels="%d"/>'
                % (whole, superclock, rid, refs, channels))

    xml = xml.replace("  <Sources/>\n", "  <Sources>\n" + sources + "  </Sources>\n", 1)
    xml = xml.replace("  <Regions/>\n", "  <Regions>\n    " + region(whole_id, 1) + "\n  </Regions>\n", 1)
    playlist = re.search(r'(    <Playlist [^>]*name="Surround[^"]*"[^>]*?)/>\n', xml)
    if playlist is None:
        raise RuntimeError("no playlist for the track in " + path)
    xml = xml.replace(playlist.group(0), playlist.group(1) + ">\n      " + region(region_id, 0) + "\n    </Playlist>\n", 1)
    with open(path, "w") as f:
        f.write(xml)


def onset(channel, start, stop):
    peak = max(abs(v) for v in channel[start:stop])
    for k in range(start, stop):
        if abs(channel[k]) > 0.05 * peak:
            return k - start, peak
    return None, 0.0


def compare(exported_path, rendered_path, channels):
    rate, exported = read_wav(exported_path)
    _, rendered = read_wav(rendered_path)
    problems = []
    if rate != RATE or len(exported) != 2:
        problems.append("export is %d channels at %d Hz, not the binaural pair at %d Hz" % (len(exported), rate, RATE))
        return problems
    length = length_for(channels)
    if len(exported[0]) < length:
        problems.append("export holds %d samples of the %d the session spans" % (len(exported[0]), length))
        return problems

    # Both are 32-bit floats: the same processing gives the same samples but for the rounding
    # of a few operations that the host and the renderer may order differently.
    peak = max(max(abs(v) for v in ear[:length]) for ear in rendered)
    difference = max(max(abs(a - b) for a, b in zip(exported[e][:length], rendered[e][:length])) for e in range(2))
    full_scale = 20 * math.log10(difference) if difference > 0 else -math.inf
    of_peak = 20 * math.log10(difference / peak) if difference > 0 else -math.inf
    print("  export against the offline render: largest difference %.1f dBFS (%.1f dB below the render's peak)" % (full_scale, -of_peak))
    if full_scale > -120:
        problems.append("export differs from the offline render by %.1f dBFS" % full_scale)

    for c, speaker in enumerate(ORDERS[channels]):
        at = IMPULSE_AT + c * SPACING
        window = (at - 900, at + 1024)
        left = sum(v * v for v in exported[0][window[0]:window[1]])
        right = sum(v * v for v in exported[1][window[0]:window[1]])
        first, _ = onset([a + b for a, b in zip(exported[0], exported[1])], window[0], window[1])
        delay = None if first is None else first - 900
        side = "left" if left > 1.5 * right else "right" if right > 1.5 * left else "centre"
        print("  channel %d (%s): heard %s, onset %s samples after the impulse" % (c + 1, speaker, side, delay))
        if first is None:
            problems.append("channel %d (%s) is not heard" % (c + 1, speaker))
            continue
        if speaker in SIDES and side != SIDES[speaker]:
            problems.append("channel %d (%s) is heard on the %s" % (c + 1, speaker, side))
        # The head's own delay in the responses is under a millisecond; a latency not
        # compensated would show as hundreds of samples.
        if not -32 <= delay <= 64:
            problems.append("channel %d (%s) sounds %d samples after its impulse" % (c + 1, speaker, delay))
    return problems


def main(argv):
    if len(argv) >= 4 and argv[1] == "input":
        make_input(argv[2], int(argv[3]))
    elif len(argv) >= 6 and argv[1] == "place":
        place(argv[2], argv[3], argv[4], int(argv[5]))
    elif len(argv) >= 3 and argv[1] == "length":
        print(length_for(int(argv[2])))
    elif len(argv) >= 5 and argv[1] == "compare":
        problems = compare(argv[2], argv[3], int(argv[4]))
        for problem in problems:
            print("  FAIL: " + problem)
        return 1 if problems else 0
    else:
        print(__doc__)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
