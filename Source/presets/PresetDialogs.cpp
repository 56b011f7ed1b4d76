/*
 * Wraps two long-lived file choosers and a confirmation box, passing each answer to the caller's
 * callback.
 */
#include "PresetDialogs.h"

// The extension must bring its own dot: it is appended as it stands to both the proposed name and
// the "*" filter.
PresetDialogs::PresetDialogs (const juce::File& root, const juce::File& userFolder, const juce::String& extension)
    : saveChooser ("Choose output file location...", userFolder.getNonexistentChildFile ("New Preset", extension, true), "*" + extension, true, false,
                   nullptr),
      loadChooser ("Choose preset...", root, "*" + extension, true, false, nullptr)
{
}

void PresetDialogs::launchSave (std::function<void (const juce::File&)> chosen)
{
    const int flags =
        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting;
    // The chooser is a member because it must outlive this call while its dialog is open. The
    // callback is called unchecked, on cancel too, so it must not be empty.
    saveChooser.launchAsync (flags, [c = std::move (chosen)] (const juce::FileChooser& chooser) { c (chooser.getResult()); });
}

void PresetDialogs::launchLoad (std::function<void (const juce::File&)> chosen)
{
    const int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    loadChooser.launchAsync (flags, [c = std::move (chosen)] (const juce::FileChooser& chooser) { c (chooser.getResult()); });
}

void PresetDialogs::confirmReplace (const juce::File& existing, std::function<void (bool)> answer)
{
    // With a callback given, the box returns at once and its return value means nothing; Cancel
    // arrives later as 0.
    juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Replace preset?",
                                        "\"" + existing.getFileName() + "\" already exists. Do you want to replace it?", "Replace", "Cancel", nullptr,
                                        juce::ModalCallbackFunction::create ([answer] (int result) { answer (result != 0); }));
}
