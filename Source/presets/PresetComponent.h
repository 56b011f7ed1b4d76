#pragma once

// The preset bar's box and the drop-down preset browser.
//
// PresetCombo shows the current preset's name and opens or closes the browser when clicked; it
// never loads or steps (the arrow buttons laid over its ends do that), so a click on the name can
// never cost the user unsaved changes. Opening the browser looks at the preset folders again when
// one changed, so presets copied in meanwhile are listed. The name fades while the box is
// disabled (the power off), redrawn as soon as the enabled state changes, however it changed.
// PresetWindow is the browser: a category list on the left and the chosen category's presets on
// the right; it opens on the current preset's row, and a click on a row of an enabled browser
// loads that preset and leaves the browser open. WindowCloserComponent is an invisible click
// catcher, shown with the browser, that closes it on a click anywhere else. None of them takes the
// keyboard focus.
//
// Each control draws through its own one of the four LookAndFeelMethods interfaces below, found by
// a dynamic cast of its look and feel (the category rows: the preset list's) to that interface, and
// falls back to plain drawing under a look and feel that does not implement it. Every control registers with the PresetManager (the closer with the
// combo) on construction and unregisters at the start of its destructor. Message thread only; the
// category rows read the manager's categories under its read lock.

#include "PresetManager.h"

#include <juce_gui_basics/juce_gui_basics.h>

class PresetWindow;

class PresetCombo : public juce::Component, public PresetManager::PresetManagerListener
{
public:
    class Listener
    {
    public:
        virtual void onPresetWindowChanged (bool nowVisible) = 0;

    protected:
        ~Listener() = default;
    };

    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;
        virtual void drawPresetCombo (juce::Graphics&, PresetCombo&, const juce::String& name, juce::Rectangle<int> area) = 0;
    };

    PresetCombo (PresetManager& presetManager, PresetWindow& presetWindow);
    ~PresetCombo() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void enablementChanged() override;

    void presetListChanged() override;
    void presetChanged (const PresetManager::Preset& preset) override;

    // Appended once; told of every open or close the combo makes, last registered first.
    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // Where the name is written, in the combo's own coordinates: `nameArea` (set by whoever lays
    // out the buttons over the combo), or the whole combo while that is empty.
    juce::Rectangle<int> getNameArea() const;

    PresetManager::Preset preset;
    PresetManager& presetManager;
    PresetWindow& presetWindow;
    juce::Array<Listener*> listeners;
    juce::Rectangle<int> nameArea;

private:
    JUCE_DECLARE_NON_COPYABLE (PresetCombo)
};

class WindowCloserComponent : public juce::Component, public PresetCombo::Listener
{
public:
    WindowCloserComponent (PresetCombo& presetCombo, PresetWindow& presetWindow);
    ~WindowCloserComponent() override;

    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;
    void resized() override;
    void onPresetWindowChanged (bool nowVisible) override;

    PresetCombo& presetCombo;
    PresetWindow& presetWindow;

private:
    JUCE_DECLARE_NON_COPYABLE (WindowCloserComponent)
};

class PresetWindow : public juce::Component, public PresetManager::PresetManagerListener
{
public:
    class LookAndFeelMethods
    {
    public:
        virtual ~LookAndFeelMethods() = default;
        virtual void drawPresetWindow (juce::Graphics&, PresetWindow&, juce::Rectangle<int> whole, juce::Rectangle<int> categoryArea,
                                       juce::Rectangle<int> presetArea) = 0;
    };

    class PresetModel : public juce::ListBoxModel, public PresetManager::PresetManagerListener
    {
    public:
        // One preset row.
        class PresetListComp : public juce::Component
        {
        public:
            class LookAndFeelMethods
            {
            public:
                virtual ~LookAndFeelMethods() = default;
                virtual void drawPresetWindowItem (juce::Graphics&, PresetListComp&, juce::Rectangle<int> area, bool selected,
                                                   const juce::String& name) = 0;
            };

            PresetListComp (PresetManager::Preset preset, PresetManager& presetManager);
            ~PresetListComp() override;

            // Loads the row's preset, when the row is enabled.
            void mouseDown (const juce::MouseEvent&) override;
            void paint (juce::Graphics&) override;
            void resized() override;

            // Where a row of `row`'s bounds writes its name: the row's whole width less a margin
            // at each end, so that names that differ only at the end can be told apart.
            static juce::Rectangle<int> nameArea (juce::Rectangle<int> row);

            PresetManager::Preset preset;
            PresetManager& presetManager;
            bool selected = false;

        private:
            JUCE_DECLARE_NON_COPYABLE (PresetListComp)
        };

        explicit PresetModel (PresetManager& presetManager);
        ~PresetModel() override;

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        juce::Component* refreshComponentForRow (int row, bool selected, juce::Component* existing) override;
        void presetListChanged() override;
        void presetChanged (const PresetManager::Preset& preset) override;

        void setCategory (juce::Identifier id);

        juce::Identifier category;
        PresetManager& presetManager;
        juce::Array<PresetManager::Preset> rows;

    private:
        JUCE_DECLARE_NON_COPYABLE (PresetModel)
    };

    class CategoryModel : public juce::ListBoxModel, public PresetManager::PresetManagerListener
    {
    public:
        class LookAndFeelMethods
        {
        public:
            virtual ~LookAndFeelMethods() = default;
            virtual void drawCategoryItem (juce::Graphics&, juce::Rectangle<int> area, bool selected, const juce::String& name) = 0;
        };

        CategoryModel (juce::ListBox& presetList, PresetManager& presetManager);
        ~CategoryModel() override;

        int getNumRows() override;
        void paintListBoxItem (int row, juce::Graphics&, int width, int height, bool selected) override;
        void selectedRowsChanged (int lastRowSelected) override;
        juce::MouseCursor getMouseCursorForRow (int row) override;
        void presetListChanged() override;
        void presetChanged (const PresetManager::Preset& preset) override;

        // Every category name in the manager's order.
        juce::StringArray getCategories() const;

        juce::ListBox& presetList;
        PresetManager& presetManager;
        juce::StringArray categories;

    private:
        JUCE_DECLARE_NON_COPYABLE (CategoryModel)
    };

    explicit PresetWindow (PresetManager& presetManager);
    ~PresetWindow() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void visibilityChanged() override;
    // The lists again, the shown category's presets included.
    void presetListChanged() override;
    // Puts both lists onto the given preset.
    void presetChanged (const PresetManager::Preset& preset) override;

    PresetManager& presetManager;
    PresetModel presetModel;
    juce::ListBox presetList;
    CategoryModel categoryModel;
    juce::ListBox categoryList;
    int rowHeight = 18;

private:
    JUCE_DECLARE_NON_COPYABLE (PresetWindow)
};
