// make_sphere: builds the measured sphere precise mode listens through, from the MIT KEMAR
// "normal pinna" SOFA file, with the same processing as the ring's table (bass repair,
// diffuse-field equalisation, the table's shift and gains).
//
//   make_sphere [input.sofa] <output.bin>
//
// Output, little-endian: "VSPH", version 1, sample rate (float32), taps, lead, count
// (uint32); per measurement its azimuth (degrees clockwise from ahead) and elevation,
// the left and right ears' delays (taps; the response is the aligned one delayed by
// delay - lead) and the scales of their samples (float32); then per measurement the left
// and right aligned responses as int16, times their scales. A rerun is byte-identical.

#include "HrirPipeline.h"
#include "SofaReader.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace
{
using namespace vendrasolith::hrtf;

constexpr const char* kDefaultInput = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";
constexpr int kLargestSample = 32767;

[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "make_sphere: %s\n", what.c_str());
    std::exit (1);
}

class Writer
{
public:
    void word (std::uint32_t v)
    {
        for (int b = 0; b < 4; ++b)
            bytes.push_back ((unsigned char) (v >> (8 * b)));
    }
    void real (float v)
    {
        std::uint32_t u;
        std::memcpy (&u, &v, 4);
        word (u);
    }
    void half (std::int16_t v)
    {
        const auto u = (std::uint16_t) v;
        bytes.push_back ((unsigned char) (u & 0xff));
        bytes.push_back ((unsigned char) (u >> 8));
    }
    void save (const char* path) const
    {
        std::FILE* f = std::fopen (path, "wb");
        if (! f)
            fail ("cannot open output file");
        const bool ok = std::fwrite (bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (std::fclose (f) != 0 || ! ok)
            fail ("cannot write output file");
    }
    size_t size() const { return bytes.size(); }

private:
    std::vector<unsigned char> bytes;
};

/** Rounded to a hundredth of a degree: the grid's own values, free of the conversion's dust. */
double tidy (double degrees)
{
    const double d = std::round (degrees * 100.0) / 100.0;
    return d >= 360.0 ? d - 360.0 : d;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc < 2 || argc > 3)
    {
        std::fprintf (stderr, "usage: make_sphere [input.sofa] <output.bin>\n  default input: %s\n", kDefaultInput);
        return 2;
    }
    const std::string input = argc == 3 ? argv[1] : kDefaultInput;
    const char* output = argv[argc - 1];

    try
    {
        const SofaSet sofa = readSofaFile (input);
        std::vector<SphereResponses::Direction> directions;
        for (const auto& p : sofa.positions)
            directions.push_back ({ tidy (p.azimuth), tidy (p.elevation) });
        const SphereResponses sphere = makeSphereResponses (sofa.set, directions);

        Writer out;
        out.word (0x48505356u); // "VSPH"
        out.word (1u);
        out.real ((float) sphere.sampleRate);
        out.word ((std::uint32_t) sphere.taps);
        out.word ((std::uint32_t) sphere.lead);
        out.word ((std::uint32_t) directions.size());

        std::vector<double> scales;
        double earliest = 1e9, latest = -1e9;
        for (size_t d = 0; d < directions.size(); ++d)
        {
            out.real ((float) directions[d].azimuth);
            out.real ((float) directions[d].elevation);
            for (const double delay : sphere.delays[d])
            {
                out.real ((float) delay);
                earliest = std::min (earliest, delay);
                latest = std::max (latest, delay);
            }
            for (int ear = 0; ear < 2; ++ear)
            {
                const auto& a = sphere.aligned[2 * d + (size_t) ear];
                double peak = 0.0;
                for (const double v : a)
                    peak = std::max (peak, std::fabs (v));
                const auto scale = (float) (peak > 0.0 ? peak / kLargestSample : 1.0);
                scales.push_back (scale);
                out.real (scale);
            }
        }
        for (size_t r = 0; r < sphere.aligned.size(); ++r)
            for (const double v : sphere.aligned[r])
                out.half ((std::int16_t) std::clamp (std::lround (v / (double) scales[r]), -(long) kLargestSample, (long) kLargestSample));

        out.save (output);
        std::printf ("%zu directions, %d taps (lead %d) per ear at %g Hz, delays %.2f ... %.2f taps, table shift %d, %zu bytes\n",
                     directions.size(), sphere.taps, sphere.lead, sphere.sampleRate, earliest, latest, sphere.shift, out.size());
    }
    catch (const std::exception& e)
    {
        fail (e.what());
    }
    return 0;
}
