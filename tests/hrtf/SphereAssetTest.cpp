// The measured sphere precise mode listens through: made by the ring table's own pipeline,
// so at the ring's directions it is the shipped table; a grid whole from below the ear to
// the pole; and the same sphere for other session rates keeps its cues.
#include "BinauralRenderer.h"
#include "CueMeasures.h"
#include "HrirPipeline.h"
#include "MeasuredSet.h"
#include "RenderedCues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <vector>

using namespace vendrasolith;
using namespace vendrasolith::hrtf;

namespace
{
constexpr double kRate = 44100.0;

std::vector<double> tableResponse (const HrirSet& table, int ear, int feed)
{
    std::vector<double> r (table.response (ear, feed), table.response (ear, feed) + HrirSet::kTaps);
    r.resize ((size_t) kHeard, 0.0);
    return r;
}

TEST (SphereAsset, AtTheRingsDirectionsItIsTheShippedTable)
{
    // To within what the sphere leaves out: each of its responses and its delay must fit one
    // transform, so it keeps 214 taps after the alignment point, where the table keeps 256
    // from its start; the near ears lose their last taps (a little of the bass repair's tail).
    const auto& sphere = SphereSet::embedded();
    const HrirSet table;
    const auto centres = thirdOctaveCentres (200.0, 16000.0);
    for (int feed = 0; feed < kNumFeeds; ++feed)
    {
        SCOPED_TRACE (feedLabel (feed));
        const int m = measurementAt (sphere, (float) feedDirection (feed));
        ASSERT_GE (m, 0);
        const auto fromSphere = measuredResponses (sphere, m);
        const EarPair fromTable { tableResponse (table, 0, feed), tableResponse (table, 1, feed) };

        EXPECT_NEAR (itdMicroseconds (fromSphere, kRate), itdMicroseconds (fromTable, kRate), 6.0);
        EXPECT_NEAR (ildDb (fromSphere, kRate), ildDb (fromTable, kRate), 0.1);
        for (int ear = 0; ear < kNumEars; ++ear)
        {
            const auto a = bandLevelsDb (fromSphere[(size_t) ear], kRate, centres);
            const auto b = bandLevelsDb (fromTable[(size_t) ear], kRate, centres);
            for (size_t i = 0; i < centres.size(); ++i)
                EXPECT_NEAR (a[i], b[i], 1.0) << "ear " << ear << ", " << centres[i] << " Hz";
        }
    }
}

TEST (SphereAsset, CoversTheSphereFromFortyDegreesBelowToThePole)
{
    const auto& sphere = SphereSet::embedded();
    EXPECT_EQ (sphere.size(), 710);
    EXPECT_EQ (sphere.sampleRate(), kRate);
    std::map<float, int> rings;
    for (int m = 0; m < sphere.size(); ++m)
        ++rings[sphere.measurement (m).direction.elevationDegrees];
    EXPECT_EQ (rings.begin()->first, -40.0f);
    EXPECT_EQ (rings.rbegin()->first, 90.0f);
    EXPECT_EQ (rings.rbegin()->second, 1) << "one measurement at the pole";
    EXPECT_EQ (rings[0.0f], 72) << "every 5 degrees in the horizontal plane";

    // Every response with its delay fits one 1024-point transform of a hop, and the near
    // ear is the earlier one wherever the source is clearly to one side.
    EXPECT_LE (sphere.longestSpan(), 257);
    for (int m = 0; m < sphere.size(); ++m)
    {
        const auto& p = sphere.measurement (m);
        if (std::fabs (p.direction.elevationDegrees) > 50.0f)
            continue;
        const float side = std::sin (p.direction.azimuthDegrees * 3.14159265f / 180.0f); // + right
        if (std::fabs (side) > 0.5f)
            EXPECT_EQ (p.delays[1] < p.delays[0], side > 0.0f) << p.direction.azimuthDegrees << ", " << p.direction.elevationDegrees;
    }
}

TEST (SphereAsset, ForAnotherSessionRateKeepsItsCues)
{
    const auto& sphere = SphereSet::embedded();
    const auto same = sphereForRate (sphere, kRate);
    EXPECT_EQ (same.taps(), sphere.taps());
    EXPECT_TRUE (std::equal (same.aligned (5, 1), same.aligned (5, 1) + same.taps(), sphere.aligned (5, 1)));

    for (const double rate : { 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        const auto resampled = sphereForRate (sphere, rate);
        EXPECT_EQ (resampled.size(), sphere.size());
        EXPECT_LE (kConvolutionHop + resampled.longestSpan() - 1, RealFft::kLargestSize);
        for (const float azimuth : { 30.0f, 90.0f, 135.0f })
        {
            const int m = measurementAt (sphere, azimuth);
            const double itd = itdMicroseconds (measuredResponses (sphere, m), kRate);
            const double ild = ildDb (measuredResponses (sphere, m), kRate);
            EXPECT_NEAR (itdMicroseconds (measuredResponses (resampled, measurementAt (resampled, azimuth)), rate), itd, 0.02 * std::fabs (itd)) << azimuth;
            EXPECT_NEAR (ildDb (measuredResponses (resampled, measurementAt (resampled, azimuth)), rate), ild, 0.3) << azimuth;
        }
    }
    EXPECT_THROW (sphereForRate (sphere, 0.0), HrtfError);
}

TEST (SphereAsset, RenderedAtAnotherRateTheSideLoudspeakerKeepsItsTimeDifference)
{
    // What the rate option hands the renderer: a 96 kHz session hears the same cue.
    const double itd44 = itdMicroseconds (renderedImpulse (true, 5, 7, 0.0f, 1.0f), kRate);

    auto r = std::make_unique<BinauralRenderer>();
    ASSERT_TRUE (r->queueSphere (sphereFiltersForRate (96000.0, r->fftBackend())));
    EXPECT_EQ (sphereFiltersForRate (kRate, r->fftBackend()), SphereFilters::embedded (r->fftBackend())) << "nothing made at 44.1 kHz";
    r->setPanGain (4.0f);
    r->setInputConfiguration (5);
    r->setPrecise (true);
    constexpr int total = 4096 + 2048;
    std::vector<std::vector<float>> in (8, std::vector<float> (total, 0.0f));
    in[7][2048] = 1.0f; // after the first hop has taken the new sphere up
    std::vector<float> left (total), right (total);
    for (int offset = 0; offset < total; offset += 256)
    {
        std::array<const float*, 8> at {};
        for (size_t c = 0; c < 8; ++c)
            at[c] = in[c].data() + offset;
        float* outs[] = { left.data() + offset, right.data() + offset };
        r->render (at.data(), outs, 8, 256);
    }
    EXPECT_EQ (r->sphereConvolver().sphere().sampleRate(), 96000.0);
    const EarPair heard { std::vector<double> (left.begin() + 2048 + 768, left.end()), std::vector<double> (right.begin() + 2048 + 768, right.end()) };
    EXPECT_NEAR (itdMicroseconds (heard, 96000.0), itd44, 0.03 * std::fabs (itd44));
}
} // namespace
