/*
 * Turns clicks into calls on the PresetManager, and the manager's reports into what the preset box
 * and browser show. A click on a preset row only asks for a load; the highlight follows from
 * PresetWindow::presetChanged when the manager reports the new preset. Choosing a category runs
 * CategoryModel::selectedRowsChanged, which refills PresetModel's rows. The preset list is brought
 * up to date in a fixed order: rows first, then updateContent(), then the selection, because a
 * ListBox selects only rows it already counts.
 */
#include "PresetComponent.h"

#include "../style/Palette.h"
#include "KeyboardFocus.h"
#include "ListenerOrder.h"

#include <algorithm>

namespace
{
// The drawing interface a control draws through, when its look and feel implements it.
template <typename Methods>
Methods* drawingMethods (juce::Component& c)
{
    // A cast across to an interface that LookAndFeel itself does not derive from, so it is settled
    // by the object's actual class. Null sends the caller to its plain drawing.
    return dynamic_cast<Methods*> (&c.getLookAndFeel());
}

// Compares path text only, ignoring case, and does not ask the disk: a link and its target count
// as two files.
bool sameFile (const juce::File& a, const juce::File& b) { return a.getFullPathName().equalsIgnoreCase (b.getFullPathName()); }

int firstIndexOfFile (const juce::Array<PresetManager::Preset>& presets, const juce::File& file)
{
    for (int i = 0; i < presets.size(); ++i)
        if (sameFile (presets.getReference (i).file, file))
            return i;
    return -1;
}
} // namespace

//==============================================================================
PresetCombo::PresetCombo (PresetManager& manager, PresetWindow& window)
    : preset (juce::File(), juce::Identifier ("NONE")), presetManager (manager), presetWindow (window)
{
    // This covers the mouse entering, leaving and pressing but not moving, which mouseMove adds.
    // Registering comes last because the manager reports the current preset during the call,
    // replacing the "NONE" placeholder.
    setRepaintsOnMouseActivity (true);
    presetManager.addListener (this);
}

PresetCombo::~PresetCombo() { presetManager.removeListener (this); }

void PresetCombo::addListener (Listener* listener)
{
    // Null and repeated listeners are ignored. A new listener is not told whether the browser is
    // open now; it hears of the next change.
    if (listener != nullptr)
        listeners.addIfNotAlreadyThere (listener);
}

void PresetCombo::removeListener (Listener* listener) { listeners.removeFirstMatchingValue (listener); }

void PresetCombo::mouseMove (const juce::MouseEvent&)
{
    if (isEnabled())
        repaint();
}

void PresetCombo::mouseDown (const juce::MouseEvent&)
{
    if (! isEnabled())
        return;

    // Worked out from the window itself rather than from a flag kept here, so it stays right after
    // WindowCloserComponent has closed the browser without telling the combo.
    const bool nowVisible = ! presetWindow.isVisible();
    // Presets copied into the folders meanwhile; the lists follow when the manager reports them.
    if (nowVisible)
        presetManager.rescanAndUpdate();
    presetWindow.setVisible (nowVisible);
    tellLastRegisteredFirst (listeners, [nowVisible] (Listener& l) { l.onPresetWindowChanged (nowVisible); });
}

void PresetCombo::enablementChanged() { repaint(); }

juce::Rectangle<int> PresetCombo::getNameArea() const { return nameArea.isEmpty() ? getLocalBounds() : nameArea; }

void PresetCombo::paint (juce::Graphics& g)
{
    const auto name = preset.name.toString();
    if (auto* lf = drawingMethods<LookAndFeelMethods> (*this))
    {
        lf->drawPresetCombo (g, *this, name, getLocalBounds());
        return;
    }
    g.setFont (juce::Font().withPointHeight (11.0f));
    g.setColour (Palette::presetPlainText);
    g.drawFittedText (name, getNameArea(), juce::Justification::centred, 1, 1.0f);
}

void PresetCombo::resized() {}

void PresetCombo::presetListChanged() {}

void PresetCombo::presetChanged (const PresetManager::Preset& newPreset)
{
    preset = newPreset;
    repaint();
}

//==============================================================================
WindowCloserComponent::WindowCloserComponent (PresetCombo& combo, PresetWindow& window) : presetCombo (combo), presetWindow (window)
{
    presetCombo.addListener (this);
}

WindowCloserComponent::~WindowCloserComponent() { presetCombo.removeListener (this); }

