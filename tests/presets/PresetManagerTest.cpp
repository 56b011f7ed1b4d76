// The preset store: folders into categories, matching, rescans, the current preset in the state,
// stepping, listeners, posted steps and the threads a host may use.
#include "presets/PresetTestSupport.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

using namespace presettest;

namespace
{
// Copies the names while it holds the read lock, so a rescan on another thread cannot change the
// map during the loop. The result keeps the map's order, which is what the tests check.
std::vector<std::string> categoryNames (PresetManager& m)
{
    const juce::ScopedReadLock read (m.categoryLock);
    std::vector<std::string> names;
    for (const auto& entry : m.categories)
        names.push_back (entry.first.toString().toStdString());
    return names;
}

// Gives the names in the order the manager returns them, without sorting, so that comparisons
// check the order too.
std::vector<std::string> presetNames (PresetManager& m, const juce::Identifier& category)
{
    std::vector<std::string> names;
    for (const auto& p : m.getPresetsInCategory (category))
        names.push_back (p.name.toString().toStdString());
    return names;
}

// A root whose presets all hold one valid state.
struct PresetTree
{
    // The root is declared before the bytes and so exists by the time the body writes the files.
    // The files differ in path alone, which keeps the values out of tests that are about places
    // and names.
    explicit PresetTree (std::initializer_list<const char*> files) : bytes (freshState())
    {
        for (const auto* f : files)
            writeBytes (root.file (f), bytes);
    }

    // Builds the preset from its path without looking at the disk, so tests can also name files
    // that were deleted or never existed.
    PresetManager::Preset preset (const char* relative, const char* category) const
    {
        return PresetManager::Preset (root.file (relative), juce::Identifier (category));
    }

    TempRoot root;
    juce::MemoryBlock bytes;
};
} // namespace

// Files directly in the root count as User, next to those in the User folder. Deeper files belong
// to the first folder below the root. The list of all presets is sorted by name across the
// categories, which is why F comes last although its category is first.
TEST (PresetFolders, CategoriesComeInTheirOrderWithTheirPresets)
{
    const PresetTree tree (
        { "A.afx", "User/B.afx", "Factory Presets/F.afx", "Bass/Sub/C.afx", "bass/D.afx", "Bass/notes.txt", "Bass/Upper.AFX", "Empty/readme" });
    auto p = makeProcessor (tree.root.dir);
    auto& m = *p->presetManager;

    // Upper.AFX has another extension on a file system that tells case apart; Empty holds no preset.
    const std::vector<std::string> expected = juce::File::areFileNamesCaseSensitive()
                                                  ? std::vector<std::string> { "Factory Presets", "User", "Bass", "bass" }
                                                  : std::vector<std::string> { "Factory Presets", "User", "Bass" };
    EXPECT_EQ (categoryNames (m), expected);
    EXPECT_EQ (presetNames (m, PresetManager::FacDefaults), (std::vector<std::string> { "F" }));
    EXPECT_EQ (presetNames (m, PresetManager::UserCat), (std::vector<std::string> { "A", "B" }));
    EXPECT_EQ (presetNames (m, "Bass").front(), "C");
    // The category is shortened to Bass, but the preset keeps the full path of the file in the
    // subfolder.
    EXPECT_EQ (m.getPresetsInCategory ("Bass").getFirst().file, tree.root.file ("Bass/Sub/C.afx"));
    EXPECT_EQ (presetNames (m, PresetManager::AllCat), (std::vector<std::string> { "A", "B", "C", "D", "F" }));
    EXPECT_TRUE (m.getPresetsInCategory ("Nowhere").isEmpty());
}

TEST (PresetFolders, TheAllListIsOrderedAsInsertingEveryPresetSortedByNameOrdersIt)
{
    // The literal form: every preset, in category order and then name order, put in with the
    // framework's sorted insertion by name, which places equal names (one per category) by its
    // bisection rather than in arrival order.
    const auto literal = [] (const PresetManager& m) {
        struct ByName
        {
            int compareElements (const PresetManager::Preset& a, const PresetManager::Preset& b) const
            {
                return a.name.toString().compare (b.name.toString());
            }
        } byName;
        juce::Array<PresetManager::Preset> all;
        for (const auto& entry : m.categories)
            for (const auto& preset : entry.second.presets)
                all.addSorted (byName, preset.second);
        return all;
    };

    TempRoot root;
    auto p = makeProcessor (root.dir);
    auto& m = *p->presetManager;
    std::mt19937 rng (5);
    const auto pick = [&rng] (int n) { return std::uniform_int_distribution<int> (0, n - 1) (rng); };
    int equalNames = 0;
    for (int round = 0; round < 60; ++round)
    {
        // Up to 40 categories drawing on a pool of up to 60 names, so most names recur.
        const int numCategories = round == 0 ? 0 : 1 + pick (40), pool = 1 + pick (60);
        m.categories.clear();
        for (int c = 0; c < numCategories; ++c)
        {
            const auto category = juce::Identifier (c == 0 ? "User" : "Cat" + juce::String (pick (1000)));
            auto& presets = m.categories[category].presets;
            m.categories[category].name = category;
            for (int n = pick (pool + 1); n > 0; --n)
            {
                const auto name = juce::String (pick (2) == 0 ? "p" : "P") + juce::String (pick (pool));
                const PresetManager::Preset preset (root.file (category.toString() + "/" + name + ".afx"), category);
                presets.emplace (preset.name, preset);
            }
        }

        const auto expected = literal (m);
        const auto all = m.getPresetsInCategory (PresetManager::AllCat);
        ASSERT_EQ (all.size(), expected.size()) << "round " << round;
        for (int i = 0; i < all.size(); ++i)
        {
            ASSERT_EQ (all[i].file, expected[i].file) << "round " << round << ", row " << i;
            equalNames += i > 0 && all[i].name == all[i - 1].name ? 1 : 0;
        }
    }
    EXPECT_GT (equalNames, 1000) << "the rounds must hold many equal names";
}

