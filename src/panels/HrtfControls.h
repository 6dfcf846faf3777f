#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class VantorAudioProcessor;

/** The options panel's HRTF row: the name of the set listened through ("KEMAR (built-in)"
    or the file's name), a button to load a SOFA file (read and processed on the processor's
    own thread) and one to return to the built-in set, and a line for a refused file's
    reason. The set belongs to the processor; the row shows it and forwards the user's. */
class HrtfControls : public juce::Component,
                     private juce::Timer
{
public:
    explicit HrtfControls (VantorAudioProcessor* processor);
    ~HrtfControls() override;

    /** Shows the processor's set; requests nothing. */
    void updateFromProcessor();
    /** Loads a file as the Load button does once the user has picked it. */
    void loadFile (const juce::File& file);

    void resized() override;

    static constexpr int kHeight = 50;

private:
    void timerCallback() override;

    VantorAudioProcessor* processor;
    std::unique_ptr<juce::Label> label_Hrtf;
    std::unique_ptr<juce::Label> label_HrtfName;
    std::unique_ptr<juce::TextButton> button_LoadHrtf;
    std::unique_ptr<juce::TextButton> button_BuiltInHrtf;
    std::unique_ptr<juce::Label> label_HrtfProblem;
    std::unique_ptr<juce::FileChooser> chooser;
    int loadsSeen = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HrtfControls)
};
