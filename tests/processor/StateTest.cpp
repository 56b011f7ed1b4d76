// Saving and restoring the plug-in state: the bytes, the values as they stand at the moment of
// saving, and outside bytes that hold no usable state.
#include "processor/PluginProcessor.h"
#include "support/SavedState.h"
#include "support/SetParameter.h"
#include "support/StateShapes.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace
{
// Returns the parameter's plain value in its own units, such as 61.3 for a percentage, where
// allNormalised returns the 0 to 1 form.
float plainOf (HalvexTovrinAudioProcessor& p, const juce::String& id) { return p.parameterManager.getValue (id); }

// The values come in the processor's own parameter order, so the results from two instances can be
// compared element by element with exact float equality.
std::vector<float> allNormalised (HalvexTovrinAudioProcessor& p)
{
    std::vector<float> v;
    for (auto* param : p.getParameters())
        v.push_back (param->getValue());
    return v;
}

// Moves parameters of every kind off their defaults.
void moveSome (HalvexTovrinAudioProcessor& p)
{
    // Switches and lists get whole positions while continuous parameters get awkward fractions
    // such as 61.3 and 7.77, so that a save which rounds, or a load which falls back to defaults,
    // shows up in the comparisons.
    setPlain (p.parameterManager, ParameterIDs::parallelActive, 0);
    setPlain (p.parameterManager, ParameterIDs::delayOneTime, 7);
    setPlain (p.parameterManager, ParameterIDs::delayOneFb, 61.3f);
    setPlain (p.parameterManager, ParameterIDs::reverbType, 2);
    setPlain (p.parameterManager, ParameterIDs::reverbTime, 7.77f);
    setPlain (p.parameterManager, ParameterIDs::filterLPFFreq, 12345.0f);
    setPlain (p.parameterManager, ParameterIDs::duckerRel, 12.34f);
    setPlain (p.parameterManager, ParameterIDs::masterOutputGain, -7.5f);
    setPlain (p.parameterManager, ParameterIDs::host_bypass, 1);
}

using Bytes = stateshapes::Writer;

// Builds by hand the stream of a state with one PARAM node for masterMix, leaving its value to the
// caller. The framework's layout is type name, property count, properties, child count, children.
// The callback must write everything after the property name: the size, the marker byte and the
// payload, with the size covering marker and payload together.
juce::MemoryBlock paramTreeWithValue (std::function<void (Bytes&)> writeValue)
{
    Bytes b;
    b.str ("tovrin_state").count (0).count (1);
    // The size 11 is the marker byte 5 for text, the nine letters of masterMix and the closing
    // zero.
    b.str ("PARAM").count (2).str ("id").count (11).byte (5);
    // Ten bytes are nine letters plus the literal's terminating zero, which the text value needs
    // as its end.
    b.out.write ("masterMix", 10);
    b.str ("value");
    writeValue (b);
    b.count (0).count (0);
    return b.block();
}
} // namespace

// Equal values alone would not show a change in node order, extra properties or the type of a
// stored number, so the saved bytes are compared as well.
TEST (PluginState, RoundTripKeepsEveryParameterAndTheBytes)
{
    HalvexTovrinAudioProcessor source;
    moveSome (source);
    const auto saved = stateOf (source);

    // The framework's own stream: no header, the tree type first.
    const auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    EXPECT_EQ (tree.getType().toString(), "tovrin_state");
    EXPECT_EQ (tree.getNumChildren(), ParameterIDs::count);
    // Thirteen bytes are the twelve letters of the type name and its terminating zero, so this
    // also rules out a longer name that starts the same way.
    EXPECT_EQ (std::memcmp (saved.getData(), "tovrin_state", 13), 0);

    HalvexTovrinAudioProcessor restored;
    // The receiving instance still has its defaults, so each value that moveSome changed has to
    // come from the bytes.
    restored.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (allNormalised (restored), allNormalised (source));
    EXPECT_EQ (stateOf (restored), saved);

    // Into the instance that wrote it: nothing moves.
    source.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (stateOf (source), saved);
}