void WindowCloserComponent::mouseDown (const juce::MouseEvent&)
{
    // Hides both directly; the combo's listeners are not told of this close.
    setVisible (false);
    presetWindow.setVisible (false);
}

void WindowCloserComponent::paint (juce::Graphics&) {}
void WindowCloserComponent::resized() {}
void WindowCloserComponent::onPresetWindowChanged (bool nowVisible) { setVisible (nowVisible); }

//==============================================================================
PresetWindow::PresetModel::PresetListComp::PresetListComp (PresetManager::Preset p, PresetManager& manager)
    : preset (std::move (p)), presetManager (manager)
{
}

PresetWindow::PresetModel::PresetListComp::~PresetListComp() = default;

void PresetWindow::PresetModel::PresetListComp::mouseDown (const juce::MouseEvent&)
{
    // The selection is not touched here, so a load that changes nothing leaves the highlight where
    // it was.
    if (isEnabled())
        presetManager.loadPreset (preset);
}

juce::Rectangle<int> PresetWindow::PresetModel::PresetListComp::nameArea (juce::Rectangle<int> row)
{
    // A row 200 wide starting at 0 gives a name area from 10 that is 182 wide. Trimming stops at
    // zero width, so a very narrow row gives an empty area, not a negative one.
    return row.withTrimmedLeft (10).withTrimmedRight (8);
}

void PresetWindow::PresetModel::PresetListComp::paint (juce::Graphics& g)
{
    const auto name = preset.name.toString();
    if (auto* lf = drawingMethods<LookAndFeelMethods> (*this))
    {
        lf->drawPresetWindowItem (g, *this, getLocalBounds(), selected, name);
        return;
    }
    g.setFont (juce::Font().withPointHeight (0.75f * (float) getHeight()));
    g.setColour (selected ? juce::Colours::greenyellow : juce::Colours::black);
    g.drawFittedText (name, nameArea (getLocalBounds()), juce::Justification::centredLeft, 1);
}

void PresetWindow::PresetModel::PresetListComp::resized() {}

//==============================================================================
PresetWindow::PresetModel::PresetModel (PresetManager& manager) : presetManager (manager)
{
    // The rows are filled before registering, so the model is complete by the time the manager can
    // call it.
    category = presetManager.currentPreset.category;
    rows = presetManager.getPresetsInCategory (category);
    presetManager.addListener (this);
}

PresetWindow::PresetModel::~PresetModel() { presetManager.removeListener (this); }

int PresetWindow::PresetModel::getNumRows() { return rows.size(); }

void PresetWindow::PresetModel::paintListBoxItem (int, juce::Graphics&, int, int, bool) {}

juce::Component* PresetWindow::PresetModel::refreshComponentForRow (int row, bool isSelected, juce::Component* existing)
{
    if (row < 0 || row >= rows.size())
    {
        // The list hands over ownership of the existing component with this call: whatever is not
        // returned must be deleted here, or it leaks. It may be null, which delete accepts.
        delete existing;
        return nullptr;
    }

    // Null both for no component and for one of another type; either way a fresh row is made.
    auto* comp = dynamic_cast<PresetListComp*> (existing);
    if (comp == nullptr)
    {
        delete existing;
        comp = new PresetListComp (rows.getReference (row), presetManager);
        comp->setMouseCursor (juce::MouseCursor::PointingHandCursor);
        KeyboardFocus::neverTake (*comp);
    }
    // The list reuses components for other rows as it scrolls and refills, so preset and selection
    // are written each time. A stale preset here would make a click load the wrong one.
    comp->preset = rows.getReference (row);
    comp->selected = isSelected;
    comp->repaint();
    return comp;
}

// Both reports are left to PresetWindow, which has to refresh the list box along with the rows.
void PresetWindow::PresetModel::presetListChanged() {}
void PresetWindow::PresetModel::presetChanged (const PresetManager::Preset&) {}

void PresetWindow::PresetModel::setCategory (juce::Identifier id)
{
    // Changes the data only: the caller must follow with updateContent() on the list box, or it
    // keeps showing the old rows.
    category = id;
    rows = presetManager.getPresetsInCategory (id);
}

//==============================================================================
PresetWindow::CategoryModel::CategoryModel (juce::ListBox& list, PresetManager& manager) : presetList (list), presetManager (manager)
{
    presetManager.addListener (this);
    categories = getCategories();
}

