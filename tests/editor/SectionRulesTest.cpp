// How the six sections behave with the real parameters: the enable rules (on open, by click, by
// automation from the message thread and from a host thread, with the power switch over them),
// the filter's slope pairs, gestures, the knobs' double-click, every control following its
// parameter both ways, and what each control of the whole window is bound to.
#include "editor/EditorTestSupport.h"
#include "editor/PluginEditor.h"
#include "editor/SectionTables.h"
#include "support/ParameterLog.h"

#include <functional>
#include <map>
#include <set>
#include <thread>

namespace
{
using namespace editortest;
using namespace sectiontables;

// getValue is normalised to 0..1, while the tests speak in plain values, so this converts through
// the parameter's own range: a switch reads 0 or 1 and a choice reads its index.
float plainOf (juce::RangedAudioParameter& p) { return p.convertFrom0to1 (p.getValue()); }

// Automation as a host sends it: on the message thread, or from a host thread of its own (the
// attachments then hand the change to the message thread).
void automate (juce::RangedAudioParameter& p, float plain, bool fromHostThread)
{
    if (fromHostThread)
    {
        // The lambda holds p and plain by reference, which is sound only because the join below
        // ends the thread before this function returns.
        std::thread host ([&] { setPlain (p, plain); });
        host.join();
        // The join guarantees only that the parameter has its new value. The controls change when
        // the message loop next runs, so without this wait the caller would compare the old
        // enabled and toggle states.
        pump (40);
    }
    else
    {
        // Nothing is pumped here. Callers read the controls straight afterwards, so a change made
        // on the message thread has to reach them synchronously.
        setPlain (p, plain);
    }
}

// An editor on a processor that belongs to the Plugin, so the Plugin must be declared first and
// outlive it. Whatever is taken from content() points into the editor and is valid only while this
// object lives.
struct Window
{
    explicit Window (Plugin& p) : editor (*p.processor) {}
    HalvexTovrinEditorComponent& content() { return editor.editorComponent; }
    HalvexTovrinAudioProcessorEditor editor;
};

//==============================================================================
// Enabled as each unit's switch and the section's switch say; the active button always.
void expectDelayState (HalvexTovrinDelaySecComponent& d, bool active, bool one, bool two, const std::string& what)
{
    // Walks the actual children rather than a list, so a child added to the section later is
    // expected to follow the section's switch alone until it is named in a group here. The two
    // unit switches are in that case too: with the section on and unit one off, unit one's time,
    // feedback and caption are greyed, but its switch stays usable so that it can be turned back
    // on.
    for (auto* child : d.getChildren())
    {
        bool expected = active;
        if (child == &d.activeButton)
            expected = true;
        else if (child == &d.unitOneTime || child == &d.unitOneFeedback || child == &d.unitOneTimeCaption)
            expected = active && one;
        else if (child == &d.unitTwoTime || child == &d.unitTwoFeedback || child == &d.unitTwoTimeCaption)
            expected = active && two;
        // Component::isEnabled also asks the parents, so these expectations hold only while the
        // power is on. With the section itself disabled, every child would report false.
        EXPECT_EQ (child->isEnabled(), expected) << what << ": " << typeid (*child).name() << " at " << child->getBounds().toString();
    }
}

TEST (SectionRules, DelayMatrixOnOpenByAutomationAndUnderThePowerSwitch)
{
    Plugin plugin;
    auto& active = plugin.parameter (ParameterIDs::delayActive);
    auto& one = plugin.parameter (ParameterIDs::delayOneActive);
    auto& two = plugin.parameter (ParameterIDs::delayTwoActive);
    auto& power = plugin.parameter (ParameterIDs::power);
    Window open (plugin); // stays open while the parameters move
    auto& d = open.content().delaySection;
    expectDelayState (d, true, true, true, "defaults");

    // The row number's three bits are the three switches, so all eight combinations occur. Row 5,
    // binary 101, has the section on, unit one off and unit two on.
    for (int row = 0; row < 8; ++row)
    {
        const bool a = (row & 4) != 0, u1 = (row & 2) != 0, u2 = (row & 1) != 0;
        const auto what = "delayActive " + std::to_string (a) + " delayOneActive " + std::to_string (u1) + " delayTwoActive " + std::to_string (u2);
        // Both orders: the units before the section and after it; odd rows from a host thread.
        const bool hostThread = (row & 1) != 0;
        // The end state must not depend on the order of arrival. If a unit's change enabled its
        // knobs without looking at the section, the rows that write the section first would show
        // it; the even rows test the section's change against units that are already set.
        if (row % 2 == 0)
        {
            automate (one, u1, hostThread), automate (two, u2, hostThread), automate (active, a, hostThread);
        }
        else
        {
            automate (active, a, hostThread), automate (one, u1, hostThread), automate (two, u2, hostThread);
        }
        expectDelayState (d, a, u1, u2, what + " (open window)");
        EXPECT_EQ (d.unitOneSwitch.getToggleState(), u1);
        EXPECT_EQ (d.unitTwoSwitch.getToggleState(), u2);

        // Opening in that state.
        {
            // A second editor on the same processor, beside the open one. No parameter moves after
            // it is built, so it can be right only if its construction reads the current values.
            Window fresh (plugin);
            expectDelayState (fresh.content().delaySection, a, u1, u2, what + " (opened)");
        }

        // Power off greys the whole section, active button included; power on restores the row.
        automate (power, 0.0f, hostThread);
        // Checked on the section as well as on its children, since disabling the parent is enough
        // to make each child report false.
        EXPECT_FALSE (d.isEnabled()) << what;
        for (auto* child : d.getChildren())
            EXPECT_FALSE (child->isEnabled()) << what << " power off";
        // The power returns from the other kind of thread than it went off on: row 0 switches off
        // on the message thread and on from a host thread, row 1 the reverse.
        automate (power, 1.0f, ! hostThread);
        // Guards against a power-on that simply enables every child: in row 4, for example, both
        // units' controls must come back greyed.
        expectDelayState (d, a, u1, u2, what + " (power off and on)");
    }

    // A unit switched on while the section is off stays greyed until the section comes on.
    setPlain (active, 0.0f), setPlain (two, 0.0f);
    // Row 7 left everything on, so the section and unit two were put off first. This is therefore
    // a real change from off to on, arriving while the section is off.
    automate (two, 1.0f, true);
    EXPECT_FALSE (d.unitTwoTime.isEnabled());
    setPlain (active, 1.0f);
    EXPECT_TRUE (d.unitTwoTime.isEnabled());
}

// One section with the parameter that switches it. The component pointers are borrowed from a
// window, so the entry must not outlive that window.
struct Switched
{
    const char* name;
    const char* parameter;
    juce::Component* section;
    juce::Component* activeButton;
};

// The master is left out because it has no switch of its own here; expectMasterAllEnabled covers
// it. The list must be built anew for each window, as it points at that window's components.
std::vector<Switched> switchedSections (HalvexTovrinEditorComponent& c)
{
    return {
        { "Delay", ParameterIDs::delayActive, &c.delaySection, &c.delaySection.activeButton },
        { "Reverb", ParameterIDs::reverbActive, &c.reverbSection, &c.reverbSection.activeButton },
        { "Filter", ParameterIDs::filterActive, &c.filterSection, &c.filterSection.activeButton },
        { "Ducker", ParameterIDs::duckerActive, &c.duckerSection, &c.duckerSection.activeButton },
        { "Distortion", ParameterIDs::distortionActive, &c.distortionSection, &c.distortionSection.activeButton },
    };
}

void expectSectionOn (const Switched& s, bool on, const std::string& what)
{
    // The switch is recognised by identity and expected to be enabled in both cases. Otherwise a
    // section that was turned off could not be turned on again from the window.
    for (auto* child : s.section->getChildren())
        EXPECT_EQ (child->isEnabled(), child == s.activeButton || on)
            << s.name << " " << what << ": " << typeid (*child).name() << " " << child->getBounds().toString();
}

void expectMasterAllEnabled (HalvexTovrinEditorComponent& c, const std::string& what)
{
    for (auto* child : c.masterSection.getChildren())
        EXPECT_TRUE (child->isEnabled()) << "Master " << what << ": " << typeid (*child).name();
}

TEST (SectionRules, EachSectionOnAndOffTheDistortionOpensOffAndTheMasterNeverGreys)
{
    Plugin plugin;
    // The defaults: every section on but the distortion.
    {
        Window open (plugin);
        // At the defaults the comparison is false for the distortion alone, so that one is
        // expected greyed and the other four enabled.
        for (const auto& s : switchedSections (open.content()))
            expectSectionOn (s, std::string (s.name) != "Distortion", "at the defaults");
        expectMasterAllEnabled (open.content(), "at the defaults");
        // The whole strip is greyed, its title and captions too, but its switch is not.
        EXPECT_FALSE (open.content().distortionSection.title.isEnabled());
        EXPECT_TRUE (open.content().distortionSection.activeButton.isEnabled());
    }

    Window open (plugin);
    for (const auto& s : switchedSections (open.content()))
    {
        auto& p = plugin.parameter (s.parameter);
        // Each pass ends with the section on. The click check after the loop depends on that: its
        // first click must take the parameter to 0 and its second back to 1.
        for (const bool hostThread : { false, true })
        {
            automate (p, 0.0f, hostThread);
            expectSectionOn (s, false, "off");
            expectMasterAllEnabled (open.content(), std::string ("with ") + s.parameter + " off");
            {
                // Its sections are listed afresh because s points into the long-lived window.
                // Checking through s would say nothing about how a window opens.
                Window fresh (plugin);
                for (const auto& t : switchedSections (fresh.content()))
                    if (std::string (t.name) == s.name)
                        expectSectionOn (t, false, "opened off");
            }
            automate (p, 1.0f, hostThread);
            expectSectionOn (s, true, "on");
        }
        // By a click on the section's own switch.
        auto* button = dynamic_cast<juce::Button*> (s.activeButton);
        // triggerClick only posts a message, and the button acts on it when the loop runs. Each
        // click therefore needs its own pump before the parameter or the section is read.
        button->triggerClick();
        pump (10);
        EXPECT_EQ (p.getValue(), 0.0f) << s.name;
        expectSectionOn (s, false, "clicked off");
        button->triggerClick();
        pump (10);
        expectSectionOn (s, true, "clicked on");
    }
}

TEST (SectionRules, PowerOffAndOnRestoresEverySectionAsItWas)
{
    Plugin plugin;
    Window open (plugin);
    auto& c = open.content();
    // A mixed state: some sections and one delay unit off.
    const std::pair<const char*, float> state[] = { { ParameterIDs::delayOneActive, 0 },
                                                    { ParameterIDs::reverbActive, 0 },
                                                    { ParameterIDs::duckerActive, 0 },
                                                    { ParameterIDs::distortionActive, 1 } };
    for (const auto& [id, v] : state)
        setPlain (plugin.parameter (id), v);

    // Takes every child's state in a fixed order of sections and children, so two snapshots can be
    // compared element by element. Power must bring back this whole vector, not just the number of
    // enabled controls.
    auto flags = [&] {
        std::vector<bool> f;
        for (auto* s : { (juce::Component*) &c.delaySection, (juce::Component*) &c.reverbSection, (juce::Component*) &c.filterSection,
                         (juce::Component*) &c.duckerSection, (juce::Component*) &c.distortionSection, (juce::Component*) &c.masterSection })
            for (auto* child : s->getChildren())
                f.push_back (child->isEnabled());
        return f;
    };
    const auto before = flags();
    // Shows that the starting state is really mixed: three controls of delay unit one, ten
    // children of the reverb and eight of the ducker, both without their switches. The distortion
    // was switched on above and adds none. Adding a child to the reverb or the ducker changes this
    // sum.
    EXPECT_EQ (std::count (before.begin(), before.end(), false), 3 + 10 + 8) << "unit one's group, the reverb and the ducker";

    auto& power = plugin.parameter (ParameterIDs::power);
    // By the switch, by automation on both threads, and by a state restore.
    c.powerButton.triggerClick();
    pump (10);
    EXPECT_EQ (power.getValue(), 0.0f);
    for (const bool f : flags())
        EXPECT_FALSE (f);
    c.powerButton.triggerClick();
    pump (10);
    EXPECT_EQ (flags(), before);

    // Goes through the host thread in both directions, where the switch's own click ran on the
    // message thread.
    automate (power, 0.0f, true);
    EXPECT_FALSE (c.masterSection.widthKnob.isEnabled());
    automate (power, 1.0f, true);
    EXPECT_EQ (flags(), before);

    // The state is saved with the power on and restored after the power went off. The restore thus
    // acts as a power-on that also rewrites the other parameters, and the mixed state has to
    // survive it.
    const auto on = presettest::stateOf (*plugin.processor);
    setPlain (power, 0.0f);
    plugin.processor->setStateInformation (on.getData(), (int) on.getSize());
    pump (30);
    EXPECT_EQ (flags(), before);
}

//==============================================================================
struct SlopePair
{
    // The carrier is the toggle whose state stands for the parameter: off for 12 dB, on for 24 dB.
    // The two visible buttons mirror it and pass their clicks on. The members are references, so a
    // pair is valid only as long as its window.
    const char* parameter;
    VendralResetButton& carrier;
    VendralFilterButton& button12;
    VendralFilterButton& button24;
};

// The order is relied on: index 0 is the high pass and index 1 the low pass, and with exactly two
// entries 1 - i is the other pair.
std::vector<SlopePair> slopePairs (HalvexTovrinFilterSecComponent& f)
{
    return { { ParameterIDs::filterHPFSlope, f.highPassSlopeCarrier, f.highPass12Button, f.highPass24Button },
             { ParameterIDs::filterLPFSlope, f.lowPassSlopeCarrier, f.lowPass12Button, f.lowPass24Button } };
}

// Exactly one visible button is lit. For steep = false the carrier and the 24 dB button are off
// and the 12 dB button is on.
void expectLit (const SlopePair& pair, bool steep, const std::string& what)
{
    EXPECT_EQ (pair.carrier.getToggleState(), steep) << pair.parameter << " " << what;
    EXPECT_EQ (pair.button24.getToggleState(), steep) << pair.parameter << " " << what;
    EXPECT_EQ (pair.button12.getToggleState(), ! steep) << pair.parameter << " " << what;
}

TEST (SectionRules, SlopePairsOneClickIsOneGestureALitButtonNothing)
{
    Plugin plugin;
    Window open (plugin);
    // Attached after the window is open, so only what the clicks cause is recorded.
    ParameterLog log (*plugin.processor);
    const auto pairs = slopePairs (open.content().filterSection);
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        const auto& pair = pairs[i];
        const auto& other = pairs[1 - i];
        auto& p = plugin.parameter (pair.parameter);
        for (const bool initialSteep : { false, true })
            for (const bool click24 : { false, true })
            {
                const auto what = std::string (initialSteep ? "at 24 dB" : "at 12 dB") + ", click on " + (click24 ? "24" : "12") + " dB";
                setPlain (p, initialSteep ? 1.0f : 0.0f);
                // The other pair starts at 12 dB in every case, so a 24 dB click that leaked into
                // it would light the wrong button. A leaked 12 dB click would change no light
                // there, but any write it made would show in the log.
                setPlain (plugin.parameter (other.parameter), 0.0f);
                // Cleared after both slopes are set up, since those writes are logged as well.
                log.clear();
                (click24 ? pair.button24 : pair.button12).triggerClick();
                pump (10);

                // Of the four cases two are changes: 24 clicked at 12 dB, and 12 clicked at 24 dB.
                // Those must give one complete gesture; the other two must leave the log empty,
                // without even a begin and end.
                const bool changes = click24 != initialSteep;
                const std::string id = pair.parameter;
                if (changes)
                    EXPECT_EQ (log.events(), (std::vector<std::string> { "begin " + id, "value " + id, "end " + id })) << what << ": " << log.text();
                else
                    EXPECT_EQ (log.text(), "(nothing)") << what << ": a lit button changes nothing";
                EXPECT_EQ (plainOf (p), click24 ? 1.0f : 0.0f) << what;
                expectLit (pair, click24, what);
                expectLit (other, false, what + " (the other pair)");
            }
    }
}

