// Runs the built vendrasolith-render on small files written here, and checks what it writes.
#include "VantorAudioProcessor.h"

#include "CueMeasures.h"

#if VENDRASOLITH_TEST_SOFA
 #include "SofaWriter.h"
 #include "SphericalHead.h"
#endif

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
using Channels = std::vector<std::vector<float>>;

// Holds a decoded file: its rate and one float vector per channel. frames() counts the first
// channel's samples and gives 0 when there are no channels, which is the case when readAudio could
// not open the file.
struct Audio
{
    // Stays 0 when readAudio finds no reader for the file, so a check on the rate also fails when
    // nothing was written.
    double rate = 0.0;
    Channels channels;
    size_t frames() const { return channels.empty() ? 0 : channels[0].size(); }
};

// Records one run of the program: how it ended, and the full text it wrote to standard output and
// standard error, read back from the log files after the child has ended.
struct Outcome
{
    int status = -1; // exit status, or -signal number
    std::string out, err;
};

// The extension is lower-cased first, so "OUT.FLAC" gets the FLAC format. Any other extension, or
// none at all, falls through to WAV.
std::unique_ptr<juce::AudioFormat> formatForName (const juce::File& file)
{
    const auto extension = file.getFileExtension().toLowerCase();
    if (extension == ".flac") return std::make_unique<juce::FlacAudioFormat>();
    if (extension == ".aif" || extension == ".aiff") return std::make_unique<juce::AiffAudioFormat>();
    if (extension == ".ogg") return std::make_unique<juce::OggVorbisAudioFormat>();
    return std::make_unique<juce::WavAudioFormat>();
}

// The file is deleted first, so the new file starts empty instead of sitting on top of an earlier
// case's file with the same name. All channels must be as long as the first, and there must be at
// least one channel.
void writeAudio (const juce::File& file, const Channels& channels, double rate = 48000.0, int bits = 32)
{
    file.deleteFile();
    auto format = formatForName (file);
    auto stream = file.createOutputStream();
    ASSERT_NE (stream, nullptr);
    // The Ogg Vorbis writer is given quality option 8. Every other format is given its first
    // option, 0.
    const int quality = format->getFormatName().containsIgnoreCase ("ogg") ? 8 : 0;
    std::unique_ptr<juce::AudioFormatWriter> writer (
        format->createWriterFor (stream.get(), rate, (unsigned int) channels.size(), bits, {}, quality));
    ASSERT_NE (writer, nullptr);
    // Once createWriterFor succeeds, the writer owns the stream, so the unique_ptr has to let it
    // go or the stream would be deleted twice. If either assertion fails first, the function
    // returns before this line and the unique_ptr deletes the stream itself.
    stream.release();

    std::vector<const float*> pointers;
    for (const auto& c : channels)
        pointers.push_back (c.data());
    // The pointer array ends with a null after the last channel pointer.
    pointers.push_back (nullptr);
    // The frame count is taken from channel 0. silence(2, 0) therefore writes zero frames, giving
    // a header with no audio, which the tests use for the "holds no audio" cases.
    ASSERT_TRUE (writer->writeFromFloatArrays (pointers.data(), (int) channels.size(), (int) channels[0].size()));
}

// Returns an empty Audio (rate 0, no channels) when none of the registered basic formats can read
// the file. Otherwise it reads the whole announced length in a single call.
Audio readAudio (const juce::File& file)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    Audio audio;
    if (reader == nullptr)
        return audio;
    audio.rate = reader->sampleRate;
    // Each channel is sized to the length the header announces, and zero-filled before the reader
    // writes into it.
    audio.channels.assign (reader->numChannels, std::vector<float> ((size_t) reader->lengthInSamples));
    std::vector<float*> pointers;
    for (auto& c : audio.channels)
        pointers.push_back (c.data());
    reader->read (pointers.data(), (int) pointers.size(), 0, (int) reader->lengthInSamples);
    return audio;
}

// Makes numChannels channels, each holding `frames` zeros. It is used both as input and as a base
// that the tests then mark with impulses.
Channels silence (int numChannels, int frames) { return Channels ((size_t) numChannels, std::vector<float> ((size_t) frames)); }

// Uses a fixed seed, so every call with the same arguments gives the same samples. Files written
// twice with the same arguments therefore hold the same audio. Channels are filled one after
// another from a single generator, so each channel's noise differs from the others'.
Channels noise (int numChannels, int frames, float level = 0.3f, unsigned seed = 7)
{
    std::mt19937 rng (seed);
    auto channels = silence (numChannels, frames);
    for (auto& c : channels)
        for (auto& x : c)
            x = level * ((float) rng() / 4294967296.0f * 2.0f - 1.0f);
    return channels;
}

// Sums squares over [from, to), with both ends clipped to the vector's size. A `from` past the end
// gives 0. Example: {0.5, -0.5} gives 0.5.
double energy (const std::vector<float>& x, size_t from = 0, size_t to = std::numeric_limits<size_t>::max())
{
    const auto end = x.begin() + (std::ptrdiff_t) std::min (to, x.size());
    double sum = 0.0;
    for (auto it = x.begin() + (std::ptrdiff_t) std::min (from, x.size()); it < end; ++it)
        sum += (double) *it * *it;
    return sum;
}

// Which ear a test expects to be the louder, or that both ears should be about equal.
enum class Side { left, centre, right };

/** Left-to-right level difference in dB over a stretch of a binaural file. */
double leftOverRightDb (const Audio& a, size_t from, size_t to)
{
    // Positive when the left ear has more energy. Example: left energy four times the right gives
    // 10·log10(4) ≈ +6.02 dB.
    return 10.0 * std::log10 (energy (a.channels[0], from, to) / energy (a.channels[1], from, to));
}

/** Broadband, so the margin is modest: pink noise (the demo) puts most of its energy in
    the bass, where the head casts little shadow and both ears hear nearly alike. */
void expectSide (double dB, Side side, const std::string& what)
{
    // The thresholds are lopsided: a side must differ by more than 2 dB, and the centre must lie
    // within ±1.5 dB.
    switch (side)
    {
        case Side::left:   EXPECT_GT (dB, 2.0) << what << ": the left ear should be the louder"; break;
        case Side::right:  EXPECT_LT (dB, -2.0) << what << ": the right ear should be the louder"; break;
        case Side::centre: EXPECT_LT (std::fabs (dB), 1.5) << what << ": both ears should hear it alike"; break;
    }
}

// Reads the whole file as text. It is used on the child's stdout and stderr logs.
std::string readText (const std::string& path)
{
    return juce::File (path).loadFileAsString().toStdString();
}

// Counts matches that do not overlap, because each search resumes after the previous match.
// Example: "aa" in "aaa" counts once.
int occurrences (const std::string& text, const std::string& word)
{
    int n = 0;
    for (auto at = text.find (word); at != std::string::npos; at = text.find (word, at + word.size()))
        ++n;
    return n;
}

/** Keeps the first bytes of a file, as a copy that broke off or a disk that filled up does. */
void cutAfter (const juce::File& file, juce::int64 bytes)
{
    // The assertion that follows only allows shortening the file, never growing it.
    juce::MemoryBlock data;
    ASSERT_TRUE (file.loadFileAsData (data));
    ASSERT_LE (bytes, (juce::int64) data.getSize());
    ASSERT_TRUE (file.replaceWithData (data.getData(), (size_t) bytes));
}

/** The first frames of some audio. */
Channels firstFrames (const Channels& channels, size_t frames)
{
    // Each channel must hold at least `frames` samples. The cut-input test uses the result to
    // write a file holding exactly the frames the program reported.
    Channels result;
    for (const auto& c : channels)
        result.emplace_back (c.begin(), c.begin() + (std::ptrdiff_t) frames);
    return result;
}

// What renderSideImpulse gives back: the measured time between the ears, the rendered file, and
// the frame where the input impulse sits.
struct SideImpulse
{
    double itdMicroseconds = 0.0;
    Audio out;
    size_t at = 0; // where the impulse is in the input
};

/** A command-line mistake and what the program must say of it. */
struct Mistake
{
    std::vector<std::string> arguments; // after "in.wav out.wav"
    // A piece of the expected stderr text. expectMistakes checks that it appears, not that the
    // whole line matches.
    const char* message;
    // The expected exit status. The cases use 1 when a named file or folder cannot be used, and 2
    // for arguments the program refuses.
    int status;
};

// Every test gets its own temporary folder. Each run starts the built program as a child process,
// with the folder as its working directory and its standard output and error sent to two files
// under logs. A run must be finished before the next one starts, because all runs share those two
// log files.
class RenderProgram : public ::testing::Test
{
protected:
    /** Each mistake fails with its status and message and writes no out.wav. */
    void expectMistakes (const std::vector<Mistake>& mistakes) const
    {
        for (const auto& c : mistakes)
        {
            // Every case runs against in.wav and out.wav, so the test must have written in.wav
            // before it calls this.
            std::vector<std::string> arguments { "in.wav", "out.wav" };
            arguments.insert (arguments.end(), c.arguments.begin(), c.arguments.end());
            const auto run = render (arguments);
            EXPECT_EQ (run.status, c.status) << c.message;
            EXPECT_NE (run.err.find (c.message), std::string::npos) << run.err;
            // The program must fail without leaving the output file in place.
            EXPECT_FALSE (file ("out.wav").exists()) << c.message;
        }
    }

