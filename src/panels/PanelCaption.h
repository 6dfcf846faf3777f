#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A caption of the options panel's rows: plain, light on the dark box, left-aligned, and
    squeezed rather than cut when a translation or a file name runs long. */
inline std::unique_ptr<juce::Label> makePanelCaption (const juce::String& name, const juce::String& text, float height = 15.0f)
{
    auto label = std::make_unique<juce::Label> (name, text);
    label->setFont (juce::Font (height, juce::Font::plain));
    label->setJustificationType (juce::Justification::centredLeft);
    label->setEditable (false, false, false);
    label->setColour (juce::Label::textColourId, juce::Colour (0xfffcfcfc));
    label->setMinimumHorizontalScale (0.7f);
    return label;
}