// Four properties of saving are checked in turn on one instance: fresh values, a parameter missing
// from the state, a save taken after such a load, and a NaN pushed by the host. Each part starts
// from the values the one before it left.
TEST (PluginState, SavesTheValuesAsTheyAreAtTheMomentOfSaving)
{
    // No message loop runs here, so the framework's flush timer never does: the values must be
    // taken at the save itself.
    HalvexTovrinAudioProcessor p;
    const auto before = stateOf (p);
    setPlain (p.parameterManager, ParameterIDs::masterMix, 73.0f);
    setPlain (p.parameterManager, ParameterIDs::power, 0.0f);
    // Data and size come from two separate saves, which works because nothing changes between them
    // and both temporaries live until the end of the statement.
    const auto tree = juce::ValueTree::readFromData (stateOf (p).getData(), stateOf (p).getSize());
    EXPECT_FLOAT_EQ ((float) tree.getChildWithProperty ("id", ParameterIDs::masterMix).getProperty ("value"), 73.0f);
    EXPECT_FLOAT_EQ ((float) tree.getChildWithProperty ("id", ParameterIDs::power).getProperty ("value"), 0.0f);
    EXPECT_NE (stateOf (p), before);

    // A state that lacks a parameter gives it its default, and the next save holds what the
    // parameter really is.
    setPlain (p.parameterManager, ParameterIDs::delayGain, 12.0f);
    auto partial = p.parameterManager.getCurrentState();
    // Without this node the state says nothing about delayGain, which stands at 12 at this moment.
    // Loading must therefore reset it and not leave the 12 in place.
    partial.removeChild (partial.getChildWithProperty ("id", ParameterIDs::delayGain), nullptr);
    ASSERT_TRUE (p.parameterManager.applyState (partial));
    setPlain (p.parameterManager, ParameterIDs::reverbGain, -9.0f);
    HalvexTovrinAudioProcessor other;
    // Set to 5 first, so that a load which left delayGain alone would fail the comparison with p
    // below.
    setPlain (other.parameterManager, ParameterIDs::delayGain, 5.0f);
    const auto saved = stateOf (p);
    other.setStateInformation (saved.getData(), (int) saved.getSize());
    EXPECT_EQ (plainOf (other, ParameterIDs::delayGain), plainOf (p, ParameterIDs::delayGain));
    EXPECT_NEAR (plainOf (other, ParameterIDs::reverbGain), -9.0f, 1e-4f);

    // A value a host pushed as NaN is saved as the default, so the state stays loadable.
    p.parameterManager.apvts->getParameter (ParameterIDs::reverbTime)->setValueNotifyingHost (std::numeric_limits<float>::quiet_NaN());
    const auto withNaN = stateOf (p);
    HalvexTovrinAudioProcessor third;
    // setState is called directly because it reports whether the bytes were accepted. A NaN in the
    // save would make the reader refuse the whole state, not just this one parameter.
    ASSERT_TRUE (third.parameterManager.setState (withNaN.getData(), (int) withNaN.getSize()));
    // 2.5 is the default expected in place of the NaN.
    EXPECT_NEAR (plainOf (third, ParameterIDs::reverbTime), 2.5f, 1e-4f);
}