TEST (PresetFolders, CategoryNamesSortAllFactoryUserThenCodePoints)
{
    // User appears twice, so the comparator must also treat equal names as equal. Upper-case
    // letters have lower code points than lower-case ones, which puts Zeta before alpha.
    juce::StringArray names { "zeta", "User", "Bass", "All", "alpha", "Factory Presets", "Zeta", "bass", "User" };
    PresetManager::CustomComparator comparator;
    // Turns the comparator's three-way result into the less-than test that the standard sort
    // expects.
    juce::SortFunctionConverter<PresetManager::CustomComparator> less (comparator);
    std::stable_sort (names.begin(), names.end(), less);
    EXPECT_EQ (names.joinIntoString ("|"), "All|Factory Presets|User|User|Bass|Zeta|alpha|bass|zeta");
}

TEST (PresetFolders, AnEmptyOrMissingRootHoldsOnlyAnEmptyUser)
{
    for (bool exists : { true, false })
    {
        // The root is a folder inside the temporary one, so that it can really be missing in the
        // second round.
        TempRoot parent;
        const auto root = parent.file ("Presets");
        if (exists)
            root.createDirectory();
        auto counts = std::make_shared<DialogCounts>();
        auto p = makeProcessor (root, counts);
        auto& m = *p->presetManager;

        EXPECT_TRUE (root.getChildFile ("User").isDirectory()) << "the manager creates User";
        EXPECT_EQ (categoryNames (m), (std::vector<std::string> { "User" }));
        EXPECT_TRUE (m.getPresetsInCategory (PresetManager::UserCat).isEmpty());

        const auto before = stateOf (*p);
        // With nothing to step to, both directions must leave the current preset and the state
        // alone, and must not open a dialog.
        m.incrementPreset (true);
        m.incrementPreset (false);
        EXPECT_EQ (m.currentPreset, PresetManager::Preset());
        EXPECT_EQ (stateOf (*p), before);
        EXPECT_EQ (counts->load, 0);
    }
}

TEST (PresetFolders, OfTwoFilesWithOneNameInUserTheUserFoldersStays)
{
    // The walk takes the "User" folder before the root's own files, whatever order the file
    // system lists the root in.
    const PresetTree tree ({ "A.afx", "User/A.afx" });
    auto p = makeProcessor (tree.root.dir);
    const auto user = p->presetManager->getPresetsInCategory (PresetManager::UserCat);
    ASSERT_EQ (user.size(), 1);
    EXPECT_EQ (user[0].file, tree.root.file ("User/A.afx"));
}

TEST (PresetFolders, CategoryFromLocation)
{
    TempRoot root;
    auto p = makeProcessor (root.dir);
    auto& m = *p->presetManager;

    // Builds the path d1/d2/.../d12/. Counting up from a file in it, d12 is the first folder and
    // d3 the tenth, which is where the search upwards stops.
    juce::String deep;
    for (int i = 1; i <= 12; ++i)
        deep << "d" << i << "/";

    // The same path as the root with its last part in upper case. Where case matters, this is
    // another folder outside the root and gives no category; elsewhere it is the root itself and
    // Bass is found.
    const juce::File other = root.dir.getParentDirectory().getChildFile (root.dir.getFileName().toUpperCase());
    struct Case
    {
        juce::File file;
        juce::String category;
    };
    const std::vector<Case> cases {
        { root.file ("A.afx"), "User" },
        { root.file ("User/A.afx"), "User" },
        { root.file ("Bass/A.afx"), "Bass" },
        { root.file ("bass/A.afx"), "bass" },
        { root.file ("Bass/Sub/Deeper/A.afx"), "Bass" },
        { root.file ("d1/d2/d3/d4/d5/d6/d7/d8/d9/d10/A.afx"), "d1" },
        { root.file (deep + "A.afx"), "d3" }, // twelve folders down: the folder ten levels above the file
        { juce::File ("/A.afx"), "" },
        { other.getChildFile ("Bass/A.afx"), juce::File::areFileNamesCaseSensitive() ? "" : "Bass" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (m.getCatFromLocation (c.file).toString(), c.category) << c.file.getFullPathName();

    // The scan agrees for the deep file.
    writeBytes (root.file (deep + "Deep.afx"), stateOf (*p));
    // The file was written after the manager's first walk, so it takes a new one to list it. The
    // walk and the lookup by location must agree, or a preset would change its category between
    // being listed and being loaded.
    m.search();
    EXPECT_EQ (presetNames (m, "d3"), (std::vector<std::string> { "Deep" }));
}

TEST (PresetFolders, LinkCyclesEndTheWalkAndBrokenLinksAreNoPresets)
{
    namespace fs = std::filesystem;
    // The links below form loops of one folder, of a parent and child, and through the root. A
    // walk that followed them without a check would not end by itself. X and Y must still be
    // listed, and once each.
    const PresetTree tree ({ "Loop/X.afx", "Chain/a/Y.afx" });
    const auto path = [&] (const char* relative) { return fs::path (tree.root.file (relative).getFullPathName().toStdString()); };
    fs::create_directory_symlink (path ("Loop"), path ("Loop/again"));                                // a folder holding itself
    fs::create_directory_symlink (tree.root.dir.getFullPathName().toStdString(), path ("Loop/root")); // back to the root
    fs::create_directory_symlink (path ("Chain"), path ("Chain/a/up"));                               // to its parent
    // The link has the right extension and lies in the root, so it would be listed under User if
    // its target were not checked.
    fs::create_symlink (path ("nothing-here.afx"), path ("Broken.afx"));

    auto p = makeProcessor (tree.root.dir);
    auto& m = *p->presetManager;
    EXPECT_EQ (categoryNames (m), (std::vector<std::string> { "User", "Chain", "Loop" }));
    EXPECT_EQ (presetNames (m, "Loop"), (std::vector<std::string> { "X" }));
    EXPECT_EQ (presetNames (m, "Chain"), (std::vector<std::string> { "Y" }));
    EXPECT_TRUE (m.getPresetsInCategory (PresetManager::UserCat).isEmpty());
    EXPECT_FALSE (m.search()) << "a second walk finds nothing new";
}

TEST (PresetFolders, AFolderReachedThroughALinkIsListedUnderEveryPath)
{
    namespace fs = std::filesystem;
    // Real holds R; a link to Real sits under another name, at the top or further down. Whichever
    // the file system lists first, Real keeps its category and the link's path gives its own.
    struct Case
    {
        // The first folder of this path decides the link's category. For Other/Sub/ToReal that is
        // Other; for a link in the root it is the link's own name.
        const char* link; // relative to the root
        const char* linkCategory;
        bool linkFirst; // made before Real's own files
    };
    const std::vector<Case> cases {
        { "Other/ToReal", "Other", false },
        { "Other/ToReal", "Other", true },
        { "Aardvark/ToReal", "Aardvark", false },
        { "Zebra/ToReal", "Zebra", true },
        { "Other/Sub/ToReal", "Other", false },
        { "Alias", "Alias", false },
        { "Alias", "Alias", true },
        { "Zulu", "Zulu", true },
    };
    const auto state = freshState();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.link) + (c.linkFirst ? ", made first" : ""));
        TempRoot root;
        const auto path = [&] (const char* relative) { return fs::path (root.file (relative).getFullPathName().toStdString()); };
        // Creates the folders above the link first, as making a link does not. Running it before
        // or after the files are written varies the order in which the file system may list Real
        // and the link.
        const auto makeLink = [&] {
            fs::create_directories (path (c.link).parent_path());
            fs::create_directory_symlink (path ("Real"), path (c.link));
        };
        root.file ("Real").createDirectory();
        if (c.linkFirst)
            makeLink();
        writeBytes (root.file ("Real/R.afx"), state);
        writeBytes (root.file ("Real/Deep/D.afx"), state);
        if (! c.linkFirst)
            makeLink();
        writeBytes (root.file ("Own/O.afx"), state);

        auto p = makeProcessor (root.dir);
        auto& m = *p->presetManager;
        EXPECT_EQ (presetNames (m, "Real"), (std::vector<std::string> { "D", "R" }));
        // Real and its link must both give D and R. A walk that skipped a folder because it had
        // seen it under another path would leave one of the two categories empty.
        EXPECT_EQ (presetNames (m, c.linkCategory), (std::vector<std::string> { "D", "R" }));
        EXPECT_EQ (presetNames (m, "Own"), (std::vector<std::string> { "O" }));
        const auto viaLink = m.getPresetsInCategory (c.linkCategory);
        // Must stop the test on failure, since the lines below use the second entry. The names are
        // sorted as D, R, so that entry is R.
        ASSERT_EQ (viaLink.size(), 2);
        EXPECT_TRUE (viaLink[1].file.getFullPathName().startsWith (root.file (c.link).getFullPathName())) << "listed by the link's path";
        ASSERT_TRUE (m.loadPreset (viaLink[1]));
        EXPECT_EQ (describe (m.currentPreset), std::string (c.linkCategory) + "/R");
    }
}

