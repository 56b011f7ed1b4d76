// The content of the window: its 21 children, their order and places, the power switch over the
// whole interface, the preset buttons, and what opening and closing the window leaves behind.
#include "editor/ContentTable.h"
#include "editor/EditorTestSupport.h"
#include "editor/HalvexTovrinEditorComponent.h"
#include "editor/PluginEditor.h"

#include <random>
#include <thread>

namespace
{
using namespace editortest;

// Each table entry reaches its child through a member accessor, so the loop checks which object
// sits at each stacking position, not merely its type or size.
TEST (EditorContent, TwentyOneChildrenInStackingOrderWithTheirBounds)
{
    Plugin plugin;
    // The test sets no size itself. The expected rectangles hold only if the editor lays its
    // content out at 1250 x 810 when it opens.
    HalvexTovrinAudioProcessorEditor editor (*plugin.processor);
    auto& content = editor.editorComponent;
    // Back to front, with their rectangles at 1250 x 810.
    const auto& expected = contenttable::children();
    // Both counts are asserted, not just expected, because the loop indexes 0 to 20 in both lists.
    // A shorter list has to end the test here.
    ASSERT_EQ (expected.size(), 21u);
    ASSERT_EQ (content.getNumChildComponents(), 21);
    for (int i = 0; i < 21; ++i)
    {
        const auto& e = expected[(size_t) i];
        auto& child = e.of (content);
        EXPECT_EQ (content.getChildComponent (i), &child) << i << " should be " << e.name;
        EXPECT_EQ (child.getBounds(), e.bounds) << e.name << ": " << child.getBounds().toString();
        // Only the preset window and the closer start hidden; every other child must already be
        // visible when the window opens.
        const bool hidden = &child == &content.windowCloser || &child == &content.presetWindow;
        EXPECT_EQ (child.isVisible(), ! hidden) << e.name;
    }
    EXPECT_EQ (&content.getLookAndFeel(), &content.lookAndFeel);
    EXPECT_EQ (&content.delaySection.getLookAndFeel(), &content.lookAndFeel) << "children inherit it";
    EXPECT_EQ (content.savePresetButton.style, PresetTriggerButton::saveIcon);
    EXPECT_EQ (content.previousPresetButton.style, PresetTriggerButton::leftChevron);
    EXPECT_EQ (content.nextPresetButton.style, PresetTriggerButton::rightChevron);
    EXPECT_EQ (content.pluginLogo.mode, 1);
    EXPECT_EQ (content.pluginSubLogo.mode, 0);
    EXPECT_EQ (content.companyLogo.mode, 0);
    for (auto* logo : { &content.pluginLogo, &content.pluginSubLogo, &content.companyLogo })
        EXPECT_NE (logo->drawable, nullptr);
    EXPECT_EQ (content.inputColumn.parameterID, ParameterIDs::masterInputGain);
    EXPECT_EQ (content.inputColumn.index, 0);
    EXPECT_EQ (content.outputColumn.parameterID, ParameterIDs::masterOutputGain);
    EXPECT_EQ (content.outputColumn.index, 1);
    EXPECT_EQ (content.powerButton.findColour (juce::ToggleButton::textColourId), juce::Colour (0xff3a3d47));
    EXPECT_EQ (content.powerButton.findColour (juce::ToggleButton::tickColourId), juce::Colour (0xffc9b92d));
    // The logos and buttons drawn over the bar are its siblings in the content, so the bar must
    // hold no children of its own.
    EXPECT_EQ (content.topBar.getNumChildComponents(), 0);
    EXPECT_FALSE (content.topBar.isOpaque());
}

TEST (EditorContent, NoNegativeSizeAtAnySize)
{
    Plugin plugin;
    HalvexTovrinEditorComponent content (*plugin.processor);
    std::mt19937 rng (1234);
    std::uniform_int_distribution<int> side (0, 2600);
    for (int i = 0; i < 300; ++i)
    {
        // The first four rounds take the corner cases 0 x 0, 3 x 0, 0 x 3 and 3 x 3, since i % 2
        // picks the width and i / 2 the height. The rest are random sides up to 2600.
        const int w = i < 4 ? (i % 2) * 3 : side (rng), h = i < 4 ? (i / 2) * 3 : side (rng);
        content.setSize (w, h);
        for (auto* child : content.getChildren())
        {
            EXPECT_GE (child->getWidth(), 0) << w << " x " << h;
            EXPECT_GE (child->getHeight(), 0) << w << " x " << h;
        }
    }
}

// Every child but the power switch is enabled exactly when `on`. The logos join only once the
// switch has changed: the handler's first run comes before they are added, and they draw alike
// either way.
void expectInterfaceEnabled (HalvexTovrinEditorComponent& content, bool on, bool logosToo = true)
{
    for (auto* child : content.getChildren())
    {
        if (! logosToo && dynamic_cast<VendralLogoComponent*> (child) != nullptr)
            continue;
        // isEnabled also reads false when a parent is disabled, so this fails if the content as a
        // whole is switched off instead of its other children one by one.
        if (child == &content.powerButton)
            EXPECT_TRUE (child->isEnabled());
        else
            EXPECT_EQ (child->isEnabled(), on) << child->getName() << " " << typeid (*child).name();
    }
}

TEST (EditorContent, PowerSwitchDisablesEverythingElseAndRestoresEachSectionAsItWas)
{
    Plugin plugin;
    auto& power = plugin.parameter (ParameterIDs::power);
    // Power goes off before the content exists, so the next check covers the state the constructor
    // sets up, not a reaction to a change.
    power.setValueNotifyingHost (0.0f);
    HalvexTovrinEditorComponent content (*plugin.processor);
    expectInterfaceEnabled (content, false, false);

    // A section's own disabled control (as its on/off switch leaves it) must survive power cycles.
    juce::Component ownControl, otherControl;
    content.delaySection.addAndMakeVisible (ownControl);
    content.delaySection.addAndMakeVisible (otherControl);
    // This clears the control's own flag, which JUCE keeps apart from the state it inherits from
    // its section. The other control stays enabled as the counterpart: it must follow the power,
    // while this one stays off throughout.
    ownControl.setEnabled (false);

    // The switch itself, then automation on the message thread, then from a host thread.
    content.powerButton.triggerClick();
    // triggerClick only posts a message, so the parameter has not moved until the message loop has
    // run.
    pump (20);
    EXPECT_EQ (power.getValue(), 1.0f);
    expectInterfaceEnabled (content, true);
    EXPECT_FALSE (ownControl.isEnabled());
    EXPECT_TRUE (otherControl.isEnabled());

    power.setValueNotifyingHost (0.0f);
    // Checked without a pump: a change made on the message thread has to reach the children before
    // the call returns.
    expectInterfaceEnabled (content, false);
    // Nothing disabled this control directly; it reads as disabled because its section is.
    EXPECT_FALSE (otherControl.isEnabled());

    std::thread host ([&] { power.setValueNotifyingHost (1.0f); });
    // The test thread blocks here without running messages, so setting the parameter from another
    // thread must not wait for the message thread. The interface may follow later, hence the pump
    // after it.
    host.join();
    pump (30);
    expectInterfaceEnabled (content, true);
    EXPECT_FALSE (ownControl.isEnabled());
    EXPECT_TRUE (otherControl.isEnabled());

    // A state restore with power off.
    power.setValueNotifyingHost (0.0f);
    auto off = presettest::stateOf (*plugin.processor);
    // Power goes back on after the state is captured, so that restoring it is a real change from
    // on to off.
    power.setValueNotifyingHost (1.0f);
    expectInterfaceEnabled (content, true);
    plugin.processor->setStateInformation (off.getData(), (int) off.getSize());
    pump (30);
    expectInterfaceEnabled (content, false);

    // The two controls are locals that the section does not own, so they are detached before they
    // go out of scope.
    content.delaySection.removeAllChildren();
}

TEST (EditorContent, PreviousNextAndSaveButtons)
{
    Plugin plugin;
    const auto a = plugin.addPreset ("Factory Presets/A.afx");
    plugin.addPreset ("Factory Presets/B.afx");
    plugin.addPreset ("User/C.afx");
    const auto d = plugin.addPreset ("Drums/D.afx");
    HalvexTovrinEditorComponent content (*plugin.processor);
    content.setSize (1250, 810);

    // Starting from A fixes the sequence: four steps forward pass B, C and D and wrap round to A,
    // and the first step back from there wraps to D.
    ASSERT_TRUE (plugin.presets().loadPreset (PresetManager::Preset (a, "Factory Presets")));
    pump();
    // Forward through the categories and around; back across the category boundary.
    const char* forward[] = { "B", "C", "D", "A" };
    for (auto* name : forward)
    {
        content.nextPresetButton.triggerClick();
        pump (30);
        EXPECT_EQ (plugin.presets().currentPreset.name.toString(), name);
        EXPECT_EQ (content.presetCombo.preset.name.toString(), name);
    }
    const char* backward[] = { "D", "C", "B" };
    for (auto* name : backward)
    {
        content.previousPresetButton.triggerClick();
        pump (30);
        EXPECT_EQ (plugin.presets().currentPreset.name.toString(), name);
    }

    // Stepping through the presets must not have asked for a save, so the count of 1 below comes
    // from the button alone.
    EXPECT_EQ (plugin.counts->save, 0);
    content.savePresetButton.triggerClick();
    pump (30);
    EXPECT_EQ (plugin.counts->save, 1) << "save-as asks for a place through the dialog hook";
    juce::ignoreUnused (d);
}

// Records every parameter change and gesture and every state-tree property change.
struct Watcher : juce::AudioProcessorParameter::Listener, juce::ValueTree::Listener
{
    explicit Watcher (HalvexTovrinAudioProcessor& p) : processor (p), tree (p.parameterManager.apvts->state)
    {
        for (auto* parameter : processor.getParameters())
            parameter->addListener (this);
        tree.addListener (this);
    }
    // The processor and its tree outlive the watcher, so it has to unregister or they would call a
    // destroyed listener.
    ~Watcher() override
    {
        for (auto* parameter : processor.getParameters())
            parameter->removeListener (this);
        tree.removeListener (this);
    }
    void parameterValueChanged (int index, float) override { values.add (index); }
    void parameterGestureChanged (int index, bool) override { gestures.add (index); }
    void valueTreePropertyChanged (juce::ValueTree& t, const juce::Identifier& property) override
    {
        // Properties of the root are stored by bare name and those of a child with its type in
        // front, so a child's property cannot pass for one of the root's.
        properties.add ((t == tree ? "" : t.getType().toString() + ".") + property.toString());
    }
    void valueTreeChildAdded (juce::ValueTree&, juce::ValueTree&) override { ++structure; }
    void valueTreeChildRemoved (juce::ValueTree&, juce::ValueTree&, int) override { ++structure; }

