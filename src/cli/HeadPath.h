#pragma once

#include "HeadRotation.h"

#include <string>
#include <vector>

namespace vendrasolith::cli
{
/** A recorded head movement: rows of time (seconds), yaw, pitch and roll (degrees), read
    from a CSV file, and the orientation at any moment between them. */
class HeadPath
{
public:
    struct Row
    {
        double seconds;
        HeadOrientation orientation;
    };

    /** Reads "time,yaw,pitch,roll" rows; a first line that is not numbers is a header, and
        empty lines and lines starting with '#' are skipped. Times must not go back, angles
        stay within ±720°. Throws RenderError naming the file and line of a mistake. */
    static HeadPath fromCsvFile (const std::string& path);
    static HeadPath fromCsvText (const std::string& text, const std::string& name);

    /** Straight lines between rows (each angle the short way round); before the first row
        the first, after the last the last. */
    HeadOrientation at (double seconds) const noexcept;

    const std::vector<Row>& rows() const noexcept { return path; }

private:
    std::vector<Row> path;
};
} // namespace vendrasolith::cli