TEST (SectionRules, SlopeAutomationMovesOnlyItsOwnPairEvenWithTheSectionOff)
{
    Plugin plugin;
    Window open (plugin);
    auto& f = open.content().filterSection;
    const auto pairs = slopePairs (f);
    ParameterLog log (*plugin.processor);
    for (const bool sectionOn : { true, false })
    {
        setPlain (plugin.parameter (ParameterIDs::filterActive), sectionOn ? 1.0f : 0.0f);
        // With the section off the pair is greyed, yet the automation below must still move its
        // lights. A follow-up that skipped disabled controls would fail in the second round.
        EXPECT_EQ (f.highPassSlopeCarrier.isEnabled(), sectionOn);
        EXPECT_EQ (f.highPass24Button.isEnabled(), sectionOn);
        for (size_t i = 0; i < pairs.size(); ++i)
            for (const bool steep : { true, false })
            {
                const auto what = std::string (pairs[i].parameter) + (steep ? " to 24 dB" : " to 12 dB") + (sectionOn ? "" : " (section off)");
                log.clear();
                // The steep step comes first and uses a host thread, the return to 12 dB the
                // message thread. Each pair ends at 12 dB, which is what the check of the other
                // pair expects.
                automate (plugin.parameter (pairs[i].parameter), steep ? 1.0f : 0.0f, steep);
                expectLit (pairs[i], steep, what);
                expectLit (pairs[1 - i], false, what + " (the other pair)");
                // One value event and no gesture: the lights follow the host without the carrier
                // or the buttons writing the value back.
                EXPECT_EQ (log.events(), (std::vector<std::string> { std::string ("value ") + pairs[i].parameter })) << what << ": " << log.text();
            }
    }
}

