/*
 * Routes a host's declared input layout to a ChannelRouting that sends each channel to its
 * loudspeaker's slot. typesOf reads the channel types, and routingForTypes places fixed-slot
 * loudspeakers first, then gives left and right centre the lowest free bed slots and their
 * directions. pack stores the types five bits apiece in one 64-bit word, so routingForPacked can
 * rebuild the same routing on the audio thread without allocating. pack returns 0 for any layout
 * routingForTypes refuses, and 0 unpacks to no channels and so to no routing.
 */
#include "DeclaredLayout.h"

#include <algorithm>

namespace vendrasolith
{
namespace
{
using Type = juce::AudioChannelSet::ChannelType;
using Set = juce::AudioChannelSet;

constexpr int kNoSlot = -1;
// The directions written into a borrowed slot: left centre at 345°, right centre at 15°.
constexpr float kLeftCentreDegrees = 345.0f, kRightCentreDegrees = 15.0f;

struct Loudspeaker
{
    Type type;
    int slot; // kNoSlot: borrows a slot the layout leaves free
};

// Surround and surround rear share slots 4 and 6, so a layout holding both leftSurround and
// leftSurroundRear is refused as two channels of one loudspeaker.
constexpr Loudspeaker loudspeakers[] = {
    { Set::left, 0 },              { Set::right, 1 },              { Set::centre, 2 },
    { Set::LFE, 5 },               { Set::leftSurroundSide, 3 },   { Set::rightSurroundSide, 7 },
    { Set::leftSurround, 4 },      { Set::rightSurround, 6 },
    { Set::leftSurroundRear, 4 },  { Set::rightSurroundRear, 6 },
    { Set::leftCentre, kNoSlot },  { Set::rightCentre, kNoSlot },
    { Set::topFrontLeft, 8 },      { Set::topFrontRight, 9 },      { Set::topRearLeft, 10 },   { Set::topRearRight, 11 },
};

// A packed layout holds each channel's type in five bits, 0 ending the list.
constexpr int kBitsPerType = 5;
// A compile-time check that every type number fits in five bits and is nonzero, because 0 ends a
// packed list, and that all channels fit in 64 bits; twelve channels take 60.
constexpr bool fitsPacked()
{
    for (const auto& speaker : loudspeakers)
        if ((int) speaker.type <= 0 || (int) speaker.type >= (1 << kBitsPerType))
            return false;
    return kBitsPerType * kMaxInputChannels <= 64;
}
static_assert (fitsPacked(), "every channel type read here must fit a packed layout");

using Types = std::array<Type, kMaxInputChannels>;

/** The slot of a type's loudspeaker (kNoSlot for left and right centre); nothing for a type
    without a loudspeaker here. */
std::optional<int> slotOf (Type type) noexcept
{
    for (const auto& speaker : loudspeakers)
        if (speaker.type == type)
            return speaker.slot;
    return std::nullopt;
}

// Runs two passes so that borrowed slots come only from slots that no fixed loudspeaker of this
// layout claims, whatever the channel order.
std::optional<ChannelRouting> routingForTypes (const Types& types, int count) noexcept
{
    if (count < 1 || count > kMaxInputChannels)
        return std::nullopt;

    ChannelRouting routing;
    routing.channelCount = count;
    std::array<bool, kNumSlots> taken {};

    for (int c = 0; c < count; ++c)
    {
        const auto slot = slotOf (types[(size_t) c]);
        if (! slot.has_value())
            return std::nullopt;
        if (*slot == kNoSlot)
            continue;
        // A second channel for an already taken slot refuses the whole layout.
        if (taken[(size_t) *slot])
            return std::nullopt;
        taken[(size_t) *slot] = true;
        routing.slotOfChannel[(size_t) c] = *slot;
    }

    // Loudspeakers without a slot of their own take the free bed slots in slot order.
    for (int c = 0; c < count; ++c)
    {
        // Dereferencing is sound here because the first pass already returned for any type without
        // an entry.
        if (*slotOf (types[(size_t) c]) != kNoSlot)
            continue;
        // Only bed slots can be borrowed. In 7.1 SDDS (L R C LFE Ls Rs Lc Rc) slots 0, 1, 2, 4, 5
        // and 6 are taken, so Lc gets slot 3 at 345° and Rc the next free bed slot at 15°.
        const auto bed = taken.begin() + kNumBedSlots;
        const auto free = std::find (taken.begin(), bed, false);
        if (free == bed)
            return std::nullopt;
        *free = true;
        const auto slot = (size_t) std::distance (taken.begin(), free);
        routing.slotOfChannel[(size_t) c] = (int) slot;
        routing.slotDirections[slot] = types[(size_t) c] == Set::leftCentre ? kLeftCentreDegrees : kRightCentreDegrees;
    }
    return routing;
}

bool typesOf (const Set& layout, Types& types, int& count) noexcept
{
    count = layout.size();
    // Discrete layouts carry no loudspeaker types, so they are refused. count is still set when
    // this returns false.
    if (layout.isDiscreteLayout() || count < 1 || count > kMaxInputChannels)
        return false;
    for (int c = 0; c < count; ++c)
        types[(size_t) c] = layout.getTypeOfChannel (c);
    return true;
}
} // namespace

std::optional<ChannelRouting> DeclaredLayout::routingFor (const Set& layout) noexcept
{
    Types types {};
    int count = 0;
    return typesOf (layout, types, count) ? routingForTypes (types, count) : std::nullopt;
}

int DeclaredLayout::configurationFor (const Set& layout) noexcept
{
    const auto routing = routingFor (layout);
    // -1 whenever the layout cannot be routed; otherwise ChannelRouting's matchingConfiguration
    // decides.
    return routing.has_value() ? routing->matchingConfiguration() : -1;
}

Set DeclaredLayout::defaultLayoutFor (int channels)
{
    // Any count not listed here gives a disabled set, which equals no real layout.
    switch (channels)
    {
        case 1: return Set::mono();
        case 2: return Set::stereo();
        case 6: return Set::create5point1();
        case 8: return Set::channelSetWithChannels ({ Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurround,
                                                      Set::rightSurround, Set::leftSurroundSide, Set::rightSurroundSide });
        case 10: return Set::create5point1point4();
        case 12: return Set::channelSetWithChannels ({ Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurround,
                                                       Set::rightSurround, Set::leftSurroundSide, Set::rightSurroundSide,
                                                       Set::topFrontLeft, Set::topFrontRight, Set::topRearLeft, Set::topRearRight });
        default: return Set::disabled();
    }
}

bool DeclaredLayout::isNegotiableInput (const Set& layout)
{
    const Set negotiable[] = {
        Set::mono(),
        Set::stereo(),
        Set::create5point1(),
        Set::channelSetWithChannels ({ Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurroundSide, Set::rightSurroundSide }),
        Set::channelSetWithChannels ({ Set::left, Set::right, Set::centre, Set::LFE, Set::leftSurroundRear, Set::rightSurroundRear }),
        Set::create7point1(),
        defaultLayoutFor (8),
        Set::create7point1SDDS(),
        Set::create5point1point4(),
        Set::create7point1point4(),
    };
    // AudioChannelSet equality compares which channel types a set holds, so the order of a list
    // above does not matter. create7point1 (side and rear surrounds) and defaultLayoutFor(8)
    // (surrounds and sides) are different entries.
    return std::find (std::begin (negotiable), std::end (negotiable), layout) != std::end (negotiable);
}

std::uint64_t DeclaredLayout::pack (const Set& layout) noexcept
{
    Types types {};
    int count = 0;
    // Refusing anything routingForTypes rejects keeps every nonzero word routable, so the audio
    // thread can treat 0 as the only unreadable value.
    if (! typesOf (layout, types, count) || ! routingForTypes (types, count).has_value())
        return 0;

    std::uint64_t packed = 0;
    // Channel c occupies bits 5c to 5c+4. Stereo (left 1, right 2) packs to 1 | 2 << 5 = 65.
    for (int c = 0; c < count; ++c)
        packed |= (std::uint64_t) types[(size_t) c] << (kBitsPerType * c);
    return packed;
}

std::optional<ChannelRouting> DeclaredLayout::routingForPacked (std::uint64_t packed) noexcept
{
    // The mask is 31, one five-bit field.
    constexpr std::uint64_t mask = (1u << kBitsPerType) - 1;
    Types types {};
    int count = 0;
    // Reading stops at the first zero field or at the channel limit. 65 gives types 1 and 2, then
    // a zero field, so count is 2; 0 gives count 0, which routingForTypes refuses.
    while (count < kMaxInputChannels && ((packed >> (kBitsPerType * count)) & mask) != 0)
    {
        types[(size_t) count] = (Type) ((packed >> (kBitsPerType * count)) & mask);
        ++count;
    }
    return routingForTypes (types, count);
}
} // namespace vendrasolith
