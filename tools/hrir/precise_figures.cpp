// precise_figures: the figures of precise mode against the ring, measured the same way for
// both: a mono source at Width 0 turned by Angle to each measured horizontal direction (5 deg
// steps, 44.1 kHz), its interaural time and level differences against the measurement's own
// (as processed for the renderer, and as measured in the SOFA file); the time differences
// between measurements (1 deg steps); the height channels per third octave; a 1 kHz tone
// carried once round the listener in 4 s.
//
//   precise_figures [input.sofa] [--table]
//
// --table also prints every direction's cues. Last, the time it takes to make the sphere's
// filters for other session rates (the rate option's work in precise mode, off the audio
// thread).

#include "ComplexFft.h"
#include "CueMeasures.h"
#include "HrirPipeline.h"
#include "RenderedCues.h"
#include "SofaReader.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace vendrasolith;
using namespace vendrasolith::hrtf;

// Used when no path argument is given.
constexpr const char* kDefaultInput = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";
// The rate of every analysis here; filters for other rates are only timed at the end.
constexpr double kRate = 44100.0;
constexpr double kPi = 3.14159265358979323846;

// The absolute errors of one mode against one reference over all directions, and how many
// directions fall on the wrong side.
struct Errors
{
    std::vector<double> itd, ild;
    int wrongSide = 0;

    // Heard comes first, wanted second. A wrong side counts only when the wanted time difference
    // exceeds 20 us in magnitude and the heard one has the opposite sign: wanted +150 and heard
    // -10 counts, wanted +15 and heard -10 does not.
    void add (double itdHeard, double itdWanted, double ildHeard, double ildWanted)
    {
        itd.push_back (std::fabs (itdHeard - itdWanted));
        ild.push_back (std::fabs (ildHeard - ildWanted));
        if (std::fabs (itdWanted) > 20.0 && itdHeard * itdWanted < 0.0)
            ++wrongSide;
    }
    // Takes a copy so sorting leaves the stored order alone; an even count averages the middle
    // two, so 1, 2, 4, 9 gives 3.
    static double median (std::vector<double> v)
    {
        std::sort (v.begin(), v.end());
        return v.size() % 2 == 1 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
    }
    // Needs at least one add, since both maxima dereference max_element.
    void print (const char* what) const
    {
        std::printf ("| %s | %.1f | %.1f | %.2f | %.2f | %d |\n", what, median (itd), *std::max_element (itd.begin(), itd.end()),
                     median (ild), *std::max_element (ild.begin(), ild.end()), wrongSide);
    }
};

// Finds the horizontal-plane measurement (elevation within 0.01 deg) whose azimuth matches modulo
// 360, so 355 and -5 match; the two ears' responses sit at 2m and 2m+1. Throws if the file has no
// such direction.
EarPair rawMeasurement (const SofaSet& sofa, double azimuth)
{
    for (size_t m = 0; m < sofa.positions.size(); ++m)
        if (std::fabs (sofa.positions[m].elevation) < 0.01 && std::fabs (std::remainder (sofa.positions[m].azimuth - azimuth, 360.0)) < 0.01)
            return { sofa.set.measurements[2 * m], sofa.set.measurements[2 * m + 1] };
    throw std::runtime_error ("no measurement at " + std::to_string (azimuth) + " degrees");
}

