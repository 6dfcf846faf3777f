/*
 * Panel rows that drive the processor's OSC head tracking: an on/off list, a UDP port field, a
 * recenter button, three axis inversion switches and a status line. Edits go straight to the
 * processor. updateFromProcessor pulls its state back into the controls without notifications, so
 * their callbacks do not fire again. A 250 ms timer keeps the on/off list and status line current.
 * Every path checks the processor for null, so without one the panel shows controls and does
 * nothing.
 */
#include "HeadTrackingControls.h"

#include "PanelCaption.h"
#include "VantorAudioProcessor.h"

#include <cmath>

namespace
{
// JUCE treats ComboBox id 0 as no selection, so the items use 1 and 2.
constexpr int offItemId = 1, onItemId = 2;
const juce::Colour captionColour (0xfffcfcfc);

std::unique_ptr<juce::ToggleButton> inversionSwitch (const juce::String& name, const juce::String& text)
{
    auto toggle = std::make_unique<juce::ToggleButton> (text);
    toggle->setName (name);
    toggle->setColour (juce::ToggleButton::textColourId, captionColour);
    toggle->setColour (juce::ToggleButton::tickColourId, captionColour);
    toggle->setColour (juce::ToggleButton::tickDisabledColourId, juce::Colour (0xff8a8a8a));
    return toggle;
}

// Rounds to whole degrees and appends the degree sign: 12.6 shows as 13°.
juce::String degrees (float value)
{
    return juce::String (juce::roundToInt (value)) + juce::String::charToString ((juce::juce_wchar) 0x00b0);
}

using Axis = vendrasolith::HeadTracker::Axis;
} // namespace

HeadTrackingControls::HeadTrackingControls (VantorAudioProcessor* p) : processor (p)
{
    setName ("HeadTrackingControls");
    // The panel itself takes no clicks; its child controls do.
    setInterceptsMouseClicks (false, true);

    label_HeadTracking = makePanelCaption ("label_HeadTracking", TRANS ("Head tracking (OSC)"));
    addAndMakeVisible (label_HeadTracking.get());

    combo_HeadTracking = std::make_unique<juce::ComboBox> ("presetList");
    combo_HeadTracking->setJustificationType (juce::Justification::centredLeft);
    combo_HeadTracking->addItem (TRANS ("Off"), offItemId);
    combo_HeadTracking->addItem (TRANS ("On"), onItemId);
    // The status line is refreshed at once rather than on the next timer tick, and
    // onTrackingSwitched is called afterwards.
    combo_HeadTracking->onChange = [this]
    {
        if (processor != nullptr)
            processor->setHeadTracking (combo_HeadTracking->getSelectedId() == onItemId);
        label_TrackerStatus->setText (statusText(), juce::dontSendNotification);
        if (onTrackingSwitched)
            onTrackingSwitched();
    };
    addAndMakeVisible (combo_HeadTracking.get());

    label_TrackerPort = makePanelCaption ("label_TrackerPort", TRANS ("UDP port"));
    addAndMakeVisible (label_TrackerPort.get());

    editor_TrackerPort = std::make_unique<juce::TextEditor> ("editor_TrackerPort");
    // At most five digits, so at most 99999; applyPortText enforces the 1 … 65535 range.
    editor_TrackerPort->setInputRestrictions (5, "0123456789");
    editor_TrackerPort->setJustification (juce::Justification::centredLeft);
    editor_TrackerPort->setFont (juce::Font (14.0f));
    editor_TrackerPort->setIndents (4, 1);
    editor_TrackerPort->setColour (juce::TextEditor::backgroundColourId, juce::Colour (0xff1d1d1d));
    editor_TrackerPort->setColour (juce::TextEditor::textColourId, captionColour);
    editor_TrackerPort->setColour (juce::TextEditor::outlineColourId, juce::Colour (0xffb9ac9a));
    editor_TrackerPort->setColour (juce::TextEditor::focusedOutlineColourId, juce::Colour (0xff5ec5da));
    editor_TrackerPort->setColour (juce::CaretComponent::caretColourId, captionColour);
    // Return and focus loss both commit the text; Escape puts back the processor's port.
    editor_TrackerPort->onReturnKey = [this] { applyPortText(); };
    editor_TrackerPort->onFocusLost = [this] { applyPortText(); };
    editor_TrackerPort->onEscapeKey = [this] { updateFromProcessor(); };
    addAndMakeVisible (editor_TrackerPort.get());

    button_Recenter = std::make_unique<juce::TextButton> ("button_Recenter");
    button_Recenter->setButtonText (TRANS ("Recenter"));
    button_Recenter->onClick = [this]
    {
        if (processor != nullptr)
            processor->getHeadTracker().recenter();
    };
    addAndMakeVisible (button_Recenter.get());

    label_Invert = makePanelCaption ("label_Invert", TRANS ("Invert"));
    addAndMakeVisible (label_Invert.get());

    // Holds references to the member pointers, so the loop fills toggle_InvertYaw and the others.
    const struct
    {
        std::unique_ptr<juce::ToggleButton>& toggle;
        const char* name;
        juce::String text;
        Axis axis;
    } switches[] = { { toggle_InvertYaw, "toggle_InvertYaw", TRANS ("Yaw"), Axis::yaw },
                     { toggle_InvertPitch, "toggle_InvertPitch", TRANS ("Pitch"), Axis::pitch },
                     { toggle_InvertRoll, "toggle_InvertRoll", TRANS ("Roll"), Axis::roll } };
    for (const auto& s : switches)
    {
        s.toggle = inversionSwitch (s.name, s.text);
        auto* toggle = s.toggle.get();
        const auto axis = s.axis;
        // The raw pointer stays valid because the member owns the toggle for the panel's life.
        toggle->onClick = [this, toggle, axis]
        {
            if (processor != nullptr)
                processor->getHeadTracker().setInverted (axis, toggle->getToggleState());
        };
        addAndMakeVisible (toggle);
    }

    label_TrackerStatus = makePanelCaption ("label_TrackerStatus", {}, 13.0f);
    label_TrackerStatus->setColour (juce::Label::textColourId, juce::Colour (0xffc5daf6));
    label_TrackerStatus->setMinimumHorizontalScale (0.7f);
    addAndMakeVisible (label_TrackerStatus.get());

    // Fills the controls before the first timer tick so the panel opens showing the processor's
    // state.
    updateFromProcessor();
    startTimer (250);
}

