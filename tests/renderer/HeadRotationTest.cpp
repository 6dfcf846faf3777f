/*
 * Checks HeadRotation against what a listener would hear and against its own conversions. Sources
 * at a fixed azimuth and elevation are turned into head-relative directions, and Euler
 * orientations and tracker quaternions are converted and read back. It also checks that inverse()
 * followed by then() gives the movement since a reference. Quaternions of zero, non-finite or
 * extreme length are refused, and non-finite orientations become the identity.
 */
#include "HeadRotation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace vendrasolith
{
namespace
{
struct Heard
{
    float azimuth;
    float elevation;
};

// Collects headRelative's two out-parameters into one value, so each case can be compared field by
// field.
Heard heardFrom (const HeadRotation& rotation, float azimuth, float elevation)
{
    Heard heard {};
    rotation.headRelative (azimuth, elevation, heard.azimuth, heard.elevation);
    return heard;
}

// Gives the shortest way round the circle, so a result of -90 still matches an expected 270:
// |(-90) - 270| = 360, fmod gives 0, and min (0, 360) is 0. For 359.9 and 0, d is 359.9 and the
// distance is 0.1.
float angularDistance (float a, float b)
{
    const float d = std::fmod (std::abs (a - b), 360.0f);
    return std::min (d, 360.0f - d);
}

struct PhysicalCase
{
    const char* what;
    // Yaw, pitch and roll in degrees, in that order; as the cases show, positive yaw turns the
    // head right, positive pitch raises the nose and positive roll lowers the right ear.
    HeadOrientation head;
    float sourceAzimuth, sourceElevation;
    float heardAzimuth, heardElevation;
};

// What a listener notices when the head moves and the loudspeaker stays put.
const PhysicalCase physicalCases[] = {
    { "head turned right: the centre is heard on the left", { 90, 0, 0 }, 0, 0, 270, 0 },
    { "head turned left: the centre is heard on the right", { -90, 0, 0 }, 0, 0, 90, 0 },
    { "head turned right by 30: the right front speaker is ahead", { 30, 0, 0 }, 30, 0, 0, 0 },
    { "nose up: a speaker ahead sounds from below", { 0, 30, 0 }, 0, 0, 0, -30 },
    { "nose down: a speaker ahead sounds from above", { 0, -30, 0 }, 0, 0, 0, 30 },
    { "right ear down: the right speaker sounds from above", { 0, 0, 30 }, 90, 0, 90, 30 },
    { "right ear down: the left speaker sounds from below", { 0, 0, 30 }, 270, 0, 270, -30 },
    { "looking up 45: a front height speaker is ahead", { 0, 45, 0 }, 0, 45, 0, 0 },
    { "turned right 45: the top front right speaker is ahead and up", { 45, 0, 0 }, 45, 45, 0, 45 },
};

TEST (HeadRotation, SourcesHeardWhereAListenerWouldHearThem)
{
    for (const auto& c : physicalCases)
    {
        const auto heard = heardFrom (HeadRotation::fromOrientation (c.head), c.sourceAzimuth, c.sourceElevation);
        EXPECT_LT (angularDistance (heard.azimuth, c.heardAzimuth), 1.0e-3f) << c.what;
        EXPECT_NEAR (heard.elevation, c.heardElevation, 1.0e-3f) << c.what;
    }
}

TEST (HeadRotation, OrientationSurvivesTheRoundTrip)
{
    // Yaw and roll stay within -170 and below 180, and pitch within ±80, so each expected angle
    // can come back unwrapped and stays away from pitch ±90, where yaw and roll can't be told
    // apart.
    for (float yaw = -170.0f; yaw < 180.0f; yaw += 37.0f)
        for (float pitch = -80.0f; pitch <= 80.0f; pitch += 23.0f)
            for (float roll = -170.0f; roll < 180.0f; roll += 41.0f)
            {
                const auto back = HeadRotation::fromOrientation ({ yaw, pitch, roll }).toOrientation();
                EXPECT_NEAR (back.yawDegrees, yaw, 1.0e-3f);
                EXPECT_NEAR (back.pitchDegrees, pitch, 1.0e-3f);
                EXPECT_NEAR (back.rollDegrees, roll, 1.0e-3f);
            }
}

TEST (HeadRotation, QuaternionsInTheTrackersRightHandedFrame)
{
    // sqrt(0.5) is both cos and sin of 45 degrees, so (half, 0, 0, half) is a 90-degree turn about
    // z; the y and x cases turn by 0.5 radian, twice the half-angle 0.25, which is 28.6478898
    // degrees.
    const double half = std::sqrt (0.5);
    struct Case
    {
        const char* what;
        double w, x, y, z;
        HeadOrientation same;
    };
    // x ahead, y left, z up: a positive turn about z turns the head left, about y lowers the
    // nose, about x lowers the right ear.
    const Case cases[] = {
        { "identity", 1, 0, 0, 0, { 0, 0, 0 } },
        { "about z", half, 0, 0, half, { -90, 0, 0 } },
        { "about y", std::cos (0.25), 0, std::sin (0.25), 0, { 0, -28.6478898f, 0 } },
        { "about x", std::cos (0.25), std::sin (0.25), 0, 0, { 0, 0, 28.6478898f } },
        { "not unit length", 2 * half, 0, 0, 2 * half, { -90, 0, 0 } },
    };

    for (const auto& c : cases)
    {
        // The last case has length 2 yet must read as the same turn as its unit twin, so the
        // length is divided out before use.
        const auto rotation = HeadRotation::fromQuaternion (c.w, c.x, c.y, c.z);
        ASSERT_TRUE (rotation.has_value()) << c.what;
        const auto orientation = rotation->toOrientation();
        EXPECT_NEAR (orientation.yawDegrees, c.same.yawDegrees, 1.0e-3f) << c.what;
        EXPECT_NEAR (orientation.pitchDegrees, c.same.pitchDegrees, 1.0e-3f) << c.what;
        EXPECT_NEAR (orientation.rollDegrees, c.same.rollDegrees, 1.0e-3f) << c.what;
    }
}

TEST (HeadRotation, RefusesQuaternionsThatAreNoRotation)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Lengths 1 and 2 are accepted above, but zero, NaN, infinity, 1e30 and 1e-5 each give an
    // empty result.
    EXPECT_FALSE (HeadRotation::fromQuaternion (0, 0, 0, 0));
    EXPECT_FALSE (HeadRotation::fromQuaternion (nan, 0, 0, 0));
    EXPECT_FALSE (HeadRotation::fromQuaternion (1, inf, 0, 0));
    EXPECT_FALSE (HeadRotation::fromQuaternion (1.0e30, 0, 0, 0));
    EXPECT_FALSE (HeadRotation::fromQuaternion (1.0e-5, 0, 0, 0));
}

TEST (HeadRotation, ReferenceInverseThenPoseIsTheMovementSinceTheReference)
{
    const auto reference = HeadRotation::fromOrientation ({ 40, 10, -5 });
    EXPECT_TRUE (reference.inverse().then (reference).isIdentity());

    // A pure yaw on top of a yawed reference leaves just the difference.
    const auto relative = HeadRotation::fromOrientation ({ 30, 0, 0 }).inverse().then (HeadRotation::fromOrientation ({ 100, 0, 0 }));
    // Pure yaws commute, so the movement is just 100 - 30 = 70 degrees.
    EXPECT_NEAR (relative.toOrientation().yawDegrees, 70.0f, 1.0e-3f);
}

TEST (HeadRotation, NonFiniteOrientationIsNoRotation)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE (HeadRotation::fromOrientation ({ nan, 0, 0 }).isIdentity());
    EXPECT_TRUE (HeadRotation::fromOrientation ({ 0, std::numeric_limits<float>::infinity(), 0 }).isIdentity());
}
} // namespace
} // namespace vendrasolith
