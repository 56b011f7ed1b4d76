// Preset files on disk: what a save writes and what a load applies, saves that fail, outside bytes
// that must change nothing, the dialogs' results and the default preset of a new instance.
#include "presets/PresetTestSupport.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

using namespace presettest;

namespace
{
// Passes the first `budget` bytes to the file, then fails like a full device, or, when it lies,
// claims success for what it dropped.
struct FullDevice : public juce::OutputStream
{
    // The file is opened for real at once, so even a stream that fails on its first write has
    // already created the target. Whatever the save makes of the failure, it also has a partial
    // file on disk to clear away.
    FullDevice (const juce::File& f, size_t bytesThatFit, bool claimSuccess) : out (f), budget (bytesThatFit), lies (claimSuccess) {}

    bool write (const void* data, size_t n) override
    {
        // The budget is shared by the whole stream, not counted per call. With a budget of 100, a
        // first write of 60 passes whole and leaves 40; a second write of 60 puts 40 bytes in the
        // file, leaves 0 and returns false, or true when lies is set.
        const auto fits = std::min (n, budget);
        out.write (data, fits);
        budget -= fits;
        return fits == n || lies;
    }
    void flush() override { out.flush(); }
    bool setPosition (juce::int64 p) override { return out.setPosition (p); }
    // The position is that of the real file, so it counts just the bytes that got through. After a
    // write that was cut short, a lying stream still reports a position behind what its return
    // value claimed.
    juce::int64 getPosition() override { return out.getPosition(); }

    juce::FileOutputStream out;
    size_t budget;
    bool lies;
};

// Walks the folder and its subfolders for names ending in .tmp. Errors go to ec instead of being
// thrown and end the walk, so a folder that is missing or cannot be opened gives an empty list,
// the same answer as one with nothing left over.
std::vector<std::string> leftovers (const juce::File& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::recursive_directory_iterator it (folder.getFullPathName().toStdString(), ec), end; ! ec && it != end; it.increment (ec))
        if (it->path().extension() == ".tmp")
            names.push_back (it->path().filename().string());
    return names;
}

// Reads a preset the way the state reader does, without a processor: nullopt means the bytes are
// refused, so a test can tell an unreadable file from one with the wrong content.
std::optional<juce::ValueTree> treeOf (const juce::File& f)
{
    const auto bytes = contentOf (f);
    return StateReader::readState (bytes.getData(), bytes.getSize());
}
} // namespace

TEST (PresetSave, SaveThenLoadGivesBackEveryParameterAndTheFileHoldsTheStateBytes)
{
    TempRoot root;
    auto a = makeProcessor (root.dir);
    // Seeded random values move the parameters away from their defaults, so a load that did
    // nothing could not pass the comparison with the second instance below. The seed keeps a
    // failure repeatable.
    randomise (*a, 7);
    const auto file = root.file ("User/Round.afx");
    ASSERT_TRUE (a->presetManager->savePreset (file));

    // The state is taken after the save, when it already records the new file. Equality therefore
    // needs the record to be set before the bytes are written; bytes taken earlier would name the
    // preset that was current before.
    EXPECT_EQ (contentOf (file), stateOf (*a));
    EXPECT_EQ (a->presetManager->currentPreset, PresetManager::Preset (file, PresetManager::UserCat));
    const auto tree = treeOf (file);
    ASSERT_TRUE (tree.has_value());
    const auto record = tree->getChildWithName (PresetManager::CurrentPresetTreeId);
    EXPECT_EQ (record[PresetManager::CurrentPresetFileId].toString(), file.getFullPathName()) << "the file names itself";
    EXPECT_EQ (record[PresetManager::CurrentPresetCatId].toString(), "User");
    EXPECT_TRUE (leftovers (root.dir).empty());

    // A second instance on the same root has none of the first one's values in memory, so what it
    // shows after the load can only come from the file.
    auto b = makeProcessor (root.dir);
    ASSERT_TRUE (b->presetManager->loadPreset (PresetManager::Preset (file, PresetManager::UserCat)));
    expectSameValues (valuesOf (*b), valuesOf (*a), "loaded");
    EXPECT_EQ (recordedFile (*b), file.getFullPathName());
}

// Random junk fills the target first. A save that wrote over it in place without cutting the file
// would leave junk behind a shorter state, and the comparison covers the size as well as the
// bytes.
TEST (PresetSave, ASaveReplacesTheWholeOldContent)
{
    TempRoot root;
    const auto file = root.file ("User/Long.afx");
    juce::MemoryBlock junk (200000);
    juce::Random (3).fillBitsRandomly (junk.getData(), junk.getSize());
    writeBytes (file, junk);

    auto a = makeProcessor (root.dir);
    ASSERT_TRUE (a->presetManager->savePreset (file));
    EXPECT_EQ (contentOf (file), stateOf (*a));
}