TEST (SectionRules, OpeningShowsTheSlopesAndWritesNothing)
{
    // Bit 0 is the high pass and bit 1 the low pass, so 2 means high pass at 12 dB and low pass at
    // 24 dB. Each combination has its own plug-in, so nothing carries over.
    for (int steep = 0; steep < 4; ++steep)
    {
        Plugin plugin;
        const bool hp = (steep & 1) != 0, lp = (steep & 2) != 0;
        setPlain (plugin.parameter (ParameterIDs::filterHPFSlope), hp);
        setPlain (plugin.parameter (ParameterIDs::filterLPFSlope), lp);
        // Created before the window, unlike in the click tests, so that a write made during
        // construction is caught. The pump after opening gives posted writes time to appear too.
        ParameterLog log (*plugin.processor);
        Window open (plugin);
        pump (10);
        const auto pairs = slopePairs (open.content().filterSection);
        expectLit (pairs[0], hp, "opened");
        expectLit (pairs[1], lp, "opened");
        EXPECT_EQ (log.text(), "(nothing)");
    }
}

//==============================================================================
// Every descendant of `root` of type T, depth first.
template <typename T>
void collect (juce::Component& root, std::vector<T*>& found)
{
    // The root itself is not tested, and a match is still searched for further matches inside it.
    // Results are appended, so the caller passes an empty vector unless it wants to add to one.
    for (auto* child : root.getChildren())
    {
        if (auto* t = dynamic_cast<T*> (child))
            found.push_back (t);
        collect (*child, found);
    }
}

