/*
 * Checks how file paths map to fs::FileType values and back, how GetExtension produces the text
 * used in messages, and the utils string helpers and Version ordering. Most tests are tables of
 * cases run through one call, with SCOPED_TRACE or a streamed message so a failing row names its
 * input. GetFileType looks only at the text after the last dot of the whole path, ignoring case.
 * GetExtension lowercases from the first dot of the last path component. One test calls the lookup
 * from several threads at once, so its table must give the same answers whichever thread builds
 * it.
 */
#include <kitbase/FileType.h>
#include <kitbase/Version.h>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using fs::FileType;

TEST(FileTypeTest, KindOfNames)
{
    // One row of the table; an empty optional means the lookup must find no type.
    struct Case
    {
        std::string path;
        std::optional<FileType> expected;
    };
    // Worked cases: "/srv/my.ply/file" ends in "ply/file" after its last dot and so matches
    // nothing; ".png" leaves "png" and matches; "x.png " keeps the trailing space, so nothing is
    // trimmed; "name." leaves nothing after the dot and matches nothing.
    const Case cases[] = {
        {"model.PLY", FileType::PLY},
        {"C:\\data\\model.ply", FileType::PLY},
        {"/home/u/model.Ply", FileType::PLY},
        {"scan.kdat", FileType::KDAT},
        {"scene.tesk", FileType::TESK},
        {"mesh.final.OBJ", FileType::OBJ},
        {"a.dae", FileType::DAE},
        {"a.stl", FileType::STL},
        {"a.FBX", FileType::FBX},
        {"walk.bvh", FileType::BVH},
        {"photo.JPG", FileType::JPG},
        {"x.png", FileType::PNG},
        {"x.gif", FileType::GIF},
        {"x.bmp", FileType::BMP},
        {"grid.exr", FileType::EXR},
        {"C:/mixed\\dirs/file.Exr", FileType::EXR},
        // The text after the last dot of the whole path, or the whole path without a dot.
        {"archive.tar.gz", std::nullopt},
        {"readme", std::nullopt},
        {"ply", FileType::PLY},
        {"PLY", FileType::PLY},
        {"C:\\my.data\\file", std::nullopt},
        {"/srv/my.ply/file", std::nullopt},
        {"name.", std::nullopt},
        {"", std::nullopt},
        {".png", FileType::PNG},
        {"image.jpeg", std::nullopt},
        {"image.tif", std::nullopt},
        {"x.png ", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // The trace prints the path of the failing row, which EXPECT_EQ on two optionals would not
        // show.
        EXPECT_EQ(fs::GetFileType(c.path), c.expected);
    }
}

TEST(FileTypeTest, ValuesAndNamesRoundTrip)
{
    // Names are listed in enumerator order, so the index into this array is the enumerator's
    // numeric value: 0 is kdat and 12 is exr.
    const char* names[] = {"kdat", "tesk", "ply", "obj", "dae", "stl", "fbx", "bvh", "jpg", "png", "gif", "bmp", "exr"};
    // A one-byte underlying type lets the loop walk values with uint8_t and lets 255 below be cast
    // to a FileType.
    static_assert(sizeof(FileType) == 1, "stored as one byte");
    // Thirteen values, 0 to 12, one per name, so every enumerator is covered.
    for (uint8_t value = 0; value < 13; ++value) {
        const auto type = static_cast<FileType>(value);
        EXPECT_EQ(fs::ToString(type), names[value]);
        // Feeding each name back through a path such as "f.ply" must return the same value, so
        // ToString and GetFileType agree on every type.
        EXPECT_EQ(fs::GetFileType(std::string("f.") + names[value]), type);
    }
    // Values past the last enumerator give an empty string.
    EXPECT_EQ(fs::ToString(static_cast<FileType>(13)), "");
    EXPECT_EQ(fs::ToString(static_cast<FileType>(255)), "");
}

TEST(FileTypeTest, ExtensionForMessagesStartsAtTheFirstDotOfTheName)
{
    // GetExtension starts at the first dot of the last component and lowercases: in
    // "C:\\data\\scan.old.tga" the name is "scan.old.tga", giving "old.tga"; in
    // "/a.b/c.d/scan.TGA" the dots in the folders are skipped, giving "tga".
    const std::pair<std::string, std::string> cases[] = {
        {"photo.Final.JPG", "final.jpg"},
        {"C:\\data\\scan.old.tga", "old.tga"},
        {"/a.b/c.d/scan.TGA", "tga"},
        {"dir.x/readme", "dir.x/readme"}, // no dot in the name: the whole path
        {"README", "readme"},
        {"name.", ""},
    };
    for (const auto& [path, expected] : cases)
        EXPECT_EQ(fs::GetExtension(path), expected) << path;
}

TEST(FileTypeTest, FirstLookupFromManyThreads)
{
    // The table is built on first use; whichever thread comes first, all agree.
    std::vector<std::thread> threads;
    // Atomic because all eight threads add to it at once.
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Each round checks a hit with mixed case and a miss, since "jpeg" is not a known
            // name. A table that is read before it is fully built would fail one of the two.
            for (int i = 0; i < 1000; ++i)
                if (fs::GetFileType("a.Bmp") != FileType::BMP || fs::GetFileType("a.jpeg"))
                    ++wrong;
        });
    for (auto& thread : threads)
        thread.join();
    // All 8000 rounds must have agreed.
    EXPECT_EQ(wrong.load(), 0);
}

