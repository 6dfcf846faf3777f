// The rendering option and the height layouts through the processor: what the saved state
// holds, how a restore reads it, and which configurations a channel count chooses.
#include "ProcessorFixture.h"

#include <string>

namespace
{
using H = juce::PluginHostType;

void restoreText (VantorAudioProcessor& p, const juce::String& text)
{
    const auto block = blockWith (text);
    p.setStateInformation (block.getData(), (int) block.getSize());
}

const juce::String kTodaysDocument = "<Root><Angle>0</Angle><Width>1</Width><Gain>0.9</Gain><idxInputConfig>1</idxInputConfig>"
                                     "<idxBassBoost>0</idxBassBoost><idxGUI>0</idxGUI></Root>";

TEST (PreciseState, WrittenOnlyWhileOnBesideTheRateOption)
{
    struct Case
    {
        bool trueRate, precise;
        const char* tail;
    };
    for (const auto& c : { Case { false, false, "" }, Case { false, true, "<precise>1</precise>" },
                           Case { true, false, "<trueRate>1</trueRate>" },
                           Case { true, true, "<trueRate>1</trueRate><precise>1</precise>" } })
    {
        HostedProcessor host (2, 2);
        host.prepare();
        host.processor->setTrueRate (c.trueRate);
        host.processor->setPrecise (c.precise);
        EXPECT_EQ (stateText (*host.processor), kTodaysDocument.replace ("</Root>", juce::String (c.tail) + "</Root>"));

        // Switched off again, the document is today's, byte for byte.
        host.processor->setTrueRate (false);
        host.processor->setPrecise (false);
        EXPECT_EQ (stateText (*host.processor), kTodaysDocument);
    }
}

TEST (PreciseState, RoundTripAndWhatARestoreReads)
{
    HostedProcessor source;
    source.processor->setPrecise (true);
    juce::MemoryBlock saved;
    source.processor->getStateInformation (saved);
    HostedProcessor target;
    target.processor->setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_TRUE (target.processor->isPrecise());
    EXPECT_FALSE (target.processor->isTrueRate());

    // The element stands for on; a state without it was saved with the option off, so a
    // restore switches it off, as a host's undo or preset change expects. The rate option
    // is read on its own.
    struct Case
    {
        const char* elements;
        bool precise;
    };
    for (const auto& c : { Case { "<precise>1</precise>", true }, Case { "<PRECISE>1</PRECISE>", true },
                           Case { "<precise>2.9</precise>", true }, Case { "<precise>0</precise>", false },
                           Case { "<precise>on</precise>", false }, Case { "<precise/>", false }, Case { "", false },
                           Case { "<precise>1</precise><precise>0</precise>", false },
                           Case { "<trueRate>1</trueRate>", false } })
    {
        for (const bool before : { false, true })
        {
            HostedProcessor host;
            host.processor->setPrecise (before);
            restoreText (*host.processor, juce::String ("<Root><Gain>0.5</Gain>") + c.elements + "</Root>");
            EXPECT_EQ (host.processor->isPrecise(), c.precise) << c.elements << ", on before: " << before;
        }
    }

    // A block that is no state changes nothing.
    HostedProcessor host;
    host.processor->setPrecise (true);
    const char garbage[] = "VC2?not a state at all";
    host.processor->setStateInformation (garbage, (int) sizeof (garbage));
    EXPECT_TRUE (host.processor->isPrecise());
}

TEST (HeightLayouts, SavedAndRestoredAsConfigurationsTenAndEleven)
{
    for (const int configuration : { 10, 11 })
    {
        HostedProcessor source (configuration == 10 ? 10 : 12, 2);
        source.prepare();
        EXPECT_EQ (source.processor->getInputConfiguration(), configuration) << "chosen by the channel count";
        EXPECT_TRUE (stateText (*source.processor).contains ("<idxInputConfig>" + juce::String (configuration) + "</idxInputConfig>"));

        juce::MemoryBlock saved;
        source.processor->getStateInformation (saved);
        HostedProcessor target (12, 2);
        target.prepare();
        target.processor->requestInputConfiguration (1);
        target.processor->setStateInformation (saved.getData(), (int) saved.getSize());
        EXPECT_EQ (target.processor->getInputConfiguration(), configuration);

        auto buffer = noise (12, 512);
        target.process (buffer, 512);
        EXPECT_EQ (target.processor->getActiveInputCount(), configuration == 10 ? 10 : 12);
    }
}

TEST (HeightLayouts, TooFewChannelsFallBackToMonoAsForEveryLayout)
{
    HostedProcessor host (8, 2);
    host.prepare();
    restoreText (*host.processor, "<Root><idxInputConfig>11</idxInputConfig></Root>");
    auto buffer = noise (8, 512);
    host.process (buffer, 512);
    EXPECT_EQ (host.processor->getInputConfiguration(), 0);
    EXPECT_EQ (host.processor->getActiveInputCount(), 1);
    EXPECT_TRUE (allFinite (buffer));
}
} // namespace
