/*
 * Describes which slot each host channel is read into and where each slot's loudspeaker sits.
 * Routings are built from a row of the configuration table by of(), and matchingConfiguration()
 * compares a routing back against every row. isValid checks that each of the first channelCount
 * channels names a slot of its own and that every direction is finite; the other queries bound
 * their own indices.
 */
#include "ChannelRouting.h"

#include <cmath>

namespace vendrasolith
{
// Only the count and map come from the table; both direction arrays keep their member defaults, so
// a routing made here never moves a slot.
ChannelRouting ChannelRouting::of (int configuration) noexcept
{
    const auto& table = InputConfiguration::get (configuration);
    ChannelRouting routing;
    routing.channelCount = table.channelCount;
    routing.slotOfChannel = table.map;
    return routing;
}

bool ChannelRouting::isValid() const noexcept
{
    if (channelCount < 0 || channelCount > kMaxInputChannels)
        return false;

    // Marks each slot as a channel claims it, so a second channel routed to the same slot fails.
    std::array<bool, kNumSlots> taken {};
    for (int c = 0; c < channelCount; ++c)
    {
        const int slot = slotOfChannel[(size_t) c];
        if (slot < 0 || slot >= kNumSlots || taken[(size_t) slot])
            return false;
        taken[(size_t) slot] = true;
    }

    for (const float direction : slotDirections)
        if (! std::isfinite (direction))
            return false;
    for (const auto& direction : heightDirections)
        if (! std::isfinite (direction.azimuthDegrees) || ! std::isfinite (direction.elevationDegrees))
            return false;
    return true;
}

bool ChannelRouting::readsHeights() const noexcept
{
    for (int slot = kNumBedSlots; slot < kNumSlots; ++slot)
        if (readsSlot (slot))
            return true;
    return false;
}

bool ChannelRouting::readsSlot (int slot) const noexcept
{
    // Also bounded by the array length, since this may run on a routing that isValid would reject.
    for (int c = 0; c < channelCount && c < kMaxInputChannels; ++c)
        if (slotOfChannel[(size_t) c] == slot)
            return true;
    return false;
}

ChannelDirection ChannelRouting::directionOfSlot (int slot) const noexcept
{
    if (slot >= 0 && slot < kNumBedSlots)
        return { slotDirections[(size_t) slot], 0.0f };
    if (slot >= kNumBedSlots && slot < kNumSlots)
        return heightDirections[(size_t) (slot - kNumBedSlots)];
    return {};
}

bool ChannelRouting::operator== (const ChannelRouting& other) const noexcept
{
    if (channelCount != other.channelCount || slotDirections != other.slotDirections
        || heightDirections != other.heightDirections)
        return false;
    // Map entries past channelCount are ignored, so two routings that differ only in unused
    // entries compare equal.
    for (int c = 0; c < channelCount; ++c)
        if (slotOfChannel[(size_t) c] != other.slotOfChannel[(size_t) c])
            return false;
    return true;
}

int ChannelRouting::matchingConfiguration() const noexcept
{
    // Returns the first matching row in table order; any direction moved from its default makes
    // every row differ and gives -1.
    for (int value = 0; value < InputConfiguration::kCount; ++value)
        if (*this == of (value))
            return value;
    return -1;
}
} // namespace vendrasolith
