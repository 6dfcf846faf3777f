/*
 * Draws a text progress bar on standard error while frames are rendered and reports speed as a
 * multiple of real time. The constructor checks once whether standard error is a terminal; if not,
 * update draws nothing and finish only computes the speed. Redraws are at least kRedrawInterval
 * apart, and finish wipes the bar so later output starts on a clean line.
 */
#include "Progress.h"
#include "PlatformFiles.h"

#include <algorithm>
#include <cstdio>

namespace vendrasolith::cli
{
namespace
{
double nowSeconds() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }
constexpr int kBarWidth = 30;
constexpr double kRedrawInterval = 0.1;
} // namespace

Progress::Progress (juce::int64 totalFrames, double rate)
    : total (totalFrames), sampleRate (rate), shown (platform::stderrIsTerminal()), startSeconds (nowSeconds())
{
}

double Progress::speed (juce::int64 framesDone, double now) const
{
    const double elapsed = now - startSeconds;
    // Seconds of audio per second of wall time: 480000 frames at 48000 Hz done in 2 s give 5.0.
    // Before any time has passed it is 0.
    return elapsed > 0.0 ? (double) framesDone / sampleRate / elapsed : 0.0;
}

void Progress::update (juce::int64 framesDone)
{
    if (! shown)
        return;
    const double now = nowSeconds();
    if (now - lastDrawSeconds >= kRedrawInterval)
        draw (framesDone, now);
}

void Progress::draw (juce::int64 framesDone, double now)
{
    lastDrawSeconds = now;
    // With no known total the bar shows full. Otherwise a half-done render gives 15 of the 30
    // cells.
    const double fraction = total > 0 ? std::clamp ((double) framesDone / (double) total, 0.0, 1.0) : 1.0;
    const int filled = (int) (fraction * kBarWidth);
    char bar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; ++i)
        bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    std::fprintf (stderr, "\r[%s] %3d%%  %.1fx real time ", bar, (int) (fraction * 100.0), speed (framesDone, now));
    std::fflush (stderr);
}

double Progress::finish (juce::int64 framesDone)
{
    const double now = nowSeconds();
    if (shown)
    {
        std::fprintf (stderr, "\r%*s\r", kBarWidth + 30, "");
        std::fflush (stderr);
    }
    return speed (framesDone, now);
}
} // namespace vendrasolith::cli
