#pragma once

// PresetManager: the plug-in's preset store. Scans the preset folder tree into categories (one per
// top-level sub folder of the root, "User" for files lying in the root itself), loads and saves
// ".afx" files (exactly the plug-in's state bytes), keeps the current preset in the state child
// "Curr_Preset", steps through the presets and tells its listeners (the browser controls) what
// changed, last registered first.
//
// Threads:
// - Loads, saves, stepping, the dialogs and every listener call run on the message thread. The
//   constructor and the default preset load run on whichever thread builds the processor.
// - A host may replace the state tree from its own thread. The state callbacks then only copy the
//   new "Curr_Preset" record and hand it to the message thread; listeners, `currentPreset` and
//   the rescans are never touched from there.
// - Every posted step and every dialog's answer shares a guard with the manager: one delivered
//   after the manager is gone does nothing, and the destructor waits for one that is running.
// - `categories` is guarded by `categoryLock` (the browser controls read it too, under the read
//   lock).
// - Every write to the state tree ("Curr_Preset") and every copy of it for a file holds the state
//   lock (the parameter manager's, which is the processor's), which a host saving or restoring on
//   its own thread takes too. The lock is held only for the write or the copy: rescans, listeners
//   and file access run outside it.
//
// The manager works on the parameter layer only: the state tree, its lock, the state bytes and the
// two steps of a preset load (ParameterManager::applyPresetState, restoreValuesNotInPresets) all
// come from the parameter manager. It never calls the processor it is given.
//
// Files and names are outside input. Everything the manager asks of the file system goes through
// PresetFiles (the folder walk, the bounded read of a load, the safe write of a save; its header
// says how each is bounded and what it refuses), and every question to the user through the
// `dialogs` (PresetDialogs in the product). A walk lists only names the framework holds intact, so
// whatever is listed has its true name and category. Paths and categories that are not intact are
// neither loaded, saved nor recorded in the state, so every state the plug-in writes reads back.
// A record rescans the tree only when a folder it walked has changed since (PresetFiles'
// FolderStamps), so stepping through a large, settled tree costs no walk at all.
// A load reads at most StateReader::maxStateBytes and applies only a tree that
// StateReader::readState accepts; anything else leaves the state and the current preset as they
// were. A save writes through PresetFiles::writeSafely, so a failed save leaves the old file
// untouched. Where a file is written comes only from the caller or from the user's choice in a
// dialog (or a link to a preset already on disk there), never from a state or a preset's content.
// Stepping passes over presets whose file is refused, going round the list at most once.

#include "PresetFiles.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>

class HalvexTovrinAudioProcessor;
class ParameterManager;
class PresetDialogs;

class PresetManager : public juce::ValueTree::Listener
{
public:
    static const juce::Identifier UserCat;             // "User"
    static const juce::Identifier AllCat;              // "All"
    static const juce::Identifier FacDefaults;         // "Factory Presets"
    static const juce::Identifier Invalid;             // "Default Preset"
    static const juce::Identifier CurrentPresetTreeId; // "Curr_Preset"
    static const juce::Identifier CurrentPresetFileId; // "Curr_File"
    static const juce::Identifier CurrentPresetCatId;  // "Curr_Cat"

    struct Preset
    {
        // The empty preset: no file, name and category "Default Preset".
        Preset();
        Preset (const juce::File& presetFile, const juce::Identifier& presetCategory);

        bool operator== (const Preset& other) const noexcept;
        bool operator!= (const Preset& other) const noexcept { return ! operator== (other); }

        juce::File file;
        juce::Identifier name;
        juce::Identifier category;
    };

    // Case-sensitive code-point order of identifier texts.
    struct NameOrder
    {
        bool operator() (const juce::Identifier& a, const juce::Identifier& b) const;
    };

    struct Category
    {
        juce::Identifier name;
        std::map<juce::Identifier, Preset, NameOrder> presets;
    };

    // "All", "Factory Presets", "User", then every other name in code-point order.
    struct CustomComparator
    {
        static int rank (const juce::Identifier& name);
        bool operator() (const juce::Identifier& a, const juce::Identifier& b) const;
        // For juce::SortFunctionConverter over category names given as strings.
        int compareElements (const juce::String& a, const juce::String& b) const;
    };

    class PresetManagerListener
    {
    public:
        virtual ~PresetManagerListener() = default;
        virtual void presetChanged (const PresetManager::Preset& preset) = 0;
        virtual void presetListChanged() = 0;
    };

    // How the manager asks the user. Filled with the real dialogs by the constructor; a test
    // replaces them to answer without a window.
    struct Dialogs
    {
        std::function<void()> openSaveDialog;
        std::function<void()> openLoadDialog;
        // Asked before a typed name that gained the extension would replace an existing file.
        std::function<void (const juce::File& existing, std::function<void (bool replace)> answer)> confirmReplace;
    };