TEST (PresetSave, ANewFolderBecomesACategoryAndTheSavedPresetIsCurrent)
{
    TempRoot root;
    auto a = makeProcessor (root.dir);
    Recorder recorder;
    a->presetManager->addListener (&recorder);
    // Delivers whatever the construction posted, so that the counter reset on the next line starts
    // from a quiet queue and a later list change can be put down to the save.
    pump();
    recorder.listChanged = 0;

    // The folder Pads does not exist yet and the name has no extension, so this one call must
    // create the folder, add the extension and make the preset current.
    ASSERT_TRUE (a->presetManager->savePreset (root.file ("Pads/Warm")));
    const auto file = root.file ("Pads/Warm.afx");
    EXPECT_TRUE (file.existsAsFile());
    EXPECT_EQ (a->presetManager->currentPreset, PresetManager::Preset (file, "Pads"));
    EXPECT_EQ (a->presetManager->getPresetsInCategory ("Pads").size(), 1);
    // Checked before the queue is pumped: listeners hear of the new current preset during the save
    // itself, while the list change below is given a pump to arrive.
    EXPECT_EQ (recorder.changed.back(), a->presetManager->currentPreset);
    pump();
    // At least one, because the number of notifications for one save is not part of what is
    // promised here.
    EXPECT_GE (recorder.listChanged, 1);
    // The recorder was declared after the processor and is destroyed before it, so it has to be
    // taken off the manager while both still exist.
    a->presetManager->removeListener (&recorder);
}

TEST (PresetSave, TheExtensionIsAddedWhenTheNameLacksIt)
{
    TempRoot root;
    auto a = makeProcessor (root.dir);
    struct Case
    {
        const char* typed;
        const char* written;
    };
    // A dot in the name does not count as having the extension: My.Preset becomes My.Preset.afx.
    // Upper-case .AFX counts as the extension only where file names ignore case; elsewhere it is
    // just part of the name and .afx follows it.
    const std::vector<Case> cases {
        { "User/Bass", "User/Bass.afx" },
        { "User/My.Preset", "User/My.Preset.afx" },
        { "User/Done.afx", "User/Done.afx" },
        { "User/Loud.AFX", juce::File::areFileNamesCaseSensitive() ? "User/Loud.AFX.afx" : "User/Loud.AFX" },
    };
    for (const auto& c : cases)
    {
        // The name the manager predicts and the name the save writes must agree, since the dialog
        // path uses the typed name to decide whether a file would be replaced.
        EXPECT_EQ (a->presetManager->withPresetExtension (root.file (c.typed)), root.file (c.written)) << c.typed;
        ASSERT_TRUE (a->presetManager->savePreset (root.file (c.typed))) << c.typed;
        EXPECT_TRUE (root.file (c.written).existsAsFile()) << c.typed;
        EXPECT_EQ (a->presetManager->currentPreset.file, root.file (c.written));
    }
    // Every one of them is listed.
    EXPECT_EQ (a->presetManager->getPresetsInCategory (PresetManager::UserCat).size(), (int) cases.size());
}

// Each way of failing runs twice, with and without a current preset, because the record that has
// to be put back differs: in one run it names a file, in the other there is nothing to name.
// Bytes, state, current preset, notifications and leftovers are all compared with what they were
// before the attempt.
TEST (PresetSave, AFailedSaveLeavesTheOldFileTheStateAndTheCurrentPreset)
{
    struct Case
    {
        const char* what;
        const char* target;
        std::function<void (const TempRoot&)> prepare;
        std::function<std::unique_ptr<juce::OutputStream> (const juce::File&)> stream; // null: real files
    };
    // The 100-byte budget makes a save fail only because a state is longer than that. In the
    // second case each write reports success, so the save has to find the loss by some means other
    // than the return value of write.
    const std::vector<Case> cases {
        { "full device", "User/Keep.afx", {}, [] (const juce::File& f) { return std::make_unique<FullDevice> (f, 100, false); } },
        { "device drops bytes but claims success",
          "User/Keep.afx",
          {},
          [] (const juce::File& f) { return std::make_unique<FullDevice> (f, 100, true); } },
        { "stream cannot be opened", "User/Keep.afx", {}, [] (const juce::File&) { return std::unique_ptr<juce::OutputStream>(); } },
        { "folder is a regular file", "Blocker/Keep.afx", [] (const TempRoot& r) { writeBytes (r.file ("Blocker"), freshState()); }, {} },
        { "target is a folder", "User/Dir.afx", [] (const TempRoot& r) { r.file ("User/Dir.afx").createDirectory(); }, {} },
    };

    for (const auto& c : cases)
        for (bool hadCurrent : { true, false })
        {
            SCOPED_TRACE (std::string (c.what) + (hadCurrent ? ", with a current preset" : ", before any preset"));
            TempRoot root;
            // The old file holds another instance's state.
            auto other = makeProcessor (root.dir);
            randomise (*other, 5);
            const auto oldBytes = stateOf (*other);
            writeBytes (root.file ("User/Keep.afx"), oldBytes);
            writeBytes (root.file ("Bass/C.afx"), oldBytes);
            // The layout is prepared before the manager is built, so the manager meets the
            // blocking file or folder from the start instead of having it appear later.
            if (c.prepare)
                c.prepare (root);
            const auto blocker = contentOf (root.file ("Blocker"));

            auto a = makeProcessor (root.dir);
            if (hadCurrent)
            {
                ASSERT_TRUE (a->presetManager->loadPreset (PresetManager::Preset (root.file ("Bass/C.afx"), "Bass")));
            }
            // Moves the values away from the loaded preset. Without this, a failed save that
            // reloaded the preset would leave the same state as one that touched nothing.
            randomise (*a, 9);
            Recorder recorder;
            a->presetManager->addListener (&recorder);
            // The recorder must start empty here, since the check after the failed save demands
            // that no change of preset was reported.
            recorder.changed.clear();
            if (c.stream)
                a->presetManager->setOutputStreamFactory (c.stream);

            // Both snapshots have to come after the load and the randomising and before the
            // attempt; they are what the failed save must leave in place.
            const auto stateBefore = stateOf (*a);
            const auto currentBefore = a->presetManager->currentPreset;

            EXPECT_FALSE (a->presetManager->savePreset (root.file (c.target)));
            EXPECT_EQ (contentOf (root.file ("User/Keep.afx")), oldBytes);
            // Holds bytes just in the case that put a regular file where the folder should be;
            // that file must survive the attempt to save beneath it.
            if (! blocker.isEmpty())
            {
                EXPECT_EQ (contentOf (root.file ("Blocker")), blocker);
            }
            EXPECT_EQ (stateOf (*a), stateBefore) << "the record is put back";
            EXPECT_EQ (a->presetManager->currentPreset, currentBefore);
            EXPECT_TRUE (recorder.changed.empty());
            EXPECT_TRUE (leftovers (root.dir).empty());

            // The same manager saves fine once the device works again.
            a->presetManager->setOutputStreamFactory (nullptr);
            // In the other cases the obstacle is on the disk and still there, so a second attempt
            // would fail again. Only a replaced stream factory can be undone this simply.
            if (c.stream)
            {
                EXPECT_TRUE (a->presetManager->savePreset (root.file (c.target)));
                EXPECT_EQ (contentOf (root.file (c.target)), stateOf (*a));
            }
            a->presetManager->removeListener (&recorder);
        }
}

