// Precise mode heard as a listener hears it: a source at each measured direction carries
// that measurement's interaural cues, one between measurements moves smoothly between
// theirs, height channels sound like the measurements around them, and a tone carried
// round the listener stays a clean tone.
#include "BinauralRenderer.h"
#include "ComplexFft.h"
#include "CueMeasures.h"
#include "RenderedCues.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

using namespace vendrasolith;
using namespace vendrasolith::hrtf;

namespace
{
// Both the measurements and the rendered responses are analysed at this rate.
constexpr double kRate = 44100.0;
// These are the input configuration numbers as renderedImpulse and setInputConfiguration take
// them.
constexpr int kMono = 0;
constexpr int kSevenOneFour = 11;

// Renders the ear pair precise mode gives a single mono input at this azimuth.
EarPair preciseAt (float azimuth) { return renderedImpulse (true, kMono, 0, azimuth, 0.0f); }

TEST (PreciseMode, EveryMeasuredHorizontalDirectionKeepsItsCues)
{
    const auto& sphere = SphereSet::embedded();
    // The 5-degree steps must each land on a measurement, which the ASSERT below requires.
    for (int azimuth = 0; azimuth < 360; azimuth += 5)
    {
        const int m = measurementAt (sphere, (float) azimuth);
        ASSERT_GE (m, 0) << azimuth;
        const auto measured = measuredResponses (sphere, m);
        const auto heard = preciseAt ((float) azimuth);
        // The heard cues may differ from the measured ones by at most 15 microseconds of time
        // difference and 1 dB of level difference.
        EXPECT_NEAR (itdMicroseconds (heard, kRate), itdMicroseconds (measured, kRate), 15.0) << azimuth << " degrees";
        EXPECT_NEAR (ildDb (heard, kRate), ildDb (measured, kRate), 1.0) << azimuth << " degrees";
    }
}

TEST (PreciseMode, TimeDifferenceBetweenMeasurementsLiesBetweenTheirs)
{
    const auto& sphere = SphereSet::embedded();
    for (int from = 0; from < 360; from += 5)
    {
        // The neighbouring measurement wraps round, so for from = 355 the pair is 355 and 0.
        const double a = itdMicroseconds (measuredResponses (sphere, measurementAt (sphere, (float) from)), kRate);
        const double b = itdMicroseconds (measuredResponses (sphere, measurementAt (sphere, (float) ((from + 5) % 360))), kRate);
        // Steps 1 to 4 are the four whole degrees strictly between the two measurements.
        for (int step = 1; step < 5; ++step)
        {
            const double itd = itdMicroseconds (preciseAt ((float) (from + step)), kRate);
            // A 1-microsecond margin on each side allows for rounding in the measure.
            EXPECT_GE (itd, std::min (a, b) - 1.0) << from + step << " degrees";
            EXPECT_LE (itd, std::max (a, b) + 1.0) << from + step << " degrees";
        }
    }
}

TEST (PreciseMode, HeightChannelsSoundLikeTheMeasurementsAroundThem)
{
    // Band by band, the measurements around the loudspeaker weighed by their share.
    const auto& sphere = SphereSet::embedded();
    const auto centres = thirdOctaveCentres (200.0, 16000.0);
    // This is about -6.02 dB, taken from the heard levels before they are compared.
    const double gainDb = 20.0 * std::log10 (0.5); // the path gain of a slot

    for (int height = 0; height < kNumHeightSlots; ++height)
    {
        const auto direction = kHeightDirections[(size_t) height];
        const int channel = kNumBedSlots + height; // 7.1.4 reads its heights last, in slot order
        const auto heard = renderedImpulse (true, kSevenOneFour, channel, 0.0f, 1.0f);
        const auto around = sphere.neighboursOf (direction);
        // With fewer than two neighbours there would be no mix to compare against.
        ASSERT_GE (around.count, 2);

        for (int ear = 0; ear < kNumEars; ++ear)
        {
            std::vector<double> expected (centres.size(), 0.0);
            // Levels are mixed as power, not as dB. For example, two neighbours at -10 and -20 dB
            // with weights of 0.5 each give 0.055, which is -12.6 dB.
            for (int j = 0; j < around.count; ++j)
            {
                const auto levels = bandLevelsDb (measuredResponses (sphere, around.measurement[(size_t) j])[(size_t) ear], kRate, centres);
                for (size_t b = 0; b < centres.size(); ++b)
                    expected[b] += around.weight[(size_t) j] * std::pow (10.0, levels[b] / 10.0);
            }
            const auto levels = bandLevelsDb (heard[(size_t) ear], kRate, centres);
            for (size_t b = 0; b < centres.size(); ++b)
                EXPECT_NEAR (levels[b] - gainDb, 10.0 * std::log10 (expected[b]), 1.0)
                    << "height " << height << " ear " << ear << ", " << centres[b] << " Hz";
        }
    }
}

TEST (PreciseMode, ToneCarriedRoundTheListenerStaysATone)
{
    // 1 kHz, Angle automated once round in 4 s at Width 0, a new Angle every 512-sample block.
    constexpr int kBlock = 512;
    // Four seconds at 44.1 kHz is 176400 samples.
    constexpr int kLength = 4 * 44100;
    auto renderer = std::make_unique<BinauralRenderer>();
    renderer->setPanGain (4.0f);
    renderer->setInputConfiguration (kMono);
    renderer->setPrecise (true);
    renderer->setWidth (0.0f);

    // kLatency extra samples are rendered so that every analysed sample, taken kLatency later,
    // exists.
    const int total = kLength + BinauralRenderer::kLatency;
    std::vector<float> tone ((size_t) total), left ((size_t) total), right ((size_t) total);
    for (int k = 0; k < total; ++k)
        tone[(size_t) k] = 0.5f * (float) std::sin (2.0 * 3.14159265358979323846 * 1000.0 * k / kRate);
    for (int offset = 0; offset < total; offset += kBlock)
    {
        // Angle ramps from 0 to 1 over kLength and holds at 1 for the tail.
        renderer->setAngle (std::min (1.0f, (float) offset / (float) kLength));
        const float* in[] = { tone.data() + offset };
        float* outs[] = { left.data() + offset, right.data() + offset };
        // The last block may be shorter than kBlock.
        renderer->render (in, outs, 1, std::min (kBlock, total - offset));
    }

    // The buffer is zero-padded to 262144 points, the next power of two above 176400.
    const size_t n = nextPowerOfTwo ((size_t) kLength);
    const ComplexFft fft (n);
    for (const auto* ear : { &left, &right })
    {
        Spectrum x (n, 0.0);
        for (int k = 0; k < kLength; ++k)
        {
            // The Hann window, centred on half samples, keeps the window's own leakage from
            // counting as energy outside the tone's band.
            const double hann = 0.5 - 0.5 * std::cos (2.0 * 3.14159265358979323846 * (k + 0.5) / kLength);
            x[(size_t) k] = hann * (*ear)[(size_t) (k + BinauralRenderer::kLatency)];
        }
        fft.transform (x, -1);
        double inside = 0.0, outside = 0.0;
        // Bin 0 (DC) is left out and only bins below Nyquist are summed.
        for (size_t k = 1; k < n / 2; ++k)
        {
            // Bins are about 0.168 Hz apart (44100 / 262144), and the band around the 1 kHz tone
            // runs from 800 to 1250 Hz.
            const double hz = (double) k * kRate / (double) n;
            (hz >= 800.0 && hz <= 1250.0 ? inside : outside) += std::norm (x[k]);
        }
        // The band around the tone must hold over 50 dB more energy than the rest of the spectrum.
        EXPECT_GT (10.0 * std::log10 (inside / outside), 50.0) << (ear == &left ? "left" : "right") << " ear";
    }
}
} // namespace
