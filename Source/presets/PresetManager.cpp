#include "PresetManager.h"

#include "../processor/IntactText.h"
#include "../processor/ParameterManager.h"
#include "../processor/StateReader.h"
#include "ListenerOrder.h"
#include "PresetDialogs.h"

#include <algorithm>
#include <cstring>
#include <unordered_map>
#include <vector>

const juce::Identifier PresetManager::UserCat ("User");
const juce::Identifier PresetManager::AllCat ("All");
const juce::Identifier PresetManager::FacDefaults ("Factory Presets");
const juce::Identifier PresetManager::Invalid ("Default Preset");
const juce::Identifier PresetManager::CurrentPresetTreeId ("Curr_Preset");
const juce::Identifier PresetManager::CurrentPresetFileId ("Curr_File");
const juce::Identifier PresetManager::CurrentPresetCatId ("Curr_Cat");

namespace
{
// The framework refuses identifiers made of nothing; an empty name is the null identifier.
juce::Identifier toIdentifier (const juce::String& text) { return text.isEmpty() ? juce::Identifier() : juce::Identifier (text); }

bool onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}

// Where the framework's sorted insertion (juce::Array::addSorted) puts an element into a sorted
// array of `size` elements of which `less` come before it and the next `equal` compare equal to it:
// its bisection, on those counts alone.
int sortedInsertIndex (int size, int less, int equal)
{
    const auto compare = [less, equal] (int i) { return i < less ? 1 : (i < less + equal ? 0 : -1); };
    int first = 0, last = size;
    while (first < last)
    {
        if (compare (first) == 0)
            return first + 1;
        const int halfway = (first + last) >> 1;
        if (halfway == first)
            return compare (halfway) >= 0 ? first + 1 : first;
        if (compare (halfway) >= 0)
            first = halfway;
        else
            last = halfway;
    }
    return first;
}

// Every preset of every category in the order that inserting them one by one, in category order
// and then name order, with the framework's sorted insertion by name gives: sorted by name, and of
// equal names (from different categories) each placed right after the first equal one that the
// insertion's bisection meets. The bisection needs only how many of the names placed so far are
// smaller and how many equal, so each place is counted (a Fenwick tree over the names' ranks)
// rather than found by moving the array along: n log n in place of the insertion's n squared.
// Names are pooled identifiers, told apart by their text's address; their order is that of
// their UTF-8 bytes, which is the code-point order of the framework's comparison.
template <typename CategoryMap>
juce::Array<PresetManager::Preset> everyPresetByName (const CategoryMap& categories)
{
    using Preset = PresetManager::Preset;
    struct Name
    {
        const char* text = nullptr;
        size_t rank = 0;
        std::vector<const Preset*> placed; // in their final order
    };
    size_t total = 0;
    for (const auto& entry : categories)
        total += entry.second.presets.size();
    std::vector<Name> names;
    std::unordered_map<const char*, size_t> nameIndex;
    std::vector<std::pair<const Preset*, size_t>> visits;
    names.reserve (total);
    nameIndex.reserve (total);
    visits.reserve (total);
    for (const auto& entry : categories)
        for (const auto& preset : entry.second.presets)
        {
            const char* text = preset.first.getCharPointer().getAddress();
            const auto found = nameIndex.emplace (text, names.size());
            if (found.second)
                names.push_back ({ text, 0, {} });
            visits.emplace_back (&preset.second, found.first->second);
        }

    std::vector<size_t> byText (names.size());
    for (size_t i = 0; i < byText.size(); ++i)
        byText[i] = i;
    std::sort (byText.begin(), byText.end(), [&names] (size_t a, size_t b) { return std::strcmp (names[a].text, names[b].text) < 0; });
    for (size_t r = 0; r < byText.size(); ++r)
        names[byText[r]].rank = r;

    std::vector<int> counts (names.size() + 1, 0); // Fenwick tree: placed names by rank, 1-based
    int placed = 0;
    for (const auto& [preset, index] : visits)
    {
        auto& name = names[index];
        int less = 0;
        for (size_t i = name.rank; i > 0; i &= i - 1)
            less += counts[i];
        const int at = sortedInsertIndex (placed, less, (int) name.placed.size()) - less;
        name.placed.insert (name.placed.begin() + at, preset);
        for (size_t i = name.rank + 1; i < counts.size(); i += i & (~i + 1))
            ++counts[i];
        ++placed;
    }

    juce::Array<Preset> result;
    result.ensureStorageAllocated (placed);
    for (const auto index : byText)
        for (const auto* preset : names[index].placed)
            result.add (*preset);
    return result;
}

} // namespace

