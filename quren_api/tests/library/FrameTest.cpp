/*
 * Checks Frame and FrameInfo: the default state of every map and info field, and how Empty and
 * GetResolution depend on which maps are sized. It also checks how FrameInfo copies and moves its
 * matrices, lists and strings, and that frames built by the probe library read back unchanged in
 * both directions. Small helpers compare default info fields, fill an info with non-default
 * values, and resize a map chosen by enumerator. The table-driven tests build a fresh object per
 * case under SCOPED_TRACE so that a failure names its case.
 */
#include "FrameProbe.h"

#include <quren_api/QurenAPI/QurenDataTypes.h>

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using namespace tav::api;

namespace {

// Exact comparison of each coordinate; the name labels whichever check fails.
void ExpectPoint(const Point3<double>& p, double x, double y, double z, const char* name)
{
    EXPECT_EQ(p.x, x) << name;
    EXPECT_EQ(p.y, y) << name;
    EXPECT_EQ(p.z, z) << name;
}

// The defaults expected are zero scalars, identity axes for both cameras, unit colour balance and
// scale, and empty matrices, lists and marker message.
void ExpectDefaultInfo(const FrameInfo& info)
{
    EXPECT_EQ(info.FrameIndex, 0u);
    EXPECT_EQ(info.FrameTimestamp, 0.0);
    EXPECT_EQ(info.FrameDuration, 0.0);
    EXPECT_EQ(info.FrameComputationDuration, 0.0);
    EXPECT_EQ(info.FrameTransferDuration, 0.0);
    ExpectPoint(info.SensorPosition, 0, 0, 0, "SensorPosition");
    ExpectPoint(info.SensorXAxis, 1, 0, 0, "SensorXAxis");
    ExpectPoint(info.SensorYAxis, 0, 1, 0, "SensorYAxis");
    ExpectPoint(info.SensorZAxis, 0, 0, 1, "SensorZAxis");
    EXPECT_EQ(info.TotalScanCount, 0);
    // Every entry of the temperature array must be zero, not only the ones FilledInfo later sets.
    for (double t : info.Temperatures)
    {
        EXPECT_EQ(t, 0.0);
    }
    EXPECT_EQ(info.CameraMatrix.ElementCount, 0u);
    EXPECT_EQ(info.CameraMatrix.Size, QurenSize_<int>(0, 0));
    EXPECT_TRUE(info.DistortionCoefficients.empty());
    EXPECT_EQ(info.CameraBinning, QurenSize_<int>(0, 0));
    ExpectPoint(info.BalanceRGB, 1, 1, 1, "BalanceRGB");
    ExpectPoint(info.ColorCameraPosition, 0, 0, 0, "ColorCameraPosition");
    ExpectPoint(info.ColorCameraXAxis, 1, 0, 0, "ColorCameraXAxis");
    ExpectPoint(info.ColorCameraYAxis, 0, 1, 0, "ColorCameraYAxis");
    ExpectPoint(info.ColorCameraZAxis, 0, 0, 1, "ColorCameraZAxis");
    EXPECT_EQ(info.ColorCameraMatrix.ElementCount, 0u);
    EXPECT_TRUE(info.ColorCameraDistortionCoefficients.empty());
    EXPECT_EQ(info.ColorCameraScale, QurenSize_<double>(1, 1));
    EXPECT_EQ(info.MarkerDots.Status, 0);
    EXPECT_TRUE(info.MarkerDots.Message.empty());
    EXPECT_TRUE(info.MarkerDots.RecognizedMarkerDots.empty());
}

TEST(Frame, DefaultFrame)
{
    const Frame frame;
    // The pointers and references are declared in different orders; each
    // reference must still reach the map its own pointer owns.
    EXPECT_EQ(&frame.PointCloud, frame.PointCloudPtr.get());
    EXPECT_EQ(&frame.NormalMap, frame.NormalMapPtr.get());
    EXPECT_EQ(&frame.DepthMap, frame.DepthMapPtr.get());
    EXPECT_EQ(&frame.ConfidenceMap, frame.ConfidenceMapPtr.get());
    EXPECT_EQ(&frame.EventMap, frame.EventMapPtr.get());
    EXPECT_EQ(&frame.Texture, frame.TexturePtr.get());
    EXPECT_EQ(&frame.TextureRGB, frame.TextureRGBPtr.get());
    EXPECT_EQ(&frame.ColorCameraImage, frame.ColorCameraImagePtr.get());

    // Eight distinct maps give 28 pairs, and each pair must differ, so no two map pointers share
    // one object.
    const std::vector<const void*> maps = {frame.PointCloudPtr.get(), frame.NormalMapPtr.get(),
                                           frame.DepthMapPtr.get(),   frame.ConfidenceMapPtr.get(),
                                           frame.EventMapPtr.get(),   frame.TexturePtr.get(),
                                           frame.TextureRGBPtr.get(), frame.ColorCameraImagePtr.get()};
    for (size_t i = 0; i < maps.size(); ++i)
    {
        for (size_t j = i + 1; j < maps.size(); ++j)
        {
            // The indices name the pair within the maps list when two pointers coincide.
            EXPECT_NE(maps[i], maps[j]) << i << " " << j;
        }
    }
    for (const QurenSize_<int>& size : {frame.PointCloud.Size, frame.NormalMap.Size, frame.DepthMap.Size,
                                        frame.ConfidenceMap.Size, frame.EventMap.Size, frame.Texture.Size,
                                        frame.TextureRGB.Size, frame.ColorCameraImage.Size})
    {
        EXPECT_EQ(size, QurenSize_<int>(0, 0));
    }
    EXPECT_FALSE(frame.Successful);
    EXPECT_TRUE(frame.CustomMessage.empty());
    EXPECT_TRUE(frame.StatusMessage.empty());
    ExpectDefaultInfo(frame.Info);
    EXPECT_TRUE(frame.Empty());
    EXPECT_EQ(frame.GetResolution(), QurenSize_<int>(0, 0));
}

// One enumerator per frame map, so a table case can name which map to size.
enum Map
{
    PointCloud,
    NormalMap,
    DepthMap,
    ConfidenceMap,
    EventMap,
    Texture,
    TextureRGB,
    ColorCameraImage,
};

// Dispatches to that map's own Resize. The switch covers every enumerator, so each Map value
// reaches exactly one map.
void ResizeMap(Frame& frame, Map map, int width, int height)
{
    const QurenSize_<int> size(width, height);
    switch (map)
    {
    case PointCloud: frame.PointCloud.Resize(size); break;
    case NormalMap: frame.NormalMap.Resize(size); break;
    case DepthMap: frame.DepthMap.Resize(size); break;
    case ConfidenceMap: frame.ConfidenceMap.Resize(size); break;
    case EventMap: frame.EventMap.Resize(size); break;
    case Texture: frame.Texture.Resize(size); break;
    case TextureRGB: frame.TextureRGB.Resize(size); break;
    case ColorCameraImage: frame.ColorCameraImage.Resize(size); break;
    }
}

TEST(Frame, EmptyAndResolution)
{
    struct Sized
    {
        Map map;
        int width;
        int height;
    };
    struct Case
    {
        const char* name;
        std::vector<Sized> maps;
        bool empty;
        QurenSize_<int> resolution;
    };
    // The table encodes the rule under test. Only PointCloud, Texture, DepthMap and ConfidenceMap
    // decide emptiness and resolution. The resolution is their common size, and any disagreement
    // among the sized ones, even a transposed 480 x 640 against 640 x 480, yields (0, 0).
    const Case cases[] = {
        {"nothing", {}, true, {0, 0}},
        {"normal map only", {{NormalMap, 640, 480}}, true, {0, 0}},
        {"event map only", {{EventMap, 640, 480}}, true, {0, 0}},
        {"colour texture only", {{TextureRGB, 640, 480}}, true, {0, 0}},
        {"colour-camera image only", {{ColorCameraImage, 640, 480}}, true, {0, 0}},
        {"point cloud and texture", {{PointCloud, 640, 480}, {Texture, 640, 480}}, false, {640, 480}},
        {"point cloud and smaller depth map", {{PointCloud, 640, 480}, {DepthMap, 320, 240}}, false, {0, 0}},
        {"texture alone decides", {{Texture, 320, 240}}, false, {320, 240}},
        {"depth map alone", {{DepthMap, 8, 4}}, false, {8, 4}},
        {"confidence map alone", {{ConfidenceMap, 8, 4}}, false, {8, 4}},
        {"transposed confidence map", {{PointCloud, 640, 480}, {ConfidenceMap, 480, 640}}, false, {0, 0}},
        {"all four agree, others differ",
         {{PointCloud, 4, 2},
          {Texture, 4, 2},
          {DepthMap, 4, 2},
          {ConfidenceMap, 4, 2},
          {NormalMap, 1, 1},
          {EventMap, 3, 3},
          {TextureRGB, 2, 2},
          {ColorCameraImage, 9, 9}},
         false,
         {4, 2}},
        {"last of four differs",
         {{PointCloud, 4, 2}, {Texture, 4, 2}, {DepthMap, 4, 2}, {ConfidenceMap, 4, 3}},
         false,
         {0, 0}},
        {"emptied again", {{PointCloud, 4, 2}, {PointCloud, 0, 0}}, true, {0, 0}},
    };
    // Each case starts from a default Frame, so sizes from one case never carry into the next.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Frame frame;
        for (const Sized& sized : c.maps)
        {
            ResizeMap(frame, sized.map, sized.width, sized.height);
        }
        EXPECT_EQ(frame.Empty(), c.empty);
        EXPECT_EQ(frame.GetResolution(), c.resolution);
    }
}