// The event is handed straight to a component's handler, so no real pointer, hit test or focus is
// involved. Both positions are relative to c, which is also the component the press began on.
juce::MouseEvent mouseEvent (juce::Component& c, juce::Point<float> position, juce::Point<float> downAt, int clicks, bool dragged)
{
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (source, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), juce::MouseInputSource::defaultPressure,
                             0.0f, 0.0f, 0.0f, 0.0f, &c, &c, now, downAt, now, clicks, dragged);
}

TEST (SectionRules, ADoubleClickOnAnyKnobChangesNothing)
{
    Plugin plugin;
    // The distortion opens off, and a disabled JUCE slider ignores the mouse. Its knobs would then
    // pass without having been tested.
    setPlain (plugin.parameter (ParameterIDs::distortionActive), 1.0f);
    Window open (plugin);
    std::vector<VendralRotarySlider*> knobs;
    collect (open.content(), knobs);
    // The loop below proves something only for the knobs that were found, so a knob missing from
    // the tree must fail here.
    EXPECT_EQ (knobs.size(), 23u) << "every knob of the six sections";
    ParameterLog log (*plugin.processor);
    for (auto* knob : knobs)
    {
        auto& p = plugin.parameter (knob->parameterID);
        p.setValueNotifyingHost (0.3f); // away from the default, where a reset would show
        pump (10);                      // a linked partner's move reaches the host after a turn of the loop
        const auto before = knob->getValue();
        const auto normalised = p.getValue();
        log.clear();
        const auto centre = knob->getLocalBounds().getCentre().toFloat();
        knob->mouseDown (mouseEvent (*knob, centre, centre, 1, false));
        knob->mouseUp (mouseEvent (*knob, centre, centre, 1, false));
        // The second press carries a click count of 2 and the double-click handler is called as
        // well, so a reset hidden in either would show. The pointer never moves, so no drag can
        // alter the value.
        knob->mouseDown (mouseEvent (*knob, centre, centre, 2, false));
        knob->mouseDoubleClick (mouseEvent (*knob, centre, centre, 2, false));
        knob->mouseUp (mouseEvent (*knob, centre, centre, 2, false));
        pump (5);
        EXPECT_EQ (knob->getValue(), before) << knob->parameterID;
        EXPECT_EQ (p.getValue(), normalised) << knob->parameterID;
        // Comparing the values alone would miss a reset that was undone again. Begin and end
        // events are allowed, as a press may open a gesture.
        EXPECT_EQ (log.count ("value"), 0) << knob->parameterID << ": " << log.text();
    }
}

