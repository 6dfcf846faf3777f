/*
 * Builds the plug-in's three host parameters and settles which input layout the host may use: it
 * checks a fixed list of input/output channel pairs and, for hosts that declare channel types,
 * that the declared layout can be read. prepareToPlay records the declared layout, picks an input
 * configuration when none is chosen (in Cubase, at every prepare) and rebuilds the convolution
 * filters only when the wanted response rate has changed. Configuration requests from other
 * threads are stored atomically with a pending flag and applied at the start of the next block.
 * processChain then cuts each block into pieces and runs every piece through the dry delay,
 * renderer, bass boost, output gain and bypass crossfade. HRTF sets and filters are made off the
 * audio thread under hrtfLock and filtersLock and queued to the renderer.
 */
#include "VantorAudioProcessor.h"
#include "DeclaredLayout.h"
#include "HostFormat.h"
#include "VantorAudioProcessorEditor.h"
#include "VantorParameter.h"

#include "HrirPipeline.h"

#include <algorithm>
#include <cmath>

namespace
{
// One host parameter's display name and the value it starts at.
struct ParameterInfo
{
    const char* name;
    float defaultValue;
};
// Read by parameter index in the constructor, so the order must follow ParameterIndex: Angle at 0,
// Width at 1, Gain at 2.
constexpr std::array<ParameterInfo, VantorAudioProcessor::numParameters> parameterInfo { {
    { "Angle", 0.0f }, { "Width", 1.0f }, { "Gain", 0.9f } } };

/** The channel pairs hosts may run the plug-in with, in the order they are offered. */
constexpr std::array<std::array<int, 2>, 8> channelPairs { { { 2, 2 }, { 1, 2 }, { 6, 2 }, { 6, 6 }, { 8, 2 }, { 8, 8 },
                                                             { 10, 2 }, { 12, 2 } } };

// True for any of the twelve Cubase host types listed here, the generic one included;
// prepareToPlay uses it to pick the configuration again at every prepare.
bool isCubase (juce::PluginHostType::HostType type) noexcept
{
    using H = juce::PluginHostType;
    constexpr H::HostType cubases[] = { H::SteinbergCubase4, H::SteinbergCubase5, H::SteinbergCubase5Bridged,
                                        H::SteinbergCubase6, H::SteinbergCubase7, H::SteinbergCubase8,
                                        H::SteinbergCubase8_5, H::SteinbergCubase9, H::SteinbergCubase9_5,
                                        H::SteinbergCubase10, H::SteinbergCubase10_5, H::SteinbergCubaseGeneric };
    // A linear search is enough for twelve entries.
    return std::find (std::begin (cubases), std::end (cubases), type) != std::end (cubases);
}

bool isProTools (juce::PluginHostType::HostType type) noexcept
{
    using H = juce::PluginHostType;
    return type == H::AvidProTools;
}

bool isLogic (juce::PluginHostType::HostType type) noexcept
{
    using H = juce::PluginHostType;
    return type == H::AppleLogic;
}
} // namespace

//==============================================================================
namespace
{
/** The framework names a host by its program's file name; Ardour's session tools (luasession,
    the export tool) are found by the folder Ardour installs them in (/usr/lib/ardour7/, or
    Ardour-7.3.0/lib/ in its own bundle). */
juce::PluginHostType::HostType hostOfThisProcess()
{
    // A host the framework already recognises is returned as it is; only UnknownHost is checked
    // against the folder names.
    const auto type = juce::PluginHostType().type;
    const auto folder = juce::File::getSpecialLocation (juce::File::hostApplicationPath).getParentDirectory();
    // Both the program's folder and its parent are tried: /usr/lib/ardour7/ matches on the folder
    // itself, while Ardour-7.3.0/lib/ matches only on the parent.
    for (const auto& name : { folder.getFileName(), folder.getParentDirectory().getFileName() })
        if (type == juce::PluginHostType::UnknownHost && name.startsWithIgnoreCase ("ardour"))
            return juce::PluginHostType::Ardour;
    return type;
}
} // namespace

