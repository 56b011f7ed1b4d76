/*
 * Assembles the editor's content: the sections, the logos, the preset controls and the power
 * switch that governs them. The constructor adds the children in an order that also decides which
 * lies on top, and wires the preset buttons to the preset manager. Power changes go through
 * powerChanged(), which sets the enabled flags of the direct children and closes the preset window
 * when the power goes off. resized() places the children from one layout result, and
 * setLiveDisplaysRunning() passes a start or stop on to the meters and the graph.
 */
#include "HalvexTovrinEditorComponent.h"

#include "../processor/PluginProcessor.h"
#include "BinaryData.h"
#include "EditorLayout.h"
#include "SectionStyle.h"

HalvexTovrinEditorComponent::HalvexTovrinEditorComponent (HalvexTovrinAudioProcessor& p)
    : audioProcessor (p), topBar (p), presetManager (*p.presetManager), presetWindow (presetManager), presetCombo (presetManager, presetWindow),
      windowCloser (presetCombo, presetWindow), inputColumn (p, ParameterIDs::masterInputGain, 0),
      outputColumn (p, ParameterIDs::masterOutputGain, 1), graphSection (p), delaySection (p), reverbSection (p), filterSection (p),
      duckerSection (p), distortionSection (p), masterSection (p), parallelLinkButton (*p.parameterManager.apvts, ParameterIDs::parallelActive),
      powerButton (*p.parameterManager.apvts, ParameterIDs::power)
{
    for (auto* child :
         std::initializer_list<juce::Component*> { &topBar, &inputColumn, &outputColumn, &graphSection, &delaySection, &reverbSection, &filterSection,
                                                   &duckerSection, &distortionSection, &masterSection, &parallelLinkButton })
        addAndMakeVisible (child);

    SectionStyle::colourSwitch (powerButton, Palette::masterAccent);
    addAndMakeVisible (powerButton);
    powerButton.onStateChange = [this] { powerChanged(); };
    // Applies the stored power state at once. The preset controls are not children yet at this
    // point, which is why powerChanged() also names them directly.
    powerChanged();

    companyLogo.drawable = SectionStyle::icon (BinaryData::company_logo_svg, BinaryData::company_logo_svgSize);
    addAndMakeVisible (companyLogo);
    pluginLogo.drawable = SectionStyle::icon (BinaryData::plugin_logo_svg, BinaryData::plugin_logo_svgSize);
    addAndMakeVisible (pluginLogo);
    pluginSubLogo.drawable = SectionStyle::icon (BinaryData::plugin_sub_logo_svg, BinaryData::plugin_sub_logo_svgSize);
    addAndMakeVisible (pluginSubLogo);

    // Added hidden. Later children lie above earlier ones, so the closer covers the sections but
    // stays beneath the preset box and the preset window, which can still be clicked while it is
    // showing.
    addChildComponent (windowCloser);
    addAndMakeVisible (presetCombo);
    addChildComponent (presetWindow);

    addAndMakeVisible (savePresetButton);
    savePresetButton.onClick = [this] { presetManager.savePreset (juce::File()); };
    addAndMakeVisible (previousPresetButton);
    previousPresetButton.onClick = [this] { presetManager.incrementPreset (false); };
    addAndMakeVisible (nextPresetButton);
    nextPresetButton.onClick = [this] { presetManager.incrementPreset (true); };

    // Children without a look and feel of their own find this one through their parent.
    setLookAndFeel (&lookAndFeel);
}

HalvexTovrinEditorComponent::~HalvexTovrinEditorComponent()
{
    // The logos are declared before the look and feel and outlive it.
    setLookAndFeel (nullptr);
}

void HalvexTovrinEditorComponent::powerChanged()
{
    const bool on = powerButton.getToggleState();
    // The loop runs over a copy, so a handler that adds or removes children while being enabled
    // cannot disturb it. The sections' own children keep their flags: a knob disabled by its
    // section is still disabled when the power returns.
    for (auto* child : juce::Array<juce::Component*> (getChildren()))
        if (child != &powerButton)
            child->setEnabled (on);

    // During the constructor's call the loop above cannot reach these six. On later calls it has
    // already covered them, and this sets the same value again.
    for (auto* c : std::initializer_list<juce::Component*> { &windowCloser, &presetCombo, &presetWindow, &savePresetButton, &previousPresetButton,
                                                             &nextPresetButton })
        c->setEnabled (on);

    if (! on)
    {
        presetWindow.setVisible (false);
        windowCloser.setVisible (false);
    }
}

void HalvexTovrinEditorComponent::setLiveDisplaysRunning (bool running)
{
    inputColumn.meter.setTicking (running);
    outputColumn.meter.setTicking (running);
    graphSection.setTicking (running);
}

void HalvexTovrinEditorComponent::paint (juce::Graphics&) {}

void HalvexTovrinEditorComponent::resized()
{
    const auto l = EditorLayout::content (getWidth(), getHeight());
    topBar.setBounds (l.topBar);
    powerButton.setBounds (l.powerButton);
    presetCombo.setBounds (l.presetCombo);
    // The name's rectangle is in this component's coordinates and the box needs it in its own. If
    // the box were at x 400 and the name at x 440, nameArea would start at x 40 with its size
    // unchanged.
    presetCombo.nameArea = l.presetName - l.presetCombo.getPosition();
    presetWindow.setBounds (l.presetWindow);
    windowCloser.setBounds (l.windowCloser);
    previousPresetButton.setBounds (l.previousPresetButton);
    nextPresetButton.setBounds (l.nextPresetButton);
    savePresetButton.setBounds (l.savePresetButton);
    inputColumn.setBounds (l.inputColumn);
    outputColumn.setBounds (l.outputColumn);
    graphSection.setBounds (l.graphSection);
    delaySection.setBounds (l.delaySection);
    reverbSection.setBounds (l.reverbSection);
    filterSection.setBounds (l.filterSection);
    duckerSection.setBounds (l.duckerSection);
    distortionSection.setBounds (l.distortionSection);
    masterSection.setBounds (l.masterSection);
    parallelLinkButton.setBounds (l.parallelLinkButton);
    companyLogo.setBounds (l.companyLogo);
    pluginLogo.setBounds (l.pluginLogo);
    pluginSubLogo.setBounds (l.pluginSubLogo);
}