    void SetUp() override
    {
        // A folder of this test's own: ctest runs these tests in parallel processes, and a
        // name that was merely free a moment ago could be taken (and removed) by another.
        auto pattern = juce::File::getSpecialLocation (juce::File::tempDirectory)
                           .getChildFile ("vendrasolith-cli-test-XXXXXX").getFullPathName().toStdString();
        // mkdtemp replaces the XXXXXX in place and creates the folder atomically. It returns null
        // when this fails, and the assertion then stops the test before anything else runs.
        ASSERT_NE (mkdtemp (pattern.data()), nullptr);
        folder = juce::File (pattern);
        // The logs folder sits inside the test folder, which is why listing() leaves it out.
        logs = folder.getChildFile ("logs");
        ASSERT_TRUE (logs.createDirectory());
    }

    // Removes the folder with everything the test and the program wrote into it.
    void TearDown() override { folder.deleteRecursively(); }

    juce::File file (const char* name) const { return folder.getChildFile (name); }
    std::string path (const char* name) const { return file (name).getFullPathName().toStdString(); }

    // argv points into the strings in `all`. The child calls execv straight after the fork, while
    // those strings still exist. Returns without waiting, so a caller can act on the program while
    // it runs, as the interrupt test does.
    pid_t spawn (const std::vector<std::string>& arguments) const
    {
        const auto outPath = logs.getChildFile ("out").getFullPathName().toStdString();
        const auto errPath = logs.getChildFile ("err").getFullPathName().toStdString();
        std::vector<std::string> all { VENDRASOLITH_RENDER_PROGRAM };
        all.insert (all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        // In the child, a failed chdir or execv ends it with status 127. It calls _exit rather
        // than exit, so the child does not run the test process's exit handlers. The log files are
        // truncated on every spawn, so each Outcome holds only its own run's text.
        const pid_t pid = ::fork();
        if (pid == 0)
        {
            // Run in the test folder, so relative paths in the cases mean files in it.
            if (::chdir (folder.getFullPathName().toRawUTF8()) != 0)
                ::_exit (127);
            ::dup2 (::open (outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDOUT_FILENO);
            ::dup2 (::open (errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644), STDERR_FILENO);
            ::execv (argv[0], argv.data());
            ::_exit (127);
        }
        // This is the parent's return. finish() must reap this pid before another spawn reuses the
        // log files.
        return pid;
    }

    // Blocks until the child ends. A normal exit gives its code. Death by a signal gives the
    // signal number negated, so an interrupted run reports -SIGINT.
    Outcome finish (pid_t pid) const
    {
        int status = 0;
        ::waitpid (pid, &status, 0);
        Outcome run;
        run.status = WIFEXITED (status) ? WEXITSTATUS (status) : -WTERMSIG (status);
        // The logs are read only after waitpid returns, so they hold everything the child wrote.
        run.out = readText (logs.getChildFile ("out").getFullPathName().toStdString());
        run.err = readText (logs.getChildFile ("err").getFullPathName().toStdString());
        return run;
    }

    // Spawns the program and waits for it. Used wherever nothing has to happen while it runs.
    Outcome render (const std::vector<std::string>& arguments) const { return finish (spawn (arguments)); }

    /** Renders and expects success; returns the output as read back. */
    Audio renderOk (const std::vector<std::string>& arguments, const char* output)
    {
        // The output's full path goes last, after any options the caller gave.
        auto all = arguments;
        all.push_back (path (output));
        const auto run = render (all);
        EXPECT_EQ (run.status, 0) << run.err;
        // If the program wrote nothing, readAudio returns an empty Audio. The caller's checks on
        // channels and frames then fail instead of reading past the end of a vector.
        return readAudio (file (output));
    }

    /** The names in the test folder, hidden ones too, apart from the logs. */
    std::vector<std::string> listing() const
    {
        // Not recursive, and sorted, so two listings compare equal whatever order the directory
        // iterator returns names in. Hidden names such as a temporary file are included.
        std::vector<std::string> names;
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, "*", juce::File::findFilesAndDirectories))
            if (entry.getFile() != logs)
                names.push_back (entry.getFile().getFileName().toStdString());
        std::sort (names.begin(), names.end());
        return names;
    }

    /** An impulse in the Rss (90 degrees, right) channel of a 7.1 file at a rate, rendered
        with the given options: the time between the ears in microseconds (positive when the
        left ear hears it first), and the output. */
    SideImpulse renderSideImpulse (double rate, std::vector<std::string> options) const
    {
        // The impulse sits at a tenth of a second, and the input lasts half a second. Example: at
        // 48000 Hz, the impulse is at frame 4800 of 24000.
        SideImpulse result;
        result.at = (size_t) rate / 10;
        auto input = silence (8, (int) rate / 2);
        // Channel index 7 is the eighth channel, Rss in the 7.1 order the program reads by default
        // for eight channels.
        input[7][result.at] = 0.5f;
        writeAudio (file ("side.wav"), input, rate);
        // The file names go first, and 32-bit float output keeps quantisation out of the measured
        // delay.
        options.insert (options.begin(), { "side.wav", "side-out.wav", "--bits", "32f" });
        const auto run = render (options);
        EXPECT_EQ (run.status, 0) << run.err;
        result.out = readAudio (file ("side-out.wav"));
        // When the output does not have two channels, itdMicroseconds stays 0. The status check
        // above has already reported the failure.
        if (result.out.channels.size() == 2)
        {
            const std::vector<double> left (result.out.channels[0].begin(), result.out.channels[0].end());
            const std::vector<double> right (result.out.channels[1].begin(), result.out.channels[1].end());
            // interauralDelaySeconds works on doubles, so both ears are copied into double vectors
            // first. The result in seconds is scaled to microseconds.
            result.itdMicroseconds = 1e6 * vendrasolith::hrtf::interauralDelaySeconds (left, right, rate);
        }
        return result;
    }

    juce::File folder, logs;
};

// The delay the plug-in reports. The program drops it, and the tests use it both as a length edge
// and to line up the plug-in's own output.
constexpr int kLatency = VantorAudioProcessor::kLatencySamples;

//==============================================================================
TEST_F (RenderProgram, ImpulsesLandOnTimeAtTheNearEar)
{
    // 7.1 in the order L R C LFE Lsr Rsr Lss Rss; one impulse per channel, far apart.
    constexpr int kFirst = 2000, kSpacing = 3000, kFrames = kFirst + 8 * kSpacing;
    // One entry per input channel in the default order. LFE is expected to be centred like C.
    const Side sides[] = { Side::left, Side::right, Side::centre, Side::centre,
                           Side::left, Side::right, Side::left, Side::right };
    // The impulses fall at frames 2000, 5000, … 23000, in a file of 26000 frames, so each response
    // has 3000 frames to itself.
    auto input = silence (8, kFrames);
    for (int c = 0; c < 8; ++c)
        input[(size_t) c][(size_t) (kFirst + c * kSpacing)] = 0.5f;
    writeAudio (file ("in.wav"), input);

    const auto out = renderOk ({ "in.wav", "--bits", "32f" }, "out.wav");
    ASSERT_EQ (out.channels.size(), 2u);
    // The output must be exactly as long as the input, with no latency added.
    ASSERT_EQ (out.frames(), (size_t) kFrames);
    EXPECT_EQ (out.rate, 48000.0);

    // Nothing before the first response begins: the latency is removed, not doubled or kept.
    for (size_t k = 0; k + 30 < (size_t) kFirst; ++k)
        ASSERT_LT (std::fabs (out.channels[0][k]) + std::fabs (out.channels[1][k]), 1.0e-6f) << "at frame " << k;

    // For each impulse, the search window runs from 100 frames before it to 1000 after, and the
    // louder ear at each frame decides. A frame has to be strictly louder to replace the current
    // loudest, so on a tie the earlier frame wins.
    for (int c = 0; c < 8; ++c)
    {
        const size_t t = (size_t) (kFirst + c * kSpacing);
        size_t loudest = t - 100;
        for (size_t k = t - 100; k < t + 1000; ++k)
            if (std::max (std::fabs (out.channels[0][k]), std::fabs (out.channels[1][k]))
                > std::max (std::fabs (out.channels[0][loudest]), std::fabs (out.channels[1][loudest])))
                loudest = k;

        // The responses' direct sound sits about 24 taps in, which the reported latency covers.
        EXPECT_GE ((long) loudest, (long) t - 4) << "channel " << c;
        // The allowed landing spot runs from 4 frames early to 24 frames late. With the latency
        // removed, the peak should fall within that.
        EXPECT_LE ((long) loudest, (long) t + 24) << "channel " << c;
        // The side is judged over the same 1100-frame window around the impulse.
        expectSide (leftOverRightDb (out, t - 100, t + 1000), sides[c], "channel " + std::to_string (c));
    }
}

