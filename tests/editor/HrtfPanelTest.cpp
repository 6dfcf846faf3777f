// The options panel's HRTF row: a file loaded through it is named there, a refused one says
// why in one line and changes nothing, and Built-in returns to the built-in set.
#include "GuiTestSupport.h"
#include "HrtfControls.h"
#include "OptionGUI.h"
#include "VantorAudioProcessorEditor.h"

namespace
{
// Finds a label by name under root. On a miss, it records a failure and returns a static empty
// label, so later text checks fail instead of crashing.
juce::Label& label (juce::Component& root, const juce::String& name)
{
    for (auto* c : guitest::findAll<juce::Label> (root))
        if (c->getName() == name)
            return *c;
    ADD_FAILURE() << "no label " << name;
    static juce::Label none;
    return none;
}

/** Runs the message loop until the processor's load has finished. */
void awaitLoad (VantorAudioProcessor& processor, int loadsBefore)
{
    // The loop polls in 20 ms steps for up to 30000 ms until the finished count moves past
    // loadsBefore. A timeout is not reported here; the label checks that follow catch it.
    for (int waited = 0; waited < 30000 && processor.getHrtfLoading().finished == loadsBefore; waited += 20)
        guitest::pump (20);
    guitest::pump (300); // the row's timer
}

TEST (HrtfPanel, LoadsNamesRefusesAndReturns)
{
    // When the path from the build macro does not exist, the whole test is skipped.
    const juce::File kemar (VENDRASOLITH_KEMAR_SOFA);
    if (! kemar.existsAsFile())
        GTEST_SKIP() << VENDRASOLITH_KEMAR_SOFA << " is not installed";

    guitest::AnyLayoutProcessor processor (2);
    auto editor = guitest::openEditor (processor);
    auto* options = guitest::findAll<OptionGUI> (*editor).at (0);
    options->setVisible (true);
    auto& row = *guitest::findAll<HrtfControls> (*options).at (0);
    EXPECT_EQ (label (row, "label_HrtfName").getText(), "KEMAR (built-in)");

    // The count is taken before each load, so awaitLoad waits for this load rather than an earlier
    // one.
    int loads = processor.getHrtfLoading().finished;
    row.loadFile (kemar);
    awaitLoad (processor, loads);
    EXPECT_EQ (label (row, "label_HrtfName").getText(), "MIT_KEMAR_normal_pinna.sofa");
    EXPECT_EQ (label (row, "label_HrtfProblem").getText(), juce::String());

    // The file has the .sofa extension, so its name alone does not mark it as foreign.
    const auto text = juce::File::createTempFile (".sofa");
    text.replaceWithText ("not a SOFA file\n");
    loads = processor.getHrtfLoading().finished;
    row.loadFile (text);
    awaitLoad (processor, loads);
    EXPECT_TRUE (label (row, "label_HrtfProblem").getText().contains ("is not a SOFA file"))
        << label (row, "label_HrtfProblem").getText();
    EXPECT_EQ (label (row, "label_HrtfName").getText(), "MIT_KEMAR_normal_pinna.sofa") << "the set in use stays";
    text.deleteFile();

    // A missing button is not reported here; the name checks below catch it.
    for (auto* button : guitest::findAll<juce::TextButton> (row))
        if (button->getName() == "button_BuiltInHrtf")
            button->triggerClick();
    guitest::pump (300);
    EXPECT_EQ (processor.getHrtfName(), "KEMAR (built-in)");
    EXPECT_EQ (label (row, "label_HrtfName").getText(), "KEMAR (built-in)");
}
} // namespace