// Feedback values that differ while linked must survive a load. If applying the first one moved
// its partner as a user's change does, 10 and 80 could not both come back.
TEST (PluginState, LinkedValuesAsStoredAndTheLinkDeltaComeBack)
{
    HalvexTovrinAudioProcessor p;
    auto tree = p.parameterManager.getCurrentState();
    // The pair is written into the tree and not set through the parameters, because with the link
    // at work setting one side moves the other.
    tree.getChildWithProperty ("id", ParameterIDs::delayOneFb).setProperty ("value", 10.0, nullptr);
    tree.getChildWithProperty ("id", ParameterIDs::delayTwoFb).setProperty ("value", 80.0, nullptr);
    tree.setProperty ("feedbackLink_delta", 4.5, nullptr);
    ASSERT_TRUE (p.parameterManager.applyState (tree));
    EXPECT_NEAR (plainOf (p, ParameterIDs::delayOneFb), 10.0f, 1e-4f);
    EXPECT_NEAR (plainOf (p, ParameterIDs::delayTwoFb), 80.0f, 1e-4f);
    EXPECT_FLOAT_EQ (p.parameterManager.links.getReference (0).delta, 4.5f);
    // The flag has to be down again after the load, since the linked changes further on are
    // expected to move both sides.
    EXPECT_FALSE (p.parameterManager.loadingState);

    // A host sending back the values it holds moves nothing: a value equal to the current one is
    // no change, for either side and for the switch.
    for (const char* id : { ParameterIDs::delayOneFb, ParameterIDs::delayTwoFb, ParameterIDs::feedbackLink })
    {
        auto* param = p.parameterManager.apvts->getParameter (id);
        // Sends back exactly the float the parameter reports, so no conversion can make it differ
        // from the current value.
        param->setValueNotifyingHost (param->getValue());
        EXPECT_NEAR (plainOf (p, ParameterIDs::delayOneFb), 10.0f, 1e-4f) << id << " sent again";
        EXPECT_NEAR (plainOf (p, ParameterIDs::delayTwoFb), 80.0f, 1e-4f) << id << " sent again";
    }
    // This time the value starts as the plain number 10 and not as the one read back from the
    // parameter, and it must still count as no change. Otherwise the partner would leave 80.
    setPlain (p.parameterManager, ParameterIDs::delayOneFb, 10.0f);
    EXPECT_NEAR (plainOf (p, ParameterIDs::delayTwoFb), 80.0f, 1e-4f) << "10 % typed again";

    // The link works again once the state is in.
    setPlain (p.parameterManager, ParameterIDs::delayTwoFb, 30.0f);
    // The partner lands on 30 itself; the delta of 4.5 loaded earlier does not shift it.
    EXPECT_NEAR (plainOf (p, ParameterIDs::delayOneFb), 30.0f, 1e-4f);
}

TEST (PluginState, AnyValidTreeReplacesTheStateAndUnknownIdsAreIgnored)
{
    HalvexTovrinAudioProcessor p;
    juce::ValueTree foreign ("something_else");
    juce::ValueTree param ("PARAM");
    param.setProperty ("id", ParameterIDs::masterMix, nullptr).setProperty ("value", 55.0, nullptr);
    foreign.appendChild (param, nullptr);
    // This node is well formed but names no parameter. It must neither make the load fail nor stop
    // masterMix from being applied.
    foreign.appendChild (juce::ValueTree ("PARAM").setProperty ("id", "noSuchParameter", nullptr).setProperty ("value", 1.0, nullptr), nullptr);
    juce::MemoryOutputStream out;
    foreign.writeToStream (out);
    p.setStateInformation (out.getData(), (int) out.getDataSize());
    EXPECT_NEAR (plainOf (p, ParameterIDs::masterMix), 55.0f, 1e-4f);
    // The root's type name is not compared with the plug-in's own; the loaded tree replaces the
    // state, type included.
    EXPECT_EQ (p.parameterManager.apvts->state.getType().toString(), "something_else");
}

