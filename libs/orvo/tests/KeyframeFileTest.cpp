// The camera animator's key-frame file read back by Python's json, files
// written by Python and by hand read in, malformed files refused element by
// element, a save that cannot complete, and the cubic track against numpy.
// No GL: the file functions and the track work without a window.
#include <orvo/modules/KeyframeFile.h>

#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

using orvo::Camera;
using orvo::modules::detail::CameraTrack;
using orvo::modules::detail::ReadKeyframeFile;
using orvo::modules::detail::WriteKeyframeFile;
using Type = utils::LogEntry::Type;

// The log caller names that every load message and every save failure must carry; the tests
// compare them exactly.
const char* const LOAD_SOURCE = "orvo::modules::CameraAnimGadget::LoadAnimation";
const char* const SAVE_SOURCE = "orvo::modules::CameraAnimGadget::SaveAnimation";

// Gives each test its own folder named after the running test, and empties it first, so files left
// by an earlier run cannot satisfy or break a check.
std::string Folder()
{
    const std::string folder = std::string(ORVO_TEST_BINARY_DIR) + "/KeyframeFileTest_" +
                               ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/";
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

// Runs the Python helper with its stderr merged into stdout and returns everything it printed. If
// popen fails, the result is an empty string, so the caller's comparison fails instead of
// crashing. Paths are wrapped in single quotes, so they must not contain one.
std::string RunScript(const std::string& arguments)
{
    const std::string command = "/usr/bin/python3 '" + std::string(ORVO_SOURCE_DIR) +
                                "/libs/orvo/tests/keyframe_track.py' " + arguments + " 2>&1";
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[512];
        // fread returns 0 only at end of output or on error, which ends the loop; partial reads
        // are appended by their real length.
        while (size_t n = fread(buffer, 1, sizeof(buffer), pipe))
            output.append(buffer, n);
        pclose(pipe);
    }
    return output;
}

// Reads the whole file as raw bytes so exact output such as "[]" or the indentation can be
// compared; a missing file yields an empty string.
std::string Bytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

void Write(const std::string& path, const std::string& text)
{
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the caller reads it or runs a script on it.
    std::ofstream(path, std::ios::binary) << text;
}

Camera::Pose MakePose(const glm::vec3& target, const glm::vec3& position, const glm::vec3& up)
{
    Camera::Pose pose;
    pose.target = target;
    pose.position = position;
    pose.up = up;
    return pose;
}

// Every number of each key differs from every other.
CameraTrack ThreeKeys()
{
    // The position 1000000 tests a large magnitude, where a float holds fewer decimals than the
    // six written. The later -0.000001 and 0.1234567 test rounding at the sixth decimal.
    CameraTrack track;
    track.InsertKeyFrame(MakePose({0.5f, -1.25f, 2.0f}, {1.0f, -2.5f, 1000000.0f}, {0.0f, 1.0f, 0.0f}), 0.0f);
    track.InsertKeyFrame(MakePose({-3.0f, 4.125f, 0.0625f}, {7.0f, 8.0f, -9.0f}, {0.6f, 0.8f, 0.0f}), 3.25f);
    track.InsertKeyFrame(MakePose({1.0f, 2.0f, 3.0f}, {-0.000001f, 0.1234567f, 42.0f}, {0.0f, 0.0f, -1.0f}),
                         6.5f);
    return track;
}

} // namespace

