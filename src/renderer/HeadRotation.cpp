#include "HeadRotation.h"

#include <cmath>

namespace vendrasolith
{
namespace
{
constexpr double kPi = 3.14159265358979323846;
constexpr double kRadians = kPi / 180.0;

double wrapDegrees (double degrees) noexcept
{
    const double wrapped = std::fmod (degrees, 360.0);
    return wrapped < 0.0 ? wrapped + 360.0 : wrapped;
}
} // namespace

bool HeadOrientation::isFinite() const noexcept
{
    return std::isfinite (yawDegrees) && std::isfinite (pitchDegrees) && std::isfinite (rollDegrees);
}

HeadRotation::HeadRotation() noexcept
    : matrix { { { 1.0, 0.0, 0.0 }, { 0.0, 1.0, 0.0 }, { 0.0, 0.0, 1.0 } } }
{
}

HeadRotation HeadRotation::fromOrientation (const HeadOrientation& orientation) noexcept
{
    if (! orientation.isFinite())
        return {};

    const double cy = std::cos (orientation.yawDegrees * kRadians), sy = std::sin (orientation.yawDegrees * kRadians);
    const double cp = std::cos (orientation.pitchDegrees * kRadians), sp = std::sin (orientation.pitchDegrees * kRadians);
    const double cr = std::cos (orientation.rollDegrees * kRadians), sr = std::sin (orientation.rollDegrees * kRadians);

    // Rz(yaw) · Ry(pitch) · Rx(roll), each turning the first axis named towards the second:
    // yaw x→y (ahead to right), pitch x→z (nose up), roll y→−z (right ear down).
    return HeadRotation (Matrix { { { cy * cp, cy * sp * sr - sy * cr, -cy * sp * cr - sy * sr },
                                    { sy * cp, sy * sp * sr + cy * cr, cy * sr - sy * sp * cr },
                                    { sp, -cp * sr, cp * cr } } });
}

std::optional<HeadRotation> HeadRotation::fromQuaternion (double w, double x, double y, double z) noexcept
{
    const double norm = std::sqrt (w * w + x * x + y * y + z * z);
    if (! std::isfinite (norm) || norm < 0.01 || norm > 100.0)
        return std::nullopt;

    w /= norm, x /= norm, y /= norm, z /= norm;
    const Matrix rightHanded { { { 1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y) },
                                 { 2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x) },
                                 { 2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y) } } };

    // The quaternion's frame has y to the left; ours has it to the right. Mirroring y on
    // both sides keeps the physical rotation.
    Matrix ours = rightHanded;
    for (size_t row = 0; row < 3; ++row)
        for (size_t column = 0; column < 3; ++column)
            if ((row == 1) != (column == 1))
                ours[row][column] = -ours[row][column];
    return HeadRotation (ours);
}

HeadOrientation HeadRotation::toOrientation() const noexcept
{
    const double sp = std::fmax (-1.0, std::fmin (1.0, matrix[2][0]));
    const double pitch = std::asin (sp);
    double yaw, roll;

    if (std::abs (sp) < 1.0 - 1.0e-12)
    {
        yaw = std::atan2 (matrix[1][0], matrix[0][0]);
        roll = std::atan2 (-matrix[2][1], matrix[2][2]);
    }
    else
    {
        // Looking straight up or down, yaw and roll turn about the same axis: all of it is yaw.
        roll = 0.0;
        yaw = std::atan2 (-matrix[0][1], matrix[1][1]);
    }

    return { (float) (yaw / kRadians), (float) (pitch / kRadians), (float) (roll / kRadians) };
}

HeadRotation HeadRotation::then (const HeadRotation& next) const noexcept
{
    Matrix product {};
    for (size_t row = 0; row < 3; ++row)
        for (size_t column = 0; column < 3; ++column)
            for (size_t k = 0; k < 3; ++k)
                product[row][column] += matrix[row][k] * next.matrix[k][column];
    return HeadRotation (product);
}

HeadRotation HeadRotation::inverse() const noexcept
{
    Matrix transposed {};
    for (size_t row = 0; row < 3; ++row)
        for (size_t column = 0; column < 3; ++column)
            transposed[row][column] = matrix[column][row];
    return HeadRotation (transposed);
}

void HeadRotation::headRelative (float roomAzimuthDegrees, float roomElevationDegrees,
                                 float& headAzimuthDegrees, float& headElevationDegrees) const noexcept
{
    const double az = roomAzimuthDegrees * kRadians, el = roomElevationDegrees * kRadians;
    const double room[3] = { std::cos (el) * std::cos (az), std::cos (el) * std::sin (az), std::sin (el) };

    // The head's axes are the matrix's columns: a room vector seen from the head is Rᵀ·v.
    double head[3] {};
    for (size_t axis = 0; axis < 3; ++axis)
        head[axis] = matrix[0][axis] * room[0] + matrix[1][axis] * room[1] + matrix[2][axis] * room[2];

    const double horizontal = std::sqrt (head[0] * head[0] + head[1] * head[1]);
    headElevationDegrees = (float) (std::atan2 (head[2], horizontal) / kRadians);
    // Straight up or down the azimuth is arbitrary: keep the room's, so it does not jump.
    headAzimuthDegrees = horizontal < 1.0e-9 ? (float) wrapDegrees (roomAzimuthDegrees)
                                             : (float) wrapDegrees (std::atan2 (head[1], head[0]) / kRadians);
}

bool HeadRotation::isIdentity() const noexcept
{
    for (size_t row = 0; row < 3; ++row)
        for (size_t column = 0; column < 3; ++column)
            if (std::abs (matrix[row][column] - (row == column ? 1.0 : 0.0)) > 1.0e-12)
                return false;
    return true;
}
} // namespace vendrasolith
