// The options panel's head-tracking rows: they show the processor's settings, forward the
// user's, and say in one line what the tracker is doing.
#include "GuiTestSupport.h"
#include "HeadTrackingControls.h"
#include "OptionGUI.h"
#include "VantorAudioProcessorEditor.h"

namespace
{
// Searches every component of the type under root and returns the first with the given name. When
// none matches, it records a non-fatal failure and returns a function-local static,
// default-constructed instance, so the test can go on and calls on it reach no row. ComponentType
// must therefore be default-constructible.
template <typename ComponentType>
ComponentType& named (juce::Component& root, const juce::String& name)
{
    for (auto* c : guitest::findAll<ComponentType> (root))
        if (c->getName() == name)
            return *c;
    ADD_FAILURE() << "no component named " << name;
    static ComponentType none;
    return none;
}

TEST (HeadTrackingPanel, RowsForwardTheUsersChoicesAndSayWhatHappens)
{
    // The processor has two input channels, and the port is set to 0 before the editor opens.
    guitest::AnyLayoutProcessor processor (2);
    processor.setHeadTrackingPort (0); // a free port, whatever this machine runs
    auto editor = guitest::openEditor (processor);
    auto* options = guitest::findAll<OptionGUI> (*editor).at (0);
    options->setVisible (true);
    auto& rows = *guitest::findAll<HeadTrackingControls> (*options).at (0);
    auto& onOff = *guitest::findAll<juce::ComboBox> (rows).at (0);
    // This is the fourth combo box found in the whole panel, the position the panel tests use for
    // the rendering list. A box added ahead of it in search order would shift it.
    auto* rendering = guitest::findAll<juce::ComboBox> (*options).at (3);

    EXPECT_EQ (onOff.getText(), "Off");
    EXPECT_EQ (rows.statusText(), juce::String());
    EXPECT_TRUE (rendering->isEnabled());

    // Id 2 is On. The synchronous notification reaches the processor before the next line, so no
    // pumping is needed.
    onOff.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_TRUE (processor.isHeadTrackingOn());
    EXPECT_TRUE (processor.getHeadTracker().isListening());
    EXPECT_EQ (rows.statusText(), "no tracker data");
    EXPECT_FALSE (rendering->isEnabled()) << "tracking renders precisely whatever the option says";
    EXPECT_EQ (rendering->getText(), "Precise");

    // The message goes straight to the tracker, with no socket, so the status line shows yaw 30
    // without any network traffic.
    processor.getHeadTracker().apply (juce::OSCMessage ("/ypr", 30.0f, -5.0f, 0.0f));
    EXPECT_TRUE (rows.statusText().startsWith ("Yaw 30")) << rows.statusText();

    named<juce::ToggleButton> (rows, "toggle_InvertPitch").triggerClick();
    // The effect of the click is checked only after the message loop has run.
    guitest::pump (50);
    EXPECT_TRUE (processor.getHeadTracker().isInverted (vendrasolith::HeadTracker::Axis::pitch));
    EXPECT_FALSE (processor.getHeadTracker().isInverted (vendrasolith::HeadTracker::Axis::yaw));

    named<juce::TextButton> (rows, "button_Recenter").triggerClick();
    guitest::pump (50);
    EXPECT_NEAR (processor.getHeadTracker().currentOrientation().yawDegrees, 0.0f, 1.0e-3f);

    // A port another program holds: one line says so, the choice stays on, nothing listens.
    juce::DatagramSocket occupant (false);
    // With port reuse off, the editor's own bind to the same port must fail. Binding to 0 lets the
    // system pick a free port.
    occupant.setEnablePortReuse (false);
    ASSERT_TRUE (occupant.bindToPort (0));
    auto& port = named<juce::TextEditor> (rows, "editor_TrackerPort");
    port.setText (juce::String (occupant.getBoundPort()));
    // The return-key handler is called directly, as if Enter had been pressed.
    port.onReturnKey();
    EXPECT_EQ (processor.getHeadTrackingPort(), occupant.getBoundPort());
    EXPECT_TRUE (processor.isHeadTrackingOn());
    EXPECT_FALSE (processor.getHeadTracker().isListening());
    EXPECT_TRUE (rows.statusText().contains (juce::String (occupant.getBoundPort()))) << rows.statusText();
    EXPECT_FALSE (rows.statusText().containsChar ('\n'));

    // A number that is no port is not taken.
    port.setText ("70000");
    // 70000 is above 65535, the highest UDP port, so the port stays as it was and the field goes
    // back to its text.
    port.onReturnKey();
    EXPECT_EQ (processor.getHeadTrackingPort(), occupant.getBoundPort());
    EXPECT_EQ (port.getText(), juce::String (occupant.getBoundPort()));

    onOff.setSelectedId (1, juce::sendNotificationSync);
    EXPECT_FALSE (processor.isHeadTrackingOn());
    EXPECT_EQ (rows.statusText(), juce::String());
    EXPECT_TRUE (rendering->isEnabled());
}
} // namespace
