/*
 * Fills a frame and its info with small values derived from each element's index, and sums a
 * frame's z values. The tests use it to get frames built and read by code outside the test program
 * itself.
 */
#include "FrameProbe.h"

#include <memory>

using namespace tav::api;

PFrame MakeProbeFrame()
{
    PFrame frame = std::make_shared<Frame>();
    // Width 3 and height 2 give six elements, and the loop writes every one in storage order; for
    // example, point 4 is (4, 8, 12).
    frame->PointCloud.Resize(QurenSize_<int>(3, 2));
    for (int i = 0; i < 6; ++i)
    {
        frame->PointCloud.Data[i] = {static_cast<float>(i), 2.0f * i, 3.0f * i};
    }
    frame->Texture.Resize(QurenSize_<int>(3, 2));
    for (int i = 0; i < 6; ++i)
    {
        frame->Texture.Data[i].value = i + 0.5f;
    }
    frame->TextureRGB.Resize(QurenSize_<int>(1, 1));
    frame->TextureRGB.At(0, 0) = {1, 2, 3};
    frame->Successful = true;
    frame->CustomMessage = "custom";
    frame->Info = MakeProbeInfo();
    return frame;
}

FrameInfo MakeProbeInfo()
{
    FrameInfo info;
    info.FrameIndex = 7;
    info.TotalScanCount = -2;
    info.CameraMatrix.Resize(QurenSize_<int>(3, 3));
    for (int i = 0; i < 9; ++i)
    {
        info.CameraMatrix.Data[i].value = i + 1.0;
    }
    info.DistortionCoefficients = {0.25, -0.5};
    MarkerDot dot;
    dot.Corrected3D = {4.0f, 5.0f, 6.0f};
    info.MarkerDots.RecognizedMarkerDots.push_back(dot);
    info.MarkerDots.Message = "probe";
    return info;
}

double SumOfDepths(const Frame& frame)
{
    double sum = 0.0;
    // Walks all ElementCount points in storage order, so an empty cloud gives 0. For the probe
    // frame the z values are 3i, so the sum is 0 + 3 + ... + 15 = 45.
    for (size_t i = 0; i < frame.PointCloud.ElementCount; ++i)
    {
        sum += frame.PointCloud.Data[i].z;
    }
    return sum;
}