// Delegates with the host found from this process and the default FFT backend.
VantorAudioProcessor::VantorAudioProcessor() : VantorAudioProcessor (hostOfThisProcess()) {}

VantorAudioProcessor::VantorAudioProcessor (juce::PluginHostType::HostType detectedHost, vendrasolith::FftBackend fftBackend)
    : AudioProcessor (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                       .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      renderer (fftBackend),
      hostType (detectedHost),
      hostDeclaresChannelTypes (vendrasolith::HostFormat::declaresChannelTypes (wrapperType, detectedHost))
{
    // Latency is reported before any prepareToPlay, so the host has it from the first moment.
    setLatencySamples (kLatencySamples);

    // In formats that start with the widest input, the input bus begins at the 8-channel default
    // layout rather than the stereo set declared above.
    if (vendrasolith::HostFormat::defaultsToWidestInput (wrapperType))
        setChannelLayoutOfBus (true, 0, vendrasolith::DeclaredLayout::defaultLayoutFor (8));

    for (int i = 0; i < numParameters; ++i)
    {
        // The raw pointer is kept before release() hands ownership to AudioProcessor through
        // addParameter, so getParameterObject can return it later.
        auto parameter = std::make_unique<VantorParameter> (*this, i, parameterInfo[(size_t) i].name,
                                                            parameterInfo[(size_t) i].defaultValue);
        parameters[(size_t) i] = parameter.get();
        addParameter (parameter.release());
    }

    // Runs only once every parameter has been registered, and pushes each default through the
    // parameter's own value path with the host notified.
    for (int i = 0; i < numParameters; ++i)
        parameters[(size_t) i]->setValueNotifyingHost (parameterInfo[(size_t) i].defaultValue);

    // Left unchosen, so the first prepareToPlay picks a configuration from the host's channel
    // count or declared layout.
    inputConfiguration = kNotChosen;
    renderedOutputCount = kRenderedOutputs;
    renderer.setPanGain (4.0f);
    editorRefreshPending = true;
    guiIndex = 0;

    // Each dry channel is sized to one full piece, so processPiece writes into it without
    // allocating on the audio thread.
    for (auto& channel : dryBlock)
        channel.assign ((size_t) vendrasolith::kMaxBlockSize, 0.0f);
}

// Joining here means a background load never outlives the renderer and locks that its thread uses.
VantorAudioProcessor::~VantorAudioProcessor()
{
    // A set still being loaded is handed to a renderer that must still be there.
    if (hrtfLoader.joinable())
        hrtfLoader.join();
}

//==============================================================================
int VantorAudioProcessor::channelCountOf (int configuration) noexcept
{
    return vendrasolith::InputConfiguration::get (configuration).channelCount;
}

// Picks a configuration index from the channel count, with Pro Tools and Logic treated apart. For
// example, 8 inputs give 6 in Pro Tools, 9 in Logic and 5 elsewhere; any count not listed gives 0.
int VantorAudioProcessor::automaticConfiguration (juce::PluginHostType::HostType type, int inputChannels) noexcept
{
    const bool proTools = isProTools (type), logic = isLogic (type);
    switch (inputChannels)
    {
        case 2: return 1;
        case 6: return proTools ? 3 : logic ? 8 : 2;
        case 8: return proTools ? 6 : logic ? 9 : 5;
        case 10: return 10;
        case 12: return 11;
        default: return 0;
    }
}

bool VantorAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    // Formats that default to the widest input, in hosts that arrange VST3 by count, accept only
    // the 8-channel default size; every other input count is refused before the pair list is
    // checked.
    const int ins = layouts.getMainInputChannels(), outs = layouts.getMainOutputChannels();
    if (vendrasolith::HostFormat::defaultsToWidestInput (wrapperType) && vendrasolith::HostFormat::arrangesVst3ByCount (hostType)
        && ins != vendrasolith::DeclaredLayout::defaultLayoutFor (8).size())
        return false;
    // The input and output counts must match one of the pairs in channelPairs together, not each
    // on its own.
    const bool offered = std::any_of (channelPairs.begin(), channelPairs.end(),
                                      [=] (const auto& pair) { return pair[0] == ins && pair[1] == outs; });
    // Hosts that declare channel types must also declare a layout that can be read.
    return offered && (! hostDeclaresChannelTypes || isSupportedDeclaredLayout (layouts));
}