// Starts from the probe info and adds values that differ from every default: a colour-camera
// matrix, one colour coefficient, temperature index 8 and a non-unit scale.
FrameInfo FilledInfo()
{
    FrameInfo info = MakeProbeInfo();
    info.ColorCameraMatrix.Resize(QurenSize_<int>(3, 3));
    info.ColorCameraMatrix.At(2, 2).value = 1.0;
    info.ColorCameraDistortionCoefficients = {0.125};
    info.Temperatures[8] = 40.5;
    info.ColorCameraScale = {2.0, 0.5};
    return info;
}

// The camera matrix holds 1 ... 9 in storage order, so At(2, 1) is element 2 * 3 + 1 = 7, whose
// value is 8.
void ExpectFilledScalars(const FrameInfo& info)
{
    EXPECT_EQ(info.FrameIndex, 7u);
    EXPECT_EQ(info.TotalScanCount, -2);
    EXPECT_EQ(info.Temperatures[8], 40.5);
    EXPECT_EQ(info.ColorCameraScale, QurenSize_<double>(2.0, 0.5));
    // The size is asserted before At is called, so a wrong shape ends the helper before it indexes
    // the matrix.
    ASSERT_EQ(info.CameraMatrix.Size, QurenSize_<int>(3, 3));
    EXPECT_EQ(info.CameraMatrix.At(2, 1).value, 8.0);
    ASSERT_EQ(info.ColorCameraMatrix.Size, QurenSize_<int>(3, 3));
    EXPECT_EQ(info.ColorCameraMatrix.At(2, 2).value, 1.0);
}