/** Energy outside 800-1250 Hz below the energy inside, in dB, worse ear. */
double sweptToneCleanliness (bool precise)
{
    // 4 s at 44.1 kHz; the render runs kLatency frames longer so the delayed output covers the
    // whole tone.
    constexpr int kBlock = 512, kLength = 4 * 44100;
    BinauralRenderer r;
    r.setPanGain (4.0f);
    r.setInputConfiguration (0);
    r.setPrecise (precise);
    r.setWidth (0.0f);
    const int total = kLength + BinauralRenderer::kLatency;
    std::vector<float> tone ((size_t) total), left ((size_t) total), right ((size_t) total);
    for (int k = 0; k < total; ++k)
        tone[(size_t) k] = 0.5f * (float) std::sin (2.0 * kPi * 1000.0 * k / kRate);
    for (int offset = 0; offset < total; offset += kBlock)
    {
        // Angle rises from 0 to 1 by 512/176400 per block, held within each block, and stays at 1
        // in the latency tail.
        r.setAngle (std::min (1.0f, (float) offset / (float) kLength));
        const float* in[] = { tone.data() + offset };
        float* outs[] = { left.data() + offset, right.data() + offset };
        r.render (in, outs, 1, std::min (kBlock, total - offset));
    }
    // The next power of two above 176400 frames is 262144, so the rest of the transform is zero.
    const size_t n = nextPowerOfTwo ((size_t) kLength);
    const ComplexFft fft (n);
    double worst = 1e9;
    for (const auto* ear : { &left, &right })
    {
        Spectrum x (n, 0.0);
        // A Hann window over the 4 s, started kLatency frames in so it lines up with the delayed
        // tone, keeps leakage from the cut edges out of the outside band.
        for (int k = 0; k < kLength; ++k)
            x[(size_t) k] = (0.5 - 0.5 * std::cos (2.0 * kPi * (k + 0.5) / kLength)) * (*ear)[(size_t) (k + BinauralRenderer::kLatency)];
        fft.transform (x, -1);
        double inside = 0.0, outside = 0.0;
        // Bins 1 to n/2 - 1 leave out DC and Nyquist; at n = 262144 each bin is about 0.168 Hz
        // wide.
        for (size_t k = 1; k < n / 2; ++k)
        {
            const double hz = (double) k * kRate / (double) n;
            (hz >= 800.0 && hz <= 1250.0 ? inside : outside) += std::norm (x[k]);
        }
        // The worse ear is the one with the smaller inside-to-outside ratio; a larger figure means
        // less energy away from the tone.
        worst = std::min (worst, 10.0 * std::log10 (inside / outside));
    }
    return worst;
}
} // namespace

