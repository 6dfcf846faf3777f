#pragma once

#include "RenderLimits.h"

#include <cstddef>
#include <array>

namespace vendrasolith
{
/** Where a channel is heard from: azimuth in degrees, 0 ahead, clockwise seen from above
    (90 the listener's right), and elevation in degrees above the horizontal plane. */
struct ChannelDirection
{
    float azimuthDegrees = 0.0f;
    float elevationDegrees = 0.0f;

    bool operator== (const ChannelDirection& other) const noexcept
    {
        return azimuthDegrees == other.azimuthDegrees && elevationDegrees == other.elevationDegrees;
    }
    bool operator!= (const ChannelDirection& other) const noexcept { return ! (*this == other); }
};

/** The renderer reads channels into slots: the ring's eight (0 L, 1 R, 2 C, 3 Lss, 4 Lsr,
    5 LFE, 6 Rsr, 7 Rss, all in the horizontal plane) and four height slots, which only the
    precise mode renders. */
constexpr int kNumSlots = kMaxInputChannels;
constexpr int kNumBedSlots = kNumFeeds;
constexpr int kNumHeightSlots = kNumSlots - kNumBedSlots;

/** The height slots' loudspeakers, the common home-theatre placement: top front left and
    right, top rear left and right, 45 degrees up. */
constexpr std::array<ChannelDirection, kNumHeightSlots> kHeightDirections { {
    { 315.0f, 45.0f }, // Ltf
    { 45.0f, 45.0f },  // Rtf
    { 225.0f, 45.0f }, // Ltr
    { 135.0f, 45.0f }, // Rtr
} };
} // namespace vendrasolith