TEST (PresetFolders, LinksThatMultiplyPathsEndWithinTheWalksBudget)
{
    namespace fs = std::filesystem;
    // Every level holds a preset and two links to the next: 2^30 paths to the last level.
    TempRoot root;
    const auto state = freshState();
    constexpr int levels = 30;
    for (int i = 0; i < levels; ++i)
        writeBytes (root.file ("L" + juce::String (i) + "/P" + juce::String (i) + ".afx"), state);
    // The last level gets no links, as there is no level after it. The number of paths doubles
    // with each level, so a walk over all of them would not finish in a useful time.
    for (int i = 0; i + 1 < levels; ++i)
        for (const char* link : { "x", "y" })
            fs::create_directory_symlink (root.file ("L" + juce::String (i + 1)).getFullPathName().toStdString(),
                                          root.file ("L" + juce::String (i) + "/" + link).getFullPathName().toStdString());

    auto p = makeProcessor (root.dir);
    auto& m = *p->presetManager;
    const auto all = m.getPresetsInCategory (PresetManager::AllCat);
    EXPECT_FALSE (all.isEmpty());
    // A category keeps one preset per name, and there are 30 categories and 30 names, so 900 is
    // the most the list can hold. How many are found depends on where the walk's budget runs out,
    // so no exact number is expected.
    EXPECT_LE (all.size(), levels * levels);
    for (const auto& preset : all)
        EXPECT_TRUE (preset.file.existsAsFile());
}

TEST (PresetFolders, JunkBehindALinkSpendsOnlyItsOwnShareOfTheWalk)
{
    namespace fs = std::filesystem;
    // Outside the root, a folder of 1000 junk files and one holding 101 links to it: a walk through
    // a link to the latter meets 101,101 entries, more than one category's share.
    TempRoot outside;
    const auto path = [] (const juce::File& f) { return fs::path (f.getFullPathName().toStdString()); };
    outside.file ("files").createDirectory();
    outside.file ("junk").createDirectory();
    for (int i = 0; i < 1000; ++i)
        std::ofstream (path (outside.file ("files/j" + juce::String (i) + ".txt")));
    for (int i = 0; i < 101; ++i)
        fs::create_directory_symlink (path (outside.file ("files")), path (outside.file ("junk/l" + juce::String (i))));

    struct Case
    {
        const char* what;
        int junkLinks;
        bool othersListed; // several of them spend the whole walk's budget
    };
    const Case cases[] = { { "one link to the junk", 1, true }, { "five links to the junk", 5, false } };
    const auto state = freshState();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        TempRoot root;
        for (int k = 0; k < c.junkLinks; ++k)
            fs::create_directory_symlink (path (outside.file ("junk")), path (root.file ("Junk " + juce::String (k))));
        writeBytes (root.file ("User/ok.afx"), state);
        writeBytes (root.file ("Loose.afx"), state);
        writeBytes (root.file ("Bass/B.afx"), state);

        auto p = makeProcessor (root.dir);
        auto& m = *p->presetManager;
        EXPECT_EQ (presetNames (m, PresetManager::UserCat), (std::vector<std::string> { "Loose", "ok" }));
        if (c.othersListed)
        {
            EXPECT_EQ (presetNames (m, "Bass"), (std::vector<std::string> { "B" }));
        }
    }
}