//==============================================================================
PresetManager::Preset::Preset() : Preset (juce::File(), Invalid) {}

PresetManager::Preset::Preset (const juce::File& presetFile, const juce::Identifier& presetCategory)
    : file (presetFile),
      // The framework cannot take a name out of a path it does not hold intact; such a preset has
      // none, and no load or save takes it.
      name (presetFile.getFullPathName().isEmpty()   ? Invalid
            : PresetFiles::isIntactPath (presetFile) ? toIdentifier (presetFile.getFileNameWithoutExtension())
                                                     : juce::Identifier()),
      category (presetCategory)
{
}

bool PresetManager::Preset::operator== (const Preset& other) const noexcept
{
    return file == other.file && name == other.name && category == other.category;
}

bool PresetManager::NameOrder::operator() (const juce::Identifier& a, const juce::Identifier& b) const
{
    return a.toString().compare (b.toString()) < 0;
}

int PresetManager::CustomComparator::rank (const juce::Identifier& name)
{
    if (name == AllCat)
        return 0;
    if (name == FacDefaults)
        return 1;
    if (name == UserCat)
        return 2;
    return 3;
}

bool PresetManager::CustomComparator::operator() (const juce::Identifier& a, const juce::Identifier& b) const
{
    const int ra = rank (a), rb = rank (b);
    if (ra != rb)
        return ra < rb;
    return ra == 3 && a.toString().compare (b.toString()) < 0;
}

int PresetManager::CustomComparator::compareElements (const juce::String& a, const juce::String& b) const
{
    const auto ia = toIdentifier (a), ib = toIdentifier (b);
    if ((*this) (ia, ib))
        return -1;
    return (*this) (ib, ia) ? 1 : 0;
}

//==============================================================================
PresetManager::PresetManager (HalvexTovrinAudioProcessor& owner, ParameterManager& parameters, const juce::File& root,
                              const juce::String& fileExtension)
    : processor (owner), parameterManager (parameters), rootDirectory (root), extension (fileExtension)
{
    if (parameterManager.apvts != nullptr)
        parameterManager.apvts->state.addListener (this);

    const auto userFolder = rootDirectory.getChildFile (UserCat.toString());
    userFolder.createDirectory();
    search();

    nativeDialogs = std::make_unique<PresetDialogs> (rootDirectory, userFolder, extension);
    dialogs.openSaveDialog = [this] { nativeDialogs->launchSave (whileAlive ([this] (const juce::File& chosen) { saveDialogChose (chosen); })); };
    dialogs.openLoadDialog = [this] { nativeDialogs->launchLoad (whileAlive ([this] (const juce::File& chosen) { loadDialogChose (chosen); })); };
    dialogs.confirmReplace = PresetDialogs::confirmReplace;
}

PresetManager::~PresetManager()
{
    {
        // Waits for a posted step that is running; none runs afterwards.
        const std::lock_guard<std::recursive_mutex> hold (guard->lock);
        guard->alive = false;
    }
    if (parameterManager.apvts != nullptr)
        parameterManager.apvts->state.removeListener (this);
}

void PresetManager::post (std::function<void()> step) { juce::MessageManager::callAsync (whileAlive (std::move (step))); }

//==============================================================================
void PresetManager::addListener (PresetManagerListener* listener)
{
    if (listener == nullptr)
        return;
    listeners.addIfNotAlreadyThere (listener);
    listener->presetChanged (currentPreset);
}

void PresetManager::removeListener (PresetManagerListener* listener) { listeners.removeFirstMatchingValue (listener); }

void PresetManager::tellPresetChanged()
{
    tellLastRegisteredFirst (listeners, [this] (PresetManagerListener& l) { l.presetChanged (currentPreset); });
}

void PresetManager::tellPresetListChanged()
{
    tellLastRegisteredFirst (listeners, [] (PresetManagerListener& l) { l.presetListChanged(); });
}

//==============================================================================
juce::Identifier PresetManager::getCatFromLocation (const juce::File& file) const
{
    const auto parent = file.getParentDirectory();
    if (parent.getParentDirectory() == rootDirectory)
        return toIdentifier (parent.getFileName());
    if (parent == rootDirectory)
        return UserCat;

    auto r = file;
    for (int i = 0; i < 10; ++i)
    {
        if (r.getParentDirectory() == rootDirectory)
            break;
        r = r.getParentDirectory();
    }
    return toIdentifier (r.getFileName());
}

