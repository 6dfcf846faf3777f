// A listener's own head-related responses through the processor: the built-in set's own
// file sounds as the built-in set, a modelled head gives its model's time differences, a
// refused file changes nothing and says why, and the set travels with the project.
#include "ProcessorFixture.h"

#include "CueMeasures.h"
#include "SofaWriter.h"
#include "SphericalHead.h"

#include <chrono>
#include <limits>

namespace
{
using vendrasolith::fixtures::SofaContents;
// Every sample count stepped through below (8192, 16384) is a multiple of kBlock, so no partial
// block is ever processed.
constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
// A configuration index handed to requestInputConfiguration, and the channel sideDelay drives with
// its impulse.
constexpr int kSevenOne = 5, kRss = 7;

// Tests that need this file skip rather than fail when the path given by VENDRASOLITH_KEMAR_SOFA
// does not exist.
bool kemarInstalled() { return juce::File (VENDRASOLITH_KEMAR_SOFA).existsAsFile(); }

/** A folder of the test's own for the files it writes. */
struct Folder
{
    // createTempFile gives a unique path not yet in use; the directory is made there, and the
    // destructor deletes it with every file written, also when an ASSERT returns early.
    Folder() : dir (juce::File::createTempFile ("vendrasolith-hrtf")) { dir.createDirectory(); }
    ~Folder() { dir.deleteRecursively(); }
    juce::File file (const char* name) const { return dir.getChildFile (name); }
    juce::File dir;
};

// Eight inputs and two outputs; the tests label precise false as ring mode. setPrecise is called
// before prepareToPlay.
std::unique_ptr<VantorAudioProcessor> sevenOne (bool precise)
{
    auto p = std::make_unique<VantorAudioProcessor> (juce::PluginHostType::UnknownHost);
    p->setPlayConfigDetails (8, 2, kRate, kBlock);
    p->requestInputConfiguration (kSevenOne);
    p->setPrecise (precise);
    p->prepareToPlay (kRate, kBlock);
    return p;
}

/** Settles any crossfade with silence, then renders noise on all eight channels. */
juce::AudioBuffer<float> render (VantorAudioProcessor& p, int samples = 16384)
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> settle (8, 8192);
    settle.clear();
    for (int offset = 0; offset < settle.getNumSamples(); offset += kBlock)
    {
        juce::AudioBuffer<float> block (settle.getArrayOfWritePointers(), 8, offset, kBlock);
        p.processBlock (block, midi);
    }
    // Tests compare two renders exactly, so noise must return the same buffer for the same
    // arguments.
    auto buffer = noise (8, samples, 5);
    // processBlock works in place on block-sized views, so the returned buffer holds the output,
    // with the two ears in channels 0 and 1.
    for (int offset = 0; offset < samples; offset += kBlock)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 8, offset, kBlock);
        p.processBlock (block, midi);
    }
    return buffer;
}

// Only channels 0 and 1, the ears, are compared; peak takes the loudest sample of a, so a tiny
// difference cannot pass merely because a is silent.
float worstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, float& peak)
{
    float worst = 0.0f;
    peak = 0.0f;
    for (int ear = 0; ear < 2; ++ear)
        for (int k = 0; k < a.getNumSamples(); ++k)
        {
            worst = std::max (worst, std::abs (a.getSample (ear, k) - b.getSample (ear, k)));
            peak = std::max (peak, std::abs (a.getSample (ear, k)));
        }
    return worst;
}

/** The time between the ears for an impulse on the right side loudspeaker, in seconds. */
double sideDelay (VantorAudioProcessor& p)
{
    juce::MidiBuffer midi;
    juce::AudioBuffer<float> buffer (8, 8192);
    buffer.clear();
    // 8192 silent samples first, so earlier state does not leak into the measured response.
    for (int offset = 0; offset < 8192; offset += kBlock)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 8, offset, kBlock);
        p.processBlock (block, midi);
    }
    // Cleared again, because processing wrote the silent pass's output into the buffer.
    buffer.clear();
    buffer.setSample (kRss, 0, 1.0f);
    // The whole 8192 samples of both ears, starting at the impulse, are measured.
    for (int offset = 0; offset < 8192; offset += kBlock)
    {
        juce::AudioBuffer<float> block (buffer.getArrayOfWritePointers(), 8, offset, kBlock);
        p.processBlock (block, midi);
    }
    std::vector<double> left, right;
    for (int k = 0; k < 8192; ++k)
        left.push_back (buffer.getSample (0, k)), right.push_back (buffer.getSample (1, k));
    return vendrasolith::hrtf::interauralDelaySeconds (left, right, kRate);
}

