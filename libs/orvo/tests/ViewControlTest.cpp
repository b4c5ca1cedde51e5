// The view control on a started framework: the stored view-area looks of
// "viewareas.bin" at start-up.
#include "TestUtil.h"

#include <orvo/core/Engine.h>
#include <orvo/core/ViewControl.h>
#include <orvo/core/ViewareaLook.h>

#include <kbr/tests/support/LogRecorder.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

namespace {

const std::string kTwoAreas = R"({"orvo": {"version": "1.0", "views": [
    {"position": "0,0;0,0", "size": "0.5,0;1,0"},
    {"position": "0.5,0;0,0", "size": "0.5,0;1,0"}]}})";

class ViewControlTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(kbr_test::UsePrivateDisplay(&error)) << error;
    }
};

std::string StoredList(const std::vector<orvo::ViewareaLook>& looks)
{
    std::ostringstream out;
    orvo::ViewareaLook::WriteList(looks, out);
    return out.str();
}

std::string Patched(std::string bytes, size_t offset, const std::vector<uint8_t>& value)
{
    for (size_t i = 0; i < value.size(); ++i)
        bytes[offset + i] = static_cast<char>(value[i]);
    return bytes;
}

// Child exit codes of StartWith.
enum : int
{
    STARTED_WITH_LOOK_AREAS = 0,
    INITIALIZE_FAILED = 3,
    EXCEPTION = 4,
    STORED_LOOKS_USED = 5,
};

// orvo::Initialize with the two-area look over a folder holding that
// "viewareas.bin", in a child process (the framework starts once per process).
int StartWith(const std::string& folder, const std::string& stored)
{
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "viewareas.bin", std::ios::binary) << stored;
    const pid_t child = ::fork();
    if (child == 0) {
        int code = STARTED_WITH_LOOK_AREAS;
        try {
            orvo::SetAssetDirectory(ORVO_ASSETS_DIR);
            orvo::SetIntermediateDirectory(folder);
            if (!orvo::Initialize(kTwoAreas))
                code = INITIALIZE_FAILED;
            else if (!orvo::Engine::Instance().state.viewControl->LoadLooks().empty())
                code = STORED_LOOKS_USED;
        } catch (...) {
            code = EXCEPTION;
        }
        ::_exit(code);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST_F(ViewControlTest, DamagedStoredLooksStartWithTheLookDocumentsAreas)
{
    orvo::ViewareaLook withUnit;
    withUnit.units.resize(1);
    withUnit.units[0].id = orvo::ResourceId("a", "T");
    const std::string good = StoredList({withUnit, orvo::ViewareaLook()});
    const size_t first = 8;
    const size_t idLength = first + 65 + 4;
    float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<uint8_t> nanBytes(4);
    std::memcpy(nanBytes.data(), &nan, 4);

    struct Row
    {
        const char* name;
        std::string bytes;
        int expected;
    };
    const std::vector<Row> rows = {
        {"intact", good, STORED_LOOKS_USED},
        {"count 2^64-1", Patched(good, 0, std::vector<uint8_t>(8, 0xFF)), STARTED_WITH_LOOK_AREAS},
        {"unit count 2^63", Patched(good, first + 57, {0, 0, 0, 0, 0, 0, 0, 0x80}), STARTED_WITH_LOOK_AREAS},
        {"id length 0xFFFFFFFF", Patched(good, idLength, {0xFF, 0xFF, 0xFF, 0xFF}), STARTED_WITH_LOOK_AREAS},
        {"near NaN", Patched(good, first + 47, nanBytes), STARTED_WITH_LOOK_AREAS},
        {"grid mode 7", Patched(good, first + 37, {7}), STARTED_WITH_LOOK_AREAS},
        {"axes byte 2", Patched(good, first + 36, {2}), STARTED_WITH_LOOK_AREAS},
        {"cut in the count", good.substr(0, 5), STARTED_WITH_LOOK_AREAS},
        {"cut in a unit", good.substr(0, idLength + 2), STARTED_WITH_LOOK_AREAS},
        {"cut in the last camera", good.substr(0, good.size() - 1), STARTED_WITH_LOOK_AREAS},
    };
    const std::string folder = orvo_test::FreshFolder("damaged_viewareas");
    for (const Row& row : rows)
        EXPECT_EQ(StartWith(folder, row.bytes), row.expected) << row.name;
}

} // namespace