TEST(KeyframeFileTest, WrittenTrackIsReadByPythonWithSixDecimalsInKeyOrder)
{
    const std::string path = Folder() + "AnimationSequence01.json";
    ASSERT_TRUE(WriteKeyframeFile(path, ThreeKeys()));
    EXPECT_EQ(RunScript("show '" + path + "'"),
              "0.000000|1.000000, -2.500000, 1000000.000000|0.500000, -1.250000, 2.000000|"
              "0.000000, 1.000000, 0.000000|position,target,up\n"
              "3.250000|7.000000, 8.000000, -9.000000|-3.000000, 4.125000, 0.062500|"
              "0.600000, 0.800000, 0.000000|position,target,up\n"
              "6.500000|-0.000001, 0.123457, 42.000000|1.000000, 2.000000, 3.000000|"
              "0.000000, 0.000000, -1.000000|position,target,up\n");
    // Indented by four, as a user who edits it by hand sees it.
    EXPECT_EQ(Bytes(path).rfind("[\n    [\n        \"0.000000\",\n        {\n", 0), 0u) << Bytes(path);

    // Read back: six decimals are what survives.
    orvo_test::LogRecorder log;
    CameraTrack back;
    // A stray key at time 99 is inserted before reading; the size check of 3 proves that reading
    // replaces the track's keys rather than adding to them.
    back.InsertKeyFrame(Camera::Pose(), 99.0f);
    ASSERT_TRUE(ReadKeyframeFile(path, back));
    EXPECT_EQ(log.Count(), 0u) << log.Dump();
    const CameraTrack original = ThreeKeys();
    ASSERT_EQ(back.GetKeyFrames().size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const auto& a = original.GetKeyFrames()[i];
        const auto& b = back.GetKeyFrames()[i];
        // Times compare exactly because 0, 3.25 and 6.5 are exact both in binary and with six
        // decimals.
        EXPECT_EQ(a.time, b.time);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(a.value.target[c], b.value.target[c], 5e-7f);
            // At 1000000 the tolerance scales to 0.5, since a float there cannot hold six
            // decimals. For small values 5e-7 covers six-decimal rounding: 0.1234567 is written as
            // 0.123457, which is off by 3e-7.
            EXPECT_NEAR(a.value.position[c], b.value.position[c], 5e-7f * std::max(1.0f, std::abs(a.value.position[c])));
            EXPECT_NEAR(a.value.up[c], b.value.up[c], 5e-7f);
        }
    }
}

TEST(KeyframeFileTest, EmptyTrackWritesAnEmptyArray)
{
    const std::string path = Folder() + "AnimationSequence01.json";
    // An empty track must produce exactly "[]", with no whitespace inside.
    ASSERT_TRUE(WriteKeyframeFile(path, CameraTrack()));
    EXPECT_EQ(Bytes(path), "[]");
    CameraTrack back = ThreeKeys();
    // Reading an empty array still succeeds, and it clears the three keys that were there before.
    EXPECT_TRUE(ReadKeyframeFile(path, back));
    EXPECT_TRUE(back.GetKeyFrames().empty());
}

TEST(KeyframeFileTest, FileWrittenByPythonReadsBackInTimeOrder)
{
    const std::string path = Folder() + "AnimationSequence01.json";
    // Python's compact json.dump tests uneven spacing, an exponent (8e-1), keys out of time order
    // and a vector with four numbers, none of which the C++ writer produces.
    const std::string script =
        "import json\n"
        "keys = [('0.5', '1, 2, 3'), ('1.5', '4,5,6'), ('2.75', '  -7.5 ,8e-1, 9'), ('1.0', '10, 11, 12, 13')]\n"
        "root = [[t, {'position': v, 'target': '0, 0, 0', 'up': '0, 1, 0'}] for t, v in keys]\n"
        "json.dump(root, open('" + path + "', 'w'))\n";
    Write(path + ".py", script);
    // std::system returns 0 only when the script ran and exited with status 0, so a missing
    // interpreter fails here instead of at the read.
    ASSERT_EQ(std::system(("/usr/bin/python3 '" + path + ".py'").c_str()), 0);

    orvo_test::LogRecorder log;
    CameraTrack track;
    ASSERT_TRUE(ReadKeyframeFile(path, track));
    EXPECT_EQ(log.Count(), 0u) << log.Dump();
    // Inserted in time order: the 1.0 key, written last, lands second; a
    // fourth number is beyond the vector and ignored.
    const std::vector<std::pair<float, glm::vec3>> expected = {
        {0.5f, {1, 2, 3}}, {1.0f, {10, 11, 12}}, {1.5f, {4, 5, 6}}, {2.75f, {-7.5f, 0.8f, 9}}};
    ASSERT_EQ(track.GetKeyFrames().size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(track.GetKeyFrames()[i].time, expected[i].first) << i;
        EXPECT_EQ(track.GetKeyFrames()[i].value.position, expected[i].second) << i;
        EXPECT_EQ(track.GetKeyFrames()[i].value.up, glm::vec3(0, 1, 0)) << i;
    }
}