// Each input is refused as a whole: neither the saved bytes nor a single parameter may differ
// afterwards, even when the bad part comes after readable nodes. The instance is first moved off
// its defaults, so a load that reset it would be noticed too.
TEST (PluginState, BytesWithoutAUsableTreeChangeNothing)
{
    HalvexTovrinAudioProcessor p;
    moveSome (p);
    const auto good = stateOf (p);
    const auto values = allNormalised (p);

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
    };
    std::vector<Case> cases;
    cases.push_back ({ "empty type", Bytes().str ("").count (0).count (0).block() });
    cases.push_back ({ "no terminator", Bytes().byte ('t').byte ('o').block() });
    // The count promises about two billion children and no bytes follow, so a reader that trusted
    // it would loop or reserve memory for nothing.
    cases.push_back ({ "huge child count", Bytes().str ("t").count (0).count (0x7fffffff).block() });
    cases.push_back ({ "huge property count", Bytes().str ("t").count (0x7fffffff).block() });
    cases.push_back ({ "negative count", Bytes().str ("t").count (-3).count (0).block() });
    // A count is stored as a size byte followed by that many bytes. Five is more than a 32-bit
    // integer can hold, even though the number spelled out here is just 1.
    cases.push_back ({ "count of five bytes", Bytes().str ("t").byte (5).byte (1).byte (0).byte (0).byte (0).byte (0).block() });
    cases.push_back ({ "empty property name", Bytes().str ("t").count (1).str ("").count (1).byte (2).count (0).block() });
    cases.push_back ({ "unknown value marker", Bytes().str ("t").count (1).str ("x").count (1).byte (42).count (0).block() });
    // Size 2 leaves one byte after the marker, while an int needs four and so a size of 5.
    cases.push_back ({ "int of the wrong size", Bytes().str ("t").count (1).str ("x").count (2).byte (1).byte (0).count (0).block() });
    cases.push_back ({ "value longer than the data", Bytes().str ("t").count (1).str ("x").count (1000).byte (8).count (0).block() });
    // Size 3 covers the marker, a and b. The zero that would end the text lies outside the value,
    // so the reader must not run on to find it.
    cases.push_back ({ "string without its end", Bytes().str ("t").count (1).str ("x").count (3).byte (5).byte ('a').byte ('b').count (0).block() });
    // 0xc3 opens a two-byte sequence, but 0x28 is a plain character and not a continuation byte.
    cases.push_back ({ "invalid UTF-8 name", Bytes().byte (0xc3).byte (0x28).byte (0).count (0).count (0).block() });
    // 0xf0 announces four bytes, yet the terminator comes after two. Skipping ahead by the
    // announced length would step over the end of the name.
    cases.push_back ({ "cut UTF-8 sequence", Bytes().byte ('a').byte (0xf0).byte (0x9f).byte (0).count (0).count (0).block() });
    // Size 9 is the marker plus the eight bytes of a double.
    cases.push_back ({ "NaN value", paramTreeWithValue ([] (Bytes& b) { b.count (9).byte (4).dbl (std::nan ("")); }) });
    cases.push_back ({ "infinite value", paramTreeWithValue ([] (Bytes& b) { b.count (9).byte (4).dbl (HUGE_VAL); }) });
    // 1e300 is finite as a double but turns infinite as a float, whose largest value is about
    // 3.4e38, and parameters hold floats.
    cases.push_back ({ "value beyond float", paramTreeWithValue ([] (Bytes& b) { b.count (9).byte (4).dbl (1e300); }) });
    // A number may also be stored as text, so text that reads as NaN is refused as well. Size 5 is
    // the marker, three letters and the zero.
    cases.push_back ({ "NaN as text", paramTreeWithValue ([] (Bytes& b) { b.count (5).byte (5).str ("nan"); }) });
    cases.push_back ({ "NaN delta", Bytes().str ("t").count (1).str ("feedbackLink_delta").count (9).byte (4).dbl (-HUGE_VAL).count (0).block() });
    // Size 14 adds up as the array marker (1), the item count (2), the item's size (2), its marker
    // (1) and the double (8). The check for finite numbers has to follow arrays down to their
    // items.
    cases.push_back (
        { "NaN deep in an array",
          Bytes().str ("t").count (1).str ("a").count (14).byte (7).count (1).count (9).byte (4).dbl (std::nan ("")).count (0).block() });
    {
        Bytes deep;
        // Each node has no properties and one child, so a reader that recursed without a limit
        // would use one stack frame per level.
        for (int i = 0; i < 1000; ++i)
            deep.str ("n").count (0).count (1);
        deep.str ("n").count (0).count (0);
        cases.push_back ({ "nesting 1000 deep", deep.block() });
    }
    {
        juce::MemoryBlock wide;
        Bytes b;
        // The count is honest and every child is really there, so the node limit itself has to
        // stop this one, not a lack of bytes.
        b.str ("t").count (0).count (StateReader::maxStateNodes + 5);
        for (int i = 0; i < StateReader::maxStateNodes + 5; ++i)
            b.str ("c").count (0).count (0);
        cases.push_back ({ "more nodes than any state", b.block() });
    }
    {
        // The fixed seed gives the same noise on every run, so a failure can be repeated.
        juce::Random rng (7);
        juce::MemoryBlock noise (4096);
        for (size_t i = 0; i < noise.getSize(); ++i)
            noise[i] = (char) rng.nextInt (256);
        // A zero here would be an empty type name, refused at the first byte; a letter lets the
        // reader get into the noise.
        noise[0] = 'x';
        cases.push_back ({ "random bytes", noise });
    }
    // Tries every length up to 64 and then wider steps, for example 64 to 66, and 101 bytes at a
    // cut of 6400. That covers cuts inside the first fields closely without trying each length of
    // a long state. The full length is left out, as it would be accepted.
    for (size_t cut = 1; cut < good.getSize(); cut += 1 + cut / 64)
        cases.push_back ({ "truncated", juce::MemoryBlock (good.getData(), cut) });

    for (const auto& c : cases)
    {
        EXPECT_FALSE (StateReader::readState (c.bytes.getData(), c.bytes.getSize()).has_value()) << c.what;
        p.setStateInformation (c.bytes.getData(), (int) c.bytes.getSize());
        // Stops at the first change, because every later case compares against the same good state
        // and would fail for the wrong reason.
        ASSERT_EQ (stateOf (p), good) << c.what;
        ASSERT_EQ (allNormalised (p), values) << c.what;
    }

    // A null pointer with a positive size, then a real pointer with a size of zero and a negative
    // one: all three must return without a change.
    p.setStateInformation (nullptr, 100);
    p.setStateInformation (good.getData(), 0);
    p.setStateInformation (good.getData(), -5);
    // The size claimed is larger than the buffer, so the refusal has to rest on the size alone,
    // before any byte past the end is read.
    EXPECT_FALSE (StateReader::readState (good.getData(), StateReader::maxStateBytes + 1).has_value());
    EXPECT_EQ (stateOf (p), good);

    // Bytes after a complete tree are ignored, as the framework's reader does.
    juce::MemoryBlock padded (good);
    padded.append ("junk", 4);
    EXPECT_TRUE (StateReader::readState (padded.getData(), padded.getSize()).has_value());
}