bool PresetManager::search (std::unordered_set<juce::String>* listed)
{
    bool added = false;
    {
        const juce::ScopedWriteLock write (categoryLock);
        if (categories.find (UserCat) == categories.end())
        {
            categories.emplace (UserCat, Category { UserCat, {} });
            added = true;
        }
    }

    auto insert = [this, &added, listed] (const juce::File& file) {
        if (listed != nullptr)
            listed->insert (file.getFullPathName());
        const juce::ScopedWriteLock write (categoryLock);
        const auto category = getCatFromLocation (file);
        auto it = categories.find (category);
        if (it == categories.end())
        {
            it = categories.emplace (category, Category { category, {} }).first;
            added = true;
        }
        const Preset preset (file, category);
        if (it->second.presets.emplace (preset.name, preset).second)
            added = true;
    };

    stamps = PresetFiles::walk (rootDirectory, extension, UserCat.toString(), insert);
    return added;
}

PresetManager::Preset PresetManager::findMatchingPreset (const Preset& preset) const
{
    const juce::ScopedReadLock read (categoryLock);
    const auto home = categories.find (preset.category);
    if (home != categories.end())
    {
        const auto found = home->second.presets.find (preset.name);
        if (found != home->second.presets.end())
            return found->second;
    }
    for (const auto& entry : categories)
    {
        const auto found = entry.second.presets.find (preset.name);
        if (found != entry.second.presets.end())
            return found->second;
    }
    return {};
}

juce::Array<PresetManager::Preset> PresetManager::getPresetsInCategory (juce::Identifier category) const
{
    const juce::ScopedReadLock read (categoryLock);
    juce::Array<Preset> result;
    if (category == AllCat)
        return everyPresetByName (categories);

    const auto found = categories.find (category);
    if (found != categories.end())
    {
        result.ensureStorageAllocated ((int) found->second.presets.size());
        for (const auto& preset : found->second.presets)
            result.add (preset.second);
    }
    return result;
}

void PresetManager::rescanAndUpdate()
{
    // Nothing the walk lists can differ while no folder it walked has changed.
    if (! stamps.changedSinceWalk())
        return;

    std::unordered_set<juce::String> listed;
    const bool added = search (&listed);

    // The presets whose file has gone, and the categories they leave empty ("User" stays), are
    // collected under the read lock and then removed under one write lock.
    std::vector<std::pair<juce::Identifier, juce::Identifier>> gone; // category, preset name
    std::vector<juce::Identifier> emptied;
    {
        const juce::ScopedReadLock read (categoryLock);
        for (const auto& entry : categories)
        {
            auto left = entry.second.presets.size();
            for (const auto& preset : entry.second.presets)
            {
                // The walk has just seen what it listed; only the others need a look.
                if (listed.count (preset.second.file.getFullPathName()) == 0 && ! PresetFiles::existsAsFile (preset.second.file))
                {
                    gone.emplace_back (entry.first, preset.first);
                    --left;
                }
            }
            if (left == 0 && entry.first != UserCat)
                emptied.push_back (entry.first);
        }
    }
    const bool removed = ! gone.empty() || ! emptied.empty();
    if (removed)
    {
        const juce::ScopedWriteLock write (categoryLock);
        for (const auto& [category, name] : gone)
        {
            const auto found = categories.find (category);
            if (found != categories.end())
                found->second.presets.erase (name);
        }
        for (const auto& category : emptied)
            categories.erase (category);
    }

    if (added || removed)
        post ([this] { tellPresetListChanged(); });

    if (removed)
        post ([this] {
            const auto match = findMatchingPreset (currentPreset);
            if (match.category != currentPreset.category)
                setCurrentPreset (match.file, match.category.toString());
        });
}

//==============================================================================
void PresetManager::writeRecord (juce::ValueTree& state, const juce::File& file, const juce::String& category)
{
    auto record = state.getChildWithName (CurrentPresetTreeId);
    if (! record.isValid())
    {
        record = juce::ValueTree (CurrentPresetTreeId);
        state.appendChild (record, nullptr);
    }
    juce::ValueTree wanted (CurrentPresetTreeId);
    wanted.setProperty (CurrentPresetFileId, file.getFullPathName(), nullptr);
    wanted.setProperty (CurrentPresetCatId, category, nullptr);
    record.copyPropertiesFrom (wanted, nullptr);
}