// Any argument other than --table is taken as the SOFA path, and the last one wins.
int main (int argc, char** argv)
{
    std::string input = kDefaultInput;
    bool table = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--table") == 0)
            table = true;
        else
            input = argv[i];
    }

    try
    {
        const SofaSet sofa = readSofaFile (input);
        // The embedded sphere gives the processed reference; the SOFA file gives only the raw one.
        const auto& sphere = SphereSet::embedded();
        std::printf ("Sphere: %d directions, %d taps per ear (lead %d) at %g Hz\n\n", sphere.size(), sphere.taps(),
                     sphere.lead(), sphere.sampleRate());

        Errors ringProcessed, preciseProcessed, ringRaw, preciseRaw;
        if (table)
            std::printf ("| azimuth | ITD measured us | ITD ring | ITD precise | ILD measured dB | ILD ring | ILD precise |\n|---:|---:|---:|---:|---:|---:|---:|\n");
        // 72 azimuths, each rendered in both modes and measured against the sphere measurement
        // chosen at that azimuth and against the raw SOFA measurement.
        for (int azimuth = 0; azimuth < 360; azimuth += 5)
        {
            const auto processed = measuredResponses (sphere, measurementAt (sphere, (float) azimuth));
            const auto raw = rawMeasurement (sofa, azimuth);
            const auto ring = renderedImpulse (false, 0, 0, (float) azimuth, 0.0f);
            const auto precise = renderedImpulse (true, 0, 0, (float) azimuth, 0.0f);
            const double itdP = itdMicroseconds (processed, kRate), ildP = ildDb (processed, kRate);
            const double itdR = itdMicroseconds (raw, kRate), ildR = ildDb (raw, kRate);
            const double itdRing = itdMicroseconds (ring, kRate), ildRing = ildDb (ring, kRate);
            const double itdPrecise = itdMicroseconds (precise, kRate), ildPrecise = ildDb (precise, kRate);
            // Each mode is scored against both references.
            ringProcessed.add (itdRing, itdP, ildRing, ildP);
            preciseProcessed.add (itdPrecise, itdP, ildPrecise, ildP);
            ringRaw.add (itdRing, itdR, ildRing, ildR);
            preciseRaw.add (itdPrecise, itdR, ildPrecise, ildR);
            if (table)
                std::printf ("| %d | %+.1f | %+.1f | %+.1f | %+.2f | %+.2f | %+.2f |\n", azimuth, itdP, itdRing, itdPrecise, ildP,
                             ildRing, ildPrecise);
        }
        std::printf ("%sMono source at Width 0 turned by Angle to each measured horizontal direction (72, 5 deg apart),\n"
                     "errors against the measurement: interaural time difference (us) and level difference (dB),\n"
                     "median and largest, and directions heard on the wrong side (time difference):\n",
                     table ? "\n" : "");
        std::printf ("| mode, against | ITD median | ITD max | ILD median | ILD max | wrong side |\n|---|---:|---:|---:|---:|---:|\n");
        ringProcessed.print ("ring, the measurement as processed");
        preciseProcessed.print ("precise, the measurement as processed");
        ringRaw.print ("ring, the raw measurement");
        preciseRaw.print ("precise, the raw measurement");

        // Between measurements.
        int outside = 0;
        double furthest = 0.0;
        // For each neighbouring pair 5 deg apart, with 355 wrapping to 0, the precise time
        // difference at the four 1 deg steps between them should lie between theirs. beyond is how
        // far it falls outside: a = 100, b = 140, itd = 145 gives 5, while itd = 120 gives -20 and
        // is not counted.
        for (int from = 0; from < 360; from += 5)
        {
            const double a = itdMicroseconds (measuredResponses (sphere, measurementAt (sphere, (float) from)), kRate);
            const double b = itdMicroseconds (measuredResponses (sphere, measurementAt (sphere, (float) ((from + 5) % 360))), kRate);
            for (int step = 1; step < 5; ++step)
            {
                const double itd = itdMicroseconds (renderedImpulse (true, 0, 0, (float) (from + step), 0.0f), kRate);
                const double beyond = std::max (std::min (a, b) - itd, itd - std::max (a, b));
                if (beyond > 0.0)
                    ++outside;
                furthest = std::max (furthest, beyond);
            }
        }
        std::printf ("\nPrecise, 1 deg steps between measurements (288 directions): %d with the time difference outside\n"
                     "its neighbours' (furthest outside by %.2f us)\n", outside, std::max (0.0, furthest));

        // Heights.
        const auto centres = thirdOctaveCentres (200.0, 16000.0);
        double worstBand = 0.0;
        // Each height slot is rendered in precise mode and compared band by band with the sphere's
        // measurements around its direction, mixed by their weights.
        for (int height = 0; height < kNumHeightSlots; ++height)
        {
            const auto heard = renderedImpulse (true, 11, kNumBedSlots + height, 0.0f, 1.0f);
            const auto around = sphere.neighboursOf (kHeightDirections[(size_t) height]);
            for (int ear = 0; ear < kNumEars; ++ear)
            {
                std::vector<double> expected (centres.size(), 0.0);
                for (int j = 0; j < around.count; ++j)
                {
                    const auto levels = bandLevelsDb (measuredResponses (sphere, around.measurement[(size_t) j])[(size_t) ear], kRate, centres);
                    for (size_t b = 0; b < centres.size(); ++b)
                        expected[b] += around.weight[(size_t) j] * std::pow (10.0, levels[b] / 10.0);
                }
                const auto levels = bandLevelsDb (heard[(size_t) ear], kRate, centres);
                for (size_t b = 0; b < centres.size(); ++b)
                    worstBand = std::max (worstBand, std::fabs (levels[b] - 20.0 * std::log10 (0.5) - 10.0 * std::log10 (expected[b])));
            }
        }
        std::printf ("Height channels of 7.1.4, both ears, third octaves 200 Hz - 16 kHz: largest difference from the\n"
                     "measurements around them %.2f dB\n", worstBand);

        std::printf ("1 kHz tone carried once round in 4 s (Angle automated every 512 samples, Width 0): energy\n"
                     "outside 800-1250 Hz below the tone's, worse ear: ring %.1f dB, precise %.1f dB\n",
                     sweptToneCleanliness (false), sweptToneCleanliness (true));

        std::printf ("\nThe sphere's filters for a session rate (resampled responses, then their spectra):\n"
                     "| rate | taps | transform | time to make |\n|---:|---:|---:|---:|\n");
        // The timing covers both the resampling in sphereForRate and building the filters.
        for (const double rate : { 44100.0, 48000.0, 96000.0, 192000.0 })
        {
            const auto start = std::chrono::steady_clock::now();
            const SphereFilters filters (sphereForRate (sphere, rate), defaultFftBackend());
            const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
            std::printf ("| %g | %d | %d | %.0f ms |\n", rate, filters.sphere().taps(), filters.transformSize(), ms);
        }
    }
    catch (const std::exception& e)
    {
        // Any exception, from reading the file to a missing raw measurement, ends with status 1
        // after whatever figures were already printed.
        std::fprintf (stderr, "precise_figures: %s\n", e.what());
        return 1;
    }
    return 0;
}