TEST_F (RenderProgram, LayoutsChooseHowTheChannelsAreRead)
{
    // One way of reading a file. The impulse's channel and the chosen layout together decide which
    // loudspeaker it plays from, and so which ear should be the louder.
    struct Case
    {
        int fileChannels;
        const char* layout; // empty: chosen from the channel count
        int impulseChannel;
        Side side;
    };
    // Named layouts and explicit channel lists are matched whatever their case, spacing or
    // separators, as "7.1-FILM" and "L R Lsr Rsr C LFE Lss Rss" show. A layout with fewer channels
    // than the file reads only the first ones.
    const Case cases[] = {
        { 1, "", 0, Side::centre },
        { 2, "", 0, Side::left },
        { 2, "", 1, Side::right },
        { 2, "mono", 0, Side::centre },
        { 6, "", 1, Side::right },                         // L R C LFE Lsr Rs
        { 6, "5.1-film", 1, Side::centre },                // L C R Lsr Rsr LFE
        { 6, "c,l,r,lsr,rsr,lfe", 1, Side::left },
        { 8, "", 6, Side::left },                          // L R C LFE Lsr Rsr Lss Rss
        { 8, "7.1-FILM", 4, Side::right },                 // L C R Lss Rss Lsr Rsr LFE
        { 8, "L R Lsr Rsr C LFE Lss Rss", 4, Side::centre },
        { 8, "stereo", 1, Side::right },                   // extra channels ignored, with a note
        { 10, "", 6, Side::left },                         // 5.1.4: L R C LFE Ls Rs Ltf Rtf Ltr Rtr
        { 10, "", 9, Side::right },
        { 12, "", 7, Side::right },                        // 7.1.4: L R C LFE Lrs Rrs Lss Rss Ltf Rtf Ltr Rtr
        { 12, "", 10, Side::left },
        { 12, "5.1.4", 7, Side::right },                   // the first ten, Rtf
        { 12, "l r c lfe lrs rrs lss rss ltf rtf ltr rtr", 9, Side::right },
    };

    for (const auto& c : cases)
    {
        const std::string what = std::to_string (c.fileChannels) + " channels, layout '" + c.layout
                                 + "', impulse in channel " + std::to_string (c.impulseChannel);
        // Every case uses 3000 frames with one impulse at frame 1000, and compares the two ears
        // over the whole file.
        auto input = silence (c.fileChannels, 3000);
        input[(size_t) c.impulseChannel][1000] = 0.5f;
        writeAudio (file ("in.wav"), input);

        std::vector<std::string> arguments { "in.wav" };
        // An empty layout string adds no --layout option, so the program has to choose from the
        // channel count alone.
        if (*c.layout != '\0')
            arguments.insert (arguments.end(), { "--layout", c.layout });
        const auto out = renderOk (arguments, "out.wav");
        ASSERT_EQ (out.frames(), 3000u) << what;
        expectSide (leftOverRightDb (out, 0, 3000), c.side, what);
    }
}

// Runs the program, then feeds the same input through the plug-in in 512-frame blocks and expects
// the two outputs to match sample for sample, within a tolerance relative to the peak.
TEST_F (RenderProgram, WritesWhatThePluginPlays)
{
    // The plug-in in a host that has been playing silence, then plays the file: its output,
    // less the reported latency, is what the program must write. The knob values are turned
    // into parameter values here the way the editor does.
    struct Case
    {
        std::vector<std::string> options;
        // The input configuration index handed to the plug-in. It has to match the layout the
        // options name.
        int configuration;
        // Parameter values normalised as the plug-in takes them. Example: --angle 45 becomes
        // 45/360 = 0.125 and --width 60 becomes 0.6. The gain values are the ones the cases pair
        // with -6 dB, +10 dB and the default.
        float angle, width, gain;
        // As the cases pair them, no --bass is step 0, --bass 6 is step 2 and --bass 9 is step 3.
        int bassStep;
        bool precise = false;
    };
    const Case cases[] = {
        { {}, 2, 0.0f, 1.0f, 0.9f, 0 },
        { { "--layout", "l c r lsr rsr lfe", "--angle", "45", "--width", "60", "--gain", "-6", "--bass", "6" },
          3, 45.0f / 360.0f, 0.6f, 0.84f, 2 },
        { { "--angle", "270", "--width", "0", "--gain", "+10", "--bass", "9" }, 2, 0.75f, 0.0f, 1.0f, 3 },
        { { "--precise", "--angle", "100", "--width", "40" }, 2, 100.0f / 360.0f, 0.4f, 0.9f, 0, true },
    };
    // The program's output is compared over these 12000 frames.
    constexpr int kFrames = 12000, kBlock = 512;
    // The input is six channels of noise at level 0.2. It is written once and shared by all four
    // cases.
    const auto input = noise (6, kFrames, 0.2f);
    writeAudio (file ("in.wav"), input);

    for (const auto& c : cases)
    {
        auto arguments = c.options;
        arguments.insert (arguments.begin(), "in.wav");
        // 32-bit float output, so the comparison sees the renderer's own rounding and not the file
        // format's.
        arguments.insert (arguments.end(), { "--bits", "32f" });
        const auto out = renderOk (arguments, "out.wav");
        ASSERT_EQ (out.frames(), (size_t) kFrames);

        // A fresh plug-in for each case, so no state carries over from one case to the next. It
        // gets six inputs and two outputs at 48 kHz, with the same block size it is fed below.
        VantorAudioProcessor plugin (juce::PluginHostType::UnknownHost);
        plugin.setPlayConfigDetails (6, 2, 48000.0, kBlock);
        plugin.getParameterObject (VantorAudioProcessor::angleIndex)->setValueNotifyingHost (c.angle);
        plugin.getParameterObject (VantorAudioProcessor::widthIndex)->setValueNotifyingHost (c.width);
        plugin.getParameterObject (VantorAudioProcessor::gainIndex)->setValueNotifyingHost (c.gain);
        plugin.setBassBoostStep (c.bassStep);
        plugin.setPrecise (c.precise);
        // The configuration is requested before prepareToPlay.
        plugin.requestInputConfiguration (c.configuration);
        plugin.prepareToPlay (48000.0, kBlock);

        // As much silence as the program plays first: precise mode's block transforms then
        // fall on the same samples (its output depends on where its hops fall, slightly).
        constexpr int kLeadIn = 16 * kBlock;
        // Silence, then the input, then as many frames again as the latency, so that the response
        // to the last input sample comes out. Example: 8192 + 12000 + kLatency frames.
        const int total = kLeadIn + kFrames + kLatency;
        // One block more than needed. The last block starts below `total` but may run up to 511
        // frames past it, and it must still fall inside the buffer.
        juce::AudioBuffer<float> stream (6, total + kBlock);
        stream.clear();
        for (int ch = 0; ch < 6; ++ch)
            std::copy (input[(size_t) ch].begin(), input[(size_t) ch].end(), stream.getWritePointer (ch) + kLeadIn);
        juce::MidiBuffer midi;
        for (int offset = 0; offset < total; offset += kBlock)
        {
            // The block points into the stream itself, so the plug-in writes its two output
            // channels over channels 0 and 1 in place. Each range is processed once, and the input
            // it still has to read lies in blocks not yet run, so the overwrite does no harm.
            juce::AudioBuffer<float> block (stream.getArrayOfWritePointers(), 6, offset, kBlock);
            plugin.processBlock (block, midi);
        }

        float worst = 0.0f, peak = 0.0f;
        for (int ear = 0; ear < 2; ++ear)
            for (int k = 0; k < kFrames; ++k)
            {
                // Output frame k of the program corresponds to the plug-in's output after the
                // lead-in and the latency.
                const float expected = stream.getSample (ear, kLeadIn + kLatency + k);
                worst = std::max (worst, std::fabs (out.channels[(size_t) ear][(size_t) k] - expected));
                peak = std::max (peak, std::fabs (expected));
            }
        // Makes sure the comparison is not between two silences.
        EXPECT_GT (peak, 0.01f);
        // The tolerance is relative: a millionth of the peak times ten. The message gives the
        // case's index, computed as the pointer difference from the start of the array.
        EXPECT_LT (worst, 1.0e-5f * peak) << "options case " << (&c - cases);
    }
}

TEST_F (RenderProgram, BlockSizeDoesNotChangeTheFile)
{
    // 10007 frames, a length that is not a multiple of any block size tried apart from 1.
    writeAudio (file ("in.wav"), noise (8, 10007));
    const std::vector<std::string> settings { "--angle", "100", "--width", "50", "--gain", "3", "--bass", "9", "--bits", "32f" };

    // `reference` is declared inside this loop, so runs with and without --tail are each compared
    // only among themselves.
    for (const bool tail : { false, true })
    {
        juce::MemoryBlock reference;
        // The first block size gives the reference bytes. The others include a single frame, an
        // odd size, and a block longer than the default.
        for (const char* block : { "4096", "1", "64", "777", "8192" })
        {
            auto arguments = settings;
            arguments.insert (arguments.begin(), "in.wav");
            arguments.insert (arguments.end(), { "--block", block });
            if (tail)
                arguments.push_back ("--tail");
            const auto out = renderOk (arguments, "out.wav");

            if (tail)
            {
                // With --tail, the file has to run more than 200 frames past the input but less
                // than one second more at 48 kHz.
                EXPECT_GT (out.frames(), 10007u + 200u) << "the decay after the input is kept";
                EXPECT_LT (out.frames(), 10007u + 48000u);
                // A non-zero last frame shows the tail was cut where its sound ends, not padded
                // with silence.
                EXPECT_NE (out.channels[0].back() + out.channels[1].back(), 0.0f) << "the tail ends with its last sound";
            }
            else
                EXPECT_EQ (out.frames(), 10007u);

            juce::MemoryBlock bytes;
            ASSERT_TRUE (file ("out.wav").loadFileAsData (bytes));
            if (reference.isEmpty())
                reference = bytes;
            else
                EXPECT_TRUE (bytes == reference) << "--block " << block << (tail ? " --tail" : "");
        }
    }
}