// Different Data pointers with equal values show that each matrix was copied into new storage.
TEST(FrameInfo, CopyIsDeep)
{
    const FrameInfo source = FilledInfo();
    const FrameInfo copy(source);
    ExpectFilledScalars(copy);
    EXPECT_NE(copy.CameraMatrix.Data, source.CameraMatrix.Data);
    EXPECT_NE(copy.ColorCameraMatrix.Data, source.ColorCameraMatrix.Data);
    EXPECT_EQ(copy.DistortionCoefficients, source.DistortionCoefficients);
    EXPECT_EQ(copy.MarkerDots.Message, "probe");
    ASSERT_EQ(copy.MarkerDots.RecognizedMarkerDots.size(), 1u);
    EXPECT_EQ(copy.MarkerDots.RecognizedMarkerDots[0].Corrected3D.y, 5.0f);
}

TEST(FrameInfo, MoveCopiesTheMatricesAndTakesTheLists)
{
    using Move = void (*)(FrameInfo & source, FrameInfo & target);
    const std::pair<const char*, Move> moves[] = {
        {"move constructor",
         [](FrameInfo& source, FrameInfo& target) {
             // Destroying the target and rebuilding it in place runs the move constructor on the
             // same object that the assignment case uses.
             target.~FrameInfo();
             new (&target) FrameInfo(std::move(source));
         }},
        {"move assignment", [](FrameInfo& source, FrameInfo& target) { target = std::move(source); }},
    };
    for (const auto& [name, move] : moves)
    {
        SCOPED_TRACE(name);
        FrameInfo source = FilledInfo();
        source.MarkerDots.Message = std::string(100, 'm'); // beyond the small-string buffer
        // The buffer addresses are taken before the move, so the checks afterwards can tell
        // storage that was taken over from storage that was copied.
        const Scalar<double>* camera = source.CameraMatrix.Data;
        const Scalar<double>* colorCamera = source.ColorCameraMatrix.Data;
        const double* coefficients = source.DistortionCoefficients.data();
        const MarkerDot* dots = source.MarkerDots.RecognizedMarkerDots.data();

        FrameInfo target;
        move(source, target);
        ExpectFilledScalars(target);
        // The matrices are copies; the source keeps its own, values included.
        EXPECT_NE(target.CameraMatrix.Data, camera);
        EXPECT_NE(target.ColorCameraMatrix.Data, colorCamera);
        EXPECT_EQ(source.CameraMatrix.Data, camera);
        EXPECT_EQ(source.ColorCameraMatrix.Data, colorCamera);
        EXPECT_EQ(source.CameraMatrix.At(0, 0).value, 1.0);
        EXPECT_EQ(source.CameraMatrix.Size, QurenSize_<int>(3, 3));
        // The lists and the marker message are taken over.
        EXPECT_EQ(target.DistortionCoefficients.data(), coefficients);
        EXPECT_EQ(target.MarkerDots.RecognizedMarkerDots.data(), dots);
        EXPECT_EQ(target.MarkerDots.Message, std::string(100, 'm'));
        // The colour-camera coefficients are moved as well and the source's list is left empty.
        EXPECT_EQ(target.ColorCameraDistortionCoefficients, std::vector<double>{0.125});
        EXPECT_TRUE(source.DistortionCoefficients.empty());
        EXPECT_TRUE(source.ColorCameraDistortionCoefficients.empty());
        EXPECT_TRUE(source.MarkerDots.Message.empty());
        EXPECT_TRUE(source.MarkerDots.RecognizedMarkerDots.empty());
    }
}

