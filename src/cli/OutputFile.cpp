/*
 * Checks an output path and sample format before rendering, then writes a stereo file into a
 * hidden temporary in the target's folder and moves it over the target only once it reads back
 * complete. OutputTarget::check maps the extension to WAV, FLAC or AIFF, and refuses folders,
 * missing or unwritable folders, and the input file itself. OutputFile registers its temporary
 * with the platform layer so an interrupt deletes it. Its writes pass through a CheckedStream that
 * latches any failure into streamFailed. commit closes, syncs, verifies, sets permissions and
 * renames, and the destructor deletes the temporary if commit never finished.
 */
#include "OutputFile.h"

#include "PlatformFiles.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <system_error>

namespace vendrasolith::cli
{
namespace fs = std::filesystem;

namespace
{
std::string lowercase (std::string text)
{
    // The cast to unsigned char keeps tolower defined for bytes above 127; lowering lets ".WAV" or
    // ".Flac" match.
    std::transform (text.begin(), text.end(), text.begin(), [] (unsigned char c) { return (char) std::tolower (c); });
    return text;
}

std::unique_ptr<juce::AudioFormat> formatFor (ContainerFormat container)
{
    switch (container)
    {
        case ContainerFormat::flac: return std::make_unique<juce::FlacAudioFormat>();
        case ContainerFormat::aiff: return std::make_unique<juce::AiffAudioFormat>();
        case ContainerFormat::wav:  break;
    }
    // WAV is also the fallback for any value outside the switch.
    return std::make_unique<juce::WavAudioFormat>();
}

/** Passes everything to the file and remembers any failure, including those of the
    writes a writer makes from its destructor (the final header, FLAC's last frames). */
class CheckedStream final : public juce::OutputStream
{
public:
    // failed refers to OutputFile::streamFailed, so the flag outlives the writer that owns this
    // stream and stays readable after the writer is reset.
    CheckedStream (std::unique_ptr<juce::FileOutputStream> f, bool& failedFlag) : file (std::move (f)), failed (failedFlag) {}
    // The destructor flushes so that a failure in the last flush is latched before commit checks
    // streamFailed.
    ~CheckedStream() override { flush(); }

    void flush() override
    {
        file->flush();
        // Even with no return value from flush, the file's status is still checked, so a failed
        // flush is caught.
        note (true);
    }
    bool setPosition (juce::int64 position) override { return note (file->setPosition (position)); }
    juce::int64 getPosition() override { return file->getPosition(); }
    bool write (const void* data, size_t numBytes) override { return note (file->write (data, numBytes)); }

private:
    bool note (bool ok)
    {
        if (! ok || file->getStatus().failed())
            failed = true;
        return ok;
    }

