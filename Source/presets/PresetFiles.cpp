#include "PresetFiles.h"

#include "../processor/IntactText.h"

#if ! JUCE_WINDOWS
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <map>
#include <optional>
#include <set>
#include <string_view>
#include <system_error>
#include <utility>

namespace fs = std::filesystem;

namespace
{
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

// A path of the file system as the framework's file, or nothing when the framework would not keep
// it intact.
std::optional<juce::File> fileOf (const fs::path& path)
{
    const auto text = nameOf (path);
    if (! text.has_value() || ! juce::File::isAbsolutePath (*text))
        return std::nullopt;
    return juce::File (*text);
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

bool isSameFolderName (const juce::String& name, const juce::String& other)
{
    return juce::File::areFileNamesCaseSensitive() ? name == other : name.equalsIgnoreCase (other);
}

// Depth-first over the folder tree in the order the file system lists it, following links. A link
// back to a folder on the way down ends there; any other folder is entered on each path that
// reaches it. Each folder's real path is worked out from its parent's, so only a link costs a
// look-up, and each link only once. The root's first folder is walked first, then the root's own
// entries, then every other top folder, each with an entry budget of its own, so that junk in one
// folder, however linked, takes nothing from another's share; a budget for the whole walk bounds
// trees whose links multiply paths.
struct Walk
{
    const juce::String& extension;
    const std::function<void (const juce::File&)>& visit;
    std::vector<fs::path> descent;
    std::set<fs::path> folders;                          // real paths of the folders listed
    std::set<fs::path> linkedFiles;                      // presets that are links, as found in their real folder
    std::map<fs::path, std::optional<fs::path>> targets; // of the links met, by their place in their real folder
    int entriesLeft = 0;                                 // of the top folder being walked
    int totalLeft = PresetFiles::maxScanTotalEntries;

    void root (const juce::File& dir, const fs::path& real, const juce::String& firstFolder)
    {
        folders.insert (real);
        descent.push_back (real);

        const auto first = dir.getChildFile (firstFolder);
        std::error_code ec;
        const auto firstReal = fs::canonical (toPath (first), ec);
        if (! ec && fs::is_directory (firstReal, ec))
        {
            entriesLeft = PresetFiles::maxScanEntries;
            folder (first, firstReal, 1);
        }

        std::vector<std::pair<juce::File, fs::path>> others;
        entriesLeft = PresetFiles::maxScanEntries;
        list (dir, real, [&others, &firstFolder] (const juce::File& sub, const fs::path& subReal) {
            if (! isSameFolderName (sub.getFileName(), firstFolder))
                others.emplace_back (sub, subReal);
        });
        for (const auto& [sub, subReal] : others)
        {
            entriesLeft = PresetFiles::maxScanEntries;
            folder (sub, subReal, 1);
        }
        descent.pop_back();
    }

    void folder (const juce::File& dir, const fs::path& real, int depth)
    {
        if (depth > PresetFiles::maxScanDepth || std::find (descent.begin(), descent.end(), real) != descent.end())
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
            else if (PresetFiles::hasExtension (*name, extension) && it->exists (typeEc))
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

std::unique_ptr<juce::OutputStream> openFileStream (const juce::File& file)
{
    auto stream = std::make_unique<juce::FileOutputStream> (file, 16384);
    if (stream->failedToOpen())
        return nullptr;
    return stream;
}
} // namespace

namespace PresetFiles
{
juce::File fileFromText (const juce::String& text)
{
    return juce::File::isAbsolutePath (text) ? juce::File (text) : juce::File::createFileWithoutCheckingPath (text);
}

bool isIntactPath (const juce::File& file) { return isIntactText (file.getFullPathName()); }

bool hasExtension (const juce::String& fileName, const juce::String& extension)
{
    return juce::File::areFileNamesCaseSensitive() ? fileName.endsWith (extension) : fileName.endsWithIgnoreCase (extension);
}

bool existsAsFile (const juce::File& file)
{
    std::error_code ec;
    const auto status = fs::status (toPath (file), ec);
    return ! ec && fs::exists (status) && ! fs::is_directory (status);
}

// What is read is what was opened: a FIFO or device put in the file's place, even after every look
// at its path, must neither block the caller (an open of a FIFO nobody writes waits for good) nor
// be read.
#if JUCE_WINDOWS
bool readWholeFile (const juce::File& file, juce::MemoryBlock& out, size_t limit, const std::function<void (const juce::File&)>& beforeOpen)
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
bool readWholeFile (const juce::File& file, juce::MemoryBlock& out, size_t limit, const std::function<void (const juce::File&)>& beforeOpen)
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

bool FolderStamps::changedSinceWalk() const
{
    if (! settled)
        return true;
    for (const auto& f : folders)
    {
        std::error_code ec;
        const auto modified = fs::last_write_time (f.path, ec);
        if (ec ? f.existed : (! f.existed || modified != f.modified))
            return true;
    }
    for (const auto& link : linkedFiles)
    {
        std::error_code ec;
        const auto status = fs::status (link, ec);
        if (ec || ! fs::exists (status) || fs::is_directory (status))
            return true;
    }
    return false;
}

FolderStamps walk (const juce::File& root, const juce::String& extension, const juce::String& firstFolder,
                   const std::function<void (const juce::File&)>& visit)
{
    const auto started = fs::file_time_type::clock::now();
    Walk w { extension, visit, {}, {}, {}, {} };
    std::error_code rootEc;
    const auto real = fs::canonical (toPath (root), rootEc);
    if (! rootEc)
        w.root (root, real, firstFolder);

    // Each folder's time stamp after the walk. One changed during the walk, or shortly before it,
    // has a stamp too recent to vouch for what the walk listed: the next record walks again.
    // The root is stamped by its own path, so that one created later counts as a change. A link
    // moved to another target changes the folder holding the link.
    FolderStamps stamps;
    stamps.settled = true;
    w.folders.insert (toPath (root));
    for (const auto& path : w.folders)
    {
        std::error_code ec;
        FolderStamps::Folder f { path, {}, false };
        f.modified = fs::last_write_time (f.path, ec);
        f.existed = ! ec;
        if (f.existed && f.modified + stampResolution > started)
            stamps.settled = false;
        stamps.folders.push_back (std::move (f));
    }
    stamps.linkedFiles.assign (w.linkedFiles.begin(), w.linkedFiles.end());
    return stamps;
}

bool writeSafely (const juce::File& given, const juce::MemoryBlock& bytes, const juce::String& extension, const OutputStreamFactory& openStream)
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
        auto out = openStream ? openStream (temp) : openFileStream (temp);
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
} // namespace PresetFiles
