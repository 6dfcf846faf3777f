#pragma once

#include "ChannelDirection.h"
#include "RenderLimits.h"

#include <cstddef>
#include <array>

namespace vendrasolith
{
/** The ways of reading host input channels into the renderer's slots: the ten bed layouts
    and the two height layouts (5.1.4 and 7.1.4), which always render in precise mode.
    Host channel c goes to slot map[c]; only the first channelCount entries are used, the
    rest name the slots left free, in slot order. */
struct InputConfiguration
{
    const char* label;
    int channelCount;
    std::array<int, kMaxInputChannels> map;

    static constexpr int kCount = 12;
    /** The row used for any value outside 0…11. */
    static constexpr int kFallback = 5;
    static constexpr int kFivePointOnePointFour = 10;
    static constexpr int kSevenPointOnePointFour = 11;

    static const InputConfiguration& get (int value) noexcept;
    static bool isValid (int value) noexcept { return value >= 0 && value < kCount; }
    /** Whether a value reads height channels (10 and 11). */
    static bool isHeightLayout (int value) noexcept
    {
        return value == kFivePointOnePointFour || value == kSevenPointOnePointFour;
    }
};

/** The configuration table, indexed by the stored configuration value. */
extern const std::array<InputConfiguration, InputConfiguration::kCount> inputConfigurations;
} // namespace vendrasolith