TEST_F (RenderProgram, OutputIsAsLongAsTheInput)
{
    // Lengths at and around the latency: shorter than it, equal to it and one longer. Each length
    // is tried with a small block and a large one.
    for (const int frames : { 1, kLatency - 1, kLatency, kLatency + 1, 5000 })
        for (const char* block : { "64", "4096" })
        {
            writeAudio (file ("in.wav"), noise (2, frames));
            const auto out = renderOk ({ "in.wav", "--block", block }, "out.wav");
            EXPECT_EQ (out.channels.size(), 2u);
            EXPECT_EQ (out.frames(), (size_t) frames) << "--block " << block;
        }
}

// A file cut short (a copy that broke off, a recorder that stopped) renders the audio it
// holds, no silence in place of the rest, and says how much of the announced length it got.
TEST_F (RenderProgram, InputCutShortRendersWhatItHolds)
{
    // 16-bit stereo takes 2 × 2 = 4 bytes per frame. The file announces three seconds, which is
    // 144000 frames at 48 kHz.
    constexpr int kRate = 48000, kAnnounced = 3 * kRate, kBytesPerFrame = 4; // 16-bit stereo
    // Full-scale noise: FLAC keeps it as it is, so its frames stay about as large as the samples.
    const auto input = noise (2, kAnnounced, 1.0f);

    struct Case
    {
        const char* name;
        juce::int64 keptFrames; // of samples after the header, for the uncompressed formats
        bool headerAnnouncesLength;
    };
    // WAV and AIFF are cut inside their sample data. FLAC and Ogg are cut at two fifths of their
    // size.
    const Case cases[] = { { "cut.wav", 4992, true }, { "cut.aiff", 4992, true }, { "cut.aif", 60000, true },
                           { "cut.flac", 60000, true }, { "cut.ogg", 0, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeAudio (file (c.name), input, kRate, 16);
        const auto size = file (c.name).getSize();
        // Any name containing ".aif" counts, so both cut.aif and cut.aiff are uncompressed.
        const bool uncompressed = juce::String (c.name).endsWith (".wav") || juce::String (c.name).containsIgnoreCase (".aif");
        // A stray byte past the last whole frame belongs to no frame.
        cutAfter (file (c.name), uncompressed ? size - (kAnnounced - c.keptFrames) * kBytesPerFrame + 1 : size * 2 / 5);

        const auto run = render ({ c.name, "out.wav", "--bits", "32f" });
        ASSERT_EQ (run.status, 0) << run.err;
        const auto out = readAudio (file ("out.wav"));
        const auto frames = (juce::int64) out.frames();
        // Something has to be rendered, and less than the announced length.
        ASSERT_GT (frames, 0);
        ASSERT_LT (frames, kAnnounced);

        if (uncompressed)
            EXPECT_EQ (frames, c.keptFrames);
        else if (c.headerAnnouncesLength) // whole FLAC frames of at most 4608 samples
            EXPECT_GT (frames, size * 2 / 5 / kBytesPerFrame - 2 * 4608);
        else // an Ogg file has no length of its own: it ends with its last intact page
            EXPECT_EQ (frames, (juce::int64) readAudio (file (c.name)).frames());

        if (c.headerAnnouncesLength)
        {
            // Formats the length the program got to three decimals. Example: 4992 frames at 48 kHz
            // gives "0.104".
            char expected[128];
            std::snprintf (expected, sizeof (expected), "input ended after %.3f s of the 3.000 s its header announces",
                           (double) frames / kRate);
            EXPECT_NE (run.err.find (expected), std::string::npos) << run.err;
            // The warning is the only line on stderr.
            EXPECT_EQ (occurrences (run.err, "\n"), 1) << run.err;

            // Exactly what a file holding just those frames renders: real audio all through.
            writeAudio (file ("whole.wav"), firstFrames (input, (size_t) frames), kRate, 16);
            ASSERT_EQ (render ({ "whole.wav", "reference.wav", "--bits", "32f" }).status, 0);
            juce::MemoryBlock rendered, reference;
            ASSERT_TRUE (file ("out.wav").loadFileAsData (rendered));
            ASSERT_TRUE (file ("reference.wav").loadFileAsData (reference));
            EXPECT_TRUE (rendered == reference);
        }
        else
            EXPECT_EQ (run.err, "");
    }
}

TEST_F (RenderProgram, NonFiniteInputSamplesRenderAsSilence)
{
    // `cleaned` is the same noise with the bad samples replaced by zeros. It gives the output the
    // faulty file must match.
    auto input = noise (2, 6000);
    auto cleaned = input;
    const std::pair<size_t, float> faults[] = { { 100, std::numeric_limits<float>::quiet_NaN() },
                                                { 2500, std::numeric_limits<float>::infinity() },
                                                { 4000, -std::numeric_limits<float>::infinity() } };
    for (const auto& [k, value] : faults)
    {
        // Frames 100, 2500 and 4000 are all even, so all three bad samples go into channel 0.
        input[k % 2][k] = value;
        cleaned[k % 2][k] = 0.0f;
    }
    writeAudio (file ("faulty.wav"), input);
    writeAudio (file ("clean.wav"), cleaned);

    const auto run = render ({ "faulty.wav", "faulty-out.wav", "--bits", "32f" });
    EXPECT_EQ (run.status, 0);
    // The number of samples that were not finite is reported on stderr, and the run still
    // succeeds.
    EXPECT_NE (run.err.find ("3 input samples were not finite"), std::string::npos) << run.err;
    ASSERT_EQ (render ({ "clean.wav", "clean-out.wav", "--bits", "32f" }).status, 0);

    juce::MemoryBlock faulty, clean;
    ASSERT_TRUE (file ("faulty-out.wav").loadFileAsData (faulty));
    ASSERT_TRUE (file ("clean-out.wav").loadFileAsData (clean));
    // Treating the bad samples as silence must give exactly the bytes a file with zeros there
    // gives.
    EXPECT_TRUE (faulty == clean);
}

TEST_F (RenderProgram, EveryOutputFormatReadsBackAsTheFloatRender)
{
    constexpr int kFrames = 5000;
    // The input is at 44100 Hz, so the test also checks that each output format keeps the input's
    // rate.
    writeAudio (file ("in.wav"), noise (2, kFrames, 0.3f), 44100.0);
    const auto reference = renderOk ({ "in.wav", "--bits", "32f" }, "reference.wav");
    ASSERT_EQ (reference.frames(), (size_t) kFrames);

    struct Case
    {
        const char* output;
        const char* bits; // empty: the default, 24
        // The bit depth each output should hold. It sets the tolerance below.
        int precision;
    };
    const Case cases[] = { { "out.wav", "16", 16 }, { "out.wav", "", 24 }, { "out.flac", "16", 16 },
                           { "out.flac", "24", 24 }, { "out.aiff", "", 24 }, { "out.aif", "16", 16 } };

    for (const auto& c : cases)
    {
        std::vector<std::string> arguments { "in.wav", c.output };
        if (*c.bits != '\0')
            arguments.insert (arguments.end(), { "--bits", c.bits });
        const auto run = render (arguments);
        const std::string what = std::string (c.output) + " at " + std::to_string (c.precision) + " bits";
        ASSERT_EQ (run.status, 0) << what << ": " << run.err;
        // The program gives no progress output on stderr here, because the child's stderr is a
        // file and not a terminal.
        EXPECT_EQ (run.err, "") << "nothing on stderr when it is not a terminal";

        const auto out = readAudio (folder.getChildFile (c.output));
        ASSERT_EQ (out.channels.size(), 2u) << what;
        ASSERT_EQ (out.frames(), (size_t) kFrames) << what;
        EXPECT_EQ (out.rate, 44100.0) << what;

        // 2^(1 − bits) is one quantisation step on a ±1 scale. Example: 16 bits gives 2^−15 ≈
        // 3.05e-5.
        const float step = std::ldexp (1.0f, 1 - c.precision); // one step of the format
        float worst = 0.0f;
        for (size_t ear = 0; ear < 2; ++ear)
            for (size_t k = 0; k < (size_t) kFrames; ++k)
                worst = std::max (worst, std::fabs (out.channels[ear][k] - reference.channels[ear][k]));
        // Each sample may be off from the float render by at most one step of its format.
        EXPECT_LE (worst, step) << what;
        // Deleted after each case, so a later case with the same file name cannot pass on a file
        // an earlier run left.
        folder.getChildFile (c.output).deleteFile();
    }
}

TEST_F (RenderProgram, ReadsEveryInputFormat)
{
    // The same 24-bit samples in three containers render alike; Ogg Vorbis is lossy, so it
    // only has to come through whole.
    const auto input = noise (6, 4000, 0.25f);
    // The same noise is written at 24 bits into three lossless containers, so all three must give
    // the same render bytes.
    const char* lossless[] = { "in.wav", "in.flac", "in.aiff" };
    for (const char* name : lossless)
        writeAudio (file (name), input, 48000.0, 24);
    writeAudio (file ("in.ogg"), input, 48000.0, 32);

    juce::MemoryBlock reference;
    for (const char* name : lossless)
    {
        // Each lossless input is rendered to the same out.wav. The first render's bytes become the
        // reference for the others.
        const auto run = render ({ name, "out.wav", "--bits", "32f" });
        ASSERT_EQ (run.status, 0) << name;
        EXPECT_EQ (run.err, "") << name << ": a complete file holds all its header announces";
        juce::MemoryBlock bytes;
        ASSERT_TRUE (file ("out.wav").loadFileAsData (bytes));
        if (reference.isEmpty())
            reference = bytes;
        else
            EXPECT_TRUE (bytes == reference) << name;
    }

    // Without --bits, so the default output depth is used. Only the length and some energy are
    // checked, because Vorbis changes the samples.
    const auto fromOgg = renderOk ({ "in.ogg" }, "out.wav");
    ASSERT_EQ (fromOgg.channels.size(), 2u);
    EXPECT_EQ (fromOgg.frames(), 4000u);
    // Some energy in the left ear shows the lossy file's audio came through and was not silence.
    EXPECT_GT (energy (fromOgg.channels[0]), 0.0);
}

TEST_F (RenderProgram, BadInputFailsWithOneLineAndLeavesNoFile)
{
    writeAudio (file ("in6.wav"), noise (6, 1000));
    writeAudio (file ("in4.wav"), noise (4, 1000));
    writeAudio (file ("in3.wav"), noise (3, 1000));
    writeAudio (file ("in12.wav"), noise (12, 1000));
    writeAudio (file ("empty.wav"), silence (2, 0));
    writeAudio (file ("empty.ogg"), silence (2, 0));
    // Headers that announce three seconds, and nothing after them.
    for (const char* name : { "headeronly.wav", "headeronly.aiff" })
    {
        writeAudio (file (name), noise (2, 144000), 48000.0, 16);
        // Removes exactly the 144000 × 4 bytes of samples, leaving a header that announces three
        // seconds.
        cutAfter (file (name), file (name).getSize() - 144000 * 4);
    }
    writeAudio (file ("headeronly.flac"), noise (2, 144000, 1.0f), 48000.0, 16);
    // Full-scale noise keeps FLAC frames large, so 1000 bytes end inside the first frame.
    cutAfter (file ("headeronly.flac"), 1000); // inside the first frame
    file ("notaudio.wav").replaceWithText ("this is not audio\n");
    file ("afile").replaceWithText ("x");
    file ("folder.wav").createDirectory();
    // Creates link.wav as a symbolic link to in6.wav. Writing to it must be refused as writing
    // over the input.
    file ("in6.wav").createSymbolicLink (file ("link.wav"), true);
    file ("sub").createDirectory();

    struct Case
    {
        std::vector<std::string> arguments;
        const char* message;
        int status;
    };
    // Each case is a full argument list, so the cases can leave out files or give too many, and
    // also check the --demo rules.
    const Case cases[] = {
        { { "missing.wav", "out.wav" }, "input 'missing.wav' does not exist", 1 },
        { { "notaudio.wav", "out.wav" }, "is not a WAV, AIFF, FLAC or Ogg Vorbis file", 1 },
        { { "sub", "out.wav" }, "is a folder, not an audio file", 1 },
        { { "empty.wav", "out.wav" }, "input 'empty.wav' holds no audio", 1 },
        { { "empty.ogg", "out.wav" }, "input 'empty.ogg' holds no audio", 1 },
        { { "headeronly.wav", "out.wav" }, "input 'headeronly.wav' holds no audio (its header announces 3.000 s)", 1 },
        { { "headeronly.aiff", "out.wav" }, "input 'headeronly.aiff' holds no audio (its header announces 3.000 s)", 1 },
        { { "headeronly.flac", "out.wav" }, "input 'headeronly.flac' holds no audio (its header announces 3.000 s)", 1 },
        { { "in4.wav", "out.wav" }, "cannot tell the layout of a 4-channel file: name one with --layout (see --help)", 2 },
        { { "in3.wav", "out.wav" }, "cannot tell the layout of a 3-channel file", 2 },
        { { "in6.wav", "out.wav", "--layout", "7.1" }, "reads 8 channels but 'in6.wav' has 6", 2 },
        { { "in4.wav", "out.wav", "--layout", "5.1" }, "reads 6 channels but 'in4.wav' has 4", 2 },
        { { "in6.wav", "out.wav", "--layout", "7.2" }, "unknown layout '7.2'", 2 },
        { { "in6.wav", "out.wav", "--frobnicate" }, "unknown option '--frobnicate'", 2 },
        { { "in6.wav", "out.wav", "--angle", "361" }, "--angle takes degrees from 0 to 360, not '361'", 2 },
        { { "in6.wav", "out.wav", "--angle=-1" }, "--angle takes degrees", 2 },
        { { "in6.wav", "out.wav", "--width", "50%" }, "--width takes a percentage from 0 to 100, not '50%'", 2 },
        { { "in6.wav", "out.wav", "--gain", "10.5" }, "--gain takes decibels from -90 to 10", 2 },
        { { "in6.wav", "out.wav", "--gain", "nan" }, "--gain takes decibels", 2 },
        { { "in6.wav", "out.wav", "--gain", "1e999" }, "--gain takes decibels", 2 },
        { { "in6.wav", "out.wav", "--bass", "4" }, "--bass takes off, 3, 6 or 9, not '4'", 2 },
        { { "in6.wav", "out.wav", "--bits", "20" }, "--bits takes 16, 24 or 32f", 2 },
        { { "in6.wav", "out.wav", "--block", "0" }, "--block takes a whole number", 2 },
        { { "in6.wav", "out.wav", "--angle" }, "--angle needs a value", 2 },
        { { "in6.wav", "out.wav", "--tail=yes" }, "--tail takes no value", 2 },
        { { "in6.wav", "in6.wav" }, "is the input file", 2 },
        { { "in6.wav", "sub/../in6.wav" }, "is the input file", 2 },
        { { "in6.wav", "link.wav" }, "is the input file", 2 },
        { { "in6.wav", "nowhere/out.wav" }, "does not exist", 1 },
        { { "in6.wav", "afile/out.wav" }, "is not a folder", 1 },
        { { "in6.wav", "folder.wav" }, "is a folder", 1 },
        { { "in6.wav", "out.mp3" }, "cannot write '.mp3' files: use .wav, .flac, .aif or .aiff", 2 },
        { { "in6.wav", "out" }, "has no extension", 2 },
        { { "in6.wav", "out.flac", "--bits", "32f" }, "32-bit float needs a .wav output", 2 },
        { { "in6.wav" }, "missing the output file", 2 },
        { {}, "missing the input and output files", 2 },
        { { "in6.wav", "a.wav", "b.wav" }, "one input and one output file, not 3 files", 2 },
        { { "--demo", "out.wav", "in6.wav" }, "--demo takes only the output file", 2 },
        { { "--demo", "out.wav", "--layout", "5.1" }, "--layout does not apply to --demo", 2 },
        { { "in6.wav", "out.wav", "--layout", "5.1.4" }, "reads 10 channels but 'in6.wav' has 6", 2 },
        { { "in6.wav", "out.wav", "--precise=1" }, "--precise takes no value", 2 },
    };

    // The listing and the input's bytes are taken before any case runs. Every case must leave both
    // unchanged.
    const auto before = listing();
    juce::MemoryBlock inputBefore;
    ASSERT_TRUE (file ("in6.wav").loadFileAsData (inputBefore));

    for (const auto& c : cases)
    {
        std::string what;
        for (const auto& a : c.arguments)
            what += a + " ";
        const auto run = render (c.arguments);
        EXPECT_EQ (run.status, c.status) << what;
        EXPECT_NE (run.err.find (c.message), std::string::npos) << what << "\n" << run.err;
        // Each failure is described on exactly one line of stderr.
        EXPECT_EQ (std::count (run.err.begin(), run.err.end(), '\n'), 1) << what << "\n" << run.err;
        // A message may point to --help, but no more than once.
        EXPECT_LE (occurrences (run.err, "--help"), 1) << what << ": the way to the help, once\n" << run.err;
        EXPECT_EQ (listing(), before) << what << ": nothing written, nothing left behind";
    }

    juce::MemoryBlock inputAfter;
    ASSERT_TRUE (file ("in6.wav").loadFileAsData (inputAfter));
    // Not even a refused output naming the input, such as link.wav or sub/../in6.wav, may touch
    // the input.
    EXPECT_TRUE (inputAfter == inputBefore);
}

TEST_F (RenderProgram, AnInterruptedRenderLeavesNothingBehind)
{
    // Long enough, a frame at a time, to be interrupted while it writes.
    writeAudio (file ("in.wav"), noise (8, 48000 * 20), 48000.0, 16);
    const auto before = listing();
    const pid_t pid = spawn ({ "in.wav", "out.wav", "--block", "1" });

    // Polls every 10 ms, for at most 500 rounds (about five seconds), for a hidden temporary whose
    // name starts ".out.wav.part" and which holds at least one byte.
    bool writing = false;
    for (int i = 0; i < 500 && ! writing; ++i)
    {
        std::this_thread::sleep_for (std::chrono::milliseconds (10));
        for (const auto& entry : juce::RangedDirectoryIterator (folder, false, ".out.wav.part*"))
            writing = writing || entry.getFile().getSize() > 0;
    }
    ASSERT_TRUE (writing) << "the render should be writing its temporary";

    ::kill (pid, SIGINT);
    const auto run = finish (pid);
    // The program has to end by the signal, not with an exit code.
    EXPECT_EQ (run.status, -SIGINT);
    // Both the temporary and the output must be gone.
    EXPECT_EQ (listing(), before) << "neither the output nor its temporary";
}

TEST_F (RenderProgram, DemoPlacesEachLoudspeakerInTurn)
{
    // --demo needs no input. It must give seven seconds at 48 kHz, one second for each loudspeaker
    // listed below.
    const auto out = renderOk ({ "--bits", "32f", "--demo" }, "demo.wav");
    ASSERT_EQ (out.channels.size(), 2u);
    EXPECT_EQ (out.rate, 48000.0);
    ASSERT_EQ (out.frames(), 7u * 48000u);

    // The order in which the demo plays the loudspeakers, one second each.
    const std::pair<const char*, Side> positions[] = { { "L", Side::left },     { "C", Side::centre },
                                                       { "R", Side::right },    { "Rss", Side::right },
                                                       { "Rsr", Side::right },  { "Lsr", Side::left },
                                                       { "Lss", Side::left } };
    for (size_t i = 0; i < 7; ++i)
    {
        const size_t from = i * 48000, to = from + 48000;
        expectSide (leftOverRightDb (out, from, to), positions[i].second, positions[i].first);
        // Each second must hold sound, so no loudspeaker is skipped.
        EXPECT_GT (energy (out.channels[0], from, to) + energy (out.channels[1], from, to), 1.0) << positions[i].first;
    }

    float peak = 0.0f;
    for (const auto& ear : out.channels)
        for (const float x : ear)
            peak = std::max (peak, std::fabs (x));
    // The peak must stay below 0.9 on a ±1 scale.
    EXPECT_LT (peak, 0.9f) << "headroom left in every format";
}

TEST_F (RenderProgram, HelpAndVersion)
{
    const auto help = render ({ "--help" });
    EXPECT_EQ (help.status, 0);
    // rfind from position 0 matches only at the start, so this checks that the help text begins
    // with the usage line.
    EXPECT_EQ (help.out.rfind ("Usage: vendrasolith-render INPUT OUTPUT", 0), 0u) << help.out;
    EXPECT_NE (help.out.find ("\"C L R Lss Rss Lsr Rsr LFE\""), std::string::npos);
    EXPECT_NE (help.out.find ("\"L R C LFE Lrs Rrs Lss Rss Ltf Rtf Ltr Rtr\""), std::string::npos);
    EXPECT_NE (help.out.find ("--precise"), std::string::npos);
    EXPECT_EQ (help.err, "");

    const auto version = render ({ "--version" });
    EXPECT_EQ (version.status, 0);
    // The exact version line, with its newline.
    EXPECT_EQ (version.out, "vendrasolith-render 1.1.0\n");
}
//==============================================================================
// --true-rate: the plug-in's rate option.

TEST_F (RenderProgram, TrueRateKeepsTheSideLoudspeakersDelayAtEveryRate)
{
    // The reference is the side impulse's time difference at 44.1 kHz without the option. It is
    // negative, meaning the right ear hears the sound first.
    const double reference = renderSideImpulse (44100.0, {}).itdMicroseconds;
    EXPECT_LT (reference, -600.0) << "the right ear hears it first";

    for (const double rate : { 48000.0, 96000.0, 192000.0 })
    {
        SCOPED_TRACE (std::to_string ((int) rate) + " Hz");
        const auto on = renderSideImpulse (rate, { "--true-rate" });
        // With --true-rate, the time difference must stay within 5% of the 44.1 kHz value at every
        // higher rate.
        EXPECT_NEAR (on.itdMicroseconds, reference, 0.05 * std::fabs (reference));
        EXPECT_EQ (on.out.frames(), (size_t) rate / 2) << "as long as the input, the latency dropped";
        // The reference is negative, so this requires a smaller magnitude without the option.
        // Example: a reference of −650 µs sets the bound at −617.5 µs.
        EXPECT_GT (renderSideImpulse (rate, {}).itdMicroseconds, 0.95 * reference) << "shorter without the option";
    }

    // Uses the side.wav the last renderSideImpulse left behind. A value given to this flag must be
    // refused.
    const auto run = render ({ "side.wav", "x.wav", "--true-rate=1" });
    EXPECT_EQ (run.status, 2);
    EXPECT_NE (run.err.find ("--true-rate takes no value"), std::string::npos) << run.err;
}

//==============================================================================
// --hrtf: a listener's own head-related responses from a SOFA file.
#if VENDRASOLITH_TEST_SOFA
bool kemarInstalled() { return juce::File (VENDRASOLITH_KEMAR_SOFA).existsAsFile(); }

// At 44.1 kHz, the SOFA file the built-in table comes from must render, with the same width and
// angle, within 1e-5 of the built-in table.
TEST_F (RenderProgram, HrtfFromTheBuiltInTablesSourceRendersAsTheBuiltInTable)
{
    if (! kemarInstalled())
        GTEST_SKIP() << VENDRASOLITH_KEMAR_SOFA << " is not installed";

    // At the measurement's own rate the same pipeline makes the same table.
    writeAudio (file ("in.wav"), noise (8, 20000, 0.3f), 44100.0);
    const auto builtIn = renderOk ({ "in.wav", "--bits", "32f", "--width", "70", "--angle", "20" }, "builtin.wav");
    const auto run = render ({ "in.wav", "own.wav", "--bits", "32f", "--width", "70", "--angle", "20",
                               "--hrtf", VENDRASOLITH_KEMAR_SOFA });
    ASSERT_EQ (run.status, 0) << run.err;
    // An HRTF file that needs neither cutting nor nearest-direction choices gives no warning.
    EXPECT_EQ (run.err, "") << "nothing to warn about";
    const auto own = readAudio (file ("own.wav"));
    ASSERT_EQ (own.frames(), builtIn.frames());

    float worst = 0.0f, peak = 0.0f;
    for (size_t ear = 0; ear < 2; ++ear)
        for (size_t k = 0; k < own.frames(); ++k)
        {
            worst = std::max (worst, std::fabs (own.channels[ear][k] - builtIn.channels[ear][k]));
            peak = std::max (peak, std::fabs (builtIn.channels[ear][k]));
        }
    EXPECT_GT (peak, 0.05f);
    // An absolute bound, unlike the relative bounds elsewhere. The peak check above keeps it
    // meaningful.
    EXPECT_LT (worst, 1.0e-5f);
}

TEST_F (RenderProgram, HrtfIsResampledToTheInputsRate)
{
    if (! kemarInstalled())
        GTEST_SKIP() << VENDRASOLITH_KEMAR_SOFA << " is not installed";

    // The time between the ears is the head's, in microseconds, whatever the file's rate.
    const double reference = renderSideImpulse (44100.0, { "--hrtf", VENDRASOLITH_KEMAR_SOFA }).itdMicroseconds;
    EXPECT_LT (reference, -600.0) << "the right ear hears it first";
    for (const double rate : { 48000.0, 96000.0 })
    {
        SCOPED_TRACE (std::to_string ((int) rate) + " Hz");
        const auto cut = renderSideImpulse (rate, { "--hrtf", VENDRASOLITH_KEMAR_SOFA });
        const auto whole = renderSideImpulse (rate, { "--hrtf", VENDRASOLITH_KEMAR_SOFA, "--true-rate" });
        EXPECT_NEAR (cut.itdMicroseconds, reference, 0.03 * std::fabs (reference));
        EXPECT_NEAR (whole.itdMicroseconds, reference, 0.03 * std::fabs (reference));

        // Without --true-rate the responses end 256 taps in (the direct sound sits 24 taps
        // before the latency); with it they last about as long as at 44.1 kHz (5.3 ms
        // after the direct sound). Past their end only the transforms' rounding is left.
        constexpr double rounding = 1.0e-12;
        // Adds up both ears' energy over [from, to). By default it runs to the end of the file.
        const auto both = [] (const SideImpulse& a, size_t from, size_t to = std::numeric_limits<size_t>::max())
        { return energy (a.out.channels[0], from, to) + energy (a.out.channels[1], from, to); };
        // The short responses end 256 − 24 = 232 frames after the impulse. Example: at 48 kHz the
        // impulse is at 4800, so the cut form must be silent from frame 5032 on. longEnd sits 5 ms
        // after the impulse, which is 480 frames at 96 kHz.
        const size_t end = cut.at + 256 - 24, longEnd = whole.at + (size_t) (5.0e-3 * rate);
        EXPECT_LT (both (cut, end), rounding);
        // Between the short end and longEnd, the long responses must still carry energy, well
        // above rounding.
        EXPECT_GT (both (whole, end, longEnd), 1000.0 * rounding);
        // Half a millisecond past longEnd, the long responses must have died away to rounding as
        // well.
        EXPECT_LT (both (whole, longEnd + (size_t) (0.5e-3 * rate)), rounding);
    }
}

// Checks the SOFA responses against the built-in table resampled by --true-rate, at rates other
// than 44.1 kHz.
TEST_F (RenderProgram, HrtfPlacesTheDirectSoundAsTheRateOptionDoes)
{
    if (! kemarInstalled())
        GTEST_SKIP() << VENDRASOLITH_KEMAR_SOFA << " is not installed";

    // The built-in table's own measurements at another rate: the direct sound on the same
    // sample as the built-in table resampled by --true-rate, and with --true-rate as well
    // the very same responses.
    for (const double rate : { 48000.0, 88200.0, 96000.0 })
    {
        SCOPED_TRACE (std::to_string ((int) rate) + " Hz");
        const auto builtIn = renderSideImpulse (rate, { "--true-rate" }).out;
        const auto own = renderSideImpulse (rate, { "--hrtf", VENDRASOLITH_KEMAR_SOFA }).out;
        const auto ownTrue = renderSideImpulse (rate, { "--hrtf", VENDRASOLITH_KEMAR_SOFA, "--true-rate" }).out;
        ASSERT_EQ (own.channels.size(), 2u);
        ASSERT_EQ (builtIn.channels.size(), 2u);
        float worst = 0.0f, peak = 0.0f;
        for (size_t ear = 0; ear < 2; ++ear)
        {
            const std::vector<double> a (builtIn.channels[ear].begin(), builtIn.channels[ear].end());
            const std::vector<double> b (own.channels[ear].begin(), own.channels[ear].end());
            // Without --true-rate, the SOFA responses must begin on the same sample as the
            // resampled built-in table, ear by ear.
            EXPECT_EQ (vendrasolith::hrtf::onsetSample (b), vendrasolith::hrtf::onsetSample (a)) << "ear " << ear;
            for (size_t k = 0; k < builtIn.frames(); ++k)
            {
                worst = std::max (worst, std::fabs (ownTrue.channels[ear][k] - builtIn.channels[ear][k]));
                peak = std::max (peak, std::fabs (builtIn.channels[ear][k]));
            }
        }
        // With --true-rate, the whole output must match the built-in render within a millionth of
        // its peak times ten.
        EXPECT_LT (worst, 1.0e-5f * peak);
    }
}

TEST_F (RenderProgram, HrtfInPreciseModeIsTheWholeSet)
{
    if (! kemarInstalled())
        GTEST_SKIP() << VENDRASOLITH_KEMAR_SOFA << " is not installed";

    // The built-in set's own file in precise mode, with the height layout and with the head
    // turned, sounds as the built-in sphere does: the whole set is heard, not only the ring.
    writeAudio (file ("in12.wav"), noise (12, 22050), 44100.0);
    // Three settings are tried: precise mode reading the file as 7.1, the default for twelve
    // channels, and a fixed head turn.
    for (const auto& extra : std::vector<std::vector<std::string>> { { "--precise", "--layout", "7.1" },
                                                                     {},
                                                                     { "--yaw", "30" } })
    {
        std::vector<std::string> builtInArguments { "in12.wav", "--bits", "32f" };
        builtInArguments.insert (builtInArguments.end(), extra.begin(), extra.end());
        auto ownArguments = builtInArguments;
        ownArguments.insert (ownArguments.end(), { "--hrtf", VENDRASOLITH_KEMAR_SOFA });
        const auto builtIn = renderOk (builtInArguments, "builtin.wav");
        const auto own = renderOk (ownArguments, "own.wav");
        ASSERT_EQ (own.frames(), builtIn.frames());
        float worst = 0.0f, peak = 0.0f;
        for (size_t ear = 0; ear < 2; ++ear)
            for (size_t k = 0; k < own.frames(); ++k)
            {
                worst = std::max (worst, std::fabs (own.channels[ear][k] - builtIn.channels[ear][k]));
                peak = std::max (peak, std::fabs (builtIn.channels[ear][k]));
            }
        EXPECT_GT (peak, 0.05f);
        // The failure message names the setting: "7.1.4" for the default case, otherwise the first
        // option.
        EXPECT_LT (worst, 1.0e-5f) << (extra.empty() ? std::string ("7.1.4") : extra[0]);
    }

    // Another head's set is heard there too: a modelled head's time difference, not the dummy's.
    using namespace vendrasolith::fixtures;
    // A file made from a modelled head. As the 8-degree case below shows, the third argument is
    // the spacing between measured directions.
    writeSofa (path ("head.sofa"), sphericalHeadContents (44100.0, 256, 10.0, { -30.0, 0.0, 30.0 }));
    const auto ears = sphericalHeadResponses (270.0, 0.0, 44100.0, 256);
    // The model's own time difference for the arguments 270 and 0, in microseconds. The precise
    // render through its file must come within 2% of it.
    const double model = 1e6 * vendrasolith::hrtf::interauralDelaySeconds (ears[0], ears[1], 44100.0);
    const double dummy = renderSideImpulse (44100.0, { "--precise" }).itdMicroseconds;
    const double own = renderSideImpulse (44100.0, { "--precise", "--hrtf", "head.sofa" }).itdMicroseconds;
    EXPECT_NEAR (own, model, 0.02 * std::fabs (model)) << "the dummy head's: " << dummy;
    // The model must also differ from the built-in head by more than 20 µs, so the match above
    // cannot come from the built-in set.
    EXPECT_GT (std::fabs (own - dummy), 20.0);
}

TEST_F (RenderProgram, HrtfWarnsOfDirectionsOffAndOfResponsesCutShort)
{
    using namespace vendrasolith::fixtures;
    // A short stereo input at 48 kHz is enough for the warnings to be printed.
    writeAudio (file ("in.wav"), noise (2, 5000), 48000.0);

    // Measured every 8 degrees: the nearest directions are used, up to 2 degrees off.
    writeSofa (path ("coarse.sofa"), sphericalHeadContents (48000.0, 128, 8.0, { 0.0 }));
    auto run = render ({ "in.wav", "out.wav", "--hrtf", "coarse.sofa" });
    EXPECT_EQ (run.status, 0) << run.err;
    EXPECT_NE (run.err.find ("the nearest are used (330 by 2.0, 30 by 2.0, 250 by 2.0, 110 by 2.0, 270 by 2.0, 90 by 2.0 degrees off)"),
               std::string::npos) << run.err;
    // All of these directions are reported together on one line.
    EXPECT_EQ (occurrences (run.err, "\n"), 1) << run.err;

    // Measured in a room: far more than the 256 taps, cut with the fade.
    auto roomy = sphericalHeadContents (48000.0, 4096, 10.0, { 0.0 });
    for (auto& ears : roomy.responses)
        for (auto& response : ears)
            for (size_t t = 300; t < response.size(); t += 2)
                response[t] += 0.02 * std::exp (-double (t) / 2000.0) * (t % 4 == 0 ? 1.0 : -1.0);
    writeSofa (path ("roomy.sofa"), roomy);
    run = render ({ "in.wav", "out.wav", "--hrtf", "roomy.sofa" });
    EXPECT_EQ (run.status, 0) << run.err;
    EXPECT_NE (run.err.find ("run longer than 256 taps at 48000 Hz; they are cut there with a fade"), std::string::npos)
        << run.err;
    // Cutting the long responses does not change the output length.
    EXPECT_EQ (readAudio (file ("out.wav")).frames(), 5000u);
}

TEST_F (RenderProgram, UnusableHrtfFilesFailWithOneLineAndLeaveNoFile)
{
    using namespace vendrasolith::fixtures;
    writeAudio (file ("in.wav"), noise (2, 3000));
    // A valid set that each case below breaks in one way only.
    const auto good = sphericalHeadContents (44100.0, 128, 10.0, { 0.0 });
    // Copies the valid contents, applies one change, and writes the result under the given name.
    const auto writeWith = [&] (const char* name, auto change)
    {
        auto contents = good;
        change (contents);
        writeSofa (path (name), contents);
    };
    writeWith ("convention.sofa", [] (SofaContents& c) { c.convention = "SingleRoomSRIR"; });
    // A sample rate far outside what the program accepts.
    writeWith ("rate.sofa", [] (SofaContents& c) { c.sampleRate = 3.0e6; });
    // A single sample that is not a number, in the first ear of measurement 5, is enough to refuse
    // the file.
    writeWith ("nan.sofa", [] (SofaContents& c) { c.responses[5][0][7] = std::numeric_limits<double>::quiet_NaN(); });
    // Moves every measurement up to 30 degrees of elevation, so no measurement lies within 5
    // degrees of any loudspeaker direction.
    writeWith ("above.sofa", [] (SofaContents& c) { for (auto& p : c.positions) p.elevation = 30.0; });
    writeWith ("swapped.sofa", [] (SofaContents& c)
               {
                   // Right ear first, and its data with it: the wrong way round for SOFA.
                   c.receiverPositions = { 0.0, -0.09, 0.0, 0.0, 0.09, 0.0 };
                   for (auto& ears : c.responses)
                       std::swap (ears[0], ears[1]);
               });
    writeWith ("mirrored.sofa", [] (SofaContents& c)
               {
                   // Positions as SOFA wants them, data of the other ear: sides come out mirrored.
                   for (auto& ears : c.responses)
                       std::swap (ears[0], ears[1]);
               });
    // A file that is not SOFA at all, to check how an unreadable file is reported.
    file ("text.sofa").replaceWithText ("not a SOFA file\n");

    struct Case
    {
        std::vector<std::string> arguments;
        const char* message;
        int status;
    };
    // Status 1 when the SOFA file cannot be used, 2 when --hrtf is missing its value or the value
    // is empty.
    const Case cases[] = {
        { { "--hrtf", "missing.sofa" }, "HRTF file 'missing.sofa' does not exist", 1 },
        { { "--hrtf", "text.sofa" }, "HRTF file 'text.sofa' is not a SOFA file", 1 },
        { { "--hrtf", "convention.sofa" }, "holds the SOFA convention 'SingleRoomSRIR'", 1 },
        { { "--hrtf", "rate.sofa" }, "gives a sample rate of 3e+06 Hz", 1 },
        { { "--hrtf", "nan.sofa" }, "holds response samples that are not numbers", 1 },
        { { "--hrtf", "above.sofa" }, "has no measurement within 5 degrees of the 330-degree loudspeaker", 1 },
        { { "--hrtf", "swapped.sofa" }, "does not hold the left ear as receiver 0", 1 },
        { { "--hrtf", "mirrored.sofa" }, "cannot be used: the near ear of feed L (330 degrees) is not louder", 1 },
        { { "--hrtf" }, "--hrtf needs a value", 2 },
        { { "--hrtf=" }, "--hrtf needs a SOFA file", 2 },
    };

    const auto before = listing();
    for (const auto& c : cases)
    {
        std::vector<std::string> arguments { "in.wav", "out.wav" };
        arguments.insert (arguments.end(), c.arguments.begin(), c.arguments.end());
        std::string what;
        for (const auto& a : arguments)
            what += a + " ";
        const auto run = render (arguments);
        EXPECT_EQ (run.status, c.status) << what;
        EXPECT_NE (run.err.find (c.message), std::string::npos) << what << "\n" << run.err;
        EXPECT_EQ (occurrences (run.err, "\n"), 1) << what << "\n" << run.err;
        // A refused HRTF file leaves neither an output nor a temporary.
        EXPECT_EQ (listing(), before) << what << ": nothing written, nothing left behind";
    }
}
#endif
} // namespace