    HalvexTovrinAudioProcessor& processor;
    // A ValueTree is a handle to shared data, and listeners are attached to the handle. This copy
    // therefore sees changes made through the state's own handle, but must live as long as the
    // listening does.
    juce::ValueTree tree;
    juce::Array<int> values, gestures;
    juce::StringArray properties;
    int structure = 0;
};

TEST (EditorContent, OpeningWritesNoParameterAndOnlyTheScale)
{
    Plugin plugin;
    plugin.addPreset ("User/C.afx");
    presettest::randomise (*plugin.processor, 77);
    pump();
    // The parameter state puts pending values into its tree now, not while we watch.
    plugin.processor->parameterManager.apvts->copyState();
    EXPECT_EQ (plugin.processor->getParameters().size(), ParameterIDs::count);
    // Declared outside the editor's scope, so construction, resizing and destruction of the editor
    // are all recorded.
    Watcher watcher (*plugin.processor);
    {
        auto editor = std::unique_ptr<juce::AudioProcessorEditor> (plugin.processor->createEditor());
        ASSERT_NE (dynamic_cast<HalvexTovrinAudioProcessorEditor*> (editor.get()), nullptr);
        pump (50);
        editor->setSize (1250, 810);
    }
    pump (50);
    EXPECT_TRUE (watcher.values.isEmpty()) << watcher.values.size();
    EXPECT_TRUE (watcher.gestures.isEmpty());
    EXPECT_EQ (watcher.structure, 0);
    for (const auto& p : watcher.properties)
        EXPECT_EQ (p, "scale_fac_id");
    // Without this the loop above would also pass on an empty list, when nothing had been recorded
    // at all.
    EXPECT_FALSE (watcher.properties.isEmpty());
}

TEST (EditorContent, HundredOpenAndCloseCyclesChangeNoParameter)
{
    Plugin plugin;
    plugin.addPreset ("User/C.afx");
    presettest::randomise (*plugin.processor, 5);
    pump();
    const auto before = presettest::valuesOf (*plugin.processor);
    for (int i = 0; i < 100; ++i)
    {
        std::unique_ptr<juce::AudioProcessorEditor> editor (plugin.processor->createEditor());
        // Messages run only in rounds 0, 10, 20 and so on. The other ninety editors are destroyed
        // straight after construction, with anything they posted still queued.
        if (i % 10 == 0)
            pump (1);
    }
    // Lets late messages arrive after the last editor is gone, so a write they cause is still
    // caught by the comparison.
    pump (20);
    presettest::expectSameValues (presettest::valuesOf (*plugin.processor), before, "after 100 editors");
    EXPECT_EQ (plugin.processor->getActiveEditor(), nullptr);
}
} // namespace