TEST (SectionRules, ADragAComboChoiceAndASwitchClickAreEachOneGesture)
{
    Plugin plugin;
    setPlain (plugin.parameter (ParameterIDs::feedbackLink), 0.0f); // the link would move a second parameter
    Window open (plugin);
    auto& c = open.content();
    ParameterLog log (*plugin.processor);

    // Dragging up a knob of each kind of section.
    for (auto* knob : { &c.reverbSection.timeKnob, &c.delaySection.unitOneFeedback, &c.filterSection.lowPassFrequency, &c.masterSection.mixKnob })
    {
        const std::string id = knob->parameterID.toStdString();
        log.clear();
        const auto before = knob->getValue();
        const auto centre = knob->getLocalBounds().getCentre().toFloat();
        knob->mouseDown (mouseEvent (*knob, centre, centre, 1, false));
        // Ten steps of 4 pixels, with y falling as the pointer rises, end 40 pixels above the
        // centre. The release is at that same point, so it adds no movement of its own.
        for (int step = 1; step <= 10; ++step)
            knob->mouseDrag (mouseEvent (*knob, centre - juce::Point<float> (0.0f, 4.0f * (float) step), centre, 1, true));
        knob->mouseUp (mouseEvent (*knob, centre - juce::Point<float> (0.0f, 40.0f), centre, 1, true));
        pump (5);
        const auto events = log.events();
        // The shortest valid drag is begin, one value, end. The assertion also protects front()
        // and back() from an empty list.
        ASSERT_GE (events.size(), 3u) << id << ": " << log.text();
        EXPECT_EQ (events.front(), "begin " + id) << log.text();
        EXPECT_EQ (events.back(), "end " + id) << log.text();
        EXPECT_EQ (log.count ("begin"), 1) << log.text();
        EXPECT_EQ (log.count ("end"), 1) << log.text();
        EXPECT_EQ (log.count ("value"), log.count ("value", id)) << "only its own parameter: " << log.text();
        EXPECT_GT (knob->getValue(), before) << id;
        // The parameter may snap to its own grid, so a thousandth of the knob's maximum is
        // allowed: 0.1 for a maximum of 100.
        EXPECT_NEAR (plainOf (plugin.parameter (knob->parameterID)), knob->getValue(), 1.0e-3 * std::abs (knob->getMaximum())) << id;
    }

    // A choice from a selector, as its menu hands it over, and a click on each kind of switch.
    struct Action
    {
        std::string id;
        std::function<void()> act;
    };
    // Each action must be a real change, because choosing the item a ComboBox already shows
    // notifies nobody. The selectors notify asynchronously by default and the clicks are posted,
    // so the events arrive during the pump after act().
    const Action actions[] = {
        { ParameterIDs::reverbType, [&] { c.reverbSection.typeSelector.setSelectedId (3); } },
        { ParameterIDs::delayOneTime, [&] { c.delaySection.unitOneTime.setSelectedId (1); } },
        { ParameterIDs::distortionRouting, [&] { c.distortionSection.routingSelector.setSelectedId (2); } },
        { ParameterIDs::reverbReset, [&] { c.reverbSection.resetButton.triggerClick(); } },
        { ParameterIDs::delayTwoActive, [&] { c.delaySection.unitTwoSwitch.triggerClick(); } },
        { ParameterIDs::filterActive, [&] { c.filterSection.activeButton.triggerClick(); } },
        { ParameterIDs::masterLimiterActive, [&] { c.masterSection.limiterButton.triggerClick(); } },
        { ParameterIDs::parallelActive, [&] { c.parallelLinkButton.triggerClick(); } },
    };
    for (const auto& a : actions)
    {
        // Keeps the routing selector's section on, and is written before the log is cleared so
        // that it does not count as part of the action.
        setPlain (plugin.parameter (ParameterIDs::distortionActive), 1.0f);
        log.clear();
        a.act();
        pump (10);
        EXPECT_EQ (log.events(), (std::vector<std::string> { "begin " + a.id, "value " + a.id, "end " + a.id })) << log.text();
    }
}

