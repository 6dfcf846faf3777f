// Writes channels of float samples as a 32-bit float WAV file.
#pragma once

#include <cstdint>
#include <fstream>
#include <vector>

namespace wavtest
{
// Writes the lowest bytes of value least significant first, as RIFF needs: 16 with bytes 4 gives
// 10 00 00 00.
inline void put (std::ofstream& file, uint32_t value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        file.put ((char) ((value >> (8 * i)) & 0xff));
}

// The frame count comes from the first channel, so every channel must be at least that long;
// samples are interleaved frame by frame as the machine's float bytes. Two channels of 1000 frames
// give dataBytes 8000 and a RIFF size of 8036. True only if every write succeeded.
inline bool writeFloatWav (const char* path, const std::vector<std::vector<float>>& channels, int sampleRate)
{
    std::ofstream file (path, std::ios::binary);
    const auto frames = (uint32_t) channels.front().size();
    const auto numChannels = (uint32_t) channels.size();
    const uint32_t dataBytes = frames * numChannels * 4;
    file.write ("RIFF", 4);
    put (file, 36 + dataBytes, 4);
    file.write ("WAVEfmt ", 8);
    put (file, 16, 4);
    put (file, 3, 2); // IEEE float
    put (file, numChannels, 2);
    put (file, (uint32_t) sampleRate, 4);
    put (file, (uint32_t) sampleRate * numChannels * 4, 4);
    put (file, numChannels * 4, 2);
    put (file, 32, 2);
    file.write ("data", 4);
    put (file, dataBytes, 4);
    for (uint32_t frame = 0; frame < frames; ++frame)
        for (const auto& channel : channels)
            file.write (reinterpret_cast<const char*> (&channel[frame]), 4);
    return file.good();
}
} // namespace wavtest
