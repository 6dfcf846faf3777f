// Precise mode against the KEMAR measurement as it was taken, before any processing: the
// equalisation and bass repair are common to both ears, so every measured horizontal
// direction still carries the measurement's interaural cues.
#include "RenderedCues.h"
#include "SofaReader.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace vendrasolith;
using namespace vendrasolith::hrtf;

namespace
{
TEST (PreciseMode, EveryMeasuredHorizontalDirectionKeepsTheRawMeasurementsCues)
{
    if (! std::ifstream (VENDRASOLITH_KEMAR_SOFA).good())
        GTEST_SKIP() << VENDRASOLITH_KEMAR_SOFA << " is not installed";
    const auto sofa = readSofaFile (VENDRASOLITH_KEMAR_SOFA);
    constexpr double kRate = 44100.0;

    int checked = 0;
    for (size_t m = 0; m < sofa.positions.size(); ++m)
    {
        const auto& p = sofa.positions[m];
        if (std::fabs (p.elevation) > 0.01)
            continue;
        const EarPair raw { sofa.set.measurements[2 * m], sofa.set.measurements[2 * m + 1] };
        const auto heard = renderedImpulse (true, 0, 0, (float) p.azimuth, 0.0f);
        EXPECT_NEAR (itdMicroseconds (heard, kRate), itdMicroseconds (raw, kRate), 15.0) << p.azimuth << " degrees";
        EXPECT_NEAR (ildDb (heard, kRate), ildDb (raw, kRate), 1.0) << p.azimuth << " degrees";
        ++checked;
    }
    EXPECT_EQ (checked, 72);
}
} // namespace
