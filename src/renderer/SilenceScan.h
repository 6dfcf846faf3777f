#pragma once

#include <cstdint>
#include <cstring>

namespace vendrasolith
{
/** Whether any sample is other than zero. Silent feeds are scanned whole every hop, so the
    scan is an OR of the bits, which vectorises, rather than a compare and branch per
    sample. The sign is masked off at the end: -0 is silent too. */
inline bool anyNonZero (const float* samples, int count) noexcept
{
    std::uint32_t any = 0;
    for (int i = 0; i < count; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        any |= bits;
    }
    return (any & 0x7fffffffu) != 0;
}
} // namespace vendrasolith