TEST(FrameInfo, CopyAssignmentReusesMatrixStorageOfTheSameElementCount)
{
    const FrameInfo source = FilledInfo();
    FrameInfo target;
    // A 1 x 9 matrix has the source's nine elements, so its storage is reused; the 2 x 2 colour
    // matrix has four, so it is replaced.
    target.CameraMatrix.Resize(QurenSize_<int>(1, 9)); // nine elements, another shape
    target.ColorCameraMatrix.Resize(QurenSize_<int>(2, 2));
    const Scalar<double>* camera = target.CameraMatrix.Data;
    const Scalar<double>* colorCamera = target.ColorCameraMatrix.Data;
    target = source;
    EXPECT_EQ(target.CameraMatrix.Data, camera);
    EXPECT_NE(target.ColorCameraMatrix.Data, colorCamera);
    ExpectFilledScalars(target);
    EXPECT_EQ(target.MarkerDots.Message, "probe");

    // Self-assignment must keep every value and the marker message.
    target = static_cast<const FrameInfo&>(target);
    ExpectFilledScalars(target);
    EXPECT_EQ(target.MarkerDots.Message, "probe");
}

TEST(Frame, FramesBuiltInAnotherLibraryReadBackUnchanged)
{
    PFrame frame = MakeProbeFrame();
    ASSERT_TRUE(frame);
    EXPECT_EQ(&frame->PointCloud, frame->PointCloudPtr.get());
    EXPECT_EQ(&frame->EventMap, frame->EventMapPtr.get());
    EXPECT_EQ(&frame->TextureRGB, frame->TextureRGBPtr.get());
    EXPECT_TRUE(frame->Successful);
    EXPECT_EQ(frame->CustomMessage, "custom");
    EXPECT_FALSE(frame->Empty());
    EXPECT_EQ(frame->GetResolution(), QurenSize_<int>(3, 2));
    for (int i = 0; i < 6; ++i)
    {
        // The cloud is 3 wide and 2 high, so element i is at row i / 3, column i % 3. For example,
        // i = 4 reaches At(1, 1) = Data[4], where y = 8.
        EXPECT_EQ(frame->PointCloud.At(i / 3, i % 3).y, 2.0f * i);
        EXPECT_EQ(frame->Texture.Data[i].value, i + 0.5f);
    }
    EXPECT_EQ(frame->TextureRGB.At(0, 0).b, 3);
    EXPECT_EQ(frame->Info.FrameIndex, 7u);
    EXPECT_EQ(frame->Info.CameraMatrix.At(1, 1).value, 5.0);
    ASSERT_EQ(frame->Info.MarkerDots.RecognizedMarkerDots.size(), 1u);
    EXPECT_EQ(frame->Info.MarkerDots.RecognizedMarkerDots[0].Corrected3D.z, 6.0f);

    // The maps are resized here, with this program's matrix code, and freed
    // here when the last holder lets go.
    frame->PointCloud.Resize(QurenSize_<int>(2, 2));
    frame->PointCloud.At(1, 1).z = 4.0f;
    // Going from six elements to four reallocates and zero-fills, so the single z written is the
    // whole sum.
    EXPECT_EQ(SumOfDepths(*frame), 4.0);
    frame.reset();

    const FrameInfo info = MakeProbeInfo();
    EXPECT_EQ(info.TotalScanCount, -2);
    EXPECT_EQ(info.DistortionCoefficients, (std::vector<double>{0.25, -0.5}));
    EXPECT_EQ(info.MarkerDots.Message, "probe");

    // The other way round: a frame built here is read there.
    Frame local;
    local.PointCloud.Resize(QurenSize_<int>(1, 2));
    local.PointCloud.At(0, 0).z = 1.5f;
    local.PointCloud.At(1, 0).z = 2.5f;
    // Width 1 and height 2 make two rows of one column, so both writes land in distinct elements
    // and sum to 4.
    EXPECT_EQ(SumOfDepths(local), 4.0);
}

} // namespace