TEST (PresetFolders, FoldersDeeperThanTheLimitAreNotEntered)
{
    TempRoot root;
    juce::String path;
    for (int i = 0; i < PresetFiles::maxScanDepth; ++i)
        path << "f" << i << "/";
    writeBytes (root.file (path + "Last.afx"), freshState());
    writeBytes (root.file (path + "g/TooDeep.afx"), freshState());

    auto p = makeProcessor (root.dir);
    const auto all = p->presetManager->getPresetsInCategory (PresetManager::AllCat);
    ASSERT_EQ (all.size(), 1);
    EXPECT_EQ (all[0].name.toString(), "Last");
}

//==============================================================================
TEST (PresetStepping, NextAndPreviousWrapThroughTheCategories)
{
    // The stepping order is F1, F2, A, B, C, D: the categories in their order and the presets by
    // name within each. A lies in the root and so steps as the first preset of User.
    const PresetTree tree ({ "Factory Presets/F1.afx", "Factory Presets/F2.afx", "A.afx", "User/B.afx", "Bass/C.afx", "bass/D.afx" });
    const bool caseSensitive = juce::File::areFileNamesCaseSensitive();
    if (! caseSensitive)
        GTEST_SKIP() << "the table needs Bass and bass as two folders";

    struct Step
    {
        const char* fromFile; // null: the empty preset
        const char* fromCategory;
        bool forward;
        const char* expected;
    };
    const std::vector<Step> steps {
        { "Factory Presets/F1.afx", "Factory Presets", true, "Factory Presets/F2" },
        { "Factory Presets/F2.afx", "Factory Presets", true, "User/A" },
        { "User/B.afx", "User", true, "Bass/C" },
        { "bass/D.afx", "bass", true, "Factory Presets/F1" },             // last of the last: wraps to the first
        { "Factory Presets/F1.afx", "Factory Presets", false, "bass/D" }, // first of the first: wraps to the last
        { "A.afx", "User", false, "Factory Presets/F2" },                 // first of a category: the previous one's last
        { "Bass/C.afx", "Bass", false, "User/B" },
        { nullptr, nullptr, true, "Factory Presets/F1" },
        { nullptr, nullptr, false, "Factory Presets/F1" },
        { "Bass/Gone.afx", "Bass", true, "Bass/C" }, // a name the category lacks: its first
        { "Bass/Gone.afx", "Bass", false, "Bass/C" },
        { "Pads/P.afx", "Pads", false, "Factory Presets/F1" }, // a category that is not there: the first
    };

    for (const auto& s : steps)
    {
        auto counts = std::make_shared<DialogCounts>();
        auto p = makeProcessor (tree.root.dir, counts);
        auto& m = *p->presetManager;
        // Set directly instead of loaded, since some rows start from a preset that has no file. In
        // the rows without a start, the instance keeps the empty preset it began with.
        if (s.fromFile != nullptr)
            m.currentPreset = tree.preset (s.fromFile, s.fromCategory);
        m.incrementPreset (s.forward);
        EXPECT_EQ (describe (m.currentPreset), s.expected) << (s.fromFile ? s.fromFile : "empty") << (s.forward ? " next" : " previous");
        // Also holds for the starts that do not exist, because a step looks up a listed preset and
        // does not open the one it leaves.
        EXPECT_EQ (counts->load, 0);
    }
}

TEST (PresetStepping, ARefusedPresetIsPassedOverAndLeftAlone)
{
    // Each row: which of the four presets (in stepping order A, B, C, D) are cut short, where the
    // step starts and which preset it lands on; "-" when none loads.
    struct Case
    {
        const char* damaged;
        const char* from;
        bool forward;
        const char* expected;
    };
    // With B and C damaged, a step forward from A tries B, then C, and lands on D. With B, C and D
    // damaged it comes round to A and loads that again. With all four damaged it must stop after
    // one round instead of searching for ever.
    const std::vector<Case> cases {
        { "B", "A", true, "C" }, { "B", "C", false, "A" }, { "BC", "A", true, "D" },  { "BC", "D", false, "A" },  { "D", "C", true, "A" },
        { "A", "D", true, "B" }, { "A", "B", false, "D" }, { "BCD", "A", true, "A" }, { "ABCD", "A", true, "-" }, { "ABCD", "C", false, "-" },
    };
    const auto good = freshState();
    // Half a valid state: the file is there and has the right name, but its content is refused.
    const juce::MemoryBlock cut (good.getData(), good.getSize() / 2);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.damaged) + (c.forward ? " next from " : " previous from ") + c.from);
        TempRoot root;
        for (const char* name : { "A", "B", "C", "D" })
            writeBytes (root.file ("Pads/" + juce::String (name) + ".afx"), std::strchr (c.damaged, name[0]) != nullptr ? cut : good);
        auto counts = std::make_shared<DialogCounts>();
        auto p = makeProcessor (root.dir, counts);
        auto& m = *p->presetManager;
        randomise (*p, 17);
        // Set without a load, because in the last two rows the starting preset is damaged itself
        // and could not be loaded.
        m.currentPreset = PresetManager::Preset (root.file ("Pads/" + juce::String (c.from) + ".afx"), "Pads");
        const auto before = stateOf (*p);

        m.incrementPreset (c.forward);
        if (std::string (c.expected) == "-")
        {
            // When nothing loads, the step must leave the current preset, the values and the
            // record as they were before the first attempt.
            EXPECT_EQ (describe (m.currentPreset), std::string ("Pads/") + c.from);
            EXPECT_EQ (stateOf (*p), before);
        }
        else
        {
            EXPECT_EQ (describe (m.currentPreset), std::string ("Pads/") + c.expected);
        }
        EXPECT_EQ (counts->load, 0);
        // Compares the files with what was written at the start, so stepping over a damaged preset
        // must neither delete nor repair it.
        for (const char* name : { "A", "B", "C", "D" })
            EXPECT_EQ (contentOf (root.file ("Pads/" + juce::String (name) + ".afx")), std::strchr (c.damaged, name[0]) != nullptr ? cut : good);
    }
}