    std::unique_ptr<juce::FileOutputStream> file;
    bool& failed;
};

int bitsOf (SampleFormat format)
{
    switch (format)
    {
        case SampleFormat::int16:   return 16;
        case SampleFormat::float32: return 32;
        case SampleFormat::int24:   break;
    }
    return 24;
}
} // namespace

//==============================================================================
OutputTarget OutputTarget::check (const std::string& path, std::optional<SampleFormat> requested, const std::string& inputPath)
{
    OutputTarget target;
    target.path = path;

    const fs::path file = fs::u8path (path); // UTF-8, as every path here
    const auto extension = lowercase (file.extension().u8string());
    if (extension == ".wav")
        target.container = ContainerFormat::wav;
    else if (extension == ".flac")
        target.container = ContainerFormat::flac;
    else if (extension == ".aif" || extension == ".aiff")
        target.container = ContainerFormat::aiff;
    else if (extension.empty())
        throw UsageError ("output '" + path + "' has no extension: use .wav, .flac, .aif or .aiff");
    else
        throw UsageError ("cannot write '" + extension + "' files: use .wav, .flac, .aif or .aiff");

    // Without --bits the output is 24-bit.
    target.sampleFormat = requested.value_or (SampleFormat::int24);
    if (target.sampleFormat == SampleFormat::float32 && target.container != ContainerFormat::wav)
        throw UsageError ("32-bit float needs a .wav output; .flac and .aiff take --bits 16 or 24");

    // The error_code overloads keep filesystem queries from throwing; a query that fails simply
    // answers false.
    std::error_code error;
    if (fs::is_directory (file, error))
        throw RenderError ("output '" + path + "' is a folder");

    // For a bare name such as "out.wav", the folder is the current working directory.
    const fs::path folder = fs::absolute (file, error).parent_path();
    if (! fs::exists (folder, error))
        throw RenderError ("output folder '" + folder.u8string() + "' does not exist");
    if (! fs::is_directory (folder, error))
        throw RenderError ("'" + folder.u8string() + "' is not a folder");
    if (std::string reason; ! platform::folderIsWritable (folder.u8string(), reason))
        throw RenderError ("cannot write to folder '" + folder.u8string() + "': " + reason);

    if (! inputPath.empty())
    {
        // If the input cannot be resolved, error is set and sameName becomes false; sameFile still
        // compares the paths.
        const auto input = fs::canonical (fs::u8path (inputPath), error);
        // weakly_canonical works for an output that does not exist yet, so "./in.wav" matches
        // "in.wav".
        const bool sameName = ! error && fs::weakly_canonical (file, error) == input;
        // equivalent catches an existing output that reaches the input under another spelling or
        // through a link.
        const bool sameFile = fs::exists (file, error) && fs::equivalent (file, fs::u8path (inputPath), error);
        if (sameName || sameFile)
            throw UsageError ("output '" + path + "' is the input file: choose another output name");
    }

    return target;
}

std::string OutputTarget::describe() const
{
    const std::string bits = sampleFormat == SampleFormat::float32 ? "32-bit float"
                           : sampleFormat == SampleFormat::int16   ? "16-bit" : "24-bit";
    const std::string name = container == ContainerFormat::flac ? "FLAC"
                           : container == ContainerFormat::aiff ? "AIFF" : "WAV";
    return bits + " " + name;
}

//==============================================================================
OutputFile::OutputFile (const OutputTarget& t, double sampleRate) : target (t)
{
    // The handler is installed before the temporary exists, so there is no moment when an
    // interrupt would leave it behind.
    platform::removePendingTemporaryOnInterrupt();

    const fs::path targetFile = fs::absolute (fs::u8path (target.path));
    // For example, "/music/out.wav" gives "/music/.out.wav.partXXXXXX", and createPendingTemporary
    // replaces the six X's.
    const std::string pattern = (targetFile.parent_path() / ("." + targetFile.filename().u8string() + ".partXXXXXX")).u8string();
    if (pattern.size() > platform::maxTemporaryPathLength())
        throw RenderError ("output path '" + target.path + "' is too long");

    {
        // The file is created and its name recorded for the interrupt handler while the handler
        // cannot run.
        platform::InterruptsHeld held;
        std::string reason;
        temporaryPath = platform::createPendingTemporary (pattern, reason);
        if (temporaryPath.empty())
            throw RenderError ("cannot create a file in '" + targetFile.parent_path().u8string() + "': " + reason);
    }

    try
    {
        auto file = std::make_unique<juce::FileOutputStream> (juce::File (juce::String (temporaryPath)));
        if (file->failedToOpen())
            throw RenderError ("cannot write '" + temporaryPath + "': " + file->getStatus().getErrorMessage().toStdString());
        auto stream = std::make_unique<CheckedStream> (std::move (file), streamFailed);

        auto format = formatFor (target.container);
        // FLAC is written at level 5; the other formats ignore the index.
        const int qualityIndex = target.container == ContainerFormat::flac ? 5 : 0; // FLAC's default level
        writer.reset (format->createWriterFor (stream.get(), sampleRate, 2, bitsOf (target.sampleFormat), {}, qualityIndex));
        if (writer == nullptr)
            throw RenderError ("cannot write " + target.describe() + " at " + std::to_string ((long long) sampleRate) + " Hz");
        // The writer owns the stream only after creation succeeds; before that, the unique_ptr
        // still deletes it.
        stream.release(); // owned by the writer now
    }
    catch (...)
    {
        // The writer is closed before the file is deleted, and the pending name is cleared with
        // the deletion while interrupts are held.
        writer.reset();
        platform::InterruptsHeld held;
        platform::removeFile (temporaryPath);
        platform::clearPendingTemporary();
        throw;
    }
}

OutputFile::~OutputFile()
{
    if (committed)
        return;

    writer.reset();
    platform::InterruptsHeld held;
    platform::removeFile (temporaryPath);
    platform::clearPendingTemporary();
}

void OutputFile::write (const float* left, const float* right, int numFrames)
{
    const float* channels[] = { left, right, nullptr };
    // streamFailed is checked as well, since a failed write reaches the file only through the
    // stream.
    if (! writer->writeFromFloatArrays (channels, 2, numFrames) || streamFailed)
        throw RenderError ("writing '" + target.path + "' failed (is the disk full?)");
}

void OutputFile::commit (juce::int64 expectedFrames)
{
    // Closing the writer is what completes the file, so the stream's failure flag is only final
    // after this.
    writer.reset(); // writes the final header and closes the file
    if (streamFailed)
        throw RenderError ("writing '" + target.path + "' failed (is the disk full?)");
    platform::syncToDisk (temporaryPath);

    {
        // The temporary's name does not end in the format's extension: ask the format itself.
        std::unique_ptr<juce::AudioFormatReader> check;
        auto stream = std::make_unique<juce::FileInputStream> (juce::File (juce::String (temporaryPath)));
        if (stream->openedOk())
        {
            check.reset (formatFor (target.container)->createReaderFor (stream.get(), true));
            if (check != nullptr)
                stream.release();
        }
        // expectedFrames is the count the render wrote, so a short file on a full disk is caught
        // before it replaces anything.
        if (check == nullptr || check->numChannels != 2 || check->lengthInSamples != expectedFrames)
            throw RenderError ("writing '" + target.path + "' failed: the file did not read back complete (is the disk full?)");
    }

    // Permissions are fixed before the move, so the final name never carries the temporary's
    // restricted mode.
    platform::giveNewFilePermissions (temporaryPath);

    platform::InterruptsHeld held;
    // Held interrupts keep the handler from deleting the name during the move; once moved, it is
    // no longer reported as pending.
    if (std::string reason; ! platform::moveReplacing (temporaryPath, target.path, reason))
        throw RenderError ("cannot move the output into place as '" + target.path + "': " + reason);
    committed = true;
    platform::clearPendingTemporary();
    // Syncing the folder makes the rename itself durable where folders can be synced.
    platform::syncToDisk (fs::absolute (fs::u8path (target.path)).parent_path().u8string());
}
} // namespace vendrasolith::cli
