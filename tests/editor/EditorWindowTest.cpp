// The editor window headless: the scale it opens at for every stored value, what it stores back,
// the limits it gives the host, a host-forced size, the grip and the state lock.
#include "editor/EditorTestSupport.h"
#include "editor/PluginEditor.h"

#include <atomic>
#include <cmath>
#include <limits>
#include <thread>

namespace
{
using namespace editortest;

// These tests build a real processor, put a value under the scale key in its state, construct an
// editor on it and read back geometry, images and the same key. The expected numbers rest on a
// 1250 x 810 design size: the content keeps those bounds and only its transform changes, while the
// background follows the window's own pixels. The scale stored after a resize is height / 810 in
// float, limited to 0.75..1.5. State lives in the processor, so it outlasts an editor, and each
// processor is declared before the editors that refer to it.
const juce::Identifier scaleId ("scale_fac_id");

// A void or non-numeric var converts to 0.0, which lies outside 0.75..1.5 and so cannot pass for a
// usable scale.
double storedScale (HalvexTovrinAudioProcessor& p) { return (double) p.getStateProperty (scaleId, juce::var()); }

TEST (EditorWindow, OpensAtTheStoredScaleAndStoresWhatItUses)
{
    Plugin plugin;
    const auto nan = std::numeric_limits<double>::quiet_NaN();
    const auto inf = std::numeric_limits<double>::infinity();
    struct Case
    {
        juce::var stored;
        int w, h;
        double storedBack;
        juce::Rectangle<int> grip;
    };
    // At 0.75 the size would be 937.5 x 607.5, and the window opens at 938 x 608. The scale stored
    // is then 608 / 810 = 0.7506173, taken from the rounded height rather than from the request.
    // The grip's side is 1.5 % of the width, truncated: 1250 gives 18.75, so 18, and its corner is
    // 1250 - 18.75 = 1231.25, so 1231. An infinite value falls to the smallest size, while a
    // finite 2.0 is held at 1.5.
    const Case cases[] = {
        { juce::var(), 938, 608, 0.750617265701294, { 923, 593, 14, 14 } },
        { nan, 938, 608, 0.750617265701294, { 923, 593, 14, 14 } },
        { inf, 938, 608, 0.750617265701294, { 923, 593, 14, 14 } },
        { -inf, 938, 608, 0.750617265701294, { 923, 593, 14, 14 } },
        { 0.1, 938, 608, 0.750617265701294, { 923, 593, 14, 14 } },
        { 0.75, 938, 608, 0.750617265701294, { 923, 593, 14, 14 } },
        { 1.0, 1250, 810, 1.0, { 1231, 791, 18, 18 } },
        { 1.2, 1500, 972, 1.2000000476837158, { 1477, 949, 22, 22 } },
        { 1.5, 1875, 1215, 1.5, { 1846, 1186, 28, 28 } },
        { 2.0, 1875, 1215, 1.5, { 1846, 1186, 28, 28 } },
        { juce::var ("not a number"), 938, 608, 0.750617265701294, { 923, 593, 14, 14 } },
    };
    // One processor serves all cases, and each editor overwrites the property, so every pass has
    // to set or remove it before constructing the next editor.
    for (const auto& c : cases)
    {
        if (c.stored.isVoid())
            plugin.processor->parameterManager.apvts->state.removeProperty (scaleId, nullptr);
        else
            plugin.processor->setStateProperty (scaleId, c.stored);
        const auto what = c.stored.toString().toStdString();

        HalvexTovrinAudioProcessorEditor editor (*plugin.processor);
        EXPECT_EQ (editor.getWidth(), c.w) << what;
        EXPECT_EQ (editor.getHeight(), c.h) << what;
        EXPECT_DOUBLE_EQ (storedScale (*plugin.processor), c.storedBack) << what;
        EXPECT_EQ (editor.resizeCorner.getBounds(), c.grip) << what;
        EXPECT_EQ (editor.editorComponent.getBounds(), juce::Rectangle<int> (0, 0, 1250, 810)) << what;
        // The transform is compared exactly. That works because the expected doubles are widened
        // floats: 1.2000000476837158 is 1.2f.
        EXPECT_EQ (editor.editorComponent.getTransform(), juce::AffineTransform::scale ((float) c.storedBack)) << what;
        EXPECT_EQ (editor.backgroundImage.getBounds(), juce::Rectangle<int> (0, 0, c.w, c.h)) << what;
    }
}

TEST (EditorWindow, ConstrainerLimitsAndAspect)
{
    Plugin plugin;
    HalvexTovrinAudioProcessorEditor editor (*plugin.processor);
    auto* constrainer = editor.getConstrainer();
    ASSERT_NE (constrainer, nullptr);
    EXPECT_TRUE (editor.isResizable());
    // The minimum is 937.5 x 607.5 truncated, one pixel less each way than the 938 x 608 the
    // window opens at.
    EXPECT_EQ (constrainer->getMinimumWidth(), 937);
    EXPECT_EQ (constrainer->getMinimumHeight(), 607);
    EXPECT_EQ (constrainer->getMaximumWidth(), 1875);
    EXPECT_EQ (constrainer->getMaximumHeight(), 1215);
    // The division is done in float and then widened; the same division in double would give a
    // slightly different value and fail this comparison.
    EXPECT_DOUBLE_EQ (constrainer->getFixedAspectRatio(), (double) (1250.0f / 810.0f));

    // Sizes a host may ask for, taken through the constrainer as the host wrappers do.
    const std::pair<juce::Rectangle<int>, juce::Rectangle<int>> asks[] = {
        { { 0, 0, 3000, 3000 }, { 0, 0, 1875, 1215 } },
        { { 0, 0, 100, 100 }, { 0, 0, 937, 607 } },
    };
    for (const auto& [ask, expected] : asks)
    {
        auto bounds = ask;
        // The four flags are top, left, bottom and right, so this acts as a drag of the
        // bottom-right corner. The current bounds serve as the previous ones.
        constrainer->checkBounds (bounds, editor.getBounds(), juce::Desktop::getInstance().getDisplays().getTotalBounds (true), false, false, true,
                                  true);
        EXPECT_EQ (bounds.getWidth(), expected.getWidth()) << ask.toString();
        EXPECT_EQ (bounds.getHeight(), expected.getHeight()) << ask.toString();
    }
}

TEST (EditorWindow, FollowsResizesAndAHostForcedSquare)
{
    Plugin plugin;
    plugin.processor->setStateProperty (scaleId, 1.0);
    HalvexTovrinAudioProcessorEditor editor (*plugin.processor);

    editor.setSize (1500, 972);
    EXPECT_DOUBLE_EQ (storedScale (*plugin.processor), 1.2000000476837158);
    EXPECT_EQ (editor.editorComponent.getTransform(), juce::AffineTransform::scale (1.2f));

    // A host forcing 1000 x 1000: scale by height, content cut off at the right, picture stretched.
    editor.setSize (1000, 1000);
    // The height decides: 1000 / 810 = 1.2345679, whereas the width would give 1000 / 1250 = 0.8.
    // At that scale the content is about 1543 pixels wide, so some 543 fall outside the window.
    EXPECT_FLOAT_EQ ((float) storedScale (*plugin.processor), 1000.0f / 810.0f);
    EXPECT_NEAR (storedScale (*plugin.processor), 1.2345679, 1.0e-7);
    EXPECT_EQ (editor.resizeCorner.getBounds(), juce::Rectangle<int> (985, 985, 15, 15));
    EXPECT_EQ (editor.backgroundImage.getBounds(), juce::Rectangle<int> (0, 0, 1000, 1000));
    const auto shown = editor.editorComponent.getBoundsInParent();
    EXPECT_EQ (shown.getHeight(), 1000);
    EXPECT_NEAR (shown.getWidth(), 1543, 1);

    // The picture covers the window: its bottom-right corner, below the content, is the background.
    const auto image = snapshot (editor);
    // Alpha is forced to 1 on the expected side, so only the colour of the background picture is
    // compared with the snapshot.
    EXPECT_TRUE (near (image.getPixelAt (960, 999), editor.backgroundImage.getPixelAt (960, 999).withAlpha (1.0f), 3));
    EXPECT_TRUE (near (image.getPixelAt (999, 2), editor.backgroundImage.getPixelAt (999, 2).withAlpha (1.0f), 3));

    // A double-click on the grip changes nothing.
    const auto before = editor.getBounds();
    editor.resizeCorner.mouseDoubleClick (mouseAt (editor.resizeCorner, { 5.0f, 5.0f }, 2));
    EXPECT_EQ (editor.getBounds(), before);
    EXPECT_NEAR (storedScale (*plugin.processor), 1.2345679, 1.0e-7);
}

TEST (EditorWindow, ReopensAtTheLastSize)
{
    Plugin plugin;
    plugin.processor->setStateProperty (scaleId, 1.0);
    {
        // The inner scope destroys this editor before the next is built, so the size can reach the
        // second one only through the processor's state.
        HalvexTovrinAudioProcessorEditor editor (*plugin.processor);
        editor.setSize (1500, 972);
    }
    HalvexTovrinAudioProcessorEditor reopened (*plugin.processor);
    EXPECT_EQ (reopened.getWidth(), 1500);
    EXPECT_EQ (reopened.getHeight(), 972);
}

TEST (EditorWindow, ASizeOfNothingKeepsNoPictureAndAStoredScaleInRange)
{
    Plugin plugin;
    HalvexTovrinAudioProcessorEditor editor (*plugin.processor);
    // The grip depends on the width alone: 1250 x 0 still gives 18, while both zero widths give 0.
    // The last resize below shows that the picture comes back after an empty size.
    for (const auto& size : { juce::Rectangle<int> (0, 0, 0, 0), juce::Rectangle<int> (0, 0, 1250, 0), juce::Rectangle<int> (0, 0, 0, 810) })
    {
        editor.setBounds (size);
        EXPECT_FALSE (editor.backgroundImage.isValid()) << size.toString();
        EXPECT_EQ (editor.resizeCorner.getWidth(), (int) (0.015f * (float) size.getWidth()));
        const auto s = storedScale (*plugin.processor);
        // Written as two positive comparisons, this also fails for NaN.
        EXPECT_TRUE (s >= 0.75 && s <= 1.5) << s;
    }
    editor.setSize (1250, 810);
    EXPECT_TRUE (editor.backgroundImage.isValid());
}

TEST (EditorWindow, GripIsTheGreyLowerRightHalf)
{
    juce::Path grip;
    grip.loadPathFromData (VendralResizeCorner::pathData, sizeof (VendralResizeCorner::pathData));
    EXPECT_EQ (grip.getBounds(), juce::Rectangle<float> (0.0f, 0.0f, 13.0f, 13.0f));
    EXPECT_TRUE (grip.isUsingNonZeroWinding());
    EXPECT_TRUE (grip.contains (12.0f, 12.0f));
    EXPECT_FALSE (grip.contains (1.0f, 1.0f));

    juce::Component target;
    // Target and constrainer are declared before the corner, which is given pointers to them, so
    // they are destroyed after it.
    juce::ComponentBoundsConstrainer constrainer;
    VendralResizeCorner corner (&target, &constrainer);
    corner.setSize (18, 18);
    const auto image = snapshot (corner);
    EXPECT_EQ (image.getPixelAt (16, 16), juce::Colours::grey);
    EXPECT_EQ (image.getPixelAt (1, 1).getAlpha(), 0);
    // The slanted edge runs near x + y = 18 in this 18-pixel square: the two probes with sum 20
    // are grey, and (4, 12) with sum 16 is clear.
    EXPECT_EQ (image.getPixelAt (4, 16), juce::Colours::grey);
    EXPECT_EQ (image.getPixelAt (16, 4), juce::Colours::grey);
    EXPECT_EQ (image.getPixelAt (4, 12).getAlpha(), 0);
}

TEST (EditorWindow, ScaleWritesReachTheCurrentTreeAndRaceNoHostSave)
{
    Plugin plugin;
    plugin.processor->setStateProperty (scaleId, 1.0);
    HalvexTovrinAudioProcessorEditor editor (*plugin.processor);

    // A host restoring a state replaces the tree; the next resize writes into the new one.
    auto other = presettest::stateOf (*plugin.processor);
    plugin.processor->setStateInformation (other.getData(), (int) other.getSize());
    editor.setSize (1500, 972);
    auto saved = presettest::stateOf (*plugin.processor);
    auto tree = juce::ValueTree::readFromData (saved.getData(), saved.getSize());
    EXPECT_DOUBLE_EQ ((double) tree[scaleId], 1.2000000476837158);

    // A host thread saving and restoring while the message thread resizes: every saved state reads
    // back whole with a scale in range (the sanitizer runs catch the race itself).
    std::atomic<bool> stop { false };
    // The host thread only counts; the expectations run on the test's thread once it has been
    // joined.
    std::atomic<int> bad { 0 }, saves { 0 };
    std::thread host ([&] {
        while (! stop)
        {
            juce::MemoryBlock block;
            plugin.processor->getStateInformation (block);
            auto t = juce::ValueTree::readFromData (block.getData(), block.getSize());
            const auto s = (double) t[scaleId];
            // An invalid tree yields a void property, hence 0.0. The negated range test also
            // counts NaN as bad.
            if (! t.isValid() || ! (s >= 0.75 && s <= 1.5))
                ++bad;
            // Every fourth save is restored, so resizes meet replaced trees as well as plain
            // reads.
            if (++saves % 4 == 0)
                plugin.processor->setStateInformation (block.getData(), (int) block.getSize());
        }
    });
    // Seven sizes cycle from 937 x 607 to 1537 x 997. The smallest has 607 / 810 = 0.7494, just
    // under the limit, so the range check also covers the clamp at 0.75.
    for (int i = 0; i < 40; ++i)
        editor.setBounds (0, 0, 937 + (i % 7) * 100, 607 + (i % 7) * 65);
    // The flag must be set before the join, since the host loop has no other exit.
    stop = true;
    host.join();
    EXPECT_EQ (bad.load(), 0);
    // Without this, a run in which the host thread never saved would pass with zero bad states.
    EXPECT_GT (saves.load(), 0);
}
} // namespace
