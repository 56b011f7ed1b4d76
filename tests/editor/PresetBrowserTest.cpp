// The preset bar and browser driven by mouse events against a temporary preset folder.
#include "editor/EditorLayout.h"
#include "editor/EditorTestSupport.h"
#include "presets/PresetComponent.h"
#include "presets/PresetTriggerButton.h"
#include "widgets/VendralLookAndFeel.h"

namespace
{
using namespace editortest;

// The browser as the editor wires it: the panel, the box on it, the closer, all under the look and
// feel, on a root holding Factory Presets/{A, B}, User/C and Drums/D (so the order is A B C D).
struct Browser
{
    // The preset files are written before the panel, box and closer are built, so those start on a
    // folder that already holds them. Without the flag, e stays an empty File.
    explicit Browser (bool withAllFolder = false)
    {
        a = plugin.addPreset ("Factory Presets/A.afx");
        b = plugin.addPreset ("Factory Presets/B.afx");
        c = plugin.addPreset ("User/C.afx");
        d = plugin.addPreset ("Drums/D.afx");
        if (withAllFolder)
            e = plugin.addPreset ("All/E.afx");
        // Built in order of need: the box takes a reference to the panel, and the closer takes
        // both.
        window = std::make_unique<PresetWindow> (plugin.presets());
        combo = std::make_unique<PresetCombo> (plugin.presets(), *window);
        closer = std::make_unique<WindowCloserComponent> (*combo, *window);
        parent.setLookAndFeel (&lookAndFeel);
        parent.setSize (1250, 810);
        // Child order sets the stacking: the closer covers the whole root but lies at the back, so
        // the box and the panel added after it stay in front. addChildComponent does not show a
        // component, so the closer and panel start hidden.
        parent.addChildComponent (*closer);
        parent.addAndMakeVisible (*combo);
        parent.addChildComponent (*window);
        closer->setBounds (0, 0, 1250, 810);
        combo->setBounds (466, 36, 605, 27);
        window->setBounds (466, 68, 605, 300);
    }
    ~Browser()
    {
        // The children belong to the unique_ptrs, so this detaches them without deleting them.
        // Clearing the look and feel must come before that member dies, because JUCE components
        // keep only a weak link to it and its destructor asserts if it is still in use.
        parent.removeAllChildren();
        parent.setLookAndFeel (nullptr);
    }

    void load (const juce::File& f)
    {
        // The category is derived from the file's folder. A failed ASSERT returns from load()
        // alone, skipping the pump, and the calling test carries on.
        ASSERT_TRUE (plugin.presets().loadPreset (PresetManager::Preset (f, plugin.presets().getCatFromLocation (f))));
        pump();
    }
    juce::String current() { return plugin.presets().currentPreset.name.toString(); }
    void click (juce::Component& target, juce::Point<float> at)
    {
        // Calls the handler directly: no hit test chooses the target and no mouseUp follows, so
        // whatever a test expects has to happen on mouse down.
        target.mouseDown (mouseAt (target, at));
        pump();
    }

    // The row component the list shows at row i (the framework's row, or the preset row on it).
    juce::Component* rowOf (juce::ListBox& list, int row)
    {
        // The true asks for a position relative to the list's own corner, with scrolling taken
        // into account, which is the space getComponentAt() works in.
        const auto area = list.getRowPosition (row, true);
        return list.getComponentAt (area.getCentre());
    }
    juce::StringArray presetRows()
    {
        juce::StringArray names;
        // Reads the model, not the painted rows, so names come back in list order even for rows
        // scrolled out of view.
        for (auto& p : window->presetModel.rows)
            names.add (p.name.toString());
        return names;
    }