TEST (ListenerHrtf, TheBuiltInSetsOwnFileSoundsAsTheBuiltInSet)
{
    if (! kemarInstalled())
        GTEST_SKIP() << VENDRASOLITH_KEMAR_SOFA << " is not installed";

    // Both rendering modes must match the built-in set within 1e-5 when given the same data as a
    // file.
    for (const bool precise : { false, true })
    {
        auto builtIn = sevenOne (precise);
        auto own = sevenOne (precise);
        EXPECT_EQ (own->loadHrtfFile (juce::File (VENDRASOLITH_KEMAR_SOFA)), juce::String());
        // The reported name is the file name without its folder.
        EXPECT_EQ (own->getHrtfName(), "MIT_KEMAR_normal_pinna.sofa");

        float peak = 0.0f;
        const float worst = worstDifference (render (*builtIn), render (*own), peak);
        EXPECT_GT (peak, 0.05f);
        EXPECT_LT (worst, 1.0e-5f) << (precise ? "precise" : "ring") << " mode, peak " << peak;
    }

    // The 710 directions kept with a project, and brought back.
    auto own = sevenOne (true);
    ASSERT_EQ (own->loadHrtfFile (juce::File (VENDRASOLITH_KEMAR_SOFA)), juce::String());
    juce::MemoryBlock state;
    own->getStateInformation (state);
    // The full set is stored in the state, yet the state stays under 2 MiB.
    EXPECT_LT (state.getSize(), (size_t) 2 * 1024 * 1024);
    auto reopened = sevenOne (true);
    // Restore time is measured and printed, not asserted.
    const auto began = std::chrono::steady_clock::now();
    reopened->setStateInformation (state.getData(), (int) state.getSize());
    const auto took = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - began).count();
    EXPECT_EQ (reopened->getHrtfName(), "MIT_KEMAR_normal_pinna.sofa");
    std::printf ("KEMAR set kept with a project: state of %zu bytes, restored in %.1f ms\n", state.getSize(), took);
}

TEST (ListenerHrtf, AModelledHeadGivesItsModelsTimeDifferences)
{
    Folder folder;
    const auto path = folder.file ("sphere.sofa");
    vendrasolith::fixtures::writeSofa (path.getFullPathName().toStdString(), vendrasolith::fixtures::sphericalHeadContents());
    // The model's own responses for the right side (SOFA's azimuth runs the other way),
    // through the same measure.
    const auto ears = vendrasolith::fixtures::sphericalHeadResponses (270.0, 0.0, kRate, 256);
    const double model = vendrasolith::hrtf::interauralDelaySeconds (ears[0], ears[1], kRate);

    for (const bool precise : { false, true })
    {
        auto p = sevenOne (precise);
        // The built-in delay is taken first on the same processor, so the load is tested as a
        // change of set while running.
        const double builtIn = sideDelay (*p);
        ASSERT_EQ (p->loadHrtfFile (path), juce::String());
        const double own = sideDelay (*p);
        // Allows 2% of the model's delay; a model delay of 600 µs would allow ±12 µs.
        EXPECT_NEAR (own, model, 0.02 * std::abs (model)) << (precise ? "precise" : "ring") << ": built-in " << builtIn;
        // At least 20 µs away from the built-in result, so the match above cannot come from the
        // built-in set still being in use.
        EXPECT_GT (std::abs (own - builtIn), 20.0e-6) << "the model's head is not the dummy's";
    }
}

TEST (ListenerHrtf, ARefusedFileChangesNothingAndSaysWhy)
{
    Folder folder;
    auto good = vendrasolith::fixtures::sphericalHeadContents();
    // Each case writes a copy of the good contents with one change, so each file is refused for a
    // single reason.
    const auto write = [&] (const char* name, const std::function<void (SofaContents&)>& change)
    {
        auto contents = good;
        change (contents);
        vendrasolith::fixtures::writeSofa (folder.file (name).getFullPathName().toStdString(), contents);
        return folder.file (name);
    };
    // Plain text under a .sofa name, so refusal depends on content, not extension.
    folder.file ("text.sofa").replaceWithText ("not a SOFA file\n");
    struct Case
    {
        juce::File file;
        const char* message;
    };
    const Case cases[] = {
        { folder.file ("missing.sofa"), "does not exist" },
        { folder.file ("text.sofa"), "is not a SOFA file" },
        { write ("convention.sofa", [] (SofaContents& c) { c.convention = "SingleRoomSRIR"; }), "SOFA convention 'SingleRoomSRIR'" },
        { write ("rate.sofa", [] (SofaContents& c) { c.sampleRate = 3.0e6; }), "sample rate of 3e+06 Hz" },
        { write ("nan.sofa", [] (SofaContents& c) { c.responses[5][0][7] = std::numeric_limits<double>::quiet_NaN(); }),
          "samples that are not numbers" },
        { write ("swapped.sofa", [] (SofaContents& c)
                 {
                     // Receiver 0 moves to negative y and the ear responses swap with it: the data
                     // stays consistent, but receiver 0 is no longer the left ear.
                     c.receiverPositions = { 0.0, -0.09, 0.0, 0.0, 0.09, 0.0 };
                     for (auto& ears : c.responses)
                         std::swap (ears[0], ears[1]);
                 }), "does not hold the left ear as receiver 0" },
        { write ("above.sofa", [] (SofaContents& c) { for (auto& p : c.positions) p.elevation = 30.0; }),
          "no measurement within 5 degrees" },
    };

    auto p = sevenOne (true);
    // Rendered before any refusal, so the final comparison can demand exact equality after all
    // seven attempts.
    const auto before = render (*p);
    for (const auto& c : cases)
    {
        const auto problem = p->loadHrtfFile (c.file);
        EXPECT_TRUE (problem.contains (c.message)) << c.file.getFileName() << ": " << problem;
        EXPECT_FALSE (problem.containsChar ('\n')) << problem;
        // After each refusal the built-in set is still the one named.
        EXPECT_EQ (p->getHrtfName(), VantorAudioProcessor::kBuiltInHrtfName);
    }
    float peak = 0.0f;
    EXPECT_EQ (worstDifference (before, render (*p), peak), 0.0f) << "the sound is as it was";
}