// Two saves are refused, one over an existing preset and one under a new name, because they can go
// wrong differently: the first could damage the old bytes, the second could leave an empty or
// partial file.
TEST (PresetSave, AFolderThatRefusesWritesKeepsItsPresets)
{
    TempRoot root;
    const auto locked = root.file ("Locked");
    const auto oldBytes = freshState();
    writeBytes (locked.getChildFile ("Keep.afx"), oldBytes);

    auto a = makeProcessor (root.dir);
    // Folder permissions stop every user but root; for root (as CI runs) the folder refuses through
    // the stream, as a read-only file system would.
    const bool asRoot = geteuid() == 0;
    if (asRoot)
        a->presetManager->setOutputStreamFactory ([locked] (const juce::File& f) -> std::unique_ptr<juce::OutputStream> {
            // Refuses everything beneath the locked folder, not just the target, so a temporary
            // file placed beside the preset fails as it would under real folder permissions. Paths
            // elsewhere still get a real stream.
            if (f.isAChildOf (locked))
                return nullptr;
            return std::make_unique<juce::FileOutputStream> (f);
        });
    else
        ASSERT_EQ (chmod (locked.getFullPathName().toRawUTF8(), 0555), 0);

    randomise (*a, 2);
    EXPECT_FALSE (a->presetManager->savePreset (locked.getChildFile ("Keep.afx")));
    EXPECT_FALSE (a->presetManager->savePreset (locked.getChildFile ("New.afx")));
    EXPECT_EQ (contentOf (locked.getChildFile ("Keep.afx")), oldBytes);
    EXPECT_FALSE (locked.getChildFile ("New.afx").exists());
    EXPECT_TRUE (leftovers (locked).empty());

    // Removing the files in a folder needs write permission on the folder, so it is given back
    // before the temporary root is cleaned up.
    if (! asRoot)
        chmod (locked.getFullPathName().toRawUTF8(), 0755);
}

TEST (PresetSave, EveryNameTheFileSystemTakesCanBeSaved)
{
    // The temporary file beside the target has a short name of its own, so the longest names a
    // folder takes (255 bytes with the extension) save too; one byte more is the file system's
    // refusal, and a clean failure.
    struct Case
    {
        const char* what;
        std::string typed;
        bool saved;
    };
    // The euro sign takes three bytes in UTF-8: 83 of them are 249 bytes, and with ab.afx (6
    // bytes) the name is exactly 255. Counted in characters it would be only 89, so a length check
    // on characters would judge it wrongly.
    std::string euros;
    for (int i = 0; i < 83; ++i)
        euros += "\xe2\x82\xac";
    // The repeat counts leave room for the four bytes of .afx: 236 + 4 = 240 and 251 + 4 = 255. In
    // the cases that lack the extension the save adds those four bytes itself, so 251 typed bytes
    // still fit and 252 do not.
    const std::vector<Case> cases {
        { "240 bytes", std::string (236, 'a') + ".afx", true },
        { "242 bytes", std::string (238, 'b') + ".afx", true },
        { "250 bytes", std::string (246, 'c') + ".afx", true },
        { "255 bytes", std::string (251, 'd') + ".afx", true },
        { "255 bytes with the extension added", std::string (251, 'e'), true },
        { "255 bytes of three-byte characters", euros + "ab.afx", true },
        { "256 bytes", std::string (252, 'f') + ".afx", false },
        { "256 bytes with the extension added", std::string (252, 'g'), false },
    };

    TempRoot root;
    auto a = makeProcessor (root.dir);
    randomise (*a, 13);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The byte length is passed along because the names are built as UTF-8 bytes and the limit
        // under test is counted in bytes.
        const auto typed = root.file ("User").getChildFile (juce::String::fromUTF8 (c.typed.data(), (int) c.typed.size()));
        const auto target = a->presetManager->withPresetExtension (typed);
        EXPECT_EQ (a->presetManager->savePreset (typed), c.saved);
        EXPECT_EQ (target.existsAsFile(), c.saved);
        if (! c.saved)
            continue;
        EXPECT_EQ (contentOf (target), stateOf (*a));
        // A long name has to load as well as save, so each file that was written is read back by
        // an instance that has not seen its values.
        auto b = makeProcessor (root.dir);
        ASSERT_TRUE (b->presetManager->loadPreset (PresetManager::Preset (target, PresetManager::UserCat)));
        expectSameValues (valuesOf (*b), valuesOf (*a), "loaded");
    }
    EXPECT_TRUE (leftovers (root.dir).empty());
}

