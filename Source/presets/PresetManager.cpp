#include "PresetManager.h"

#include "../processor/IntactText.h"
#include "../processor/ParameterManager.h"
#include "../processor/StateReader.h"

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>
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

// A recorded path only names a preset to match; a relative one is kept as text rather than
// resolved against whatever the working folder happens to be.
juce::File fileFromText (const juce::String& text)
{
    return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File::createFileWithoutCheckingPath (text);
}

namespace fs = std::filesystem;

// The file system's own form of a path the framework holds intact.
fs::path toPath (const juce::File& file)
{
#if JUCE_WINDOWS
    return fs::path (file.getFullPathName().toWideCharPointer());
#else
    return fs::path (file.getFullPathName().toStdString());
#endif
}

// A folder entry's name (or a whole path) as the framework's text, or nothing when the framework
// would not keep it intact (and must not be handed it at all).
std::optional<juce::String> nameOf (const fs::path& name)
{
#if JUCE_WINDOWS
    const juce::String text (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (name.native().c_str())));
    if (! isIntactText (text))
        return std::nullopt;
    return text;
#else
    const auto& bytes = name.native();
    if (! isIntactText (bytes.data(), bytes.size()))
        return std::nullopt;
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
#endif
}

bool isIntactPath (const juce::File& file) { return isIntactText (file.getFullPathName()); }

// A path of the file system as the framework's file, or nothing when the framework would not keep
// it intact.
std::optional<juce::File> fileOf (const fs::path& path)
{
    const auto text = nameOf (path);
    if (! text.has_value() || ! juce::File::isAbsolutePath (*text))
        return std::nullopt;
    return juce::File (*text);
}

// There and not a folder (links followed), as the framework's existsAsFile, in one look-up.
bool existsAsFile (const juce::File& file)
{
    std::error_code ec;
    const auto status = fs::status (toPath (file), ec);
    return ! ec && fs::exists (status) && ! fs::is_directory (status);
}

bool onMessageThread()
{
    auto* mm = juce::MessageManager::getInstanceWithoutCreating();
    return mm == nullptr || mm->isThisTheMessageThread();
}