TEST (PresetStepping, OneFilledCategoryWrapsWithinItself)
{
    const PresetTree tree ({ "User/A.afx", "User/B.afx" });
    auto p = makeProcessor (tree.root.dir);
    auto& m = *p->presetManager;
    // B is the last preset of the only category that has any, so the next step wraps to A. The
    // step back from A then wraps to B.
    ASSERT_TRUE (m.loadPreset (tree.preset ("User/B.afx", "User")));
    m.incrementPreset (true);
    EXPECT_EQ (describe (m.currentPreset), "User/A");
    m.incrementPreset (false);
    EXPECT_EQ (describe (m.currentPreset), "User/B");
}

TEST (PresetStepping, FromAUserCategoryLeftEmptyStartsAtTheFirstPreset)
{
    const PresetTree tree ({ "Factory Presets/F1.afx", "User/T.afx" });
    auto p = makeProcessor (tree.root.dir);
    auto& m = *p->presetManager;
    ASSERT_TRUE (m.loadPreset (tree.preset ("User/T.afx", "User")));

    // T vanishes; the rescan empties User, which stays. A host restoring a state that names T
    // leaves T current in the emptied User.
    const auto namingT = stateOf (*p);
    ASSERT_TRUE (tree.root.file ("User/T.afx").deleteFile());
    // The restore runs on this thread, so the record is taken at once. It is matched against the
    // list from before the rescan, which is why T becomes current although its file is gone.
    p->setStateInformation (namingT.getData(), (int) namingT.getSize());
    ASSERT_TRUE (m.getPresetsInCategory (PresetManager::UserCat).isEmpty());
    ASSERT_EQ (describe (m.currentPreset), "User/T");

    for (bool forward : { true, false })
    {
        // Set again for each direction, since the first step has moved on to F1.
        m.currentPreset = tree.preset ("User/T.afx", "User");
        m.incrementPreset (forward);
        EXPECT_EQ (describe (m.currentPreset), "Factory Presets/F1");
    }
}

// B is deleted after the walk and is still listed, so the step tries to load a file that is gone.
// That asks the user, unlike a damaged file, which is passed over.
TEST (PresetStepping, AVanishedTargetOpensTheLoadDialog)
{
    const PresetTree tree ({ "User/A.afx", "User/B.afx" });
    auto counts = std::make_shared<DialogCounts>();
    auto p = makeProcessor (tree.root.dir, counts);
    auto& m = *p->presetManager;
    ASSERT_TRUE (m.loadPreset (tree.preset ("User/A.afx", "User")));
    ASSERT_TRUE (tree.root.file ("User/B.afx").deleteFile());
    const auto before = stateOf (*p);
    m.incrementPreset (true);
    EXPECT_EQ (counts->load, 1);
    EXPECT_EQ (stateOf (*p), before);
}

//==============================================================================
TEST (CurrentPreset, LoadRecordsTheFileAndCategoryInTheState)
{
    const PresetTree tree ({ "Bass/C.afx", "User/B.afx" });
    auto p = makeProcessor (tree.root.dir);
    auto& m = *p->presetManager;
    EXPECT_EQ (m.currentPreset, PresetManager::Preset());
    // A fresh instance has no record at all, so its saved state does not claim a preset.
    EXPECT_FALSE (p->parameterManager.apvts->state.getChildWithName (PresetManager::CurrentPresetTreeId).isValid());

    // Loading twice shows that the second record replaces the first. If it were added beside it,
    // the count below would be 2.
    for (const auto* relative : { "Bass/C.afx", "User/B.afx" })
    {
        const auto preset = PresetManager::Preset (tree.root.file (relative), m.getCatFromLocation (tree.root.file (relative)));
        ASSERT_TRUE (m.loadPreset (preset));
        EXPECT_EQ (m.currentPreset, preset);
        EXPECT_EQ (recordedFile (*p), tree.root.file (relative).getFullPathName());
        EXPECT_EQ (recordedCategory (*p), preset.category.toString());

        const auto& state = p->parameterManager.apvts->state;
        int records = 0;
        for (const auto& child : state)
            records += child.hasType (PresetManager::CurrentPresetTreeId) ? 1 : 0;
        EXPECT_EQ (records, 1);
        // The record must stay the last child, so that its place in the saved bytes does not
        // depend on which presets were loaded before.
        EXPECT_TRUE (state.getChild (state.getNumChildren() - 1).hasType (PresetManager::CurrentPresetTreeId));
        EXPECT_EQ (state.getChildWithName (PresetManager::CurrentPresetTreeId).getNumProperties(), 2);
    }
}

TEST (CurrentPreset, ARestoredStateMatchesItsRecordToKnownPresets)
{
    const PresetTree tree ({ "Bass/C.afx", "Pads/P.afx", "Keys/P.afx", "User/B.afx" });

    struct Case
    {
        const char* recordedFile;
        const char* recordedCategory;
        const char* expected;
    };
    // P exists in both Pads and Keys. A record that names one of these two categories gets that
    // one; a record with an unknown category gets the first in category order, which is Keys.
    const std::vector<Case> cases {
        { "Bass/C.afx", "Bass", "Bass/C" },
        { "Gone/C.afx", "Gone", "Bass/C" },                        // vanished: the same name in another category
        { "Keys/P.afx", "Keys", "Keys/P" },                        // its own category first
        { "Elsewhere/P.afx", "Elsewhere", "Keys/P" },              // else the first category in order that has it
        { "Gone/Z.afx", "Gone", "Default Preset/Default Preset" }, // nowhere: the empty preset
    };

    for (const auto& c : cases)
    {
        auto source = makeProcessor (tree.root.dir);
        // Takes a path and a category without loading the file, so the saved state can name a
        // preset that does not exist.
        source->presetManager->setCurrentPreset (tree.root.file (c.recordedFile), c.recordedCategory);
        const auto bytes = stateOf (*source);

        auto target = makeProcessor (tree.root.dir);
        // The target starts with another preset. The expected one must then come from the restored
        // record, and in the last row the match that fails has to clear B.
        ASSERT_TRUE (target->presetManager->loadPreset (tree.preset ("User/B.afx", "User")));
        target->setStateInformation (bytes.getData(), (int) bytes.getSize());
        EXPECT_EQ (describe (target->presetManager->currentPreset), c.expected) << c.recordedFile;
    }
}