TEST (PresetSave, AConfirmedOverwriteKeepsTheReplacedFilesPermissionsAndWritesThroughALink)
{
    namespace fs = std::filesystem;
    const auto path = [] (const juce::File& f) { return fs::path (f.getFullPathName().toStdString()); };
    // Follows links, so it reports the mode of the file that holds the bytes; a link's own mode
    // would say nothing about the preset.
    const auto modeOf = [&] (const juce::File& f) { return (unsigned) (fs::status (path (f)).permissions() & fs::perms::mask); };
    using fs::perms;
    struct Case
    {
        const char* what;
        // Lays out what "User/Pad.afx" is and returns the file that must receive the bytes.
        std::function<juce::File (const TempRoot& root, const TempRoot& outside)> lay;
        perms mode; // of the file receiving the bytes, before and after
        bool linkStays;
    };
    // Builds the layout step for an ordinary file: the file is written first and its mode set
    // afterwards, since a read-only mode set earlier would keep a normal user from writing it.
    const auto plain = [] (perms mode) {
        return [mode] (const TempRoot& root, const TempRoot&) {
            const auto f = root.file ("User/Pad.afx");
            writeBytes (f, freshState());
            fs::permissions (f.getFullPathName().toStdString(), mode);
            return f;
        };
    };
    // Builds the layout step for a link. The target gets mode 0640, which differs from the usual
    // mode of a new file, so a save that replaced it without copying the mode would show up.
    const auto linked = [&] (const char* targetRelative, bool outsideRoot, bool chain, const char* linkText) {
        return [=] (const TempRoot& root, const TempRoot& outside) {
            const auto target = (outsideRoot ? outside : root).file (targetRelative);
            writeBytes (target, freshState());
            fs::permissions (path (target), perms::owner_read | perms::owner_write | perms::group_read);
            auto link = root.file ("User/Pad.afx");
            // When the target lies outside the root, nothing has created the User folder yet, and
            // a link cannot be made in a folder that does not exist.
            link.getParentDirectory().createDirectory();
            if (chain)
            {
                const auto middle = root.file ("User/Middle.lnk");
                fs::create_symlink (path (target), path (middle));
                fs::create_symlink (path (middle), path (link));
            }
            else
            {
                // A relative text is resolved from the folder the link is in, not from the working
                // directory: ../Bass/B.afx seen from User is Bass/B.afx under the root.
                fs::create_symlink (linkText != nullptr ? fs::path (linkText) : path (target), path (link));
            }
            return target;
        };
    };
    const perms linkedMode = perms::owner_read | perms::owner_write | perms::group_read;
    const std::vector<Case> cases {
        { "a read-only preset", plain (perms::owner_read | perms::group_read | perms::others_read),
          perms::owner_read | perms::group_read | perms::others_read, false },
        { "a private preset", plain (perms::owner_read | perms::owner_write), perms::owner_read | perms::owner_write, false },
        { "a link to a preset outside the root", linked ("Shared/Pad.afx", true, false, nullptr), linkedMode, true },
        { "a relative link to another category's preset", linked ("Bass/B.afx", false, false, "../Bass/B.afx"), linkedMode, true },
        { "a link to a link to a preset", linked ("Shared/Pad.afx", true, true, nullptr), linkedMode, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempRoot root, outside;
        const auto receiver = c.lay (root, outside);
        // Read before the save, so the later comparison shows that the link still has the same
        // text and was not made anew with a resolved path.
        const auto linkTarget = c.linkStays ? fs::read_symlink (path (root.file ("User/Pad.afx"))) : fs::path();
        auto counts = std::make_shared<DialogCounts>();
        counts->replaceAnswer = true;
        auto a = makeProcessor (root.dir, counts);
        randomise (*a, 12);

        // The name is chosen without its extension, so the manager adds it, finds that a file
        // would be replaced and asks once. The answer is set to yes above; the save itself runs
        // when the queue is pumped.
        a->presetManager->saveDialogChose (root.file ("User/Pad"));
        pump();
        EXPECT_EQ (counts->confirm, 1);
        EXPECT_EQ (contentOf (receiver), stateOf (*a)) << "the bytes went to " << receiver.getFullPathName();
        EXPECT_EQ (modeOf (receiver), (unsigned) c.mode);
        // Asks about the path itself without following it. A plain status call would describe the
        // target and could not tell a kept link from a regular file put in its place.
        EXPECT_EQ (fs::is_symlink (fs::symlink_status (path (root.file ("User/Pad.afx")))), c.linkStays);
        if (c.linkStays)
        {
            EXPECT_EQ (fs::read_symlink (path (root.file ("User/Pad.afx"))), linkTarget);
        }
        EXPECT_EQ (recordedFile (*a), root.file ("User/Pad.afx").getFullPathName()) << "the preset is where the user saved it";
        EXPECT_TRUE (leftovers (root.dir).empty());
        EXPECT_TRUE (leftovers (outside.dir).empty());
    }

    // A link to nothing, or to a file that is no preset, is replaced by the saved file; what it
    // named stays as it was.
    for (const bool toAFile : { false, true })
    {
        SCOPED_TRACE (toAFile ? "a link to a file that is no preset" : "a link to nothing");
        TempRoot root, outside;
        root.file ("User").createDirectory();
        // The two names differ in more than existence: notes.txt exists but is no preset, while
        // Gone/Pad.afx has the right extension but not even its folder exists. Neither may be
        // written or created through the link.
        const auto named = outside.file (toAFile ? "notes.txt" : "Gone/Pad.afx");
        if (toAFile)
            named.replaceWithText ("my notes");
        fs::create_symlink (path (named), path (root.file ("User/Pad.afx")));
        auto a = makeProcessor (root.dir);
        ASSERT_TRUE (a->presetManager->savePreset (root.file ("User/Pad.afx")));
        EXPECT_FALSE (fs::is_symlink (fs::symlink_status (path (root.file ("User/Pad.afx")))));
        EXPECT_EQ (contentOf (root.file ("User/Pad.afx")), stateOf (*a));
        if (toAFile)
            EXPECT_EQ (named.loadFileAsString(), "my notes");
        else
            EXPECT_FALSE (named.exists());
    }
}

TEST (PresetSave, StaleTemporaryFilesOfOursGoWhenTheirFolderIsScannedOrSavedInto)
{
    // What killed saves leave: our name, a regular file, older than a minute. A fresh one (another
    // instance's save under way), other names, a link and a folder of our name all stay.
    namespace fs = std::filesystem;
    struct Case
    {
        const char* name;
        bool stale;
        int kind; // 0 file, 1 link to a stale file, 2 folder
        bool removed;
    };
    // The names circle the accepted pattern, a leading dot, tovrin-, eight lower-case hex digits
    // and .tmp: upper-case digits, seven digits, nine digits, no leading dot and a further
    // extension each miss it by one step. The last two match by name and are spared for being a
    // link and a folder.
    const Case cases[] = {
        { ".tovrin-0123abcd.tmp", true, 0, true },  { ".tovrin-ffffffff.tmp", true, 0, true },      { ".tovrin-4567cdef.tmp", false, 0, false },
        { ".tovrin-0123ABCD.tmp", true, 0, false }, { ".tovrin-0123abc.tmp", true, 0, false },      { ".tovrin-0123abcde.tmp", true, 0, false },
        { "tovrin-0123abcd.tmp", true, 0, false },  { ".tovrin-0123abcd.tmp.afx", true, 0, false }, { ".tovrin-89abcdef.tmp", true, 1, false },
        { ".tovrin-fedcba98.tmp", true, 2, false },
    };
    const auto path = [] (const juce::File& f) { return fs::path (f.getFullPathName().toStdString()); };
    const auto lay = [&] (const juce::File& folder) {
        folder.createDirectory();
        // Five minutes is well beyond the one-minute limit, so a slow run cannot blur which files
        // count as old; files that are not stale keep the time of their creation.
        const auto longAgo = fs::file_time_type::clock::now() - std::chrono::minutes (5);
        for (const auto& c : cases)
        {
            const auto f = folder.getChildFile (c.name);
            if (c.kind == 2)
                f.createDirectory();
            else if (c.kind == 1)
            {
                const auto target = folder.getChildFile ("target-" + juce::String (c.name));
                writeBytes (target, freshState());
                // The target is made old, so code that followed the link would see an old regular
                // file and remove the link. Only code that looks at the link itself passes.
                fs::last_write_time (path (target), longAgo);
                fs::create_symlink (path (target), path (f));
            }
            else
                writeBytes (f, freshState());
            if (c.stale && c.kind != 1)
                fs::last_write_time (path (f), longAgo);
        }
    };
    const auto check = [&] (const juce::File& folder, const char* when) {
        for (const auto& c : cases)
        {
            std::error_code ec;
            // Looks at the entry without following it, so a link counts as present whatever has
            // become of its target.
            const bool gone = fs::symlink_status (path (folder.getChildFile (c.name)), ec).type() == fs::file_type::not_found;
            EXPECT_EQ (gone, c.removed) << c.name << ", " << when;
        }
    };

    // All three folders are laid out before the processor exists, because it is the scan at
    // construction that must clear them: a category folder, a deeper folder and the root itself.
    TempRoot root;
    lay (root.file ("User"));
    lay (root.file ("Bass/Deep"));
    lay (root.dir);
    auto a = makeProcessor (root.dir);
    check (root.file ("User"), "scanned");
    check (root.file ("Bass/Deep"), "scanned");
    check (root.dir, "scanned");

    // A folder no walk reaches, saved into.
    TempRoot elsewhere;
    // This folder is outside the root, so the scan above could not have cleaned it; what
    // disappears here is the work of the save.
    lay (elsewhere.dir);
    ASSERT_TRUE (a->presetManager->savePreset (elsewhere.file ("Saved.afx")));
    check (elsewhere.dir, "saved into");
}

//==============================================================================
TEST (PresetLoad, OutsideBytesThatHoldNoStateChangeNothing)
{
    TempRoot root;
    const auto good = freshState();
    writeBytes (root.file ("Bass/C.afx"), good);

    juce::MemoryBlock noise (4096);
    juce::Random (17).fillBitsRandomly (noise.getData(), noise.getSize());

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
    };
    // Makes a case that writes just the first n bytes of a good state. The cuts run from one byte
    // to one byte short, so the reader must notice a missing end as well as a missing beginning.
    const auto cut = [good] (size_t n) { return [good, n] (const juce::File& f) { writeBytes (f, juce::MemoryBlock (good.getData(), n)); }; };
    const std::vector<Case> cases {
        { "empty file", [] (const juce::File& f) { writeBytes (f, {}); } },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); } },
        { "one byte", cut (1) },
        { "cut after ten bytes", cut (10) },
        { "cut in half", cut (good.getSize() / 2) },
        { "one byte short", cut (good.getSize() - 1) },
        { "random bytes", [noise] (const juce::File& f) { writeBytes (f, noise); } },
        { "text",
          [] (const juce::File& f) {
              f.getParentDirectory().createDirectory();
              f.replaceWithText ("not a preset");
          } },
        { "larger than any state",
          [] (const juce::File& f) {
              f.getParentDirectory().createDirectory();
              f.create();
              // Sets the length without writing the content, which makes a file one byte over the
              // limit quickly. One byte over also checks the limit exactly where it lies.
              std::filesystem::resize_file (f.getFullPathName().toStdString(), StateReader::maxStateBytes + 1);
          } },
        { "a pipe nobody writes",
          [] (const juce::File& f) {
              f.getParentDirectory().createDirectory();
              // Opening a FIFO for reading in the ordinary way waits until somebody opens it for
              // writing. Nobody does here, so a load that simply opened the path would hang the
              // test.
              ASSERT_EQ (mkfifo (f.getFullPathName().toRawUTF8(), 0644), 0);
          } },
    };

    auto counts = std::make_shared<DialogCounts>();
    auto a = makeProcessor (root.dir, counts);
    ASSERT_TRUE (a->presetManager->loadPreset (PresetManager::Preset (root.file ("Bass/C.afx"), "Bass")));
    // The values now differ from those in C.afx, so a failed load that fell back to the current
    // preset's file would change the state and be noticed.
    randomise (*a, 4);

    int index = 0;
    for (const auto& c : cases)
    {
        // Each case gets a file name of its own, because the folder and the pipe of earlier cases
        // stay on disk.
        const auto file = root.file ("User/Bad" + juce::String (index++) + ".afx");
        c.make (file);
        const auto before = stateOf (*a);
        EXPECT_FALSE (a->presetManager->loadPreset (PresetManager::Preset (file, PresetManager::UserCat))) << c.what;
        EXPECT_EQ (stateOf (*a), before) << c.what;
        EXPECT_EQ (describe (a->presetManager->currentPreset), "Bass/C") << c.what;
    }
    // These files exist and are merely unreadable as presets, so the user is not asked for another
    // one; the dialog belongs to a missing or empty path.
    EXPECT_EQ (counts->load, 0);
}