//==============================================================================
namespace
{
// Texts of every kind a file name can hold, as the framework's strings hold them.
struct TextKind
{
    const char* what;
    std::string bytes;
    bool intact; // the framework gives these bytes back unchanged
};

std::vector<TextKind> textKinds()
{
    // Some literals are split because a hex escape takes in every hex digit that follows: written
    // in one piece, \x80 and abc would form a single oversized escape. The kinds marked intact
    // include sequences that strict UTF-8 forbids, such as the surrogate U+D800 and the value
    // 0x1FFFFF, since what counts is whether the framework gives the same bytes back.
    return {
        { "plain", "Warm Pad", true },
        { "accents and emoji", "Caf\xc3\xa9 \xf0\x9f\x8e\xb9", true },
        { "a surrogate", "Pad \xed\xa0\x80", true },
        { "above U+10FFFF", "Pad \xf7\xbf\xbf\xbf", true },
        { "control bytes", "Pad\x01\x1f\x7f\t", true },
        { "255 bytes", std::string (255, 'n'), true },
        { "a stray continuation byte",
          "\x80"
          "abc",
          false },
        { "Latin-1", "Caf\xe9", false },
        { "an over-long form",
          "a\xc0\xaf"
          "b",
          false },
        { "a cut sequence", "Pad \xe2\x82", false },
        { "a lone lead byte",
          "\xff"
          "Pad",
          false },
    };
}

// The length is passed explicitly, so the bytes are taken as they are, malformed sequences
// included.
juce::String textOf (const std::string& bytes) { return juce::String::fromUTF8 (bytes.data(), (int) bytes.size()); }
} // namespace

