#pragma once

// PresetDialogs: the native dialogs through which the preset store asks the user where to save a
// preset, which file to load, and whether a file may be replaced. Both file dialogs are built once:
// the save dialog proposes "New Preset" with the extension in the user folder (numbered, "New
// Preset(2)" and on, when that file exists when the dialogs are built) and the load dialog opens on
// the preset root; each lists the files ending in the extension. They only ask: what the answer
// does is the caller's (the PresetManager's), which is why it can put counters in their place.
// Message thread only; each launch returns at once and answers later on the message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class PresetDialogs
{
public:
    PresetDialogs (const juce::File& root, const juce::File& userFolder, const juce::String& extension);

    // Opens the dialog; `chosen` gets the file picked, an empty one when the user cancelled. The
    // save dialog warns before a file picked as typed is replaced.
    void launchSave (std::function<void (const juce::File& chosen)> chosen);
    void launchLoad (std::function<void (const juce::File& chosen)> chosen);

    // Asks whether `existing` may be replaced; `answer` gets true for "Replace".
    static void confirmReplace (const juce::File& existing, std::function<void (bool replace)> answer);

private:
    juce::FileChooser saveChooser, loadChooser;

    JUCE_DECLARE_NON_COPYABLE (PresetDialogs)
};