PresetWindow::CategoryModel::~CategoryModel() { presetManager.removeListener (this); }

int PresetWindow::CategoryModel::getNumRows()
{
    const juce::ScopedReadLock lock (presetManager.categoryLock);
    return (int) presetManager.categories.size();
}

juce::StringArray PresetWindow::CategoryModel::getCategories() const
{
    juce::StringArray names;
    {
        const juce::ScopedReadLock lock (presetManager.categoryLock);
        for (const auto& entry : presetManager.categories)
            names.addIfNotAlreadyThere (entry.first.toString());
    }
    // Sorting works on the copied names, after the read lock is released. Names that compare equal
    // keep the order in which they were collected.
    PresetManager::CustomComparator order;
    juce::SortFunctionConverter<PresetManager::CustomComparator> converter (order);
    std::stable_sort (names.begin(), names.end(), converter);
    return names;
}

void PresetWindow::CategoryModel::paintListBoxItem (int row, juce::Graphics& g, int width, int height, bool isSelected)
{
    // An index outside the array gives an empty string, so a row without a cached name is drawn
    // blank.
    const auto name = categories[row];
    if (auto* lf = drawingMethods<LookAndFeelMethods> (presetList))
    {
        lf->drawCategoryItem (g, { 0, 0, width, height }, isSelected, name);
        return;
    }
    g.setFont (juce::Font().withPointHeight (0.75f * (float) height));
    g.setColour (isSelected ? juce::Colours::greenyellow : juce::Colours::white);
    g.drawFittedText (name, { 5, 0, std::max (0, width - 5), height }, juce::Justification::centredLeft, 1, 1.0f);
}

void PresetWindow::CategoryModel::selectedRowsChanged (int row)
{
    // With nothing selected the row is -1 and the name empty. That case becomes a null Identifier
    // below, since JUCE asserts when one is built from empty text.
    const auto name = categories[row];
    const auto current = presetManager.currentPreset;
    auto* model = dynamic_cast<PresetModel*> (presetList.getModel());
    if (model != nullptr)
        model->setCategory (name.isEmpty() ? juce::Identifier() : juce::Identifier (name));
    presetList.updateContent();

    // With a current preset in "Bass", choosing "Bass" or the all-presets category highlights its
    // row; choosing "Pads" lists the pads with none highlighted.
    if (name == PresetManager::AllCat.toString() || name == current.category.toString())
    {
        // The rows just listed, not the category's list built again.
        const auto index = name.isEmpty()     ? -1
                           : model != nullptr ? firstIndexOfFile (model->rows, current.file)
                                              : firstIndexOfFile (presetManager.getPresetsInCategory (name), current.file);
        if (index >= 0)
            presetList.selectRow (index);
        else
            presetList.deselectAllRows();
    }
    else
    {
        presetList.deselectAllRows();
    }
}

juce::MouseCursor PresetWindow::CategoryModel::getMouseCursorForRow (int) { return juce::MouseCursor::PointingHandCursor; }

void PresetWindow::CategoryModel::presetListChanged() { categories = getCategories(); }
void PresetWindow::CategoryModel::presetChanged (const PresetManager::Preset&) {}

//==============================================================================
PresetWindow::PresetWindow (PresetManager& manager)
    : presetManager (manager), presetModel (manager), presetList ("Plugin Box", &presetModel), categoryModel (presetList, manager),
      categoryList ("Category Box", &categoryModel)
{
    // The initialisers above depend on the member order in the class: each model and list is
    // handed to the next one built, so reordering the members would pass on objects not yet
    // constructed.
    addAndMakeVisible (categoryList);
    addAndMakeVisible (presetList);
    for (auto* list : { &categoryList, &presetList })
    {
        list->setColour (juce::ListBox::backgroundColourId, juce::Colours::white.withAlpha (0.0f));
        list->getVerticalScrollBar().setColour (juce::ScrollBar::thumbColourId, Palette::presetScrollThumb);
    }

    // Registering tells the panel the current preset, which fills both lists and puts them onto it;
    // telling it again would only build the same lists once more.
    presetManager.addListener (this);
}

PresetWindow::~PresetWindow() { presetManager.removeListener (this); }