TEST (PluginState, WhatTheWriterMakesOfAnyTextTheFrameworkKeepsReadsBack)
{
    // The current preset's path, a property name, a node type and a value, all made of the text,
    // written by the framework's own writer as getStateInformation does.
    for (const auto& kind : textKinds())
    {
        SCOPED_TRACE (kind.what);
        HalvexTovrinAudioProcessor source;
        moveSome (source);
        const auto text = textOf (kind.bytes);
        auto tree = source.parameterManager.getCurrentState();
        juce::ValueTree record ("Curr_Preset");
        // The text sits between other characters here, so a cut sequence runs into the slash after
        // it. With the 255-byte kind the value is 9 + 255 + 1 + 255 + 4 = 524 bytes long.
        record.setProperty ("Curr_File", "/presets/" + text + "/" + text + ".afx", nullptr);
        record.setProperty ("Curr_Cat", text, nullptr);
        tree.appendChild (record, nullptr);
        // Here the text serves as a name as well as a value. Names follow a stricter path than
        // values, which is why a kind that is not intact makes the whole stream unreadable.
        tree.setProperty (juce::Identifier (text), text, nullptr);
        tree.appendChild (juce::ValueTree (juce::Identifier (text)), nullptr);
        juce::MemoryOutputStream out;
        tree.writeToStream (out);
        const auto bytes = out.getMemoryBlock();

        const auto read = StateReader::readState (bytes.getData(), bytes.getSize());
        ASSERT_EQ (read.has_value(), kind.intact);

        HalvexTovrinAudioProcessor restored;
        const auto before = stateOf (restored);
        restored.setStateInformation (bytes.getData(), (int) bytes.getSize());
        if (kind.intact)
        {
            EXPECT_EQ (allNormalised (restored), allNormalised (source));
            EXPECT_EQ (stateOf (restored), bytes) << "the same bytes again";
        }
        else
        {
            // One unusable name rejects the entire state, so the parameter values that came with
            // it are not taken over either.
            EXPECT_EQ (stateOf (restored), before);
        }
    }
}

// The reader refuses a whole state for one bad property, so such properties must be stopped when
// they are set. Otherwise a single one would make every later save unloadable.
TEST (PluginState, PropertiesTheStateCouldNotCarryBackAreNotWritten)
{
    HalvexTovrinAudioProcessor p;
    p.setStateProperty ("scale_fac_id", 1.25);
    EXPECT_EQ ((double) p.getStateProperty ("scale_fac_id", 0.0), 1.25);

    // NaN, infinity, text the framework does not keep intact, and an array whose first item is
    // fine but whose second is NaN.
    const juce::var refused[] = { std::numeric_limits<double>::quiet_NaN(), HUGE_VAL,
                                  juce::var (textOf ("\x80"
                                                     "x")),
                                  juce::Array<juce::var> { 1.0, std::nan ("") } };
    for (const auto& v : refused)
        p.setStateProperty ("scale_fac_id", v);
    // Finite as a double but infinite as a float, which is enough to refuse it under this name.
    p.setStateProperty ("feedbackLink_delta", 1e300);
    // Here the value is harmless and the name is what cannot be carried back.
    p.setStateProperty (juce::Identifier (textOf ("Caf\xe9")), 1);
    // A refused write leaves the last accepted value in place; it does not clear the property.
    EXPECT_EQ ((double) p.getStateProperty ("scale_fac_id", 0.0), 1.25);
    EXPECT_FALSE (p.parameterManager.apvts->state.hasProperty ("feedbackLink_delta"));

    const auto saved = stateOf (p);
    EXPECT_TRUE (StateReader::readState (saved.getData(), saved.getSize()).has_value());
}