    // Members die in reverse order, so the closer, box and panel go before the plugin whose
    // presets they were built on, and the look and feel outlives the parent.
    Plugin plugin;
    juce::File a, b, c, d, e;
    VendralLookAndFeel lookAndFeel;
    juce::Component parent;
    std::unique_ptr<PresetWindow> window;
    std::unique_ptr<PresetCombo> combo;
    std::unique_ptr<WindowCloserComponent> closer;
};

TEST (PresetBrowser, AClickAnywhereOnTheBoxTogglesTheBrowserAndNeverChangesThePreset)
{
    // Where the box once stepped presets from zones well inside it (x 25.5..47.5 and 65.5..87.5),
    // its ends under the arrow buttons, the middle, the corners.
    Browser browser;
    const juce::Point<float> clicks[] = { { 25.5f, 13.0f }, { 36.0f, 13.0f }, { 47.4f, 2.5f },   { 65.5f, 13.0f }, { 76.0f, 23.4f },
                                          { 87.4f, 13.0f }, { 74.0f, 13.0f }, { 300.0f, 13.0f }, { 0.0f, 0.0f },   { 604.0f, 26.0f } };
    browser.load (browser.a);
    for (const auto& at : clicks)
    {
        const bool wasOpen = browser.window->isVisible();
        browser.click (*browser.combo, at);
        const auto where = at.toString().toStdString();
        EXPECT_EQ (browser.current(), "A") << where;
        EXPECT_NE (browser.window->isVisible(), wasOpen) << where;
        EXPECT_EQ (browser.closer->isVisible(), browser.window->isVisible()) << where;
    }
}

TEST (PresetBrowser, CloserHidesThePanelAndADisabledBoxIgnoresClicks)
{
    Browser browser;
    browser.click (*browser.combo, { 300.0f, 13.0f });
    ASSERT_TRUE (browser.window->isVisible());
    ASSERT_TRUE (browser.closer->isVisible());
    // The closer sits at the root's origin, so this point is also a root position: left of the
    // panel's x of 466 and below its bottom at 368.
    browser.click (*browser.closer, { 10.0f, 700.0f });
    EXPECT_FALSE (browser.window->isVisible());
    EXPECT_FALSE (browser.closer->isVisible());

    browser.load (browser.b);
    browser.combo->setEnabled (false);
    for (auto at : { juce::Point<float> (300.0f, 13.0f), juce::Point<float> (36.0f, 13.0f), juce::Point<float> (76.0f, 13.0f) })
        browser.click (*browser.combo, at);
    EXPECT_FALSE (browser.window->isVisible());
    EXPECT_EQ (browser.current(), "B");

    // Disabled through a parent, as the power switch does it.
    browser.combo->setEnabled (true);
    // The box's own flag is on again, so a click can now be refused only because isEnabled() is
    // also false under a disabled parent.
    browser.parent.setEnabled (false);
    browser.click (*browser.combo, { 300.0f, 13.0f });
    EXPECT_FALSE (browser.window->isVisible());
}

TEST (PresetBrowser, RowsLoadPresetsAndThePanelStaysOpen)
{
    Browser browser;
    browser.load (browser.a);
    browser.click (*browser.combo, { 300.0f, 13.0f });
    ASSERT_TRUE (browser.window->isVisible());
    EXPECT_EQ (browser.presetRows(), juce::StringArray ({ "A", "B" }));

    // The cast checks that the preset's own component covers the row. The framework's bare row
    // would give null here.
    auto* row = dynamic_cast<PresetWindow::PresetModel::PresetListComp*> (browser.rowOf (browser.window->presetList, 1));
    ASSERT_NE (row, nullptr);
    EXPECT_EQ (row->preset.name.toString(), "B");
    EXPECT_EQ (row->getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    browser.click (*row, { 20.0f, 9.0f });
    EXPECT_EQ (browser.current(), "B");
    EXPECT_TRUE (browser.window->isVisible());
    EXPECT_EQ (browser.window->presetList.getSelectedRow(), 1);
    // Looked up again because a ListBox may replace or reuse its row components when it updates,
    // so the earlier pointer cannot be relied on.
    auto* selectedRow = dynamic_cast<PresetWindow::PresetModel::PresetListComp*> (browser.rowOf (browser.window->presetList, 1));
    ASSERT_NE (selectedRow, nullptr);
    EXPECT_TRUE (selectedRow->selected);
}

TEST (PresetBrowser, CategoryRowsFollowTheCurrentPreset)
{
    Browser browser;
    auto& categories = browser.window->categoryList;
    auto& presets = browser.window->presetList;
    // Drums comes after User, so the order is not alphabetical. It is what makes D the last preset
    // when stepping.
    EXPECT_EQ (browser.window->categoryModel.categories, juce::StringArray ({ "Factory Presets", "User", "Drums" }));
    EXPECT_EQ (browser.window->rowHeight, 18);
    EXPECT_EQ (categories.getRowHeight(), 18);

    // A click on a category row that does not hold the current preset: its presets, none selected.
    browser.load (browser.a);
    // Browsing a category does not load anything: A stays current, and since it is not in User no
    // preset row is selected. The y of 9 is the middle of an 18 pixel row.
    browser.click (*browser.rowOf (categories, 1), { 20.0f, 9.0f });
    EXPECT_EQ (categories.getSelectedRow(), 1);
    EXPECT_EQ (browser.presetRows(), juce::StringArray ({ "C" }));
    EXPECT_EQ (presets.getNumSelectedRows(), 0);

    // Back on the current preset's category: its row is selected again.
    browser.click (*browser.rowOf (categories, 0), { 20.0f, 9.0f });
    EXPECT_EQ (browser.presetRows(), juce::StringArray ({ "A", "B" }));
    EXPECT_EQ (presets.getSelectedRow(), 0);

    // The current preset moves to another category: the lists follow it.
    browser.load (browser.d);
    EXPECT_EQ (categories.getSelectedRow(), 2);
    EXPECT_EQ (browser.presetRows(), juce::StringArray ({ "D" }));
    EXPECT_EQ (presets.getSelectedRow(), 0);

    // A current preset whose category is not listed: the first category row, no preset row.
    browser.window->presetChanged (PresetManager::Preset (browser.plugin.root.dir.getChildFile ("Gone/X.afx"), "Gone"));
    // The panel was notified directly with a file that was never created, so no load took place.
    // It falls back to row 0 instead of keeping Drums selected.
    EXPECT_EQ (categories.getSelectedRow(), 0);
    EXPECT_EQ (presets.getNumSelectedRows(), 0);

    // The box follows the current preset by name.
    browser.load (browser.c);
    EXPECT_EQ (browser.combo->preset.name.toString(), "C");
}

TEST (PresetBrowser, AnAllFolderIsListedFirstAndKeepsShowingEverything)
{
    Browser browser (true);
    auto& categories = browser.window->categoryList;
    EXPECT_EQ (browser.window->categoryModel.categories[0], "All");
    browser.click (*browser.rowOf (categories, 0), { 20.0f, 9.0f });
    // The All row gathers the presets of the other folders too. E comes last although its folder
    // is listed first.
    EXPECT_EQ (browser.presetRows(), juce::StringArray ({ "A", "B", "C", "D", "E" }));
    browser.load (browser.c);
    // Without an All row selected, loading a preset moves the selection to its category, as D did
    // in the test above. Here the category stays and only the preset row moves, to index 2 for C.
    EXPECT_EQ (categories.getSelectedRow(), 0) << "stays on All";
    EXPECT_EQ (browser.presetRows(), juce::StringArray ({ "A", "B", "C", "D", "E" }));
    EXPECT_EQ (browser.window->presetList.getSelectedRow(), 2);
}

TEST (PresetBrowser, BoxShowsDefaultPresetUntilOneIsCurrentAndFallsBackToPlainDrawing)
{
    // Built without the Browser struct, so no custom look and feel is inherited and no preset has
    // been loaded.
    Plugin plugin;
    PresetWindow window (plugin.presets());
    PresetCombo combo (plugin.presets(), window);
    EXPECT_EQ (combo.preset.name.toString(), "Default Preset");
    combo.setSize (605, 27);
    const auto image = snapshot (combo);
    bool sawText = false;
    // Scans a band around the middle of the 605 pixel box and accepts a single matching pixel,
    // because the exact glyph positions depend on the font.
    for (int x = 250; x < 355; ++x)
        for (int y = 0; y < 27; ++y)
            sawText = sawText || near (pixel (image, x, y), juce::Colour (0xffc8c8c8), 8);
    EXPECT_TRUE (sawText) << "the plain box writes the name in 0xffc8c8c8";
    EXPECT_EQ (pixel (image, 5, 5).getAlpha(), 0) << "and paints no box";
}

// A look and feel that is not the product's and implements two of the four drawing interfaces.
struct TwoOfFourLookAndFeel : public juce::LookAndFeel_V4,
                              public PresetCombo::LookAndFeelMethods,
                              public PresetWindow::CategoryModel::LookAndFeelMethods
{
    void drawPresetCombo (juce::Graphics&, PresetCombo&, const juce::String& name, juce::Rectangle<int>) override { drawn.add ("box " + name); }
    void drawCategoryItem (juce::Graphics&, juce::Rectangle<int>, bool, const juce::String& name) override { drawn.add ("category " + name); }

    juce::StringArray drawn;
};

// Each control asks its look and feel for its own drawing interface: the box and the category rows
// draw through the two given, while the panel and the preset rows, whose interfaces are missing,
// fall back to plain drawing (the current preset's row in greenyellow).
TEST (PresetBrowser, EachControlDrawsThroughItsOwnInterface)
{
    Plugin plugin;
    plugin.addPreset ("Drums/D.afx");
    TwoOfFourLookAndFeel lookAndFeel;
    PresetWindow window (plugin.presets());
    PresetCombo combo (plugin.presets(), window);
    juce::Component parent;
    parent.setLookAndFeel (&lookAndFeel);
    parent.setSize (605, 330);
    parent.addAndMakeVisible (combo);
    parent.addAndMakeVisible (window);
    combo.setBounds (0, 0, 605, 27);
    window.setBounds (0, 30, 605, 300);

    snapshot (combo);
    EXPECT_EQ (lookAndFeel.drawn, juce::StringArray ({ "box D" }));

    lookAndFeel.drawn.clear();
    const auto image = snapshot (window);
    EXPECT_EQ (lookAndFeel.drawn, juce::StringArray ({ "category User", "category Drums" }));
    bool sawPlainRow = false;
    const auto rows = window.presetList.getBounds();
    for (int y = rows.getY(); y < rows.getY() + window.rowHeight; ++y)
        for (int x = rows.getX(); x < rows.getRight(); ++x)
            sawPlainRow = sawPlainRow || near (pixel (image, x, y), juce::Colours::greenyellow, 8);
    EXPECT_TRUE (sawPlainRow) << "the preset row falls back to plain drawing";
    parent.setLookAndFeel (nullptr);
}

// The darkest pixel of `area`, by its brightness: where the text is, how dark it is drawn.
float darkest (const juce::Image& image, juce::Rectangle<int> area)
{
    float d = 1.0f;
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (image.getPixelAt (x, y).getAlpha() == 0xff)
                d = std::min (d, image.getPixelAt (x, y).getPerceivedBrightness());
    return d;
}

// The box alone as the editor lays it out: 605 x 27, its name between the arrow and the save
// button, under the look and feel, in a parent that can disable it the way the power switch does.
struct LoneBox
{
    LoneBox()
    {
        plugin.addPreset ("Factory Presets/" + longName + ".afx");
        window = std::make_unique<PresetWindow> (plugin.presets());
        combo = std::make_unique<PresetCombo> (plugin.presets(), *window);
        parent.setLookAndFeel (&lookAndFeel);
        parent.setSize (605, 27);
        parent.addAndMakeVisible (*combo);
        const auto layout = EditorLayout::content (1250, 810);
        combo->setBounds (0, 0, 605, 27);
        combo->nameArea = layout.presetName - layout.presetCombo.getPosition();
    }
    ~LoneBox() { parent.setLookAndFeel (nullptr); }

    const juce::String longName { "Ambient Cathedral Shimmer Wash with Dotted Eighth Echoes and a Long Spring Tail" };
    Plugin plugin;
    VendralLookAndFeel lookAndFeel;
    juce::Component parent;
    std::unique_ptr<PresetWindow> window;
    std::unique_ptr<PresetCombo> combo;
};

TEST (PresetBrowser, TheBoxRedrawsItsNameAtEveryChangeOfEnablement)
{
    LoneBox box;
    auto& window = RepaintRecorder::attachTo (box.parent);
    juce::Image frame (juce::Image::ARGB, 605, 27, true);
    window.invalidateAll();
    window.paintInto (frame);
    const auto name = box.combo->getNameArea();
    const float on = darkest (frame, name);
    EXPECT_LT (on, 0.3f) << "the name is dark";

    // Disabled by itself or through its parent (the power switch, automated or clicked): each
    // change asks for the name to be drawn again, and what is drawn is faded, then dark again.
    for (const bool throughParent : { false, true })
    {
        SCOPED_TRACE (throughParent ? "through its parent" : "by itself");
        auto& target = throughParent ? box.parent : (juce::Component&) *box.combo;
        window.clear();
        target.setEnabled (false);
        EXPECT_TRUE (window.areas.containsRectangle (name)) << RepaintRecorder::describe (window.areas);
        window.paintInto (frame);
        EXPECT_GT (darkest (frame, name), on + 0.3f) << "faded";
        window.clear();
        target.setEnabled (true);
        EXPECT_TRUE (window.areas.containsRectangle (name)) << RepaintRecorder::describe (window.areas);
        window.paintInto (frame);
        EXPECT_NEAR (darkest (frame, name), on, 0.02f) << "dark again";
    }
}

TEST (PresetBrowser, LongNamesStayBetweenTheButtonsAndRowsUseTheListsWidth)
{
    LoneBox box;
    box.plugin.presets().loadPreset (PresetManager::Preset (box.plugin.root.file ("Factory Presets/" + box.longName + ".afx"), "Factory Presets"));
    pump();
    ASSERT_EQ (box.combo->preset.name.toString(), box.longName);
    const auto name = box.combo->getNameArea();
    EXPECT_EQ (name, juce::Rectangle<int> (35, 0, 502, 27)) << "from 8 points right of the previous button to 8 points left of save";
    const auto image = snapshot (*box.combo);

    // Under the buttons at both ends the box shows its face only (0xffd9d9d9, no darker stroke of
    // the name); the name reaches close to the save button.
    for (int y = 0; y < 27; ++y)
        for (int x = 0; x < 605; ++x)
            if (! name.contains (x, y) && image.getPixelAt (x, y).getAlpha() > 0x40)
            {
                ASSERT_GT (image.getPixelAt (x, y).getPerceivedBrightness(), 0.8f) << x << ", " << y << " " << hex (image.getPixelAt (x, y));
            }
    EXPECT_LT (darkest (image, { name.getRight() - 40, 0, 40, 27 }), 0.5f) << "the long name fills the space";

    // Rows of the preset list (369 points wide at the editor's size): two long names that differ
    // only at their ends are told apart, far beyond x = 210, and stay 8 points clear of the edge.
    using Row = PresetWindow::PresetModel::PresetListComp;
    auto rowPicture = [&] (const juce::String& text) {
        Row row (PresetManager::Preset (box.plugin.root.file ("Factory Presets/" + text + ".afx"), "Factory Presets"), box.plugin.presets());
        row.setLookAndFeel (&box.lookAndFeel);
        row.setSize (369, 18);
        auto picture = snapshot (row);
        row.setLookAndFeel (nullptr);
        return picture;
    };
    EXPECT_EQ (Row::nameArea ({ 0, 0, 369, 18 }), juce::Rectangle<int> (10, 0, 351, 18));
    const auto one = rowPicture ("Ambient Pad Wash with a Long Tail, Variation 1");
    const auto two = rowPicture ("Ambient Pad Wash with a Long Tail, Variation 2");
    int differ = 0;
    for (int y = 0; y < 18; ++y)
        for (int x = 0; x < 369; ++x)
        {
            differ += one.getPixelAt (x, y) == two.getPixelAt (x, y) ? 0 : (x > 210 ? 1 : 0);
            ASSERT_TRUE (x < 361 || one.getPixelAt (x, y).getAlpha() == 0) << x << ", " << y;
        }
    EXPECT_GT (differ, 10) << "the names' ends are drawn";
}

std::vector<juce::Point<float>> pointsOf (const juce::Path& path)
{
    // x1 and y1 are the end point for start and line elements. For a curve they would be a control
    // point, so this suits straight-edged paths.
    std::vector<juce::Point<float>> points;
    for (juce::Path::Iterator i (path); i.next();)
        points.emplace_back (i.x1, i.y1);
    return points;
}

TEST (PresetBrowser, TriggerButtonChevronsAndSaveIcon)
{
    using P = juce::Point<float>;
    // At a height of 21 the arms end at 3 and 21 - 3 = 18, with the tip halfway at 10.5. The right
    // chevron swaps the x values 6 and 15.
    EXPECT_EQ (pointsOf (PresetTriggerButton::chevronPath (PresetTriggerButton::leftChevron, 24, 21)),
               (std::vector<P> { { 15, 3 }, { 6, 10.5f }, { 15, 18 } }));
    EXPECT_EQ (pointsOf (PresetTriggerButton::chevronPath (PresetTriggerButton::rightChevron, 24, 21)),
               (std::vector<P> { { 6, 3 }, { 15, 10.5f }, { 6, 18 } }));
    EXPECT_TRUE (PresetTriggerButton::chevronPath (PresetTriggerButton::saveIcon, 30, 21).isEmpty());
    // Degenerate sizes fold the chevron onto x = 6 rather than turning it inside out.
    for (const auto& p : pointsOf (PresetTriggerButton::chevronPath (PresetTriggerButton::leftChevron, 4, 4)))
        EXPECT_EQ (p.x, 6.0f);

    PresetTriggerButton save (PresetTriggerButton::saveIcon);
    EXPECT_EQ (save.getName(), "Preset Button");
    ASSERT_NE (save.icon, nullptr);
    save.setSize (30, 21);
    const auto image = snapshot (save);
    // The button is 30 wide but the icon keeps to a 21 pixel square, leaving columns 21 to 29
    // empty. The count of 20 only shows that something was drawn.
    EXPECT_GT (paintedPixels (image, { 0, 0, 21, 21 }), 20);
    EXPECT_EQ (paintedPixels (image, { 21, 0, 9, 21 }), 0) << "the icon stays within (0, 0, 21, 21)";

    PresetTriggerButton previous (PresetTriggerButton::leftChevron);
    previous.setSize (24, 21);
    const auto chevron = snapshot (previous);
    // The tip of the left chevron is at (6, 10.5), so this pixel lies on the stroke. The wide
    // tolerance allows for blended edges.
    EXPECT_TRUE (near (pixel (chevron, 6, 10), juce::Colour (0xff373942), 40)) << hex (pixel (chevron, 6, 10));
    previous.setEnabled (false);
    EXPECT_LT (pixel (snapshot (previous), 6, 10).getAlpha(), 0x60) << "faded while disabled";
}
} // namespace
