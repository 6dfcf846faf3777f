// Which measurements a direction is made of: a small sphere of three rings, so the expected
// neighbours and weights can be read off by hand.
#include "SphereSet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <map>
#include <vector>

using namespace vendrasolith;

namespace
{
/** Ring at 0 degrees every 90, ring at 30 every 120 (from 60), one measurement at the pole;
    given out of order. Each measurement's responses hold its own index. */
SphereSet smallSphere()
{
    std::vector<ChannelDirection> directions { { 90, 0 }, { 60, 30 }, { 0, 90 }, { 0, 0 }, { 270, 0 },
                                               { 180, 30 }, { 180, 0 }, { 300, 30 } };
    std::vector<SphereSet::Measurement> measurements;
    std::vector<float> aligned;
    for (size_t i = 0; i < directions.size(); ++i)
    {
        measurements.push_back ({ directions[i], { (float) i, (float) i } });
        aligned.insert (aligned.end(), 2 * 4, (float) i);
    }
    return SphereSet (44100.0, 4, 1, measurements, aligned);
}

/** direction → weight, by the measurements' own directions. */
std::map<std::pair<float, float>, float> weightsOf (const SphereSet& sphere, ChannelDirection direction)
{
    const auto n = sphere.neighboursOf (direction);
    std::map<std::pair<float, float>, float> w;
    for (int j = 0; j < n.count; ++j)
    {
        const auto d = sphere.measurement (n.measurement[(size_t) j]).direction;
        // The responses travelled with their measurement when the set was sorted.
        EXPECT_EQ (sphere.aligned (n.measurement[(size_t) j], 1)[3], sphere.measurement (n.measurement[(size_t) j]).delays[1]);
        w[{ d.azimuthDegrees, d.elevationDegrees }] += n.weight[(size_t) j];
    }
    return w;
}

TEST (SphereSet, ADirectionIsMadeOfTheMeasurementsAroundIt)
{
    using W = std::map<std::pair<float, float>, float>;
    struct Case
    {
        ChannelDirection direction;
        W expected;
    };
    const Case cases[] = {
        { { 90, 0 }, W { { { 90.0f, 0.0f }, 1.0f } } },                                   // on a measurement
        { { 45, 0 }, W { { { 0.0f, 0.0f }, 0.5f }, { { 90.0f, 0.0f }, 0.5f } } },        // halfway on a ring
        { { 315, 0 }, W { { { 270.0f, 0.0f }, 0.5f }, { { 0.0f, 0.0f }, 0.5f } } },      // across 0
        { { -45, 0 }, W { { { 270.0f, 0.0f }, 0.5f }, { { 0.0f, 0.0f }, 0.5f } } },      // the same, unwrapped
        { { 0, 30 }, W { { { 300.0f, 30.0f }, 0.5f }, { { 60.0f, 30.0f }, 0.5f } } },    // across 0 on a ring not starting there
        { { 90, -20 }, W { { { 90.0f, 0.0f }, 1.0f } } },                                 // below the lowest ring: that ring
        { { 123, 90 }, W { { { 0.0f, 90.0f }, 1.0f } } },                                 // the pole, whatever the azimuth
        { { 90, 15 }, W { { { 90.0f, 0.0f }, 0.5f }, { { 60.0f, 30.0f }, 0.375f }, { { 180.0f, 30.0f }, 0.125f } } },
        { { 200, 60 }, W { { { 180.0f, 30.0f }, 0.5f * (1.0f - 20.0f / 120.0f) }, { { 300.0f, 30.0f }, 0.5f * 20.0f / 120.0f },
                           { { 0.0f, 90.0f }, 0.5f } } },
    };
    const auto sphere = smallSphere();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << c.direction.azimuthDegrees << ", " << c.direction.elevationDegrees);
        const auto got = weightsOf (sphere, c.direction);
        ASSERT_EQ (got.size(), c.expected.size());
        for (const auto& [where, weight] : c.expected)
        {
            ASSERT_EQ (got.count (where), 1u) << where.first << ", " << where.second;
            EXPECT_NEAR (got.at (where), weight, 1e-6f) << where.first << ", " << where.second;
        }
    }
}

TEST (SphereSet, RefusesResponsesThatDoNotFitItsMeasurements)
{
    std::vector<SphereSet::Measurement> one { { { 0, 0 }, { 1.0f, 1.0f } } };
    EXPECT_THROW (SphereSet (44100.0, 4, 1, one, std::vector<float> (7)), std::invalid_argument);
    EXPECT_THROW (SphereSet (44100.0, 4, 4, one, std::vector<float> (8)), std::invalid_argument) << "lead past the taps";
    auto notANumber = one;
    notANumber[0].delays[1] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_THROW (SphereSet (44100.0, 4, 1, notANumber, std::vector<float> (8)), std::invalid_argument);
}
} // namespace