TEST (ListenerHrtf, TheSetTravelsWithTheProject)
{
    Folder folder;
    // A name containing a space, expected back unchanged after restore.
    const auto path = folder.file ("my ears.sofa");
    vendrasolith::fixtures::writeSofa (path.getFullPathName().toStdString(), vendrasolith::fixtures::sphericalHeadContents());

    auto saved = sevenOne (true);
    ASSERT_EQ (saved->loadHrtfFile (path), juce::String());
    juce::MemoryBlock state;
    saved->getStateInformation (state);
    EXPECT_LT (state.getSize(), (size_t) 2 * 1024 * 1024);
    std::printf ("state with a 288-direction set: %zu bytes\n", state.getSize());
    path.deleteFile(); // another machine: no file

    auto reopened = sevenOne (true);
    reopened->setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (reopened->getHrtfName(), "my ears.sofa");
    float peak = 0.0f;
    // The reopened processor renders exactly as the one that loaded the file, although the file is
    // gone, so the response data itself is in the state.
    EXPECT_EQ (worstDifference (render (*saved), render (*reopened), peak), 0.0f);

    juce::MemoryBlock again;
    reopened->getStateInformation (again);
    // Saving the restored set again gives identical bytes.
    EXPECT_EQ (again, state) << "saved again, byte for byte";

    // Back to the built-in set: the element goes, and a restore without it returns there.
    reopened->useBuiltInHrtf();
    EXPECT_FALSE (stateText (*reopened).contains ("<hrtf>"));
    saved->setStateInformation (blockWith ("<Root><Angle>0</Angle></Root>").getData(), 30);
    const auto old = blockWith ("<Root><Angle>0</Angle><Width>1</Width><Gain>0.9</Gain></Root>");
    saved->setStateInformation (old.getData(), (int) old.getSize());
    EXPECT_EQ (saved->getHrtfName(), VantorAudioProcessor::kBuiltInHrtfName);
}

TEST (ListenerHrtf, DamagedOrHostileSetsRestoreTheBuiltInSetQuickly)
{
    Folder folder;
    const auto path = folder.file ("ears.sofa");
    vendrasolith::fixtures::writeSofa (path.getFullPathName().toStdString(), vendrasolith::fixtures::sphericalHeadContents());
    auto source = sevenOne (false);
    ASSERT_EQ (source->loadHrtfFile (path), juce::String());
    const auto text = stateText (*source);
    // + 6 skips the six characters of "<hrtf>", so data holds only the text between the tags.
    const int start = text.indexOf ("<hrtf>") + 6, end = text.indexOf ("</hrtf>");
    const auto data = text.substring (start, end);

    const auto withData = [&] (const juce::String& replacement)
    {
        return blockWith (text.substring (0, start) + replacement + text.substring (end));
    };
    juce::String flipped = data;
    // The middle character becomes A, or B if it was already A, so exactly one character differs.
    flipped = flipped.substring (0, data.length() / 2) + (data[data.length() / 2] == 'A' ? "B" : "A") + data.substring (data.length() / 2 + 1);
    const struct
    {
        const char* what;
        juce::MemoryBlock state;
    } cases[] = {
        { "not base64", withData ("#### not base64 ####") },
        { "cut short", withData (data.substring (0, data.length() / 2)) },
        { "one character changed", withData (flipped) },
        { "empty", withData ("") },
        { "larger than any set", withData (juce::String::repeatedString ("QUFB", 1024 * 1024)) },
        { "not compressed", withData (juce::Base64::toBase64 ("VHRT and then nothing", 21)) },
    };

    for (const auto& c : cases)
    {
        // A fresh processor per case loads the good file first, so each restore starts from a
        // custom set and must fall back to the built-in one.
        auto p = sevenOne (false);
        ASSERT_EQ (p->loadHrtfFile (path), juce::String());
        const auto began = std::chrono::steady_clock::now();
        p->setStateInformation (c.state.getData(), (int) c.state.getSize());
        // Duration is printed for inspection, not asserted.
        const auto took = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - began).count();
        EXPECT_EQ (p->getHrtfName(), VantorAudioProcessor::kBuiltInHrtfName) << c.what;
        std::printf ("restore with the set %s: %.1f ms\n", c.what, took);
    }
}
} // namespace
