/*
 * Tests that DynamicScan records the transforms applied to it and can undo them.
 * RevertTransformations must restore positions, normals and camera and clear the space.
 * ResetTransform must make the current placement the new starting point. Copies and moves must
 * carry the recorded transform and stay independent of their source. SmallScan gives each test the
 * same two-point scan, and A and B are fixed transforms to apply to it.
 */
#include <tesk/core/DynamicScan.h>

#include <gtest/gtest.h>

#include <glm/gtc/matrix_transform.hpp>

#include <utility>

namespace {

void ExpectNear(const glm::vec3& a, const glm::vec3& b, float tolerance = 1e-4f)
{
    EXPECT_NEAR(a.x, b.x, tolerance);
    EXPECT_NEAR(a.y, b.y, tolerance);
    EXPECT_NEAR(a.z, b.z, tolerance);
}

// Compares column c, row r, following glm's column-major indexing, and reports the failing
// indices.
void ExpectNear(const glm::mat4& a, const glm::mat4& b, float tolerance = 1e-5f)
{
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            EXPECT_NEAR(a[c][r], b[c][r], tolerance) << c << ", " << r;
}

// Builds a 2x1 grid holding two points with normals, a camera position and camera space set. The
// second point, at grid cell (1,0), gets index 1.
tesk::DynamicScan SmallScan()
{
    tesk::DynamicScan scan;
    scan.SetResolution({2, 1});
    scan.AddPointAt(0, 0);
    scan.AddPointAt(1, 0);
    scan.AddNormals();
    scan.GetPositions()[0] = glm::vec3(1, 2, 3);
    scan.GetPositions()[1] = glm::vec3(-4, 0, 2);
    scan.GetNormals()[0] = glm::vec3(0, 0, 1);
    scan.GetNormals()[1] = glm::normalize(glm::vec3(1, 1, 0));
    scan.SetCameraPosition({0.5f, 0.5f, 5});
    scan.SetSpace(utils::TESK_CAMERA_SPACE);
    return scan;
}

const glm::mat4 A = glm::rotate(glm::translate(glm::mat4(1.0f), glm::vec3(1, -2, 3)), 0.7f, glm::vec3(1, 1, 0));
// B scales by 2 as well as rotating, so reverting must undo a transform that is not rigid.
const glm::mat4 B = glm::scale(glm::rotate(glm::mat4(1.0f), -1.1f, glm::vec3(0, 0, 1)), glm::vec3(2, 2, 2));

TEST(DynamicScanTest, RevertUndoesEveryTransformSinceTheStart)
{
    tesk::DynamicScan scan = SmallScan();
    const tesk::DynamicScan original = scan;
    scan.Transform(A, utils::TESK_MARKER_SPACE);
    // Through the base class the override still records.
    static_cast<tesk::PointCloud&>(scan).Transform(B, std::nullopt);
    // A is applied before B, so the recorded transform must be B * A, with the later matrix on the
    // left.
    ExpectNear(scan.GetCurrentTransform(), B * A);

    scan.RevertTransformations();
    for (uint32_t i = 0; i < 2; ++i)
    {
        ExpectNear(scan.GetPositions()[i], original.GetPositions()[i]);
        ExpectNear(scan.GetNormals()[i], original.GetNormals()[i]);
    }
    ExpectNear(scan.GetCameraPosition(), original.GetCameraPosition());
    ExpectNear(scan.GetCameraForward(), original.GetCameraForward());
    EXPECT_FALSE(scan.HasSpace());
    EXPECT_EQ(scan.GetCurrentTransform(), glm::mat4(1.0f));
}

TEST(DynamicScanTest, ResetMakesTheCurrentPlacementTheStart)
{
    tesk::DynamicScan scan = SmallScan();
    scan.Transform(A, std::nullopt);
    const glm::vec3 moved = scan.GetPositions()[0];
    // Resetting keeps the points where they are, so a later revert must leave them unchanged.
    scan.ResetTransform();
    EXPECT_EQ(scan.GetCurrentTransform(), glm::mat4(1.0f));
    EXPECT_EQ(scan.GetPositions()[0], moved);
    scan.RevertTransformations();
    ExpectNear(scan.GetPositions()[0], moved, 1e-6f);
}

TEST(DynamicScanTest, CopiesAndMovesCarryTheTransform)
{
    tesk::DynamicScan scan = SmallScan();
    scan.Transform(A, std::nullopt);
    tesk::DynamicScan copy(scan);
    EXPECT_EQ(copy.GetCurrentTransform(), scan.GetCurrentTransform());
    EXPECT_EQ(copy.GetSize(), 2u);
    EXPECT_EQ(copy.GetPointAt(1, 0), 1u);
    copy.RevertTransformations();
    // Reverting the copy must not change the source's recorded transform.
    EXPECT_EQ(scan.GetCurrentTransform(), A); // the source is independent

    tesk::DynamicScan assigned;
    assigned = scan;
    EXPECT_EQ(assigned.GetCurrentTransform(), A);
    tesk::DynamicScan moved(std::move(assigned));
    EXPECT_EQ(moved.GetCurrentTransform(), A);
    EXPECT_EQ(moved.GetSize(), 2u);
    tesk::DynamicScan target;
    target = std::move(moved);
    EXPECT_EQ(target.GetCurrentTransform(), A);
    target.RevertTransformations();
    // After the move-assignment, reverting must still bring the first point back to its SmallScan
    // value.
    ExpectNear(target.GetPositions()[0], glm::vec3(1, 2, 3));
}

} // namespace