bool VantorAudioProcessor::isSupportedDeclaredLayout (const BusesLayout& layouts) const
{
    // Outputs past the binaural pair are silent, so a host that wants as many outputs as
    // inputs may lay them out as it likes; two outputs must be the stereo pair.
    const auto in = layouts.getMainInputChannelSet(), out = layouts.getMainOutputChannelSet();
    using vendrasolith::DeclaredLayout;
    // For example, 8 inputs to 8 outputs pass only if the output set is itself a layout that can
    // be negotiated as an input; 8 inputs to 2 outputs need the output to be exactly stereo.
    return isReadableDeclaredInput (in)
        && (out == juce::AudioChannelSet::stereo()
            || (out.size() == in.size() && DeclaredLayout::isNegotiableInput (out)));
}

bool VantorAudioProcessor::isReadableDeclaredInput (const juce::AudioChannelSet& in) const
{
    // Laid out by count, any layout of a count that has a default order takes that order
    // (applyBusLayouts): the framework asks for 10 or 12 channels as discrete ones.
    using vendrasolith::DeclaredLayout;
    return DeclaredLayout::isNegotiableInput (in)
        || (vendrasolith::HostFormat::laysInputsOutByCount (wrapperType) && ! DeclaredLayout::defaultLayoutFor (in.size()).isDisabled());
}

bool VantorAudioProcessor::applyBusLayouts (const BusesLayout& layouts)
{
    // Formats that do not lay inputs out by count, and layouts with no input bus, go to the
    // framework's handling unchanged.
    if (! vendrasolith::HostFormat::laysInputsOutByCount (wrapperType) || layouts.inputBuses.isEmpty())
        return AudioProcessor::applyBusLayouts (layouts);

    // The copy swaps the main input set for its count's default order; a count with no default
    // order keeps the set the host gave.
    auto byCount = layouts;
    const auto ordered = vendrasolith::DeclaredLayout::defaultLayoutFor (layouts.getMainInputChannels());
    if (! ordered.isDisabled())
        byCount.getChannelSet (true, 0) = ordered;
    return AudioProcessor::applyBusLayouts (byCount);
}

void VantorAudioProcessor::prepareToPlay (double sampleRate, int)
{
    // Zero whenever the host does not declare types, which later makes applyInputConfiguration
    // route by configuration rather than by declared types.
    const auto declared = hostDeclaresChannelTypes ? vendrasolith::DeclaredLayout::pack (getChannelLayoutOfBus (true, 0))
                                                   : std::uint64_t { 0 };
    declaredInput.store (declared);

    // Runs on the first prepare and, in Cubase, at every prepare, so there a chosen configuration
    // is replaced each time.
    if (inputConfiguration.load() == kNotChosen || isCubase (hostType))
    {
        // With a declared layout the configuration stays unchosen so the declared types decide;
        // otherwise it is picked from the channel count. It is applied at once rather than flagged
        // for the next block.
        requestInputConfiguration (declared != 0 ? kNotChosen : automaticConfiguration (hostType, getTotalNumInputChannels()));
        applyInputConfiguration();
    }

    setLatencySamples (kLatencySamples);

    // For example, at 48000 Hz a fade of 0.015 s gives lround(720) = 720 samples, clamped to
    // between 1 and kMaxBlockSize.
    if (sampleRate > 0.0)
        bypassFadeLength.store (std::clamp ((int) std::lround (sampleRate * kBypassFadeSeconds), 1, vendrasolith::kMaxBlockSize));

    // A rate of zero or below, or one that is not finite, keeps the rate prepared before it.
    if (sampleRate > 0.0 && std::isfinite (sampleRate))
        preparedRate.store (sampleRate);
    followSessionRate();
}

