/*
 * Builds the immutable listener HRTF from a SOFA file or from a project's saved text, and packs it
 * back into that text. Both routes end in fromParts, which checks the ring and constructs the
 * object. The constructor decodes the sphere bytes into a SphereSet and either keeps the given
 * text or makes it with encode. The text is base64 of a gzip stream holding a magic, a version,
 * the ring and sphere sizes, the ring's floats and the sphere's bytes, and fromStateText reads
 * back exactly that layout.
 */
#include "ListenerHrtf.h"

#include "HrirSet.h"

#if VENDRASOLITH_HAVE_SOFA
 #include "HrirPipeline.h"
 #include "SofaReader.h"
 #include "SphereCodec.h"
#endif

#include <cmath>
#include <cstring>

namespace vendrasolith
{
namespace
{
constexpr juce::uint32 kStateMagic = 0x54524856; // "VHRT"
constexpr juce::uint32 kStateVersion = 1;
constexpr int kRingValues = HrirSet::kValues;
// What the compressed text may unpack to: the ring and a sphere of 2400 directions.
constexpr size_t kLargestUnpacked = 8 * 1024 * 1024;

juce::String encode (const std::vector<float>& ring, const std::vector<unsigned char>& sphere)
{
    juce::MemoryOutputStream packed;
    {
        // The compressor lives in its own scope so that it flushes everything into packed before
        // the base64 conversion reads it.
        juce::GZIPCompressorOutputStream zip (packed, 9);
        zip.writeInt ((int) kStateMagic);
        zip.writeInt ((int) kStateVersion);
        zip.writeInt ((int) ring.size());
        zip.writeInt ((int) sphere.size());
        for (const float v : ring)
            zip.writeFloat (v);
        zip.write (sphere.data(), sphere.size());
    }
    return juce::Base64::toBase64 (packed.getData(), packed.getDataSize());
}
} // namespace

// measured decodes sphereBytes after it has been moved in, which relies on sphereBytes being
// declared before measured. Likewise, encode reads ring and sphereBytes once both are set.
ListenerHrtf::ListenerHrtf (juce::String name, std::vector<float> table, std::vector<unsigned char> bytes, juce::String text)
    : displayName (std::move (name)), ring (std::move (table)), sphereBytes (std::move (bytes)),
      measured (std::make_unique<SphereSet> (SphereSet::decode (sphereBytes.data(), sphereBytes.size()))),
      encoded (text.isNotEmpty() ? std::move (text) : encode (ring, sphereBytes))
{
}

std::shared_ptr<const ListenerHrtf> ListenerHrtf::fromParts (const juce::String& name, std::vector<float> ring,
                                                             std::vector<unsigned char> sphereBytes, juce::String encoded)
{
    // The ring must be exactly kRingValues long, with every value finite and within ±1000: a
    // single NaN or a value of 1001 refuses the whole set.
    if (ring.size() != (size_t) kRingValues)
        return nullptr;
    for (const float v : ring)
        if (! std::isfinite (v) || std::abs (v) > 1000.0f)
            return nullptr;
    try
    {
        return std::shared_ptr<const ListenerHrtf> (new ListenerHrtf (name, std::move (ring), std::move (sphereBytes), std::move (encoded)));
    }
    catch (const std::exception&)
    {
        return nullptr; // a damaged sphere, or no memory for it
    }
}

std::shared_ptr<const ListenerHrtf> ListenerHrtf::fromStateText (const juce::String& name, const juce::String& text)
{
    // The length limit is checked before any decoding. It is the same limit fromSofaFile enforces
    // on what it will keep.
    if (text.isEmpty() || text.length() > kLargestStateText)
        return nullptr;

    juce::MemoryOutputStream packed;
    if (! juce::Base64::convertFromBase64 (packed, text.trim()))
        return nullptr;

    // Unpacked in pieces, and never beyond what a real set needs: a small text that claims
    // to unpack to gigabytes is refused before it gets there.
    juce::MemoryInputStream source (packed.getData(), packed.getDataSize(), false);
    juce::GZIPDecompressorInputStream unzip (source);
    juce::MemoryBlock unpacked;
    char chunk[65536];
    for (;;)
    {
        const int n = unzip.read (chunk, (int) sizeof (chunk));
        if (n <= 0)
            break;
        if (unpacked.getSize() + (size_t) n > kLargestUnpacked)
            return nullptr;
        unpacked.append (chunk, (size_t) n);
    }
    // Reading stopped before the end of the gzip stream, which means damaged data, so the text is
    // refused rather than used in part.
    if (! unzip.isExhausted())
        return nullptr;

    juce::MemoryInputStream in (unpacked, false);
    // The first 16 bytes are four ints (magic, version, ring count and sphere count), checked
    // before any values are read.
    if (in.getTotalLength() < 16 || (juce::uint32) in.readInt() != kStateMagic || (juce::uint32) in.readInt() != kStateVersion)
        return nullptr;
    const int ringCount = in.readInt(), sphereCount = in.readInt();
    // The remainder must match exactly, computed in 64 bits so that a huge claimed count cannot
    // overflow. With a sphere count of 1000, exactly kRingValues × 4 + 1000 bytes must be left, no
    // more and no fewer.
    if (ringCount != kRingValues || sphereCount <= 0
        || (juce::int64) ringCount * 4 + sphereCount != in.getNumBytesRemaining())
        return nullptr;

    std::vector<float> ring ((size_t) ringCount);
    for (auto& v : ring)
        v = in.readFloat();
    std::vector<unsigned char> sphere ((size_t) sphereCount);
    if (in.read (sphere.data(), sphereCount) != sphereCount)
        return nullptr;

    // Kept as it came, so a later save writes the same text without packing it again.
    return fromParts (name.isNotEmpty() ? name : juce::String ("own HRTF"), std::move (ring), std::move (sphere), text.trim());
}

std::shared_ptr<const ListenerHrtf> ListenerHrtf::fromSofaFile (const juce::File& file, juce::String& error)
{
    error.clear();
#if VENDRASOLITH_HAVE_SOFA
    using namespace vendrasolith::hrtf;
    const auto path = file.getFullPathName().toStdString();
    try
    {
        const SofaSet sofa = readSofaFile (path);

        // The ring at the built-in table's rate and length: the rate option resamples it to
        // the session's rate as it does the built-in one.
        PipelineSettings settings;
        settings.sampleRate = HrirSet::kSampleRate;
        settings.taps = HrirSet::kTaps;
        ResponseTable table;
        // At the built-in rate the table is made directly. Otherwise it is made at the file's
        // rate, with tapsAtRate scaling the length, then resampled to the built-in rate and
        // length.
        if (sofa.set.sampleRate == settings.sampleRate)
        {
            table = makeResponseTable (sofa.set, settings);
        }
        else
        {
            PipelineSettings own = settings;
            own.sampleRate = sofa.set.sampleRate;
            own.taps = tapsAtRate (settings.taps, settings.sampleRate, own.sampleRate);
            const auto atOwnRate = makeResponseTable (sofa.set, own);
            table = resampleTable (atOwnRate.values.data(), atOwnRate.taps, own.sampleRate, settings);
        }

        // The sphere too is kept at 44.1 kHz, as the built-in one.
        std::vector<SphereResponses::Direction> directions;
        for (const auto& p : sofa.positions)
            directions.push_back (tidyDirection (p.azimuth, p.elevation));
        auto sphereBytes = encodeSphere (makeSphereResponses (sofa.set, directions));
        // A file at another rate has its sphere decoded, converted by sphereForRate and encoded
        // again.
        if (sofa.set.sampleRate != HrirSet::kSampleRate)
            sphereBytes = encodeSphere (sphereForRate (SphereSet::decode (sphereBytes.data(), sphereBytes.size()), HrirSet::kSampleRate));

        auto made = fromParts (file.getFileName(), table.values, std::move (sphereBytes), {});
        if (made == nullptr)
            throw HrtfError ("its processed responses are not usable");
        // fromStateText refuses text longer than kLargestStateText, so a set whose text is too
        // long is refused now rather than saved and lost on reload.
        if (made->stateText().length() > kLargestStateText)
            throw HrtfError ("it holds too many measurements (" + std::to_string (directions.size())
                             + ") to keep with a project");
        return made;
    }
    catch (const SofaError& e)
    {
        // A SofaError's message is passed on as it is; the other errors get the file name in
        // front.
        error = e.what();
    }
    catch (const HrtfError& e)
    {
        error = "HRTF file '" + file.getFileName() + "' cannot be used: " + e.what();
    }
    catch (const std::exception& e)
    {
        error = "HRTF file '" + file.getFileName() + "' cannot be used: " + e.what();
    }
    return nullptr;
#else
    error = "this build reads no SOFA files";
    (void) file;
    return nullptr;
#endif
}
} // namespace vendrasolith
