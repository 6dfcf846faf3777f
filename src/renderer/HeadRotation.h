#pragma once

#include <array>
#include <optional>

namespace vendrasolith
{
/** The listener's head orientation in degrees, in the plug-in's own conventions:
    yaw positive when the head turns right (clockwise seen from above, as Angle),
    pitch positive nose up, roll positive right ear down. */
struct HeadOrientation
{
    float yawDegrees = 0.0f;
    float pitchDegrees = 0.0f;
    float rollDegrees = 0.0f;

    bool isFinite() const noexcept;
};

/** A rotation of the head, and what it does to the directions of sources that stay put
    in the room. Frame: x ahead, y right, z up; a direction (azimuth clockwise from
    ahead, elevation up) is (cos el cos az, cos el sin az, sin el). */
class HeadRotation
{
public:
    /** No rotation. */
    HeadRotation() noexcept;

    /** Turns by yaw about z, then tilts by pitch about the head's y and rolls by roll
        about its x (yaw, pitch, roll as trackers and aircraft name them). */
    static HeadRotation fromOrientation (const HeadOrientation& orientation) noexcept;

    /** A unit quaternion w, x, y, z in the right-handed frame trackers use: x ahead, y left,
        z up (so a positive turn about z turns the head left). Any length between 0.01 and
        100 is normalised; one that is not finite or outside that range is refused. */
    static std::optional<HeadRotation> fromQuaternion (double w, double x, double y, double z) noexcept;

    /** The same rotation as yaw, pitch and roll (pitch within ±90°). */
    HeadOrientation toOrientation() const noexcept;

    /** This rotation followed by another, both seen from the head: the pose relative to a
        reference is reference.inverse().then (pose). */
    HeadRotation then (const HeadRotation& next) const noexcept;
    HeadRotation inverse() const noexcept;

    /** Where a source at the given room direction is heard relative to the turned head,
        in degrees: azimuth 0…360, elevation −90…90. */
    void headRelative (float roomAzimuthDegrees, float roomElevationDegrees,
                       float& headAzimuthDegrees, float& headElevationDegrees) const noexcept;

    bool isIdentity() const noexcept;
    bool operator== (const HeadRotation& other) const noexcept { return matrix == other.matrix; }
    bool operator!= (const HeadRotation& other) const noexcept { return ! (*this == other); }

private:
    using Matrix = std::array<std::array<double, 3>, 3>;
    explicit HeadRotation (const Matrix& m) noexcept : matrix (m) {}

    Matrix matrix;
};
} // namespace vendrasolith