//==============================================================================
void VantorAudioProcessor::setTrueRate (bool on)
{
    // exchange means only a real change rebuilds the filters; setting the same value twice does
    // nothing.
    if (trueRate.exchange (on) != on)
        followSessionRate();
}

double VantorAudioProcessor::wantedResponsesRate() const noexcept
{
    const double rate = preparedRate.load();
    // For example, with the option on, a prepared rate of 96000 returns 96000. Before any prepare
    // the rate is 0, below kLowestTrueRate, so the table's own rate is returned.
    return trueRate.load() && rate >= kLowestTrueRate && rate <= kHighestTrueRate ? rate : vendrasolith::HrirSet::kSampleRate;
}

void VantorAudioProcessor::followSessionRate()
{
    // Nothing to make, nothing to lock: this is all a prepare at an unchanged rate does, which
    // keeps it cheap on a format that prepares on the audio thread when the block size changes.
    if (wantedResponsesRate() == filtersRate.load())
        return;
    makeResponses (false);
}

void VantorAudioProcessor::makeResponses (bool setChanged)
{
    // Serialises builders: a prepare and an HRTF install on different threads never build at the
    // same time.
    const std::lock_guard<std::mutex> hold (filtersLock);
    const double rate = wantedResponsesRate(); // again: another thread may have made them meanwhile
    // Once setHeadResponses has run, nothing here replaces its table, neither a rate change nor a
    // new set.
    if (ownHeadResponses || (! setChanged && rate == filtersRate.load()))
        return;

    std::shared_ptr<const vendrasolith::ListenerHrtf> listener;
    {
        // The set is copied under hrtfLock, so it stays alive while its filters are built even if
        // another set is installed meanwhile.
        const juce::ScopedLock news (hrtfLock);
        listener = listenerHrtf;
    }

    using vendrasolith::ConvolutionFilters;
    using vendrasolith::HrirSet;
    try
    {
        const HrirSet embedded;
        const float* table = listener != nullptr ? listener->ringTable().data() : embedded.values();
        std::unique_ptr<ConvolutionFilters> filters;
        // At the table's own rate the taps are used as they are; any other rate resamples them
        // first, with the tap count that tableForRate returns.
        if (rate == HrirSet::kSampleRate)
        {
            filters = listener != nullptr ? std::make_unique<ConvolutionFilters> (table, HrirSet::kTaps, renderer.fftBackend())
                                          : std::make_unique<ConvolutionFilters> (embedded, renderer.fftBackend());
        }
        else
        {
            const auto resampled = vendrasolith::hrtf::tableForRate (table, HrirSet::kTaps, HrirSet::kSampleRate, rate);
            filters = std::make_unique<ConvolutionFilters> (resampled.values.data(), resampled.taps, renderer.fftBackend());
        }
        renderer.queueResponses (std::move (filters));
        // The rate is stored only after the filters are queued, so a build that throws leaves
        // filtersRate alone and a later prepare tries again.
        filtersRate.store (rate);
    }
    catch (const std::exception&)
    {
        // Out of memory, or a rate no table can be made for: the renderer keeps what it has.
        return;
    }

    // Precise mode's sphere for the same rate, made now whichever mode is in use, so that
    // switching modes later needs nothing made.
    using vendrasolith::SphereFilters;
    using vendrasolith::SphereSet;
    // A separate try block, so a sphere that fails to build does not undo the ring filters already
    // queued.
    try
    {
        const auto backend = renderer.fftBackend();
        const SphereSet& source = listener != nullptr ? listener->sphere() : SphereSet::embedded();
        std::shared_ptr<const SphereFilters> sphere;
        // The shared embedded sphere is used only for the built-in set at its own rate; a
        // listener's set at its own rate is wrapped as it is, and any other rate is resampled.
        if (listener == nullptr && rate == source.sampleRate())
            sphere = SphereFilters::embedded (backend);
        else if (rate == source.sampleRate())
            sphere = std::make_shared<const SphereFilters> (source, backend);
        else
            sphere = std::make_shared<const SphereFilters> (vendrasolith::hrtf::sphereForRate (source, rate), backend);
        renderer.queueSphere (std::move (sphere));
    }
    catch (const std::exception&)
    {
        // A rate no sphere can be made for: precise mode keeps the one it has.
    }
}

