#include "StaticInitProbe.h"

#include <tesk/core/PointCloud.h>
#include <tesk/core/Scan.h>

#include <gtest/gtest.h>

namespace {

// The probe library links tesk, so the loader initialises tesk first and the
// probe's load-time copies hold the real values.
TEST(StaticInit, AnotherLibraryReadsTeskConstantsAtLoad)
{
    const StaticInitProbeValues values = GetStaticInitProbeValues();
    EXPECT_EQ(values.positions, "positions");
    EXPECT_EQ(values.normals, "normals");
    EXPECT_EQ(values.colors, "colors");
    EXPECT_EQ(values.uvs, "uvs");
    EXPECT_EQ(values.intensities, "intensities");
    EXPECT_EQ(values.invalidIndex, 0xFFFFFFFFu);
    EXPECT_EQ(values.cameraForward, glm::vec3(0.0f, 0.0f, -1.0f));
    // Bytes times the float nearest 1/255, as the colour constructors convert.
    EXPECT_EQ(values.crimson.r, 214 * 0.003921569f);
    EXPECT_EQ(values.crimson.g, 44 * 0.003921569f);
    EXPECT_EQ(values.crimson.b, 54 * 0.003921569f);
    EXPECT_EQ(values.builtAtLoad.r, 255 * 0.003921569f);
    EXPECT_EQ(values.builtAtLoad.g, 215 * 0.003921569f);
    EXPECT_EQ(values.builtAtLoad.b, 0.0f);
}

TEST(StaticInit, ExportedNamesAreTheLibrarysOwnObjects)
{
    // One object for every module: a constant defined in a header would give the
    // probe library and this program a copy each, at two addresses.
    const StaticInitProbeValues values = GetStaticInitProbeValues();
    EXPECT_EQ(values.normalsObject, &tesk::PointCloud::NORMALS);
    EXPECT_EQ(values.cameraUpObject, &tesk::Scan::CAMERA_SPACE_UP);
    EXPECT_EQ(tesk::Scan::CAMERA_SPACE_UP, glm::vec3(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(tesk::Scan::CAMERA_SPACE_RIGHT, glm::vec3(1.0f, 0.0f, 0.0f));
}

} // namespace