namespace
{
// Should a load ever block on a FIFO again, this opens the FIFO's other end after a while, so that
// the test fails on the time taken rather than hanging.
struct FifoUnblocker
{
    explicit FifoUnblocker (const juce::File& fifo)
        : thread ([this, path = fifo.getFullPathName().toStdString()] {
              std::unique_lock<std::mutex> lock (mutex);
              // Returns true as soon as the destructor sets done, so a normal test does not wait.
              // Only when five seconds pass without that does it go on to open the FIFO.
              if (! woken.wait_for (lock, std::chrono::seconds (5), [this] { return done; }))
              {
                  // Without a reader, a non-blocking open for writing fails at once, so this
                  // thread cannot hang itself. With a reader stuck in its open, it succeeds and
                  // releases the reader, and the close that follows gives it the end of the file.
                  const int fd = ::open (path.c_str(), O_WRONLY | O_NONBLOCK);
                  if (fd >= 0)
                      ::close (fd);
              }
          })
    {
    }
    ~FifoUnblocker()
    {
        {
            // The flag is set under the mutex the waiting thread uses, so the change cannot fall
            // between its check and its wait. The lock is released before the notify and the join;
            // joining while holding it would stop the thread from ever waking.
            const std::lock_guard<std::mutex> lock (mutex);
            done = true;
        }
        woken.notify_all();
        thread.join();
    }