namespace
{
/** A mono file with impulses at the given seconds, rendered with the options; the left-over-
    right level of each impulse's response. */
std::vector<double> impulseSides (const RenderProgram&, const Audio& out, const std::vector<double>& seconds)
{
    // The fixture argument is not used. For each time, the left-over-right level is measured over
    // the 2048 frames starting at that second of the output.
    std::vector<double> sides;
    for (double at : seconds)
    {
        const auto from = (size_t) (at * out.rate);
        sides.push_back (leftOverRightDb (out, from, from + 2048));
    }
    return sides;
}

// Adds a helper that renders mono impulses, for the tests that turn the head.
struct HeadRender : RenderProgram
{
    Audio renderImpulses (const std::vector<double>& seconds, std::vector<std::string> options)
    {
        // Three seconds of mono silence at 48 kHz, with an impulse of 0.5 at frame at × 48000 for
        // each time given.
        auto input = silence (1, 48000 * 3);
        for (double at : seconds)
            input[0][(size_t) (at * 48000)] = 0.5f;
        writeAudio (file ("mono.wav"), input);
        // The input and the float output depth go before the caller's options.
        options.insert (options.begin(), { "mono.wav", "--bits", "32f" });
        return renderOk (options, "mono-out.wav");
    }
};

TEST_F (HeadRender, AFixedTurnOfTheHeadMovesTheSceneTheOtherWay)
{
    // With the head facing ahead, a mono impulse comes out centred, within 1 dB.
    const auto ahead = renderImpulses ({ 1.0 }, {});
    EXPECT_NEAR (impulseSides (*this, ahead, { 1.0 })[0], 0.0, 1.0);

    const auto turnedRight = renderImpulses ({ 1.0 }, { "--yaw", "90" });
    // Turning the head right by 90 degrees must put the centre more than 10 dB to the left.
    EXPECT_GT (impulseSides (*this, turnedRight, { 1.0 })[0], 10.0) << "head right: the centre on the left";
    const auto turnedLeft = renderImpulses ({ 1.0 }, { "--yaw=-90" });
    // --yaw=-90 uses the equals form, so the negative number is not taken for an option.
    EXPECT_LT (impulseSides (*this, turnedLeft, { 1.0 })[0], -10.0) << "head left: the centre on the right";
}

TEST_F (HeadRender, ARecordedMovementIsFollowed)
{
    // Ahead for the first second, then a quarter turn right, held from 2 s on.
    file ("turn.csv").replaceWithText ("time,yaw,pitch,roll\n0,0,0,0\n1.2,0,0,0\n# turning\n1.8,90,0,0\n");
    const auto out = renderImpulses ({ 0.5, 1.5, 2.5 }, { "--head-track", "turn.csv" });
    const auto sides = impulseSides (*this, out, { 0.5, 1.5, 2.5 });
    EXPECT_NEAR (sides[0], 0.0, 1.0) << "before the turn";
    EXPECT_GT (sides[1], 2.0) << "half-way through the turn";
    // Half-way through the turn, the level must lie between no turn and the full turn.
    EXPECT_LT (sides[1], sides[2]) << "half-way through the turn";
    EXPECT_GT (sides[2], 10.0) << "after the turn";
}

TEST_F (HeadRender, MistakesAreNamed)
{
    writeAudio (file ("in.wav"), noise (1, 4800));
    // back.csv goes from 2 s back to 1 s on its third line. short.csv has three fields. wide.csv
    // has a yaw of 1000. empty.csv has only a header.
    file ("back.csv").replaceWithText ("0,0,0,0\n2,10,0,0\n1,20,0,0\n");
    file ("short.csv").replaceWithText ("0,0,0\n");
    file ("wide.csv").replaceWithText ("0,1000,0,0\n");
    file ("empty.csv").replaceWithText ("time,yaw,pitch,roll\n");
    // A fixed angle given together with a head track must be refused, and so must each malformed
    // track.
    expectMistakes ({
        { { "--yaw", "800" }, "--yaw takes degrees from -720 to 720", 2 },
        { { "--pitch", "nan" }, "--pitch takes degrees", 2 },
        { { "--yaw", "10", "--head-track", "back.csv" }, "leave out --yaw, --pitch and --roll", 2 },
        { { "--head-track", "missing.csv" }, "head track 'missing.csv' cannot be read", 1 },
        { { "--head-track", "back.csv" }, "line 3: times must start at 0 or later and never go back", 1 },
        { { "--head-track", "short.csv" }, "line 1: expected time,yaw,pitch,roll", 1 },
        { { "--head-track", "wide.csv" }, "line 1: angles must lie within -720 and 720 degrees", 1 },
        { { "--head-track", "empty.csv" }, "holds no rows", 1 },
    });
}
} // namespace

