/*
 * Shows the processor's HRTF set and forwards the user's choice of a SOFA file or the built-in
 * set. Load opens an asynchronous chooser, and the picked file goes through loadFile to the
 * processor's background loading while the Load button stays disabled. A 200 ms timer polls the
 * processor's loading record; when the finished count differs from loadsSeen, it shows the refusal
 * reason (or clears the line), re-enables Load and refreshes the name.
 */
#include "HrtfControls.h"

#include "PanelCaption.h"
#include "VantorAudioProcessor.h"

HrtfControls::HrtfControls (VantorAudioProcessor* p) : processor (p)
{
    setName ("HrtfControls");
    // The component itself takes no clicks, so clicks on its empty area reach whatever lies
    // beneath; only its children receive them.
    setInterceptsMouseClicks (false, true);

    label_Hrtf = makePanelCaption ("label_Hrtf", TRANS ("HRTF"));
    addAndMakeVisible (label_Hrtf.get());
    label_HrtfName = makePanelCaption ("label_HrtfName", {});
    label_HrtfName->setColour (juce::Label::textColourId, juce::Colour (0xffc5daf6));
    addAndMakeVisible (label_HrtfName.get());

    button_LoadHrtf = std::make_unique<juce::TextButton> ("button_LoadHrtf");
    button_LoadHrtf->setButtonText (TRANS ("Load..."));
    button_LoadHrtf->onClick = [this]
    {
        // Kept as a member so it outlives this lambda while the dialog is open; a new click
        // replaces it.
        chooser = std::make_unique<juce::FileChooser> (TRANS ("Head-related responses (SOFA, SimpleFreeFieldHRIR)"),
                                                       juce::File(), "*.sofa");
        chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safe = juce::Component::SafePointer<HrtfControls> (this)] (const juce::FileChooser& c)
                              {
                                  // The panel may be gone before the dialog closes; a cancelled
                                  // dialog gives an empty File, which is ignored.
                                  if (safe != nullptr && c.getResult() != juce::File())
                                      safe->loadFile (c.getResult());
                              });
    };
    addAndMakeVisible (button_LoadHrtf.get());

    button_BuiltInHrtf = std::make_unique<juce::TextButton> ("button_BuiltInHrtf");
    button_BuiltInHrtf->setButtonText (TRANS ("Built-in"));
    button_BuiltInHrtf->onClick = [this]
    {
        if (processor != nullptr)
            processor->useBuiltInHrtf();
        label_HrtfProblem->setText ({}, juce::dontSendNotification);
        updateFromProcessor();
    };
    addAndMakeVisible (button_BuiltInHrtf.get());

    label_HrtfProblem = makePanelCaption ("label_HrtfProblem", {}, 13.0f);
    label_HrtfProblem->setColour (juce::Label::textColourId, juce::Colour (0xfff0b090));
    addAndMakeVisible (label_HrtfProblem.get());

    // Starts at the current count, so a load that finished before the panel existed is never
    // reported.
    if (processor != nullptr)
        loadsSeen = processor->getHrtfLoading().finished;
    updateFromProcessor();
    startTimer (200);
}

HrtfControls::~HrtfControls()
{
    stopTimer();
}

void HrtfControls::loadFile (const juce::File& file)
{
    if (processor == nullptr)
        return;
    processor->loadHrtfFileInBackground (file);
    label_HrtfProblem->setText (TRANS ("Loading") + " " + file.getFileName() + "...", juce::dontSendNotification);
    // Re-enabled only by timerCallback once the processor reports this load finished.
    button_LoadHrtf->setEnabled (false);
}

void HrtfControls::updateFromProcessor()
{
    if (processor == nullptr)
        return;
    label_HrtfName->setText (processor->getHrtfName(), juce::dontSendNotification);
    button_BuiltInHrtf->setEnabled (processor->usesListenerHrtf());
}

void HrtfControls::timerCallback()
{
    if (processor == nullptr)
        return;

    // A load finished: its reason, if refused, stays until the next one.
    const auto loading = processor->getHrtfLoading();
    // A count that changed while another load is busy waits until that one ends, so only the
    // latest result is shown.
    if (! loading.busy && loading.finished != loadsSeen)
    {
        loadsSeen = loading.finished;
        label_HrtfProblem->setText (loading.problem, juce::dontSendNotification);
        button_LoadHrtf->setEnabled (true);
        updateFromProcessor();
    }
    else if (isShowing())
    {
        updateFromProcessor(); // a restored project may have changed the set
    }
}

void HrtfControls::resized()
{
    // Columns line up with the options panel's: captions at its left edge, buttons at 203.
    label_Hrtf->setBounds (0, 0, 50, 24);
    label_HrtfName->setBounds (48, 0, 150, 24);
    button_LoadHrtf->setBounds (203, 3, 82, 19);
    button_BuiltInHrtf->setBounds (203, 26, 82, 19);
    label_HrtfProblem->setBounds (0, 24, 200, 24);
}
