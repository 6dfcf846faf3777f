#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class VantorAudioProcessor;

/** The options panel's head-tracking rows: tracking on or off, the UDP port, Recenter, an
    inversion switch per axis, and a status line (the port's problem, "no tracker data", or
    the pose received). The settings belong to the processor; these rows show them and
    forward the user's changes. */
class HeadTrackingControls : public juce::Component,
                             private juce::Timer
{
public:
    explicit HeadTrackingControls (VantorAudioProcessor* processor);
    ~HeadTrackingControls() override;

    /** Shows the processor's settings; requests nothing. */
    void updateFromProcessor();

    void resized() override;

    /** Called after the user turns tracking on or off (which makes rendering precise). */
    std::function<void()> onTrackingSwitched;

    static constexpr int kHeight = 104;

    /** The status line's text now (for the panel and for tests). */
    juce::String statusText() const;

private:
    void timerCallback() override;
    void applyPortText();

    VantorAudioProcessor* processor;
    std::unique_ptr<juce::Label> label_HeadTracking;
    std::unique_ptr<juce::ComboBox> combo_HeadTracking;
    std::unique_ptr<juce::Label> label_TrackerPort;
    std::unique_ptr<juce::TextEditor> editor_TrackerPort;
    std::unique_ptr<juce::TextButton> button_Recenter;
    std::unique_ptr<juce::Label> label_Invert;
    std::unique_ptr<juce::ToggleButton> toggle_InvertYaw;
    std::unique_ptr<juce::ToggleButton> toggle_InvertPitch;
    std::unique_ptr<juce::ToggleButton> toggle_InvertRoll;
    std::unique_ptr<juce::Label> label_TrackerStatus;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HeadTrackingControls)
};