namespace
{
/** A state block as the plug-in saves it, for the settings given. */
juce::MemoryBlock savedState (const std::function<void (VantorAudioProcessor&)>& set)
{
    // A fresh processor with only the given settings changed, saved as the plug-in saves its state
    // for a host.
    VantorAudioProcessor processor (juce::PluginHostType::UnknownHost);
    set (processor);
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

TEST_F (RenderProgram, AStateRendersWithItsSettings)
{
    writeAudio (file ("in.wav"), noise (8, 24000));
    const auto state = savedState ([] (VantorAudioProcessor& p)
    {
        // These values pair with the options below. 0.25 of a turn is --angle 90, 0.4 is --width
        // 40, 0.8 goes with --gain -10, step 2 with --bass 6, and configuration 6 with --layout
        // 7.1-film.
        p.getParameterObject (VantorAudioProcessor::angleIndex)->setValue (0.25f);
        p.getParameterObject (VantorAudioProcessor::widthIndex)->setValue (0.4f);
        p.getParameterObject (VantorAudioProcessor::gainIndex)->setValue (0.8f);
        p.setBassBoostStep (2);
        p.setPrecise (true);
        p.requestInputConfiguration (6); // L C R Lss Rss Lsr Rsr LFE
    });
    ASSERT_TRUE (file ("project.state").replaceWithData (state.getData(), state.getSize()));
    // The document alone, as a person may copy it out of a host's project.
    file ("project.xml").replaceWithText (juce::String::fromUTF8 ((const char*) state.getData() + 8, (int) state.getSize() - 9));

    const auto expected = renderOk ({ "in.wav", "--bits", "32f", "--angle", "90", "--width", "40", "--gain", "-10",
                                      "--bass", "6", "--precise", "--layout", "7.1-film" }, "options.wav");
    for (const char* stateFile : { "project.state", "project.xml" })
    {
        // Both the saved block and the bare document must give exactly the render the matching
        // options give.
        const auto fromState = renderOk ({ "in.wav", "--bits", "32f", "--state", stateFile }, "state.wav");
        ASSERT_EQ (fromState.frames(), expected.frames()) << stateFile;
        float worst = 0.0f;
        for (size_t ear = 0; ear < 2; ++ear)
            for (size_t k = 0; k < expected.frames(); ++k)
                worst = std::max (worst, std::fabs (fromState.channels[ear][k] - expected.channels[ear][k]));
        // The match must be exact, not within a tolerance.
        EXPECT_EQ (worst, 0.0f) << stateFile << ": the same settings give the same samples";
    }
}

TEST_F (RenderProgram, StateMistakesAreNamed)
{
    writeAudio (file ("in.wav"), noise (2, 4800));
    file ("text.state").replaceWithText ("not a state at all\n");
    // A state saved with configuration 5, which reads eight channels. The stereo in.wav must be
    // refused against it.
    const auto eight = savedState ([] (VantorAudioProcessor& p) { p.requestInputConfiguration (5); });
    ASSERT_TRUE (file ("eight.state").replaceWithData (eight.getData(), eight.getSize()));
    // Options that a state already sets must be left out, whichever side of --state they appear
    // on.
    expectMistakes ({
        { { "--state", "missing.state" }, "state file 'missing.state' does not exist", 1 },
        { { "--state", "text.state" }, "state file 'text.state' holds no state this plug-in saved", 1 },
        { { "--state", "eight.state", "--angle", "10" }, "leave out --angle", 2 },
        { { "--width", "10", "--state", "eight.state" }, "leave out --width", 2 },
        { { "--state", "eight.state" }, "reads 8 channels but 'in.wav' has 2", 2 },
    });
}
} // namespace
