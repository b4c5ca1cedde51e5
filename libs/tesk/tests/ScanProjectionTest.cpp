#include <tesk/core/Scan.h>

#include <gtest/gtest.h>

#include <opencv2/calib3d.hpp>
#include <opencv2/core.hpp>

#include <glm/gtc/matrix_transform.hpp>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

namespace {

using tesk::Scan;
using tesk::ScanCameraParams;

ScanCameraParams Intrinsics(float fx, float fy, float cx, float cy)
{
    ScanCameraParams params;
    params.fx = fx;
    params.fy = fy;
    params.cx = cx;
    params.cy = cy;
    return params;
}

TEST(ScanProjection, DocumentedExamples)
{
    const ScanCameraParams params = Intrinsics(100, 100, 50, 40);
    glm::vec2 uv(-7.0f);
    ASSERT_TRUE(Scan::GetCameraUV({0.1f, 0.2f, -1.0f}, params, uv));
    EXPECT_FLOAT_EQ(uv.x, 60.5f);
    EXPECT_FLOAT_EQ(uv.y, 20.5f);
    glm::vec2 untouched(-7.0f);
    EXPECT_FALSE(Scan::GetCameraUV({1.0f, 1.0f, 0.0f}, params, untouched));
    EXPECT_FALSE(Scan::GetCameraUV({1.0f, 1.0f, FLT_EPSILON / 2}, params, untouched));
    EXPECT_EQ(untouched, glm::vec2(-7.0f));
}

// OpenCV's pinhole model with distortion is the same polynomial, written for
// a camera that looks along +Z: so the point first goes through the view
// matrix, its X is negated (the library's x is -X/Z), the coefficients are
// passed in OpenCV's order (k1, k2, p1, p2, k3), and the library's 0.5 pixel
// centre offset is added.
TEST(ScanProjection, AgreesWithOpenCvProjectPoints)
{
    std::mt19937 random(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_real_distribution<float> depth(0.5f, 5.0f);
    int compared = 0;
    for (int round = 0; round < 40; ++round)
    {
        ScanCameraParams params = Intrinsics(400.0f + 200.0f * unit(random), 400.0f + 200.0f * unit(random),
                                             320.0f + 50.0f * unit(random), 240.0f + 50.0f * unit(random));
        params.k1 = 0.2f * unit(random);
        params.k2 = 0.05f * unit(random);
        params.k3 = 0.01f * unit(random);
        params.p1 = 0.01f * unit(random);
        params.p2 = 0.01f * unit(random);
        // A camera pose of its own every other round; identity otherwise.
        if (round % 2 == 1)
        {
            Scan scan;
            const glm::mat3 basis(glm::rotate(glm::mat4(1.0f), 3.0f * unit(random),
                                              glm::normalize(glm::vec3(unit(random), unit(random), 1.0f))));
            scan.SetCameraBasis(basis, utils::TESK_CAMERA_SPACE);
            scan.SetCameraPosition({unit(random), unit(random), unit(random)});
            scan.SetCameraParams(params);
            params = scan.GetCameraParams();
        }

        const cv::Mat cameraMatrix = (cv::Mat_<double>(3, 3) << params.fx, 0, params.cx, 0, params.fy, params.cy, 0, 0, 1);
        const cv::Mat distortion = (cv::Mat_<double>(1, 5) << params.k1, params.k2, params.p1, params.p2, params.k3);
        const glm::mat4 inverseView = glm::inverse(params.viewMatrix);
        std::vector<cv::Point3d> cameraPoints;
        std::vector<glm::vec3> scanPoints;
        for (int k = 0; k < 50; ++k)
        {
            // Points in front of the camera, which looks along -Z in its frame.
            const float z = -depth(random);
            const glm::vec3 camera(unit(random) * -z * 0.6f, unit(random) * -z * 0.6f, z);
            scanPoints.push_back(glm::vec3(inverseView * glm::vec4(camera, 1.0f)));
            const glm::vec3 viewed(params.viewMatrix * glm::vec4(scanPoints.back(), 1.0f));
            cameraPoints.emplace_back(-viewed.x, viewed.y, viewed.z);
        }
        std::vector<cv::Point2d> expected;
        cv::projectPoints(cameraPoints, cv::Vec3d(0, 0, 0), cv::Vec3d(0, 0, 0), cameraMatrix, distortion, expected);
        for (size_t k = 0; k < scanPoints.size(); ++k)
        {
            if (std::fabs(cameraPoints[k].z) < FLT_EPSILON)
                continue;
            glm::vec2 uv;
            ASSERT_TRUE(Scan::GetCameraUV(scanPoints[k], params, uv));
            // Float arithmetic against OpenCV's double: a thousandth of a pixel.
            EXPECT_NEAR(uv.x, expected[k].x + 0.5, 1e-3) << "round " << round;
            EXPECT_NEAR(uv.y, expected[k].y + 0.5, 1e-3) << "round " << round;
            ++compared;
        }
    }
    EXPECT_GT(compared, 1900);
}

} // namespace