juce::String VantorAudioProcessor::loadHrtfFile (const juce::File& file)
{
    juce::String problem;
    auto set = vendrasolith::ListenerHrtf::fromSofaFile (file, problem);
    // A null set means the file was refused, and problem already holds the reason.
    if (set == nullptr)
        return problem;
    installListenerHrtf (std::move (set));
    return {};
}

void VantorAudioProcessor::loadHrtfFileInBackground (const juce::File& file)
{
    // Waits for any earlier load to finish, so only one loader thread exists at a time and the
    // std::thread can be reassigned.
    if (hrtfLoader.joinable())
        hrtfLoader.join();
    {
        const juce::ScopedLock news (hrtfLock);
        hrtfLoading.busy = true;
    }
    // The thread captures this; the destructor's join keeps the processor alive until the thread
    // ends.
    hrtfLoader = std::thread ([this, file]
    {
        const auto problem = loadHrtfFile (file);
        const juce::ScopedLock news (hrtfLock);
        hrtfLoading.busy = false;
        hrtfLoading.problem = problem;
        // The counter lets a reader tell that a load has finished even when two loads in a row
        // give the same problem text.
        ++hrtfLoading.finished;
    });
}

VantorAudioProcessor::HrtfLoading VantorAudioProcessor::getHrtfLoading() const
{
    const juce::ScopedLock news (hrtfLock);
    return hrtfLoading;
}

void VantorAudioProcessor::useBuiltInHrtf()
{
    installListenerHrtf (nullptr);
}

void VantorAudioProcessor::installListenerHrtf (std::shared_ptr<const vendrasolith::ListenerHrtf> set)
{
    {
        const juce::ScopedLock news (hrtfLock);
        // Installing the set already in use returns here without rebuilding the filters.
        if (set == listenerHrtf)
            return;
        listenerHrtf = std::move (set);
    }
    // Called after hrtfLock is released; makeResponses takes hrtfLock itself to read the set.
    // Passing true rebuilds the filters even when the rate is unchanged.
    makeResponses (true);
    setEditorRefreshPending (true);
}

juce::String VantorAudioProcessor::getHrtfName() const
{
    const juce::ScopedLock news (hrtfLock);
    return listenerHrtf != nullptr ? listenerHrtf->name() : juce::String (kBuiltInHrtfName);
}

bool VantorAudioProcessor::usesListenerHrtf() const
{
    const juce::ScopedLock news (hrtfLock);
    return listenerHrtf != nullptr;
}

void VantorAudioProcessor::setHeadResponses (const float* values, int taps)
{
    const std::lock_guard<std::mutex> hold (filtersLock);
    // Set for good: after this, makeResponses returns without building anything.
    ownHeadResponses = true;
    renderer.setResponses (values, taps);
}

juce::String VantorAudioProcessor::setHeadTracking (bool on)
{
    const juce::ScopedLock hold (headTrackingLock);
    headTrackingOn.store (on);
    // Listening needs both the setting and listensForTrackers; the setting is stored either way,
    // so it is saved even when listening is not allowed.
    const bool listen = on && listensForTrackers.load();
    headTrackingProblem = listen ? headTracker.start (headTrackingPort.load()) : juce::String();
    if (! listen)
        headTracker.stop();
    setEditorRefreshPending (true);
    return headTrackingProblem;
}

juce::String VantorAudioProcessor::setHeadTrackingPort (int port)
{
    const juce::ScopedLock hold (headTrackingLock);
    // The same port needs no restart when the tracker is already listening or tracking is off. A
    // new port, or tracking on but not listening, starts again through setHeadTracking.
    if (headTrackingPort.exchange (port) == port && (headTracker.isListening() || ! headTrackingOn.load()))
        return headTrackingProblem;
    return setHeadTracking (headTrackingOn.load());
}

juce::String VantorAudioProcessor::getHeadTrackingProblem() const
{
    const juce::ScopedLock hold (headTrackingLock);
    return headTrackingProblem;
}