    // Opens the stream a save writes its temporary file through; null when it cannot be opened.
    using OutputStreamFactory = PresetFiles::OutputStreamFactory;

    PresetManager (HalvexTovrinAudioProcessor& processor, ParameterManager& parameterManager, const juce::File& root, const juce::String& extension);
    ~PresetManager() override;

    // Registers (once) and at once tells the listener the current preset. Null is ignored.
    void addListener (PresetManagerListener* listener);
    // Removes the first matching entry.
    void removeListener (PresetManagerListener* listener);

    // Adds what the folders hold; true when a category or preset was added. Removes nothing.
    // `listed`, when given, receives the full path of every preset file the walk listed.
    bool search (std::unordered_set<juce::String>* listed = nullptr);
    juce::Identifier getCatFromLocation (const juce::File& file) const;
    Preset findMatchingPreset (const Preset& preset) const;
    // Records the preset in "Curr_Preset" and re-sends both properties, which decides the current
    // preset (message thread).
    void setCurrentPreset (const juce::File& file, const juce::String& category);
    juce::Array<Preset> getPresetsInCategory (juce::Identifier category) const;
    void incrementPreset (bool forward);
    // Walks the folders again when one changed since the last walk (the browser asks when it
    // opens) and posts what was added or removed to the listeners; otherwise costs no walk.
    void rescanAndUpdate();

    // Applies the file's state and makes the preset current; true when it was applied. A missing
    // file opens the load dialog instead; unreadable or invalid bytes change nothing.
    bool loadPreset (const Preset& preset);
    // Writes the state into the file (the extension added when missing) and makes it current;
    // true only when every byte is on disk. An empty file opens the save dialog instead (false).
    // A failed save leaves the old file, the state and the current preset as they were.
    bool savePreset (const juce::File& file);

    // The dialogs' results (message thread): each posts the save or load of the chosen file.
    // An empty file (cancelled) does nothing.
    void saveDialogChose (const juce::File& chosen);
    void loadDialogChose (const juce::File& chosen);

    // The file a save of `file` writes: the extension appended when the name lacks it.
    juce::File withPresetExtension (const juce::File& file) const;

    // A replacement for the file streams of saves (null restores them), so that a full disk or a
    // failing device can be shown without one.
    void setOutputStreamFactory (OutputStreamFactory factory);
    // Called with the file a load is about to read, after every look at its path, just before it is
    // opened (null: nothing), so that a test can put something else in its place at that moment.
    void setBeforeReadHook (std::function<void (const juce::File&)> hook);

    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    void valueTreeRedirected (juce::ValueTree& tree) override;

    // The owner. Nothing here calls it: what a preset needs comes from the parameter manager.
    HalvexTovrinAudioProcessor& processor;
    ParameterManager& parameterManager;
    juce::Array<PresetManagerListener*> listeners;
    juce::ReadWriteLock categoryLock;
    std::map<juce::Identifier, Category, CustomComparator> categories;
    // The real dialogs, which `dialogs` opens unless a test has replaced it.
    std::unique_ptr<PresetDialogs> nativeDialogs;
    Preset currentPreset;
    bool isLoading = false;
    bool takePresetAsIs = false;
    const juce::File rootDirectory;
    const juce::String extension;
    Dialogs dialogs;

private:
    struct Guard
    {
        std::recursive_mutex lock;
        bool alive = true;
    };

    // `step` as a call that may come late (a posted message, a dialog's answer): it runs only while
    // the manager lives, holding the guard, so that the destructor waits for one that is running.
    template <typename Step>
    auto whileAlive (Step step) const
    {
        return [g = guard, s = std::move (step)] (auto&&... args) {
            const std::lock_guard<std::recursive_mutex> hold (g->lock);
            if (g->alive)
                s (std::forward<decltype (args)> (args)...);
        };
    }

    void decideCurrentPreset (const juce::String& fileText, const juce::String& categoryText, bool asIs);
    bool writeRecordQuietly (const juce::File& file, const juce::String& category);
    void decideRecordedPreset (const juce::File& file, const juce::String& category);
    void post (std::function<void()> step);
    void tellPresetChanged();
    void tellPresetListChanged();
    void writeRecord (juce::ValueTree& state, const juce::File& file, const juce::String& category);

    std::shared_ptr<Guard> guard = std::make_shared<Guard>();
    OutputStreamFactory streamFactory;
    std::function<void (const juce::File&)> beforeRead;
    // The thread applying a preset file: the state replacement it causes is not a host restore.
    std::atomic<juce::Thread::ThreadID> loaderThread { nullptr };
    // Set while the manager writes a record itself: it decides the current preset once, after the
    // write, rather than on every notification the write causes.
    bool quietRecord = false;
    PresetFiles::FolderStamps stamps;

    JUCE_DECLARE_NON_COPYABLE (PresetManager)
};