//==============================================================================
// A plain value of `p` other than `plain`: the other state of a switch, another choice, another
// point of a range.
float otherValue (juce::RangedAudioParameter& p, float plain)
{
    if (dynamic_cast<juce::AudioParameterBool*> (&p) != nullptr)
        return plain > 0.5f ? 0.0f : 1.0f;
    // Wraps past the last entry: with three choices, 2 gives 0.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&p))
        return (float) (((int) plain + 1) % choice->choices.size());
    // The two targets keep their distance on the normalised scale: 0.2 goes to 0.731 and 0.8 to
    // 0.217, and even a value at the middle moves by more than 0.23. A change can therefore not be
    // lost in rounding.
    const auto normalised = p.convertTo0to1 (plain);
    return p.convertFrom0to1 (normalised < 0.5f ? 0.731f : 0.217f);
}

// What a control shows, as the parameter's plain value.
float shown (const Child& child, HalvexTovrinFilterSecComponent& filter)
{
    if (auto* slider = dynamic_cast<juce::Slider*> (child.component))
        return (float) slider->getValue();
    // The index, not the item ID, corresponds to a choice parameter's value.
    if (auto* box = dynamic_cast<juce::ComboBox*> (child.component))
        return (float) box->getSelectedItemIndex();
    // Must come before the plain button case, since the carrier is a button too and would
    // otherwise be read directly, without looking at what the user sees.
    if (child.style == Style::carrier)
    {
        // The slope a user sees is the lit button of the visible pair.
        const auto pairs = slopePairs (filter);
        const auto& pair = std::string (child.parameter) == pairs[0].parameter ? pairs[0] : pairs[1];
        // Both lit or both dark would have no meaning as a slope, so that is reported before one
        // of them is read.
        EXPECT_NE (pair.button12.getToggleState(), pair.button24.getToggleState()) << child.parameter;
        return pair.button24.getToggleState() ? 1.0f : 0.0f;
    }
    return dynamic_cast<juce::Button*> (child.component)->getToggleState() ? 1.0f : 0.0f;
}