vendrasolith::HeadRotation VantorAudioProcessor::currentHeadRotation() const noexcept
{
    // A fixed orientation wins over the tracker, and no tracker and no fixed orientation give the
    // default rotation.
    if (fixedHead.load())
        return vendrasolith::HeadRotation::fromOrientation ({ fixedYaw.load(), fixedPitch.load(), fixedRoll.load() });
    return headTracker.isListening() ? headTracker.currentRotation() : vendrasolith::HeadRotation();
}

void VantorAudioProcessor::setFixedHeadOrientation (std::optional<vendrasolith::HeadOrientation> orientation) noexcept
{
    // An orientation that is not finite counts as none: the stored angles stay as they were and
    // the fixed flag is cleared.
    if (orientation && orientation->isFinite())
    {
        fixedYaw.store (orientation->yawDegrees);
        fixedPitch.store (orientation->pitchDegrees);
        fixedRoll.store (orientation->rollDegrees);
    }
    fixedHead.store (orientation && orientation->isFinite());
}

void VantorAudioProcessor::requestInputConfiguration (int index) noexcept
{
    // The flag is raised only when the index changes, so asking again for the same configuration
    // costs the audio thread nothing.
    if (inputConfiguration.exchange (index) != index)
        configurationPending.store (true);
}

void VantorAudioProcessor::applyInputConfiguration() noexcept
{
    // Clear the flag before reading, so a request arriving meanwhile is applied next block.
    configurationPending.store (false);
    const int configuration = inputConfiguration.load();

    if (configuration == kNotChosen)
    {
        // The declared routing is used only when the packed layout decodes to one; otherwise
        // control falls through with kNotChosen as the configuration.
        if (const auto routing = vendrasolith::DeclaredLayout::routingForPacked (declaredInput.load()))
        {
            activeInputCount.store (routing->channelCount);
            renderer.setRouting (*routing);
            return;
        }
    }

    activeInputCount.store (channelCountOf (configuration));
    renderer.setInputConfiguration (configuration);
}

bool VantorAudioProcessor::readsDeclaredLayout() const noexcept
{
    return inputConfiguration.load() == kNotChosen && declaredInput.load() != 0;
}

bool VantorAudioProcessor::readsHeightLayout() const noexcept
{
    const int configuration = inputConfiguration.load();
    if (configuration != kNotChosen)
        return vendrasolith::InputConfiguration::isHeightLayout (configuration);
    const auto routing = vendrasolith::DeclaredLayout::routingForPacked (declaredInput.load());
    return routing.has_value() && routing->readsHeights();
}

int VantorAudioProcessor::getConfigurationInUse() const noexcept
{
    const int configuration = inputConfiguration.load();
    if (configuration != kNotChosen)
        return configuration;
    const auto routing = vendrasolith::DeclaredLayout::routingForPacked (declaredInput.load());
    // Unchosen with no readable declared layout gives kNotChosen.
    return routing.has_value() ? routing->matchingConfiguration() : kNotChosen;
}

//==============================================================================
void VantorAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    processChain (buffer, false);
}

void VantorAudioProcessor::processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    // Which of the two the framework calls is the switch: every format delivers bypass this way.
    processChain (buffer, true);
}