TEST(StringHelpersTest, Split)
{
    struct Case
    {
        std::string text;
        std::string delimiters;
        std::vector<std::string> expected;
    };
    // Any one character of the delimiter string splits, and empty pieces are dropped: ",,a,,b,"
    // gives {"a", "b"}. An empty delimiter string leaves the text whole, and empty text gives no
    // pieces.
    const Case cases[] = {
        {"1920, 1080", ", ", {"1920", "1080"}},
        {"1920,1080", ", ", {"1920", "1080"}},
        {"1920 1080", ", ", {"1920", "1080"}},
        {",,a,,b,", ",", {"a", "b"}},
        {"", ",", {}},
        {",,,", ",", {}},
        {"abc", ",", {"abc"}},
        {"abc", "", {"abc"}},
        {"a;b,c d", ",;", {"a", "b", "c d"}},
    };
    for (const Case& c : cases) {
        const auto pieces = utils::Split(c.text, c.delimiters);
        EXPECT_EQ(pieces, c.expected) << "'" << c.text << "' by '" << c.delimiters << "'";
        // The result may hold no spare capacity, so Split has to size its vector exactly.
        EXPECT_EQ(pieces.capacity(), pieces.size());
    }
}

TEST(StringHelpersTest, ToLowerAndWhitespace)
{
    // Only ASCII letters change; the multi-byte "ÄÖ" passes through unchanged.
    EXPECT_EQ(utils::ToLower("MiXeD 123 ÄÖ.PLY"), "mixed 123 ÄÖ.ply");
    EXPECT_EQ(utils::WHITESPACE, std::string(" \t\n\r\f\v"));
    EXPECT_EQ(utils::WHITESPACE.size(), 6u);
    EXPECT_EQ(utils::WHITESPACE.back(), '\v');
    // With size 6 and no '\0', the terminating null of the literal is not counted as whitespace.
    EXPECT_EQ(utils::WHITESPACE.find('\0'), std::string::npos);
}

TEST(VersionTest, ComparesMajorThenMinorThenPatch)
{
    using utils::Version;
    // Sorted ascending by major, then minor, then patch: {0, 9, 1} comes before {1, 0, 0} although
    // its minor and patch are larger, and {4, 6, 0} comes before {10, 0, 0} by number, not as
    // text.
    const Version ordered[] = {{0, 0, 0}, {0, 0, 9}, {0, 9, 0}, {0, 9, 1}, {1, 0, 0}, {1, 2, 0}, {4, 6, 0}, {10, 0, 0}};
    const size_t count = sizeof(ordered) / sizeof(ordered[0]);
    // Every pair is compared, including each element with itself, so < must be strict while == and
    // >= agree with the indices.
    for (size_t i = 0; i < count; ++i)
        for (size_t j = 0; j < count; ++j) {
            EXPECT_EQ(ordered[i] < ordered[j], i < j) << i << " " << j;
            EXPECT_EQ(ordered[i] == ordered[j], i == j);
            EXPECT_EQ(ordered[i] >= ordered[j], i >= j);
        }
    const Version v(4, 6, 0);
    EXPECT_EQ(v.major, 4u);
    EXPECT_EQ(v.minor, 6u);
    EXPECT_EQ(v.patch, 0u);
    // A default-constructed Version is 0.0.0.
    EXPECT_EQ(Version(), Version(0, 0, 0));
}