// Sets a control to `plain` the way a user does: a knob's value, a selector's item, a click on a
// switch, a click on the unlit button of a slope pair.
void setThroughControl (const Child& child, HalvexTovrinFilterSecComponent& filter, float plain)
{
    // An ordinary switch is merely clicked, so plain is reached only if the switch is in the other
    // state beforehand. Callers therefore pass a value from otherValue. Sliders and selectors are
    // set to the value itself.
    if (auto* slider = dynamic_cast<juce::Slider*> (child.component))
        slider->setValue (plain, juce::sendNotificationSync);
    else if (auto* box = dynamic_cast<juce::ComboBox*> (child.component))
        box->setSelectedItemIndex ((int) plain, juce::sendNotificationSync);
    else if (child.style == Style::carrier)
    {
        const auto pairs = slopePairs (filter);
        const auto& pair = std::string (child.parameter) == pairs[0].parameter ? pairs[0] : pairs[1];
        (plain > 0.5f ? pair.button24 : pair.button12).triggerClick();
    }
    else
        dynamic_cast<juce::Button*> (child.component)->triggerClick();
    // The slider and the selector have notified already, but the clicks are only posted and take
    // effect here.
    pump (5);
}

TEST (SectionRules, EveryControlFollowsItsParameterBothWays)
{
    Plugin plugin;
    Window open (plugin);
    auto& filter = open.content().filterSection;
    std::set<std::string> ids;
    for (const auto& section : sections (open.content()))
        for (const auto& child : section.children)
        {
            if (child.parameter == nullptr)
                continue;
            // Inserted before the automation because the set's size also picks the thread: the
            // first parameter moves on the message thread, the second from a host thread, and so
            // on in turn.
            ids.insert (child.parameter);
            auto& p = plugin.parameter (child.parameter);
            const auto where = std::string (section.name) + " " + child.name + " (" + child.parameter + ")";
            // Within a step of the parameter's grid, which the host's and the control's values snap to.
            const auto& range = p.getNormalisableRange();
            const auto tolerance = std::max (1.0e-3f * (range.end - range.start), range.interval);

            // The host moves the parameter: the control shows it.
            const auto target = otherValue (p, plainOf (p));
            automate (p, target, ids.size() % 2 == 0);
            EXPECT_NEAR (plainOf (p), target, tolerance) << where;
            EXPECT_NEAR (shown (child, filter), target, tolerance) << where << " does not show the host's value";

            // The control moves: the parameter follows. (Sections stay on so their controls take clicks.)
            for (const auto* active : { ParameterIDs::delayActive, ParameterIDs::reverbActive, ParameterIDs::filterActive, ParameterIDs::duckerActive,
                                        ParameterIDs::distortionActive })
                setPlain (plugin.parameter (active), 1.0f);
            // Read again instead of reusing the earlier value, because the loop above may have
            // moved this very parameter. For delayActive the host's change gives 0, the loop sets
            // 1, and the control then has to bring it to 0.
            const auto back = otherValue (p, plainOf (p));
            setThroughControl (child, filter, back);
            EXPECT_NEAR (plainOf (p), back, tolerance) << where << " did not move its parameter";
            EXPECT_NEAR (shown (child, filter), back, tolerance) << where;
        }
    // A set counts a parameter once however many children name it, so this catches a binding
    // dropped from the tables.
    EXPECT_EQ (ids.size(), 44u) << "the sections bind 44 parameters";
}

//==============================================================================
bool isPresetControl (juce::Component& c)
{
    // Starts at the component itself and climbs to the top of the window, so buttons nested inside
    // a preset control are recognised as well.
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (dynamic_cast<PresetCombo*> (p) != nullptr || dynamic_cast<PresetWindow*> (p) != nullptr
            || dynamic_cast<PresetTriggerButton*> (p) != nullptr || dynamic_cast<WindowCloserComponent*> (p) != nullptr)
            return true;
    return false;
}