void PresetWindow::paint (juce::Graphics& g)
{
    if (auto* lf = drawingMethods<LookAndFeelMethods> (*this))
    {
        lf->drawPresetWindow (g, *this, getLocalBounds(), categoryList.getBounds(), presetList.getBounds());
        return;
    }
    const auto whole = getLocalBounds().toFloat();
    g.fillRoundedRectangle (whole, 5.0f);
    // Half the line width of 0.5, so that the outline lies wholly inside the bounds.
    g.drawRoundedRectangle (whole.reduced (0.25f), 5.0f, 0.5f);
    const auto x = (float) categoryList.getRight();
    g.drawLine (x, 0.5f, x, whole.getHeight() - 0.5f, 0.5f);
}

void PresetWindow::resized()
{
    // In a panel 801 by 358, both lists start at y 14 and are 344 high; the categories take 310
    // across and the presets the next 489, leaving 2 at the right. A changed rowHeight takes
    // effect when this runs again.
    categoryList.setBoundsRelative (0.0f, 0.039106146f, 0.38701624f, 0.96089387f);
    categoryList.setRowHeight (std::max (1, rowHeight));
    presetList.setBoundsRelative (0.38701624f, 0.039106146f, 0.61048687f, 0.96089387f);
    presetList.setRowHeight (std::max (1, rowHeight));
}

void PresetWindow::visibilityChanged()
{
    if (! isVisible())
        return;
    // Opened on the current preset wherever it lies in a long list (selected while the panel was
    // hidden, it could not be scrolled to).
    for (auto* list : { &categoryList, &presetList })
        if (list->getNumSelectedRows() > 0)
            list->scrollToEnsureRowIsOnscreen (list->getSelectedRow());
    // Rows the lists made since the last time.
    KeyboardFocus::neverTake (*this);
}

void PresetWindow::presetListChanged()
{
    // The category shown stays shown (and its row selected, wherever new names put it), now with
    // what the folders hold.
    const auto shown = presetModel.category;
    // The names are fetched here because listeners are told last registered first: this window
    // registered after its CategoryModel, so the model's own refresh has not run yet.
    categoryModel.categories = categoryModel.getCategories();
    categoryList.updateContent();
    // If "Pads" was row 2 and a new "Leads" sorts before it, row 2 now means "Leads" and row 3
    // gets selected. A category that is gone gives -1 and selects nothing.
    const auto row = categoryModel.categories.indexOf (shown.toString());
    if (row >= 0 && ! categoryList.isRowSelected (row))
        categoryList.selectRow (row);
    categoryList.repaint();

    // Needed in both cases: selecting a row above may have changed the model's category through
    // selectedRowsChanged, and without a selection change nothing has fetched the new rows.
    presetModel.setCategory (shown);
    presetList.updateContent();
    const auto index = firstIndexOfFile (presetModel.rows, presetManager.currentPreset.file);
    if (index >= 0)
        presetList.selectRow (index);
    else
        presetList.deselectAllRows();
    presetList.repaint();
    KeyboardFocus::neverTake (*this);
}

void PresetWindow::presetChanged (const PresetManager::Preset& p)
{
    const auto names = categoryModel.getCategories();
    auto presets = presetManager.getPresetsInCategory (p.category);
    auto shown = names[0];

    // While the all-presets category is selected it stays selected, whichever category the new
    // preset belongs to. Otherwise the browser moves to the preset's own category, and to the
    // first name if that is not listed.
    const auto selectedName = names[categoryList.getSelectedRow (0)];
    if (selectedName == PresetManager::AllCat.toString())
    {
        shown = selectedName;
        presets = presetManager.getPresetsInCategory (PresetManager::AllCat);
    }
    else
    {
        for (int i = 0; i < names.size(); ++i)
        {
            if (names[i].equalsIgnoreCase (p.category.toString()))
            {
                categoryList.selectRow (i);
                shown = names[i];
            }
        }
    }

    categoryList.updateContent();
    // With no categories at all, names[0] is empty and the model gets a null Identifier.
    presetModel.setCategory (shown.isEmpty() ? juce::Identifier() : juce::Identifier (shown));
    presetList.updateContent();

    const auto index = firstIndexOfFile (presets, p.file);
    if (index >= 0)
    {
        presetList.selectRow (index);
        return;
    }

    // The preset is not among those searched, so the browser falls back to the first category with
    // no preset highlighted. Selecting that row can run selectedRowsChanged, which may highlight a
    // preset, so the deselection comes after it.
    categoryList.selectRow (0);
    presetList.deselectAllRows();
    categoryList.selectRow (0);
    categoryList.repaint();
}