void VantorAudioProcessor::processChain (juce::AudioBuffer<float>& buffer, bool bypassed) noexcept
{
    // Pending requests are applied at the start of the block, before any channel counts are read.
    if (configurationPending.load())
        applyInputConfiguration();

    // If the host hands over fewer channels than the layout reads, configuration 0 is applied at
    // once for this block.
    if (activeInputCount.load() > getTotalNumInputChannels())
    {
        requestInputConfiguration (0);
        applyInputConfiguration();
    }

    bypassFade.setFadeLength (bypassFadeLength.load());
    // The renderer is told whether any rotation applies, so an unused default rotation is not
    // followed.
    renderer.setHeadRotation (fixedHead.load() || headTracker.isListening(), currentHeadRotation());

    const int numSamples = buffer.getNumSamples();
    const int numChannels = buffer.getNumChannels();
    float* const* channels = buffer.getArrayOfWritePointers();

    // For example, if kMaxBlockSize were 256, a 600-sample block would run as pieces of 256, 256
    // and 88 samples.
    for (int offset = 0; offset < numSamples; offset += vendrasolith::kMaxBlockSize)
    {
        const int pieceLength = std::min (vendrasolith::kMaxBlockSize, numSamples - offset);
        std::array<float*, vendrasolith::kMaxInputChannels> piece {};
        // Channels past kMaxInputChannels are not passed to the pieces; the slots not filled stay
        // null.
        const int pieceChannels = std::min (numChannels, vendrasolith::kMaxInputChannels);
        for (int c = 0; c < pieceChannels; ++c)
            piece[(size_t) c] = channels[c] + offset;
        processPiece (piece.data(), pieceChannels, pieceLength, bypassed);
    }

    // Outputs past the rendered pair are cleared across the whole block, after every piece has
    // run.
    for (int c = renderedOutputCount; c < getTotalNumOutputChannels() && c < numChannels; ++c)
        buffer.clear (c, 0, numSamples);
}

void VantorAudioProcessor::processPiece (float* const* channels, int numChannels, int numSamples, bool bypassed) noexcept
{
    // The dry signal is taken before the renderer overwrites the buffer in place. It follows
    // the layout in use: where one channel is read (Mono, or the fall-back to it), that
    // channel alone reaches both ears, bypassed as rendered.
    // Never more than the host handed over: it may give fewer than it declared, and a
    // request for a larger layout can land between the fall-back check and this block.
    const int readChannels = std::min (activeInputCount.load(), numChannels);
    // A layout read from one channel delays only that channel for the dry signal; otherwise every
    // host input channel present is delayed.
    const int dryInputs = readChannels == 1 ? 1 : std::min (getTotalNumInputChannels(), numChannels);
    float* dry[] = { dryBlock[0].data(), dryBlock[1].data() };
    dryDelay.process (channels, dryInputs, dry, numSamples);

    // Renders in place: the same pointers are given as input and output, which is why the dry copy
    // is taken first.
    renderer.render (channels, channels, readChannels, numSamples);
    bassBoost.process (channels, numSamples);
    // Only output channels: past them the buffer may hold the host's own input arrays.
    outputGain.process (channels, std::min (numChannels, getTotalNumOutputChannels()), numSamples);

    // Crossfades only the rendered outputs, between the processed signal and the delayed dry
    // signal.
    bypassFade.process (channels, dry, std::min (renderedOutputCount, numChannels), numSamples, bypassed);
}

//==============================================================================
void VantorAudioProcessor::setParameter (int index, float value)
{
    // Indices outside 0 to numParameters - 1 are ignored without storing anything.
    if (! juce::isPositiveAndBelow (index, (int) numParameters))
        return;

    // Stored as it is received, so getParameterValue returns the host's value rather than one
    // clamped by a stage.
    parameterValues[(size_t) index].store (value);

    switch (index)
    {
        case angleIndex: renderer.setAngle (value); break;
        case widthIndex: renderer.setWidth (value); break;
        case gainIndex:  outputGain.setGainParameter (value); break;
        default: break;
    }

    // Every change, whatever the index, marks the editor for a refresh.
    editorRefreshPending = true;
}

float VantorAudioProcessor::getParameterValue (int index) const noexcept
{
    // Out-of-range indices read as 0 rather than failing.
    return juce::isPositiveAndBelow (index, (int) numParameters) ? parameterValues[(size_t) index].load() : 0.0f;
}

juce::AudioProcessorParameter* VantorAudioProcessor::getParameterObject (int index) const noexcept
{
    // Out-of-range indices give nullptr, so callers must check before using the result.
    return juce::isPositiveAndBelow (index, (int) numParameters) ? parameters[(size_t) index] : nullptr;
}

juce::AudioProcessorEditor* VantorAudioProcessor::createEditor()
{
    return new VantorAudioProcessorEditor (*this);
}