    std::mutex mutex;
    std::condition_variable woken;
    bool done = false;
    // Declared last on purpose of order: members are initialised in the order they are declared,
    // and the thread uses the mutex, the condition and the flag as soon as it starts.
    std::thread thread;
};
} // namespace

TEST (PresetLoad, WhatIsPutInThePresetsPlaceJustBeforeItIsOpenedIsNeitherWaitedOnNorRead)
{
    // Each swap happens after every look the load takes at the path and before the file is opened:
    // the load must go by what it opened.
    namespace fs = std::filesystem;
    struct Case
    {
        const char* what;
        std::function<void (const juce::File& preset, const juce::File& spare)> swap;
        bool applied;
    };
    const auto renameOver = [] (const juce::File& from, const juce::File& to) {
        // A rename replaces the target in one step, so the path names something at each moment and
        // the load cannot pass merely because it found the file missing.
        fs::rename (from.getFullPathName().toStdString(), to.getFullPathName().toStdString());
    };
    const std::vector<Case> cases {
        { "a FIFO renamed over it",
          [&] (const juce::File& f, const juce::File& spare) {
              ASSERT_EQ (mkfifo (spare.getFullPathName().toRawUTF8(), 0644), 0);
              renameOver (spare, f);
          },
          false },
        { "a link to a FIFO renamed over it",
          [&] (const juce::File& f, const juce::File& spare) {
              const auto fifo = spare.getSiblingFile ("fifo");
              ASSERT_EQ (mkfifo (fifo.getFullPathName().toRawUTF8(), 0644), 0);
              fs::create_symlink (fifo.getFullPathName().toStdString(), spare.getFullPathName().toStdString());
              renameOver (spare, f);
          },
          false },
        { "a link to a device",
          [&] (const juce::File& f, const juce::File& spare) {
              // This device delivers zeros without end, so a load that read until the end of the
              // file would never finish.
              fs::create_symlink ("/dev/zero", spare.getFullPathName().toStdString());
              renameOver (spare, f);
          },
          false },
        { "a folder",
          [&] (const juce::File& f, const juce::File&) {
              // A folder cannot be renamed over a regular file, so this case removes the preset
              // and then creates the folder under its name.
              f.deleteFile();
              f.createDirectory();
          },
          false },
        { "a file larger than any state",
          [&] (const juce::File& f, const juce::File& spare) {
              spare.create();
              fs::resize_file (spare.getFullPathName().toStdString(), StateReader::maxStateBytes + 1);
              renameOver (spare, f);
          },
          false },
        { "another preset",
          [&] (const juce::File& f, const juce::File& spare) {
              // The one swap that must succeed: the file put in place is a valid preset, and the
              // values must be those of the file that was opened, not of the one that was looked
              // at before.
              writeBytes (spare, contentOf (f.getSiblingFile ("Other.afx")));
              renameOver (spare, f);
          },
          true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempRoot root;
        auto other = makeProcessor (root.dir);
        randomise (*other, 6);
        writeBytes (root.file ("User/Other.afx"), stateOf (*other));
        writeBytes (root.file ("User/Swapped.afx"), freshState());
        writeBytes (root.file ("User/Before.afx"), freshState());

        auto a = makeProcessor (root.dir);
        ASSERT_TRUE (a->presetManager->loadPreset (PresetManager::Preset (root.file ("User/Before.afx"), PresetManager::UserCat)));
        randomise (*a, 4);
        const auto before = stateOf (*a);
        const auto target = root.file ("User/Swapped.afx");
        FifoUnblocker unblocker (target);
        // The swap runs inside the load, between its checks of the path and the opening. It is
        // limited to the target, so that a read of some other file does not trigger it.
        a->presetManager->setBeforeReadHook ([&] (const juce::File& f) {
            if (f == target)
                c.swap (f, root.file ("User/spare"));
        });

        const auto start = std::chrono::steady_clock::now();
        const bool loaded = a->presetManager->loadPreset (PresetManager::Preset (target, PresetManager::UserCat));
        const double seconds = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
        a->presetManager->setBeforeReadHook (nullptr);

        // One second lies well below the five after which the unblocker steps in. A load that
        // waited on the FIFO is released then and fails here instead of hanging.
        EXPECT_LT (seconds, 1.0) << "the load waited";
        EXPECT_EQ (loaded, c.applied);
        if (c.applied)
        {
            expectSameValues (valuesOf (*a), valuesOf (*other), "the preset that was opened");
        }
        else
        {
            EXPECT_EQ (stateOf (*a), before);
            EXPECT_EQ (describe (a->presetManager->currentPreset), "User/Before");
        }
    }
}

TEST (PresetLoad, ALoadRecordsWhereTheFileIsNotWhereItWasSaved)
{
    TempRoot root;
    auto a = makeProcessor (root.dir);
    ASSERT_TRUE (a->presetManager->savePreset (root.file ("Bass/X.afx")));
    ASSERT_TRUE (root.file ("Pads").createDirectory());
    // A move leaves the bytes alone, so the file in Pads still records Bass/X.afx inside. The load
    // has to put the actual place over that record.
    ASSERT_TRUE (root.file ("Bass/X.afx").moveFileTo (root.file ("Pads/X.afx")));

    auto b = makeProcessor (root.dir);
    ASSERT_TRUE (b->presetManager->loadPreset (PresetManager::Preset (root.file ("Pads/X.afx"), "Pads")));
    EXPECT_EQ (recordedFile (*b), root.file ("Pads/X.afx").getFullPathName());
    EXPECT_EQ (recordedCategory (*b), "Pads");
    EXPECT_EQ (describe (b->presetManager->currentPreset), "Pads/X");
}

TEST (PresetLoad, AParameterPresetsDoNotCarryKeepsItsValue)
{
    TempRoot root;
    auto a = makeProcessor (root.dir);
    randomise (*a, 21);
    const auto file = root.file ("User/Carry.afx");
    ASSERT_TRUE (a->presetManager->savePreset (file));

    auto b = makeProcessor (root.dir);
    auto* mix = b->parameterManager.apvts->getParameter (ParameterIDs::masterMix);
    ASSERT_NE (mix, nullptr);
    mix->setValueNotifyingHost (0.125f);
    // Read back instead of assuming 0.125, because a parameter may round a value to its own steps.
    const float kept = mix->getValue();
    // Cleared on the loading instance only: the file still contains a value for this parameter,
    // and it is the load that has to leave it out.
    b->parameterManager.paramMap.at (ParameterIDs::masterMix).loadFromPreset = false;

    ASSERT_TRUE (b->presetManager->loadPreset (PresetManager::Preset (file, PresetManager::UserCat)));
    EXPECT_NEAR (mix->getValue(), kept, 1.0e-6f);
    auto expected = valuesOf (*a);
    const auto& params = b->getParameters();
    // The expected values are those of the file with one entry replaced by the kept value, which
    // shows both that this parameter was skipped and that no other one was.
    for (int i = 0; i < params.size(); ++i)
        if (params[i] == mix)
            expected[(size_t) i] = kept;
    expectSameValues (valuesOf (*b), expected, "the others come from the file");
}

//==============================================================================
TEST (PresetDialogs, AMissingFileOrAnEmptyTargetAsksTheUser)
{
    TempRoot root;
    auto counts = std::make_shared<DialogCounts>();
    auto a = makeProcessor (root.dir, counts);
    const auto before = stateOf (*a);

    EXPECT_FALSE (a->presetManager->loadPreset (PresetManager::Preset (root.file ("User/Gone.afx"), PresetManager::UserCat)));
    // A preset without a file takes the same way as one whose file is gone: the load returns false
    // and opens the dialog, which makes two load dialogs in all.
    EXPECT_FALSE (a->presetManager->loadPreset (PresetManager::Preset()));
    EXPECT_EQ (counts->load, 2);
    EXPECT_FALSE (a->presetManager->savePreset (juce::File()));
    EXPECT_EQ (counts->save, 1);
    EXPECT_EQ (stateOf (*a), before);
}

TEST (PresetDialogs, TheChosenFilesAreSavedAndLoadedLater)
{
    TempRoot root;
    auto counts = std::make_shared<DialogCounts>();
    auto a = makeProcessor (root.dir, counts);
    auto& m = *a->presetManager;

    m.saveDialogChose (juce::File()); // cancelled
    m.loadDialogChose (juce::File());
    pump();
    EXPECT_EQ (m.currentPreset, PresetManager::Preset());

    const auto pad = root.file ("User/Pad.afx");
    m.saveDialogChose (root.file ("User/Pad"));
    EXPECT_FALSE (pad.exists()) << "posted, not done inside the dialog's callback";
    pump();
    ASSERT_TRUE (pad.existsAsFile());
    // Nothing was there to be replaced at the first save, so no question was asked.
    EXPECT_EQ (counts->confirm, 0);
    const auto first = contentOf (pad);

    // The typed name gains the extension and would replace a file: the user is asked.
    randomise (*a, 8);
    // With the answer no, the question is still counted but the old bytes must stay, although the
    // values have changed since the first save.
    counts->replaceAnswer = false;
    m.saveDialogChose (root.file ("User/Pad"));
    pump();
    EXPECT_EQ (counts->confirm, 1);
    EXPECT_EQ (contentOf (pad), first);

    counts->replaceAnswer = true;
    m.saveDialogChose (root.file ("User/Pad"));
    pump();
    EXPECT_EQ (counts->confirm, 2);
    EXPECT_EQ (contentOf (pad), stateOf (*a));

    // Chosen with its extension: the dialog itself warned.
    randomise (*a, 9);
    m.saveDialogChose (pad);
    pump();
    EXPECT_EQ (counts->confirm, 2);
    EXPECT_EQ (contentOf (pad), stateOf (*a));

    auto b = makeProcessor (root.dir, counts);
    // The file lies one folder deeper than a category, and the category must be the first folder
    // below the root: Bass/Sub/C.afx is listed as Bass/C, not under Sub.
    ASSERT_TRUE (root.file ("Bass/Sub").createDirectory());
    ASSERT_TRUE (pad.copyFileTo (root.file ("Bass/Sub/C.afx")));
    b->presetManager->loadDialogChose (root.file ("Bass/Sub/C.afx"));
    pump();
    EXPECT_EQ (describe (b->presetManager->currentPreset), "Bass/C");
    expectSameValues (valuesOf (*b), valuesOf (*a), "loaded from the chosen file");
}

//==============================================================================
TEST (DefaultPreset, ANewInstanceAppliesTheUsersDefaultPresetOrStaysAtItsDefaults)
{
    // Taken from an instance whose root is empty, so no default preset can have been applied. The
    // root is declared before the processor and therefore outlives it.
    const auto defaults = [] {
        TempRoot r;
        HalvexTovrinAudioProcessor p (r.dir);
        return valuesOf (p);
    }();
    TempRoot elsewhere;
    HalvexTovrinAudioProcessor configured (elsewhere.dir);
    randomise (configured, 31);
    const auto configuredState = stateOf (configured);

    juce::MemoryBlock noise (1000);
    juce::Random (5).fillBitsRandomly (noise.getData(), noise.getSize());

    struct Case
    {
        const char* what;
        std::function<void (const juce::File&)> make;
        bool applied;
    };
    const std::vector<Case> cases {
        { "a configured instance's state", [&] (const juce::File& f) { writeBytes (f, configuredState); }, true },
        { "empty", [] (const juce::File& f) { writeBytes (f, {}); }, false },
        { "a folder", [] (const juce::File& f) { f.createDirectory(); }, false },
        { "random bytes", [&] (const juce::File& f) { writeBytes (f, noise); }, false },
        { "cut short", [&] (const juce::File& f) { writeBytes (f, juce::MemoryBlock (configuredState.getData(), configuredState.getSize() - 3)); },
          false },
    };

    for (const auto& c : cases)
    {
        TempRoot root;
        const auto file = root.file ("User/Default Preset.afx");
        // The file must be in place before the processor is constructed, because the default
        // preset is applied during construction; the checks below follow without a pump.
        c.make (file);
        HalvexTovrinAudioProcessor p (root.dir);
        if (c.applied)
        {
            expectSameValues (valuesOf (p), valuesOf (configured), c.what);
            EXPECT_EQ (p.presetManager->currentPreset, PresetManager::Preset (file, PresetManager::UserCat)) << c.what;
            EXPECT_EQ (p.presetManager->currentPreset.name.toString(), "Default Preset");
        }
        else
        {
            // A default preset that cannot be read counts as none: the values are those of an
            // instance with an empty root, and no preset is current, not even the file that was
            // tried.
            expectSameValues (valuesOf (p), defaults, c.what);
            EXPECT_EQ (p.presetManager->currentPreset, PresetManager::Preset()) << c.what;
        }
    }
}