// Each limit of the reader is tried at its largest accepted size and mostly just past it, so
// changing a limit moves the cases with it. Both the verdict and the time are checked, because
// input built to be expensive must be cheap to refuse as well as to load.
TEST (PluginState, TheWorstStateOfEachShapeCostsWellUnder100ms)
{
    using namespace stateshapes;
    using PM = StateReader;
    const int props = PM::maxStateNodeProperties;
    const int fullNodes = PM::maxStateValues / props;
    // The 64 bytes left over make room for the names, counts and markers around the string, so the
    // whole stream stays within maxStateBytes.
    const auto nearlyAllBytes = PM::maxStateBytes - 64;

    struct Case
    {
        const char* what;
        juce::MemoryBlock bytes;
        bool accepted;
    };
    std::vector<Case> cases;
    const auto both = [&cases] (const char* what, juce::MemoryBlock accepted) {
        // This has to come before the next line, which moves the block away.
        cases.push_back ({ what, cutLast (accepted), false }); // all the work, refused at the last byte
        cases.push_back ({ what, std::move (accepted), true });
    };
    both ("the most properties on one node", manyRootProperties (props));
    cases.push_back ({ "one property too many on a node", manyRootProperties (props + 1), false });
    cases.push_back ({ "a hundred thousand distinct names on one node", manyRootProperties (100000), false });
    both ("every value in full nodes", manyProperties (fullNodes, props, false));
    cases.push_back ({ "one value too many", manyProperties (fullNodes + 1, props, false), false });
    both ("the most distinct names", manyProperties ((PM::maxStateNames - 2) / props, props, true));
    // The division rounds down, so one more node always passes the limit: with 1000 names and 300
    // properties, 1000 / 300 + 1 = 4 nodes would hold 1200 names.
    cases.push_back ({ "more distinct names", manyProperties (PM::maxStateNames / props + 1, props, true), false });
    both ("the most nodes", manyNodes (PM::maxStateNodes, false));
    cases.push_back ({ "one node too many", manyNodes (PM::maxStateNodes + 1, false), false });
    // The number of nodes is allowed here; the distinct type names are what goes past a limit.
    cases.push_back ({ "a type for every node", manyNodes (PM::maxStateNodes, true), false });
    both ("the deepest nesting", deepNesting (PM::maxStateDepth + 1));
    cases.push_back ({ "one level too deep", deepNesting (PM::maxStateDepth + 2), false });
    both ("the longest plain string", longString (nearlyAllBytes, false));
    both ("the longest two-byte string", longString (nearlyAllBytes, true));
    cases.push_back ({ "a string past the size limit", longString (PM::maxStateBytes + 1, false), false });
    both ("the longest name", longName (PM::maxStateNameBytes));
    cases.push_back ({ "a name one byte too long", longName (PM::maxStateNameBytes + 1), false });
    cases.push_back ({ "a name of a mebibyte", longName (1u << 20), false });

    // The fault this guards against is a stall of seconds; instrumented builds run the same work
    // several times slower, so they get a proportionally wider bound.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    const double boundMs = 500.0;
#else
    const double boundMs = 100.0;
#endif
    // One instance takes all the cases in turn, so an accepted state is also timed while it
    // replaces a large one loaded before it.
    HalvexTovrinAudioProcessor p;
    for (const auto& c : cases)
    {
        const auto start = std::chrono::steady_clock::now();
        // The time covers reading and applying together, as a host would see it. The separate
        // readState call for the verdict comes after the clock has stopped.
        p.setStateInformation (c.bytes.getData(), (int) c.bytes.getSize());
        const double ms = std::chrono::duration<double, std::milli> (std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ (StateReader::readState (c.bytes.getData(), c.bytes.getSize()).has_value(), c.accepted) << c.what;
        EXPECT_LT (ms, boundMs) << c.what << (c.accepted ? ", accepted" : ", refused");
    }
}
