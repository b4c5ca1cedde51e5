// Listing one folder's files by ending, as the matcap list uses it.
#include <orvo/core/ResourceRegistry.h>
#include <orvo/modules/ListFilesWithExtension.h>

#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Names = std::vector<std::string>;

// Recreates the named folder under the test binary directory with a subfolder called "x.png" and
// five files, each holding its own name; no expected list contains "x.png", so folders are not
// listed.
std::string MakeFolder(const std::string& name)
{
    const std::filesystem::path folder =
        std::filesystem::path(ORVO_TEST_BINARY_DIR) / "orvo_test_data" / name;
    // Clears what an earlier run left, including the ".png" file written further down, which would
    // otherwise put an empty stem at the front of the first stems check.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder / "x.png");
    for (const char* file : {"copper.png", "Zinc.png", "gold.old.png", "shiny.PNG", "notes.txt"})
        std::ofstream(folder / file) << file;
    return folder.string();
}

TEST(ListFilesWithExtensionTest, ListsFilesOfTheEndingInByteOrder)
{
    const std::string folder = MakeFolder("ListFilesByEnding");
    struct Case
    {
        std::string directory, ending;
        Names names;
    };
    // Byte order, not case-folded: 'Z' (0x5A) sorts before 'c' (0x63), so "Zinc.png" comes first;
    // "shiny.PNG" is absent because the ending must match case exactly.
    const Names png = {"Zinc.png", "copper.png", "gold.old.png"};
    // Trailing separators of either kind, even mixed, give the same list; ".old.png" matches only
    // "gold.old.png", so the ending is a plain suffix; an empty ending lists every file but not
    // the "x.png" folder.
    const Case cases[] = {
        {folder, ".png", png},
        {folder + "/", ".png", png},
        {folder + "\\", ".png", png},
        {folder + "//\\/", ".png", png},
        {folder, ".PNG", {"shiny.PNG"}},
        {folder, ".old.png", {"gold.old.png"}},
        {folder, "", {"Zinc.png", "copper.png", "gold.old.png", "notes.txt", "shiny.PNG"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(orvo::modules::ListFilesWithExtension(c.directory, c.ending), c.names) << c.directory << " " << c.ending;

    // As the matcap list shows them: stems, whose positions are the values;
    // a file named just ".png" comes first and gives the empty item.
    auto stems = [&folder] {
        Names result;
        for (const std::string& name : orvo::modules::ListFilesWithExtension(folder, ".png"))
            result.push_back(orvo::GetFileStem(name));
        return result;
    };
    EXPECT_EQ(stems(), (Names{"Zinc", "copper", "gold"}));
    // '.' (0x2E) sorts below 'Z', so the file named ".png" lists first and its stem is empty.
    std::ofstream(folder + "/.png") << "x";
    EXPECT_EQ(stems(), (Names{"", "Zinc", "copper", "gold"}));
}

TEST(ListFilesWithExtensionTest, MissingOrUnreadableFolderGivesAnEmptyListAndOneWarning)
{
    const std::string folder = MakeFolder("ListFilesMissing");
    struct Case
    {
        std::string directory;
    };
    // One path does not exist and the other names a regular file, not a folder.
    const Case cases[] = {{folder + "/absent"}, {folder + "/notes.txt"}};
    for (const Case& c : cases) {
        // A recorder per case, so each case's counts start at zero.
        orvo_test::LogRecorder log;
        EXPECT_TRUE(orvo::modules::ListFilesWithExtension(c.directory, ".png").empty()) << c.directory;
        // The warning names the path with a '/' appended, and it is the only message logged.
        EXPECT_EQ(log.CountContaining(utils::LogEntry::Warning, {c.directory + "/"}), 1u) << c.directory;
        EXPECT_EQ(log.Count(), 1u) << c.directory;
    }
}

} // namespace
