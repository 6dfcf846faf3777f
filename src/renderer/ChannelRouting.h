#pragma once

#include "ChannelDirection.h"
#include "InputConfiguration.h"
#include "SlotPanner.h"

#include <array>

namespace vendrasolith
{
/** Where each input channel is heard: the slot it is read into, and the loudspeaker
    direction of every slot. Each input configuration is a routing that keeps the slots'
    own directions; a routing made from the channel types a host declares may give a bed
    slot no channel of its own type uses another azimuth, for a loudspeaker that has no slot
    (left and right centre), so every slot still pans and weighs as before. Bed slots
    (0…7) lie in the horizontal plane; height slots (8…11) have an azimuth and an elevation
    of their own, and a routing that reads any renders in precise mode. */
struct ChannelRouting
{
    int channelCount = 0;
    std::array<int, kMaxInputChannels> slotOfChannel {};
    std::array<float, SlotPanner::kNumSlots> slotDirections = SlotPanner::baseDirections;
    std::array<ChannelDirection, kNumHeightSlots> heightDirections = kHeightDirections;

    /** The routing of an input configuration (values outside 0…11 act as 5). */
    static ChannelRouting of (int configuration) noexcept;

    /** Up to twelve channels, each in a slot of its own, every direction finite. */
    bool isValid() const noexcept;
    /** The input configuration that reads channels exactly this way, or -1 if none does. */
    int matchingConfiguration() const noexcept;
    /** Whether any of its channels is read into a height slot. */
    bool readsHeights() const noexcept;
    /** Whether one of its channels is read into the slot. */
    bool readsSlot (int slot) const noexcept;
    /** A slot's loudspeaker direction, before Angle and Width. */
    ChannelDirection directionOfSlot (int slot) const noexcept;

    bool operator== (const ChannelRouting& other) const noexcept;
    bool operator!= (const ChannelRouting& other) const noexcept { return ! (*this == other); }
};
} // namespace vendrasolith