// Reads a whole regular file into memory, refusing more than `limit` bytes and anything but a
// regular file. What is read is what was opened: a FIFO or device put in the file's place, even
// after every look at its path, must neither block the caller (an open of a FIFO nobody writes
// waits for good) nor be read.
#if JUCE_WINDOWS
bool readWholeFile (const juce::File& file, juce::MemoryBlock& out, size_t limit, const std::function<void (const juce::File&)>& beforeOpen = {})
{
    // Named pipes live outside the folders here; a path names a file or a folder.
    std::error_code ec;
    if (! std::filesystem::is_regular_file (toPath (file), ec) || ec || file.getSize() > (juce::int64) limit)
        return false;
    if (beforeOpen)
        beforeOpen (file);
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return false;
    out.reset();
    char chunk[16384];
    for (;;)
    {
        const int n = in.read (chunk, (int) sizeof (chunk));
        if (n <= 0)
            return ! in.getStatus().failed();
        // The file may have grown since its size was asked.
        if (out.getSize() + (size_t) n > limit)
            return false;
        out.append (chunk, (size_t) n);
    }
}
#else
bool readWholeFile (const juce::File& file, juce::MemoryBlock& out, size_t limit, const std::function<void (const juce::File&)>& beforeOpen = {})
{
    if (beforeOpen)
        beforeOpen (file);
    // Not blocking, and no terminal taken over; then the descriptor itself is asked what it is.
    const int fd = ::open (toPath (file).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const juce::ScopeGuard closeFile { [fd] { ::close (fd); } };
    struct stat info;
    if (::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_size < 0 || (uint64_t) info.st_size > limit)
        return false;

    out.reset();
    char chunk[16384];
    for (;;)
    {
        const auto n = ::read (fd, chunk, sizeof (chunk));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return n == 0;
        // The file may have grown since its size was asked.
        if (out.getSize() + (size_t) n > limit)
            return false;
        out.append (chunk, (size_t) n);
    }
}
#endif

bool hasExtension (const juce::String& fileName, const juce::String& extension)
{
    return juce::File::areFileNamesCaseSensitive() ? fileName.endsWith (extension) : fileName.endsWithIgnoreCase (extension);
}

// A save's temporary file: hidden, not ending in the extension (no scan or dialog lists it), and
// short whatever the target's name. One left behind by a save that was killed is removed once it
// is older than a save could take.
constexpr std::string_view temporaryPrefix = ".tovrin-", temporarySuffix = ".tmp";
constexpr size_t temporaryDigits = 8;
constexpr auto temporaryLifetime = std::chrono::minutes (1);

juce::String temporaryName()
{
    const auto text = [] (std::string_view v) { return juce::String (v.data(), v.size()); };
    return text (temporaryPrefix) + juce::String::toHexString (juce::Random::getSystemRandom().nextInt()).paddedLeft ('0', (int) temporaryDigits)
           + text (temporarySuffix);
}

// The name as temporaryName makes them (lower-case digits), in the file system's own characters.
bool isTemporaryName (const fs::path& fileName)
{
    using Char = fs::path::value_type;
    const auto& name = fileName.native();
    if (name.size() != temporaryPrefix.size() + temporaryDigits + temporarySuffix.size())
        return false;
    for (size_t i = 0; i < name.size(); ++i)
    {
        const Char c = name[i];
        if (i < temporaryPrefix.size())
        {
            if (c != (Char) temporaryPrefix[i])
                return false;
        }
        else if (i < temporaryPrefix.size() + temporaryDigits)
        {
            if (! ((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
                return false;
        }
        else if (c != (Char) temporarySuffix[i - temporaryPrefix.size() - temporaryDigits])
        {
            return false;
        }
    }
    return true;
}

// Removes the entry when it is a stale temporary file of ours (a regular file, not a link); true
// when it was one, removed or not.
bool removedStaleTemporary (const fs::directory_entry& entry)
{
    if (! isTemporaryName (entry.path().filename()))
        return false;
    std::error_code ec;
    if (! entry.is_regular_file (ec) || entry.is_symlink (ec))
        return true;
    const auto modified = fs::last_write_time (entry.path(), ec);
    if (! ec && fs::file_time_type::clock::now() - modified > temporaryLifetime)
        fs::remove (entry.path(), ec);
    return true;
}

void removeStaleTemporaries (const fs::path& folder)
{
    std::error_code ec;
    for (fs::directory_iterator it (folder, fs::directory_options::skip_permission_denied, ec), end; ! ec && it != end; it.increment (ec))
        removedStaleTemporary (*it);
}

bool isUserFolderName (const juce::String& name)
{
    const auto& user = PresetManager::UserCat.toString();
    return juce::File::areFileNamesCaseSensitive() ? name == user : name.equalsIgnoreCase (user);
}

// Depth-first over the folder tree in the order the file system lists it, following links. A link
// back to a folder on the way down ends there; any other folder is entered on each path that
// reaches it. Each folder's real path is worked out from its parent's, so only a link costs a
// look-up, and each link only once. The root's "User" folder is walked first, then the root's own
// entries, then every other top folder, each with an entry budget of its own, so that junk in one
// folder, however linked, takes nothing from another's share; a budget for the whole walk bounds
// trees whose links multiply paths.
template <typename Visitor>
struct Walk
{
    const juce::String& extension;
    Visitor& visit;
    std::vector<fs::path> descent;
    std::set<fs::path> folders;                          // real paths of the folders listed
    std::set<fs::path> linkedFiles;                      // presets that are links, as found in their real folder
    std::map<fs::path, std::optional<fs::path>> targets; // of the links met, by their place in their real folder
    int entriesLeft = 0;                                 // of the category being walked
    int totalLeft = PresetManager::maxScanTotalEntries;

    void root (const juce::File& dir, const fs::path& real)
    {
        folders.insert (real);
        descent.push_back (real);

        const auto user = dir.getChildFile (PresetManager::UserCat.toString());
        std::error_code ec;
        const auto userReal = fs::canonical (toPath (user), ec);
        if (! ec && fs::is_directory (userReal, ec))
        {
            entriesLeft = PresetManager::maxScanEntries;
            folder (user, userReal, 1);
        }

        std::vector<std::pair<juce::File, fs::path>> others;
        entriesLeft = PresetManager::maxScanEntries;
        list (dir, real, [&others] (const juce::File& sub, const fs::path& subReal) {
            if (! isUserFolderName (sub.getFileName()))
                others.emplace_back (sub, subReal);
        });
        for (const auto& [sub, subReal] : others)
        {
            entriesLeft = PresetManager::maxScanEntries;
            folder (sub, subReal, 1);
        }
        descent.pop_back();
    }

    void folder (const juce::File& dir, const fs::path& real, int depth)
    {
        if (depth > PresetManager::maxScanDepth || std::find (descent.begin(), descent.end(), real) != descent.end())
            return;
        folders.insert (real);
        descent.push_back (real);
        list (dir, real, [this, depth] (const juce::File& sub, const fs::path& subReal) { folder (sub, subReal, depth + 1); });
        descent.pop_back();
    }

    // A link's real target, looked up once however many paths reach the link; null when it has
    // none.
    const fs::path* resolve (const fs::path& link)
    {
        auto found = targets.find (link);
        if (found == targets.end())
        {
            std::error_code ec;
            auto target = fs::canonical (link, ec);
            found = targets.emplace (link, ec ? std::optional<fs::path>() : std::optional<fs::path> (std::move (target))).first;
        }
        return found->second.has_value() ? &*found->second : nullptr;
    }

    // One folder's entries: presets are visited, stale temporary files of ours removed, and every
    // sub folder (a link's target resolved) handed to `enter`.
    template <typename Enter>
    void list (const juce::File& dir, const fs::path& real, Enter&& enter)
    {
        const auto prefix = dir.getFullPathName() + juce::File::getSeparatorString();
        std::error_code ec;
        for (fs::directory_iterator it (real, fs::directory_options::skip_permission_denied, ec), end; ! ec && it != end; it.increment (ec))
        {
            if (entriesLeft <= 0 || totalLeft <= 0)
                break;
            --entriesLeft;
            --totalLeft;
            if (removedStaleTemporary (*it))
                continue;
            const auto name = nameOf (it->path().filename());
            if (! name.has_value())
                continue;
            // Joined, not parsed: a name such as "~x" is a name here, not a home folder.
            const auto file = juce::File::createFileWithoutCheckingPath (prefix + *name);
            std::error_code typeEc;
            const bool isLink = it->is_symlink (typeEc);
            if (it->is_directory (typeEc))
            {
                if (! isLink)
                    enter (file, it->path());
                else if (const auto* target = resolve (it->path()))
                    enter (file, *target);
            }
            else if (hasExtension (*name, extension) && it->exists (typeEc))
            {
                if (isLink)
                    linkedFiles.insert (it->path());
                visit (file);
            }
        }
    }
};

// A folder changed less than this before a walk may change again within the same time stamp
// (some file systems count in two-second steps), so that walk cannot vouch for it.
constexpr auto stampResolution = std::chrono::seconds (2);

// Renames over the target in one step (the framework's move deletes the target first).
bool replaceFile (const juce::File& source, const juce::File& target)
{
    std::error_code ec;
    std::filesystem::rename (toPath (source), toPath (target), ec);
    return ! ec;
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

std::unique_ptr<juce::OutputStream> openFileStream (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);
    if (stream->failedToOpen())
        return nullptr;
    return stream;
}
} // namespace

//==============================================================================
PresetManager::Preset::Preset() : Preset (juce::File(), Invalid) {}

PresetManager::Preset::Preset (const juce::File& presetFile, const juce::Identifier& presetCategory)
    : file (presetFile),
      // The framework cannot take a name out of a path it does not hold intact; such a preset has
      // none, and no load or save takes it.
      name (presetFile.getFullPathName().isEmpty() ? Invalid
            : isIntactPath (presetFile)            ? toIdentifier (presetFile.getFileNameWithoutExtension())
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

    rootDirectory.getChildFile (UserCat.toString()).createDirectory();
    search();

    const auto pattern = "*" + extension;
    const auto firstFree = rootDirectory.getChildFile (UserCat.toString()).getNonexistentChildFile ("New Preset", extension, true);
    saveChooser = std::make_unique<juce::FileChooser> ("Choose output file location...", firstFree, pattern, true, false, nullptr);
    loadChooser = std::make_unique<juce::FileChooser> ("Choose preset...", rootDirectory, pattern, true, false, nullptr);

    dialogs.openSaveDialog = [this] { launchSaveDialog(); };
    dialogs.openLoadDialog = [this] { launchLoadDialog(); };
    dialogs.confirmReplace = [] (const juce::File& existing, std::function<void (bool)> answer) {
        juce::AlertWindow::showOkCancelBox (juce::MessageBoxIconType::WarningIcon, "Replace preset?",
                                            "\"" + existing.getFileName() + "\" already exists. Do you want to replace it?", "Replace", "Cancel",
                                            nullptr, juce::ModalCallbackFunction::create ([answer] (int result) { answer (result != 0); }));
    };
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

void PresetManager::post (std::function<void()> step)
{
    juce::MessageManager::callAsync ([g = guard, s = std::move (step)] {
        const std::lock_guard<std::recursive_mutex> hold (g->lock);
        if (g->alive)
            s();
    });
}

//==============================================================================
void PresetManager::addListener (PresetManagerListener* listener)
{
    if (listener == nullptr)
        return;
    listeners.addIfNotAlreadyThere (listener);
    listener->presetChanged (currentPreset);
}

void PresetManager::removeListener (PresetManagerListener* listener) { listeners.removeFirstMatchingValue (listener); }

// Last registered first; a listener may remove itself (or others) while being told.
void PresetManager::tellPresetChanged()
{
    for (int i = listeners.size(); --i >= 0;)
    {
        i = juce::jmin (i, listeners.size() - 1);
        if (i < 0)
            break;
        listeners.getUnchecked (i)->presetChanged (currentPreset);
    }
}

void PresetManager::tellPresetListChanged()
{
    for (int i = listeners.size(); --i >= 0;)
    {
        i = juce::jmin (i, listeners.size() - 1);
        if (i < 0)
            break;
        listeners.getUnchecked (i)->presetListChanged();
    }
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

bool PresetManager::search()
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

    auto insert = [this, &added] (const juce::File& file) {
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

    const auto started = fs::file_time_type::clock::now();
    Walk<decltype (insert)> walk { extension, insert, {}, {}, {}, {} };
    std::error_code rootEc;
    const auto root = fs::canonical (toPath (rootDirectory), rootEc);
    if (! rootEc)
        walk.root (rootDirectory, root);

    // Each folder's time stamp after the walk. One changed during the walk, or shortly before it,
    // has a stamp too recent to vouch for what the walk listed: the next record walks again.
    // The root is stamped by its own path, so that one created later counts as a change. A link
    // moved to another target changes the folder holding the link.
    stamps = {};
    stamps.settled = true;
    walk.folders.insert (toPath (rootDirectory));
    for (const auto& path : walk.folders)
    {
        std::error_code ec;
        FolderStamps::Folder f { path, {}, false };
        f.modified = fs::last_write_time (f.path, ec);
        f.existed = ! ec;
        if (f.existed && f.modified + stampResolution > started)
            stamps.settled = false;
        stamps.folders.push_back (std::move (f));
    }
    stamps.linkedFiles.assign (walk.linkedFiles.begin(), walk.linkedFiles.end());
    return added;
}

bool PresetManager::foldersChangedSinceWalk() const
{
    if (! stamps.settled)
        return true;
    for (const auto& f : stamps.folders)
    {
        std::error_code ec;
        const auto modified = fs::last_write_time (f.path, ec);
        if (ec ? f.existed : (! f.existed || modified != f.modified))
            return true;
    }
    for (const auto& link : stamps.linkedFiles)
    {
        std::error_code ec;
        const auto status = fs::status (link, ec);
        if (ec || ! fs::exists (status) || fs::is_directory (status))
            return true;
    }
    return false;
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
    if (! foldersChangedSinceWalk())
        return;

    const bool added = search();
    bool removed = false;
    {
        const juce::ScopedReadLock read (categoryLock);
        std::vector<juce::Identifier> emptied;
        for (auto& entry : categories)
        {
            auto& presets = entry.second.presets;
            std::vector<juce::Identifier> gone;
            for (const auto& preset : presets)
                if (! existsAsFile (preset.second.file))
                    gone.push_back (preset.first);
            for (const auto& name : gone)
            {
                const juce::ScopedWriteLock write (categoryLock);
                presets.erase (name);
                removed = true;
            }
            if (presets.empty() && entry.first != UserCat)
                emptied.push_back (entry.first);
        }
        for (const auto& name : emptied)
        {
            const juce::ScopedWriteLock write (categoryLock);
            categories.erase (name);
            removed = true;
        }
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
    if (parameterManager.apvts == nullptr || ! isIntactPath (file) || ! isIntactText (category))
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
    const Preset recorded (fileFromText (fileText), toIdentifier (categoryText));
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
    if (! isIntactPath (preset.file) || ! isIntactText (preset.category.toString()))
        return false;
    if (preset.file.getFullPathName().isEmpty() || ! preset.file.exists())
    {
        if (dialogs.openLoadDialog)
            dialogs.openLoadDialog();
        return false;
    }

    juce::MemoryBlock bytes;
    if (! readWholeFile (preset.file, bytes, StateReader::maxStateBytes, beforeRead))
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
    return hasExtension (name, extension) ? file : file.getSiblingFile (name + extension);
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
    if (parameterManager.apvts == nullptr || ! isIntactPath (file))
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

    if (! writeFileSafely (target, bytes))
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

bool PresetManager::writeFileSafely (const juce::File& given, const juce::MemoryBlock& bytes)
{
    // A link to a preset is written through: the link stays and the preset it names gets the
    // bytes, through a temporary file in that preset's own folder. A link to nothing, or to a file
    // that is no preset (which a preset's bytes must not overwrite), is replaced like a file.
    auto target = given;
    std::error_code ec;
    if (fs::is_symlink (fs::symlink_status (toPath (given), ec)))
    {
        const auto resolved = fs::canonical (toPath (given), ec);
        if (! ec && fs::is_regular_file (resolved, ec))
        {
            const auto file = fileOf (resolved);
            if (! file.has_value())
                return false;
            if (hasExtension (file->getFileName(), extension))
                target = *file;
        }
    }

    const auto folder = target.getParentDirectory();
    if (! folder.createDirectory().wasOk())
        return false;

    removeStaleTemporaries (toPath (folder));
    juce::File temp;
    do
        temp = folder.getChildFile (temporaryName());
    while (temp.exists());
    const juce::ScopeGuard removeTemp { [&temp] { temp.deleteFile(); } };

    {
        auto out = streamFactory ? streamFactory (temp) : openFileStream (temp);
        if (out == nullptr || ! out->write (bytes.getData(), bytes.getSize()))
            return false;
        // The stream only buffers: its errors show at the flush (which also syncs to the device).
        out->flush();
        if (auto* fileOut = dynamic_cast<juce::FileOutputStream*> (out.get()))
            if (fileOut->getStatus().failed())
                return false;
    }

    // What counts is what the file system gives back.
    juce::MemoryBlock written;
    if (! readWholeFile (temp, written, bytes.getSize()) || written != bytes)
        return false;

    // The replaced file keeps its permissions (a read-only preset stays read-only).
    const auto replaced = fs::status (toPath (target), ec);
    if (! ec && fs::is_regular_file (replaced))
    {
        fs::permissions (toPath (temp), replaced.permissions(), fs::perm_options::replace, ec);
        if (ec)
            return false;
    }
    return replaceFile (temp, target);
}

//==============================================================================
void PresetManager::saveDialogChose (const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty() || ! isIntactPath (chosen))
        return;
    const auto target = withPresetExtension (chosen);
    auto save = [this, target] { post ([this, target] { savePreset (target); }); };

    // The dialog warned only about the name as typed.
    if (target != chosen && target.existsAsFile() && dialogs.confirmReplace)
    {
        dialogs.confirmReplace (target, [g = guard, save] (bool replace) {
            const std::lock_guard<std::recursive_mutex> hold (g->lock);
            if (g->alive && replace)
                save();
        });
        return;
    }
    save();
}

void PresetManager::loadDialogChose (const juce::File& chosen)
{
    if (chosen.getFullPathName().isEmpty() || ! isIntactPath (chosen))
        return;
    post ([this, chosen] { loadPreset (Preset (chosen, getCatFromLocation (chosen))); });
}

void PresetManager::launchSaveDialog()
{
    if (saveChooser == nullptr)
        return;
    const int flags =
        juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles | juce::FileBrowserComponent::warnAboutOverwriting;
    saveChooser->launchAsync (flags, [this, g = guard] (const juce::FileChooser& chooser) {
        const std::lock_guard<std::recursive_mutex> hold (g->lock);
        if (g->alive)
            saveDialogChose (chooser.getResult());
    });
}

void PresetManager::launchLoadDialog()
{
    if (loadChooser == nullptr)
        return;
    const int flags = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
    loadChooser->launchAsync (flags, [this, g = guard] (const juce::FileChooser& chooser) {
        const std::lock_guard<std::recursive_mutex> hold (g->lock);
        if (g->alive)
            loadDialogChose (chooser.getResult());
    });
}