TEST (CurrentPreset, AStateWithoutARecordLeavesTheCurrentPreset)
{
    const PresetTree tree ({ "Bass/C.afx" });
    auto bare = makeProcessor (tree.root.dir);
    // Nothing was loaded in this instance, so its state carries no record.
    const auto bytes = stateOf (*bare);

    auto p = makeProcessor (tree.root.dir);
    ASSERT_TRUE (p->presetManager->loadPreset (tree.preset ("Bass/C.afx", "Bass")));
    p->setStateInformation (bytes.getData(), (int) bytes.getSize());
    EXPECT_EQ (describe (p->presetManager->currentPreset), "Bass/C");

    // Empty texts are ignored as well.
    p->presetManager->setCurrentPreset (juce::File(), "Bass");
    EXPECT_EQ (describe (p->presetManager->currentPreset), "Bass/C");
}

TEST (CurrentPreset, AStateRestoredFromAHostThreadIsTakenOnTheMessageThread)
{
    const PresetTree tree ({ "Bass/C.afx", "User/B.afx" });
    auto source = makeProcessor (tree.root.dir);
    ASSERT_TRUE (source->presetManager->loadPreset (tree.preset ("Bass/C.afx", "Bass")));
    randomise (*source, 11);
    const auto bytes = stateOf (*source);

    auto p = makeProcessor (tree.root.dir);
    Recorder recorder;
    p->presetManager->addListener (&recorder);
    ASSERT_TRUE (p->presetManager->loadPreset (tree.preset ("User/B.afx", "User")));
    recorder.changed.clear();
    recorder.threads.clear();

    // The thread is joined before the checks, so whatever the restore does directly is already
    // done, and whatever is still open must be waiting in the message queue.
    std::thread host ([&] { p->setStateInformation (bytes.getData(), (int) bytes.getSize()); });
    host.join();

    EXPECT_TRUE (recorder.changed.empty()) << "no listener is called from the host's thread";
    EXPECT_EQ (describe (p->presetManager->currentPreset), "User/B");
    // The values cannot wait for the message thread, as the host may process audio right after the
    // restore. The current preset and its listeners can, and follow with the pump.
    expectSameValues (valuesOf (*p), valuesOf (*source), "the parameters arrive at once");

    pump();
    ASSERT_FALSE (recorder.changed.empty());
    EXPECT_EQ (describe (recorder.changed.back()), "Bass/C");
    EXPECT_EQ (describe (p->presetManager->currentPreset), "Bass/C");
    // This thread runs the message queue in the test, so each notification must carry its id.
    for (const auto& id : recorder.threads)
        EXPECT_EQ (id, std::this_thread::get_id());
    p->presetManager->removeListener (&recorder);
}

//==============================================================================
TEST (PresetListeners, AreToldLastRegisteredFirstAndOnRegistering)
{
    const PresetTree tree ({ "Bass/C.afx" });
    auto p = makeProcessor (tree.root.dir);
    auto& m = *p->presetManager;

    std::vector<std::string> log;
    // All three write their own mark into one shared log, which shows the order between listeners
    // and not just how often each was told.
    Recorder first (&log, "1"), second (&log, "2"), third (&log, "3");
    m.addListener (&first);
    m.addListener (&second);
    m.addListener (&third);
    m.addListener (&second); // already there: told again, not added again
    m.addListener (nullptr);
    // Registering tells the new listener alone, so the log holds one mark per call. The null
    // listener leaves no mark and is not added to the list.
    EXPECT_EQ (log, (std::vector<std::string> { "1", "2", "3", "2" }));
    EXPECT_EQ (m.listeners.size(), 3);

    log.clear();
    ASSERT_TRUE (m.loadPreset (tree.preset ("Bass/C.afx", "Bass")));
    // Two to four notifications per record, each telling all three, last registered first.
    ASSERT_FALSE (log.empty());
    // The loop below takes three marks at a time, so a log with a remainder would make it read
    // past the end.
    ASSERT_EQ (log.size() % 3, 0u);
    for (size_t i = 0; i < log.size(); i += 3)
        EXPECT_EQ ((std::vector<std::string> (log.begin() + (long) i, log.begin() + (long) i + 3)), (std::vector<std::string> { "3", "2", "1" }));
    EXPECT_EQ (describe (third.changed.back()), "Bass/C");

    for (auto* r : { &first, &second, &third })
        m.removeListener (r);
}

