/*
 * Holds the fixed table of ways host channels are read into slots, and a lookup that always
 * returns a row.
 */
#include "InputConfiguration.h"

namespace vendrasolith
{
// Each row reads channel c into slot map[c]. For example, in "L C R Lss Rss Lsr Rsr LFE" channel 1
// (C) goes to slot 2 and channel 7 (LFE) to slot 5. In the 5.1.4 row the four heights take slots 8
// to 11, leaving slots 3 and 7 free.
const std::array<InputConfiguration, InputConfiguration::kCount> inputConfigurations { {
    { "Mono",                      1, { 2, 0, 1, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
    { "Stereo",                    2, { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11 } },
    { "L R C LFE Lsr Rs",          6, { 0, 1, 2, 5, 4, 6, 3, 7, 8, 9, 10, 11 } },
    { "L C R Lsr Rsr LFE",         6, { 0, 2, 1, 4, 6, 5, 3, 7, 8, 9, 10, 11 } },
    { "C L R Lsr Rsr LFE",         6, { 2, 0, 1, 4, 6, 5, 3, 7, 8, 9, 10, 11 } },
    { "L R C LFE Lsr Rsr Lss Rss", 8, { 0, 1, 2, 5, 4, 6, 3, 7, 8, 9, 10, 11 } },
    { "L C R Lss Rss Lsr Rsr LFE", 8, { 0, 2, 1, 3, 7, 4, 6, 5, 8, 9, 10, 11 } },
    { "C L R Lss Rss Lsr Rsr LFE", 8, { 2, 0, 1, 3, 7, 4, 6, 5, 8, 9, 10, 11 } },
    { "L R Lsr Rsr C LFE",         6, { 0, 1, 4, 6, 2, 5, 3, 7, 8, 9, 10, 11 } },
    { "L R Lsr Rsr C LFE Lss Rss", 8, { 0, 1, 4, 6, 2, 5, 3, 7, 8, 9, 10, 11 } },
    // Ls/Rs and Lrs/Rrs sit where the bed layouts put the rear surrounds (240 and 120).
    { "L R C LFE Ls Rs Ltf Rtf Ltr Rtr",           10, { 0, 1, 2, 5, 4, 6, 8, 9, 10, 11, 3, 7 } },
    { "L R C LFE Lrs Rrs Lss Rss Ltf Rtf Ltr Rtr", 12, { 0, 1, 2, 5, 4, 6, 3, 7, 8, 9, 10, 11 } },
} };

// A negative or too large value reads row 5, the eight-channel "L R C LFE Lsr Rsr Lss Rss".
const InputConfiguration& InputConfiguration::get (int value) noexcept
{
    return inputConfigurations[(size_t) (isValid (value) ? value : kFallback)];
}
} // namespace vendrasolith
