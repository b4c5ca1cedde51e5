/*
 * Tests the C_Scan and C_PointCloud wrappers, which expose scan and point-cloud data through raw
 * pointers, counts and C strings. The checks cover camera constants against tesk::Scan, grid
 * indexing and batch adds, deep copies and moves, a camera-basis round trip, errors that reach the
 * log through the wrapper, and property access by name. LogCapture from TestUtil collects the log
 * entries made during its scope.
 */
#include <tesk/core/C_Scan.h>

#include <tesk/core/C_PointCloud.h>

#include "TestUtil.h"

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <string>
#include <utility>

namespace {

using Type = utils::LogEntry::Type;

TEST(C_ScanTest, ConstantsEqualTheScanOnes)
{
    // The camera looks down -Z, with +Y up and +X right.
    EXPECT_EQ(tesk::C_Scan::CAMERA_SPACE_FORWARD, glm::vec3(0, 0, -1));
    EXPECT_EQ(tesk::C_Scan::CAMERA_SPACE_UP, glm::vec3(0, 1, 0));
    EXPECT_EQ(tesk::C_Scan::CAMERA_SPACE_RIGHT, glm::vec3(1, 0, 0));
    EXPECT_EQ(tesk::C_Scan::CAMERA_SPACE_FORWARD, tesk::Scan::CAMERA_SPACE_FORWARD);
    EXPECT_EQ(tesk::C_Scan::CAMERA_SPACE_UP, tesk::Scan::CAMERA_SPACE_UP);
    EXPECT_EQ(tesk::C_Scan::CAMERA_SPACE_RIGHT, tesk::Scan::CAMERA_SPACE_RIGHT);
}

TEST(C_ScanTest, GridAccessThroughPointers)
{
    tesk::C_Scan scan;
    scan.SetResolution({2, 2});
    // AddPointAt returns the new point's index, so the first point gets 0.
    EXPECT_EQ(scan.AddPointAt(1, 1), 0u);
    EXPECT_EQ(scan.GetSize(), 1u);
    EXPECT_EQ(scan.GetCoords()[0], glm::uvec2(1, 1));
    EXPECT_EQ(scan.GetPointAt(1, 1), 0u);
    EXPECT_TRUE(scan.IsPointAt(glm::uvec2(1, 1)));
    // An occupied cell gives INVALID_INDEX.
    EXPECT_EQ(scan.AddPointAt(glm::uvec2(1, 1)), tesk::Scan::INVALID_INDEX);

    const glm::uvec2 cells[] = {{0, 0}, {1, 0}};
    // A batch returns the index of its first new point: cells (0, 0) and (1, 0) get 1 and 2.
    EXPECT_EQ(scan.AddPointsAt(cells, 2), 1u);
    EXPECT_EQ(scan.GetPointAt(glm::uvec2(1, 0)), 2u);
    // Cell (0, 0) is taken, so the batch is refused. The empty batch below returns 3, which shows
    // the refused one added nothing.
    EXPECT_EQ(scan.AddPointsAt(cells, 1), tesk::Scan::INVALID_INDEX);
    // An empty batch returns the current size, 3, which is the index the next point would get.
    EXPECT_EQ(scan.AddPointsAt(nullptr, 0), 3u);
    EXPECT_EQ(scan.GetWidth(), 2u);
    EXPECT_EQ(scan.GetHeight(), 2u);
    EXPECT_EQ(scan.GetResolution(), glm::uvec2(2, 2));

    // Point data through raw pointers.
    scan.GetPositions()[2] = glm::vec3(1, 2, 3);
    EXPECT_FALSE(scan.HasNormals());
    // Until AddNormals is called, the const getter gives a null pointer.
    EXPECT_EQ(static_cast<const tesk::C_Scan&>(scan).GetNormals(), nullptr);
    scan.AddNormals();
    scan.AddIntensities();
    ASSERT_NE(scan.GetNormals(), nullptr);
    scan.GetIntensities()[0] = 0.5f;
    EXPECT_EQ(static_cast<const tesk::C_Scan&>(scan).GetIntensities()[0], 0.5f);
    EXPECT_EQ(static_cast<const tesk::C_Scan&>(scan).GetPositions()[2], glm::vec3(1, 2, 3));

    glm::vec2 uv;
    tesk::ScanCameraParams params;
    params.fx = params.fy = 100;
    params.cx = 50;
    params.cy = 40;
    // For a point one unit in front (z = -1), the expected u is cx + fx*0.1 + 0.5 = 60.5 and the
    // expected v is cy - fy*0.2 + 0.5 = 20.5.
    ASSERT_TRUE(tesk::C_Scan::GetCameraUV({0.1f, 0.2f, -1}, params, uv));
    EXPECT_NEAR(uv.x, 60.5f, 1e-4f);
    EXPECT_NEAR(uv.y, 20.5f, 1e-4f);
}

TEST(C_ScanTest, CopiesAreIndependentAndMovesHandOver)
{
    tesk::C_Scan scan;
    scan.SetResolution({3, 2});
    scan.AddPointAt(2, 1);
    tesk::ScanCameraParams params;
    params.fx = 321;
    scan.SetCameraParams(params);
    scan.SetCameraPosition({1, 2, 3});

    // The copy takes the grid, camera parameters and position. Changing it afterwards must leave
    // the source untouched.
    tesk::C_Scan copy(scan);
    EXPECT_EQ(copy.GetWidth(), 3u);
    EXPECT_EQ(copy.GetPointAt(2, 1), 0u);
    EXPECT_EQ(copy.GetCameraParams().fx, 321.0f);
    EXPECT_EQ(copy.GetCameraPosition(), glm::vec3(1, 2, 3));
    copy.AddPointAt(0, 0);
    copy.SetCameraPosition({0, 0, 0});
    EXPECT_EQ(scan.GetSize(), 1u);
    EXPECT_EQ(scan.GetCameraPosition(), glm::vec3(1, 2, 3));

    tesk::C_Scan assigned;
    assigned = copy;
    EXPECT_EQ(assigned.GetSize(), 2u);
    // Self-assignment keeps the two points.
    assigned = assigned;
    EXPECT_EQ(assigned.GetSize(), 2u);

    tesk::C_Scan moved(std::move(assigned));
    EXPECT_EQ(moved.GetSize(), 2u);
    assigned = std::move(moved); // a moved-from wrapper may be assigned to
    // Cell (0, 0) was added to the copy as its second point, so it keeps index 1 through the copy
    // and both moves.
    EXPECT_EQ(assigned.GetPointAt(0, 0), 1u);
    // Copy-assigning into a moved-from wrapper gives it a new object.
    moved = scan;
    EXPECT_EQ(moved.GetSize(), 1u);
}

TEST(C_ScanTest, CameraBasisIsReadAndWrittenInTeskCameraAxes)
{
    tesk::C_Scan scan;
    // A half-radian turn about Y makes the basis non-trivial, so any mix-up of axes on the way in
    // or out would show.
    const glm::mat3 turned = glm::mat3(glm::rotate(glm::mat4(1.0f), 0.5f, glm::vec3(0, 1, 0)));
    scan.SetCameraBasis(turned);
    const glm::mat3 back = scan.GetCameraBasis();
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_NEAR(back[c][r], turned[c][r], 1e-6f);
}

TEST(C_ScanTest, ScanRefusalsShowThroughTheWrapper)
{
    tesk::C_Scan scan;
    scan.SetResolution({2, 1});
    scan.AddPointAt(0, 0);
    tesk::C_PointCloud other;
    other.Resize(3);
    {
        tesk_test::LogCapture log;
        // Resize and Append are each refused on a scan with one Error entry, and the size stays at
        // 1.
        scan.Resize(5);
        scan.Append(other);
        EXPECT_EQ(log.Count(), 2u);
        for (const auto& m : log.Messages())
            EXPECT_EQ(m.type, Type::Error);
    }
    EXPECT_EQ(scan.GetSize(), 1u);
}

TEST(C_PointCloudTest, ForwardsToTheCloud)
{
    tesk::C_PointCloud cloud;
    cloud.Resize(3);
    EXPECT_EQ(cloud.GetSize(), 3u);
    EXPECT_EQ(cloud.GetCapacity(), 3u);
    cloud.GetPositions()[0] = glm::vec3(1, 0, 0);
    cloud.GetPositions()[2] = glm::vec3(3, 0, 0);
    const unsigned first[] = {0};
    // Erasing index 0 of three points leaves two.
    cloud.Erase(first, 1);
    EXPECT_EQ(cloud.GetSize(), 2u);
    EXPECT_EQ(cloud.GetPositions()[0], glm::vec3(3, 0, 0)); // the last point filled the hole

    cloud.Reserve(10);
    EXPECT_EQ(cloud.GetCapacity(), 10u);
    cloud.ShrinkToFit();
    // ShrinkToFit brings the capacity down to the size, 2.
    EXPECT_EQ(cloud.GetCapacity(), 2u);

    tesk::C_PointCloud more;
    more.Resize(4);
    cloud.Append(more);
    // 2 + 4 = 6 points.
    EXPECT_EQ(cloud.GetSize(), 6u);

    // Translating by (1, 2, 3); the space goes as the matrix names none.
    cloud.Transform(glm::translate(glm::mat4(1.0f), glm::vec3(1, 2, 3)));
    // Point 0 was (3, 0, 0) and moves to (4, 2, 3).
    EXPECT_EQ(cloud.GetPositions()[0], glm::vec3(4, 2, 3));

    cloud.Clear();
    EXPECT_EQ(cloud.GetSize(), 0u);
    // Clear removes the points but keeps the positions property, so one property is left.
    EXPECT_EQ(cloud.GetPropertyCount(), 1u);
}

TEST(C_PointCloudTest, PropertiesByCText)
{
    tesk::C_PointCloud cloud;
    cloud.Resize(2);
    const tesk::PointCloudProperty added = cloud.AddProperty("weight", tesk::DataType::Float);
    EXPECT_EQ(added.name, "weight");
    // A Float property has 4-byte elements. A property added by size gets that size and the Custom
    // type.
    EXPECT_EQ(added.elementSize, 4u);
    const tesk::PointCloudProperty custom = cloud.AddProperty("tag", size_t(6));
    EXPECT_EQ(custom.elementSize, 6u);
    EXPECT_EQ(custom.dataType, tesk::DataType::Custom);
    EXPECT_TRUE(cloud.HasProperty("weight"));
    ASSERT_EQ(cloud.GetPropertyCount(), 3u);
    // Properties are listed with positions first, then in the order they were added.
    EXPECT_EQ(cloud.GetProperties()[0].name, "positions");
    EXPECT_EQ(cloud.GetProperties()[2].name, "tag");
    // The lookup returns the same storage pointer that AddProperty gave.
    EXPECT_EQ(cloud.GetProperty("weight").data, added.data);

    // A missing name gives a record with an empty name, size 0, the Custom type and null data,
    // through both the const and non-const getters.
    const tesk::PointCloudProperty missing = static_cast<const tesk::C_PointCloud&>(cloud).GetProperty("nothing");
    EXPECT_EQ(missing.name, "");
    EXPECT_EQ(missing.elementSize, 0u);
    EXPECT_EQ(missing.dataType, tesk::DataType::Custom);
    EXPECT_EQ(missing.data, nullptr);
    EXPECT_FALSE(cloud.HasProperty("nothing"));
    EXPECT_EQ(cloud.GetProperty("nothing").data, nullptr);

    cloud.RemoveProperty("weight");
    EXPECT_FALSE(cloud.HasProperty("weight"));
    // No intensities were ever added, so the getter is null.
    EXPECT_EQ(static_cast<const tesk::C_PointCloud&>(cloud).GetIntensities(), nullptr);

    // A copy is deep.
    tesk::C_PointCloud copy(cloud);
    copy.RemoveProperty("tag");
    EXPECT_TRUE(cloud.HasProperty("tag"));
}

} // namespace