TEST (PresetListeners, AListenerMayLeaveWhileBeingTold)
{
    const PresetTree tree ({ "Bass/C.afx" });
    auto p = makeProcessor (tree.root.dir);
    auto& m = *p->presetManager;

    // Removes itself from the manager in the middle of being told, which changes the list while
    // the manager is going through it.
    struct Leaver : public Recorder
    {
        PresetManager* manager = nullptr;
        void presetChanged (const PresetManager::Preset& preset) override
        {
            Recorder::presetChanged (preset);
            manager->removeListener (this);
        }
    };
    Recorder below, above;
    Leaver leaver;
    leaver.manager = &m;
    m.addListener (&below);
    m.addListener (&above);
    leaver.changed.clear();
    m.listeners.add (&leaver); // joins without the greeting that would make it leave at once
    m.addListener (&above);

    // The leaver was added last and is told first, so the list shrinks before the other two have
    // had their turn. Both must still hear of the change, and the leaver must not be told a second
    // time, although a load notifies more than once.
    ASSERT_TRUE (m.loadPreset (tree.preset ("Bass/C.afx", "Bass")));
    EXPECT_EQ (leaver.changed.size(), 1u);
    EXPECT_FALSE (m.listeners.contains (&leaver));
    EXPECT_EQ (describe (below.changed.back()), "Bass/C");
    EXPECT_EQ (describe (above.changed.back()), "Bass/C");
    m.removeListener (&below);
    m.removeListener (&above);
}

TEST (PresetListeners, ListChangesArePostedAndAVanishedCategoryGoes)
{
    const PresetTree tree ({ "Bass/C.afx", "Pads/P.afx" });
    auto p = makeProcessor (tree.root.dir);
    auto& m = *p->presetManager;
    Recorder recorder;
    m.addListener (&recorder);
    ASSERT_TRUE (m.loadPreset (tree.preset ("Bass/C.afx", "Bass")));
    pump();
    recorder.listChanged = 0;

    // The last file of Pads goes and a new category appears.
    ASSERT_TRUE (tree.root.file ("Pads/P.afx").deleteFile());
    writeBytes (tree.root.file ("Keys/K.afx"), tree.bytes);
    // Naming the preset that is already current still checks the folders, so the list follows
    // changes on disk without a separate call to search.
    m.setCurrentPreset (tree.root.file ("Bass/C.afx"), "Bass");
    EXPECT_EQ (recorder.listChanged, 0) << "told later, not inside the call";
    EXPECT_EQ (categoryNames (m), (std::vector<std::string> { "User", "Bass", "Keys" }));

    pump();
    EXPECT_GE (recorder.listChanged, 1);
    EXPECT_EQ (describe (m.currentPreset), "Bass/C");

    // Emptied, User stays.
    ASSERT_TRUE (tree.root.file ("Keys/K.afx").deleteFile());
    m.setCurrentPreset (tree.root.file ("Bass/C.afx"), "Bass");
    // A category goes when its last preset goes. User is the exception: it has held no preset in
    // this whole test and is still listed.
    EXPECT_EQ (categoryNames (m), (std::vector<std::string> { "User", "Bass" }));
    m.removeListener (&recorder);
}

TEST (PresetListeners, ATreeLeftAloneIsNotWalkedAgainButEveryChangeIsSeen)
{
    namespace fs = std::filesystem;
    // The tree is dated an hour back, as one that has sat on disk: a record then trusts the last
    // walk, until any folder that walk saw changes, or a preset that is a link loses its file.
    struct Change
    {
        const char* what;
        // Gets the root, a folder outside it and the bytes of a valid state. The outside folder
        // holds the targets of the links, whose changes leave the folders below the root
        // untouched.
        std::function<void (const TempRoot& root, const TempRoot& outside, const juce::MemoryBlock&)> make;
        std::vector<std::string> expected; // every listed preset as category/name, User aside
    };
    const auto link = [] (const juce::File& target, const juce::File& at) {
        fs::create_directory_symlink (target.getFullPathName().toStdString(), at.getFullPathName().toStdString());
    };
    using B = const juce::MemoryBlock&;
    const std::vector<Change> changes {
        { "nothing", [] (const TempRoot&, const TempRoot&, B) {}, { "Bass/C", "Deep/E", "Keys/K", "Keys/L", "Keys/S" } },
        // Proof that the record did not walk: a file slipped in with its folder's stamp put back.
        { "a file added behind the stamps' back",
          [] (const TempRoot& r, const TempRoot&, B b) {
              const fs::path keys (r.file ("Keys").getFullPathName().toStdString());
              // Adding a file changes the folder's time stamp, so it is saved and put back. The
              // new file must then stay unlisted; if it shows up, the record walked the tree
              // although no stamp had changed.
              const auto stamp = fs::last_write_time (keys);
              writeBytes (r.file ("Keys/Hidden.afx"), b);
              fs::last_write_time (keys, stamp);
          },
          { "Bass/C", "Deep/E", "Keys/K", "Keys/L", "Keys/S" } },
        { "a file added",
          [] (const TempRoot& r, const TempRoot&, B b) { writeBytes (r.file ("Keys/M.afx"), b); },
          { "Bass/C", "Deep/E", "Keys/K", "Keys/L", "Keys/M", "Keys/S" } },
        { "a file removed",
          [] (const TempRoot& r, const TempRoot&, B) { r.file ("Keys/L.afx").deleteFile(); },
          { "Bass/C", "Deep/E", "Keys/K", "Keys/S" } },
        { "a file three folders down added",
          [] (const TempRoot& r, const TempRoot&, B b) { writeBytes (r.file ("Deep/a/b/F.afx"), b); },
          { "Bass/C", "Deep/E", "Deep/F", "Keys/K", "Keys/L", "Keys/S" } },
        { "a category added",
          [] (const TempRoot& r, const TempRoot&, B b) { writeBytes (r.file ("Pads/P.afx"), b); },
          { "Bass/C", "Deep/E", "Keys/K", "Keys/L", "Keys/S", "Pads/P" } },
        { "a category removed", [] (const TempRoot& r, const TempRoot&, B) { r.file ("Keys").deleteRecursively(); }, { "Bass/C", "Deep/E" } },
        { "a file renamed",
          [] (const TempRoot& r, const TempRoot&, B) { r.file ("Keys/L.afx").moveFileTo (r.file ("Keys/N.afx")); },
          { "Bass/C", "Deep/E", "Keys/K", "Keys/N", "Keys/S" } },
        { "a file turned into a folder",
          [] (const TempRoot& r, const TempRoot&, B) {
              // The name stays the same and just the kind of entry changes, so a check by name and
              // extension alone would go on listing L.
              r.file ("Keys/L.afx").deleteFile();
              r.file ("Keys/L.afx").createDirectory();
          },
          { "Bass/C", "Deep/E", "Keys/K", "Keys/S" } },
        { "a linked folder gains a file",
          [link] (const TempRoot& r, const TempRoot& o, B b) {
              // The link is made before the file is added behind it, so X has to be found through
              // a folder that the first walk did not know.
              link (o.file ("Shelf"), r.file ("Bass/Shelf"));
              writeBytes (o.file ("Shelf/X.afx"), b);
          },
          { "Bass/C", "Bass/X", "Deep/E", "Keys/K", "Keys/L", "Keys/S" } },
        { "the file of a linked preset removed",
          [] (const TempRoot&, const TempRoot& o, B) { o.file ("S.afx").deleteFile(); },
          { "Bass/C", "Deep/E", "Keys/K", "Keys/L" } },
    };

    const auto state = freshState();
    for (const auto& change : changes)
    {
        SCOPED_TRACE (change.what);
        TempRoot root, outside;
        for (const char* f : { "Bass/C.afx", "Keys/K.afx", "Keys/L.afx", "Deep/a/b/c/E.afx" })
            writeBytes (root.file (f), state);
        writeBytes (outside.file ("S.afx"), state);
        // S is a link to a file outside the root. Deleting that file changes no folder stamp
        // inside the root, so the presets that are links must be checked one by one.
        fs::create_symlink (outside.file ("S.afx").getFullPathName().toStdString(), root.file ("Keys/S.afx").getFullPathName().toStdString());
        outside.file ("Shelf").createDirectory();

        // Sets the stamps of the root and of the folders below it an hour back. The root needs a
        // line of its own, as the iterator gives just what is inside it. Links are left out,
        // because setting the time through one would change the folder it points to.
        const auto age = [&root] {
            const auto past = fs::file_time_type::clock::now() - std::chrono::hours (1);
            const fs::path top (root.dir.getFullPathName().toStdString());
            fs::last_write_time (top, past);
            for (const auto& entry : fs::recursive_directory_iterator (top))
                if (entry.is_directory() && ! entry.is_symlink())
                    fs::last_write_time (entry.path(), past);
        };
        auto p = makeProcessor (root.dir); // creates User
        auto& m = *p->presetManager;
        age();
        // Has to come after the ageing. The stamps remembered from the walk in the constructor
        // would differ from the new ones, and the first record would walk again in every case.
        m.search(); // a walk whose stamps are settled
        change.make (root, outside, state);

        // The preset stays the same in each case, so a difference in the list comes from the
        // change on disk and not from the record.
        m.setCurrentPreset (root.file ("Bass/C.afx"), "Bass");
        std::vector<std::string> listed;
        for (const auto& preset : m.getPresetsInCategory (PresetManager::AllCat))
            if (preset.category != PresetManager::UserCat)
                listed.push_back (describe (preset));
        // The list arrives ordered by name, while the expected texts are ordered by category
        // first.
        std::sort (listed.begin(), listed.end());
        EXPECT_EQ (listed, change.expected);
    }
}