bool PresetManager::writeRecordQuietly (const juce::File& file, const juce::String& category)
{
    // Only what a state can carry back is recorded: every state saved must read back.
    if (parameterManager.apvts == nullptr || ! PresetFiles::isIntactPath (file) || ! isIntactText (category))
        return false;

    const juce::ScopedLock lock (parameterManager.getStateLock());
    auto& state = parameterManager.apvts->state;
    if (! state.isValid())
        return false;
    const juce::ScopedValueSetter<bool> quiet (quietRecord, true);
    writeRecord (state, file, category);
    auto record = state.getChildWithName (CurrentPresetTreeId);
    record.sendPropertyChangeMessage (CurrentPresetFileId);
    record.sendPropertyChangeMessage (CurrentPresetCatId);
    return true;
}

void PresetManager::setCurrentPreset (const juce::File& file, const juce::String& category)
{
    if (writeRecordQuietly (file, category))
        decideRecordedPreset (file, category);
}

// What the record's notifications would decide, once: the folders rescanned, then the record
// matched against what the rescan left (a record names the file just loaded or saved, which may
// be new to the map), then the listeners told.
void PresetManager::decideRecordedPreset (const juce::File& file, const juce::String& category)
{
    if (file.getFullPathName().isEmpty() || category.isEmpty())
        return;
    const Preset recorded (file, toIdentifier (category));
    rescanAndUpdate();
    currentPreset = takePresetAsIs ? recorded : findMatchingPreset (recorded);
    tellPresetChanged();
}

void PresetManager::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier&)
{
    if (! tree.isValid() || ! tree.hasType (CurrentPresetTreeId))
        return;
    if (! tree.hasProperty (CurrentPresetCatId) || ! tree.hasProperty (CurrentPresetFileId))
        return;
    const auto category = tree[CurrentPresetCatId].toString();
    const auto file = tree[CurrentPresetFileId].toString();
    if (category.isEmpty() || file.isEmpty())
        return;

    // A host thread restoring a state: only the record's text crosses over.
    if (! onMessageThread())
    {
        post ([this, file, category] { decideCurrentPreset (file, category, false); });
        return;
    }

    if (quietRecord)
        return;
    decideCurrentPreset (file, category, takePresetAsIs);
}

void PresetManager::valueTreeRedirected (juce::ValueTree& tree)
{
    // The preset loader records the loaded file itself.
    if (loaderThread.load() == juce::Thread::getCurrentThreadId())
        return;
    auto record = tree.getChildWithName (CurrentPresetTreeId);
    if (record.isValid())
        valueTreePropertyChanged (record, CurrentPresetFileId);
}

void PresetManager::decideCurrentPreset (const juce::String& fileText, const juce::String& categoryText, bool asIs)
{
    const Preset recorded (PresetFiles::fileFromText (fileText), toIdentifier (categoryText));
    // Matched against the presets as they were before this rescan.
    currentPreset = asIs ? recorded : findMatchingPreset (recorded);
    rescanAndUpdate();
    tellPresetChanged();
}

//==============================================================================
void PresetManager::incrementPreset (bool forward)
{
    // Every preset in stepping order (categories in map order, names in order), and where the step
    // starts from.
    std::vector<Preset> order;
    size_t target = 0;
    {
        const juce::ScopedReadLock read (categoryLock);
        bool found = false;
        for (const auto& entry : categories)
        {
            const bool home = entry.second.name == currentPreset.category;
            if (home && ! entry.second.presets.empty())
            {
                const auto here = entry.second.presets.find (currentPreset.name);
                const auto first = order.size();
                const auto at = here == entry.second.presets.end() ? 0 : (size_t) std::distance (entry.second.presets.begin(), here);
                // A name the category lacks starts at its first preset, whatever the direction.
                target = here == entry.second.presets.end() ? first : first + at;
                found = here != entry.second.presets.end();
            }
            for (const auto& preset : entry.second.presets)
                order.push_back (preset.second);
        }
        if (order.empty())
            return;
        if (found)
            target = forward ? (target + 1) % order.size() : (target + order.size() - 1) % order.size();
        // Not a known category, or one left empty: the very first preset (target stays 0 unless the
        // home category was found and filled).
    }

    // A refused file is passed over, in the step's direction, until one loads or every preset has
    // been tried once. A vanished one opens the load dialog (loadPreset) and ends the step.
    for (size_t tried = 0; tried < order.size(); ++tried)
    {
        const auto& preset = order[target];
        if (! preset.file.exists())
        {
            loadPreset (preset);
            return;
        }
        if (loadPreset (preset))
            return;
        target = forward ? (target + 1) % order.size() : (target + order.size() - 1) % order.size();
    }
}