TEST (SectionRules, EveryParameterButTheHostBypassIsBoundExactlyOnceAcrossTheWindow)
{
    Plugin plugin;
    setPlain (plugin.parameter (ParameterIDs::feedbackLink), 0.0f); // the link would move the second feedback too
    Window open (plugin);
    auto& content = open.content();
    auto& processor = *plugin.processor;

    // Every control of the window but the preset controls and the unbound slope buttons.
    std::vector<juce::Component*> controls;
    std::vector<juce::Slider*> sliders;
    std::vector<juce::ComboBox*> boxes;
    std::vector<juce::Button*> buttons;
    collect (content, sliders), collect (content, boxes), collect (content, buttons);
    for (auto* s : sliders)
        controls.push_back (s);
    for (auto* b : boxes)
        controls.push_back (b);
    // The visible slope buttons are left out because their carriers, which stay in the list, hold
    // the binding.
    for (auto* b : buttons)
        if (! isPresetControl (*b) && dynamic_cast<VendralFilterButton*> (b) == nullptr)
            controls.push_back (b);

    // The position in the vector is the parameter's index in the processor, which lets the
    // comparisons below turn an index back into a parameter.
    auto values = [&] {
        std::vector<float> v;
        for (auto* p : processor.getParameters())
            v.push_back (p->getValue());
        return v;
    };
    // What each control is bound to: the parameters that move when it moves (and only while).
    std::map<std::string, int> bindings;
    for (auto* control : controls)
    {
        const auto before = values();
        // Always a real move: a slider in the lower half of its travel goes to 0.83 of it, any
        // other to 0.11. A selector steps to the next item, and the max keeps an empty one from
        // dividing by zero. The states are set directly, not clicked, so this also works in the
        // distortion section, which opens greyed.
        auto change = [&] {
            if (auto* s = dynamic_cast<juce::Slider*> (control))
                s->setValue (s->proportionOfLengthToValue (s->valueToProportionOfLength (s->getValue()) < 0.5 ? 0.83 : 0.11),
                             juce::sendNotificationSync);
            else if (auto* b = dynamic_cast<juce::ComboBox*> (control))
                b->setSelectedItemIndex ((b->getSelectedItemIndex() + 1) % std::max (1, b->getNumItems()), juce::sendNotificationSync);
            else if (auto* t = dynamic_cast<juce::Button*> (control))
                t->setToggleState (! t->getToggleState(), juce::sendNotification);
        };
        change();
        // A move passed on to a second parameter may need a turn of the loop, and it has to be
        // counted with the first.
        pump (2);
        const auto after = values();
        std::vector<std::string> moved;
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i] != after[i])
                moved.push_back (ParameterLog::nameOf (*processor.getParameters()[(int) i]));
        const auto what = std::string (typeid (*control).name()) + " at " + control->getScreenBounds().toString().toStdString();
        // None means a control without a binding; two or more means that one control drives
        // several parameters.
        EXPECT_EQ (moved.size(), 1u) << what << " moves " << moved.size() << " parameters";
        for (const auto& id : moved)
            ++bindings[id];

        // Back as it was, through the parameters themselves.
        for (size_t i = 0; i < before.size(); ++i)
            if (before[i] != values()[i])
                processor.getParameters()[(int) i]->setValueNotifyingHost (before[i]);
        // Lets the controls follow the restored values, so the next one is tried from the same
        // starting state.
        pump (2);
        EXPECT_EQ (values(), before) << what;
    }

    // 2 in the content, 19 in the delay and reverb, 14 in the filter and ducker, 11 in the
    // distortion and master, 2 in the IN and OUT columns: every parameter but the host's bypass.
    for (auto* p : processor.getParameters())
    {
        const auto id = ParameterLog::nameOf (*p);
        // A parameter that nothing moved has no entry and counts as 0. Two controls on the same
        // parameter would have counted it twice.
        const int n = bindings.count (id) != 0 ? bindings[id] : 0;
        if (id == ParameterIDs::host_bypass)
            EXPECT_EQ (n, 0) << "the host's bypass has no control";
        else
            EXPECT_EQ (n, 1) << id << " is bound " << n << " times";
    }
    // Together with the count of one for each parameter, this pairs controls and parameters one to
    // one, the host's bypass being the single parameter left over.
    EXPECT_EQ (controls.size(), (size_t) ParameterIDs::count - 1);
}
} // namespace
