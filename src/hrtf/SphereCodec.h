#pragma once

#include "HrirPipeline.h"

#include <vector>

namespace vendrasolith::hrtf
{
/** A processed sphere in the compact form precise mode reads (SphereSet::decode), the form
    of the embedded asset and of a listener's own sphere kept with a project. Little-endian:
    "VSPH", version 1, sample rate (float32), taps, lead, count (uint32); per measurement its
    azimuth (degrees clockwise from ahead) and elevation, the left and right ears' delays
    (taps; the response is the aligned one delayed by delay - lead) and the scales of their
    samples (float32); then per measurement the left and right aligned responses as int16,
    times their scales. The same sphere always gives the same bytes. */
std::vector<unsigned char> encodeSphere (const SphereResponses& sphere);
std::vector<unsigned char> encodeSphere (const SphereSet& sphere);

/** Directions of a measured grid rounded to a hundredth of a degree: the grid's own values,
    free of the coordinate conversion's dust. */
SphereResponses::Direction tidyDirection (double azimuth, double elevation) noexcept;
} // namespace vendrasolith::hrtf