HeadTrackingControls::~HeadTrackingControls()
{
    // Stops the timer before the controls are destroyed, so no tick reaches them.
    stopTimer();
}

void HeadTrackingControls::updateFromProcessor()
{
    if (processor == nullptr)
        return;

    combo_HeadTracking->setSelectedId (processor->isHeadTrackingOn() ? onItemId : offItemId, juce::dontSendNotification);
    // While the field is being edited its text is left alone, so a refresh does not overwrite
    // typing.
    if (! editor_TrackerPort->hasKeyboardFocus (true))
        editor_TrackerPort->setText (juce::String (processor->getHeadTrackingPort()), juce::dontSendNotification);
    auto& tracker = processor->getHeadTracker();
    toggle_InvertYaw->setToggleState (tracker.isInverted (Axis::yaw), juce::dontSendNotification);
    toggle_InvertPitch->setToggleState (tracker.isInverted (Axis::pitch), juce::dontSendNotification);
    toggle_InvertRoll->setToggleState (tracker.isInverted (Axis::roll), juce::dontSendNotification);
    label_TrackerStatus->setText (statusText(), juce::dontSendNotification);
}

void HeadTrackingControls::applyPortText()
{
    if (processor == nullptr)
        return;

    // getIntValue gives 0 for empty or non-numeric text, which is refused; "70000" is refused too.
    // Either way the field is rewritten with the processor's current port.
    const int port = editor_TrackerPort->getText().getIntValue();
    if (port >= 1 && port <= 65535)
        processor->setHeadTrackingPort (port);
    editor_TrackerPort->setText (juce::String (processor->getHeadTrackingPort()), juce::dontSendNotification);
    label_TrackerStatus->setText (statusText(), juce::dontSendNotification);
}

// Checked in order: off gives an empty line, a reported problem comes next, then a quiet tracker,
// and otherwise the pose.
juce::String HeadTrackingControls::statusText() const
{
    if (processor == nullptr || ! processor->isHeadTrackingOn())
        return {};

    const auto problem = processor->getHeadTrackingProblem();
    if (problem.isNotEmpty())
        return problem;

    const auto& tracker = processor->getHeadTracker();
    if (tracker.isQuiet())
        return TRANS ("no tracker data");

    const auto pose = tracker.currentOrientation();
    return TRANS ("Yaw") + " " + degrees (pose.yawDegrees) + "   " + TRANS ("Pitch") + " " + degrees (pose.pitchDegrees)
           + "   " + TRANS ("Roll") + " " + degrees (pose.rollDegrees);
}

void HeadTrackingControls::resized()
{
    // Columns line up with the options panel's: captions at its left edge, lists at 203.
    label_HeadTracking->setBounds (0, 0, 200, 24);
    combo_HeadTracking->setBounds (203, 3, 82, 19);
    label_TrackerPort->setBounds (0, 28, 80, 24);
    editor_TrackerPort->setBounds (84, 31, 60, 19);
    button_Recenter->setBounds (203, 31, 82, 19);
    label_Invert->setBounds (0, 54, 60, 24);
    toggle_InvertYaw->setBounds (60, 54, 64, 24);
    toggle_InvertPitch->setBounds (128, 54, 70, 24);
    toggle_InvertRoll->setBounds (203, 54, 70, 24);
    // 285 is the right edge of the list and button column (203 + 82).
    label_TrackerStatus->setBounds (0, 80, 285, 22);
}

// Only the on/off list and status line are refreshed here; the port field and inversion switches
// change only through updateFromProcessor or their own edits.
void HeadTrackingControls::timerCallback()
{
    // The pose and "no tracker data" change on their own: followed while the rows show.
    if (processor == nullptr || ! isShowing())
        return;
    combo_HeadTracking->setSelectedId (processor->isHeadTrackingOn() ? onItemId : offItemId, juce::dontSendNotification);
    label_TrackerStatus->setText (statusText(), juce::dontSendNotification);
}
