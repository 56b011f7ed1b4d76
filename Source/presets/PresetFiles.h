#pragma once

// PresetFiles: what the preset store asks of the file system. Paths between the framework's files
// and the file system's own, the one bounded read a load makes, the walk over the preset folders,
// the time stamps that tell whether another walk could find anything new, and the safe write of a
// save with its temporary files. It knows nothing of categories, the current preset or the state:
// that is the PresetManager's.
//
// Threads: whichever thread calls (the manager calls from the message thread, and from the thread
// that builds the processor). It keeps no state between calls and takes no lock; a walk's stamps
// belong to the caller.
//
// Files and names are outside input. The walk lists the file system's own entries
// (std::filesystem) and skips every name the framework's strings would not keep intact
// (isIntactText): such a name is never handed to the framework, so whatever is listed has its true
// name. It follows links and ends a cycle only where a folder is already on the current descent
// path, so a folder reached through a link is listed under each path; it goes no deeper than
// maxScanDepth. It takes the first folder it is given (the user's) first, then the root's own
// entries, then every other top folder, each listing at most maxScanEntries entries and all of them
// together at most maxScanTotalEntries: junk in another folder, however linked, takes nothing from
// the user's own presets, and the walk is bounded whatever links a tree holds. It removes the stale
// temporary files of killed saves (see below) that it meets.
// A read takes at most the limit it is given into memory (no mapping: another process may truncate
// the file meanwhile), from the descriptor it opened without blocking and found to be a regular
// file (a FIFO swapped in at any moment neither blocks nor is read).
// A safe write puts the bytes into a hidden temporary file with a short name (".tovrin-" and eight
// hex digits, ".tmp") beside the target, reads it back, gives it the permissions of the file it
// replaces, and only then renames it over the target, so a failed write leaves the old file
// untouched and any name the file system takes can be written. A target that is a link to a preset
// is written through: the preset it names is replaced, from a temporary file in that preset's
// folder, and the link stays (a link to anything else is replaced like a file). Such temporary
// files older than a minute (left by a save that was killed) are removed from a folder when it is
// walked or written into.

#include <juce_core/juce_core.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <vector>

namespace PresetFiles
{
// Folders deeper than this below the root are not entered.
constexpr int maxScanDepth = 32;
// A walk lists at most this many entries (folders and files, each time it meets them) for each top
// folder: the first folder, the root's own entries, every other top folder...
constexpr int maxScanEntries = 100000;
// ...and at most this many in all.
constexpr int maxScanTotalEntries = 2 * maxScanEntries;

// Opens the stream a safe write writes its temporary file through; null when it cannot be opened.
using OutputStreamFactory = std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)>;

// A recorded path as a file: a relative one is kept as text rather than resolved against whatever
// the working folder happens to be (it only names a preset to match).
juce::File fileFromText (const juce::String& text);
// Whether the framework holds the file's whole path intact.
bool isIntactPath (const juce::File& file);
// Whether the name ends in the extension, with the file system's own regard to case.
bool hasExtension (const juce::String& fileName, const juce::String& extension);
// There and not a folder (links followed), as the framework's existsAsFile, in one look-up.
bool existsAsFile (const juce::File& file);

// Reads a whole regular file into `out`, refusing more than `limit` bytes and anything but a
// regular file; false when nothing usable was read. `beforeOpen`, when given, is called with the
// file after every look at its path, just before it is opened.
bool readWholeFile (const juce::File& file, juce::MemoryBlock& out, size_t limit, const std::function<void (const juce::File&)>& beforeOpen = {});

// What a walk saw of the folders, to tell whether another walk can find anything new. A default
// one has seen nothing, so it always tells a change.
struct FolderStamps
{
    struct Folder
    {
        std::filesystem::path path;
        std::filesystem::file_time_type modified;
        bool existed = false;
    };

    // True when a folder walked has changed since (or changed too shortly before that walk for its
    // time stamp to tell), or a preset that is a link no longer names a file.
    bool changedSinceWalk() const;

    std::vector<Folder> folders;
    std::vector<std::filesystem::path> linkedFiles;
    bool settled = false;
};

// Walks the folder tree under `root` as above, `firstFolder` (a name under the root) first, and
// calls `visit` with every file whose name ends in `extension`, in the order the file system lists
// them. The result is what the walk saw.
FolderStamps walk (const juce::File& root, const juce::String& extension, const juce::String& firstFolder,
                   const std::function<void (const juce::File&)>& visit);

// Puts `bytes` into `target` safely, as above; true only when every byte is on disk under the
// target's name. `extension` tells which files a link may be written through to; `openStream`
// replaces the file streams when given.
bool writeSafely (const juce::File& target, const juce::MemoryBlock& bytes, const juce::String& extension, const OutputStreamFactory& openStream);
} // namespace PresetFiles
