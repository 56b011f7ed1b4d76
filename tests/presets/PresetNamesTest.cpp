// Folder and file names of every kind a preset tree can hold, made on disk byte for byte: the ones
// the framework keeps intact are listed under their true names and go through load, record, host
// state and save; the others are skipped and no load, save or record can be made to use them.
#include "presets/PresetTestSupport.h"

#include <fstream>
#include <set>

using namespace presettest;

namespace
{
namespace fs = std::filesystem;

std::string repeat (const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

fs::path rawPath (const TempRoot& root, const std::string& relative) { return fs::path (root.dir.getFullPathName().toStdString() + "/" + relative); }

void writeRaw (const fs::path& path, const juce::MemoryBlock& bytes)
{
    fs::create_directories (path.parent_path());
    std::ofstream out (path, std::ios::binary);
    out.write (static_cast<const char*> (bytes.getData()), (std::streamsize) bytes.getSize());
    ASSERT_TRUE (out.good()) << "cannot make " << path;
}

juce::String textOf (const std::string& bytes) { return juce::String::fromUTF8 (bytes.data(), (int) bytes.size()); }
juce::File fileOf (const fs::path& path) { return juce::File::createFileWithoutCheckingPath (textOf (path.native())); }
std::string bytesOf (const juce::String& text) { return text.toRawUTF8(); }

// Every entry under the root, as raw relative paths (links not followed).
std::set<std::string> everything (const TempRoot& root)
{
    std::set<std::string> all;
    const auto top = root.dir.getFullPathName().toStdString();
    for (const auto& entry : fs::recursive_directory_iterator (top))
        all.insert (entry.path().native().substr (top.size()));
    return all;
}

std::vector<std::string> categoryNames (PresetManager& m)
{
    const juce::ScopedReadLock read (m.categoryLock);
    std::vector<std::string> names;
    for (const auto& entry : m.categories)
        names.push_back (bytesOf (entry.first.toString()));
    return names;
}
} // namespace

TEST (PresetNames, NamesTheFrameworkKeepsAreListedLoadedRecordedRestoredAndSaved)
{
    struct Name
    {
        const char* what;
        std::string folder, stem;
    };
    const std::vector<Name> names {
        { "a surrogate", "Pads \xed\xa0\x80", "Warm \xed\xa0\x80" },
        { "above U+10FFFF", "Pads \xf7\xbf\xbf\xbf", "Warm \xf7\xbf\xbf\xbf" },
        { "four-byte forms with leads F8 and FB", "\xf8\x88\x80\x80", "\xfb\xbf\xbf\xbf" },
        { "control bytes", "Pads\x01\x1f\x7f", "Warm\t\x02\n" },
        { "255 bytes", std::string (255, 'c'), std::string (251, 'w') },
        { "255 bytes of three-byte characters", repeat ("\xe2\x82\xac", 85), repeat ("\xe2\x82\xac", 83) + "ab" },
        { "names like home folders", "~root", "~" },
        { "spaces and dots", " . Pads . ", ".Warm. " },
    };

    TempRoot elsewhere;
    auto source = makeProcessor (elsewhere.dir);
    randomise (*source, 41);
    const auto bytes = stateOf (*source);

    for (const auto& n : names)
    {
        SCOPED_TRACE (n.what);
        TempRoot root;
        const auto path = rawPath (root, n.folder + "/" + n.stem + ".afx");
        writeRaw (path, bytes);

        auto p = makeProcessor (root.dir);
        auto& m = *p->presetManager;
        EXPECT_EQ (categoryNames (m), (std::vector<std::string> { "User", n.folder }));
        const auto listed = m.getPresetsInCategory (juce::Identifier (textOf (n.folder)));
        ASSERT_EQ (listed.size(), 1);
        EXPECT_EQ (bytesOf (listed[0].name.toString()), n.stem);
        EXPECT_EQ (bytesOf (listed[0].file.getFullPathName()), path.native());

        // Load and record.
        ASSERT_TRUE (m.loadPreset (listed[0]));
        expectSameValues (valuesOf (*p), valuesOf (*source), "loaded");
        EXPECT_EQ (bytesOf (recordedFile (*p)), path.native());
        EXPECT_EQ (bytesOf (recordedCategory (*p)), n.folder);
        EXPECT_EQ (m.currentPreset, listed[0]);

        // The host's project: saved with this preset current, restored into a new instance.
        const auto project = stateOf (*p);
        auto q = makeProcessor (root.dir);
        q->setStateInformation (project.getData(), (int) project.getSize());
        expectSameValues (valuesOf (*q), valuesOf (*source), "restored");
        EXPECT_EQ (q->presetManager->currentPreset, listed[0]);
        EXPECT_EQ (stateOf (*q), project);

        // Saved over itself and beside itself, and loaded again by a new instance.
        randomise (*q, 42);
        ASSERT_TRUE (q->presetManager->savePreset (listed[0].file));
        EXPECT_EQ (contentOf (listed[0].file), stateOf (*q));
        const auto beside = rawPath (root, n.folder + "/New.afx");
        ASSERT_TRUE (q->presetManager->savePreset (fileOf (beside)));
        EXPECT_TRUE (fs::is_regular_file (beside));
        auto r = makeProcessor (root.dir);
        ASSERT_TRUE (r->presetManager->loadPreset (PresetManager::Preset (fileOf (beside), juce::Identifier (textOf (n.folder)))));
        expectSameValues (valuesOf (*r), valuesOf (*q), "saved beside it");
        EXPECT_EQ (r->presetManager->getPresetsInCategory (juce::Identifier (textOf (n.folder))).size(), 2);
    }
}

TEST (PresetNames, NamesTheFrameworkCannotKeepAreSkippedAndNeverUsed)
{
    TempRoot root;
    const auto good = freshState();
    for (const auto* f : { "Good/A.afx", "B.afx", "Good/Sub/C.afx" })
        writeRaw (rawPath (root, f), good);

    // A stray continuation byte anywhere made the framework's own folder iterator read past its
    // buffer; a Latin-1 folder name garbled what was listed beside it.
    const std::vector<std::string> bad {
        "\x80"
        "abc.txt",
        "Good/\x80"
        "abc.txt",
        "Good/Sub/\x80"
        "abc.txt",
        "Caf\xe9/Warm.afx",
        "Good/Caf\xe9/Deep.afx",
        "\xc0\xaf"
        "slash.afx",
        "Pad \xe2\x82.afx",
        "\xff.afx",
        "\x80"
        "dir/In.afx",
        "Good/Warm\xe9.afx",
    };
    for (const auto& f : bad)
        writeRaw (rawPath (root, f), good);

    auto counts = std::make_shared<DialogCounts>();
    auto p = makeProcessor (root.dir, counts);
    auto& m = *p->presetManager;
    EXPECT_EQ (categoryNames (m), (std::vector<std::string> { "User", "Good" }));
    const auto names = [&m] (const char* category) {
        std::vector<std::string> v;
        for (const auto& preset : m.getPresetsInCategory (category))
            v.push_back (preset.name.toString().toStdString());
        return v;
    };
    EXPECT_EQ (names ("User"), (std::vector<std::string> { "B" }));
    EXPECT_EQ (names ("Good"), (std::vector<std::string> { "A", "C" }));
    ASSERT_TRUE (m.loadPreset (PresetManager::Preset (root.file ("Good/A.afx"), "Good")));
    EXPECT_FALSE (m.search()) << "the same again on every walk";
    EXPECT_EQ (categoryNames (m), (std::vector<std::string> { "User", "Good" }));

    // Paths made of such names, as a dialog or a caller could hand them in.
    randomise (*p, 3);
    const auto onDisk = everything (root);
    const auto state = stateOf (*p);
    const auto current = m.currentPreset;
    for (const auto* f : { "Caf\xe9/Warm.afx",
                           "\x80"
                           "dir/In.afx",
                           "Good/Warm\xe9.afx", "Caf\xe9/New.afx",
                           "Good/\x80"
                           "new",
                           "Pad \xe2\x82" })
    {
        SCOPED_TRACE (f);
        const auto file = fileOf (rawPath (root, f));
        EXPECT_FALSE (m.loadPreset (PresetManager::Preset (file, "Good")));
        EXPECT_FALSE (m.savePreset (file));
        m.setCurrentPreset (file, "Good");
        m.setCurrentPreset (root.file ("Good/A.afx"), textOf ("Caf\xe9"));
        m.loadDialogChose (file);
        m.saveDialogChose (file);
        pump();
        EXPECT_EQ (stateOf (*p), state);
        EXPECT_EQ (m.currentPreset, current);
        EXPECT_EQ (everything (root), onDisk) << "nothing written anywhere";
    }
    EXPECT_EQ (counts->load + counts->save + counts->confirm, 0);
}