//==============================================================================
bool PresetManager::loadPreset (const Preset& preset)
{
    // A path the framework does not hold intact names no file it could reach.
    if (! PresetFiles::isIntactPath (preset.file) || ! isIntactText (preset.category.toString()))
        return false;
    if (preset.file.getFullPathName().isEmpty() || ! preset.file.exists())
    {
        if (dialogs.openLoadDialog)
            dialogs.openLoadDialog();
        return false;
    }

    juce::MemoryBlock bytes;
    if (! PresetFiles::readWholeFile (preset.file, bytes, StateReader::maxStateBytes, beforeRead))
        return false;
    const auto tree = StateReader::readState (bytes.getData(), bytes.getSize());
    if (! tree.has_value())
        return false;

    bool applied = false;
    {
        const juce::ScopedValueSetter<bool> loading (isLoading, true);
        auto* const previousLoader = loaderThread.exchange (juce::Thread::getCurrentThreadId());
        const juce::ScopeGuard restoreLoader { [this, previousLoader] { loaderThread.store (previousLoader); } };
        applied = parameterManager.applyPresetState (*tree);
        if (applied)
            parameterManager.restoreValuesNotInPresets();
    }
    if (! applied)
        return false;

    setCurrentPreset (preset.file, preset.category.toString());
    return true;
}

juce::File PresetManager::withPresetExtension (const juce::File& file) const
{
    const auto name = file.getFileName();
    return PresetFiles::hasExtension (name, extension) ? file : file.getSiblingFile (name + extension);
}

void PresetManager::setOutputStreamFactory (OutputStreamFactory factory) { streamFactory = std::move (factory); }

void PresetManager::setBeforeReadHook (std::function<void (const juce::File&)> hook) { beforeRead = std::move (hook); }

bool PresetManager::savePreset (const juce::File& file)
{
    if (file.getFullPathName().isEmpty())
    {
        if (dialogs.openSaveDialog)
            dialogs.openSaveDialog();
        return false;
    }
    if (parameterManager.apvts == nullptr || ! PresetFiles::isIntactPath (file))
        return false;

    const auto target = withPresetExtension (file);
    if (target.isDirectory())
        return false;
    const auto category = getCatFromLocation (target).toString();

    // The file must name itself, so the record goes into the state before the bytes are taken, in
    // one hold of the state lock (a host saving meanwhile sees both or neither); nobody hears of it
    // until the file is safely in place.
    juce::MemoryBlock bytes;
    juce::ValueTree recordedIn, previous;
    {
        const juce::ScopedLock lock (parameterManager.getStateLock());
        recordedIn = parameterManager.apvts->state;
        const auto existing = recordedIn.getChildWithName (CurrentPresetTreeId);
        if (existing.isValid())
            previous = existing.createCopy();
        const juce::ScopedValueSetter<bool> quiet (quietRecord, true);
        writeRecord (recordedIn, target, category);
        parameterManager.getState (bytes);
    }

    if (! PresetFiles::writeSafely (target, bytes, extension, streamFactory))
    {
        // Put back, unless a host has replaced the whole state meanwhile.
        const juce::ScopedLock lock (parameterManager.getStateLock());
        if (parameterManager.apvts->state == recordedIn)
        {
            const juce::ScopedValueSetter<bool> quiet (quietRecord, true);
            auto record = recordedIn.getChildWithName (CurrentPresetTreeId);
            if (previous.isValid())
                record.copyPropertiesFrom (previous, nullptr);
            else
                recordedIn.removeChild (record, nullptr);
        }
        return false;
    }

    const juce::ScopedValueSetter<bool> asIs (takePresetAsIs, true);
    setCurrentPreset (target, category);
    return true;
}

//==============================================================================
void PresetManager::saveDialogChose (const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty() || ! PresetFiles::isIntactPath (chosen))
        return;
    const auto target = withPresetExtension (chosen);
    auto save = [this, target] { post ([this, target] { savePreset (target); }); };

    // The dialog warned only about the name as typed.
    if (target != chosen && target.existsAsFile() && dialogs.confirmReplace)
    {
        dialogs.confirmReplace (target, whileAlive ([save] (bool replace) {
                                    if (replace)
                                        save();
                                }));
        return;
    }
    save();
}

void PresetManager::loadDialogChose (const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty() || ! PresetFiles::isIntactPath (chosen))
        return;
    post ([this, chosen] { loadPreset (Preset (chosen, getCatFromLocation (chosen))); });
}