TEST (PresetListeners, TheCurrentPresetVanishingIsReMatched)
{
    const PresetTree tree ({ "Bass/C.afx", "Keys/C.afx" });
    auto p = makeProcessor (tree.root.dir);
    auto& m = *p->presetManager;
    // Both categories hold a preset named C, so when one file vanishes the other can take its
    // place by name.
    ASSERT_TRUE (m.loadPreset (tree.preset ("Keys/C.afx", "Keys")));
    const auto namingKeys = stateOf (*p);

    // A restore matches against the presets before its rescan, which then finds Keys/C gone.
    ASSERT_TRUE (tree.root.file ("Keys/C.afx").deleteFile());
    p->setStateInformation (namingKeys.getData(), (int) namingKeys.getSize());
    EXPECT_EQ (describe (m.currentPreset), "Keys/C");
    // Runs the posted re-match. By then the rescan has dropped Keys/C, and the name leads to
    // Bass/C.
    pump();
    EXPECT_EQ (describe (m.currentPreset), "Bass/C");
    // The record in the state has to follow the re-match; otherwise the next save of the session
    // would name the deleted file again.
    EXPECT_EQ (recordedFile (*p), tree.root.file ("Bass/C.afx").getFullPathName());
}

TEST (PresetListeners, NothingPostedRunsAfterTheManagerIsGone)
{
    const PresetTree tree ({ "Bass/C.afx", "Pads/P.afx" });
    // Declared outside the block so that it outlives the manager. A late call would then be
    // recorded and fail the test instead of reaching a dead object.
    Recorder recorder;
    {
        auto p = makeProcessor (tree.root.dir);
        auto& m = *p->presetManager;
        m.addListener (&recorder);
        ASSERT_TRUE (m.loadPreset (tree.preset ("Pads/P.afx", "Pads")));
        pump();
        recorder.listChanged = 0;
        // Cleared together with the counter, so what was told before the steps below were queued
        // does not count.
        recorder.changed.clear();

        // A list change and a re-match are now queued, and two dialog results.
        ASSERT_TRUE (tree.root.file ("Pads/P.afx").deleteFile());
        m.setCurrentPreset (tree.root.file ("Pads/P.afx"), "Pads");
        m.loadDialogChose (tree.root.file ("Bass/C.afx"));
        m.saveDialogChose (tree.root.file ("User/After"));
        // Setting the current preset tells the listener directly, while the manager still exists.
        // Those calls are allowed and are dropped here.
        recorder.changed.clear();
        // The listener stays registered: only the guard keeps the queued steps away from it.
    }
    // The queue is run after the manager is gone. Each step still waiting must notice this and do
    // nothing, including the save that would have created After.afx.
    pump();
    EXPECT_EQ (recorder.listChanged, 0);
    EXPECT_TRUE (recorder.changed.empty());
    EXPECT_FALSE (tree.root.file ("User/After.afx").exists());
}
