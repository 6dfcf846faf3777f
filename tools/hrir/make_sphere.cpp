// make_sphere: builds the measured sphere precise mode listens through, from the MIT KEMAR
// "normal pinna" SOFA file, with the same processing as the ring's table (bass repair,
// diffuse-field equalisation, the table's shift and gains).
//
//   make_sphere [input.sofa] <output.bin>
//
// Output: the compact form of src/hrtf/SphereCodec.h, which a listener's own sphere kept
// with a project shares. A rerun is byte-identical.

#include "SofaReader.h"
#include "SphereCodec.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
using namespace vendrasolith::hrtf;

constexpr const char* kDefaultInput = "/usr/share/libmysofa/MIT_KEMAR_normal_pinna.sofa";

[[noreturn]] void fail (const std::string& what)
{
    std::fprintf (stderr, "make_sphere: %s\n", what.c_str());
    std::exit (1);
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
            directions.push_back (tidyDirection (p.azimuth, p.elevation));
        const SphereResponses sphere = makeSphereResponses (sofa.set, directions);
        const auto bytes = encodeSphere (sphere);

        std::FILE* f = std::fopen (output, "wb");
        if (! f)
            fail ("cannot open output file");
        const bool ok = std::fwrite (bytes.data(), 1, bytes.size(), f) == bytes.size();
        if (std::fclose (f) != 0 || ! ok)
            fail ("cannot write output file");

        double earliest = 1e9, latest = -1e9;
        for (const auto& ears : sphere.delays)
            for (const double delay : ears)
                earliest = std::min (earliest, delay), latest = std::max (latest, delay);
        std::printf ("%zu directions, %d taps (lead %d) per ear at %g Hz, delays %.2f ... %.2f taps, table shift %d, %zu bytes\n",
                     directions.size(), sphere.taps, sphere.lead, sphere.sampleRate, earliest, latest, sphere.shift, bytes.size());
    }
    catch (const std::exception& e)
    {
        fail (e.what());
    }
    return 0;
}