TEST(KeyframeFileTest, MalformedFilesAreRefusedOrSkippedElementByElement)
{
    const std::string folder = Folder();
    const std::string good = R"(["2.0", {"position": "1, 2, 3", "target": "0, 0, 0", "up": "0, 1, 0"}])";
    auto element = [](const std::string& time, const std::string& position) {
        return "[\"" + time + "\", {\"position\": \"" + position + "\", \"target\": \"0,0,0\", \"up\": \"0,1,0\"}]";
    };
    struct Case
    {
        const char* name;
        std::string text;   // written as the file; "<missing>" writes none
        size_t keys;        // key frames read
        bool loadFailure;   // the load failure is logged
        std::string warned; // "" without a warning; else the element index named
    };
    // Unreadable files fail the whole load and leave no keys. A root that is not an array reads no
    // keys but still succeeds with a file-level warning. A bad element is skipped with a warning
    // naming its index, so the single good element survives.
    const std::vector<Case> cases = {
        {"missing file", "<missing>", 0, true, ""},
        {"empty file", "", 0, true, ""},
        {"not JSON", "key frames: 1, 2, 3", 0, true, ""},
        {"plain words", "not json at all", 0, true, ""},
        {"cut JSON", "[" + good + ", [\"3.0\", {\"posi", 0, true, ""},
        {"object root", R"({"position": "1, 2, 3"})", 0, false, "file"},
        {"number element", "[5, " + good + "]", 1, false, "0"},
        {"member missing", R"([["1.0", {"position": "1,2,3", "target": "0,0,0"}], )" + good + "]", 1, false, "0"},
        {"numbers not texts", R"([["1.0", {"position": [1,2,3], "target": "0,0,0", "up": "0,1,0"}], )" + good + "]",
         1, false, "0"},
        {"two numbers", "[" + good + ", " + element("3.0", "1, 2") + "]", 1, false, "1"},
        {"abc time", "[" + good + ", " + element("abc", "1, 2, 3") + "]", 1, false, "1"},
        {"abc component", "[" + element("3.0", "1, abc, 3") + ", " + good + "]", 1, false, "0"},
        {"nan component", "[" + good + ", " + element("3.0", "1, nan, 3") + "]", 1, false, "1"},
        {"inf time", "[" + good + ", " + element("inf", "1, 2, 3") + "]", 1, false, "1"},
        {"overflowing time", "[" + good + ", " + element("1e39", "1, 2, 3") + "]", 1, false, "1"},
        {"empty vector", "[" + good + ", " + element("3.0", "") + "]", 1, false, "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = folder + "AnimationSequence01.json";
        // Removes the file left by the previous case, so that "missing file" really has no file
        // and no case reads stale content.
        std::remove(path.c_str());
        if (c.text != "<missing>")
            Write(path, c.text);
        orvo_test::LogRecorder log;
        // Each case starts from three keys. A count of 0 after a load failure shows that the track
        // is emptied even when reading fails.
        CameraTrack track = ThreeKeys();
        EXPECT_EQ(ReadKeyframeFile(path, track), !c.loadFailure);
        EXPECT_EQ(track.GetKeyFrames().size(), c.keys);
        // With one key left, it must be the good element's (1, 2, 3), not a partly parsed bad one.
        if (c.keys == 1) {
            EXPECT_EQ(track.GetKeyFrames()[0].value.position, glm::vec3(1, 2, 3));
        }
        const std::vector<orvo_test::LogMessage> messages = log.Messages();
        // Exactly one message per case: a failed load logs one error, and each malformed case has
        // one bad element, giving one warning.
        ASSERT_EQ(messages.size(), 1u) << log.Dump();
        EXPECT_EQ(messages[0].caller, LOAD_SOURCE);
        if (c.loadFailure) {
            EXPECT_EQ(messages[0].type, Type::Error);
            // The message names the file whole, whether it could not be
            // opened or not be parsed, then the library's reason.
            const std::string& text = messages[0].message;
            EXPECT_EQ(text.rfind("Camera animation load failed: " + path + " - ", 0), 0u) << text;
            if (c.text == "<missing>") {
                // For a missing file, the library's reason must name the path that could not be
                // opened.
                EXPECT_NE(text.find(" - unable to open " + path), std::string::npos) << text;
            }
        } else {
            EXPECT_EQ(messages[0].type, Type::Warning);
            // The object-root case has no element index, so its warning is a fixed sentence; the
            // others must begin with the index followed by a reason.
            const std::string expected = c.warned == "file" ? "Key frames skipped: the file holds no array."
                                                            : "Key frame " + c.warned + " skipped: ";
            EXPECT_EQ(messages[0].message.rfind(expected, 0), 0u) << messages[0].message;
        }
    }
}

TEST(KeyframeFileTest, SaveThatCannotCompleteKeepsTheEarlierFile)
{
    const std::string path = Folder() + "AnimationSequence01.json";
    ASSERT_TRUE(WriteKeyframeFile(path, ThreeKeys()));
    const std::string before = Bytes(path);
    // A directory where the temporary file would go: opening it for writing
    // fails even for root.
    const std::string squatter = path + ".tmp" + std::to_string(::getpid());
    // A directory with a child inside cannot be opened as a file, nor removed by a plain file or
    // empty-directory removal, so the save fails before it can replace the target.
    std::filesystem::create_directories(squatter + "/inside");

    orvo_test::LogRecorder log;
    CameraTrack other;
    other.InsertKeyFrame(Camera::Pose(), 0.0f);
    EXPECT_FALSE(WriteKeyframeFile(path, other));
    EXPECT_EQ(log.Count(Type::Error, "Camera animation save failed!", SAVE_SOURCE), 1u) << log.Dump();
    // The earlier file must be byte for byte unchanged, so a failed save never leaves a partial or
    // empty file in place.
    EXPECT_EQ(Bytes(path), before);
    EXPECT_TRUE(std::filesystem::is_directory(squatter + "/inside"));
}

// The track's cubic evaluation against numpy's evaluation of the Catmull-Rom
// polynomial in its other arrangement, at random times before, between and
// after uneven keys, and exactly at each key.
TEST(KeyframeFileTest, CubicTrackMatchesAnIndependentEvaluation)
{
    // A fixed seed keeps the poses and sample times, and so the script's input, the same on every
    // run.
    std::mt19937 random(62);
    std::uniform_real_distribution<float> coordinate(-10.0f, 10.0f);
    // Uneven gaps, from 0.25 up to 5.75, test whether the tangents account for key spacing.
    const std::vector<float> times = {0.0f, 0.5f, 3.0f, 3.25f, 9.0f};
    CameraTrack track;
    std::ostringstream text;
    // Nine significant digits are enough to write any float so that it reads back to the same
    // value, so the script sees the exact inputs and outputs.
    text.precision(9);
    text << "keys " << times.size() << "\n";
    for (float time : times) {
        const Camera::Pose pose = MakePose({coordinate(random), coordinate(random), coordinate(random)},
                                           {coordinate(random), coordinate(random), coordinate(random)},
                                           {coordinate(random), coordinate(random), coordinate(random)});
        track.InsertKeyFrame(pose, time);
        text << time;
        for (const glm::vec3& v : {pose.target, pose.position, pose.up})
            text << " " << v.x << " " << v.y << " " << v.z;
        text << "\n";
    }
    // The first five samples are the key times themselves, and they are checked for exact equality
    // with the keys below.
    std::vector<float> samples(times);
    std::uniform_real_distribution<float> when(-1.0f, 10.0f);
    // The other 195 samples fall in [-1, 10), which covers times before the first key at 0 and
    // after the last at 9.
    while (samples.size() < 200)
        samples.push_back(when(random));
    text << "samples " << samples.size() << "\n";
    for (size_t i = 0; i < samples.size(); ++i) {
        const Camera::Pose pose = track.GetValueAtTimeCubic(samples[i]);
        if (i < times.size()) {
            const Camera::Pose& key = track.GetKeyFrames()[i].value;
            EXPECT_EQ(pose.target, key.target) << i;
            EXPECT_EQ(pose.position, key.position) << i;
            EXPECT_EQ(pose.up, key.up) << i;
        }
        text << samples[i];
        for (const glm::vec3& v : {pose.target, pose.position, pose.up})
            text << " " << v.x << " " << v.y << " " << v.z;
        text << "\n";
    }
    const std::string path = Folder() + "track.txt";
    Write(path, text.str());
    std::istringstream result(RunScript("cubic '" + path + "'"));
    size_t count = 0;
    // Starts at 1.0 so that if the script prints an error instead of numbers, count fails to parse
    // and becomes 0 and worst stays 1.0, failing both checks.
    double worst = 1.0;
    // The script answers with the number of samples it checked and the largest difference it
    // found.
    result >> count >> worst;
    EXPECT_EQ(count, 200u);
    // Single against double precision on values up to about 30.
    EXPECT_LT(worst, 1e-4) << result.str();
}
