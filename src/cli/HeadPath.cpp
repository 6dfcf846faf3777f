/*
 * Reads a recorded head movement from CSV into rows ordered by time, and gives the orientation at
 * any moment by interpolating between the two rows around it. fromCsvFile only reads the file into
 * a string; fromCsvText does all the parsing and validation, so text from anywhere goes through
 * the same checks. at relies on the times never decreasing, which fromCsvText enforces, so it can
 * find the surrounding rows with a binary search.
 */
#include "HeadPath.h"

#include "CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace vendrasolith::cli
{
namespace
{
std::string trimmed (const std::string& text)
{
    // The carriage return is trimmed too, so files with CRLF line ends parse the same as LF files.
    const auto first = text.find_first_not_of (" \t\r");
    if (first == std::string::npos)
        return {};
    return text.substr (first, text.find_last_not_of (" \t\r") - first + 1);
}

bool readNumber (const std::string& field, double& value)
{
    const auto text = trimmed (field);
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    value = std::strtod (text.c_str(), &end);
    // The whole trimmed field must be consumed and the result must be finite; an empty field
    // counts as not a number.
    return end == text.c_str() + text.size() && errno != ERANGE && std::isfinite (value);
}

/** An angle moved by whole turns to within half a turn of the one before. */
float nearestTurn (float angle, float previous)
{
    // With angle 350 and previous 10, the ratio 340/360 rounds to 1, so 350 becomes -10. Blending
    // from 10 then passes through 0 rather than through 180.
    return angle - 360.0f * std::round ((angle - previous) / 360.0f);
}
} // namespace

HeadPath HeadPath::fromCsvFile (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    if (! in)
        throw RenderError ("head track '" + path + "' cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    return fromCsvText (text.str(), path);
}

HeadPath HeadPath::fromCsvText (const std::string& text, const std::string& name)
{
    HeadPath result;
    std::istringstream lines (text);
    std::string line;
    int lineNumber = 0;
    bool firstContentLine = true;

    while (std::getline (lines, line))
    {
        ++lineNumber;
        const auto content = trimmed (line);
        if (content.empty() || content[0] == '#')
            continue;

        std::vector<std::string> fields;
        std::stringstream split (content);
        // Splitting at commas makes an empty middle field ("0,,2,3") an empty string that fails as
        // a number. A single trailing comma adds no field.
        for (std::string field; std::getline (split, field, ',');)
            fields.push_back (field);

        double values[4] {};
        bool numbers = true;
        for (size_t f = 0; f < fields.size(); ++f)
        {
            double value = 0.0;
            // Once one field fails, readNumber is skipped for the rest of the line. The extra
            // fields are still counted for the check that there are four.
            numbers = numbers && readNumber (fields[f], value);
            if (f < 4)
                values[f] = value;
        }

        const auto where = "head track '" + name + "' line " + std::to_string (lineNumber) + ": ";
        // Only the first line with content may be a header. Blank and '#' lines before it do not
        // use up that allowance, and a first line that is all numbers is read as data.
        if (! numbers && firstContentLine)
        {
            firstContentLine = false;
            continue; // a header
        }
        if (! numbers || fields.size() != 4)
            throw RenderError (where + "expected time,yaw,pitch,roll as four numbers");
        firstContentLine = false;

        // Equal consecutive times are allowed; only a decrease is rejected.
        if (values[0] < 0.0 || (! result.path.empty() && values[0] < result.path.back().seconds))
            throw RenderError (where + "times must start at 0 or later and never go back");
        for (int f = 1; f < 4; ++f)
            if (std::abs (values[f]) > 720.0)
                throw RenderError (where + "angles must lie within -720 and 720 degrees");

        result.path.push_back ({ values[0], { (float) values[1], (float) values[2], (float) values[3] } });
    }

    if (result.path.empty())
        throw RenderError ("head track '" + name + "' holds no rows of time,yaw,pitch,roll");
    return result;
}

HeadOrientation HeadPath::at (double seconds) const noexcept
{
    if (path.empty())
        return {};
    if (seconds <= path.front().seconds)
        return path.front().orientation;
    if (seconds >= path.back().seconds)
        return path.back().orientation;

    // seconds lies strictly between the first and last times here, so the first row later than it
    // is neither the first row nor past the end, and the row before it is at or before seconds.
    // With rows at 1 s and 3 s, 2 s gives t = 0.5.
    const auto next = std::upper_bound (path.begin(), path.end(), seconds,
                                        [] (double t, const Row& row) { return t < row.seconds; });
    const auto& b = *next;
    const auto& a = *(next - 1);
    const double span = b.seconds - a.seconds;
    const float t = span > 0.0 ? (float) ((seconds - a.seconds) / span) : 1.0f;
    // Each target angle is moved by whole turns towards the start angle, so the result can leave
    // ±180: yaw 170 to -170 gives 180 at the halfway point.
    const auto blend = [t] (float from, float to) { return from + t * (nearestTurn (to, from) - from); };
    return { blend (a.orientation.yawDegrees, b.orientation.yawDegrees),
             blend (a.orientation.pitchDegrees, b.orientation.pitchDegrees),
             blend (a.orientation.rollDegrees, b.orientation.rollDegrees) };
}
} // namespace vendrasolith::cli
